#!/usr/bin/env bash
# End-to-end tests of what the program prints when names hold characters that act on a terminal (escape,
# bell, line ends, C1 controls, bidirectional overrides, line separators): every line it prints shows them
# as visible escapes, so no byte of a name reaches the terminal raw; --dry-run lists a path only as its
# exact bytes, and a path it cannot list so is reported instead; -0 lists every path raw.
#
# Usage: names_test.sh path/to/qvtouch
set -uo pipefail

# shellcheck source=common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
set_up_scratch names "$1"
FRESH_STATE=1

# Fails when file $2 holds a byte or character that would act on a terminal: a control character other
# than the line end and the tab (the usage text's own columns), DEL, a C1 control (as UTF-8 or as a lone
# byte), a line or paragraph separator, a bidirectional mark, embedding, override or isolate.
expect_inert()
{
    local what="$1" file="$2"
    python3 - "$file" <<'PY' || fail "$what: raw control characters in the output: $(head -c 300 "$file" | od -c | head -5)"
import re, sys
data = open(sys.argv[1], "rb").read()
bad = re.search(rb"[\x00-\x08\x0b-\x1f\x7f]|\xc2[\x80-\x9f]|\xe2\x80[\x8e\x8f\xa8-\xae]|\xe2\x81[\xa6-\xa9]|\xd8\x9c", data)
# A lone byte 0x80-0x9f: one that is no continuation of a UTF-8 character.
text = data.decode("utf-8", "surrogateescape")
lone = [c for c in text if 0xdc80 <= ord(c) <= 0xdc9f]
sys.exit(1 if bad or lone else 0)
PY
}

