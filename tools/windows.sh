#!/usr/bin/env bash
# Builds, tests and packages the program for 64-bit Windows on Debian 12: mingw-w64 as the compiler, Wine to
# run the tests, Debian's wixl for the installer.
#
#   tools/windows.sh [STAGE...] [-- CMAKE_ARGUMENTS...]
#
# Stages, run in the order given (none: all four):
#   deps      installs the Debian packages that are missing and makes the cross-built libraries (wxMSW,
#             its image and XML libraries, GoogleTest) unless the cache already holds them
#   build     configures build-windows with cmake/mingw-w64-x86_64.cmake and the cached libraries, builds
#   test      runs the tests of build-windows under Wine (ctest), in a fresh private Wine prefix, with one
#             Wine server kept for the whole run and one Xvfb screen for the windows
#   package   makes build-windows/qvtouch-<version>-win64.msi and .zip and runs the installer test
#   prefix    prints the folder of the cached libraries (after deps)
# CMAKE_ARGUMENTS go to the configure step of `build` (for example -DTOUCH_WINDOWS_STANDIN=OFF).
#
# The libraries are built from Debian's own source packages: wxwidgets3.2 of exactly the version installed
# here, and expat, libpng1.6, libjpeg-turbo (which Debian strips from wx's source) and googletest, each of
# the installed version where it is installed. They are fetched with apt-get under a private configuration
# (its own sources list, state and cache, holding deb-src entries for the archives the system already
# uses): nothing under /etc/apt is written and the system's package lists are not updated for this.
# zlib is Debian's libz-mingw-w64-dev.
#
# The cache lies outside the source tree: $QVTOUCH_WIN_CACHE, else /var/cache/qvtouch-windows as root, else
# ${XDG_CACHE_HOME:-~/.cache}/qvtouch-windows. A build is kept under the wx version and the cache format
# below, with the versions it was made from; it is made again when any of them changes. It is built in a
# staging folder and renamed into place when complete, so an interrupted build is never taken for a good one.
#
# Environment: QVTOUCH_WIN_JOBS (parallel jobs, default: the usable cores), QVTOUCH_WIN_BUILD (the build
# folder, default build-windows). Exits non-zero when any stage fails; CI calls it with no argument.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)

# Raise when the way the cache is built changes, so that older caches are built again.
cache_format=1
triplet=x86_64-w64-mingw32
jobs=${QVTOUCH_WIN_JOBS:-$(nproc)}
build=$(realpath -m "${QVTOUCH_WIN_BUILD:-build-windows}")
if [ -n "${QVTOUCH_WIN_CACHE:-}" ]; then
    cache=$QVTOUCH_WIN_CACHE
elif [ "$(id -u)" -eq 0 ]; then
    cache=/var/cache/qvtouch-windows
else
    cache=${XDG_CACHE_HOME:-$HOME/.cache}/qvtouch-windows
fi
cache=$(realpath -m "$cache")
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver

die()
{
    echo "windows.sh: $*" >&2
    exit 1
}

say()
{
    echo "windows.sh: $*" >&2
}

# Seconds since the epoch with a fraction, and the time since such a moment.
now() { date +%s.%N; }
between() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.0f", b - a }'; }
since() { between "$1" "$(now)"; }

# --- deps: Debian packages ------------------------------------------------------------------------------

install_packages()
{
    local packages=(
        # the cross compiler (GCC with posix threads), its binutils and the Windows headers and libraries
        mingw-w64 gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix libz-mingw-w64-dev
        # the build: CMake, the catalogs, the source packages' unpacking
        cmake make gettext dpkg-dev
        # Wine to run the tests, an X server for the windows
        wine64 xvfb xauth
        # the installer (wixl, msiinfo), the help files (chmcmd and chmls, python3 for help/chmcontext.py,
        # chmlib's reader for their test), the resources' reader of the program test
        wixl msitools fp-utils python3 libchm-bin icoutils
        # its version names the wx source that is built (the Linux build installs it too)
        libwxbase3.2-1)
    local sudo=() missing=() p
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    for p in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        say "installing ${missing[*]}"
        "${sudo[@]}" apt-get update -q
        DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
    fi
}

# --- deps: the private apt configuration ----------------------------------------------------------------

# shellcheck source=tools/private-apt.sh
. "$repo/tools/private-apt.sh"

