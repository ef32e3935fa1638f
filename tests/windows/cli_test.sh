#!/usr/bin/env bash
# End-to-end tests of the console program qvtouch.com under Wine: trees made on the Linux side in a fresh
# folder per case, the program run through tools/wine-run.sh with Windows paths (Z:\ is the Linux root), the
# results read back on the Linux side: modification times (stat), DOS attributes (Wine keeps them in the
# user.DOSATTRIB extended attribute, as "0x6"), what is printed and the exit codes.
#
# Usage: cli_test.sh path/to/wine-run.sh path/to/qvtouch.com
set -uo pipefail

WINE_RUN=$(realpath "$1")
# shellcheck source=../cli/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/../cli/common.sh"
# The X screen of the test run, kept for the cases that make sure no window opens.
TEST_DISPLAY=${DISPLAY:-}
set_up_scratch wine "$2"
# Wine finds its prefix through QVTOUCH_WINEPREFIX or the build folder; HOME plays no part.
FRESH_STATE=0
# The console program needs no display; the bad-value cases give it the screen on purpose.
export QVTOUCH_WINE_DISPLAY=0

OLD=946684800 # 2000-01-01 00:00:00 UTC, the time every fixture file starts with
TARGET=1626359400 # 2021-07-15 14:30:00 UTC
SET=(-d 2021-07-15 -t 14:30)

# Runs the program under Wine, bounded; leaves the exit code in $rc and the output, with Windows' line ends
# made Linux ones, in $WORK/stdout and $WORK/stderr.
run()
{
    timeout 60 "$WINE_RUN" "$QVTOUCH" "$@" >"$WORK/stdout.raw" 2>"$WORK/stderr.raw"
    rc=$?
    [ "$rc" -ne 124 ] || fail "no end within 60 s: qvtouch.com $*"
    tr -d '\r' <"$WORK/stdout.raw" >"$WORK/stdout"
    tr -d '\r' <"$WORK/stderr.raw" >"$WORK/stderr"
}

# The Windows name of a Linux path.
win() { local p=${1//\//\\}; echo "Z:$p"; }

# Creates files (folders as needed) below $T with the modification time $OLD.
make_files()
{
    local f
    for f in "$@"; do
        mkdir -p "$(dirname "$T/$f")"
        : >"$T/$f"
        touch -m -d "@$OLD" "$T/$f"
    done
}

expect_mtime()
{
    local file=$1 want=$2 got
    got=$(stat -c %Y "$T/$file")
    [ "$got" = "$want" ] || fail "$file: modification time $got ($(date -u -d "@$got" '+%F %T')), want $want ($(date -u -d "@$want" '+%F %T'))"
}

expect_untouched()
{
    local f
    for f in "$@"; do expect_mtime "$f" "$OLD"; done
}

dosattrib() { getfattr -n user.DOSATTRIB --only-values "$T/$1" 2>/dev/null; }

# --- setting a date and time: \ and / as separators, drive letter or a rooted path ---------------------
# Each row: how the start folder is written, then the rule list appended to it ("" for none).
while IFS='|' read -r name form rules; do
    begin "set, $name"
    make_files a.txt b.doc sub/c.txt
    case $form in
    backslash) start=$(win "$T") ;;
    slash) start="Z:$T" ;;
    rooted) start=$T ;;
    esac
    run_quiet -p "$start$rules" -s "${SET[@]}"
    expect_mtime a.txt "$TARGET"
    expect_mtime sub/c.txt "$TARGET"
    case $rules in
    "") expect_mtime b.doc "$TARGET" ;;
    *) expect_untouched b.doc ;;
    esac
