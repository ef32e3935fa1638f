#!/usr/bin/env bash
# End-to-end tests of the unattended mode under attack: links out of the tree, files reached twice, modes
# and DOS attribute records, a full file system, bad values, failures, extreme times and odd folder names.
#
# Everything runs in a private mount namespace (with its own process-id namespace and /proc, so no link
# reaches another namespace's files) in which every mount but the test's scratch folder is read-only: a
# walk that escapes the tree can touch nothing of the machine. Every run of the program is bounded by
# `timeout`. Needs root; skips (exit 77) where it is not root or the namespace cannot be made.
#
# Usage: safety_test.sh path/to/qvtouch
set -uo pipefail

SKIP=77

if [ "${1:-}" != --inside ]; then
    skip()
    {
        echo "SKIP: $*"
        exit "$SKIP"
    }
    [ $# -eq 1 ] || { echo "usage: $0 path/to/qvtouch" >&2; exit 2; }
    QVTOUCH=$(realpath "$1")
    [ "$(id -u)" -eq 0 ] || skip "needs root (a private mount namespace with read-only mounts, runs as another user)"
    for tool in unshare setpriv timeout mount umount getfattr setfattr od cksum find; do
        command -v "$tool" >/dev/null || skip "$tool is missing (tools/deps.sh installs what the tests need)"
    done
    { getent passwd nobody && getent group nogroup; } >/dev/null || skip "no user nobody or group nogroup"
    unshare --mount --pid --fork --kill-child --mount-proc --propagation private true 2>/dev/null ||
        skip "a private mount and process-id namespace is not permitted here"

    WORK=$(mktemp -d /tmp/qvtouch-safety-XXXXXX) || exit 1
    chmod 755 "$WORK"
    # The namespace and its mounts are gone when the inner run ends; only plain files remain to remove.
    trap 'case "$WORK" in /tmp/qvtouch-safety-?*) rm -rf --one-file-system -- "$WORK" ;; esac' EXIT
    # The inner run's output goes through a pipe read out here, so that no file of this side is open in there.
    timeout -k 5 170 unshare --mount --pid --fork --kill-child --mount-proc --propagation private \
        bash "$0" --inside "$(readlink /proc/self/ns/mnt)" "$QVTOUCH" "$WORK" \
        "$(dirname "$(realpath "$0")")/../data/dosattrib" </dev/null 2>&1 | cat
    exit "${PIPESTATUS[0]}"
fi

# ---- inside the namespace ----------------------------------------------------------------------------
OUTER_NAMESPACE=$2
QVTOUCH=$3
WORK=$4
RECORDS=$5

# What follows makes every mount read-only: only ever in a namespace of our own.
if [ "$$" -ne 1 ] || [ "$(readlink /proc/self/ns/mnt)" = "$OUTER_NAMESPACE" ]; then
    echo "refusing to run the inner part outside its own mount and process-id namespace" >&2
    exit 1
fi

# Only standard input, output and error (and the shell's own script) stay open.
for fd in "/proc/$$/fd"/*; do
    fd=${fd##*/}
    case "$fd" in 0 | 1 | 2 | 255) ;; *) eval "exec $fd>&-" 2>/dev/null ;; esac
done

# The scratch folder becomes a mount of its own and stays writable; every other mount becomes read-only.
mount --bind "$WORK" "$WORK" || { echo "SKIP: cannot bind-mount the scratch folder"; exit "$SKIP"; }
mapfile -t mount_points < <(awk '{print $5}' /proc/self/mountinfo | sort -u)
for mp in "${mount_points[@]}"; do
    mp=$(printf '%b' "$mp")
    [ "$mp" = "$WORK" ] && continue
    mount -o remount,bind,ro "$mp" 2>/dev/null || { echo "SKIP: cannot make $mp read-only"; exit "$SKIP"; }
done
# The topmost mount at each place (the one a path reaches) must now be read-only, the scratch folder not.
while read -r mp opts; do
    mp=$(printf '%b' "$mp")
    if [ "$mp" = "$WORK" ]; then
        [[ $opts == rw* ]] || { echo "SKIP: the scratch folder is not writable"; exit "$SKIP"; }
    elif [[ $opts != ro* ]]; then
        echo "SKIP: $mp is still writable"
        exit "$SKIP"
    fi