# Sets APT_CONFIG to a configuration of our own under the cache, with deb-src entries for the archives the
# system uses, and updates its package lists.
windows_apt()
{
    private_apt "$cache/apt" system_source_entries || die "apt-get update (private) failed"
}

# --- deps: versions and the cache key -------------------------------------------------------------------

# The source version of an installed binary package, or "" when it is not installed.
installed_source_version()
{
    dpkg-query -W -f='${db:Status-Status} ${source:Version}\n' "$1" 2>/dev/null | awk '$1 == "installed" { print $2 }'
}

wx_version()
{
    local v
    v=$(installed_source_version libwxbase3.2-1)
    [ -n "$v" ] || die "libwxbase3.2-1 is not installed: its version names the wx source to build"
    echo "$v"
}

# "source version" lines: the versions the cache must be made for, "*" where any will do (a library
# not installed here). wx is built at exactly that version; the others at that version or, where the
# archive no longer has it, the archive's newest (a later security update).
wanted_versions()
{
    local v
    echo "wxwidgets3.2 $(wx_version)"
    v=$(installed_source_version libexpat1) && echo "expat ${v:-*}"
    v=$(installed_source_version libpng16-16) && echo "libpng1.6 ${v:-*}"
    v=$(installed_source_version libjpeg62-turbo) && echo "libjpeg-turbo ${v:-*}"
    v=$(installed_source_version libgtest-dev) && echo "googletest ${v:-*}"
    echo "compiler $(dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix 2>/dev/null)"
}

cache_key() { echo "wx-$(wx_version | tr ':~' '__')-f$cache_format"; }
cache_prefix() { echo "$cache/$(cache_key)"; }

# True when the cache holds a complete build made for the wanted versions (its file "versions" has
# "source wanted built" lines).
cache_is_current()
{
    local prefix=$1 name want
    [ -f "$prefix/versions" ] && [ -x "$prefix/bin/wx-config" ] || return 1
    while read -r name want; do
        [ "$(awk -v n="$name" '$1 == n { print $2 }' "$prefix/versions")" = "$want" ] || return 1
    done < <(wanted_versions)
}

# --- deps: the cross builds -----------------------------------------------------------------------------

# Fetches and unpacks one source package into the current folder and appends "source wanted built" to
# the versions file. WANTED "*": the newest the archive serves; wx: exactly WANTED; else the newest served
# that is WANTED or later (an archive may list a security update its mirror does not serve yet).
fetch_source()
{
    local name=$1 wanted=$2 versions=$3 available version
    available=$(apt-cache showsrc --only-source "$name" 2>/dev/null | awk '/^Version:/ { print $2 }' | sort -Vr)
    [ -n "$available" ] || die "no source package $name in the archive"
    for version in $available; do
        if [ "$name" = wxwidgets3.2 ]; then
            [ "$version" = "$wanted" ] || continue
        elif [ "$wanted" != "*" ]; then
            dpkg --compare-versions "$version" ge "$wanted" || continue
        fi
        if apt-get source -qq "$name=$version" >"fetch-$name.log" 2>&1; then
            echo "$name $wanted $version" >>"$versions"
            return 0
        fi
        say "  $name $version cannot be fetched: $(grep -m 1 '^E:' "fetch-$name.log" || true)"
        rm -rf "${name}_$version"* "$name-"*/
    done
    die "no source of $name $wanted${wanted:+ or later} could be fetched; the archive lists: $(echo $available)"
}

# Configures, builds and installs one CMake project of the sources (log in the staging folder).
cross_cmake()
{
    local name=$1 source=$2
    shift 2
    local dir=$stage/build-$name
    say "  $name"
    { cmake -S "$source" -B "$dir" -G "Unix Makefiles" -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64-x86_64.cmake" \
            -DTOUCH_WINDOWS_PREFIX="$root" -DCMAKE_INSTALL_PREFIX="$final" -DCMAKE_BUILD_TYPE=Release "$@" &&
        cmake --build "$dir" -j"$jobs" && DESTDIR=$stage/root cmake --install "$dir"; } >"$stage/$name.log" 2>&1 ||
        { tail -n 30 "$stage/$name.log" >&2; die "$name failed; see $stage/$name.log"; }
}

