#!/usr/bin/env bash
# Builds the Debian package from build/ (cpack), checks it with lintian (no error allowed), installs it into
# this machine with apt-get, uses the installed program (the unattended mode on a scratch tree, --version,
# window mode starting the window part, the manual pages, the completions), and removes it again. Needs
# root, or sudo.
set -euo pipefail
cd "$(dirname "$0")/.."
sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
tools/deps.sh
cmake -S . -B build >/dev/null
cmake --build build -j"$(nproc)"
(cd build && rm -f qvtouch_*.deb && cpack -G DEB >/dev/null)
deb=$(realpath build/qvtouch_*.deb)
echo "package: $deb"
dpkg-deb -f "$deb" Package Version Depends

# lintian prints E: for errors; warnings and notes are shown but do not fail the check.
lintian --fail-on error "$deb"

if dpkg-query -W qvtouch >/dev/null 2>&1; then
    echo "qvtouch is already installed here; not touching that installation" >&2
    exit 1
fi
trap '"${sudo[@]}" apt-get remove -y -q qvtouch >/dev/null 2>&1 || true' EXIT
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q "$deb" >/dev/null

failures=0
fail()
{
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
[ "$(command -v qvtouch)" = /usr/bin/qvtouch ] || fail "qvtouch is not /usr/bin/qvtouch: $(command -v qvtouch)"
# The command-line part links no GUI toolkit; window mode replaces it by the window part in /usr/libexec.
[ -x /usr/libexec/qvtouch/qvtouch-window ] || fail "no window part /usr/libexec/qvtouch/qvtouch-window"
! ldd /usr/bin/qvtouch | grep -E 'lib(gtk|gdk|X11|wx_gtk)' || fail "/usr/bin/qvtouch links a GUI library"
# It links the system's shared base library, so that the system's updates of it reach the program.
ldd /usr/bin/qvtouch | grep -q '^[[:space:]]*libwx_baseu-3\.2\.so\.0 => /' ||
    fail "/usr/bin/qvtouch does not link the system's libwx_baseu: $(ldd /usr/bin/qvtouch)"
exec_log=$(mktemp /tmp/qvtouch-package-exec-XXXXXX)
# (given a display that answers; without one it would say so and start nothing)
tests/install/withdisplay.sh strace -qq -e trace=execve -o "$exec_log" qvtouch >/dev/null 2>&1 || true
grep -q '^execve("/usr/libexec/qvtouch/qvtouch-window", .* = 0$' "$exec_log" ||
    fail "qvtouch without arguments did not start the window part: $(cat "$exec_log")"
rm -f "$exec_log"
version=$(env -u DISPLAY -u WAYLAND_DISPLAY qvtouch --version) || fail "--version failed"
[ "$version" = "qvtouch $(dpkg-deb -f "$deb" Version)" ] || fail "--version printed '$version'"
tree=$(mktemp -d /tmp/qvtouch-package-XXXXXX)
mkdir -p "$tree/sub" && : >"$tree/a.txt" && : >"$tree/sub/b.txt"
touch -m -d @946684800 "$tree/a.txt" "$tree/sub/b.txt"
rc=0
env -u DISPLAY -u WAYLAND_DISPLAY HOME="$tree" qvtouch -p "$tree" -s -d 2021-03-04 -t 14:30 || rc=$?
[ "$rc" -eq 255 ] || fail "the installed program's run ended with $rc, want 255"
for f in a.txt sub/b.txt; do
    [ "$(stat -c %Y "$tree/$f")" != 946684800 ] || fail "$f was not touched"
done
rm -rf "$tree"
[ "$(man -w qvtouch)" = /usr/share/man/man1/qvtouch.1.gz ] || fail "man does not find the page: $(man -w qvtouch)"
MANWIDTH=80 man qvtouch 2>/dev/null | grep -q "^EXIT STATUS" || fail "man qvtouch does not render"
[ -f /usr/share/bash-completion/completions/qvtouch ] || fail "no bash completion"
# zsh and fish find the completions in the folders the package puts them in.
scratch_home=$(mktemp -d /tmp/qvtouch-package-home-XXXXXX)
[ "$(HOME=$scratch_home zsh -fc 'autoload -Uz compinit; compinit -u -D; print -r -- $_comps[qvtouch]')" = _qvtouch ] ||
    fail "zsh does not find the completion /usr/share/zsh/vendor-completions/_qvtouch"
offers=$(HOME=$scratch_home XDG_CONFIG_HOME=$scratch_home/.config XDG_DATA_HOME=$scratch_home/.local/share \
    fish -c 'complete -C "qvtouch --list-r"') || true
[[ $offers == --list-runs$'\t'* ]] ||
    fail "fish does not find the completion /usr/share/fish/vendor_completions.d/qvtouch.fish: '$offers'"
rm -rf "$scratch_home"
[ "$(man -L de -w qvtouch)" = /usr/share/man/de/man1/qvtouch.1.gz ] ||
    fail "man does not find the German page: $(man -L de -w qvtouch)"
german_page=$(LC_ALL=de_DE.UTF-8 MANWIDTH=80 man -L de qvtouch 2>/dev/null) || true
grep -q "^EXIT-CODE" <<<"$german_page" || fail "man -L de qvtouch does not render the German page"
[ -f /usr/share/metainfo/com.example.qvtouch.metainfo.xml ] || fail "no AppStream metadata"
[ -f /usr/share/locale/de/LC_MESSAGES/qvlang.mo ] || fail "no German catalog"
[ -f /usr/share/qvtouch/qvtouch.htb ] || fail "no help book"

DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get remove -y -q qvtouch >/dev/null
trap - EXIT
[ ! -e /usr/bin/qvtouch ] || fail "/usr/bin/qvtouch is still there after the removal"
[ ! -e /usr/libexec/qvtouch ] || fail "/usr/libexec/qvtouch is still there after the removal"
[ "$failures" -eq 0 ] || exit 1
echo "the package builds, passes lintian, installs, works and is removed cleanly"
