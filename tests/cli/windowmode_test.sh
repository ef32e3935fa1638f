#!/usr/bin/env bash
# End-to-end test of the window mode: runs the built qvtouch without arguments on an X display (run it
# under xvfb-run) with a private home folder, waits until the main window is mapped, and checks that
# start-up printed nothing (no toolkit warnings) and prepared the settings folder.
#
# Usage: windowmode_test.sh path/to/qvtouch
set -uo pipefail

QVTOUCH=$(realpath "$1")
WORK=$(mktemp -d /tmp/qvtouch-window-XXXXXX)
pid=""
cleanup()
{
    [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/config" LANG=C NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory
mkdir -p "$HOME"

if [ -z "${DISPLAY:-}" ]; then
    echo "FAIL: no DISPLAY (run under xvfb-run -a)" >&2
    exit 1
fi

"$QVTOUCH" >"$WORK/stdout" 2>"$WORK/stderr" &
pid=$!

# Wait (bounded) until a window titled with the application name is on the screen.
shown=0
for _ in $(seq 1 200); do
    if ! kill -0 "$pid" 2>/dev/null; then
        break
    fi
    if xwininfo -root -tree 2>/dev/null | grep -q '"Quillon Software Touch"'; then
        shown=1
        break
    fi
    sleep 0.05
done

failures=0
fail()
{
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

[ "$shown" = 1 ] || fail "the main window did not come up"
kill -0 "$pid" 2>/dev/null || fail "the program ended during start-up"
[ -d "$XDG_CONFIG_HOME" ] || fail "the settings folder was not created"
# Let the window settle, then make sure nothing was printed on the terminal.
sleep 0.5
[ -s "$WORK/stdout" ] && fail "printed on standard output: $(head -5 "$WORK/stdout")"
[ -s "$WORK/stderr" ] && fail "printed on standard error: $(head -5 "$WORK/stderr")"

echo "$((4 - failures)) passed, $failures failed"
[ "$failures" = 0 ]
