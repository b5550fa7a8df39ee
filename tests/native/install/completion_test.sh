#!/usr/bin/env bash
# The bash completion of tavirel-convert, run in bash as a person's Tab would run it, against the program's own
# --help and a folder of files of several kinds.
# usage: completion_test.sh COMPLETION PROGRAM WORK_FOLDER
set -uo pipefail
completion=$1 program=$2 work=$3
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

rm -rf "$work" && mkdir -p "$work/sub folder" && cd "$work" || exit 1
touch a.jpg B.JPEG c.jpe d.jfif photo.png note.txt out.prc "sub folder/in.jpg"

# shellcheck source=/dev/null
source "$completion"
complete -p tavirel-convert >/dev/null 2>&1 || fail "the script registers no completion for tavirel-convert"

# The completions for the command line WORD... (the last word is the one completed), sorted, one a line.
complete_line() {
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _tavirel_convert
    printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort
}
expect() {
    local want=$1
    shift
    local got
    got=$(complete_line "$@" | tr '\n' ' ')
    [[ $got == "$want" ]] || fail "'$*': got '$got', want '$want'"
}

# Values of the options that take few; --levels=16 split at '=' as bash splits it.
expect "16 4 " "$program" --levels ""
expect "16 4 " "$program" --levels = ""
expect "16 " "$program" --levels = 1
expect "crop whole " "$program" --fit ""
expect "center " "$program" --pan c
charsets=$(complete_line "$program" --charset windows-125 | tr '\n' ' ')
[[ $charsets == *"WINDOWS-1252 "* ]] || fail "--charset windows-125 offers '$charsets'"
expect "" "$program" --contrast ""

# Files: photos by extension in any case, the other kinds after their options, folders always.
expect "B.JPEG a.jpg c.jpe d.jfif sub folder " "$program" ""
expect "sub folder " "$program" -d ""
expect "photo.png sub folder " "$program" --preview ""
expect "note.txt sub folder " "$program" --note-file ""
expect "out.prc sub folder " "$program" -o ""
expect "sub folder/in.jpg " "$program" "sub folder/"

# The options are those --help lists, every one of them.
offered=$(complete_line "$program" - | tr '\n' ' ')
listed=$("$program" --help | sed -n 's/^  \(-[^ ]*\(, -[^ ]*\)*\).*/\1/p' | tr -s ', ' '\n\n' | sort | tr '\n' ' ')
[[ -n $listed && $offered == "$listed" ]] || fail "'-' offers '$offered', --help lists '$listed'"
expect "--levels " "$program" --lev

((failures == 0)) && echo "completion: all cases passed"
((failures == 0))