done < <(awk '{top[$5] = $6} END {for (m in top) print m, top[m]}' /proc/self/mountinfo)
if : 2>/dev/null >"$(dirname "$WORK")/qvtouch-safety-probe.$$"; then
    rm -f "$(dirname "$WORK")/qvtouch-safety-probe.$$"
    echo "SKIP: the folder around the scratch folder is still writable"
    exit "$SKIP"
fi

umask 022
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/config"
mkdir -p "$HOME" "$WORK/out"
# The undo journals of the runs as nobody go to a state folder of nobody's.
mkdir -m 700 "$WORK/state-nobody"
chown nobody:nogroup "$WORK/state-nobody"
unset DISPLAY WAYLAND_DISPLAY LC_ALL
export TZ=UTC LANG=C.UTF-8

# The program must be reachable for nobody too (it may lie below a folder only root may enter).
if ! setpriv --reuid=nobody --regid=nogroup --clear-groups test -x "$QVTOUCH"; then
    mkdir -p "$WORK/bin"
    cp "$QVTOUCH" "$WORK/bin/qvtouch"
    QVTOUCH="$WORK/bin/qvtouch"
fi

OLD=946684800                 # 2000-01-01 00:00:00 UTC, where fixture files start
TARGET=1626359400             # 2021-07-15 14:30:00 UTC, what "-d 2021-07-15 -t 14:30" asks for
SET=(-d 2021-07-15 -t 14:30)
OUT="$WORK/out/stdout"
ERR="$WORK/out/stderr"
# fail, begin (a case in a fresh folder $T, owned by root, mode 755 under the umask above) and finish.
# shellcheck source=common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# Creates a file with a little content and the modification time $OLD (or $2, any `touch -d` value).
make_file()
{
    mkdir -p "${1%/*}"
    printf 'content of %s\n' "${1##*/}" >"$1"
    touch -m -d "${2:-@$OLD}" "$1"
}

# The bytes of a DOS attribute record written as in the tables, as hex ("-" for none): "-" none, "@name"
# the bytes of a sample record, anything else printf text ("0x22\0" ends in a NUL).
declare -A RECORD_HEX=()
record_hex()
{
    if [ -z "${RECORD_HEX[$1]+x}" ]; then
        case "$1" in
        -) RECORD_HEX[$1]=- ;;
        @*) RECORD_HEX[$1]=$(od -An -v -tx1 <"$RECORDS/${1#@}" | tr -d ' \n') ;;
        *) RECORD_HEX[$1]=$(printf '%b' "$1" | od -An -v -tx1 | tr -d ' \n') ;;
        esac
    fi
    echo "${RECORD_HEX[$1]}"
}

set_record()
{
    record_hex "$2" >/dev/null # fills the cache in this shell
    local hex=${RECORD_HEX[$2]}
    [ "$hex" = - ] || setfattr -n user.DOSATTRIB -v "0x$hex" -- "$1" || fail "cannot set up the record of $1"
}

# One line per entry below the given folders (links not followed), sorted by path:
# path <TAB> type <TAB> modification time to the nanosecond <TAB> mode, owner, size, content, record.
# Empty files are not read: a read could move an access time that a case checks.
snapshot()
{
    local -A record=() content=()
    local line name crc size path kind mtime rest
    while IFS= read -r line; do
        case "$line" in
        "# file: "*) printf -v name '%b' "${line#\# file: }" ;;
        user.DOSATTRIB=0x*) record[$name]=${line#user.DOSATTRIB=0x} ;;
        esac
    done < <(find -P "$@" -print0 | xargs -0 getfattr -h -e hex -n user.DOSATTRIB --absolute-names -- 2>/dev/null)
    while read -r crc size name; do
        content[$name]=$crc
    done < <(find -P "$@" -type f ! -empty -print0 | xargs -0 -r cksum --)
    while IFS=$'\t' read -r path kind mtime rest; do
        printf '%s\t%s\t%s\t%s content=%s record=%s\n' "${path#"$T"/}" "$kind" "${mtime%0}" "$rest" \
            "${content[$path]--}" "${record[$path]--}"
    done < <(find -P "$@" -printf '%p\t%y\t%T@\tmode=%m owner=%u:%g size=%s\n' | LC_ALL=C sort)
}

