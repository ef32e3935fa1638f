#!/usr/bin/env bash
# Runs one command on a throwaway virtual machine whose kernel has the drivers of the file systems that
# keep DOS attributes themselves (vfat, exfat, ntfs3, FUSE for ntfs-3g, cifs), which this machine's kernel
# may lack. The guest is QEMU with plain emulation (no KVM needed): a Debian 6.12 kernel and a small
# initramfs (busybox and the modules) that mounts this machine's root read-only over virtio-9p, chroots
# into it and runs the command there with this machine's programs and libraries. /tmp in the guest is the
# guest's own tmpfs (disk images, FIFOs and sockets live there: 9p refuses special files and keeps whole
# seconds only), except the folder of this machine's /tmp the command runs in, if any; a writable folder
# of this machine is shared at the same path for results.
#
#   tests/fs/vm.sh run [--share DIR] [--timeout SECONDS] -- CMD [ARG...]
#       Boots, runs CMD in the current folder (as a path of this machine) with QVTOUCH_VM=1 and
#       QVTOUCH_VM_SHARE set to the writable folder (DIR, else a fresh temporary folder that is removed
#       afterwards), powers off and exits with CMD's exit status. 125 when the machine could not run CMD.
#   tests/fs/vm.sh fetch
#       Looks for the newest kernel package again and unpacks it into the cache if it is new.
#
# The kernel package is fetched with apt-get under a private configuration (its own sources list and
# state, never the system's) and unpacked, never installed. Kernel and initramfs are cached outside the
# source tree: $QVTOUCH_VM_CACHE, else /var/cache/qvtouch-vm as root, else ~/.cache/qvtouch-vm.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
if [ -n "${QVTOUCH_VM_CACHE:-}" ]; then
    cache=$QVTOUCH_VM_CACHE
elif [ "$(id -u)" -eq 0 ]; then
    cache=/var/cache/qvtouch-vm
else
    cache=${XDG_CACHE_HOME:-$HOME/.cache}/qvtouch-vm
