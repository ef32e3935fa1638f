#!/usr/bin/env bash
# Runs a Windows program under 64-bit Wine in a private Wine prefix, with the program's exit status:
# the emulator CTest puts before every test of the Windows build (cmake/mingw-w64-x86_64.cmake).
#
#   tools/wine-run.sh PROGRAM [ARGUMENT...]
#   tools/wine-run.sh --init                makes the prefix if it is not there yet
#   tools/wine-run.sh --start-server        starts the prefix's Wine server for good (until wineserver -k)
#
# The prefix is $QVTOUCH_WINEPREFIX, else the folder `wineprefix` of the build folder the program lies in
# (the nearest folder above it with a CMakeCache.txt). It is made on first use, once also when tests run in
# parallel. Wine asks for no Mono or Gecko, adds nothing to the Linux desktop's menus and prints no debug
# channels (WINEDEBUG overrides).
#
# Wine's own processes (services, the desktop) live as long as the Wine server and keep the standard error
# of the program that started them: started by a test, they would hold its output open and CTest would
# wait for them. So the server and those processes are started here first, with no output attached; a
# server started for a program stays for 30 seconds after the last one ends, so the next test finds it.
# A program run with QVTOUCH_WINE_DISPLAY=1 needs an X display (DISPLAY; tools/windows.sh test gives one).
set -euo pipefail

die()
{
    echo "wine-run.sh: $*" >&2
    exit 125
}

wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
[ -x "$wine" ] || wine=$(command -v wine64) || die "wine64 is not installed"
[ -x "$wineserver" ] || wineserver=$(command -v wineserver) || die "wineserver is not installed"

prefix=${QVTOUCH_WINEPREFIX:-}
if [ -z "$prefix" ]; then
    case ${1:-} in
    --init | --start-server | "") die "$1 needs QVTOUCH_WINEPREFIX" ;;
    esac
    dir=$(cd "$(dirname "$1")" && pwd)
    while [ "$dir" != / ] && [ ! -f "$dir/CMakeCache.txt" ]; do
        dir=$(dirname "$dir")
    done
    [ -f "$dir/CMakeCache.txt" ] || die "no build folder above $1; set QVTOUCH_WINEPREFIX"
    prefix=$dir/wineprefix
fi

export WINEPREFIX=$prefix WINEARCH=win64 WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"

# Makes the prefix unless it is made. It counts as made only when wineboot has finished and the marker is
# written: a prefix left half made by an interrupted run is made again.
make_prefix()
{
    [ ! -f "$prefix/.qvtouch-ready" ] || return 0
    rm -rf "$prefix"
    # No display while the prefix is made: wineboot then shows no window anywhere.
    env -u DISPLAY "$wine" wineboot --init </dev/null >/dev/null 2>&1 9>&- || die "wineboot --init failed in $prefix"
    "$wineserver" -w 9>&-
    touch "$prefix/.qvtouch-ready"
}

# Starts the Wine server (persistent for $1 seconds after the last program; none: until killed) and Wine's
# own processes, the desktop among them, all with no output attached. Nothing when a server is running.
start_server()
{
    if "$wineserver" "-p$1" </dev/null >/dev/null 2>&1 9>&-; then
        "$wine" rundll32.exe user32.dll,GetDesktopWindow </dev/null >/dev/null 2>&1 9>&- || true
    fi
}

mkdir -p "$(dirname "$prefix")"
case ${1:-} in
--init)
    (flock 9 && make_prefix) 9>"$prefix.lock"
    exit 0
    ;;
--start-server)
    (flock 9 && make_prefix && start_server "") 9>"$prefix.lock"
    exit 0
    ;;
esac
(flock 9 && make_prefix && start_server 30) 9>"$prefix.lock"

if [ "${QVTOUCH_WINE_DISPLAY:-0}" = 1 ] && [ -z "${DISPLAY:-}" ]; then
    die "$(basename "$1") needs an X display: set DISPLAY, or run tools/windows.sh test"
fi
exec "$wine" "$@"
