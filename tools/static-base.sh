#!/usr/bin/env bash
# Builds the base library of wxWidgets as a static, base-only library for `qvtouch`, the command-line part,
# and prints the folder it is installed in. CMake calls it when the build is configured with
# -DTOUCH_STATIC_BASE=ON; nothing else does.
#
#   tools/static-base.sh
#
# Why anyone would: the shared base library costs every start of qvtouch about 1.5 ms before main (the
# dynamic loader binds its symbols at load time). Why it is off by default: the static copy is a convenience
# copy of a system library, so a security update of the system's library reaches qvtouch only when it is
# built again.
#
# What: the source is Debian's own source package of exactly the base library installed here, fetched and
# checked by apt (the signed archive's hashes) with Debian's patches applied, built with Debian's hardening
# flags. When the system's library is updated (a security fix), the next build finds the version changed and
# builds the new one. The result is cached outside the source tree, under the source version:
# $QVTOUCH_STATIC_CACHE, else /var/cache/qvtouch-static-base as root, else
# ${XDG_CACHE_HOME:-~/.cache}/qvtouch-static-base; a second call with the same version does nothing. It is
# built in a staging folder and renamed into place when complete, so a broken build is never taken.
#
# The source is fetched with apt-get under a private configuration (tools/private-apt.sh: deb-src entries for
# the archives the system already uses, its own lists and cache in the staging folder); nothing
# under /etc/apt is written. Needs dpkg-dev. Exits 1, with the reason on standard error, when the source
# cannot be had or does not build.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -n "${QVTOUCH_STATIC_CACHE:-}" ]; then
    cache=$QVTOUCH_STATIC_CACHE
elif [ "$(id -u)" -eq 0 ]; then
    cache=/var/cache/qvtouch-static-base
else
    cache=${XDG_CACHE_HOME:-$HOME/.cache}/qvtouch-static-base
fi
cache=$(realpath -m "$cache")
package=libwxbase3.2-1
source=$(dpkg-query -W -f='${source:Package}' "$package" 2>/dev/null) || {
    echo "static-base: $package is not installed" >&2
    exit 1
}
version=$(dpkg-query -W -f='${source:Version}' "$package")
final=$cache/$version
prefix=$final/prefix
if [ -x "$prefix/bin/wx-config" ]; then
    echo "$prefix"
    exit 0
fi
echo "static-base: building the static base library from $source $version (about three minutes on 15 cores)" >&2
mkdir -p "$cache"
out=$(mktemp -d "$cache/.stage-XXXXXX")
trap 'rm -rf "$out"' EXIT
mkdir -p "$out/source" "$out/objects"
# shellcheck source=tools/private-apt.sh
. tools/private-apt.sh
private_apt "$out/apt" system_source_entries || {
    echo "static-base: apt cannot read the source packages of the system's archives" >&2
    exit 1
}
(cd "$out/source" && apt-get source -qq "$source=$version" >&2) || {
    echo "static-base: apt cannot fetch the source package $source $version" >&2
    exit 1
}
tree=$(find "$out/source" -mindepth 1 -maxdepth 1 -type d | head -n 1)
[ -x "$tree/configure" ] || {
    echo "static-base: no configure script in the source of $source $version" >&2
    exit 1
}
# Debian's flags (optimisation, stack protector, format checks, fortify), plus position-independent code
# for qvtouch, which is a position-independent executable.
cflags="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS) -fPIC"
cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS) -fPIC"
# Only what the command-line part uses: no GUI, no network, no XML, no regular expressions. Configured for
# its final place, installed into the staging folder.
(cd "$out/objects" &&
    "$tree/configure" --prefix="$prefix" CFLAGS="$cflags" CXXFLAGS="$cxxflags" \
        --disable-gui --disable-shared --enable-unicode --with-zlib=sys --with-regex=no --without-expat \
        --without-libcurl --disable-webrequest --disable-sockets --disable-protocols --disable-url \
        --disable-fs_inet --disable-ftp --disable-http --disable-fileproto --disable-xrc \
        >"$out/configure.log" 2>&1) || {
    tail -n 20 "$out/configure.log" >&2
    echo "static-base: configure failed" >&2
    exit 1
}
(cd "$out/objects" && make -j"$(nproc)" >"$out/make.log" 2>&1 &&
    make install DESTDIR="$out/root" >>"$out/make.log" 2>&1) || {
    tail -n 20 "$out/make.log" >&2
    echo "static-base: the build failed" >&2
    exit 1
}
mkdir "$out/done"
mv "$out/root$prefix" "$out/done/prefix"
rm -rf "$final"
mv "$out/done" "$final"
echo "$prefix"