fi
suite=bookworm-backports
mirror=${QVTOUCH_VM_MIRROR:-http://deb.debian.org/debian}

# Modules the guest loads, with their dependencies: the 9p root, the file systems under test, loop
# devices for their images, the character sets vfat names need, and the ciphers SMB 3 signs and seals with.
modules=(9p 9pnet_virtio vfat exfat ntfs3 cifs loop nls_ascii nls_cp437 nls_utf8 nls_iso8859-1
         gcm ccm cmac ghash-generic)

die()
{
    echo "vm.sh: $*" >&2
    exit 125
}

# Newest unpacked kernel in the cache ("" when none).
cached_kernel()
{
    local k
    k=$(ls -1 "$cache/kernel" 2>/dev/null | sort -V | tail -n 1)
    if [ -n "$k" ] && [ -f "$cache/kernel/$k/vmlinuz" ] && [ -f "$cache/kernel/$k/ready" ]; then
        echo "$k"
    fi
}

# shellcheck source=tools/private-apt.sh
. "$here/../../tools/private-apt.sh"

# The one archive the kernel comes from.
backports_entries()
{
    echo "deb $mirror $suite main" >"$1/sources.list"
}

# Asks the backports suite for the newest generic 6.12 kernel and unpacks it into the cache.
fetch_kernel()
{
    mkdir -p "$cache/kernel"
    private_apt "$cache/apt" backports_entries || die "apt-get update failed"
    local pkg
    pkg=$(apt-cache search --names-only '^linux-image-6\.12\.[0-9]+\+deb12[.0-9]*-amd64$' | awk '{print $1}' |
        sort -V | tail -n 1)
    [ -n "$pkg" ] || die "no linux-image-6.12.*-amd64 package in $suite"
    local version=${pkg#linux-image-}
    if [ -f "$cache/kernel/$version/ready" ]; then
        return
    fi
    echo "vm.sh: fetching $pkg" >&2
    local tmp
    tmp=$(mktemp -d "$cache/kernel/.fetch-XXXXXX")
    (cd "$tmp" && apt-get download -q "$pkg" >"$tmp/download.log" 2>&1) ||
        { cat "$tmp/download.log" >&2; rm -rf "$tmp"; die "apt-get download $pkg failed"; }
    mkdir "$tmp/root"
    dpkg-deb -x "$tmp"/*.deb "$tmp/root"
    rm -rf "${cache:?}/kernel/$version"
    mkdir -p "$cache/kernel/$version"
    mv "$tmp/root/boot/vmlinuz-$version" "$cache/kernel/$version/vmlinuz"
    mkdir -p "$cache/kernel/$version/lib"
    mv "$tmp/root/lib/modules" "$cache/kernel/$version/lib/modules"
    rm -rf "$tmp"
    depmod -b "$cache/kernel/$version" "$version"
    touch "$cache/kernel/$version/ready"
    # Older kernels and their initramfs images are no longer used.
    local old
    for old in "$cache"/kernel/*; do
        [ "$(basename "$old")" = "$version" ] || rm -rf "$old"
    done
    rm -f "$cache"/initramfs-*.cpio.gz
}

# The guest's /init: mounts, loads the modules, chroots into this machine's root to run the command
# written to the share, leaves its exit status there and powers off.
init_script()
{
    cat <<'EOF'
#!/bin/busybox sh
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
while read -r m; do
    insmod "/modules/$m" || echo "init: could not load $m" >&2
done </modules/order
tag() { sed -n "s/.*qvtouch.$1=\([^ ]*\).*/\1/p" /proc/cmdline; }
share=$(tag share)
keep=$(tag keep)
status=125
mkdir -p /root /results
if ! mount -t 9p -o trans=virtio,version=9p2000.L,msize=512000,cache=loose,ro hostroot /root; then
    echo "init: could not mount the host root" >&2
elif ! mount -t 9p -o trans=virtio,version=9p2000.L,msize=512000 results /results; then
    echo "init: could not mount the results share" >&2
else
    # The guest's /tmp is its own; a folder of the host's /tmp that the command works in stays visible.
    if [ -n "$keep" ]; then
        mkdir -p /hosttmp
        mount --bind /root/tmp /hosttmp
    fi
    mount -t tmpfs -o mode=1777 tmpfs /root/tmp
    if [ -n "$keep" ] && [ -d "/hosttmp/$keep" ]; then
        mkdir -p "/root/tmp/$keep"
        mount --bind "/hosttmp/$keep" "/root/tmp/$keep"
    fi
    mount -t devtmpfs devtmpfs /root/dev
    mkdir -p /root/dev/pts /root/dev/shm
    mount -t devpts devpts /root/dev/pts
    mount -t tmpfs -o mode=1777 tmpfs /root/dev/shm
    mount -t proc proc /root/proc
    mount -t sysfs sysfs /root/sys
    mount -t tmpfs -o mode=755 tmpfs /root/run
    mkdir -p "/root$share"
    mount --bind /results "/root$share"
    ip link set lo up
    chroot /root /bin/sh "$share/.vm-command" </dev/null
    status=$?
    sync
    echo "$status" >/results/.vm-status
    umount "/root$share"
fi
sync
umount /results 2>/dev/null
poweroff -f
EOF
}

# Builds the initramfs for kernel $1 unless the cache has one for the same kernel, modules and init.
initramfs()
{
    local version=$1 kdir=$cache/kernel/$1
    local key
    key=$( (echo "$version ${modules[*]}"; init_script; sha256sum /usr/bin/busybox) | sha256sum | cut -c1-16)
    local image=$cache/initramfs-$key.cpio.gz
    if [ -f "$image" ]; then
        echo "$image"
        return
    fi
    local tmp
    tmp=$(mktemp -d "$cache/.initramfs-XXXXXX")
    mkdir -p "$tmp/root/bin" "$tmp/root/modules" "$tmp/root/proc" "$tmp/root/sys" "$tmp/root/dev"
    cp /usr/bin/busybox "$tmp/root/bin/busybox"
    local applet
    for applet in $(/usr/bin/busybox --list); do
        [ "$applet" = busybox ] || ln -s busybox "$tmp/root/bin/$applet"
    done
    init_script >"$tmp/root/init"
    chmod 755 "$tmp/root/init"
    # Dependencies first, each module once, in the order modprobe would load them.
    local m line path name
    : >"$tmp/root/modules/order"
    for m in "${modules[@]}"; do
        modprobe -d "$kdir" -S "$version" --show-depends "$m" >"$tmp/deps" ||
            die "module $m is not in kernel $version"
        while read -r line; do
            case $line in
                builtin*) continue ;;
                insmod*) ;;
                *) die "unexpected modprobe output: $line" ;;
            esac
            path=$(echo "$line" | awk '{print $2}')
            name=$(basename "$path")
            name=${name%.xz}
            grep -qxF "$name" "$tmp/root/modules/order" && continue
            case $path in
                *.xz) xz -dc "$path" >"$tmp/root/modules/$name" ;;
                *) cp "$path" "$tmp/root/modules/$name" ;;
            esac
            echo "$name" >>"$tmp/root/modules/order"
        done <"$tmp/deps"
    done
    (cd "$tmp/root" && find . | LC_ALL=C sort | cpio -o -H newc --quiet | gzip -1) >"$tmp/image"
    mv "$tmp/image" "$image"
    rm -rf "$tmp"
    echo "$image"
}