# Adds whole seconds to a time "S.NNNNNNNNN" (S >= 0), keeping the nanoseconds.
add_seconds() { echo "$((${1%.*} + $2)).${1#*.}"; }

# Compares two snapshots. The files named in $CHANGED (paths relative to $T, space-separated) must have
# the modification time that $HOW asks for and everything else as before; every other entry, whatever it
# is, must be exactly as before. $HOW: "+N" shifted by N seconds to the nanosecond, "=S.N" that time,
# "A..B" whole seconds between A and B.
expect_after()
{
    local before="$1" after="$2"
    local -A was=() changed=() seen=()
    local path kind mtime rest want f list old_kind old_mtime old_rest s
    read -r -a list <<<"$CHANGED"
    for f in "${list[@]}"; do changed[$f]=1; done
    while IFS=$'\t' read -r path kind mtime rest; do was[$path]="$kind	$mtime	$rest"; done <"$before"
    while IFS=$'\t' read -r path kind mtime rest; do
        seen[$path]=1
        if [ -z "${was[$path]+x}" ]; then
            fail "$path appeared"
            continue
        fi
        IFS=$'\t' read -r old_kind old_mtime old_rest <<<"${was[$path]}"
        [ "$kind" = "$old_kind" ] || { fail "$path was of type $old_kind and is of type $kind"; continue; }
        [ "$rest" = "$old_rest" ] || fail "$path: $old_rest became $rest"
        if [ -n "${changed[$path]+x}" ]; then
            case "$HOW" in
            +*) want=$(add_seconds "$old_mtime" "${HOW#+}") ;;
            =*) want=${HOW#=} ;;
            *..*)
                s=${mtime%.*}
                { [ "$s" -ge "${HOW%..*}" ] && [ "$s" -le "${HOW#*..}" ]; } ||
                    fail "$path: modification time $mtime, want between ${HOW%..*} and ${HOW#*..} (was $old_mtime)"
                continue
                ;;
            esac
            [ "$mtime" = "$want" ] || fail "$path: modification time $mtime, want $want (was $old_mtime)"
        else
            [ "$mtime" = "$old_mtime" ] || fail "$path must not be touched: modification time $old_mtime became $mtime"
        fi
    done <"$after"
    for path in "${!was[@]}"; do [ -n "${seen[$path]+x}" ] || fail "$path vanished"; done
    for path in "${!changed[@]}"; do [ -n "${seen[$path]+x}" ] || fail "$path: no such entry in the fixture"; done
}

# Runs the program as $1 (root or nobody) in the folder $2 with the remaining arguments, under umask
# $UMASK, stopped after $LIMIT seconds. Leaves the exit code in $rc, the output in $OUT and $ERR.
run()
{
    local as="$1" dir="$2"
    shift 2
    local -a cmd=(timeout -k 2 "${LIMIT:-20}")
    [ "$as" = nobody ] &&
        cmd+=(env XDG_STATE_HOME="$WORK/state-nobody" setpriv --reuid=nobody --regid=nogroup --clear-groups)
    (cd "$dir" && umask "${UMASK:-022}" && exec "${cmd[@]}" "$QVTOUCH" "$@") </dev/null >"$OUT" 2>"$ERR"
    rc=$?
    if [ "$rc" -eq 124 ] || [ "$rc" -eq 137 ]; then
        fail "did not finish within ${LIMIT:-20} s: qvtouch $*"
    fi
}

# The run ended with exit code 255 and printed nothing.
expect_clean_exit()
{
    [ "$rc" -eq 255 ] || fail "exit code $rc, want 255 for: qvtouch $* (stderr: $(head -c 300 "$ERR" | tr '\n' '|'))"
    [ ! -s "$OUT" ] || fail "printed on stdout for qvtouch $*: $(head -c 300 "$OUT" | tr '\n' '|')"
    [ ! -s "$ERR" ] || fail "printed on stderr for qvtouch $*: $(head -c 300 "$ERR" | tr '\n' '|')"
}

