#!/usr/bin/env bash
# Puts in place everything the builds and tests need, and does nothing more when it is all there:
#   - Debian packages: compilers, MinGW-w64 for i686, 32-bit Wine, Xvfb, NASM, GoogleTest, Google Benchmark,
#     libjpeg-turbo (native), ImageMagick, clang with libFuzzer, man, zip, NSIS and lintian;
#   - libjpeg-turbo for i686, built from Debian's own source package, and GoogleTest for i686, built from
#     /usr/src/googletest, both installed into build/deps/i686;
#   - zlib, libpng, libde265 and libheif for i686, built from Debian's source packages of the very versions
#     installed natively (so both systems decode the same pixels), into build/deps/i686: zlib and libpng static,
#     libde265 and libheif (LGPL) as DLLs that ship beside the programs;
#   - a few large real photographs from Debian's ukui-wallpapers package in build/cache/photos;
#   - libjpeg-turbo 3.1 with the 6b and the 8 interface, native, from ../shared/third-party/, for the
#     compatibility suites, in build/deps/libjpeg-turbo-3.1 and build/deps/libjpeg-turbo-3.1-jpeg8.
# Run it as root on a fresh machine; as another user it says exactly what root has to install first.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
CACHE="$ROOT/build/cache"
DEPS="$ROOT/build/deps/i686"
TOOLCHAIN="$ROOT/cmake/toolchain-mingw-i686.cmake"
JOBS=$(nproc)
export DEBIAN_FRONTEND=noninteractive

PACKAGES=(
    cmake ninja-build g++ pkg-config
    g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686 mingw-w64-i686-dev
    wine wine32:i386 xvfb xauth
    nasm
    googletest libgtest-dev libbenchmark-dev
    libjpeg62-turbo-dev libjpeg-turbo-progs
    # HEIC and PNG photos: libheif with its libde265 decoder, and libpng; heif-enc makes the tests' HEIC files.
    libheif-dev libde265-dev libpng-dev zlib1g-dev libheif-examples
    imagemagick
    # libFuzzer's runtime is only a recommendation of clang; machines set to skip recommendations need it named.
    clang libclang-rt-dev
    # scripts/test.sh checks every source against .clang-format.
    clang-format
    dpkg-dev
    # The native install test renders the manual page; release packaging zips, builds the setup program and the
    # Debian package (cpack runs dpkg-shlibdeps from dpkg-dev), which lintian checks.
    man-db groff-base
    zip nsis lintian
)

say() { printf 'setup: %s\n' "$*"; }
fail() {
    printf 'setup: error: %s\n' "$*" >&2
    exit 1
}
is_root() { [[ $(id -u) -eq 0 ]]; }
# As root, apt would drop to its _apt user and then warn that it cannot write into our cache folder.
APT_FETCH=(apt-get -q)
is_root && APT_FETCH+=(-o APT::Sandbox::User=root)

installed() { [[ $(dpkg-query -W -f='${db:Status-Abbrev}' "$1" 2>/dev/null) == ii* ]]; }

has_i386() { dpkg --print-foreign-architectures | grep -qx i386; }

# Any deb-src entry, one-line or deb822, enabled anywhere in apt's sources.
has_deb_src() {
    local files=(/etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources)
    local f
    for f in "${files[@]}"; do
        [[ -f $f ]] || continue
        if [[ $f == *.sources ]]; then
            grep -Eq '^[[:space:]]*Types:.*\bdeb-src\b' "$f" && return 0
        else
            grep -Eq '^[[:space:]]*deb-src[[:space:]]' "$f" && return 0
        fi
    done
    return 1
}

