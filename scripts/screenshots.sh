#!/usr/bin/env bash
# screenshots.sh [OUTDIR] [PHOTO.jpg] [DPI]: pictures of the desktop program's window under Wine and a private Xvfb,
# one per page (image-page, image-original, note-page, info-page .png), taken by tests/e2e/desktop's
# desktop_screenshots program. Default OUTDIR docs/screenshots, default photo build/cache/photos/the-mouse.jpg.
# With a DPI other than 96 (Wine's LogPixels, as a high-resolution Linux desktop sets it), the window is shown at
# that scale and the pictures are named image-page-192dpi.png and so on.
# Needs the win32 build (cmake --preset win32 && cmake --build --preset win32).
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"

out=${1:-docs/screenshots}
photo=${2:-build/cache/photos/the-mouse.jpg}
dpi=${3:-96}
[[ $dpi =~ ^[0-9]+$ ]] || {
    echo "screenshots: the DPI must be a number, not $dpi" >&2
    exit 2
}
suffix=
[[ $dpi == 96 ]] || suffix="-${dpi}dpi"
tool=build/win32/bin/desktop_screenshots.exe
[[ -x $tool || -f $tool ]] || {
    echo "screenshots: $tool is missing; build the win32 preset first" >&2
    exit 1
}
[[ -f $photo ]] || {
    echo "screenshots: no photo at $photo" >&2
    exit 1
}

# Windows paths of the Unix files, through Wine's Z: drive.
dos_path() { printf 'Z:%s' "$(realpath -m "$1" | tr / '\\')"; }

mkdir -p "$out"
shots=$(mktemp -d "${TMPDIR:-/tmp}/tavirel-shots.XXXXXX")
trap 'rm -rf "$shots"' EXIT
# The photo is opened from C:\Photos in the run's own prefix, so the window shows a path a Windows user would
# have rather than one of this machine.
name=$(basename "$photo")
cat >"$shots/setup.sh" <<SETUP
mkdir -p "\$WINEPREFIX/drive_c/Photos" && cp "$(realpath "$photo")" "\$WINEPREFIX/drive_c/Photos/$name"
SETUP
# Wine draws the title bar's buttons with its Marlett font, which it does not find by itself in a prefix of this
# Debian's Wine: without it the close box shows a letter.
for fonts in /usr/share/wine/fonts /usr/lib/wine/fonts /opt/wine*/share/wine/fonts; do
    if [[ -f $fonts/marlett.ttf ]]; then
        echo "cp '$fonts/marlett.ttf' \"\$WINEPREFIX/drive_c/windows/Fonts/marlett.ttf\"" >>"$shots/setup.sh"
        break
    fi
done
if [[ $dpi != 96 ]]; then
    echo "wine reg add 'HKCU\\Control Panel\\Desktop' /v LogPixels /t REG_DWORD /d $dpi /f >/dev/null" >>"$shots/setup.sh"
fi
# A private display, whatever the caller's: the pictures must not depend on the desktop around them.
env -u DISPLAY TAVIREL_WINE_SETUP="$shots/setup.sh" scripts/wine-run.sh "$tool" "$(dos_path "$shots")" \
    "C:\\Photos\\$name" >/dev/null
for bmp in "$shots"/*.bmp; do
    name=$(basename "${bmp%.bmp}")
    convert "$bmp" -strip "$out/$name$suffix.png"
    echo "$out/$name$suffix.png"
done