done <<'EOF'
drive and backslashes|backslash|
drive and slashes|slash|
rooted path with slashes (the current drive)|rooted|
drive and backslashes, a mask|backslash|\*.txt
drive and slashes, a mask|slash|/*.txt
EOF

# --- which files a run selects: masks, case, exclusions, recursion; listed by --dry-run ------------------
# The tree of every row; each row gives the rule list after the start folder, -s or not, and the files
# the run selects in the order --dry-run lists them (in each folder its files by name, then its
# subfolders), separated by blanks.
SELECT_TREE=(b.md a.txt c.doc Z.TXT sub/d.txt sub/e.md sub/obj/f.txt sub/obj/deep/g.txt obj/h.txt
    "sub/Obj 2/i.txt" zz/j.txt)
while IFS='|' read -r name rules recurse want; do
    begin "select: $name"
    make_files "${SELECT_TREE[@]}"
    args=(-p "$(win "$T")$rules")
    [ "$recurse" = s ] && args+=(-s)
    run "${args[@]}" --dry-run
    [ "$rc" -eq 255 ] || fail "--dry-run: exit code $rc ($(head -c 300 "$WORK/stderr"))"
    [ ! -s "$WORK/stderr" ] || fail "--dry-run printed on stderr: $(head -c 300 "$WORK/stderr")"
    # A blank of a name is written as "%" in the table.
    expected=$(for f in $want; do win "$T/${f//%/ }"; done)
    listed=$(cat "$WORK/stdout")
    [ "$listed" = "$expected" ] ||
        fail "--dry-run listed:"$'\n'"$listed"$'\n'"want:"$'\n'"$expected"
    # The run itself changes exactly the files listed.
    run_quiet "${args[@]}" "${SET[@]}"
    for f in "${SELECT_TREE[@]}"; do
        if [[ " $want " == *" ${f// /%} "* ]]; then expect_mtime "$f" "$TARGET"; else expect_untouched "$f"; fi
    done
done <<'EOF'
every file, this folder only||-|Z.TXT a.txt b.md c.doc
every file, with subfolders, in the fixed order||s|Z.TXT a.txt b.md c.doc obj/h.txt sub/d.txt sub/e.md sub/Obj%2/i.txt sub/obj/f.txt sub/obj/deep/g.txt zz/j.txt
a mask list|\*.txt;*.md|s|Z.TXT a.txt b.md obj/h.txt sub/d.txt sub/e.md sub/Obj%2/i.txt sub/obj/f.txt sub/obj/deep/g.txt zz/j.txt
masks without regard to case|\*.TXT|-|Z.TXT a.txt
an exclusion of any folder obj and below|\*.txt;*.md;~\*\obj\*\*.*|s|Z.TXT a.txt b.md sub/d.txt sub/e.md sub/Obj%2/i.txt zz/j.txt
an exclusion written with slashes|/*.txt;~/*/obj/*/*.*|s|Z.TXT a.txt sub/d.txt sub/Obj%2/i.txt zz/j.txt
an exclusion of a file mask|\*.*;~*.md|-|Z.TXT a.txt c.doc
EOF

# --- a folder whose name holds ";" ----------------------------------------------------------------------
begin "a folder whose name holds ';' is that folder"
make_files "a;b/in.txt" "a/out.txt" "a;b.txt" b
run_quiet -p "$(win "$T/a;b")" "${SET[@]}"
expect_mtime "a;b/in.txt" "$TARGET"
expect_untouched a/out.txt "a;b.txt" b

# --- shifting ---------------------------------------------------------------------------------------------
begin "an offset moves each file's own time, its fraction of a second kept"
make_files a.txt sub/b.txt
touch -m -d '@1234567890.1234567' "$T/a.txt"
touch -m -d '@946684800.5' "$T/sub/b.txt"
run_quiet -p "$(win "$T")" -s -o 3600
for entry in a.txt=1234571490.1234567 sub/b.txt=946688400.5000000; do
    f=${entry%%=*} want=${entry#*=}
    got=$(stat -c %.7Y "$T/$f")
    [ "$got" = "$want" ] || fail "$f: modification time $got, want $want"
done
run_quiet -p "$(win "$T")" -s -o -7200
expect_mtime sub/b.txt $((OLD - 3600))

begin "-o 0 changes nothing"
make_files a.txt
run_quiet -p "$(win "$T")" -o 0
expect_untouched a.txt

# --- --explain ------------------------------------------------------------------------------------------
begin "--explain names the deciding rule"
make_files a.txt sub/obj/m.txt sub/n.doc
rules='\*.txt;~\*\obj\*\*.*'
while IFS='|' read -r path want; do
    run -p "$(win "$T")$rules" -s --explain "$(win "$T/$path")"
    [ "$rc" -eq 255 ] || fail "--explain $path: exit code $rc ($(head -c 300 "$WORK/stderr"))"
    line=$(cat "$WORK/stdout")
    [[ "$line" == "$(win "$T/$path"): $want"* ]] || fail "--explain $path: '$line', want '...: $want...'"
done <<'EOF'
a.txt|selected by rule 1 "*.txt"
sub/n.doc|not selected: no rule matches it
sub/obj/m.txt|not reached: the walk does not enter the folder \sub\obj\, excluded by rule 2
EOF
expect_untouched a.txt sub/obj/m.txt sub/n.doc

# --- undo -------------------------------------------------------------------------------------------------
begin "undo: the old times come back; --list-runs lists the run"
make_files a.txt sub/b.txt
touch -m -d '@1234567890.1234567' "$T/a.txt"
run_quiet -p "$(win "$T")" -s "${SET[@]}"
expect_mtime a.txt "$TARGET"
run --list-runs
[ "$rc" -eq 0 ] || fail "--list-runs: exit code $rc"
# The journal is the prefix's, shared with other tests: this run is the one that names this folder.
line=$(grep -F "$(win "$T")" "$WORK/stdout")
[[ "$line" =~ ^[0-9]{8}-[0-9]{6}-[0-9]+\ \ [0-9-]{10}\ [0-9:]{8}\ \ 2\ files\ \ done\ \ qvtouch.com\ -p\  ]] ||
    fail "--list-runs does not list the run: $(cat "$WORK/stdout")"
run_id=${line%% *}
run_quiet --undo "$run_id"
got=$(stat -c %.7Y "$T/a.txt")
[ "$got" = 1234567890.1234567 ] || fail "a.txt after undo: $got, want 1234567890.1234567"
expect_untouched sub/b.txt
run --list-runs
grep -F "$run_id" "$WORK/stdout" | grep -q "undone" || fail "--list-runs after undo: $(grep -F "$run_id" "$WORK/stdout")"

# --- attributes -------------------------------------------------------------------------------------------
begin "a time change sets no attribute; read-only files get their time"
make_files hs.txt ro.txt dosro.txt plain.txt
setfattr -n user.DOSATTRIB -v '"0x6"' "$T/hs.txt"
setfattr -n user.DOSATTRIB -v '"0x1"' "$T/dosro.txt"
chmod 0444 "$T/ro.txt"
run_quiet -p "$(win "$T")" "${SET[@]}"
for f in hs.txt ro.txt dosro.txt plain.txt; do expect_mtime "$f" "$TARGET"; done
[ "$(dosattrib hs.txt)" = 0x6 ] || fail "hs.txt: user.DOSATTRIB '$(dosattrib hs.txt)', want 0x6"
[ "$(dosattrib dosro.txt)" = 0x1 ] || fail "dosro.txt: user.DOSATTRIB '$(dosattrib dosro.txt)', want 0x1"
for f in ro.txt plain.txt; do
    [ -z "$(dosattrib "$f")" ] || fail "$f: got a user.DOSATTRIB '$(dosattrib "$f")'"
done
[ "$(stat -c %a "$T/ro.txt")" = 444 ] || fail "ro.txt: mode $(stat -c %a "$T/ro.txt"), want 444"
run_quiet -p "$(win "$T")" -o 60
[ "$(dosattrib hs.txt)" = 0x6 ] || fail "hs.txt after a shift: user.DOSATTRIB '$(dosattrib hs.txt)'"
expect_mtime ro.txt $((TARGET + 60))

# --- failures: exit code 2, one line each --------------------------------------------------------------
begin "failures"
make_files a.txt
while IFS='|' read -r name value said; do
    value=${value//@T/$(win "$T")}
    said=${said//@T/$(win "$T")}
    run -p "$value" "${SET[@]}"
    [ "$rc" -eq 2 ] || fail "$name: exit code $rc, want 2"
    [ ! -s "$WORK/stdout" ] || fail "$name: printed on stdout: $(head -c 300 "$WORK/stdout")"
    [ "$(wc -l <"$WORK/stderr")" -eq 1 ] || fail "$name: want one line on stderr: $(head -c 500 "$WORK/stderr")"
    grep -qF -- "$said" "$WORK/stderr" || fail "$name: stderr does not say '$said': $(cat "$WORK/stderr")"
done <<'EOF'
a start folder that does not exist|@T\nope\*.txt|qvtouch: Cannot read the folder '@T\nope'
a plain path that names nothing|@T\nope|qvtouch: '@T\nope' does not exist: nothing was touched.
EOF
expect_untouched a.txt

# --- bad values: exit code 1, the message on stderr, never a window -------------------------------------
begin "bad values"
make_files a.txt
while IFS='|' read -r option value; do
    # With the test run's X screen: a message box would keep the program from ending.
    DISPLAY=$TEST_DISPLAY run -p "$(win "$T")" "-$option" "$value"
    [ "$rc" -eq 1 ] || fail "-$option $value: exit code $rc, want 1"
    [ ! -s "$WORK/stdout" ] || fail "-$option $value: printed on stdout: $(head -c 300 "$WORK/stdout")"
    first=$(head -n 1 "$WORK/stderr")
    [[ "$first" == *"'$option'"*"'$value'"* ]] || fail "-$option $value: first line on stderr: $first"
    grep -q "^Usage: qvtouch" "$WORK/stderr" || fail "-$option $value: no usage on stderr"
done <<'EOF'
d|2021-13-01
d|2021-02-30
t|25:00
t|14:60
o|x
o|2147483648
EOF
expect_untouched a.txt

# --- --help and --version ----------------------------------------------------------------------------
begin "--help and --version"
run --help
[ "$rc" -eq 0 ] || fail "--help: exit code $rc"
grep -q "^Usage: qvtouch" "$WORK/stdout" || fail "--help: no usage on stdout"
grep -q "^Exit status: 255 after a complete run" "$WORK/stdout" || fail "--help: no exit codes on stdout"
[ ! -s "$WORK/stderr" ] || fail "--help printed on stderr: $(head -c 300 "$WORK/stderr")"
run --version
[ "$rc" -eq 0 ] || fail "--version: exit code $rc"
grep -Eq '^qvtouch [0-9]+\.[0-9]+' "$WORK/stdout" || fail "--version: $(cat "$WORK/stdout")"
[ ! -s "$WORK/stderr" ] || fail "--version printed on stderr: $(head -c 300 "$WORK/stderr")"

finish "$case_number"
