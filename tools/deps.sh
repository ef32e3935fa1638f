#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need (the virtual machine of tests/fs too), and any
# further packages named as arguments (tools/fuzz.sh asks for its compiler this way), when any is missing,
# and generates the German and American English locales the tests run under. It changes nothing else on the
# machine: no apt source is added or enabled.
set -euo pipefail
packages=(libwxgtk3.2-dev cmake g++ make libgtest-dev xvfb xauth x11-utils attr gettext strace
          wx3.2-i18n locales desktop-file-utils man-db appstream dpkg-dev lintian xdotool
          # The completions' shells, driven by their tests; the manual page's translation.
          zsh fish po4a
          # The compiled help files of the Windows build: their compiler, and a reader for their test.
          fp-utils libchm-bin python3
          # The file-system tests in a virtual machine (tests/fs/vm.sh): the emulator, the guest's
          # initramfs and module tools, and the file systems' own tools.
          qemu-system-x86 busybox-static kmod cpio xz-utils iproute2 dosfstools exfatprogs ntfs-3g mtools
          samba cifs-utils "$@")
sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    "${sudo[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
# The translation tests run under German, the date field's tests under German and American English too.
for loc in de_DE en_US; do
    if ! locale -a 2>/dev/null | grep -qix "$loc\.utf-\?8"; then
        echo "Generating the locale $loc.UTF-8"
        grep -qx "$loc.UTF-8 UTF-8" /etc/locale.gen 2>/dev/null ||
            echo "$loc.UTF-8 UTF-8" | "${sudo[@]}" tee -a /etc/locale.gen >/dev/null
        "${sudo[@]}" locale-gen >/dev/null
    fi
done
