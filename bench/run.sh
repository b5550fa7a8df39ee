#!/usr/bin/env bash
# bench/run.sh [PHOTO.jpg...]: builds the benchmarks with the native preset, runs them and prints the figures.
#
# Photos: the arguments, else TAVIREL_BENCH_PHOTO, else the wallpapers scripts/setup.sh puts into
# build/cache/photos (rhythm.jpg, a progressive 3840 x 2400 file; the-mouse.jpg and 2004default.jpg, baseline
# ones). TAVIREL_BENCH_BUILD picks another build folder (default build/native). With a photo it also times the
# desktop program under Wine (the win32 preset: start-up, a trackbar step, the window's open of 12-megapixel
# copies against a plain decode, the peak working set with a 151-megapixel photo), unless TAVIREL_BENCH_DESKTOP=0,
# adds a baseline 4:2:0 and a
# baseline 4:2:2 copy (cjpeg -quality 90) of the first baseline photo, and a progressive 4:2:0 copy of the first
# progressive one, each unless a photo of that layout is there already, times each photo again behind an Exif
# Orientation of 6, and times a batch of 64 photos (without the oriented copies) with -j 1 and with -j cores,
# unless TAVIREL_BENCH_BATCH=0.
#
# Two kinds of figures. In-process: ratios of two figures of the same benchmark process, medians over
# TAVIREL_BENCH_PROCESSES processes (default 5). Whole-process: a whole `tavirel-convert -q -o x.prc PHOTO`
# (the native-release build, or TAVIREL_BENCH_CONVERT) against a whole plain_decode process (the same library decoding every row into one row buffer) and the floor
# (plain_decode --floor: entropy decoding alone), each the median over TAVIREL_BENCH_PAIRS pairs (default 11)
# of runs one after the other; also their peak memory and a 1 x 1 photo. The machine's load moves every figure:
# the load average is printed with them. Last, a 12-megapixel PNG and HEIC made from the first photo (ImageMagick,
# heif-enc at quality 80): a whole tavirel-convert of each against a plain libpng decode (plain_png_decode) and
# against libheif's own heif-convert writing a raw Y4M file (the cheapest output it has), unless
# TAVIREL_BENCH_FORMATS=0. The HEIC figures are of the native-deb build, as the tarball's program reads no HEIF.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${TAVIREL_BENCH_BUILD:-$ROOT/build/native}
REPEAT=${TAVIREL_BENCH_REPETITIONS:-5}
PROCESSES=${TAVIREL_BENCH_PROCESSES:-5}
PAIRS=${TAVIREL_BENCH_PAIRS:-11}