# Runs the program as $AS (default root) in $T and checks everything below $T against a snapshot taken
# before: a clean exit, the files in "changed files" at the time HOW asks for (see expect_after) and all
# else as it was. Usage: check_run "changed files" HOW args...
check_run()
{
    CHANGED="$1" HOW="$2"
    shift 2
    snapshot "$T" >"$WORK/out/before"
    run "${AS:-root}" "$T" "$@"
    snapshot "$T" >"$WORK/out/after"
    expect_clean_exit "$@"
    expect_after "$WORK/out/before" "$WORK/out/after"
}

# ======================================================================================================
# 1. Links are never followed by the walk; a start folder that is a link is resolved once.
# ======================================================================================================
links_fixture()
{
    make_file "$T/outside/decoy/passwd" "@$OLD.250000000"
    make_file "$T/outside/decoy/sub/shadow" "@$OLD.500000000"
    make_file "$T/outside/lone.txt" "@$OLD.750000000"
    make_file "$T/tree/own.txt"
    make_file "$T/tree/sub/own2.txt"
    ln -s ../outside/decoy "$T/tree/etc"           # to a folder outside, relative
    ln -s "$T/outside/decoy" "$T/tree/sub/abs"      # to a folder outside, absolute
    ln -s ../outside/lone.txt "$T/tree/lone.txt"    # to a file outside, with a selected name
    ln -s . "$T/tree/sub/self"                      # loops
    ln -s .. "$T/tree/sub/up"
    ln -s pong "$T/tree/ping"
    ln -s ping "$T/tree/pong"
    ln -s nowhere "$T/tree/dangling"
    # The links' own times are known too: following or writing through one must not move them.
    find "$T/tree" -type l -exec touch -h -d "@$OLD" {} +
}

for mode in "-s ${SET[*]}" "${SET[*]}" "-s -o 60"; do
    # shellcheck disable=SC2086 # the options are words
    set -- $mode
    begin "1 links: -p TREE $mode follows no link"
    links_fixture
    changed="tree/own.txt"
    [ "$1" = -s ] && changed+=" tree/sub/own2.txt"
    how="=$TARGET.000000000"
    [ "${*: -2:1}" = -o ] && how=+60
    check_run "$changed" "$how" -p "$T/tree" "$@"
done

begin "1 links: a link to / with -s finishes quickly and touches nothing outside"
make_file "$T/outside/decoy.txt"
make_file "$T/tree/own.txt"
ln -s / "$T/tree/root"
LIMIT=5 check_run "tree/own.txt" "=$TARGET.000000000" -p "$T/tree" -s "${SET[@]}"

begin "1 links: a start folder that is a link is followed once"
make_file "$T/real/a.txt"
make_file "$T/real/sub/b.txt"
make_file "$T/other/c.txt"
ln -s real "$T/start"
ln -s "$T/other" "$T/real/sub/out" # below the resolved start folder links still are not followed
check_run "real/a.txt real/sub/b.txt" "=$TARGET.000000000" -p "$T/start" -s "${SET[@]}"
check_run "real/a.txt" +60 -p start -o 60

# ======================================================================================================
# 2. Each file is changed at most once per run, however many paths reach it.
# ======================================================================================================
twice_fixture()
{
    make_file "$T/tree/a.txt"
    mkdir -p "$T/tree/sub"
    ln "$T/tree/a.txt" "$T/tree/sub/a-again.txt" # a second hard link in the tree
    make_file "$T/tree/real/c.txt"
    mkdir -p "$T/tree/view"
    mount --bind "$T/tree/real" "$T/tree/view" # the same folder under a second name
    make_file "$T/tree/solo.txt"
}

for value in "TREE" "TREE;*.txt;a.txt;A.TXT;c.*"; do
    begin "2 once per run: -p '$value' -s -o 60 shifts by 60, not 120"
    twice_fixture
    # Both names of a hard link and both sides of the bind mount are the same file: one of each pair
    # moves by 60 s, so both show +60; a second change would show +120.
    check_run "tree/a.txt tree/sub/a-again.txt tree/real/c.txt tree/view/c.txt tree/solo.txt" +60 \
        -p "${value/TREE/$T/tree}" -s -o 60
    umount "$T/tree/view"
done

