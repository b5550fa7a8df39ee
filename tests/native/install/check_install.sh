#!/usr/bin/env bash
# Installs the build into PREFIX (emptied first) and checks what lands there:
#   - exactly bin/tavirel-convert, share/man/man1/tavirel-convert.1 and the bash completion
#     share/bash-completion/completions/tavirel-convert, no test program or library;
#   - the installed program runs and names VERSION;
#   - the manual page renders with man, without a warning, and carries VERSION and its sections.
# usage: check_install.sh CMAKE BUILD_DIR VERSION PREFIX
set -uo pipefail
cmake=$1 build=$2 version=$3 prefix=$4
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

rm -rf "$prefix"
if ! "$cmake" --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1; then
    cat "$prefix.log"
    echo "FAIL: cmake --install failed"
    exit 1
fi

files=$(cd "$prefix" && find . -type f -o -type l | sort | tr '\n' ' ')
want="./bin/tavirel-convert ./share/bash-completion/completions/tavirel-convert ./share/man/man1/tavirel-convert.1 "
[[ $files == "$want" ]] || fail "installed files: '$files', want '$want'"

out=$("$prefix/bin/tavirel-convert" --version 2>&1) || fail "tavirel-convert --version exited $?"
[[ $out == "tavirel-convert $version" ]] || fail "--version printed '$out'"

page="$prefix/share/man/man1/tavirel-convert.1"
warnings=$(MANWIDTH=100 man --warnings -l -P cat "$page" 2>&1 >"$prefix.man.txt") || fail "man -l exited $?"
[[ -z $warnings ]] || fail "man --warnings: $warnings"
for heading in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" FILES EXAMPLES "SEE ALSO"; do
    grep -q "^$heading\$" "$prefix.man.txt" || fail "the rendered page has no section $heading"
done
grep -q "Tavirel $version" "$prefix.man.txt" || fail "the rendered page does not name version $version"
! grep -q '@' "$prefix.man.txt" || fail "the rendered page holds an unfilled @...@: $(grep '@' "$prefix.man.txt")"
# Every option of --help is described.
for option in $("$prefix/bin/tavirel-convert" --help | grep -oE -- '--[a-z-]+' | sort -u); do
    grep -qF -- "$option" "$prefix.man.txt" || fail "the page does not describe $option"
done
whatis=$(lexgrog "$page" 2>&1) || fail "lexgrog exited $?: $whatis"
[[ $whatis == *'"tavirel-convert - '* ]] || fail "lexgrog found no NAME line: $whatis"

((failures == 0)) && echo "installed: $files"
((failures == 0))