photos=("$@")
if ((${#photos[@]} == 0)); then
    if [[ -n ${TAVIREL_BENCH_PHOTO:-} ]]; then
        photos=("$TAVIREL_BENCH_PHOTO")
    else
        for name in rhythm.jpg the-mouse.jpg 2004default.jpg; do
            [[ -f $ROOT/build/cache/photos/$name ]] && photos+=("$ROOT/build/cache/photos/$name")
        done
    fi
fi

cmake --preset native -B "$BUILD" >/dev/null
cmake --build "$BUILD" --target tavirel_bench plain_decode plain_png_decode process_pairs >/dev/null
BENCH=$BUILD/bin/tavirel_bench
PLAIN=$BUILD/bin/plain_decode
PAIRS_RUNNER=$BUILD/bin/process_pairs
# The whole-process figures are of tavirel-convert as shipped (the native-release preset), unless
# TAVIREL_BENCH_CONVERT names another.
CONVERT=${TAVIREL_BENCH_CONVERT:-}
if [[ -z $CONVERT ]]; then
    cmake --preset native-release >/dev/null
    cmake --build --preset native-release --target tavirel-convert >/dev/null
    CONVERT=$ROOT/build/native-release/bin/tavirel-convert
fi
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
    # The window's open against a plain decode, for photos of 12.4 megapixels made from the first photo: baseline
    # 4:2:0, baseline 4:4:4, progressive 4:2:0, and the 4:2:0 one behind an Exif Orientation of 6; then the peak
    # working set opening a photo of 151 megapixels, the largest cameras'.
    mkdir -p "$OUT/desktop"
    convert "${photos[0]}" -resize '4320x2880!' "ppm:$OUT/desktop/large.ppm"
    cjpeg -quality 90 -sample 2x2 "$OUT/desktop/large.ppm" >"$OUT/desktop/baseline-420.jpg"
    cjpeg -quality 90 -sample 1x1 "$OUT/desktop/large.ppm" >"$OUT/desktop/baseline-444.jpg"
    cjpeg -quality 90 -sample 2x2 -progressive "$OUT/desktop/large.ppm" >"$OUT/desktop/progressive-420.jpg"
    rm "$OUT/desktop/large.ppm"
    { printf '%b' '\xff\xd8\xff\xe1\x00\x22Exif\x00\x00MM\x00\x2a\x00\x00\x00\x08\x00\x01\x01\x12\x00\x03\x00\x00\x00\x01\x00\x06\x00\x00\x00\x00\x00\x00'
        tail -c +3 "$OUT/desktop/baseline-420.jpg"; } >"$OUT/desktop/baseline-420-orientation-6.jpg"
    large=()
    for name in baseline-420 baseline-444 progressive-420 baseline-420-orientation-6; do
        large+=("Z:$(realpath "$OUT/desktop/$name.jpg" | tr / '\\')")
    done
    "$ROOT/scripts/wine-run.sh" "$ROOT/build/win32/bin/desktop_bench.exe" --open "$REPEAT" "${large[@]}" |
        sed -e 's/^.*\\/  /'
    "$ROOT/scripts/wine-run.sh" "$ROOT/build/win32/bin/desktop_bench.exe" --peak 14204 10652 | sed 's/^/  /'
    echo
fi

# The kind of a JPEG, from its frame header: "baseline 4:2:0", "progressive 4:4:4", ...
kind_of() {
    identify -format '%[interlace] %[jpeg:sampling-factor]' "$1" 2>/dev/null | awk '{
        coding = $1 == "JPEG" ? "progressive" : "baseline"
        split($2, f, ","); split(f[1], s, "x")
        sampling = s[1] == 2 && s[2] == 2 ? "4:2:0" : s[1] == 2 && s[2] == 1 ? "4:2:2" : s[1] == 1 && s[2] == 1 ? "4:4:4" : f[1]
        if (split($2, g, ",") == 1) sampling = "grey"
        print coding, sampling }'
}

# 4:2:0 copies, the most common layout of a camera's photos: baseline of the first baseline photo, progressive of
# the first progressive one; and a baseline 4:2:2 copy, the other layout cameras write. Each unless such a photo
# is there already.
derived=()
for wanted in "baseline 4:2:0" "progressive 4:2:0" "baseline 4:2:2"; do
    coding=${wanted%% *}
    sampling=${wanted#* }
    have=0
    for photo in "${photos[@]}"; do
        [[ -f $photo && $(kind_of "$photo") == "$wanted" ]] && have=1
    done
    ((have)) && continue
    for photo in "${photos[@]}"; do
        if [[ -f $photo && $(kind_of "$photo") == $coding* ]]; then
            suffix=${sampling//:/}
            options=(-quality 90 -sample "$([[ $sampling == 4:2:0 ]] && echo 2x2 || echo 2x1)")
            if [[ $coding == progressive ]]; then
                suffix+=p
                options+=(-progressive)
            fi
            copy=$OUT/$(basename "$photo" .jpg)-$suffix.jpg
            if djpeg "$photo" | cjpeg "${options[@]}" >"$copy" 2>/dev/null; then
                derived+=("$copy")
            fi
            break
        fi
    done
done
photos+=("${derived[@]}")

stored_photos=("${photos[@]}")
# A copy of every photo so far as a phone stores a portrait, the same data behind an Exif segment saying
# Orientation 6: turned upright, its sampled upright columns come from the stored rows.
for photo in "${photos[@]}"; do
    [[ -f $photo ]] || continue
    rotated=$OUT/$(basename "$photo" .jpg)-orientation-6.jpg
    { printf '%b' '\xff\xd8\xff\xe1\x00\x22Exif\x00\x00MM\x00\x2a\x00\x00\x00\x08\x00\x01\x01\x12\x00\x03\x00\x00\x00\x01\x00\x06\x00\x00\x00\x00\x00\x00'
        tail -c +3 "$photo"; } >"$rotated"
    photos+=("$rotated")
done

# whole_process PHOTO: "plain_ms floor_ms floor_ratio convert_ms convert_ratio plain_KiB convert_KiB", each a
# median over PAIRS pairs; the converter writes a new file each time.
whole_process() {
    local floor convert
    floor=$("$PAIRS_RUNNER" "$PAIRS" "$PLAIN" "$1" -- "$PLAIN" --floor "$1")
    convert=$("$PAIRS_RUNNER" --remove "$OUT/x.prc" "$PAIRS" "$PLAIN" "$1" -- "$CONVERT" -q -o "$OUT/x.prc" "$1")
    echo "$floor $convert" | awk '{ print ($1 + $6) / 2, $2, $3, $7, $8, ($9 + $4) / 2, $10 }'
}

echo "The machine: $(nproc) processors, load average $(cut -d' ' -f1-3 /proc/loadavg)"
for photo in "${photos[@]}"; do
    if [[ ! -f $photo ]]; then
        echo "No photo at $photo; skipped."
        continue
    fi
    kind=$(kind_of "$photo")
    case $kind in
        progressive*) target=0.95 ;;
        *4:4:4) target=0.70 ;;
        *) target=0.80 ;;
    esac
    case $kind in
        "progressive 4:2:0") whole_target=0.90 ;;
        progressive*) whole_target=0.92 ;;
        *) whole_target=0.65 ;;
    esac
    # Each figure from PROCESSES runs of the benchmark program (TAVIREL_BENCH_PROCESSES, default 5): where its
    # code and buffers land in memory differs from process to process and moves a decode by up to two fifths, so
    # every time is the median over processes and every ratio the median of the ratios each process measured.
    # Separate runs for times and memory: the CSV output wants the same counters in every benchmark of a run.
    figures=$OUT/figures.txt
    : >"$figures"
    for ((process = 0; process < PROCESSES; process++)); do
        time_csv=$OUT/time.csv
        memory_csv=$OUT/memory.csv
        # The figures are read from the CSV files; the console's report and context stay out of the way.
        run "$time_csv" --benchmark_filter='BM_LoadAndConvert|BM_StreamingLoadAndConvert|BM_PlainDecode' \
            --photo="$photo" >/dev/null 2>&1
        run "$memory_csv" --benchmark_filter='BM_PeakMemory' --photo="$photo" >/dev/null 2>&1
        memory_row="BM_PeakMemory_LoadAndConvert/iterations:1"
        echo "$(median BM_LoadAndConvert real_time "$time_csv")" \
            "$(median BM_StreamingLoadAndConvert real_time "$time_csv")" \
            "$(median BM_PlainDecode real_time "$time_csv")" \
            "$(median "$memory_row" peak_KiB "$memory_csv")" \
            "$(median "$memory_row" raster_KiB "$memory_csv")" \
            "$(median "BM_PeakMemory_StreamingLoadAndConvert/iterations:1" peak_KiB "$memory_csv")" \
            "$(median "BM_PeakMemory_PlainDecode/iterations:1" peak_KiB "$memory_csv")" \
            "$(median "$memory_row" first_ms "$memory_csv")" \
            "$(median "BM_PeakMemory_StreamingLoadAndConvert/iterations:1" first_ms "$memory_csv")" \
            "$(median "BM_PeakMemory_PlainDecode/iterations:1" first_ms "$memory_csv")" >>"$figures"
    done
    echo
    echo "$(basename "$photo") ($(identify -format '%w x %h' "$photo"), $kind), $PROCESSES processes:"
    awk -v target="$target" '
        # Columns: load streaming plain peak raster streaming_peak plain_peak load_first streaming_first plain_first
        { for (i = 1; i <= 10; i++) value[i, NR] = $i
          ratio["streaming", NR] = $2 / $3; ratio["load", NR] = $1 / $3
          ratio["streaming_first", NR] = $9 / $10; ratio["load_first", NR] = $8 / $10 }
        function mid(array, key,    n, i, j, t, v) {
            n = 0
            for (i = 1; i <= NR; i++) v[++n] = array[key, i] + 0
            for (i = 2; i <= n; i++) for (j = i; j > 1 && v[j - 1] > v[j]; j--) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
            return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
        }
        END {
            plain = mid(value, 3); plain_first = mid(value, 10)
            printf "  plain decode into a row buffer %8.1f ms (first of a process %.1f ms)\n", plain, plain_first
            printf "  tavirel-convert, streaming     %8.1f ms: %.3f x (target at most %s x); first of a process %.3f x\n",
                mid(value, 2), mid(ratio, "streaming"), target, mid(ratio, "streaming_first")
            printf "  full raster (LoadJpeg)         %8.1f ms: %.3f x (target at most 1.15 x); first of a process %.3f x\n",
                mid(value, 1), mid(ratio, "load"), mid(ratio, "load_first")
            printf "  peak memory: plain decode %.0f KiB; streaming %.0f KiB, %+.0f KiB beyond it (target at most +2048 KiB)\n",
                mid(value, 7), mid(value, 6), mid(value, 6) - mid(value, 7)
            printf "               full raster %.0f KiB, raster %.0f KiB, beyond the raster %.0f KiB\n",
                mid(value, 4), mid(value, 5), mid(value, 4) - mid(value, 5)
        }' "$figures"
    whole_process "$photo" | awk -v target="$whole_target" -v pairs="$PAIRS" '{
        printf "  whole processes (%d pairs): plain decode %.1f ms; floor %.1f ms, %.3f x of it\n", pairs, $1, $2, $3
        printf "  tavirel-convert -q -o x.prc  %8.1f ms: %.3f x (target at most %s x)\n", $4, $5, target
        printf "  peak memory: plain decode %d KiB, tavirel-convert %d KiB, %+d KiB beyond it (target at most +2048 KiB)\n",
            $6, $7, $7 - $6 }'