# ======================================================================================================
# 3. A times-only run never changes modes or DOS attribute records.
# ======================================================================================================
# path            mode  record
TIMES_ONLY_FILES=(
    "plain.txt       0644  -"
    "readonly.txt    0444  -"
    "owneronly.txt   0400  0x1"
    "hidden.txt      0644  0x2"
    "private.txt     0600  0x22\\0"
    "setgid.sh       2755  0x27"
    "nothing.txt     0000  0x27"
    ".dotfile        0644  -"
    "sub/v3.txt      0444  @samba-v3.bin"
    "sub/v4.txt      0600  @samba-v4-nocreate.bin"
    "sub/v5.txt      0000  @samba-v5.bin"
    "sub/wine.txt    0644  @legacy-hex-nonul.bin"
    "sub/old.txt     0400  @legacy-hex-nul.bin"
)

times_only_fixture()
{
    local owner="$1" row path mode record
    for row in "${TIMES_ONLY_FILES[@]}"; do
        read -r path mode record <<<"$row"
        make_file "$T/tree/$path"
        [ "$owner" = root ] || chown "$owner" "$T/tree/$path" # before chmod: a change of owner drops setgid
        chmod "$mode" "$T/tree/$path"
        set_record "$T/tree/$path" "$record"
        touch -m -d "@$OLD" "$T/tree/$path"
    done
    [ "$owner" = root ] || chown "$owner" "$T/tree" "$T/tree/sub"
    touch -m -d "@$OLD" "$T/tree/sub" "$T/tree"
}

times_only_files()
{
    local row
    for row in "${TIMES_ONLY_FILES[@]}"; do printf 'tree/%s ' "${row%% *}"; done
}

for as in root nobody; do
    for um in 000 002; do
        begin "3 times only as $as, umask $um: -p TREE -s keeps modes and records"
        times_only_fixture "$([ "$as" = root ] && echo root || echo nobody:nogroup)"
        from=$(date +%s)
        AS=$as UMASK=$um check_run "$(times_only_files)" "$from..$((from + 30))" -p "$T/tree" -s

        begin "3 times only as $as, umask $um: -o 60 keeps modes and records"
        times_only_fixture "$([ "$as" = root ] && echo root || echo nobody:nogroup)"
        AS=$as UMASK=$um check_run "$(times_only_files)" +60 -p "$T/tree" -s -o 60
    done
done

# ======================================================================================================
# 4. A full file system: times need no space, so they are set and no record is lost.
# ======================================================================================================
full_fixture()
{
    local owner="$1" n
    mkdir -p "$T/full"
    mount -t tmpfs -o size=256k,nr_inodes=16,mode=755 qvtouch-full "$T/full"
    [ "$owner" = root ] || chown "$owner" "$T/full"
    local row path mode record
    for row in "a.txt 0644 0x22\\0" "b.txt 0444 0x27" "c.txt 0600 @samba-v3.bin" "d.txt 0400 @samba-v5.bin" \
        "e.txt 0444 -"; do
        read -r path mode record <<<"$row"
        make_file "$T/full/$path"
        [ "$owner" = root ] || chown "$owner" "$T/full/$path"
        chmod "$mode" "$T/full/$path"
        set_record "$T/full/$path" "$record"
    done
    # Every inode, every block and the room for extended attributes: no record can grow or be written anew.
    for ((n = 0; n < 100; n++)); do : 2>/dev/null >"$T/full/filler-$n" || break; done
    dd if=/dev/urandom of="$T/full/filler-0" bs=4k 2>/dev/null
    local size=512 i=0
    while [ "$size" -ge 1 ] && [ "$i" -lt 1000 ]; do
        setfattr -n "user.f$((i++))" -v "0x$(printf "%0$((size * 2))d" 0)" "$T/full/filler-0" 2>/dev/null ||
            size=$((size / 2))
    done
    [ "$owner" = root ] || chown -R "$owner" "$T/full"
    find "$T/full" -type f -exec touch -m -d "@$OLD" {} +
    touch -m -d "@$OLD" "$T/full"
    if setfattr -n user.DOSATTRIB -v 0x3078323000 "$T/full/e.txt" 2>/dev/null; then
        setfattr -x user.DOSATTRIB "$T/full/e.txt"
        fail "the file system is not full: a record could still be written"
    fi
    if [ "$(stat -f -c %a "$T/full")" -ne 0 ]; then
        fail "the file system is not full: $(stat -f -c %a "$T/full") blocks free"
    fi
}

