#!/usr/bin/env bash
# End-to-end tests of the unattended mode: runs the built qvtouch on real folders without a display, with
# a private home folder, and checks the files' modification times, the exit code, what is printed (nothing
# after a complete run, one line per failure, message and usage for a bad value) and that no settings file
# is read or written.
#
# Usage: unattended_test.sh path/to/qvtouch
set -uo pipefail

# shellcheck source=common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
set_up_scratch cli "$1"
export TZ=Europe/Berlin

OLD=946684800 # 2000-01-01 00:00:00 UTC, the time every fixture file starts with

# Creates files (folders as needed) with the modification time $OLD.
make_files()
{
    local f
    for f in "$@"; do
        mkdir -p "$(dirname "$T/$f")"
        : >"$T/$f"
        touch -m -d "@$OLD" "$T/$f"
    done
}

mtime() { stat -c %Y "$1"; }

# Runs qvtouch expecting a partial run: exit code 2, nothing on stdout and, on stderr, exactly one line
# "qvtouch: ..." for each of the given texts, each naming its text (a path).
run_touch_reporting()
{
    local -a names=()
    while [ "$1" != "--" ]; do
        names+=("$1")
        shift
    done
    shift
    run "$@"
    local name
    [ "$rc" -eq 2 ] || fail "exit code $rc, want 2, for: $*"
    [ ! -s "$WORK/stdout" ] || fail "printed on stdout for $*: $(head -c 300 "$WORK/stdout")"
    [ "$(wc -l <"$WORK/stderr")" -eq "${#names[@]}" ] ||
        fail "want ${#names[@]} line(s) on stderr for $*, got: $(head -c 500 "$WORK/stderr")"
    ! grep -qv '^qvtouch: ' "$WORK/stderr" || fail "a line without 'qvtouch: ' for $*"
    for name in "${names[@]}"; do
        grep -qF "'$name'" "$WORK/stderr" || fail "no line names '$name' for $*: $(head -c 500 "$WORK/stderr")"
    done
}

# The same in another current directory.
run_touch_in()
{
    local dir="$1"
    shift
    pushd "$dir" >/dev/null || return
    run_quiet "$@"
    popd >/dev/null || return
}

expect_mtime()
{
    local file="$1" want="$2" got
    got=$(mtime "$T/$file")
    [ "$got" = "$want" ] || fail "$file: modification time $got ($(date -d "@$got" '+%F %T %Z')), want $want ($(date -d "@$want" '+%F %T %Z'))"
}

expect_untouched()
{
    local f
    for f in "$@"; do expect_mtime "$f" "$OLD"; done
}

# The file's modification time lies between the two instants (whole seconds).
expect_between()
{
    local file="$1" from="$2" to="$3" got
    got=$(mtime "$T/$file")
    { [ "$got" -ge "$from" ] && [ "$got" -le "$to" ]; } ||
        fail "$file: modification time $got ($(date -d "@$got" '+%F %T')), want between $from and $to"
}

# Runs qvtouch with a command line whose value is bad; expects exit code 1, nothing on stdout, and on
# stderr first a message naming the option ($1) and the value ($2), then the usage text.
run_bad_value()
{
    local option="$1" value="$2"
    shift 2
    run "$@"
    [ "$rc" -eq 1 ] || fail "exit code $rc for: $*"
    [ ! -s "$WORK/stdout" ] || fail "printed on stdout for $*: $(head -c 300 "$WORK/stdout")"
    local first
    first=$(head -n 1 "$WORK/stderr")
    [[ "$first" == *"'$option'"*"'$value'"* ]] ||
        fail "the first line does not name option '$option' and value '$value' for $*: $first"
    grep -q "Usage: qvtouch" "$WORK/stderr" || fail "no usage text for $*"
    grep -q -- "-o:<str>.*Offset" "$WORK/stderr" || fail "usage text lacks the options for $*"
}

# --- a folder alone: the current time, only the files directly in it -----------------------------------
begin "folder alone"
make_files a.txt b.doc README sub/c.txt
before=$(date +%s)
run_quiet -p "$T"
after=$(date +%s)
for f in a.txt b.doc README; do expect_between "$f" "$before" "$after"; done
expect_untouched sub/c.txt

begin "folder with -s"
make_files a.txt sub/c.txt sub/deeper/d.doc
before=$(date +%s)
run_quiet -p "$T" -s
after=$(date +%s)
for f in a.txt sub/c.txt sub/deeper/d.doc; do expect_between "$f" "$before" "$after"; done

