#!/usr/bin/env bash
# Runs inside the virtual machine of vm.sh (root, /tmp a tmpfs of the guest): for each of vfat, exfat,
# ntfs3, ntfs-3g and cifs makes a fresh file system, runs the acceptance tests of fs_test on it and the
# unattended mode of qvtouch end to end, and prints one line per file system with what passed. Exits 0
# only when everything passed on every file system.
#
# Usage: guest_fs.sh path/to/fs_test path/to/qvtouch [TYPE...]
#
# A file system lives in /tmp/qvtouch-fs/<type>: img (the image), mnt (where it is mounted); for cifs,
# share (the server's folder on the guest's tmpfs), samba (smbd's configuration and state).
set -uo pipefail

base=/tmp/qvtouch-fs
all_types=(vfat exfat ntfs3 ntfs-3g cifs)
smb_password=qvtouch-test

# The command that mounts file system $1 (the image or the share already made) on its mnt folder.
mount_command()
{
    local d=$base/$1
    case $1 in
        vfat) echo "mount -t vfat -o loop,tz=UTC,iocharset=utf8 $d/img $d/mnt" ;;
        exfat) echo "mount -t exfat -o loop,time_offset=0 $d/img $d/mnt" ;;
        ntfs3) echo "mount -t ntfs3 -o loop $d/img $d/mnt" ;;
        ntfs-3g) echo "ntfs-3g $d/img $d/mnt" ;;
        cifs) echo "mount -t cifs //127.0.0.1/share $d/mnt -o vers=3.1.1,username=root,password=$smb_password" ;;
    esac
}

# Starts smbd on 127.0.0.1 with every folder it uses below $1, serving $1/share as "share" with DOS
# attributes kept in user.DOSATTRIB; root is its one user.
start_samba()
{
    local s=$1/samba
    mkdir -p "$1/share" "$s/lock" "$s/state" "$s/cache" "$s/pid" "$s/private" "$s/ncalrpc" "$s/log"
    cat >"$s/smb.conf" <<EOF
[global]
    server role = standalone server
    interfaces = lo
    bind interfaces only = yes
    smb ports = 445
    disable netbios = yes
    server min protocol = SMB3
    load printers = no
    printcap name = /dev/null
    disable spoolss = yes
    lock directory = $s/lock
    state directory = $s/state
    cache directory = $s/cache
    pid directory = $s/pid
    private dir = $s/private
    ncalrpc dir = $s/ncalrpc
    binddns dir = $s/private
    log file = $s/log/%m.log
    passdb backend = tdbsam:$s/private/passdb.tdb
    panic action = /bin/true
[share]
    path = $1/share
    read only = no
    store dos attributes = yes
    # Samba marks dot-names hidden by default; the client is to see what was stored, nothing else.
    hide dot files = no
    map archive = no
    map hidden = no
    map system = no
    map readonly = no
    create mask = 0644
EOF
    printf '%s\n%s\n' "$smb_password" "$smb_password" | smbpasswd -c "$s/smb.conf" -s -a root -D 0 >/dev/null ||
        return 1
    smbd -s "$s/smb.conf" -D -l "$s/log" || return 1
    local i
    for i in $(seq 100); do
        (exec 3<>/dev/tcp/127.0.0.1/445) 2>/dev/null && return 0
        sleep 0.2
    done
    echo "smbd did not answer" >&2
    return 1
}

stop_samba()
{
    local pidfile=$1/samba/pid/smbd.pid
    [ -f "$pidfile" ] || return 0
    local pid
    pid=$(cat "$pidfile")
    kill "$pid" 2>/dev/null
    local i
    for i in $(seq 50); do
        kill -0 "$pid" 2>/dev/null || return 0
        sleep 0.1
    done
}

