#!/usr/bin/env bash
# The fish completion of qvtouch's options, asked of fish itself (complete -C) with the completion file
# loaded the way an installed one is, by its name from a folder of fish_complete_path. Checked: the options
# and their descriptions are those of qvtouch --help, folders (not files) after -p/-P, files after
# --explain, the runs of the state folder after --undo, nothing after the options whose values are typed, and
# names a shell would act on offered as they are, never run.
#
# Usage: completion_fish_test.sh path/to/qvtouch.fish path/to/qvtouch
set -uo pipefail
export LC_ALL=C
SCRIPT=$(realpath "$1")
QVTOUCH=$(realpath "$2")
HELP_OPTIONS=$(dirname "$(realpath "$0")")/help_options.sh
WORK=$(mktemp -d /tmp/qvtouch-completion-fish-XXXXXX)
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/completions" "$WORK/home" "$WORK/state" "$WORK/cwd/photos" "$WORK/cwd/photo album" "$WORK/cwd/papers"
: >"$WORK/cwd/photo.txt"
ln -s "$SCRIPT" "$WORK/completions/qvtouch.fish"
cd "$WORK/cwd" || exit 1
# fish's own files go to the private home; the runs offered after --undo are those of this state folder.
export HOME=$WORK/home XDG_CONFIG_HOME=$WORK/home/.config XDG_DATA_HOME=$WORK/home/.local/share
export XDG_STATE_HOME=$WORK/state

failures=0
fail()
{
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
# Prints what fish offers for the command line, "word<tab>description" a line. fish loads the completion of
# a command it can find only: qvtouch is a function here that records being run.
offered()
{
    # shellcheck disable=SC2016 # fish's own variables
    fish --no-config -c 'set -p fish_complete_path $argv[1]
        function qvtouch; echo ran >>$argv[1]/ran; end
        complete -C $argv[2]' "$WORK/completions" "$1"
}
# The words offered for the command line, sorted and joined by "|", must be `want`.
expect()
{
    local want=$1 typed=$2 got
    got=$(offered "$typed" | cut -f1 | sort | paste -sd '|')
    [ "$got" = "$want" ] || fail "completing '$typed': got '$got', want '$want'"
}

# The options and their descriptions are those of qvtouch --help.
help=$(bash "$HELP_OPTIONS" "$QVTOUCH") || fail "qvtouch --help failed"
got=$(offered 'qvtouch -' | sort)
[ "$got" = "$help" ] || fail "the options offered differ from qvtouch --help: $(diff <(echo "$help") <(echo "$got"))"
expect "--dry-run|--explain|--help|--list-runs|--no-journal|--null|--partial|--undo|--version" 'qvtouch --'
expect "--partial" 'qvtouch --undo '
# After --undo, the runs kept in the state folder.
mkdir -p "$WORK/state/qvtouch"
: >"$WORK/state/qvtouch/20261215-181732-4711.journal"
: >"$WORK/state/qvtouch/20261216-090000-12.journal"
: >"$WORK/state/qvtouch/20261216-090000-12.undone"
expect "20261216-090000-12" 'qvtouch --undo 20261216'
expect "--partial|20261215-181732-4711|20261216-090000-12" 'qvtouch --undo '
expect "--partial" 'qvtouch --undo 20261216-090000-12 --p'
expect "photo album/|photo.txt|photos/" 'qvtouch -p . --explain pho'
expect "-p" 'qvtouch -p -s -p'
expect "photo album/|photos/" 'qvtouch -p pho'
expect "photo album/" "qvtouch -p 'photo a"
expect "papers/|photo album/|photos/" 'qvtouch -s -P '
for typed in -d -D -t -T -o -O; do
    expect "" "qvtouch -p . $typed "
    expect "" "qvtouch -p . $typed -"
done
# XDG_STATE_HOME counts only when it is an absolute path; otherwise the runs are those of ~/.local/state.
mkdir -p "$WORK/home/.local/state/qvtouch"
: >"$WORK/home/.local/state/qvtouch/20270101-000000-1.journal"
XDG_STATE_HOME=state expect "--partial|20270101-000000-1" 'qvtouch --undo '
XDG_STATE_HOME='' expect "--partial|20270101-000000-1" 'qvtouch --undo '

# Names a shell would act on are offered as they are (fish quotes what it inserts) and never run. fish hands
# a folder's name over one a line, so a name holding a line end would come in pieces: it is left out, and so
# is such a run.
mkdir -p "$WORK/cwd/odd/-rf" "$WORK/cwd/odd/it's" "$WORK/cwd/odd/\$(touch pwned)" "$WORK/cwd/odd/(touch pwned)" \
    "$WORK/cwd/odd/*" "$WORK/cwd/odd/new"$'\n'"line"
: >"$WORK/cwd/odd/(touch pwned).txt"
expect "odd/\$(touch pwned)/|odd/(touch pwned)/|odd/*/|odd/-rf/|odd/it's/" 'qvtouch -p odd/'
cd "$WORK/cwd/odd" || exit 1
expect "\$(touch pwned)/|(touch pwned)/|*/|-rf/|it's/" 'qvtouch -p '
cd "$WORK/cwd" || exit 1
expect "odd/(touch pwned).txt|odd/(touch pwned)/" 'qvtouch --explain odd/\('
mkdir -p "$WORK/odd-state/qvtouch"
for run in "\$(touch pwned)" "(touch pwned)" "it's" "-x" "a b" "*" "new"$'\n'"line" "tab"$'\t'"bed"; do
    : >"$WORK/odd-state/qvtouch/$run.journal"
done
XDG_STATE_HOME=$WORK/odd-state expect "\$(touch pwned)|(touch pwned)|*|--partial|-x|a b|it's" 'qvtouch --undo '
[ -z "$(find "$WORK" -name pwned)" ] || fail "a name was run as a command"
[ ! -e "$WORK/completions/ran" ] || fail "qvtouch was run while completing"

[ "$failures" -eq 0 ] || exit 1
echo "all fish completion checks passed"
