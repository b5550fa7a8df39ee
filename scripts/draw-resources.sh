#!/usr/bin/env bash
# Draws the desktop program's pictures (tavirel.ico, banner.bmp, info_picture.bmp) and its setup program's
# (setup_side.bmp, setup_header.bmp) into src/resources/ with ImageMagick. The pictures are committed; run this
# again only to redraw them. Same input, same bytes.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
OUT="$ROOT/src/resources"

if ! command -v convert >/dev/null 2>&1; then
    echo "draw-resources: ImageMagick's 'convert' is not installed (Debian: apt-get install imagemagick)" >&2
    exit 1
fi

TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
mkdir -p "$OUT"

# Nothing that changes from run to run goes into a file: no dates, no times, no comments.
STRIP=(-strip +set date:create +set date:modify +set comment)
PNG=(-define 'png:exclude-chunks=date,time')

# The first of the named fonts that ImageMagick knows; none of them: its built-in default.
pick_font() {
    local fonts name
    fonts=$(convert -list font 2>/dev/null | sed -n 's/^ *Font: *//p')
    for name in "$@"; do
        if grep -qx -- "$name" <<<"$fonts"; then
            echo "$name"
            return
        fi
    done
}
BOLD_FONT=$(pick_font DejaVu-Sans-Bold Liberation-Sans-Bold FreeSans-Bold Helvetica-Bold)
TEXT_FONT=$(pick_font DejaVu-Sans Liberation-Sans FreeSans Helvetica)
font_args() { [[ -n $1 ]] && printf '%s\n' -font "$1"; true; }
mapfile -t BOLD < <(font_args "$BOLD_FONT")
mapfile -t TEXT < <(font_args "$TEXT_FONT")

# Largest point size, from $3 down, at which text $2 in font args $1[@] is at most $4 pixels wide.
fit_pointsize() {
    local -n font=$1
    local text=$2 size=$3 width=$4
    while ((size > 6)); do
        (($(convert "${font[@]}" -pointsize "$size" label:"$text" -format '%w' info:) <= width)) && break
        size=$((size - 1))
    done
    echo "$size"
}

# The handheld's screen: four grey levels with the greenish cast of its display, darkest first.
LCD=('#3f4836' '#7d8a6c' '#b6c2a2' '#e4ead6')

# ---------------------------------------------------------------------------------------------------------
# Icon: drawn pixel by pixel at both sizes, so that 16 x 16 stays sharp. A dark organiser, its screen showing
# a sun over two mountains in the four screen greys, buttons below.
# ---------------------------------------------------------------------------------------------------------
icon_palette() {
    cat <<EOF
"K c #1e2226",
"H c #66707a",
"B c #464e56",
"D c #343a40",
"S c #23282c",
"b c #a9b2ba",
"c c #7f8891",
"r c #959ea7",
"d c #5a626a",
"3 c ${LCD[0]}",
"2 c ${LCD[1]}",
"1 c ${LCD[2]}",
"0 c ${LCD[3]}",
"; c None",
EOF
}

{
    echo '/* XPM */'
    echo 'static char *icon16[] = {'
    echo '"16 16 14 1",'
    icon_palette
    cat <<'EOF'
";;;KKKKKKKKKK;;;",
";;KHHHHHHHHHHK;;",
";;KH11111111DK;;",
";;KH11111001DK;;",
";;KH11111001DK;;",
";;KH11211111DK;;",
";;KH12221131DK;;",
";;KH22222333DK;;",
";;KH22223333DK;;",
";;KH33333333DK;;",
";;KHBBBBBBBBDK;;",
";;KHbbBrrBbbDK;;",
";;KHccBddBccDK;;",
";;KHBBBBBBBBDK;;",
";;KDDDDDDDDDDK;;",
";;;KKKKKKKKKK;;;"
};
EOF
} >"$TMP/icon16.xpm"