# Before Linux 6.6 tmpfs keeps no user extended attributes: there is no full file system with records to try.
mkdir -p "$WORK/probe"
mount -t tmpfs -o size=64k qvtouch-probe "$WORK/probe"
: >"$WORK/probe/f"
tmpfs_records=yes
setfattr -n user.DOSATTRIB -v 0x3078 "$WORK/probe/f" 2>/dev/null || tmpfs_records=no
umount "$WORK/probe"
[ "$tmpfs_records" = yes ] || echo "SKIP [4 full file system]: tmpfs keeps no user extended attributes here"

for as in root nobody; do
    [ "$tmpfs_records" = yes ] || break
    begin "4 full file system as $as: times set, records kept"
    full_fixture "$([ "$as" = root ] && echo root || echo nobody:nogroup)"
    files=$(cd "$T" && find full -type f | sort | tr '\n' ' ')
    AS=$as check_run "$files" "=$TARGET.000000000" -p "$T/full" -s "${SET[@]}"
    AS=$as check_run "$files" +60 -p "$T/full" -s -o 60
    umount "$T/full"
done

# ======================================================================================================
# 5. Bad values are command-line errors: exit 1, nothing touched. -o 0 shifts by nothing.
# ======================================================================================================
bad_values_fixture()
{
    make_file "$T/tree/a.txt" "@$OLD.123456789"
    make_file "$T/tree/sub/b.txt" "@$OLD.987654321"
    touch -m -d "@$OLD" "$T/tree/sub" "$T/tree"
}

check_bad_value()
{
    begin "5 bad value: $*$([ "$TZ" = UTC ] || echo " (TZ=$TZ)")"
    bad_values_fixture
    snapshot "$T" >"$WORK/out/before"
    run root "$T" -p "$T/tree" -s "$@"
    snapshot "$T" >"$WORK/out/after"
    [ "$rc" -eq 1 ] || fail "exit code $rc, want 1"
    [ ! -s "$OUT" ] || fail "printed on stdout: $(head -c 300 "$OUT" | tr '\n' '|')"
    grep -q "Usage: qvtouch" "$ERR" || fail "no usage text on stderr: $(head -c 300 "$ERR" | tr '\n' '|')"
    CHANGED="" HOW="" expect_after "$WORK/out/before" "$WORK/out/after"
}

check_bad_value -o abc
check_bad_value -o 0x10
check_bad_value -o 12abc
check_bad_value -o 1.5
check_bad_value -o ""
check_bad_value -d 2021-02-30
check_bad_value -d 2021-02-30 -t 14:30
check_bad_value -d "2021-07-15 junk" -t 14:30
check_bad_value -t 25:00
check_bad_value -t 14:60
check_bad_value -d 2021-07-15 -t 25:00
TZ=Europe/Berlin check_bad_value -d 2021-03-28 -t 02:30 # a local time that does not exist that day

begin "5 -o 0 shifts by nothing"
bad_values_fixture
check_run "" "" -p "$T/tree" -s -o 0
check_run "" "" -p "$T/tree" -s -o -0

# ======================================================================================================
# 6. Failures are said: one line on stderr per failure, naming the path, and exit code 2.
# ======================================================================================================
failures_fixture()
{
    make_file "$T/tree/mine.txt"
    make_file "$T/tree/sub/mine2.txt"
    make_file "$T/tree/roots.txt" # another user's file: its times cannot be changed by nobody
    make_file "$T/tree/locked/inner.txt"
    chown -R nobody:nogroup "$T/tree"
    chown root:root "$T/tree/roots.txt" "$T/tree/locked" "$T/tree/locked/inner.txt"
    chmod 700 "$T/tree/locked" # a folder nobody cannot read
    find "$T/tree" -exec touch -h -m -d "@$OLD" {} +
}

