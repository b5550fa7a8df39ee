#!/usr/bin/env bash
# Release packages of Tavirel Desktop into build/dist/, all from the release presets:
#   TavirelDesktop-<version>-win32.zip            TavirelDesktop-<version>/ with TavirelDesktop.exe,
#                                                 tavirel-convert.exe, libheif.dll and libde265.dll (LGPL, as
#                                                 DLLs), README.txt, LICENSE.txt and THIRD-PARTY-NOTICES.txt
#                                                 (CR LF)
#   TavirelDesktop-<version>-setup.exe            the setup program (installer/tavirel-desktop.nsi)
#   tavirel-convert-<version>-linux-x86_64.tar.gz tavirel-convert-<version>/ with bin/tavirel-convert (libjpeg
#                                                 inside), its manual page, its bash completion, a README,
#                                                 LICENSE and THIRD-PARTY-NOTICES
#   tavirel-convert_<version>_amd64.deb           the Debian package (CPack, packaging/CMakeLists.txt), with
#                                                 libjpeg-turbo linked in and named in Built-Using
#   symbols/                                      the debugging symbols split off each shipped program; those of
#                                                 the Debian package's program in symbols/deb/
# The programs are stripped and name their symbol file in a debug link; TavirelDesktop.exe and tavirel-convert.exe
# carry the same stripped HesperinConduit.dll that ships. The version is the project's (CMakeLists.txt). Ends
# with the sizes of the shipped files. Needs what scripts/setup.sh installs (MinGW-w64, NSIS, zip, dpkg-dev).
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"
JOBS=${TAVIREL_JOBS:-$(nproc)}
DIST=build/dist
STAGE=build/package-stage
LOGS=build/logs
WIN=build/win32-release
NATIVE=build/native-release
DEB=build/native-deb

say() { printf 'package: %s\n' "$*"; }
fail() {
    printf 'package: error: %s\n' "$*" >&2
    exit 1
}

for tool in makensis zip tar gzip python3 i686-w64-mingw32-objdump cpack dpkg-shlibdeps; do
    command -v "$tool" >/dev/null || fail "$tool is missing; scripts/setup.sh installs it"
done
mkdir -p "$LOGS"

# Configure and build one release preset, its output in a log shown only when it fails.
build() {
    local preset=$1
    say "building $preset"
    if ! { cmake --preset "$preset" && cmake --build --preset "$preset" -j "$JOBS"; } >"$LOGS/package-$preset.log" 2>&1; then
        tail -n 40 "$LOGS/package-$preset.log" >&2
        fail "$preset did not build (log: $LOGS/package-$preset.log)"
    fi
}
build win32-release
build native-release
build native-deb

VERSION=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$WIN/CMakeCache.txt")
[[ -n $VERSION ]] || fail "no project version in $WIN/CMakeCache.txt"

# Each shipped program: no debugging sections left, and a debug link to its symbol file beside it.
check_stripped() {
    local objdump=$1 file=$2 sections
    sections=$("$objdump" -h "$file")
    ! grep -q ' \.debug_' <<<"$sections" || fail "$file still holds debugging sections"
    grep -q ' \.gnu_debuglink ' <<<"$sections" || fail "$file has no debug link"
    [[ -s $file.debug ]] || fail "$file.debug is missing"
}
for f in TavirelDesktop.exe tavirel-convert.exe HesperinConduit.dll; do
    check_stripped i686-w64-mingw32-objdump "$WIN/bin/$f"
done
check_stripped objdump "$NATIVE/bin/tavirel-convert"
check_stripped objdump "$DEB/bin/tavirel-convert"

# Both Windows programs carry exactly the stripped conduit that ships.
python3 - "$WIN/bin/HesperinConduit.dll" "$WIN/bin/TavirelDesktop.exe" "$WIN/bin/tavirel-convert.exe" <<'EOF' ||
import sys
conduit = open(sys.argv[1], "rb").read()
for program in sys.argv[2:]:
    if open(program, "rb").read().count(conduit) != 1:
        sys.exit(f"{program} does not carry {sys.argv[1]} as it ships")
EOF
    fail "the embedded conduit is not the shipped one"

rm -rf "$DIST" "$STAGE"
mkdir -p "$DIST/symbols/deb" "$STAGE/win32"

cp "$WIN/bin/"*.debug "$NATIVE/bin/tavirel-convert.debug" "$DIST/symbols/"
cp "$DEB/bin/tavirel-convert.debug" "$DIST/symbols/deb/"

# The zip unpacks into a folder of its own, named with the version.
win_top="TavirelDesktop-$VERSION"
mkdir -p "$STAGE/win32/$win_top"
cp "$WIN/bin/TavirelDesktop.exe" "$WIN/bin/tavirel-convert.exe" "$WIN/bin/libheif.dll" "$WIN/bin/libde265.dll" \
    "$WIN/installer/README.txt" \
    "$WIN/installer/LICENSE.txt" "$WIN/installer/THIRD-PARTY-NOTICES.txt" "$STAGE/win32/$win_top/"
zip_file="TavirelDesktop-$VERSION-win32.zip"
(cd "$STAGE/win32" && zip -q -X -r "$ROOT/$DIST/$zip_file" "$win_top")

top="tavirel-convert-$VERSION"
cmake --install "$NATIVE" --prefix "$ROOT/$STAGE/$top" >"$LOGS/package-install.log"
sed "s/@VERSION@/$VERSION/g" packaging/linux/README.in >"$STAGE/$top/README"
cp LICENSE THIRD-PARTY-NOTICES "$STAGE/$top/"
tar_file="$top-linux-x86_64.tar.gz"
tar -C "$STAGE" --sort=name --owner=0 --group=0 --numeric-owner -cf - "$top" | gzip -9n >"$DIST/$tar_file"

setup_file="TavirelDesktop-$VERSION-setup.exe"
cp "$WIN/installer/$setup_file" "$DIST/"

deb_file="tavirel-convert_${VERSION}_amd64.deb"
say "making $deb_file"
rm -rf "$DEB/deb"
if ! (cd "$DEB" && cpack -G DEB) >"$LOGS/package-cpack.log" 2>&1; then
    tail -n 40 "$LOGS/package-cpack.log" >&2
    fail "cpack did not make the Debian package (log: $LOGS/package-cpack.log)"
fi
cp "$DEB/deb/$deb_file" "$DIST/"

say "version $VERSION in $DIST:"
sizes() {
    local f
    for f in "$@"; do
        printf '  %10d  %s\n' "$(stat -c %s "$f")" "${f#"$ROOT"/}"
    done
}
sizes "$DIST/$setup_file" "$DIST/$zip_file" "$DIST/$tar_file" "$DIST/$deb_file"
say "the shipped programs:"
sizes "$WIN/bin/TavirelDesktop.exe" "$WIN/bin/tavirel-convert.exe" "$WIN/bin/HesperinConduit.dll" \
    "$NATIVE/bin/tavirel-convert" "$DEB/bin/tavirel-convert"
say "their symbols:"
sizes "$DIST/symbols/"*.debug "$DIST/symbols/deb/"*