# Builds the whole cache into a staging folder and renames it into place.
build_cache()
{
    final=$(cache_prefix)
    stage=$(mktemp -d "$cache/.stage-XXXXXX")
    root=$stage/root$final
    local t0 t1 t2 t3 src
    t0=$(now)
    windows_apt
    mkdir -p "$stage/src" "$root"
    say "fetching the sources"
    : >"$stage/versions"
    (
        cd "$stage/src"
        while read -r name version; do
            [ "$name" = compiler ] && echo "$name $version $version" >>"$stage/versions" && continue
            fetch_source "$name" "$version" "$stage/versions"
        done < <(wanted_versions)
    )
    t1=$(now)
    say "building expat, libpng, libjpeg-turbo and GoogleTest (-j$jobs)"
    src=$stage/src
    # Debian's security patches to expat test "#if XML_DTD == 1", as autotools defines it; expat's CMake
    # template defines it empty.
    sed -i 's/^#cmakedefine XML_DTD$/#cmakedefine XML_DTD 1/' "$src"/expat-*/expat/expat_config.h.cmake
    cross_cmake expat "$(echo "$src"/expat-*/expat)" -DEXPAT_SHARED_LIBS=OFF -DEXPAT_BUILD_TOOLS=OFF \
        -DEXPAT_BUILD_EXAMPLES=OFF -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_DOCS=OFF -DEXPAT_BUILD_PKGCONFIG=ON
    cross_cmake libpng "$(echo "$src"/libpng1.6-*)" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
        -DPNG_EXECUTABLES=OFF -DZLIB_ROOT=/usr/$triplet
    cross_cmake libjpeg "$(echo "$src"/libjpeg-turbo-*)" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF \
        -DWITH_TURBOJPEG=OFF
    cross_cmake googletest "$(echo "$src"/googletest-*)" -DBUILD_GMOCK=OFF -Dgtest_disable_pthreads=OFF
    # wx's configure links -lpng; libpng's CMake names its static library libpng16.a.
    [ -e "$root/lib/libpng.a" ] || cp "$root/lib/libpng16.a" "$root/lib/libpng.a"
    t2=$(now)
    say "building wxMSW (-j$jobs)"
    local wxsrc
    wxsrc=$(echo "$src"/wxwidgets3.2-*)
    [ -x "$wxsrc/configure" ] || die "no configure script in $wxsrc"
    mkdir -p "$stage/build-wx"
    # Only the libraries a base/core/adv/html program needs (the CHM help controller is part of them),
    # static, unicode, against the libraries built above; pkg-config looks at the Windows libraries only.
    (
        cd "$stage/build-wx"
        export PKG_CONFIG_LIBDIR=$root/lib/pkgconfig PKG_CONFIG_PATH=
        "$wxsrc/configure" --host=$triplet --build=x86_64-pc-linux-gnu --prefix="$final" \
            CC=$triplet-gcc-posix CXX=$triplet-g++-posix CPPFLAGS="-I$root/include" LDFLAGS="-L$root/lib" \
            CFLAGS=-O2 CXXFLAGS=-O2 \
            --with-msw --disable-shared --enable-unicode \
            --with-zlib=sys --with-libpng=sys --with-libjpeg=sys --with-expat=sys --without-libtiff \
            --without-liblzma --without-opengl \
            --disable-stc --disable-ribbon --disable-propgrid --disable-richtext --disable-aui \
            --disable-xrc --disable-webview --disable-mediactrl >"$stage/wx-configure.log" 2>&1 ||
            { tail -n 30 "$stage/wx-configure.log" >&2; die "wx configure failed; see $stage/wx-configure.log"; }
        { make -j"$jobs" && make install DESTDIR="$stage/root"; } >"$stage/wx-make.log" 2>&1 ||
            { tail -n 40 "$stage/wx-make.log" >&2; die "wx build failed; see $stage/wx-make.log"; }
    )
    t3=$(now)
    # Where the libraries were staged must not survive in what was installed (wx-config keeps the flags it
    # was configured with). Names of the source folder (a line marker in a generated header) do no harm.
    grep -rlI --null -F "$root" "$root" | xargs -0 -r sed -i "s|$root|$final|g"
    ! grep -rqI -F "$stage/root" "$root" ||
        die "the staging folder is named in $(grep -rlI -F "$stage/root" "$root" | head -n 3)"
    mv "$stage/versions" "$root/versions"
    printf 'fetch %s s\nlibraries %s s\nwx %s s\njobs %s\n' "$(between "$t0" "$t1")" "$(between "$t1" "$t2")" \
        "$(between "$t2" "$t3")" "$jobs" >"$root/build-times"
    rm -rf "$final"
    mv "$root" "$final"
    rm -rf "$stage"
    # Caches of other wx versions or formats are no longer used.
    local old
    for old in "$cache"/wx-*; do
        [ "$old" = "$final" ] || rm -rf "$old"
    done
    say "cache ready in $(since "$t0") s: $final ($(du -sh "$final" | cut -f1))"
}