# Makes a fresh file system of type $1 and mounts it on $base/$1/mnt.
make_fs()
{
    local d=$base/$1
    teardown_fs "$1"
    rm -rf "$d"
    mkdir -p "$d/mnt"
    case $1 in
        vfat) truncate -s 64M "$d/img" && mkfs.vfat -F 32 "$d/img" >/dev/null ;;
        exfat) truncate -s 64M "$d/img" && mkfs.exfat "$d/img" >/dev/null ;;
        ntfs3 | ntfs-3g) truncate -s 64M "$d/img" && mkfs.ntfs -F -Q -q "$d/img" ;;
        cifs) start_samba "$d" ;;
    esac || return 1
    $(mount_command "$1")
}

teardown_fs()
{
    local d=$base/$1
    mountpoint -q "$d/mnt" 2>/dev/null && umount "$d/mnt"
    [ "$1" != cifs ] || stop_samba "$d"
    return 0
}

# The FAT attribute byte of a file on vfat or exfat, read with FAT_IOCTL_GET_ATTRIBUTES.
fat_attributes()
{
    perl -e 'open(my $f, "<", $ARGV[0]) or die "$ARGV[0]: $!\n"; my $b = pack("L", 0);
             ioctl($f, 0x80047210, $b) or die "ioctl: $!\n"; printf("0x%08x\n", unpack("L", $b));' "$1"
}

# Sets the FAT attribute byte of a file on vfat or exfat with FAT_IOCTL_SET_ATTRIBUTES.
set_fat_attributes()
{
    perl -e 'open(my $f, "<", $ARGV[0]) or die "$ARGV[0]: $!\n"; my $b = pack("L", hex($ARGV[1]));
             ioctl($f, 0x40047211, $b) or die "ioctl: $!\n";' "$1" "$2"
}

# A u32 little-endian extended attribute as 0x...
xattr_u32()
{
    getfattr --absolute-names -e hex -n "$2" "$1" 2>/dev/null |
        sed -n 's/^[^=]*=0x\(..\)\(..\)\(..\)\(..\)$/0x\4\3\2\1/p'
}

# The file's attributes in the native store of file system $1, as 0x... (0x20-style bits).
native_attributes()
{
    case $1 in
        vfat | exfat) fat_attributes "$2" ;;
        ntfs3 | ntfs-3g) xattr_u32 "$2" system.ntfs_attrib ;;
        cifs) xattr_u32 "$2" user.cifs.dosattrib ;;
    esac
}

# Sets read-only, hidden, system and archive natively.
set_native_attributes()
{
    local le
    le=$(printf '%08x' "$(($3))" | sed 's/\(..\)\(..\)\(..\)\(..\)/0x\4\3\2\1/')
    case $1 in
        vfat | exfat) set_fat_attributes "$2" "$3" ;;
        ntfs3 | ntfs-3g) setfattr -n system.ntfs_attrib -v "$le" "$2" ;;
        cifs) setfattr -n user.cifs.dosattrib -v "$le" "$2" ;;
    esac
}

e2e_passed=0
e2e_failed=()
check()
{
    local name=$1
    shift
    if "$@"; then
        e2e_passed=$((e2e_passed + 1))
    else
        e2e_failed+=("$name")
    fi
}

# Runs qvtouch without a display in UTC; expects exit code $1, then the arguments.
# Leaves its standard error in $out/stderr.
run_qvtouch()
{
    local want=$1
    shift
    TZ=UTC LANG=C.UTF-8 HOME=$out/home "$qvtouch" "$@" >"$out/stdout" 2>"$out/stderr"
    local rc=$?
    [ "$rc" -eq "$want" ] && [ ! -s "$out/stdout" ] && return 0
    echo "  qvtouch $* gave exit code $rc (expected $want): $(head -c 300 "$out/stderr")" >&2
    return 1
}

mtimes_are()
{
    local f
    for f in "$mnt/a.txt" "$mnt/sub/b.txt" "$mnt/.dot"; do
        [ "$(stat -c %Y "$f")" = "$1" ] || { echo "  $f: mtime $(stat -c %Y "$f"), expected $1" >&2; return 1; }
    done
}