begin "-P and -S are the same as -p and -s"
make_files a.txt sub/c.txt
run_quiet -P "$T" -S -d 2021-07-15 -t 14:30
for f in a.txt sub/c.txt; do expect_mtime "$f" "$(date -d '2021-07-15 14:30' +%s)"; done

begin "-p wins over -P"
make_files one/a.txt two/b.txt
run_quiet -P "$T/two" -p "$T/one" -d 2021-07-15 -t 14:30
expect_mtime one/a.txt "$(date -d '2021-07-15 14:30' +%s)"
expect_untouched two/b.txt

# --- date and time ------------------------------------------------------------------------------------
# Europe/Berlin has summer time: the same wall-clock time lies at different offsets in July and January.
for day in 2021-07-15 2021-01-15; do
    begin "date $day and time"
    make_files a.txt
    run_quiet -p "$T" -d "$day" -t 14:30
    expect_mtime a.txt "$(date -d "$day 14:30" +%s)"

    begin "date $day, time of day from now"
    make_files a.txt
    before_tod=$(date +%T)
    run_quiet -p "$T" -d "$day"
    after_tod=$(date +%T)
    got=$(date -d "@$(mtime "$T/a.txt")" '+%F %T')
    [ "${got% *}" = "$day" ] || fail "date ${got% *}, want $day"
    if [[ "$before_tod" < "$after_tod" || "$before_tod" == "$after_tod" ]]; then
        [[ ! "${got#* }" < "$before_tod" && ! "${got#* }" > "$after_tod" ]] ||
            fail "time of day ${got#* }, want between $before_tod and $after_tod"
    fi
done

begin "time alone: today at that time, seconds from now"
make_files a.txt
before=$(date +%s)
run_quiet -p "$T" -t 14:30
after=$(date +%s)
got=$(mtime "$T/a.txt")
base=$(date -d "$(date -d "@$before" +%F) 14:30:00" +%s)
seconds=$((got - base))
if [ "$(date -d "@$before" +%F)" = "$(date -d "@$after" +%F)" ]; then
    [ "$seconds" -ge 0 ] && [ "$seconds" -lt 60 ] || fail "got $(date -d "@$got" '+%F %T'), want today 14:30:ss"
    ok=0
    for ((s = before; s <= after; s++)); do [ $((s % 60)) -eq "$seconds" ] && ok=1; done
    [ "$ok" -eq 1 ] || fail "seconds $seconds are not those of the current time"
fi

begin "the hour repeated in autumn: its first occurrence, still summer time"
make_files a.txt
run_quiet -p "$T" -d 2021-10-31 -t 02:30:00
expect_mtime a.txt "$(date -d '2021-10-31 02:30:00 CEST' +%s)"

begin "date and time in other forms"
make_files a.txt
run_quiet -p "$T" -d "4 March 2021" -t "2:30 PM"
expect_mtime a.txt "$(date -d '2021-03-04 14:30' +%s)"
run_quiet -p "$T" -d 2021-07-15 -t noon
expect_mtime a.txt "$(date -d '2021-07-15 12:00' +%s)"
# English words work in any language (the library alone would know only the user's words).
if locale -a 2>/dev/null | grep -qix 'de_DE.utf8'; then
    LANG=de_DE.UTF-8 LANGUAGE=de run_quiet -p "$T" -d yesterday -t midnight
    expect_mtime a.txt "$(date -d 'yesterday 00:00' +%s)"
fi

