#!/usr/bin/env bash
# The main job on a sample photo: set-up, the native build, then tavirel-convert turns a real photograph
# (from Debian's ukui-wallpapers package, fetched at set-up) into a handheld image file and its preview.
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

echo "demo: building the native preset"
cmake --preset native >build/demo-configure.log 2>&1 || {
    tail -n 40 build/demo-configure.log >&2
    exit 1
}
cmake --build --preset native -j "$(nproc)" --target tavirel-convert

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
