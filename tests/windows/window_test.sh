#!/usr/bin/env bash
# The window program qvtouch.exe under Wine on the test run's X screen, driven with xdotool: the main
# window opens, F1 opens the help viewer on the compiled help book (Wine's HTML Help runs inside the
# program and titles its window with the book's title), and Alt+F4 closes the window and ends the program.
# Every wait is bounded; a failure says what did not appear.
#
# Usage: window_test.sh path/to/wine-run.sh path/to/qvtouch.exe
set -uo pipefail
wine_run=$(realpath "$1")
program=$(realpath "$2")
[ -n "${DISPLAY:-}" ] || { echo "FAIL: no DISPLAY (run tools/windows.sh test)"; exit 1; }
[ -f "$(dirname "$program")/qvtouch.chm" ] || { echo "FAIL: no qvtouch.chm beside $program"; exit 1; }

failures=0
fail()
{
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# The X windows of the program with a name, one "id name" a line.
named_windows()
{
    xwininfo -root -tree 2>/dev/null | sed -n 's/^ *\(0x[0-9a-f]*\) "\(.*\)": ("qvtouch.exe".*/\1 \2/p' |
        grep -v ' Default IME$'
}

# Waits up to $1 tenths of a second for a window of the program whose name is exactly $2; prints its id.
wait_for_window()
{
    local i id
    for ((i = 0; i < $1; i++)); do
        id=$(named_windows | awk -v n="$2" '{ id = $1; $1 = ""; if (substr($0, 2) == n) { print id; exit } }')
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.1
    done
    return 1
}

# Clicks into window $1 at $2,$3 and presses key $4 until the check $5 holds, each time waiting up to 2 s
# for it, at most 10 times. The screen has no window manager and gives the keyboard to the window under
# the pointer (PointerRoot), so there is no focus to wait for: the effect of the key is what is awaited.
press_until()
{
    local window=$1 x=$2 y=$3 key=$4 check=$5 try i
    for ((try = 0; try < 10; try++)); do
        xdotool mousemove --window "$window" "$x" "$y" click 1 key "$key" 2>/dev/null
        for ((i = 0; i < 20; i++)); do
            eval "$check" && return 0
            sleep 0.1
        done
    done
    return 1
}

# True while the program runs (it is no zombie yet).
running() { [ -e "/proc/$pid" ] && ! grep -q '^State:[[:space:]]*Z' "/proc/$pid/status" 2>/dev/null; }

"$wine_run" "$program" </dev/null >/dev/null 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null' EXIT

if ! frame=$(wait_for_window 300 "Quillon Software Touch"); then
    fail "no main window within 30 s; the program's windows: $(named_windows | tr '\n' ';')"
    exit 1
fi

# F1 in the File Mask field.
help=
if press_until "$frame" 300 60 F1 'help=$(wait_for_window 1 "Touch Help")'; then
    :
else
    fail "F1 opened no help viewer titled 'Touch Help' within 20 s; the program's windows: $(named_windows | tr '\n' ';')"
fi

# Alt+F4 closes the window that has the keyboard: first the help viewer, then the main window.
if [ -n "$help" ]; then
    press_until "$help" 300 20 alt+F4 '! named_windows | grep -q " Touch Help$"' ||
        fail "Alt+F4 did not close the help viewer within 20 s"
fi
press_until "$frame" 300 60 alt+F4 '! running' || true
if running; then
    fail "Alt+F4 did not end the program within 20 s; its windows: $(named_windows | tr '\n' ';')"
else
    wait "$pid"
    rc=$?
    [ "$rc" -eq 0 ] || fail "the program ended with exit code $rc after Alt+F4"
fi
trap - EXIT
kill "$pid" 2>/dev/null
[ "$failures" -eq 0 ] || exit 1