# --- bad values: an error, nothing touched -------------------------------------------------------------
# Each row: option, value. A date the parser rejects does not fall back to now, an offset such as 12abc or
# abc is not read as 12 or 0, and one outside the 32-bit range is neither clamped nor wrapped: every one
# of them is an error.
begin "bad values"
make_files a.txt sub/b.txt
bad_values=(
    o abc
    o 0x10
    o 12abc
    o ''
    o 1.5
    o 2147483648
    o -2147483649
    o 4294967356
    o 99999999999
    O abc
    d nonsense
    d 2021-02-30
    d 2021-13-01
    d 21-03-04
    d 2021-03-04x
    d ''
    D 2021-02-29
    t 25:00
    t 14:60
    t 14:30:99
    t 14:30x
    t 14
    t ''
    T 24:00
)
for ((i = 0; i < ${#bad_values[@]}; i += 2)); do
    option=${bad_values[i]}
    value=${bad_values[i + 1]}
    run_bad_value "$option" "$value" -p "$T" -s "-$option" "$value"
done
# Also where the offset would make the date irrelevant, and with a good value beside the bad one.
run_bad_value d 2021-02-30 -p "$T" -o 3600 -d 2021-02-30
run_bad_value t 25:00 -p "$T" -d 2021-07-15 -t 25:00
# A local time that the clocks skip (Europe/Berlin moved from 02:00 to 03:00 that night).
"$QVTOUCH" -p "$T" -d 2021-03-28 -t 02:30 >"$WORK/stdout" 2>"$WORK/stderr"
rc=$?
[ "$rc" -eq 1 ] || fail "exit code $rc for a skipped local time"
[[ "$(head -n 1 "$WORK/stderr")" == *"'t'"*"2021-03-28 02:30:00"* ]] ||
    fail "the skipped time is not named: $(head -n 1 "$WORK/stderr")"
grep -q "Usage: qvtouch" "$WORK/stderr" || fail "no usage text for a skipped local time"
expect_untouched a.txt sub/b.txt

# --- offset -------------------------------------------------------------------------------------------
begin "offset shifts each file from its own time"
make_files a.txt b.txt
touch -m -d "@1000000000" "$T/b.txt"
run_quiet -p "$T" -o 3600
expect_mtime a.txt $((OLD + 3600))
expect_mtime b.txt $((1000000000 + 3600))
run_quiet -p "$T" -O -7200 -d 2021-07-15 -t 14:30 # date and time play no part
expect_mtime a.txt $((OLD - 3600))
expect_mtime b.txt $((1000000000 - 3600))

begin "offset 0 shifts by nothing"
make_files a.txt sub/b.txt
for zero in 0 -0 +000; do
    run_quiet -p "$T" -s -o "$zero"
    run_quiet -p "$T" -s -o "$zero" -d 2021-07-15 -t 14:30
done
expect_untouched a.txt sub/b.txt

begin "the ends of the offset's range"
make_files a.txt b.txt
run_quiet -p "$T/a.txt" -o 2147483647
expect_mtime a.txt $((OLD + 2147483647))
run_quiet -p "$T/b.txt" -o -2147483648
expect_mtime b.txt $((OLD - 2147483648))

# --- what is gathered ---------------------------------------------------------------------------------
begin "-s alone touches nothing"
make_files a.txt sub/b.txt
run_touch_in "$T" -s
expect_untouched a.txt sub/b.txt

begin "a start folder that does not exist is said"
make_files a.txt
run_touch_reporting "$T/nope" -- -p "$T/nope/*.txt" -s
expect_untouched a.txt

# A plain path that names nothing reads as a name in its parent folder and selects nothing: a mistyped
# folder, said in one line. A wildcard that matches nothing is a run with nothing to do.
begin "a path that names nothing is said, a wildcard that matches nothing is not"
make_files a.txt
mkdir "$T/empty"
ln -s "$T/gone" "$T/dangling"
# Each row: the -p value below $T, the path the one line on stderr names ("-": a silent complete run).
while IFS='|' read -r value named; do
    if [ "$named" = - ]; then
        run_quiet -p "$T/$value" -s
    else
        run_touch_reporting "$T/$named" -- -p "$T/$value" -s
        grep -qF "'$T/$named' does not exist" "$WORK/stderr" || [[ "$value" == */* ]] ||
            fail "-p $value: $(cat "$WORK/stderr")"
    fi
done <<'EOF'
nope|nope
a.tx|a.tx
dangling|dangling
nope/|nope
nope/a.txt|nope
*.none|-
nope.*|-
a?none|-
empty|-
EOF
pushd "$T" >/dev/null; run_touch_reporting nope -- -p nope -o 60; popd >/dev/null
run --dry-run -p "$T/nope"
[ "$rc" -eq 2 ] && [ ! -s "$WORK/stdout" ] && [ "$(cat "$WORK/stderr")" = "qvtouch: '$T/nope' does not exist: nothing was touched." ] ||
    fail "--dry-run of a path that names nothing: rc $rc, $(cat "$WORK/stderr")"
expect_untouched a.txt

begin "a folder that vanished is said"
make_files a.txt
mkdir "$T/gone" && rmdir "$T/gone"
run_touch_reporting "$T/gone" -- -p "$T/gone;*.txt" -s
expect_untouched a.txt

if [ "$(id -u)" -ne 0 ]; then
    begin "an unreadable folder"
    make_files locked/a.txt b.txt
    chmod 000 "$T/locked"
    run_touch_reporting "$T/locked" -- -p "$T" -s -d 2021-07-15 -t 14:30
    chmod 755 "$T/locked"
    expect_untouched locked/a.txt
    expect_mtime b.txt "$(date -d '2021-07-15 14:30' +%s)"
fi

# Files another user owns cannot get new times: run as "nobody" on files that root owns.
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null; then
    begin "files that cannot be changed: one line each on stderr, exit code 2"
    make_files a.txt b.txt sub/c.txt
    chown 65534 "$T/b.txt"
    chmod 755 "$WORK" "$T" "$T/sub"
    mkdir -m 700 "$WORK/state-65534" && chown 65534 "$WORK/state-65534"
    XDG_STATE_HOME="$WORK/state-65534" setpriv --reuid=65534 --regid=65534 --clear-groups "$QVTOUCH" -p "$T" -s -d 2021-07-15 -t 14:30 \
        >"$WORK/stdout" 2>"$WORK/stderr"
    rc=$?
    chmod 700 "$WORK"
    [ "$rc" -eq 2 ] || fail "exit code $rc, want 2"
    [ ! -s "$WORK/stdout" ] || fail "printed on stdout: $(head -c 300 "$WORK/stdout")"
    [ "$(wc -l <"$WORK/stderr")" -eq 2 ] || fail "want two lines on stderr: $(cat "$WORK/stderr")"
    for f in a.txt sub/c.txt; do
        grep -q "^qvtouch: .*'$T/$f'" "$WORK/stderr" || fail "no line for $f: $(cat "$WORK/stderr")"
    done
    ! grep -v '^qvtouch: ' "$WORK/stderr" >/dev/null || fail "a line of another form: $(cat "$WORK/stderr")"
    expect_untouched a.txt sub/c.txt
    expect_mtime b.txt "$(date -d '2021-07-15 14:30' +%s)"
fi

begin "masks and rules in the path value"
make_files a.txt b.doc sub/c.txt obj/o.txt sub/obj/deep/d.txt
run_quiet -p "$T/*.txt;~\\*\\obj\\*\\*.*" -s -d 2021-07-15 -t 14:30
for f in a.txt sub/c.txt; do expect_mtime "$f" "$(date -d '2021-07-15 14:30' +%s)"; done
expect_untouched b.doc obj/o.txt sub/obj/deep/d.txt

begin "a folder followed by masks"
make_files data/a.txt data/b.doc data/sub/c.txt other.txt
run_quiet -p "$T/data;*.doc" -s -d 2021-07-15 -t 14:30
expect_mtime data/b.doc "$(date -d '2021-07-15 14:30' +%s)"
expect_untouched data/a.txt data/sub/c.txt other.txt

begin "a folder whose name holds ';' is that folder"
make_files 'a;b/in.txt' a/a.txt b/b.txt b.txt other.txt
run_quiet -p "$T/a;b" -s -d 2021-07-15 -t 14:30
expect_mtime 'a;b/in.txt' "$(date -d '2021-07-15 14:30' +%s)"
expect_untouched a/a.txt b/b.txt b.txt other.txt
run_touch_in "$T" -p 'a;b' -s -d 2021-01-15 -t 14:30
expect_mtime 'a;b/in.txt' "$(date -d '2021-01-15 14:30' +%s)"
expect_untouched a/a.txt b/b.txt b.txt other.txt

begin "a folder whose name ends with a backslash is that folder"
make_files 'x\/in.txt' x/x.txt top.txt
run_quiet -p "$T/x\\" -s -d 2021-07-15 -t 14:30
expect_mtime 'x\/in.txt' "$(date -d '2021-07-15 14:30' +%s)"
expect_untouched x/x.txt top.txt
run_touch_in "$T" -p 'x\' -s -d 2021-01-15 -t 14:30
expect_mtime 'x\/in.txt' "$(date -d '2021-01-15 14:30' +%s)"
run_quiet -p "$T/x\\/*.txt" -d 2021-03-04 -t 14:30
expect_mtime 'x\/in.txt' "$(date -d '2021-03-04 14:30' +%s)"
expect_untouched x/x.txt top.txt

# Without a folder "x\" the value is no start folder "x": as a start folder it matches nothing (and is
# said, as any path that names nothing), and as a mask it is the rule "x\" (every file in a subfolder x),
# which only a recursive walk reaches.
begin "a backslash is no separator: without a folder 'x\\' nothing in 'x' is touched"
make_files x/a.txt x/b.doc
run_touch_reporting "$T/x\\" -- -p "$T/x\\"
pushd "$T" >/dev/null; run_touch_reporting 'x\' -- -p 'x\'; popd >/dev/null
pushd "$T" >/dev/null; run_touch_reporting 'x\' -- -p 'x\;*.*' -s; popd >/dev/null # relative, unresolvable
run_touch_reporting "$T/x\\" -- -p "$T/x\\;*.*" -s
expect_untouched x/a.txt x/b.doc

begin "relative folder names"
make_files work/Sub/a.txt work/Sub/b.doc work/c.txt
run_touch_in "$T/work" -p Sub -d 2021-07-15 -t 14:30
expect_mtime work/Sub/a.txt "$(date -d '2021-07-15 14:30' +%s)"
expect_mtime work/Sub/b.doc "$(date -d '2021-07-15 14:30' +%s)"
expect_untouched work/c.txt
run_touch_in "$T/work" -p "*.txt;*.doc" -d 2021-01-15 -t 14:30
expect_mtime work/c.txt "$(date -d '2021-01-15 14:30' +%s)"
expect_mtime work/Sub/a.txt "$(date -d '2021-07-15 14:30' +%s)"

begin "a relative folder that does not exist walks nothing"
make_files work/a.txt top.txt
pushd "$T/work" >/dev/null; run_touch_reporting Nope -- -p "Nope;*.txt" -s; popd >/dev/null
expect_untouched work/a.txt top.txt
if command -v strace >/dev/null; then
    (cd "$T/work" && strace -f -qq -e trace=openat,open -o "$WORK/trace" "$QVTOUCH" -p "Nope;*.txt" -s \
        >/dev/null 2>&1)
    ! grep -Eq 'open(at)?\((AT_FDCWD, )?"/",' "$WORK/trace" || fail "the root folder was opened"
fi

# --- names that are not UTF-8, under any locale -------------------------------------------------------
for lang in C C.UTF-8; do
    begin "names that are not UTF-8 under LANG=$lang"
    latin=$'caf\xe9'
    make_files "$latin/a.txt" "$latin.txt" "$(printf 'gr\xc3\xbc\xc3\x9fe').txt" plain.doc
    LANG=$lang run_quiet -p "$T/$latin" -d 2021-07-15 -t 14:30
    expect_mtime "$latin/a.txt" "$(date -d '2021-07-15 14:30' +%s)"
    LANG=$lang run_quiet -p "$T/*.txt" -d 2021-01-15 -t 14:30
    expect_mtime "$latin.txt" "$(date -d '2021-01-15 14:30' +%s)"
    expect_mtime "$(printf 'gr\xc3\xbc\xc3\x9fe').txt" "$(date -d '2021-01-15 14:30' +%s)"
    LANG=$lang run_quiet -p "$T/$latin.txt" -d 2021-03-04 -t 09:00
    expect_mtime "$latin.txt" "$(date -d '2021-03-04 09:00' +%s)"
    expect_untouched plain.doc
done

# --- the toolkit is never started for a valid command line --------------------------------------------
begin "a display that cannot be opened does not matter"
make_files a.txt
DISPLAY=:4711 run_quiet -p "$T" -d 2021-07-15 -t 14:30
expect_mtime a.txt "$(date -d '2021-07-15 14:30' +%s)"

# --- bad command lines without a display: the library's error and usage text on stderr ----------------
begin "bad command lines"
make_files a.txt
check_bad()
{
    local want="$1"
    shift
    (cd "$T" && "$QVTOUCH" "$@" >"$WORK/stdout" 2>"$WORK/stderr")
    local rc=$?
    [ "$rc" -eq 1 ] || fail "exit code $rc for bad command line: $*"
    [ ! -s "$WORK/stdout" ] || fail "printed on stdout for $*"
    grep -q "Usage: qvtouch" "$WORK/stderr" || fail "no usage text for $*"
    grep -q -- "-p:<str>.*Path" "$WORK/stderr" || fail "usage text lacks the options for $*"
    grep -q "$want" "$WORK/stderr" || fail "no '$want' for $*: $(cat "$WORK/stderr")"
}
check_bad "Unknown option 'x'" -x
check_bad "'a.txt': a run is named only after --undo." a.txt
check_bad "Option 'p' requires a value" -p
check_bad "Unknown option 'x'" -p "$T" -x
expect_untouched a.txt

# --- the settings store is never written in this mode -------------------------------------------------
current="settings"
# The undo journals are kept below ~/.local/state/qvtouch; nothing else may appear.
leftovers=$(find "$HOME" -mindepth 1 -not -path "$HOME/.local" -not -path "$HOME/.local/state" \
    -not -path "$HOME/.local/state/qvtouch" -not -path "$HOME/.local/state/qvtouch/*")
[ -z "$leftovers" ] || fail "files appeared in the home folder: $leftovers"

# --- the settings file is never read: whatever lies there does not matter -----------------------------
settings="$XDG_CONFIG_HOME/Quillon Software Touch.cfg"
settings_case()
{
    begin "settings file: $1"
    make_files a.txt
    # A reader of a FIFO would wait for a writer for ever: give up after a while.
    timeout 20 "$QVTOUCH" -p "$T" -d 2021-07-15 -t 14:30 >"$WORK/stdout" 2>"$WORK/stderr"
    local rc=$?
    [ "$rc" -eq 255 ] || fail "exit code $rc"
    [ ! -s "$WORK/stdout" ] && [ ! -s "$WORK/stderr" ] || fail "printed: $(head -c 300 "$WORK/stdout" "$WORK/stderr")"
    expect_mtime a.txt "$(date -d '2021-07-15 14:30' +%s)"
}

mkdir -p "$XDG_CONFIG_HOME"
printf 'garbage line\n[unclosed\n=value\nMain frame=1,2\n[Touch Dialog\nkey\n\xff\xfe bad\n' >"$settings"
cp "$settings" "$WORK/settings.orig"
settings_case "damaged"
cmp -s "$settings" "$WORK/settings.orig" || fail "the settings file was changed"

head -c 50000000 /dev/urandom >"$settings"
sum_before=$(md5sum <"$settings")
settings_case "50 MB of garbage"
[ "$(md5sum <"$settings")" = "$sum_before" ] || fail "the settings file was changed"
if command -v strace >/dev/null; then
    strace -f -qq -e trace=%file -o "$WORK/trace" "$QVTOUCH" -p "$T" -d 2021-07-15 -t 14:30 >/dev/null 2>&1
    ! grep -F -e "Touch.cfg" -e "$XDG_CONFIG_HOME" "$WORK/trace" >/dev/null ||
        fail "the settings file was looked at: $(grep -F -e "Touch.cfg" -e "$XDG_CONFIG_HOME" "$WORK/trace" | head -3)"
fi
rm -f "$settings"

mkfifo "$settings"
settings_case "a FIFO"
rm -f "$settings"

mkdir "$settings"
chmod 000 "$settings"
settings_case "an unreadable folder"
chmod 755 "$settings"
rm -rf "$XDG_CONFIG_HOME"

# --- --help and --version: on standard output, exit 0, no display, no settings, nothing touched ----------
begin "--help and --version"
make_files a.txt
mkdir -p "$XDG_CONFIG_HOME"
for display in "" ":97"; do
    for arg in --help --version; do
        DISPLAY=$display "$QVTOUCH" $arg -p "$T" >"$WORK/stdout" 2>"$WORK/stderr"
        rc=$?
        [ "$rc" -eq 0 ] || fail "$arg (DISPLAY='$display'): exit code $rc, want 0"
        [ ! -s "$WORK/stderr" ] || fail "$arg printed on stderr: $(head -c 300 "$WORK/stderr")"
        if [ "$arg" = --version ]; then
            grep -Eqx 'qvtouch [0-9]+\.[0-9]+(\.[0-9]+)*' "$WORK/stdout" ||
                fail "--version printed: $(head -c 300 "$WORK/stdout")"
        else
            for want in "Usage: qvtouch" "-p" "-s" "-d" "-t" "-o" "--version" "Examples:" "-o -3600" "Exit status"; do
                grep -qF -- "$want" "$WORK/stdout" || fail "--help does not show '$want'"
            done
        fi
    done
done
expect_untouched a.txt
[ -z "$(ls -A "$XDG_CONFIG_HOME")" ] || fail "--help or --version wrote into the settings folder"
rm -rf "$XDG_CONFIG_HOME"

finish unattended-mode