{
    echo '/* XPM */'
    echo 'static char *icon32[] = {'
    echo '"32 32 14 1",'
    icon_palette
    cat <<'EOF'
";;;;;;;;KKKKKKKKKKKKKKKK;;;;;;;;",
";;;;;;KKHHHHHHHHHHHHHHHHKK;;;;;;",
";;;;;KHHBBBBBBBBBBBBBBBBDDK;;;;;",
";;;;;KHBSSSSSSSSSSSSSSSSBDK;;;;;",
";;;;;KHBS11111111111111SBDK;;;;;",
";;;;;KHBS11111111110011SBDK;;;;;",
";;;;;KHBS11111111100001SBDK;;;;;",
";;;;;KHBS11111111100001SBDK;;;;;",
";;;;;KHBS11111111110011SBDK;;;;;",
";;;;;KHBS11121111111111SBDK;;;;;",
";;;;;KHBS11222111111111SBDK;;;;;",
";;;;;KHBS12222211111111SBDK;;;;;",
";;;;;KHBS22222221111311SBDK;;;;;",
";;;;;KHBS22222222113331SBDK;;;;;",
";;;;;KHBS22222233233333SBDK;;;;;",
";;;;;KHBS22223333333333SBDK;;;;;",
";;;;;KHBS33333333333333SBDK;;;;;",
";;;;;KHBS33333333333333SBDK;;;;;",
";;;;;KHBSSSSSSSSSSSSSSSSBDK;;;;;",
";;;;;KHBBBBBBBBBBBBBBBBBBDK;;;;;",
";;;;;KHBBBBBBBBBBBBBBBBBBDK;;;;;",
";;;;;KHBBBBBBBBBBBBBBBBBBDK;;;;;",
";;;;;KHBBbbBBBBrrBBBBbbBBDK;;;;;",
";;;;;KHBbbbbBBrrrrBBbbbbBDK;;;;;",
";;;;;KHBccccBBccccBBccccBDK;;;;;",
";;;;;KHBBccBBBBccBBBBccBBDK;;;;;",
";;;;;KHBBBBBBBBBBBBBBBBBBDK;;;;;",
";;;;;KHBBBBBBBBBBBBBBBBBBDK;;;;;",
";;;;;KHBBBBBBBBBBBBBBBBBBDK;;;;;",
";;;;;KHDDDDDDDDDDDDDDDDDDDK;;;;;",
";;;;;;KKDDDDDDDDDDDDDDDDKK;;;;;;",
";;;;;;;;KKKKKKKKKKKKKKKK;;;;;;;;"
};
EOF
} >"$TMP/icon32.xpm"

convert "$TMP/icon16.xpm" "${STRIP[@]}" "${PNG[@]}" "PNG32:$TMP/icon16.png"
convert "$TMP/icon32.xpm" "${STRIP[@]}" "${PNG[@]}" "PNG32:$TMP/icon32.png"
# Classic ICO: both images as 32-bit BGRA bitmaps with their AND masks, 16 x 16 first.
convert "$TMP/icon16.png" "$TMP/icon32.png" "${STRIP[@]}" "ICO:$OUT/tavirel.ico"

# ---------------------------------------------------------------------------------------------------------
# Banner across the top of the main window, 368 x 37: a slate-blue gradient, the icon at the left, the
# program's name and, on the same baseline, what it is for.
# ---------------------------------------------------------------------------------------------------------
BANNER_W=368
BANNER_H=37
TITLE="Tavirel Desktop"
SUBTITLE="photos for your handheld"
TITLE_X=48
GAP=10
BASELINE=25
title_size=$(fit_pointsize BOLD "$TITLE" 17 150)
title_w=$(convert "${BOLD[@]}" -pointsize "$title_size" label:"$TITLE" -format '%w' info:)
subtitle_x=$((TITLE_X + title_w + GAP))
subtitle_size=$(fit_pointsize TEXT "$SUBTITLE" 11 $((BANNER_W - 8 - subtitle_x)))

# gradient: runs top to bottom; drawn on its side and turned, it runs from deep (left) to light (right).
convert -size "${BANNER_H}x${BANNER_W}" gradient:'#6f85a3-#24354c' -rotate 90 \
    -fill 'rgba(0,0,0,0.3)' -draw "rectangle 0,$((BANNER_H - 1)) $((BANNER_W - 1)),$((BANNER_H - 1))" \
    "$TMP/icon32.png" -geometry +8+2 -composite \
    -fill '#ffffff' "${BOLD[@]}" -pointsize "$title_size" -annotate "+${TITLE_X}+${BASELINE}" "$TITLE" \
    -fill '#d3deea' "${TEXT[@]}" -pointsize "$subtitle_size" -annotate "+${subtitle_x}+${BASELINE}" "$SUBTITLE" \
    "${STRIP[@]}" -type TrueColor -compress none "BMP3:$OUT/banner.bmp"

# ---------------------------------------------------------------------------------------------------------
# Picture of the Information page, 100 x 87, 256 colours: the organiser drawn large on a soft background,
# its screen showing a landscape dithered to the four screen greys, as the program does with a photo.
# ---------------------------------------------------------------------------------------------------------
INFO_W=100
INFO_H=87