stderr_lines() { [ "$(wc -l <"$out/stderr")" -eq "$1" ] || { cat "$out/stderr" >&2; return 1; }; }

attributes_unchanged()
{
    [ "$(native_attributes "$fs" "$mnt/a.txt")" = "$attrs_a" ] &&
        [ "$(native_attributes "$fs" "$mnt/sub/b.txt")" = "$attrs_b" ] ||
        { echo "  native attributes changed by a time change" >&2; return 1; }
}

no_foreign_xattr()
{
    local f found=""
    for f in "$mnt/a.txt" "$mnt/sub/b.txt" "$mnt/.dot"; do
        found+=$(getfattr --absolute-names -d -m '^user\.' "$f" 2>/dev/null | grep -v '^user\.cifs\.' |
            grep '^user\.')
    done
    [ -z "$found" ] || { echo "  extended attributes left behind: $found" >&2; return 1; }
}

# The unattended mode on the mounted file system $fs: dates set and stored as the file system can
# (a time it stores differently is reported), a shift, the native attributes left alone.
unattended_e2e()
{
    mnt=$base/$fs/mnt
    out=$base/$fs/e2e
    mkdir -p "$out/home" "$mnt/sub"
    : >"$mnt/a.txt"
    : >"$mnt/sub/b.txt"
    : >"$mnt/.dot"
    set_native_attributes "$fs" "$mnt/a.txt" 0x27
    set_native_attributes "$fs" "$mnt/sub/b.txt" 0x02
    attrs_a=$(native_attributes "$fs" "$mnt/a.txt")
    attrs_b=$(native_attributes "$fs" "$mnt/sub/b.txt")
    check "native attributes set up" eval '[ $((${attrs_a:-0} & 0x27)) = $((0x27)) ] && [ $((${attrs_b:-0} & 0x27)) = 2 ]'

    # 2021-03-04 14:30:00 UTC: an even second every file system keeps.
    check "date and time" run_qvtouch 255 -p "$mnt" -s -d 2021-03-04 -t 14:30:00
    check "date stored" mtimes_are 1614868200
    # An odd second: vfat keeps 2-second steps; a time rounded down to its step is no failure.
    check "odd second" run_qvtouch 255 -p "$mnt" -s -d 2021-03-04 -t 14:30:01
    if [ "$fs" = vfat ]; then
        check "odd second rounded down" mtimes_are 1614868200
    else
        check "odd second stored" mtimes_are 1614868201
        check "back to the even second" run_qvtouch 255 -p "$mnt" -s -d 2021-03-04 -t 14:30:00
    fi
    # Before 1980: FAT and exFAT cannot keep it: each file keeps its time and the run says so, one line
    # each. NTFS and SMB keep it, but nothing before 1601.
    case $fs in
        vfat | exfat)
            check "1970 refused" run_qvtouch 2 -p "$mnt" -s -d 1970-01-02 -t 00:00:00
            check "one line per file" stderr_lines 3
            check "1970 not written" mtimes_are 1614868200
            ;;
        *)
            check "1600 refused" run_qvtouch 2 -p "$mnt" -s -d 1600-06-01 -t 00:00:00
            check "one line per file" stderr_lines 3
            check "1600 not written" mtimes_are 1614868200
            check "1970" run_qvtouch 255 -p "$mnt" -s -d 1970-01-02 -t 00:00:00
            check "1970 stored" mtimes_are 86400
            ;;
    esac
    check "reset" run_qvtouch 255 -p "$mnt" -s -d 2021-03-04 -t 14:30:00
    check "shift by an hour" run_qvtouch 255 -p "$mnt" -s -o 3600
    check "shift stored" mtimes_are 1614871800
    check "only the top folder" run_qvtouch 255 -p "$mnt/*.txt" -o -3600
    check "sub left alone" eval '[ "$(stat -c %Y "$mnt/sub/b.txt")" = 1614871800 ] && [ "$(stat -c %Y "$mnt/a.txt")" = 1614868200 ]'
    check "attributes unchanged" attributes_unchanged
    check "no foreign extended attribute" no_foreign_xattr
}

