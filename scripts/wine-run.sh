#!/usr/bin/env bash
# wine-run.sh PROGRAM [ARGS...]: runs a Windows program under 32-bit Wine in a fresh prefix of its own.
#
# The win32 preset's CMAKE_CROSSCOMPILING_EMULATOR, so plain `ctest` runs the Windows tests; also handy by hand:
#   scripts/wine-run.sh build/win32/bin/TavirelDesktop.exe
#
# - Never touches your own WINEPREFIX. One template prefix is booted once under build/wine/template (under a
#   lock, so parallel runs wait for it rather than race); each run gets a copy of it under build/wine/runs/,
#   hard-linked except for the files Wine rewrites (registry, users, .ini files), and the copy is deleted
#   when the program ends, whatever way it ends. Runs never see each other's registry or files.
#   Files that already exist under C:\windows are hard links to the template: replace them (delete, then write;
#   `cp --remove-destination` in a setup script), never overwrite them in place.
# - No DISPLAY: a private Xvfb is started for the run and stopped afterwards.
# - The program's exit code, standard output and standard error pass through. Wine's debug output is off
#   unless WINEDEBUG is set.
#
# Environment:
#   TAVIREL_WINE_KEEP=1       keep the run's prefix afterwards (its path is printed on standard error)
#   TAVIREL_WINE_SETUP=FILE   a bash script run in the fresh prefix before the program (write registry keys,
#                             place DLLs, ...); it sees WINEPREFIX, TAVIREL_WINE_PREFIX and DISPLAY, and a
#                             failure stops the run with its exit code
#   TAVIREL_WINE_PREFIX       set by this script for the setup script and the program: the run's prefix
set -uo pipefail

if (($# < 1)); then
    echo "usage: $0 PROGRAM [ARGS...]" >&2
    exit 2
fi

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
WINE_DIR="$ROOT/build/wine"
TEMPLATE="$WINE_DIR/template"
RUNS="$WINE_DIR/runs"

export WINEARCH=win32
export WINEDEBUG="${WINEDEBUG:--all}"
unset WINEPREFIX

mkdir -p "$RUNS" || exit 125
RUN=$(mktemp -d "$RUNS/run.XXXXXXXX") || exit 125
PREFIX="$RUN/prefix"
XVFB_PID=

cleanup() {
    if [[ -d $PREFIX ]]; then
        WINEPREFIX="$PREFIX" wineserver -k >/dev/null 2>&1
    fi
    if [[ -n $XVFB_PID ]]; then
        kill "$XVFB_PID" 2>/dev/null
        wait "$XVFB_PID" 2>/dev/null
    fi
    if [[ ${TAVIREL_WINE_KEEP:-} == 1 ]]; then
        echo "wine-run: prefix kept: $PREFIX" >&2
    else
        rm -rf "$RUN"
    fi
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

die() {
    echo "wine-run: $*" >&2
    exit 125
}

# -displayfd lets Xvfb pick a free display itself, so parallel runs never fight over a number.
start_xvfb() {
    local fifo="$RUN/display"
    Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>"$fifo" >"$RUN/xvfb.log" 2>&1 &
    XVFB_PID=$!
    local i
    for ((i = 0; i < 200; i++)); do
        if [[ -s $fifo ]] && grep -q '^[0-9]\+$' "$fifo"; then
            export DISPLAY=":$(head -n 1 "$fifo")"
            return 0
        fi
        kill -0 "$XVFB_PID" 2>/dev/null || break
        sleep 0.05
    done
    cat "$RUN/xvfb.log" >&2
    die "Xvfb did not start"
}

# Boots the template once per Wine version; the lock is held only while booting and copying.
prepare_prefix() {
    local version stamp="$TEMPLATE/.tavirel-wine-version"
    version=$(wine --version 2>/dev/null) || die "wine is not installed (run scripts/setup.sh)"
    exec 9>"$WINE_DIR/template.lock"
    flock -x 9 || die "cannot lock $WINE_DIR/template.lock"
    if [[ ! -f $stamp || $(cat "$stamp") != "$version" ]]; then
        echo "wine-run: booting the template prefix (once)" >&2
        rm -rf "$TEMPLATE"
        # mono and gecko would ask to be downloaded; nothing here needs them.
        if ! WINEPREFIX="$TEMPLATE" WINEDLLOVERRIDES="mscoree,mshtml=" wineboot -i >"$WINE_DIR/boot.log" 2>&1 9>&-; then
            cat "$WINE_DIR/boot.log" >&2
            rm -rf "$TEMPLATE"
            die "wineboot failed"
        fi
        WINEPREFIX="$TEMPLATE" wineserver -w 9>&-
        printf '%s\n' "$version" >"$stamp"
    fi
    cp -al "$TEMPLATE" "$PREFIX" || die "cannot copy the template prefix"
    # What Wine (or a test) rewrites in place gets copies of its own; hard links would write into the template.
    local item
    for item in system.reg user.reg userdef.reg .update-timestamp drive_c/users drive_c/ProgramData \
        drive_c/windows/win.ini drive_c/windows/system.ini drive_c/windows/temp drive_c/windows/logs; do
        [[ -e $TEMPLATE/$item ]] || continue
        rm -rf "${PREFIX:?}/$item"
        cp -a "$TEMPLATE/$item" "$PREFIX/$item" || die "cannot copy $item"
    done
    exec 9>&-
}

[[ -n ${DISPLAY:-} ]] || start_xvfb
prepare_prefix

export WINEPREFIX="$PREFIX"
export TAVIREL_WINE_PREFIX="$PREFIX"

if [[ -n ${TAVIREL_WINE_SETUP:-} ]]; then
    bash "$TAVIREL_WINE_SETUP"
    rc=$?
    if ((rc != 0)); then
        echo "wine-run: setup script $TAVIREL_WINE_SETUP failed with exit code $rc" >&2
        exit "$rc"
    fi
fi

wine "$@"
exit $?
