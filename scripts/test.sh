#!/usr/bin/env bash
# Every test: set-up, the source formatting check, then the native suite, the same suite under AddressSanitizer and UndefinedBehaviorSanitizer,
# the load on other JPEG libraries (without the hooks, libjpeg-turbo 3.1, the libjpeg 8 interface), the Windows
# suite under Wine, the release packages (scripts/package.sh, their contents, and the release setup
# program under Wine), and each fuzz target for a bounded time (FUZZ_SECONDS, default 30).
# Exits non-zero on any failure; the last line is "N passed, N failed" over all of it.
set -uo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT" || exit 1
JOBS=$(nproc)
FUZZ_SECONDS=${FUZZ_SECONDS:-30}
LOGS="$ROOT/build/logs"

passed=0
failed=0
summary=()

note() { summary+=("$(printf '%-10s %s' "$1" "$2")"); }

bash scripts/setup.sh || {
    echo "test: set-up failed" >&2
    echo "0 passed, 1 failed"
    exit 1
}
mkdir -p "$LOGS"

# Every C++ source and header of the repository against .clang-format: one result, failed when any file would
# change, with the files named.
run_format() {
    echo "==== format: clang-format --dry-run"
    local log="$LOGS/format.log" files
    mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
    if clang-format --dry-run --Werror "${files[@]}" >"$log" 2>&1; then
        passed=$((passed + 1))
        note format "${#files[@]} files as .clang-format wants them"
        return
    fi
    failed=$((failed + 1))
    local differing
    differing=$(grep -oE '^[^:]+\.(cpp|h):' "$log" | sort -u | tr -d ':')
    printf '%s\n' "$differing"
    note format "FAILED: $(wc -l <<<"$differing") file(s) differ from .clang-format (log: $log)"
}