stage_deps()
{
    install_packages
    mkdir -p "$cache"
    (
        flock 9
        rm -rf "$cache"/.stage-*
        if cache_is_current "$(cache_prefix)"; then
            say "cache up to date: $(cache_prefix)"
        else
            build_cache
        fi
    ) 9>"$cache/.lock"
}

# --- build ----------------------------------------------------------------------------------------------

stage_build()
{
    local prefix
    prefix=$(cache_prefix)
    cache_is_current "$prefix" || die "no current cache in $cache; run: tools/windows.sh deps"
    cmake -S "$repo" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64-x86_64.cmake" \
        -DTOUCH_WINDOWS_PREFIX="$prefix" -DWX_CONFIG="$prefix/bin/wx-config" -DCMAKE_BUILD_TYPE=Release \
        "${cmake_args[@]}"
    cmake --build "$build" -j"$jobs"
}

# --- test -----------------------------------------------------------------------------------------------

xvfb_pid=
stop_test_servers()
{
    WINEPREFIX=$build/wineprefix "$wineserver" -k 2>/dev/null || true
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
        xvfb_pid=
    fi
}

# Starts Xvfb on the first free display from 140 on and exports DISPLAY.
start_xvfb()
{
    local n=140
    while [ -e /tmp/.X$n-lock ] || [ -e /tmp/.X11-unix/X$n ]; do
        n=$((n + 1))
    done
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >"$build/xvfb.log" 2>&1 &
    xvfb_pid=$!
    local i
    for i in $(seq 100); do
        [ -e /tmp/.X11-unix/X$n ] && break
        kill -0 "$xvfb_pid" 2>/dev/null || die "Xvfb did not start; see $build/xvfb.log"
        sleep 0.05
    done
    export DISPLAY=:$n
}

# Runs ctest in the build folder with a fresh Wine prefix, one Wine server and one X screen for the run.
run_ctest()
{
    [ -f "$build/CTestTestfile.cmake" ] || die "$build is not built; run: tools/windows.sh build"
    [ -x "$wine" ] && [ -x "$wineserver" ] || die "wine64 is not installed; run: tools/windows.sh deps"
    export QVTOUCH_WINEPREFIX=$build/wineprefix
    trap stop_test_servers EXIT
    stop_test_servers
    rm -rf "$QVTOUCH_WINEPREFIX"
    local t0
    t0=$(now)
    "$repo/tools/wine-run.sh" --init
    say "Wine prefix made in $(since "$t0") s"
    start_xvfb
    "$repo/tools/wine-run.sh" --start-server
    local rc=0
    (cd "$build" && ctest --output-on-failure -j"$jobs" "$@") || rc=$?
    stop_test_servers
    trap - EXIT
    return $rc
}

stage_test() { run_ctest -LE installer; }

# --- package --------------------------------------------------------------------------------------------

stage_package()
{
    [ -f "$build/CMakeCache.txt" ] || die "$build is not configured; run: tools/windows.sh build"
    cmake --build "$build" -j"$jobs" --target windows_package
    ls -l "$build"/qvtouch-*-win64.msi "$build"/qvtouch-*-win64.zip
    # The installer test makes a Wine prefix of its own and needs no display.
    (cd "$build" && ctest --output-on-failure -L installer)
}

# --- the command line -----------------------------------------------------------------------------------

stages=()
cmake_args=()
while [ $# -gt 0 ]; do
    case $1 in
    deps | build | test | package | prefix) stages+=("$1") ;;
    all) stages+=(deps build test package) ;;
    --) shift; cmake_args=("$@"); break ;;
    *) die "unknown stage '$1' (deps, build, test, package, prefix or all)" ;;
    esac
    shift
done
[ ${#stages[@]} -gt 0 ] || stages=(deps build test package)

for s in "${stages[@]}"; do
    t=$(now)
    case $s in
    prefix) cache_prefix ;;
    *) "stage_$s" ;;
    esac
    [ "$s" = prefix ] || say "$s done in $(since "$t") s"
done