run()
{
    local share="" timeout=${QVTOUCH_VM_TIMEOUT:-900}
    while [ $# -gt 0 ]; do
        case $1 in
            --share) share=$2; shift 2 ;;
            --timeout) timeout=$2; shift 2 ;;
            --) shift; break ;;
            *) die "unknown option $1" ;;
        esac
    done
    [ $# -gt 0 ] || die "no command given"
    command -v qemu-system-x86_64 >/dev/null || die "qemu-system-x86_64 is not installed (tools/deps.sh)"
    [ -x /usr/bin/busybox ] || die "busybox is not installed (tools/deps.sh)"

    mkdir -p "$cache"
    local version image
    # One run at a time prepares the cache; the others wait and then use what it made.
    exec 9>"$cache/.lock"
    flock 9
    version=$(cached_kernel)
    if [ -z "$version" ]; then
        fetch_kernel
        version=$(cached_kernel)
    fi
    [ -n "$version" ] || die "no kernel"
    image=$(initramfs "$version")
    exec 9>&-

    local own_share=""
    if [ -z "$share" ]; then
        share=$(mktemp -d /tmp/qvtouch-vm-XXXXXX)
        own_share=$share
    fi
    share=$(realpath "$share")
    case $share in
        *[[:space:]]*) die "the share's path must not contain blanks: $share" ;;
    esac
    rm -f "$share/.vm-status"
    # A command that works below the host's /tmp (a clone there) keeps that folder in the guest.
    local keep=""
    case $PWD/ in
        /tmp/?*/*)
            keep=${PWD#/tmp/}
            keep=${keep%%/*}
            case $keep in
                *[[:space:]]*) die "the current folder's path must not contain blanks: $PWD" ;;
            esac
            ;;
    esac
    # The command as a script of its own: every word quoted, run in the current folder.
    {
        echo "export QVTOUCH_VM=1 QVTOUCH_VM_SHARE=$(printf '%q' "$share") HOME=/tmp TMPDIR=/tmp"
        echo "export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"
        # The tests' own settings (QVTOUCH_*) and the time zone travel along.
        local var
        for var in $(compgen -e | grep -E '^(QVTOUCH_[A-Z0-9_]+|TZ)$' | grep -v -E '^QVTOUCH_VM_'); do
            echo "export $var=$(printf '%q' "${!var}")"
        done
        printf 'cd %q || exit 125\nexec' "$PWD"
        printf ' %q' "$@"
        echo
    } >"$share/.vm-command"

    local rc=0
    timeout --foreground -k 10 "$timeout" \
        qemu-system-x86_64 -accel tcg -cpu max -smp 1 -m 1024 -nodefaults -display none -serial stdio \
        -no-reboot -kernel "$cache/kernel/$version/vmlinuz" -initrd "$image" \
        -append "console=ttyS0 quiet panic=-1 rdinit=/init qvtouch.share=$share${keep:+ qvtouch.keep=$keep}" \
        -virtfs local,path=/,mount_tag=hostroot,security_model=none,readonly=on,multidevs=remap \
        -virtfs local,path="$share",mount_tag=results,security_model=none,multidevs=remap \
        </dev/null | tr -d '\r' || rc=$?
    local status=125
    if [ -f "$share/.vm-status" ]; then
        status=$(cat "$share/.vm-status")
    elif [ "$rc" -eq 124 ]; then
        echo "vm.sh: the virtual machine did not finish within $timeout s" >&2
    else
        echo "vm.sh: the virtual machine stopped without running the command (qemu exit code $rc)" >&2
    fi
    rm -f "$share/.vm-command" "$share/.vm-status"
    [ -z "$own_share" ] || rm -rf "$own_share"
    return "$status"
}

case ${1:-} in
    run) shift; run "$@" ;;
    fetch)
        mkdir -p "$cache"
        exec 9>"$cache/.lock"
        flock 9
        fetch_kernel
        echo "kernel: $(cached_kernel)"
        ;;
    *) die "usage: vm.sh run [--share DIR] [--timeout SECONDS] -- CMD [ARG...] | vm.sh fetch" ;;
esac
