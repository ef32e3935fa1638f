#!/usr/bin/env bash
# The bash completion of qvtouch's options: option letters (those of qvtouch --help), folders (not files)
# after -p, nothing after the options whose values are typed, the runs of the state folder after --undo,
# and names that a shell would act on offered as they are, never run.
#
# Usage: completion_test.sh path/to/qvtouch.bash-completion path/to/qvtouch
set -uo pipefail
export LC_ALL=C
SCRIPT=$(realpath "$1")
QVTOUCH=$(realpath "$2")
HELP_OPTIONS=$(dirname "$(realpath "$0")")/help_options.sh
WORK=$(mktemp -d /tmp/qvtouch-completion-XXXXXX)
trap 'rm -rf "$WORK"' EXIT
# The runs offered after --undo are those of this state folder alone.
STATE=$WORK/state
export XDG_STATE_HOME="$STATE"
mkdir -p "$WORK/cwd/photos" "$WORK/cwd/photo album" "$WORK/cwd/papers"
: >"$WORK/cwd/photo.txt"
cd "$WORK/cwd" || exit 1
# shellcheck source=/dev/null
source "$SCRIPT"

failures=0
fail()
{
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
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
    [ "$got" = "$want" ] || fail "completing '$*': got '$got', want '$want'"
}

# The option letters are those of qvtouch --help.
want=$(bash "$HELP_OPTIONS" "$QVTOUCH" | cut -f1 | paste -sd '|') || fail "qvtouch --help failed"
expect "$want" qvtouch -
expect "--dry-run|--explain|--help|--list-runs|--no-journal|--null|--partial|--undo|--version" qvtouch --
expect "--partial" qvtouch --undo ""
# After --undo, the runs kept in the state folder.
mkdir -p "$STATE/qvtouch"
: >"$STATE/qvtouch/20261215-181732-4711.journal"
: >"$STATE/qvtouch/20261216-090000-12.journal"
: >"$STATE/qvtouch/20261216-090000-12.undone"
expect "20261216-090000-12" qvtouch --undo 20261216
expect "--partial|20261215-181732-4711|20261216-090000-12" qvtouch --undo ""
expect "--partial" qvtouch --undo 20261216-090000-12 --p
expect "photo album|photo.txt|photos" qvtouch -p . --explain pho
expect "-p" qvtouch -p -s -p
expect "photo album|photos" qvtouch -p pho
expect "papers|photo album|photos" qvtouch -s -P ""
for typed in -d -D -t -T -o -O; do
    expect "" qvtouch -p . "$typed" ""
    expect "" qvtouch -p . "$typed" -
done
# XDG_STATE_HOME counts only when it is an absolute path; otherwise the runs are those of ~/.local/state.
mkdir -p "$WORK/home/.local/state/qvtouch"
: >"$WORK/home/.local/state/qvtouch/20270101-000000-1.journal"
HOME=$WORK/home XDG_STATE_HOME=state expect "--partial|20270101-000000-1" qvtouch --undo ""
HOME=$WORK/home XDG_STATE_HOME='' expect "--partial|20270101-000000-1" qvtouch --undo ""

# Names a shell would act on are offered as they are and never run; compgen gives a name holding a line
# end in pieces, and those pieces are left out rather than offered.
mkdir -p "$WORK/cwd/odd/-rf" "$WORK/cwd/odd/it's" "$WORK/cwd/odd/\$(touch pwned)" "$WORK/cwd/odd/*" \
    "$WORK/cwd/odd/new"$'\n'"line"
: >"$WORK/cwd/odd/\`touch pwned\`.txt"
expect "odd/\$(touch pwned)|odd/*|odd/-rf|odd/it's" qvtouch -p odd/
expect "odd/\$(touch pwned)|odd/*|odd/-rf|odd/\`touch pwned\`.txt|odd/it's" qvtouch --explain odd/
mkdir -p "$WORK/odd-state/qvtouch"
for run in "\$(touch pwned)" "\`touch pwned\`" "it's" "-x" "a b" "*"; do
    : >"$WORK/odd-state/qvtouch/$run.journal"
done
XDG_STATE_HOME=$WORK/odd-state expect "\$(touch pwned)|*|--partial|-x|\`touch pwned\`|a b|it's" qvtouch --undo ""
[ -z "$(find "$WORK" -name pwned)" ] || fail "a name was run as a command"

[ "$(complete -p qvtouch)" = "complete -F _qvtouch qvtouch" ] || fail "not registered for qvtouch"
[ "$failures" -eq 0 ] || exit 1
echo "all completion checks passed"