# configure, build and ctest one preset; a suite that does not build counts as one failure.
run_suite() {
    local preset=$1 log="$LOGS/ctest-$1.log"
    echo "==== $preset: configure and build"
    if ! cmake --preset "$preset" >"$LOGS/configure-$preset.log" 2>&1; then
        tail -n 40 "$LOGS/configure-$preset.log"
        note "$preset" "configure FAILED (log: $LOGS/configure-$preset.log)"
        failed=$((failed + 1))
        return
    fi
    if ! cmake --build --preset "$preset" -j "$JOBS" >"$LOGS/build-$preset.log" 2>&1; then
        grep -E -B2 -A12 'error|FAILED' "$LOGS/build-$preset.log" | head -n 80
        note "$preset" "build FAILED (log: $LOGS/build-$preset.log)"
        failed=$((failed + 1))
        return
    fi
    echo "==== $preset: ctest"
    ctest --preset "$preset" -j "$JOBS" 2>&1 | tee "$log"
    local line total bad
    line=$(grep -E '[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)
    if [[ -n $line ]]; then
        total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line")
        bad=$(sed -E 's/.*passed, ([0-9]+) tests? failed.*/\1/' <<<"$line")
    elif grep -q 'No tests were found' "$log"; then
        total=0 bad=0
    else
        total=1 bad=1
    fi
    passed=$((passed + total - bad))
    failed=$((failed + bad))
    note "$preset" "$((total - bad)) passed, $bad failed"
}

# The load on other JPEG libraries (docs/streaming-load.md): a lean native build of the libraries, tavirel-convert
# and their tests (imaging_tests, cli_tests) without the hooks against Debian's shared libjpeg-turbo 2.1, run as
# built and then with libjpeg-turbo 3.1's libjpeg.so.62 in its place; and builds against 3.1 with the 6b and with
# the libjpeg 8 interface (scripts/setup.sh builds both). Each compares the streaming load with that library's own
# full decode and runs tavirel-convert on the golden photos. One result per suite; skipped without 3.1.
run_compat_suite() {
    local name=$1 dir=$2 expect=$3 preload=$4 log="$LOGS/compat-$1.log" bad=0 program
    echo "==== $name: imaging_tests, cli_tests"
    : >"$log"
    for program in imaging_tests cli_tests; do
        env ${preload:+LD_LIBRARY_PATH="$preload"} ${expect:+TAVIREL_EXPECT_JPEG_LIBRARY="$expect"} \
            "$dir/bin/$program" >>"$log" 2>&1 || bad=1
    done
    if ((bad)); then
        grep -E '^\[  FAILED  \]' "$log" | head -n 40
        failed=$((failed + 1))
        note "$name" "FAILED (log: $log)"
    else
        passed=$((passed + 1))
        note "$name" "$(grep -cE '^\[       OK \]' "$log") test cases passed"
    fi
}

run_compat() {
    local deps="$ROOT/build/deps" ljt31="$ROOT/build/deps/libjpeg-turbo-3.1" jpeg8="$ROOT/build/deps/libjpeg-turbo-3.1-jpeg8"
    if [[ ! -f $ljt31/.stamp || ! -f $jpeg8/.stamp ]]; then
        note compat "skipped: no libjpeg-turbo 3.1 in $deps (scripts/setup.sh builds it from ../shared/third-party)"
        return
    fi
    local variant dir args
    for variant in hooks-off 3.1 jpeg8; do
        dir="$ROOT/build/compat-$variant"
        case $variant in
        hooks-off) args=(-DTAVIREL_JPEG_HOOKS=OFF) ;;
        3.1) args=(-DJPEG_INCLUDE_DIR="$ljt31/include" -DJPEG_LIBRARY="$ljt31/lib/libjpeg.so") ;;
        jpeg8) args=(-DJPEG_INCLUDE_DIR="$jpeg8/include" -DJPEG_LIBRARY="$jpeg8/lib/libjpeg.so") ;;
        esac
        echo "==== compat-$variant: configure and build"
        if ! cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVIREL_BENCH=OFF "${args[@]}" \
            >"$LOGS/configure-compat-$variant.log" 2>&1 ||
            ! cmake --build "$dir" -j "$JOBS" --target imaging_tests cli_tests tavirel-convert \
                >"$LOGS/build-compat-$variant.log" 2>&1; then
            tail -n 40 "$LOGS/configure-compat-$variant.log" "$LOGS/build-compat-$variant.log" 2>/dev/null
            failed=$((failed + 1))
            note "compat-$variant" "configure or build FAILED (logs: $LOGS/*-compat-$variant.log)"
            continue
        fi
        case $variant in
        hooks-off)
            run_compat_suite compat-hooks-off "$dir" "" ""
            # The run-time case: the program built with 2.1's headers, run on 3.1's shared library.
            run_compat_suite compat-2.1-on-3.1 "$dir" "$ljt31/lib/" "$ljt31/lib"
            ;;
        3.1) run_compat_suite compat-3.1 "$dir" "$ljt31/lib/" "" ;;
        jpeg8) run_compat_suite compat-jpeg8 "$dir" "$jpeg8/lib/" "" ;;
        esac
    done
}

# The release packages, after the win32 suite (whose installer test program runs on the release setup): built,
# their contents checked, the setup program installed and uninstalled under Wine. Three results.
run_packages() {
    echo "==== packages: scripts/package.sh"
    if ! bash scripts/package.sh >"$LOGS/package.log" 2>&1; then
        tail -n 40 "$LOGS/package.log"
        note packages "package.sh FAILED (log: $LOGS/package.log)"
        failed=$((failed + 1))
        return
    fi
    cat "$LOGS/package.log"
    passed=$((passed + 1))
    local bad=0
    package_step check_packages python3 tests/package/check_packages.py "$ROOT" || bad=$((bad + 1))
    package_step release_setup_test bash tests/package/release_setup_test.sh || bad=$((bad + 1))
    # Every lintian error fails it, and so does a warning about the copyright file; other warnings and notes are
    # shown in the log.
    package_step lintian lintian_deb build/dist/tavirel-convert_*_amd64.deb || bad=$((bad + 1))
    note packages "$((4 - bad)) passed, $bad failed"
}

