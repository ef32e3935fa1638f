#!/usr/bin/env bash
# Builds the base library of wxWidgets as a static, base-only library for `qvtouch`, the command-line part,
# and prints the folder it is installed in (give it to CMake as TOUCH_STATIC_BASE).
#
#   tools/static-base.sh [BUILD_FOLDER]     (default build)
#
# Why: the shared base library costs every start of qvtouch about 2.5 ms before main (the dynamic loader
# binds its 4,600 symbols at load time), a third of the whole start-up. Linked statically, with the C++
# runtime, the command-line part starts in about 7 ms instead of 10.
#
# What: the source is Debian's own source package of exactly the base library installed here, fetched and
# checked by apt (the signed archive's hashes) with Debian's patches applied, built with Debian's hardening
# flags. When the system's library is updated (a security fix), the next build finds the version changed and
# builds the new one, so the static copy follows the system's. The result lies in
# BUILD_FOLDER/static-base/prefix; a second call with the same version does nothing.
#
# Needs source packages in apt's lists (tools/deps.sh enables them) and dpkg-dev. Exits 1, with the reason on
# standard error, when the source cannot be had; the build then links the shared library instead.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-build}/static-base")
package=libwxbase3.2-1
source=$(dpkg-query -W -f='${source:Package}' "$package" 2>/dev/null) || {
    echo "static-base: $package is not installed" >&2
    exit 1
}
version=$(dpkg-query -W -f='${source:Version}' "$package")
prefix="$out/prefix"
if [ -x "$prefix/bin/wx-config" ] && [ "$(cat "$prefix/.source-version" 2>/dev/null)" = "$version" ]; then
    echo "$prefix"
    exit 0
fi
echo "static-base: building the static base library from $source $version (about three minutes)" >&2
rm -rf "$out"
mkdir -p "$out/source" "$out/objects"
(cd "$out/source" && apt-get source -qq "$source=$version" >&2) || {
    echo "static-base: apt cannot fetch the source package $source $version (are source packages enabled?)" >&2
    rm -rf "$out"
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
# Only what the command-line part uses: no GUI, no network, no XML, no regular expressions.
(cd "$out/objects" &&
    "$tree/configure" --prefix="$prefix" CFLAGS="$cflags" CXXFLAGS="$cxxflags" \
        --disable-gui --disable-shared --enable-unicode --with-zlib=sys --with-regex=no --without-expat \
        --without-libcurl --disable-webrequest --disable-sockets --disable-protocols --disable-url \
        --disable-fs_inet --disable-ftp --disable-http --disable-fileproto --disable-xrc \
        >"$out/configure.log" 2>&1) || {
    echo "static-base: configure failed; see $out/configure.log" >&2
    exit 1
}
(cd "$out/objects" && make -j"$(nproc)" >"$out/make.log" 2>&1 && make install >>"$out/make.log" 2>&1) || {
    echo "static-base: the build failed; see $out/make.log" >&2
    exit 1
}
echo "$version" >"$prefix/.source-version"
echo "$prefix"
