#!/usr/bin/env bash
# The bash completion of qvtouch's options: option letters, folders (not files) after -p, nothing after the
# options whose values are typed.
#
# Usage: completion_test.sh path/to/qvtouch.bash-completion
set -uo pipefail
SCRIPT=$(realpath "$1")
WORK=$(mktemp -d /tmp/qvtouch-completion-XXXXXX)
STATE=$(mktemp -d /tmp/qvtouch-completion-state-XXXXXX)
trap 'rm -rf "$WORK" "$STATE"' EXIT
# The runs offered after --undo are those of this state folder alone.
export XDG_STATE_HOME="$STATE"
mkdir -p "$WORK/photos" "$WORK/photo album" "$WORK/papers"
: >"$WORK/photo.txt"
cd "$WORK" || exit 1
# shellcheck source=/dev/null
source "$SCRIPT"

failures=0
# Completes the command line given as words, the last one being completed; prints the offers sorted.
offers()
{
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _qvtouch
    printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd '|'
}
expect()
{
    local want="$1" got
    shift
    got=$(offers "$@")
    [ "$got" = "$want" ] || {
        echo "FAIL: completing '$*': got '$got', want '$want'" >&2
        failures=$((failures + 1))
    }
}

expect "--dry-run|--explain|--help|--list-runs|--no-journal|--null|--partial|--undo|--version|-0|-d|-o|-p|-s|-t" qvtouch -
expect "--dry-run|--explain|--help|--list-runs|--no-journal|--null|--partial|--undo|--version" qvtouch --
expect "--partial" qvtouch --undo ""
# After --undo, the runs kept in the state folder.
mkdir -p "$STATE/qvtouch"
: >"$STATE/qvtouch/20261215-181732-4711.journal"
: >"$STATE/qvtouch/20261216-090000-12.journal"
: >"$STATE/qvtouch/20261216-090000-12.undone"
expect "20261216-090000-12" qvtouch --undo 20261216
expect "--partial|20261215-181732-4711|20261216-090000-12" qvtouch --undo ""
expect "photo album|photo.txt|photos" qvtouch -p . --explain pho
expect "-p" qvtouch -p -s -p
expect "photo album|photos" qvtouch -p pho
expect "papers|photo album|photos" qvtouch -s -P ""
expect "" qvtouch -p . -d 20
expect "" qvtouch -o ""
[ "$(complete -p qvtouch)" = "complete -F _qvtouch qvtouch" ] || {
    echo "FAIL: not registered for qvtouch" >&2
    failures=$((failures + 1))
}
[ "$failures" -eq 0 ] || exit 1
echo "all completion checks passed"
