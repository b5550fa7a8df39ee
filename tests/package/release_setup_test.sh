#!/usr/bin/env bash
# The installer's Wine test (tests/e2e/installer) run on the release setup program in build/dist/: the test
# program of the win32 build in a folder of its own, beside the release programs it must find installed (so the
# conduit that the installed tavirel-convert.exe writes is compared with the stripped HesperinConduit.dll that
# ships) and the stand-in Conduit Manager. Run after scripts/package.sh and a win32 build.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
TEST_BIN="$ROOT/build/win32/bin"
RELEASE_BIN="$ROOT/build/win32-release/bin"
WORK="$ROOT/build/package-test"

setup=$(find "$ROOT/build/dist" -maxdepth 1 -name 'TavirelDesktop-*-setup.exe' | head -n 1)
[[ -n $setup ]] || {
    echo "release_setup_test: no setup program in build/dist; run scripts/package.sh" >&2
    exit 1
}
rm -rf "$WORK"
mkdir -p "$WORK"
cp "$TEST_BIN/installer_e2e_tests.exe" "$TEST_BIN/CondMgr.dll" "$WORK/"
cp "$RELEASE_BIN/TavirelDesktop.exe" "$RELEASE_BIN/tavirel-convert.exe" "$RELEASE_BIN/HesperinConduit.dll" \
    "$RELEASE_BIN/libheif.dll" "$RELEASE_BIN/libde265.dll" "$WORK/"
cp "$setup" "$WORK/TavirelDesktop-setup.exe"
exec "$ROOT/scripts/wine-run.sh" "$WORK/installer_e2e_tests.exe"
