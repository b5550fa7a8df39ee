#!/usr/bin/env bash
# bench/run.sh [PHOTO.jpg...]: builds the benchmarks with the native preset, runs them and prints the figures.
#
# Photos: the arguments, else TAVIREL_BENCH_PHOTO, else the wallpapers scripts/setup.sh puts into
# build/cache/photos (rhythm.jpg, a progressive 3840 x 2400 file, and the-mouse.jpg, a baseline one).
# TAVIREL_BENCH_BUILD picks another build folder (default build/native). With a photo it also times the desktop
# program under Wine (the win32 preset), unless TAVIREL_BENCH_DESKTOP=0.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${TAVIREL_BENCH_BUILD:-$ROOT/build/native}
REPEAT=${TAVIREL_BENCH_REPETITIONS:-5}

photos=("$@")
if ((${#photos[@]} == 0)); then
    if [[ -n ${TAVIREL_BENCH_PHOTO:-} ]]; then
        photos=("$TAVIREL_BENCH_PHOTO")
    else
        for name in rhythm.jpg the-mouse.jpg; do
            [[ -f $ROOT/build/cache/photos/$name ]] && photos+=("$ROOT/build/cache/photos/$name")
        done
    fi
fi

cmake --preset native -B "$BUILD" >/dev/null
cmake --build "$BUILD" --target tavirel_bench >/dev/null
BENCH=$BUILD/bin/tavirel_bench
OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT

# median NAME FIELD CSV: the field (a column name of the CSV header) of NAME's median row.
median() {
    awk -F, -v name="\"$1_median\"" -v field="$2" '
        $1 == "name" { for (i = 1; i <= NF; i++) { gsub(/"/, "", $i); column[$i] = i }; next }
        $1 == name { print $(column[field]); exit }' "$3"
}

run() {
    local csv=$1
    shift
    "$BENCH" --benchmark_repetitions="$REPEAT" --benchmark_report_aggregates_only=true \
        --benchmark_out="$csv" --benchmark_out_format=csv "$@"
}

run "$OUT/convert.csv" --benchmark_filter='BM_Convert'
echo
for levels in 4 16; do
    printf 'Convert 286 x 161, %2s levels: %8.1f us (target under 1000 us)\n' "$levels" \
        "$(median "BM_Convert286x161/$levels" real_time "$OUT/convert.csv")"
done
echo

if ((${#photos[@]} == 0)); then
    echo "No photo: pass one as an argument or set TAVIREL_BENCH_PHOTO (scripts/setup.sh fetches some into" \
        "build/cache/photos); the load benchmarks were not run."
    exit 0
fi

# The desktop program under Wine, with the last photo: start-up until the window shows it, one trackbar step.
# Skipped with TAVIREL_BENCH_DESKTOP=0.
if [[ ${TAVIREL_BENCH_DESKTOP:-1} != 0 ]]; then
    cmake --preset win32 >/dev/null
    cmake --build --preset win32 --target desktop_bench >/dev/null
    desktop_photo=${photos[-1]}
    echo "TavirelDesktop.exe under Wine, $(basename "$desktop_photo"):"
    "$ROOT/scripts/wine-run.sh" "$ROOT/build/win32/bin/desktop_bench.exe" \
        "Z:$(realpath "$desktop_photo" | tr / '\\')" "$REPEAT" | sed 's/^/  /'
    echo
fi

for photo in "${photos[@]}"; do
    if [[ ! -f $photo ]]; then
        echo "No photo at $photo; skipped."
        continue
    fi
    # Separate runs: the CSV output wants the same counters in every benchmark of a run.
    time_csv=$OUT/time.csv
    memory_csv=$OUT/memory.csv
    run "$time_csv" --benchmark_filter='BM_LoadAndConvert|BM_PlainDecode' --photo="$photo"
    run "$memory_csv" --benchmark_filter='BM_PeakMemory' --photo="$photo"
    load=$(median BM_LoadAndConvert real_time "$time_csv")
    plain=$(median BM_PlainDecode real_time "$time_csv")
    peak=$(median "BM_PeakMemory_LoadAndConvert/iterations:1" peak_KiB "$memory_csv")
    raster=$(median "BM_PeakMemory_LoadAndConvert/iterations:1" raster_KiB "$memory_csv")
    plain_peak=$(median "BM_PeakMemory_PlainDecode/iterations:1" peak_KiB "$memory_csv")
    echo
    echo "$(basename "$photo"):"
    awk -v load="$load" -v plain="$plain" -v peak="$peak" -v raster="$raster" -v plain_peak="$plain_peak" 'BEGIN {
        printf "  load + convert %8.1f ms, plain decode %8.1f ms: %.3f x (target at most 1.15 x)\n",
            load, plain, load / plain
        printf "  peak memory: load + convert %.0f KiB, raster %.0f KiB, beyond the raster %.0f KiB\n",
            peak, raster, peak - raster
        printf "               plain decode %.0f KiB (what the library itself needs for this file)\n", plain_peak
    }'
done
