#!/usr/bin/env bash
# Runs a command with DISPLAY naming a stand-in display that answers and closes each connection
# (tests/cli/standin_display.py), WAYLAND_DISPLAY unset; passes its exit status back.
#
#   tests/install/withdisplay.sh COMMAND [ARGUMENTS...]
set -u
work=$(mktemp -d)
python3 "$(dirname "$0")/../cli/standin_display.py" "$work/xnumber" &
xpid=$!
for _ in $(seq 1 200); do [ -s "$work/xnumber" ] && break; sleep 0.05; done
status=0
DISPLAY=":$(cat "$work/xnumber")" WAYLAND_DISPLAY='' "$@" || status=$?
kill "$xpid" 2>/dev/null
wait "$xpid" 2>/dev/null
rm -rf "$work"
exit "$status"