done

# A 1 x 1 photo: what the processes cost before and after any photo.
printf 'P6\n1 1\n255\n\x80\x60\x40' | cjpeg -quality 90 >"$OUT/one-pixel.jpg"
echo
whole_process "$OUT/one-pixel.jpg" | awk -v pairs="$PAIRS" '{
    printf "A 1 x 1 photo, whole processes (%d pairs): plain decode %.2f ms, tavirel-convert %.2f ms: %.2f x (target at most 1.5 x)\n",
        pairs, $1, $4, $5
    printf "  peak memory: plain decode %d KiB, tavirel-convert %d KiB, %+d KiB beyond it\n", $6, $7, $7 - $6 }'

# A batch of 64 large photos (the photos above but the oriented copies, each under several names) converted one at a time and then with
# one job per processor (TAVIREL_BENCH_CORES=N: N jobs). TAVIREL_BENCH_BATCH=0 leaves it out.
if [[ ${TAVIREL_BENCH_BATCH:-1} != 0 ]]; then
    cores=${TAVIREL_BENCH_CORES:-$(nproc)}
    mkdir -p "$OUT/batch" "$OUT/prc"
    batch=()
    for ((i = 0; i < 64; i++)); do
        source_photo=${stored_photos[i % ${#stored_photos[@]}]}
        ln -sf "$(realpath "$source_photo")" "$OUT/batch/photo$i.jpg"
        batch+=("$OUT/batch/photo$i.jpg")
    done
    # Five pairs of runs, -j 1 and -j cores, into files that exist already after the first; the medians.
    read -r one all ratio _ < <("$PAIRS_RUNNER" 5 "$CONVERT" -q -j 1 -d "$OUT/prc" "${batch[@]}" -- \
        "$CONVERT" -q -j "$cores" -d "$OUT/prc" "${batch[@]}")
    echo
    awk -v one="$one" -v all="$all" -v ratio="$ratio" -v cores="$cores" -v load="$(cut -d' ' -f1 /proc/loadavg)" 'BEGIN {
        printf "Batch of 64 large photos: -j 1 %.2f s, -j %d %.2f s: %.2f x faster (target at least %.2f x, 0.7 x %d cores); load average %s\n",
            one / 1000, cores, all / 1000, 1 / ratio, 0.7 * cores, cores, load
    }'
fi

# A 12-megapixel PNG and HEIC made from the first photo, each converted whole against its library's plain decode.
if [[ ${TAVIREL_BENCH_FORMATS:-1} != 0 && ${#photos[@]} -gt 0 ]]; then
    HEIF_CONVERT=${TAVIREL_BENCH_CONVERT:-}
    if [[ -z $HEIF_CONVERT ]]; then
        cmake --preset native-deb >/dev/null
        cmake --build --preset native-deb --target tavirel-convert >/dev/null
        HEIF_CONVERT=$ROOT/build/native-deb/bin/tavirel-convert
    fi
    convert "${photos[0]}" -resize '4240x2832!' "$OUT/twelve.png"
    heif-enc -q 80 -o "$OUT/twelve.heic" "$OUT/twelve.png" >/dev/null
    echo
    echo "12-megapixel photos (4240 x 2832), whole processes ($PAIRS pairs); load average $(cut -d' ' -f1 /proc/loadavg):"
    read -r plain convert ratio plain_kib convert_kib < <("$PAIRS_RUNNER" --remove "$OUT/x.prc" "$PAIRS" \
        "$BUILD/bin/plain_png_decode" "$OUT/twelve.png" -- "$CONVERT" -q -o "$OUT/x.prc" "$OUT/twelve.png")
    awk -v a="$plain" -v b="$convert" -v r="$ratio" -v ak="$plain_kib" -v bk="$convert_kib" 'BEGIN {
        printf "  PNG: plain libpng decode %.1f ms, tavirel-convert %.1f ms: %.2f x; peak %d KiB and %d KiB\n", a, b, r, ak, bk }'
    read -r plain convert ratio plain_kib convert_kib < <("$PAIRS_RUNNER" --remove "$OUT/x.prc" "$PAIRS" \
        "$(command -v heif-convert)" "$OUT/twelve.heic" "$OUT/twelve.y4m" -- "$HEIF_CONVERT" -q -o "$OUT/x.prc" "$OUT/twelve.heic")
    awk -v a="$plain" -v b="$convert" -v r="$ratio" -v ak="$plain_kib" -v bk="$convert_kib" 'BEGIN {
        printf "  HEIC: heif-convert to Y4M %.1f ms, tavirel-convert %.1f ms: %.2f x; peak %d KiB and %d KiB\n", a, b, r, ak, bk }'
fi