# Each row: a name (with printf escapes), how a line shows it. The last two are names a terminal shows
# as they are: they are listed and printed raw.
names=(
    'esc\033[2Jx'            'esc\\x1b[2Jx'
    'bell\007'               'bell\\x07'
    'line\nqvtouch: forged'  'line\\nqvtouch: forged'
    'cr\rover'               'cr\\rover'
    'tab\there'              'tab\\there'
    'del\177'                'del\\x7f'
    'c1\302\233 2J'          'c1\\u009b 2J'
    'raw\233 2J'             'raw\\x9b 2J'
    'rlo\342\200\256txt.exe' 'rlo\\u202etxt.exe'
    'ls\342\200\250sep'      'ls\\u2028sep'
    'latin\351'              'latin\351'
    'plain'                  'plain'
)
active=$((${#names[@]} / 2 - 2))

begin "--dry-run: the printable paths listed as they are, the others reported escaped"
for ((i = 0; i < ${#names[@]}; i += 2)); do
    name=$(printf "${names[i]}.txt")
    : >"$T/$name"
done
run -p "$T" --dry-run
[ "$rc" -eq 2 ] || fail "exit code $rc, want 2"
printf -v want '%s\n' "$T/$(printf 'latin\351').txt" "$T/plain.txt"
[ "$(cat "$WORK/stdout"; echo .)" = "$want." ] || fail "listed: $(od -c "$WORK/stdout" | head -5)"
[ "$(wc -l <"$WORK/stderr")" -eq "$active" ] || fail "want $active lines on stderr: $(cat -v "$WORK/stderr")"
for ((i = 0; i < ${#names[@]} - 4; i += 2)); do
    shown=$(printf "${names[i + 1]}")
    grep -qF "qvtouch: '$T/$shown.txt' is not listed" "$WORK/stderr" ||
        fail "no line shows '$shown': $(cat -v "$WORK/stderr")"
done
expect_inert "--dry-run stdout" "$WORK/stdout"
expect_inert "--dry-run stderr" "$WORK/stderr"

current="--dry-run -0 lists every path as its bytes"
run -p "$T" --dry-run -0
[ "$rc" -eq 255 ] && [ ! -s "$WORK/stderr" ] || fail "-0: rc $rc, $(cat -v "$WORK/stderr")"
for ((i = 0; i < ${#names[@]}; i += 2)); do
    printf "%s/${names[i]}.txt\0" "$T"
done | sort -z >"$WORK/want0"
sort -z "$WORK/stdout" | cmp -s - "$WORK/want0" || fail "-0 does not list every path raw: $(od -c "$WORK/stdout" | head -5)"

current="--explain shows the path escaped"
for ((i = 0; i < ${#names[@]}; i += 2)); do
    run -p "$T" --explain "$T/$(printf "${names[i]}").txt"
    shown=$(printf "${names[i + 1]}")
    [ "$rc" -eq 255 ] && [ "$(cat "$WORK/stdout")" = "$T/$shown.txt: selected by rule 1 \"*\" (in any folder)" ] ||
        fail "--explain ${names[i]}: rc $rc, $(cat -v "$WORK/stdout" "$WORK/stderr")"
    expect_inert "--explain ${names[i]}" "$WORK/stdout"
done

current="undo: the files left alone are named escaped"
run_quiet -p "$T" -o 60
touch -m -d @1500000000 "$T"/*
run --undo
[ "$rc" -eq 2 ] || fail "exit code $rc, want 2"
[ "$(wc -l <"$WORK/stderr")" -eq $((${#names[@]} / 2)) ] || fail "want one line per file: $(cat -v "$WORK/stderr")"
for ((i = 0; i < ${#names[@]}; i += 2)); do
    shown=$(printf "${names[i + 1]}")
    grep -qF "qvtouch: '$T/$shown.txt' was changed after the run" "$WORK/stderr" ||
        fail "no undo line shows '$shown': $(cat -v "$WORK/stderr")"
done
expect_inert "undo" "$WORK/stderr"

begin "--list-runs: a folder name with a line end forges no second run"
D="$T/$(printf 'data\n20991231-000000-1  2099-12-31 00:00:00  9 files  done  qvtouch -p /')"
mkdir "$D"
: >"$D/a.txt"
run_quiet -p "$D" -o 60
run --list-runs
[ "$rc" -eq 0 ] || fail "exit code $rc"
[ "$(wc -l <"$WORK/stdout")" -eq 1 ] || fail "want one run: $(cat -v "$WORK/stdout")"
grep -qF "qvtouch -p '$T/data\\n20991231-000000-1  2099-12-31" "$WORK/stdout" || fail "$(cat -v "$WORK/stdout")"
expect_inert "--list-runs" "$WORK/stdout"

begin "failure lines and command-line errors show what they name escaped"
run -p "$T/$(printf 'nope\033[2J\a')"
[ "$rc" -eq 2 ] && grep -qxF "qvtouch: '$T/nope\\x1b[2J\\x07' does not exist: nothing was touched." "$WORK/stderr" ||
    fail "a path that names nothing: rc $rc, $(cat -v "$WORK/stderr")"
expect_inert "a path that names nothing" "$WORK/stderr"
# Each row: the arguments (with printf escapes), a text the first lines must show.
while IFS='|' read -r args want; do
    eval "set -- $(printf -- "$args")"
    run "$@"
    [ "$rc" -eq 1 ] || fail "$args: exit code $rc, want 1"
    grep -qF -- "$want" "$WORK/stderr" || fail "$args: no '$want': $(cat -v "$WORK/stderr" | head -3)"
    grep -q "Usage: qvtouch" "$WORK/stderr" || fail "$args: no usage"
    expect_inert "$args" "$WORK/stderr"
done <<'EOF'
-p x -d '\033[2J'|Option 'd': '\x1b[2J' is not a calendar date
-p x -o '1\n2'|Option 'o': '1\n2' is not a whole number
-p x -t '12:00\a'|Option 't': '12:00\x07' is not a time of day
-p x 'run\nqvtouch: forged'|'run\nqvtouch: forged': a run is named only after --undo.
EOF
# The program's own name, which the usage shows.
ln -s "$QVTOUCH" "$T/$(printf 'qv\033[2Jtouch')"
"$T/$(printf 'qv\033[2Jtouch')" --help >"$WORK/stdout" 2>"$WORK/stderr"
rc=$?
[ "$rc" -eq 0 ] && grep -qF 'Usage: qv\x1b[2Jtouch' "$WORK/stdout" || fail "--help by that name: rc $rc, $(head -2 "$WORK/stdout" | cat -v)"
expect_inert "--help by that name" "$WORK/stdout"
# Without a display: the variable that names it.
DISPLAY=$(printf ':1\033[2J') run
[ "$rc" -eq 3 ] && grep -qF "DISPLAY=':1\\x1b[2J'" "$WORK/stderr" || fail "no display: rc $rc, $(cat -v "$WORK/stderr")"
expect_inert "no display" "$WORK/stderr"

finish names
