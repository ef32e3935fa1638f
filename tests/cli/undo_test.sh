#!/usr/bin/env bash
# End-to-end tests of the undo journal: runs the built qvtouch without a display and with a private state
# folder, undoes runs (also one killed half-way with a real SIGKILL, and an undo), and checks every file's
# modification time to the nanosecond, its DOS attribute record byte for byte, what is printed and the
# exit codes.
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
python3 - "$T" <<'PY'
import os, sys
root = sys.argv[1]
for d in range(400):
    folder = os.path.join(root, "d%03d" % d)
    os.mkdir(folder)
    for f in range(500):
        p = os.path.join(folder, "f%03d.txt" % f)
        open(p, "w").close()
        os.utime(p, ns=(0, 1000000000 * 1000000000 + d * 1000 + f))
PY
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

begin "bad undo command lines"
run --undo -p "$T"
[ "$rc" -eq 1 ] || fail "--undo with -p: exit code $rc, want 1"
run --undo 19990101-000000-1
[ "$rc" -eq 2 ] || fail "unknown run: exit code $rc, want 2"
grep -q "There is no run 19990101-000000-1" "$WORK/stderr" || fail "unknown run: $(cat "$WORK/stderr")"
run --undo
[ "$rc" -eq 2 ] || fail "nothing to undo: exit code $rc, want 2"
[ "$(cat "$WORK/stderr")" = "qvtouch: There is no run to undo." ] || fail "nothing to undo: $(cat "$WORK/stderr")"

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