run_one()
{
    fs=$1
    local d=$base/$fs
    if ! make_fs "$fs" >"$base/$fs.setup.log" 2>&1; then
        echo "$fs: could not make and mount the file system: $(tail -n 3 "$base/$fs.setup.log" | tr '\n' ' ')"
        overall=1
        return
    fi
    local remount="umount $d/mnt && $(mount_command "$fs")"
    local log=$base/$fs.fs_test.log
    mkdir -p "$d/mnt/gtest"
    QVTOUCH_FS_DIR=$d/mnt/gtest QVTOUCH_FS_TYPE=$fs QVTOUCH_FS_REMOUNT=$remount QVTOUCH_FS_SERVER_DIR=$d/share/gtest \
        "$fs_test" --gtest_color=no >"$log" 2>&1
    local ok failed_tests
    ok=$(grep -c '^\[       OK \]' "$log")
    failed_tests=$(sed -n 's/^\[  FAILED  \] \([^ ]*\) (.*/\1/p' "$log" | sort -u | tr '\n' ' ')
    local failed_count
    failed_count=$(echo "$failed_tests" | wc -w)
    if [ "$ok" -eq 0 ] && [ "$failed_count" -eq 0 ]; then
        failed_tests="(fs_test did not run: $(tail -n 2 "$log" | tr '\n' ' '))"
        failed_count=1
    fi
    # A fresh file system for the end-to-end run, so that nothing fs_test left there plays a part.
    e2e_passed=0
    e2e_failed=()
    if make_fs "$fs" >>"$base/$fs.setup.log" 2>&1; then
        unattended_e2e 2>"$base/$fs.e2e.log"
    else
        e2e_failed=("setup")
    fi
    local line="$fs: fs_test $ok passed, $failed_count failed"
    [ "$failed_count" -eq 0 ] || line+=" ($failed_tests)"
    line+="; unattended $e2e_passed passed, ${#e2e_failed[@]} failed"
    if [ ${#e2e_failed[@]} -gt 0 ]; then
        line+=" ($(printf '%s, ' "${e2e_failed[@]}" | sed 's/, $//'))"
    fi
    echo "$line"
    if [ "$failed_count" -gt 0 ] || [ ${#e2e_failed[@]} -gt 0 ]; then
        overall=1
        if [ -n "${QVTOUCH_FS_VERBOSE:-}" ]; then
            grep -B2 -A12 'Failure\|FAILED  \]' "$log" | head -n 200
            cat "$base/$fs.e2e.log"
        fi
    fi
    if [ -n "${QVTOUCH_VM_SHARE:-}" ]; then
        cp "$log" "$QVTOUCH_VM_SHARE/fs_test-$fs.log" 2>/dev/null
        cp "$base/$fs.e2e.log" "$QVTOUCH_VM_SHARE/e2e-$fs.log" 2>/dev/null
    fi
    teardown_fs "$fs"
}

main()
{
    [ $# -ge 2 ] || { echo "usage: guest_fs.sh FS_TEST QVTOUCH [TYPE...]" >&2; exit 2; }
    [ "$(id -u)" -eq 0 ] || { echo "guest_fs.sh: needs root (it runs inside the virtual machine)" >&2; exit 2; }
    fs_test=$(realpath "$1")
    qvtouch=$(realpath "$2")
    shift 2
    local types=("$@")
    [ ${#types[@]} -gt 0 ] || types=("${all_types[@]}")
    mkdir -p "$base"
    overall=0
    local t
    for t in "${types[@]}"; do
        run_one "$t"
    done
    exit "$overall"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    main "$@"
fi
