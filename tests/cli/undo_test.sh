#!/usr/bin/env bash
# End-to-end tests of the undo journal: runs the built qvtouch without a display and with a private state
# folder, undoes runs (also one killed half-way with a real SIGKILL, and an undo), and checks every file's
# modification time to the nanosecond, its DOS attribute record byte for byte, what is printed and the
# exit codes; damaged and unreadable journals, two undos of one run at once, a killed undo finished, a
# state folder that fills up.
#
# Usage: undo_test.sh path/to/qvtouch
set -uo pipefail

# shellcheck source=common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
set_up_scratch undo "$1"
# Each case starts with no journal.
FRESH_STATE=1

# Creates the files given as NAME=SECONDS.NANOSECONDS (folders as needed).
make_files()
{
    local entry f when
    for entry in "$@"; do
        f=${entry%%=*} when=${entry#*=}
        mkdir -p "$(dirname "$T/$f")"
        : >"$T/$f"
        touch -m -d "@$when" "$T/$f"
    done
}

ns() { stat -c '%.9Y' "$1"; }

# Expects each NAME=SECONDS.NANOSECONDS.
expect_times()
{
    local entry f want got
    for entry in "$@"; do
        f=${entry%%=*} want=${entry#*=}
        got=$(ns "$T/$f")
        [ "$got" = "$want" ] || fail "$f: modification time $got, want $want"
    done
}

TARGET=1626359400 # 2021-07-15 14:30:00 UTC
SET=(-d 2021-07-15 -t 14:30)

# Makes FOLDERS folders of 500 empty files each in $T, every file with its own modification time.
make_big_tree()
{
    python3 - "$T" "$1" <<'PY'
import os, sys
root = sys.argv[1]
for d in range(int(sys.argv[2])):
    folder = os.path.join(root, "d%03d" % d)
    os.mkdir(folder)
    for f in range(500):
        p = os.path.join(folder, "f%03d.txt" % f)
        open(p, "w").close()
        os.utime(p, ns=(0, 1000000000 * 1000000000 + d * 1000 + f))
PY
}

begin "run, undo: every nanosecond and the record's bytes come back; the runs are listed"
make_files a.txt=1234567890.123456789 sub/b.txt=946684800.000000001 sub/deep/c.doc=-31536000.999999999
has_xattr=0
if command -v setfattr >/dev/null && setfattr -n user.DOSATTRIB -v 0x22 "$T/a.txt" 2>/dev/null; then
    has_xattr=1

    before=$(getfattr -e hex -n user.DOSATTRIB --only-values "$T/a.txt" 2>/dev/null | od -An -tx1)
fi
run_quiet -p "$T" -s "${SET[@]}"
expect_times a.txt=$TARGET.000000000 sub/deep/c.doc=$TARGET.000000000
run --list-runs
[ "$rc" -eq 0 ] || fail "--list-runs: exit code $rc"
[ "$(wc -l <"$WORK/stdout")" -eq 1 ] || fail "--list-runs: want one run: $(cat "$WORK/stdout")"
grep -Eq "^[0-9]{8}-[0-9]{6}-[0-9]+  [0-9-]{10} [0-9:]{8}  3 files  done  qvtouch -p $T -s -d 2021-07-15 -t 14:30\$" \
    "$WORK/stdout" || fail "--list-runs: $(cat "$WORK/stdout")"
run_id=$(cut -d' ' -f1 "$WORK/stdout")
run_quiet --undo
expect_times a.txt=1234567890.123456789 sub/b.txt=946684800.000000001 sub/deep/c.doc=-31536000.999999999
if [ "$has_xattr" = 1 ]; then
    after=$(getfattr -e hex -n user.DOSATTRIB --only-values "$T/a.txt" 2>/dev/null | od -An -tx1)
    [ "$before" = "$after" ] || fail "the record changed: $before -> $after"
    ! getfattr -n user.DOSATTRIB "$T/sub/b.txt" >/dev/null 2>&1 || fail "a record appeared on sub/b.txt"
fi
run --list-runs
grep -q "^$run_id .* 3 files  undone  qvtouch -p " "$WORK/stdout" || fail "not marked undone: $(cat "$WORK/stdout")"
grep -q "  3 files  done  qvtouch --undo $run_id\$" "$WORK/stdout" || fail "the undo is not listed: $(cat "$WORK/stdout")"
[ "$(stat -c %a "$XDG_STATE_HOME/qvtouch")" = 700 ] || fail "state folder mode $(stat -c %a "$XDG_STATE_HOME/qvtouch")"
for f in "$XDG_STATE_HOME"/qvtouch/*; do
    [ "$(stat -c %a "$f")" = 600 ] || fail "$f: mode $(stat -c %a "$f")"
done

current="undo of the undo, and a run already undone"
run_quiet --undo
expect_times a.txt=$TARGET.000000000 sub/b.txt=$TARGET.000000000
run --undo "$run_id"
[ "$rc" -eq 2 ] || fail "undo of an undone run: exit code $rc"
[ "$(cat "$WORK/stderr")" = "qvtouch: The run $run_id has already been undone." ] ||
    fail "undo of an undone run: $(cat "$WORK/stderr")"

begin "--list-runs gives each run's file count the form of its number, in English and in German"
make_files one/a.txt=1000000000.5 two/a.txt=1000000000.5 two/b.txt=1000000000.5
run_quiet -p "$T/one" "${SET[@]}"
run_quiet -p "$T/two" "${SET[@]}"
# Each line without the run's name and the time it started.
counts() { sed -E 's/^[0-9-]+  [0-9-]+ [0-9:]+  //' "$WORK/stdout"; }
run --list-runs
[ "$(counts)" = "1 file  done  qvtouch -p $T/one -d 2021-07-15 -t 14:30
2 files  done  qvtouch -p $T/two -d 2021-07-15 -t 14:30" ] || fail "--list-runs: $(cat "$WORK/stdout")"
if locale -a 2>/dev/null | grep -qix 'de_DE.utf8'; then
    LANG=de_DE.UTF-8 LANGUAGE=de run --list-runs
    [ "$(counts)" = "1 Datei  erledigt  qvtouch -p $T/one -d 2021-07-15 -t 14:30
2 Dateien  erledigt  qvtouch -p $T/two -d 2021-07-15 -t 14:30" ] || fail "--list-runs in German: $(cat "$WORK/stdout")"
fi

begin "a file changed after the run is left alone and reported; the others come back"
make_files a.txt=1000000000.5 b.txt=1000000000.6 gone.txt=1000000000.7
run_quiet -p "$T" -o -3600
touch -m -d @1500000000 "$T/a.txt"
rm "$T/gone.txt"
run --undo
[ "$rc" -eq 2 ] || fail "exit code $rc, want 2"
[ "$(wc -l <"$WORK/stderr")" -eq 2 ] || fail "want two lines: $(cat "$WORK/stderr")"
grep -q "^qvtouch: '$T/a.txt' was changed after the run [0-9-]*: left alone\$" "$WORK/stderr" ||
    fail "no line for a.txt: $(cat "$WORK/stderr")"
grep -q "^qvtouch: '$T/gone.txt' is gone since the run [0-9-]*: left alone (" "$WORK/stderr" ||
    fail "no line for gone.txt: $(cat "$WORK/stderr")"
expect_times a.txt=1500000000.000000000 b.txt=1000000000.600000000

begin "a run killed half-way with SIGKILL is undone for exactly the files it changed"
make_big_tree 400
# One core and the lowest priority, stopped as soon as the journal holds some batches.
taskset -c 0 nice -n 19 "$QVTOUCH" -p "$T" -s "${SET[@]}" >/dev/null 2>&1 &
pid=$!
journal=""
for _ in $(seq 1 4000); do
    journal=$(ls "$XDG_STATE_HOME"/qvtouch/*.journal 2>/dev/null | head -1)
    if [ -n "$journal" ] && [ "$(stat -c %s "$journal")" -gt 60000 ]; then
        kill -STOP "$pid" 2>/dev/null
        break
    fi
    sleep 0.005
done
# Stopped, it still holds its journal: listed as running, and never undone while it runs.
run --list-runs
grep -q "  running  qvtouch -p $T -s" "$WORK/stdout" || fail "the stopped run: $(cat "$WORK/stdout")"
run --undo
[ "$rc" -eq 2 ] && grep -q "There is no run to undo." "$WORK/stderr" ||
    fail "a running run was taken for undo: $rc $(cat "$WORK/stderr")"
kill -KILL "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
changed=$(find "$T" -type f -newermt "@$((TARGET - 1))" | wc -l)
total=$(find "$T" -type f | wc -l)
if [ "$changed" -eq 0 ] || [ "$changed" -ge "$total" ]; then
    fail "the run was not stopped half-way: $changed of $total files changed"
fi
run --list-runs
grep -q "  stopped  qvtouch -p $T -s" "$WORK/stdout" || fail "the killed run: $(cat "$WORK/stdout")"
run_quiet --undo
python3 - "$T" <<'PY' || fail "files not back after the undo of the killed run"
import os, sys
root = sys.argv[1]
bad = []
for d in range(400):
    for f in range(500):
        p = os.path.join(root, "d%03d" % d, "f%03d.txt" % f)
        if os.stat(p).st_mtime_ns != 1000000000 * 1000000000 + d * 1000 + f:
            bad.append(p)
if bad:
    print("%d files not back, e.g. %s" % (len(bad), bad[:3]), file=sys.stderr)
    sys.exit(1)
PY
echo "killed run: $changed of $total files had been changed" >&2

begin "a state folder others may write to is refused: nothing is touched; --no-journal runs without"
make_files a.txt=1000000000.000000000
mkdir -p "$XDG_STATE_HOME/qvtouch"
chmod 777 "$XDG_STATE_HOME/qvtouch"
run -p "$T" "${SET[@]}"
[ "$rc" -eq 2 ] || fail "exit code $rc, want 2"
grep -q "^qvtouch: Cannot use the folder '$XDG_STATE_HOME/qvtouch' for the undo journal: " "$WORK/stderr" ||
    fail "no line for the state folder: $(cat "$WORK/stderr")"
expect_times a.txt=1000000000.000000000
run_quiet --no-journal -p "$T" "${SET[@]}"
expect_times a.txt=$TARGET.000000000
[ -z "$(ls -A "$XDG_STATE_HOME/qvtouch")" ] || fail "--no-journal wrote a journal"

begin "the journal is made before the first change: none for a run that changes nothing; none possible, no change"
make_files a.txt=1000000000.000000000 b.txt=1000000001.000000000
run_quiet -p "$T/*.none" "${SET[@]}"
[ -z "$(ls -A "$XDG_STATE_HOME/qvtouch")" ] || fail "a run that changed nothing left $(ls -A "$XDG_STATE_HOME/qvtouch")"
if command -v strace >/dev/null; then
    strace -f -qq -e trace=openat,unlinkat,fdatasync -o "$WORK/trace" "$QVTOUCH" -p "$T/*.none" "${SET[@]}"
    ! grep -qE '\.journal|fdatasync' "$WORK/trace" || fail "a run that changes nothing made a journal: $(grep -m1 -E '\.journal|fdatasync' "$WORK/trace")"
fi
# A state folder that passes every check but where no file can be made (read-only mount): the first batch
# cannot be recorded, so no file is changed, and the run says so once.
if command -v unshare >/dev/null && unshare -m true 2>/dev/null; then
    S="$XDG_STATE_HOME/qvtouch"
    unshare -m sh -c 'mount --bind "$1" "$1" && mount -o remount,ro,bind "$1" && shift && exec "$@"' sh \
        "$S" "$QVTOUCH" -p "$T" "${SET[@]}" >"$WORK/stdout" 2>"$WORK/stderr"
    rc=$?
    [ "$rc" -eq 2 ] || fail "read-only state folder: exit code $rc, want 2 ($(cat "$WORK/stderr"))"
    [ "$(wc -l <"$WORK/stderr")" -eq 1 ] && grep -q "^qvtouch: Cannot write the undo journal: " "$WORK/stderr" ||
        fail "read-only state folder: $(cat "$WORK/stderr")"
    expect_times a.txt=1000000000.000000000 b.txt=1000000001.000000000
else
    echo "no mount namespace here: the read-only state folder is not tried" >&2
fi

# Prints the byte offset of batch $2 (from 1) of the journal $1.
batch_offset()
{
    python3 - "$1" "$2" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
pos = 18 + struct.unpack_from("<I", data, 10)[0]
for _ in range(int(sys.argv[2]) - 1):
    pos += 12 + struct.unpack_from("<I", data, pos)[0]
print(pos)
PY
}

# Flips one bit of the byte at offset $2 of the file $1 (or sets it to $3).
patch_byte()
{
    python3 - "$@" <<'PY'
import sys
path, at = sys.argv[1], int(sys.argv[2])
data = bytearray(open(path, "rb").read())
data[at] = int(sys.argv[3]) if len(sys.argv) > 3 else data[at] ^ 0x10
open(path, "wb").write(data)
PY
}

begin "a damaged journal is said, undone only with --partial and only up to the damage, and listed"
for d in 0 1 2 3 4; do
    make_files "d$d/a.txt=130000000$d.00000000$d" "d$d/b.txt=130000000$d.10000000$d"
done
run_quiet -p "$T" -s "${SET[@]}"
journal=$(ls "$XDG_STATE_HOME"/qvtouch/*.journal)
run_id=$(basename "$journal" .journal)
at=$(batch_offset "$journal" 3)
patch_byte "$journal" $((at + 14))
want="qvtouch: The journal of the run $run_id is damaged at byte $at (batch 3): nothing was undone."
want="$want 'qvtouch --undo $run_id --partial' gives back the files it records before the damage."
for args in "--undo $run_id" "--undo"; do
    run $args
    [ "$rc" -eq 2 ] || fail "$args: exit code $rc, want 2"
    [ "$(cat "$WORK/stderr")" = "$want" ] || fail "$args: $(cat "$WORK/stderr")"
    [ "$(find "$T" -type f -newermt "@$((TARGET - 1))" | wc -l)" -eq 10 ] || fail "$args changed files"
done
run --list-runs
grep -q "^$run_id  .*  damaged at byte $at (batch 3)  qvtouch -p " "$WORK/stdout" ||
    fail "--list-runs: $(cat "$WORK/stdout")"
run --undo "$run_id" --partial
[ "$rc" -eq 2 ] || fail "--partial: exit code $rc, want 2"
grep -q "^qvtouch: The journal of the run $run_id is damaged at byte $at (batch 3): only the files recorded before it were undone, and the run is not marked undone.\$" "$WORK/stderr" ||
    fail "--partial: $(cat "$WORK/stderr")"
back=$(find "$T" -type f ! -newermt "@$((TARGET - 1))" | wc -l)
[ "$back" -eq 4 ] || fail "--partial gave $back files their times back, want the 4 of the first two batches"
run --list-runs
grep -q "^$run_id  .*  damaged at byte $at (batch 3)  " "$WORK/stdout" || fail "marked: $(cat "$WORK/stdout")"

begin "a newest journal that cannot be read is listed and refused; no older run is undone instead"
make_files a.txt=1000000000.000000001
run_quiet -p "$T" "${SET[@]}"
older=$(ls "$XDG_STATE_HOME"/qvtouch/*.journal)
run_quiet -p "$T" -o 60
newest=$(ls "$XDG_STATE_HOME"/qvtouch/*.journal | grep -v "$older")
id=$(basename "$newest" .journal)
cp "$newest" "$WORK/saved"
for damage in "20:damaged in its header:is damaged in its header: it cannot be undone." \
    "8 3:of a newer format (3):was written by a newer version of this program and cannot be undone by this one."; do
    IFS=: read -r patch state message <<<"$damage"
    cp "$WORK/saved" "$newest"
    # shellcheck disable=SC2086
    patch_byte "$newest" $patch
    run --list-runs
    [ "$(tail -1 "$WORK/stdout")" = "$id  -  -  $state  -" ] || fail "--list-runs: $(cat "$WORK/stdout")"
    for args in "--undo" "--undo $id"; do
        run $args
        [ "$rc" -eq 2 ] || fail "$state, $args: exit code $rc"
        [ "$(cat "$WORK/stderr")" = "qvtouch: The run $id $message" ] ||
            [ "$(cat "$WORK/stderr")" = "qvtouch: The journal of the run $id $message" ] ||
            fail "$state, $args: $(cat "$WORK/stderr")"
    done
    expect_times a.txt=$((TARGET + 60)).000000000
done

begin "one undo of a run at a time; an undo killed half-way is finished by the next plain --undo"
make_big_tree 200
run_quiet -p "$T" -s "${SET[@]}"
run_id=$(basename "$(ls "$XDG_STATE_HOME"/qvtouch/*.journal)" .journal)
taskset -c 0 nice -n 19 "$QVTOUCH" --undo "$run_id" >/dev/null 2>&1 &
pid=$!
for _ in $(seq 1 4000); do
    undo=$(ls "$XDG_STATE_HOME"/qvtouch/*.journal | grep -v "$run_id" | head -1)
    if [ -n "$undo" ] && [ "$(stat -c %s "$undo")" -gt 30000 ]; then
        kill -STOP "$pid" 2>/dev/null
        break
    fi
    sleep 0.005
done
undo_id=$(basename "$undo" .journal)
run --undo "$run_id"
[ "$rc" -eq 2 ] || fail "a second undo: exit code $rc"
[ "$(cat "$WORK/stderr")" = "qvtouch: The run $run_id is being undone by another Touch at this moment: it is not undone twice." ] ||
    fail "a second undo: $(cat "$WORK/stderr")"
run --list-runs
grep -q "^$run_id  .*  being undone  " "$WORK/stdout" || fail "--list-runs: $(cat "$WORK/stdout")"
kill -KILL "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
back=$(find "$T" -type f ! -newermt "@$((TARGET - 1))" | wc -l)
if [ "$back" -eq 0 ] || [ "$back" -ge 100000 ]; then
    fail "the undo was not stopped half-way: $back files back"
fi
run --undo
[ "$rc" -eq 255 ] || fail "finishing the undo: exit code $rc ($(head -c 300 "$WORK/stderr"))"
[ "$(cat "$WORK/stdout")" = "The undo $undo_id of the run $run_id did not end: the rest of the run $run_id is undone now." ] ||
    fail "finishing the undo: $(cat "$WORK/stdout")"
python3 - "$T" <<'PY' || fail "files not back after the undo was finished"
import os, sys
root = sys.argv[1]
bad = [p for d in range(200) for f in range(500)
       for p in [os.path.join(root, "d%03d" % d, "f%03d.txt" % f)]
       if os.stat(p).st_mtime_ns != 1000000000 * 1000000000 + d * 1000 + f]
if bad:
    print("%d files not back, e.g. %s" % (len(bad), bad[:3]), file=sys.stderr)
    sys.exit(1)
PY
run --list-runs
grep -q "^$run_id  .*  undone  " "$WORK/stdout" || fail "not marked undone: $(cat "$WORK/stdout")"
echo "killed undo: $back of 100000 files had been given back" >&2

begin "a state folder that fills up: the undo says why, never 'Success', and the run stays to be undone"
for i in $(seq 1 300); do make_files "f$i.txt=1000000000.$(printf %09d "$i")"; done
run_quiet -p "$T" "${SET[@]}"
(
    trap '' XFSZ
    ulimit -f 4
    exec "$QVTOUCH" --undo
) >"$WORK/stdout" 2>"$WORK/stderr"
rc=$?
[ "$rc" -eq 2 ] || fail "exit code $rc, want 2"
grep -q "File too large" "$WORK/stderr" || fail "no cause said: $(cat "$WORK/stderr")"
! grep -q "Success" "$WORK/stderr" || fail "a failure said as success: $(cat "$WORK/stderr")"
run --undo
[ "$rc" -eq 255 ] || fail "the undo after: exit code $rc ($(head -c 300 "$WORK/stderr"))"
expect_times f1.txt=1000000000.000000001 f300.txt=1000000000.000000300

begin "bad undo command lines"
run --undo -p "$T"
[ "$rc" -eq 1 ] || fail "--undo with -p: exit code $rc, want 1"
run --undo 19990101-000000-1
[ "$rc" -eq 2 ] || fail "unknown run: exit code $rc, want 2"
grep -q "There is no run 19990101-000000-1" "$WORK/stderr" || fail "unknown run: $(cat "$WORK/stderr")"
run --undo
[ "$rc" -eq 2 ] || fail "nothing to undo: exit code $rc, want 2"
[ "$(cat "$WORK/stderr")" = "qvtouch: There is no run to undo." ] || fail "nothing to undo: $(cat "$WORK/stderr")"
for args in "--partial" "--partial -p $T" "--list-runs --partial"; do
    run $args
    [ "$rc" -eq 1 ] || fail "$args: exit code $rc, want 1"
done
grep -q "^--partial is given only with --undo.\$" "$WORK/stderr" || fail "--partial alone: $(cat "$WORK/stderr")"

begin "an empty run name is a bad value, never the newest run"
make_files a.txt=1000000000.000000000
run_quiet -p "$T" "${SET[@]}"
run --undo ''
[ "$rc" -eq 1 ] || fail "--undo '': exit code $rc, want 1"
[ ! -s "$WORK/stdout" ] || fail "--undo '' printed on stdout: $(cat "$WORK/stdout")"
grep -q -- "'--undo'.*empty" "$WORK/stderr" && grep -q "Usage: qvtouch" "$WORK/stderr" ||
    fail "--undo '': $(cat "$WORK/stderr")"
expect_times a.txt=$TARGET.000000000

finish undo