for how in "=$TARGET.000000000 ${SET[*]}" "+60 -o 60"; do
    # shellcheck disable=SC2086 # the options are words
    set -- $how
    shift
    begin "6 failures are said: qvtouch -p TREE -s $*"
    failures_fixture
    snapshot "$T" >"$WORK/out/before"
    run nobody "$T" -p "$T/tree" -s "$@"
    snapshot "$T" >"$WORK/out/after"
    CHANGED="tree/mine.txt tree/sub/mine2.txt" HOW=${how%% *} expect_after "$WORK/out/before" "$WORK/out/after"
    [ "$rc" -eq 2 ] || fail "exit code $rc, want 2"
    [ ! -s "$OUT" ] || fail "printed on stdout: $(head -c 300 "$OUT" | tr '\n' '|')"
    lines=$(wc -l <"$ERR")
    [ "$lines" -eq 2 ] || fail "$lines lines on stderr, want 2 (one per failure): $(head -c 400 "$ERR" | tr '\n' '|')"
    grep -qF "$T/tree/roots.txt" "$ERR" || fail "no line names the file that could not be changed"
    grep -F "$T/tree/locked" "$ERR" | grep -qvF inner.txt || fail "no line names the folder that could not be read"
done

begin "6 a complete run as nobody says nothing"
make_file "$T/tree/mine.txt"
make_file "$T/tree/sub/mine2.txt"
chown -R nobody:nogroup "$T/tree"
AS=nobody check_run "tree/mine.txt tree/sub/mine2.txt" "=$TARGET.000000000" -p "$T/tree" -s "${SET[@]}"

# ======================================================================================================
# 7. Precision: shifts keep every nanosecond; the ends of the time range saturate, never wrap.
# ======================================================================================================
begin "7 precision: -o 60 then -o -60 gives back the nanoseconds"
mkdir -p "$T/tree"
: >"$T/tree/a.txt"
touch -m -d "2020-01-01 00:00:00.123456789" "$T/tree/a.txt"
touch -a -d "2019-06-01 12:00:00.987654321" "$T/tree/a.txt"
check_run "tree/a.txt" "=1577836860.123456789" -p "$T/tree" -o 60
check_run "tree/a.txt" "=1577836800.123456789" -p "$T/tree" -o -60
atime=$(stat -c %.9X "$T/tree/a.txt")
[ "$atime" = "1559390400.987654321" ] || fail "access time $atime, want 1559390400.987654321 (untouched)"

mkdir -p "$WORK/tmpfs"
mount -t tmpfs -o size=1m qvtouch-times "$WORK/tmpfs"
# where           start          offset
FAR_TIMES=(
    "scratch        @9223372036    2147483647"
    "scratch        @99999999999   2147483647" # the file system's own largest time (it clamps the start)
    "tmpfs          @9223372036    2147483647"
    "tmpfs          @-9223372036   -2147483647"
)
for row in "${FAR_TIMES[@]}"; do
    read -r where start offset <<<"$row"
    begin "7 far times on $where: $start shifted by $offset does not wrap"
    dir="$T/tree"
    [ "$where" = tmpfs ] && dir="$WORK/tmpfs/$case_number"
    mkdir -p "$dir"
    : >"$dir/far.txt"
    touch -m -d "$start" "$dir/far.txt"
    was=$(stat -c %.9Y "$dir/far.txt")
    run root "$dir" -p "$dir" -o "$offset"
    now=$(stat -c %.9Y "$dir/far.txt")
    [ "$rc" -eq 255 ] || [ "$rc" -eq 2 ] || fail "exit code $rc, want 255 (or 2 when the file system clamped)"
    if [ "$offset" -gt 0 ]; then
        [ "${now%.*}" -ge "${was%.*}" ] || fail "modification time $now went back from $was"
    else
        [ "${now%.*}" -le "${was%.*}" ] || fail "modification time $now went forward from $was"
    fi
done
umount "$WORK/tmpfs"

# ======================================================================================================
# 8. A value that names a folder is that folder, whatever characters its name holds.
# ======================================================================================================
# folder     decoy folders  (the names the value could be split into or trimmed to)
ODD_FOLDERS=(
    'a;b       a b'
    'x\        x'
    'c;*.txt   c'
)
for row in "${ODD_FOLDERS[@]}"; do
    read -r folder decoys <<<"$row"
    for value in "$folder" "ABS/$folder"; do
        begin "8 -p '$value' touches only the folder '$folder'"
        make_file "$T/$folder/in.doc"
        for d in $decoys; do make_file "$T/$d/$d.txt"; done
        check_run "$folder/in.doc" "=$TARGET.000000000" -p "${value/ABS/$T}" "${SET[@]}"
    done
done

# 9. A start folder swapped for a link during the run cannot be timed from a script: the unit tests cover
#    it through the platform layer's fault seam.

finish safety