# lintian on the Debian package: its errors, and its warnings about the copyright file, fail.
lintian_deb() {
    local out status=0
    out=$(lintian --fail-on error "$1" 2>&1) || status=$?
    printf '%s\n' "$out"
    ((status == 0)) || return "$status"
    ! grep -E '^W: .*copyright' <<<"$out"
}

# One checked step of the packages: NAME COMMAND...; counted, its output kept in a log shown when it fails.
package_step() {
    local name=$1 log="$LOGS/package-$1.log"
    shift
    if "$@" >"$log" 2>&1; then
        passed=$((passed + 1))
        return 0
    fi
    failed=$((failed + 1))
    tail -n 40 "$log"
    note packages "$name FAILED (log: $log)"
    return 1
}

# Every fuzz_* program in build/fuzz/bin, in parallel, each with its seeds from tests/fuzz/corpus/<program>/ and
# those the fuzz build copies into build/fuzz/seeds/<program>/.
run_fuzz() {
    echo "==== fuzz: configure and build"
    if ! cmake --preset fuzz >"$LOGS/configure-fuzz.log" 2>&1 ||
        ! cmake --build --preset fuzz -j "$JOBS" >"$LOGS/build-fuzz.log" 2>&1; then
        tail -n 40 "$LOGS/configure-fuzz.log" "$LOGS/build-fuzz.log" 2>/dev/null
        note fuzz "configure or build FAILED (logs: $LOGS/*-fuzz.log)"
        failed=$((failed + 1))
        return
    fi
    local targets=() t
    while IFS= read -r t; do
        targets+=("$t")
    done < <(find build/fuzz/bin -maxdepth 1 -type f -name 'fuzz_*' -perm -u+x 2>/dev/null | sort)
    if ((${#targets[@]} == 0)); then
        note fuzz "no fuzz targets"
        return
    fi
    echo "==== fuzz: ${#targets[@]} target(s), ${FUZZ_SECONDS} s each"
    local pids=() names=() name work seeds
    for t in "${targets[@]}"; do
        name=$(basename "$t")
        work="build/fuzz/corpus/$name"
        seeds="tests/fuzz/corpus/$name"
        mkdir -p "$work" "build/fuzz/artifacts"
        # The JPEG load's costliest input within its limits (160 megapixels, 100 scans) takes about 20 s in this
        # build, and 1.6 GB; a frame beyond them still asks for more memory than the limit at once.
        local timeout=10
        [[ $name == fuzz_jpeg_load || $name == fuzz_png_load || $name == fuzz_heif_load ]] && timeout=60
        local args=("-max_total_time=$FUZZ_SECONDS" "-timeout=$timeout" -rss_limit_mb=2048 -print_final_stats=1
            "-artifact_prefix=build/fuzz/artifacts/$name-" "$work")
        [[ -d $seeds ]] && args+=("$seeds")
        [[ -d build/fuzz/seeds/$name ]] && args+=("build/fuzz/seeds/$name")
        "$t" "${args[@]}" >"$LOGS/$name.log" 2>&1 </dev/null &
        pids+=($!)
        names+=("$name")
    done
    local i
    for i in "${!pids[@]}"; do
        name=${names[$i]}
        if wait "${pids[$i]}"; then
            passed=$((passed + 1))
            note fuzz "$name passed"
        else
            failed=$((failed + 1))
            note fuzz "$name FAILED (log: $LOGS/$name.log, inputs: build/fuzz/artifacts/$name-*)"
            tail -n 40 "$LOGS/$name.log"
        fi
    done
}

start=$SECONDS
run_format
run_suite native
run_suite sanitize
run_compat
run_suite win32
run_packages
run_fuzz

echo
echo "==== summary ($((SECONDS - start)) s)"
printf '%s\n' "${summary[@]}"
echo "$passed passed, $failed failed"
((failed == 0))