# The landscape, 40 x 40 in grey: a sky lighter towards the horizon, the sun, far mountains, nearer hills
# and a meadow. Ordered dither to four levels, then the screen's greens.
convert -size 40x40 gradient:'gray(76%)-gray(100%)' \
    -fill 'gray(100%)' -draw 'circle 27,9 27,14' \
    -fill 'gray(66.7%)' -draw 'polygon 0,26 7,17 12,21 20,11 27,19 31,16 39,23 39,39 0,39' \
    -fill 'gray(47%)' -draw 'polygon 0,30 6,26 13,28 21,23 29,27 35,24 39,26 39,39 0,39' \
    -fill 'gray(33.3%)' -draw 'polygon 0,34 9,32 18,33 27,30 39,32 39,39 0,39' \
    -fill 'gray(0%)' -draw 'polygon 2,39 4,27 6,39' -draw 'polygon 7,39 9,24 11,39' \
    -colorspace Gray -ordered-dither o4x4,4 \
    -colorspace sRGB +level-colors "${LCD[0]},${LCD[3]}" \
    "${STRIP[@]}" "${PNG[@]}" "PNG24:$TMP/screen.png"

# The organiser's body: a rounded slab, lit from the top left.
convert -size "${INFO_W}x${INFO_H}" xc:none -fill white -draw 'roundrectangle 23,3 76,83 8,8' \
    "${STRIP[@]}" "${PNG[@]}" "PNG32:$TMP/body_mask.png"
convert -size "${INFO_H}x${INFO_W}" gradient:'#5a636d-#353b42' -rotate -90 -alpha set \
    -size "${INFO_W}x${INFO_H}" gradient:'rgba(255,255,255,0.10)-rgba(0,0,0,0.15)' -compose Over -composite \
    "$TMP/body_mask.png" -compose DstIn -composite \
    -fill none -stroke '#1e2226' -strokewidth 1 -draw 'roundrectangle 23.5,3.5 75.5,82.5 8,8' \
    -stroke 'rgba(255,255,255,0.22)' -draw 'roundrectangle 24.5,4.5 74.5,81.5 7,7' \
    "${STRIP[@]}" "${PNG[@]}" "PNG32:$TMP/body.png"

convert -size "${INFO_W}x${INFO_H}" gradient:'#f4f7fa-#dbe2ea' \
    \( -size "${INFO_W}x${INFO_H}" xc:none -fill 'rgba(255,255,255,0.8)' -draw 'circle 50,40 50,84' -blur 0x8 \) \
    -compose Over -composite \
    \( -size "${INFO_W}x${INFO_H}" xc:none -fill 'rgba(20,30,45,0.35)' -draw 'roundrectangle 26,7 79,86 8,8' \
    -blur 0x2 \) -compose Over -composite \
    "$TMP/body.png" -compose Over -composite \
    -fill '#1f2327' -stroke none -draw 'roundrectangle 28,8 71,51 3,3' \
    "$TMP/screen.png" -geometry +30+10 -compose Over -composite \
    -fill '#9aa3ac' -stroke '#2a2f34' -strokewidth 1 \
    -draw 'circle 32.5,66.5 32.5,70' -draw 'circle 41.5,66.5 41.5,70' \
    -draw 'circle 57.5,66.5 57.5,70' -draw 'circle 66.5,66.5 66.5,70' \
    -draw 'roundrectangle 46.5,59.5 52.5,73.5 3,3' \
    -stroke '#5a626a' -draw 'line 47,66.5 52,66.5' \
    "${STRIP[@]}" +dither -type Palette -colors 256 -compress none "BMP3:$OUT/info_picture.bmp"

# ---------------------------------------------------------------------------------------------------------
# The setup program's pictures: the tall one at the left of its welcome and finish pages (164 x 314) and the
# header of its other pages (150 x 57, at the right of the white header, so it fades in from white), in the
# banner's slate blue, with the icon and, on the tall one, drawn large with the name.
# ---------------------------------------------------------------------------------------------------------
SIDE_W=164
SIDE_H=314
convert "$TMP/icon32.png" -filter point -resize 200% "$TMP/icon64.png"
name_size=$(fit_pointsize BOLD "Tavirel" 24 $((SIDE_W - 24)))
convert -size "${SIDE_W}x${SIDE_H}" gradient:'#24354c-#6f85a3' \
    "$TMP/icon64.png" -geometry +50+56 -composite \
    -fill '#ffffff' "${BOLD[@]}" -pointsize "$name_size" -gravity north -annotate +0+140 "Tavirel" \
    -annotate "+0+$((140 + name_size + 6))" "Desktop" \
    -fill '#d3deea' "${TEXT[@]}" -pointsize 11 -annotate "+0+$((140 + 2 * name_size + 26))" "$SUBTITLE" \
    "${STRIP[@]}" -type TrueColor -compress none "BMP3:$OUT/setup_side.bmp"

HEADER_W=150
HEADER_H=57
convert -size "${HEADER_H}x${HEADER_W}" gradient:'#b9c7d8-#ffffff' -rotate 90 \
    "$TMP/icon32.png" -geometry "+$((HEADER_W - 32 - 12))+$(((HEADER_H - 32) / 2))" -composite \
    "${STRIP[@]}" -type TrueColor -compress none "BMP3:$OUT/setup_header.bmp"