# The source entries mirror the machine's own binary entries, so no mirror is ever chosen here.
add_deb_src() {
    local f out_sources=/etc/apt/sources.list.d/tavirel-deb-src.sources out_list=/etc/apt/sources.list.d/tavirel-deb-src.list
    : >"$out_sources.tmp"
    for f in /etc/apt/sources.list.d/*.sources; do
        [[ -f $f && $f != "$out_sources" ]] || continue
        # Keep the enabled stanzas whose Types name deb, written again as deb-src only.
        awk '
            function flush() {
                if (keep && !disabled) printf "%s\n", buf
                buf = ""; keep = 0; disabled = 0
            }
            /^[[:space:]]*$/ { flush(); next }
            /^[[:space:]]*Types:/ {
                if ($0 ~ /[[:space:]]deb([[:space:]]|$)/) keep = 1
                buf = buf "Types: deb-src\n"; next
            }
            /^[[:space:]]*Enabled:[[:space:]]*[Nn]o/ { disabled = 1 }
            { buf = buf $0 "\n" }
            END { flush() }' "$f" >>"$out_sources.tmp"
    done
    if [[ -s $out_sources.tmp ]]; then
        mv "$out_sources.tmp" "$out_sources"
        say "added $out_sources"
    else
        rm -f "$out_sources.tmp"
    fi
    local lists=(/etc/apt/sources.list /etc/apt/sources.list.d/*.list)
    : >"$out_list.tmp"
    for f in "${lists[@]}"; do
        [[ -f $f && $f != "$out_list" ]] || continue
        sed -nE 's/^[[:space:]]*deb([[:space:]])/deb-src\1/p' "$f" >>"$out_list.tmp"
    done
    if [[ -s $out_list.tmp ]]; then
        mv "$out_list.tmp" "$out_list"
        say "added $out_list"
    else
        rm -f "$out_list.tmp"
    fi
    has_deb_src || fail "found no Debian entry in /etc/apt to derive a deb-src entry from"
}

apt_update() {
    # One unreachable extra repository must not stop the rest; what we need is checked where it is used.
    apt-get update -q || say "warning: apt-get update reported errors; carrying on"
}

# cmake_steps WHAT SRC BUILD ARGS...: configures SRC in BUILD with Ninja and ARGS, builds and installs it, all into
# BUILD.log; where a step fails, shows the log's end and stops, naming WHAT.
cmake_steps() {
    local what=$1 src=$2 build=$3
    shift 3
    cmake -S "$src" -B "$build" -G Ninja "$@" >"$build.log" 2>&1 || {
        tail -n 30 "$build.log" >&2
        fail "configuring $what failed (log: $build.log)"
    }
    cmake --build "$build" -j "$JOBS" >>"$build.log" 2>&1 && cmake --install "$build" >>"$build.log" 2>&1 || {
        tail -n 30 "$build.log" >&2
        fail "building $what failed (log: $build.log)"
    }
}

# ---- 1. Debian packages ------------------------------------------------------------------------------------

missing=()
for p in "${PACKAGES[@]}"; do
    installed "$p" || missing+=("$p")
done
need_arch=0
has_i386 || need_arch=1
need_src=0
[[ -f $DEPS/.stamp-libjpeg-turbo && -f $DEPS/.stamp-libheif ]] || has_deb_src || need_src=1

if ((${#missing[@]} || need_arch || need_src)); then
    if ! is_root; then
        {
            printf 'setup: this machine lacks what the build needs'
            ((${#missing[@]})) && printf ' (packages: %s)' "${missing[*]}"
            ((need_src)) && printf ' (a deb-src entry in /etc/apt, for the libjpeg-turbo source)'
            printf '.\nRun these as root, then run %s again:\n\n' "$0"
            ((need_arch)) && printf '  dpkg --add-architecture i386\n'
            ((need_src)) && printf '  # copy your deb entries as deb-src, e.g. for deb822 files:\n  %s\n' \
                "sed 's/^Types: deb\$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources > /etc/apt/sources.list.d/deb-src.sources"
            printf '  apt-get update\n'
            printf '  DEBIAN_FRONTEND=noninteractive apt-get install -y %s\n\n' "${PACKAGES[*]}"
            printf 'or run this script as root: it does the same.\n'
        } >&2
        exit 1
    fi
    if ((need_arch)); then
        say "adding the i386 architecture (for 32-bit Wine)"
        dpkg --add-architecture i386
    fi
    ((need_src)) && add_deb_src
    apt_update
    if ((${#missing[@]})); then
        say "installing: ${missing[*]}"
        apt-get install -y -q "${missing[@]}"
    fi
fi

# ---- 2. libjpeg-turbo for i686 -----------------------------------------------------------------------------

mkdir -p "$CACHE" "$DEPS"

# Its own steps, not i686_library's (3b): its stamp is the name of the source tree Debian hands out today, not the
# native package's version, and its build is libjpeg-turbo's own (NASM, the SIMD code required, the 6b interface).
build_libjpeg() {
    local src_root="$CACHE/libjpeg-turbo-source" src build="$CACHE/libjpeg-turbo-i686-build"
    rm -rf "$src_root" "$build"
    mkdir -p "$src_root"
    say "fetching Debian's libjpeg-turbo source package"
    if ! (cd "$src_root" && "${APT_FETCH[@]}" source libjpeg-turbo); then
        # Source indexes may be missing on a machine whose lists were cleaned after the deb-src entry was made.
        is_root || fail "apt-get source libjpeg-turbo failed; as root run: apt-get update"
        apt_update
        (cd "$src_root" && "${APT_FETCH[@]}" source libjpeg-turbo) || fail "apt-get source libjpeg-turbo failed"
    fi
    src=$(find "$src_root" -mindepth 1 -maxdepth 1 -type d -name 'libjpeg-turbo-*' | head -n 1)
    [[ -n $src && -f $src/CMakeLists.txt ]] || fail "no libjpeg-turbo source tree under $src_root"
    say "building $(basename "$src") for i686"
    # The 6b interface (library version 62) is what Debian's native libjpeg62-turbo offers too.
    cmake_steps libjpeg-turbo "$src" "$build" \
        -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
        -DCMAKE_SYSTEM_PROCESSOR=i686 \
        -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$DEPS" \
        -DENABLE_SHARED=OFF -DENABLE_STATIC=ON \
        -DWITH_TURBOJPEG=OFF -DWITH_JPEG7=OFF -DWITH_JPEG8=OFF \
        -DWITH_SIMD=ON -DREQUIRE_SIMD=ON \
        -DCMAKE_ASM_NASM_COMPILER=nasm
    grep -q '^#define JPEG_LIB_VERSION  *62' "$DEPS/include/jconfig.h" ||
        fail "libjpeg-turbo for i686 does not have library version 62"
    basename "$src" >"$DEPS/.stamp-libjpeg-turbo"
}

if [[ -f $DEPS/.stamp-libjpeg-turbo && -f $DEPS/lib/libjpeg.a ]]; then
    say "libjpeg-turbo for i686: $(cat "$DEPS/.stamp-libjpeg-turbo") in place"
else
    build_libjpeg
fi

# ---- 3. GoogleTest for i686 --------------------------------------------------------------------------------

gtest_version=$(dpkg-query -W -f='${Version}' googletest)
if [[ -f $DEPS/.stamp-googletest && $(cat "$DEPS/.stamp-googletest") == "$gtest_version" ]]; then
    say "GoogleTest for i686: $gtest_version in place"
else
    build="$CACHE/googletest-i686-build"
    rm -rf "$build"
    say "building GoogleTest $gtest_version for i686"
    cmake_steps "GoogleTest for i686" /usr/src/googletest "$build" \
        -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
        -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$DEPS" \
        -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
    printf '%s\n' "$gtest_version" >"$DEPS/.stamp-googletest"
fi

# ---- 3b. zlib, libpng, libde265 and libheif for i686 ------------------------------------------------------

# Fetches the source package that built the native binary package bin_pkg, at that package's installed version,
# and prints the unpacked tree's path.
fetch_source_of() {
    local bin_pkg=$1 src_root=$2 name version tree
    name=$(dpkg-query -W -f='${source:Package}' "$bin_pkg")
    version=$(dpkg-query -W -f='${source:Version}' "$bin_pkg")
    rm -rf "$src_root"
    mkdir -p "$src_root"
    if ! (cd "$src_root" && "${APT_FETCH[@]}" source "$name=$version" >"$src_root.log" 2>&1); then
        is_root || fail "apt-get source $name=$version failed; as root run: apt-get update"
        apt_update >/dev/null
        (cd "$src_root" && "${APT_FETCH[@]}" source "$name=$version" >"$src_root.log" 2>&1) ||
            fail "apt-get source $name=$version failed (log: $src_root.log)"
    fi
    tree=$(find "$src_root" -mindepth 1 -maxdepth 1 -type d | head -n 1)
    [[ -n $tree ]] || fail "no $name source tree under $src_root"
    printf '%s\n' "$tree"
}

# The stamp of a library: the native package's version, so a Debian update of it rebuilds the i686 one.
native_version() { dpkg-query -W -f='${Version}' "$1"; }
in_place() { [[ -f $DEPS/.stamp-$1 && $(cat "$DEPS/.stamp-$1") == "$(native_version "$2")" ]]; }

# Links DLLs with the compiler's runtime inside, so no MinGW runtime DLL has to travel beside them, and exports
# none of it (two DLLs exporting the same runtime would clash where both are linked).
DLL_LINK_FLAGS="-static -static-libgcc -static-libstdc++ -Wl,--exclude-libs,ALL"

cmake_i686() {
    local what=$1 src=$2 build=$3
    shift 3
    cmake_steps "$what for i686" "$src" "$build" \
        -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
        -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$DEPS" \
        -DCMAKE_PREFIX_PATH="$DEPS" \
        -DCMAKE_C_FLAGS="-msse2 -mfpmath=sse" -DCMAKE_CXX_FLAGS="-msse2 -mfpmath=sse" \
        "$@"
}

# i686_library NAME DEV_PACKAGE FILE BUILD: NAME for i686, unless its stamp names DEV_PACKAGE's installed version
# and FILE (under build/deps/i686) is there. Fetches the source package behind DEV_PACKAGE into
# build/cache/NAME-source, runs the function BUILD with the unpacked tree and the build folder
# build/cache/NAME-i686-build, and writes the stamp once BUILD has installed the library.
i686_library() {
    local name=$1 dev_package=$2 file=$3 build=$4 src
    if in_place "$name" "$dev_package" && [[ -f $DEPS/$file ]]; then
        say "$name for i686: $(cat "$DEPS/.stamp-$name") in place"
        return 0
    fi
    src=$(fetch_source_of "$dev_package" "$CACHE/$name-source")
    say "building $(basename "$src") for i686"
    "$build" "$src" "$CACHE/$name-i686-build"
    native_version "$dev_package" >"$DEPS/.stamp-$name"
}

# The static library alone, compiled straight from its sources (the DLL's resource file is not in Debian's source,
# so zlib's own build files for Windows cannot be used).
build_zlib() {
    local src=$1 build=$2
    rm -rf "$build"
    mkdir -p "$build" "$DEPS/include" "$DEPS/lib"
    (
        cd "$build"
        for c in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate inftrees trees \
            uncompr zutil; do
            i686-w64-mingw32-gcc-posix -O2 -msse2 -mfpmath=sse -c "$src/$c.c" -o "$c.o" || exit 1
        done
        i686-w64-mingw32-ar rcs libz.a ./*.o
    ) >"$build.log" 2>&1 || fail "building zlib for i686 failed (log: $build.log)"
    cp "$src/zlib.h" "$src/zconf.h" "$DEPS/include/"
    cp "$build/libz.a" "$DEPS/lib/"
}

build_libpng() {
    cmake_i686 libpng "$1" "$2" \
        -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DSKIP_INSTALL_PROGRAMS=ON \
        -DZLIB_INCLUDE_DIR="$DEPS/include" -DZLIB_LIBRARY="$DEPS/lib/libz.a"
    # The static library may be installed as libpng16.a alone.
    [[ -f $DEPS/lib/libpng.a ]] || cp "$DEPS/lib/libpng16.a" "$DEPS/lib/libpng.a"
}

build_libde265() {
    cmake_i686 libde265 "$1" "$2" \
        -DBUILD_SHARED_LIBS=ON -DENABLE_SDL=OFF -DENABLE_DECODER=OFF -DENABLE_ENCODER=OFF \
        -DCMAKE_SHARED_LINKER_FLAGS="$DLL_LINK_FLAGS"
}

# Decoding HEVC through libde265 is all the programs ask of it: no encoder, no other codec, no plug-ins.
build_libheif() {
    PKG_CONFIG_LIBDIR="$DEPS/lib/pkgconfig" cmake_i686 libheif "$1" "$2" \
        -DBUILD_SHARED_LIBS=ON -DBUILD_TESTING=OFF -DWITH_EXAMPLES=OFF -DWITH_GDK_PIXBUF=OFF \
        -DENABLE_PLUGIN_LOADING=OFF -DWITH_LIBDE265=ON -DWITH_X265=OFF -DWITH_AOM_DECODER=OFF \
        -DWITH_AOM_ENCODER=OFF -DWITH_DAV1D=OFF -DWITH_RAV1E=OFF -DWITH_SvtEnc=OFF -DWITH_KVAZAAR=OFF \
        -DWITH_JPEG_DECODER=OFF -DWITH_JPEG_ENCODER=OFF -DWITH_OpenJPEG_DECODER=OFF -DWITH_OpenJPEG_ENCODER=OFF \
        -DWITH_FFMPEG_DECODER=OFF -DWITH_UNCOMPRESSED_CODEC=OFF \
        -DLIBDE265_INCLUDE_DIR="$DEPS/include" -DLIBDE265_LIBRARY="$DEPS/lib/libde265.dll.a" \
        -DCMAKE_SHARED_LINKER_FLAGS="$DLL_LINK_FLAGS"
}

# In this order: libpng links zlib, libheif libde265.
i686_library zlib zlib1g-dev lib/libz.a build_zlib
i686_library libpng libpng-dev lib/libpng.a build_libpng
i686_library libde265 libde265-dev bin/libde265.dll build_libde265
i686_library libheif libheif-dev bin/libheif.dll build_libheif

# ---- 4. Real photographs for the benchmark and the demo ----------------------------------------------------

PHOTOS="$CACHE/photos"
if [[ -f $PHOTOS/.stamp && -f $PHOTOS/rhythm.jpg ]]; then
    say "photos in place: $PHOTOS"
else
    debs="$CACHE/debs"
    rm -rf "$debs" "$CACHE/ukui-wallpapers" "$PHOTOS"
    mkdir -p "$debs" "$PHOTOS"
    say "fetching the ukui-wallpapers package for its photographs"
    if ! (cd "$debs" && "${APT_FETCH[@]}" download ukui-wallpapers); then
        is_root || fail "apt-get download ukui-wallpapers failed; as root run: apt-get update"
        apt_update
        (cd "$debs" && "${APT_FETCH[@]}" download ukui-wallpapers) || fail "apt-get download ukui-wallpapers failed"
    fi
    deb=$(find "$debs" -maxdepth 1 -name 'ukui-wallpapers_*.deb' | head -n 1)
    [[ -n $deb ]] || fail "apt-get download left no ukui-wallpapers package in $debs"
    dpkg -x "$deb" "$CACHE/ukui-wallpapers"
    find "$CACHE/ukui-wallpapers/usr/share/backgrounds" -maxdepth 1 -name '*.jpg' -exec cp {} "$PHOTOS/" \;
    [[ -f $PHOTOS/rhythm.jpg ]] || fail "ukui-wallpapers no longer carries rhythm.jpg"
    rm -rf "$CACHE/ukui-wallpapers" "$debs"
    basename "$deb" >"$PHOTOS/.stamp"
    say "photos in $PHOTOS"
fi

# ---- 5. libjpeg-turbo 3.1 for the compatibility suites ---------------------------------------------------------

# The builds against another libjpeg (scripts/test.sh's compat suites): libjpeg-turbo 3.1 from the source in
# ../shared/third-party/ (its shared library keeps 2.1's soname libjpeg.so.62 with other internal structs), and
# the same source with the libjpeg 8 interface (libjpeg.so.8, as Ubuntu builds it). Native, shared libraries only,
# each installed into build/deps/<name>; nothing built here ships.
LJT31_ARCHIVE="$ROOT/../shared/third-party/libjpeg-turbo-3.1.4.1.tar.gz"

build_ljt31() {
    local name=$1 prefix="$ROOT/build/deps/$1" build="$CACHE/$1-build" src="$CACHE/src-3.1.4.1"
    shift
    if [[ ! -f $src/CMakeLists.txt ]]; then
        rm -rf "$src"
        tar xzf "$LJT31_ARCHIVE" -C "$CACHE" || fail "unpacking $LJT31_ARCHIVE failed"
    fi
    rm -rf "$build" "$prefix"
    say "building $name from $(basename "$LJT31_ARCHIVE")"
    cmake_steps "$name" "$src" "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DCMAKE_INSTALL_LIBDIR=lib -DENABLE_STATIC=OFF -DENABLE_SHARED=ON -DWITH_TURBOJPEG=OFF "$@"
    rm -rf "$build"
    basename "$LJT31_ARCHIVE" >"$prefix/.stamp"
}

if [[ -f $LJT31_ARCHIVE ]]; then
    for variant in libjpeg-turbo-3.1 libjpeg-turbo-3.1-jpeg8; do
        if [[ -f $ROOT/build/deps/$variant/.stamp ]]; then
            say "$variant in place"
        elif [[ $variant == *-jpeg8 ]]; then
            build_ljt31 "$variant" -DWITH_JPEG8=1
        else
            build_ljt31 "$variant"
        fi
    done
else
    say "no $LJT31_ARCHIVE: the libjpeg compatibility suites will be skipped"
fi

say "all in place"
