#!/usr/bin/env bash
# The main job on a sample photo: set-up and both builds, then tavirel-convert turns a real photograph (from
# Debian's ukui-wallpapers package, fetched at set-up) into a handheld image file and its preview, and the
# desktop program opens the same photo under Wine: on your own display when there is one; without one (CI, a
# server) on a private Xvfb, where pictures of its window are saved instead.
#   scripts/demo.sh [PHOTO.jpg]      default: build/cache/photos/rhythm.jpg
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"

bash scripts/setup.sh

photo=${1:-build/cache/photos/rhythm.jpg}
[[ -f $photo ]] || {
    echo "demo: no photo at $photo" >&2
    exit 1
}

build() {
    local preset=$1
    shift
    echo "demo: building the $preset preset"
    cmake --preset "$preset" >"build/demo-configure-$preset.log" 2>&1 || {
        tail -n 40 "build/demo-configure-$preset.log" >&2
        exit 1
    }
    cmake --build --preset "$preset" -j "$(nproc)" --target "$@"
}
build native tavirel-convert
build win32 TavirelDesktop desktop_screenshots

out=build/demo
mkdir -p "$out"
name=$(basename "${photo%.*}")
prc="$out/$name.prc"
preview="$out/$name.png"

build/native/bin/tavirel-convert --levels 16 --pan center -o "$prc" --preview "$preview" "$photo"

echo
echo "demo: converted $photo"
echo "demo: handheld image file: $ROOT/$prc ($(stat -c %s "$prc") bytes)"
echo "demo: preview:             $ROOT/$preview"
echo

# A display that answers (xdpyinfo, when it is installed, tells a stale DISPLAY from a live one).
if [[ -n ${DISPLAY:-} ]] && { ! command -v xdpyinfo >/dev/null || xdpyinfo >/dev/null 2>&1; }; then
    echo "demo: opening the desktop program with $photo on display $DISPLAY; close its window to end the demo"
    scripts/wine-run.sh build/win32/bin/TavirelDesktop.exe "Z:$(realpath "$photo" | tr / '\\')"
else
    echo "demo: no display: the desktop program runs on a private Xvfb, and pictures of its window are saved"
    scripts/screenshots.sh "$out/screenshots" "$photo" | sed "s|^|demo: window picture: $ROOT/|"
fi
