#!/usr/bin/env bash
# The window mode's settings file, end to end with the built qvtouch run as an unprivileged user (nobody)
# on an X display (run it under xvfb-run), driven through the keyboard as a user would:
#   - a settings folder the user may not write: Actions > Exit shows one message, prints it once on
#     standard error and ends with exit code 0 (no crash at shut-down);
#   - a settings file the user made read-only (0444): the same, and the file stays as it was;
#   - two instances: B runs Touch on another folder (cancelling its options) and exits, a line is added
#     to the file, A is resized and exits; the file then holds B's path, A's placement, the added line
#     and every other line, with its mode.
# Needs root (to become nobody) and setpriv; exits 77 (skipped) when it cannot run as another user.
#
# Usage: settings_test.sh path/to/qvtouch
set -uo pipefail

if [ "$(id -u)" -ne 0 ] || ! command -v setpriv >/dev/null || ! id nobody >/dev/null 2>&1; then
    echo "SKIP: needs root, setpriv and the user nobody to run the window as an unprivileged user"
    exit 77
fi
if [ -z "${DISPLAY:-}" ] || ! command -v xdotool >/dev/null; then
    echo "FAIL: no DISPLAY (run under xvfb-run -a) or no xdotool" >&2
    exit 1
fi

WORK=$(mktemp -d /tmp/qvtouch-settings-XXXXXX)
chmod 755 "$WORK"
pids=()
cleanup()
{
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
    rm -rf "$WORK"
}
trap cleanup EXIT
# The program and its window part, which it starts from beside itself, where nobody may run them.
install -m 755 "$1" "$WORK/qvtouch"
install -m 755 "$(dirname "$1")/qvtouch-window" "$WORK/qvtouch-window"
# The display's key, readable by nobody.
if [ -n "${XAUTHORITY:-}" ]; then
    install -m 600 -o nobody "$XAUTHORITY" "$WORK/xauth"
else
    : >"$WORK/xauth"
    chown nobody "$WORK/xauth"
fi
if ! setpriv --reuid nobody --regid nogroup --clear-groups true 2>/dev/null; then
    echo "SKIP: cannot become nobody here"
    exit 77
fi

# A sanitizer build's options (its leak suppressions among them) go along. A file they name lies in the
# source tree, which nobody may not be able to enter (a clone below /root): like the program, it gets a
# readable copy of its own.
sanitizer_env=()
for v in ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS; do
    [ -n "${!v:-}" ] || continue
    IFS=: read -ra options <<<"${!v}"
    for i in "${!options[@]}"; do
        case "${options[i]}" in
        suppressions=*)
            install -m 644 "${options[i]#suppressions=}" "$WORK/$v.supp"
            options[i]="suppressions=$WORK/$v.supp"
            ;;
        esac
    done
    sanitizer_env+=("$v=$(IFS=:; echo "${options[*]}")")
done

failures=0
passes=0
check()
{
    if eval "$2"; then
        passes=$((passes + 1))
    else
        echo "FAIL: $1" >&2
        failures=$((failures + 1))
    fi
}

# Waits (bounded: 60 s, for a sanitizer build starting two windows on a busy machine) until the command
# succeeds.
# wait_for N CONDITION: true once CONDITION holds, false after N looks 0.05 s apart.
wait_for()
{
    local i
    for i in $(seq 1 "$1"); do
        eval "$2" && return 0
        sleep 0.05
    done
    return 1
}

wait_until()
{
    wait_for 1200 "$1"
}

# start NAME HOME: runs qvtouch as nobody with that home folder; sets $pid and $wid (its main window).
start()
{
    local name=$1 home=$2
    setpriv --reuid nobody --regid nogroup --clear-groups \
        env -i DISPLAY="$DISPLAY" XAUTHORITY="$WORK/xauth" HOME="$home" XDG_CONFIG_HOME="$home/config" LANG=C \
        NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory PATH=/usr/bin:/bin "${sanitizer_env[@]}" \
        "$WORK/qvtouch" >"$WORK/$name.out" 2>"$WORK/$name.err" &
    pid=$!
    pids+=("$pid")
    wid=""
    wait_until 'wid=$(xdotool search --all --onlyvisible --pid '"$pid"' --name "^Quillon Software Touch\$" 2>/dev/null | head -1); [ -n "$wid" ]'
}

visible_windows() { xdotool search --all --onlyvisible --pid "$1" --name '' 2>/dev/null | wc -l; }

# press WINDOW KEYS...: gives the window the focus and presses the keys.
press()
{
    local window=$1
    shift
    xdotool windowfocus --sync "$window" 2>/dev/null
    xdotool key --clearmodifiers "$@"
}

# choose_exit PID WINDOW: Actions > Exit from the keyboard (Alt+A opens the menu, x chooses Exit).
choose_exit()
{
    local before
    before=$(visible_windows "$1")
    press "$2" alt+a
    wait_until '[ "$(visible_windows '"$1"')" -gt '"$before"' ]'
    xdotool key x
}

# finish PID: waits (bounded) for the process to end; sets $rc (124 when it did not end).
finish()
{
    rc=124
    wait_until '! kill -0 '"$1"' 2>/dev/null' && { wait "$1"; rc=$?; }
}

# answer_message PID: waits for the program's error message, keeps its title, answers it with Enter.
answer_message()
{
    local mid=""
    message_title=""
    wait_until 'mid=$(xdotool search --all --onlyvisible --pid '"$1"' --name "Error\$" 2>/dev/null | head -1); [ -n "$mid" ]' ||
        return 1
    message_title=$(xdotool getwindowname "$mid")
    press "$mid" Return
}

# --- A settings folder nobody may write into --------------------------------------------------------------
home="$WORK/ro-folder"
mkdir -p "$home/config"
chown -R nobody:nogroup "$home"
chmod 555 "$home/config"
start ro-folder "$home"
check "the window came up (read-only folder)" '[ -n "$wid" ]'
choose_exit "$pid" "$wid"
check "one message is shown while the window is there" 'answer_message "$pid"'
finish "$pid"
check "exit code 0 (was $rc)" '[ "$rc" = 0 ]'
check "one line on standard error: $(cat "$WORK/ro-folder.err")" \
    '[ "$(wc -l <"$WORK/ro-folder.err")" = 1 ] && grep -q "^qvtouch: The settings could not be saved in .*Quillon Software Touch.cfg.: Permission denied\.$" "$WORK/ro-folder.err"'
check "no file appeared" '[ -z "$(ls -A "$home/config")" ]'

# --- A settings file made read-only by its owner ----------------------------------------------------------
home="$WORK/ro-file"
mkdir -p "$home/config"
cfg="$home/config/Quillon Software Touch.cfg"
printf 'Main frame=10,10,900,700,0,0\nPath=/kept\nSubdirectories=0\n' >"$cfg"
cp "$cfg" "$WORK/ro-file.orig"
chown -R nobody:nogroup "$home"
chmod 444 "$cfg"
start ro-file "$home"
check "the window came up (read-only file)" '[ -n "$wid" ]'
# Moving the window makes a change to save.
xdotool windowmove --sync "$wid" 40 30 2>/dev/null
choose_exit "$pid" "$wid"
check "one message is shown while the window is there" 'answer_message "$pid"'
finish "$pid"
check "exit code 0 (was $rc)" '[ "$rc" = 0 ]'
check "one line on standard error naming the read-only file: $(cat "$WORK/ro-file.err")" \
    '[ "$(wc -l <"$WORK/ro-file.err")" = 1 ] && grep -q "^qvtouch: The settings were not saved: the file .*Touch.cfg. is read-only\.$" "$WORK/ro-file.err"'
check "the file is unchanged" 'cmp -s "$cfg" "$WORK/ro-file.orig"'
check "the file is still 0444" '[ "$(stat -c %a "$cfg")" = 444 ]'
check "nothing else in the folder" '[ "$(ls -A "$home/config" | wc -l)" = 1 ]'

# --- Two instances ----------------------------------------------------------------------------------------
home="$WORK/two"
mkdir -p "$home/config" "$WORK/two/b-folder"
: >"$WORK/two/b-folder/file"
cfg="$home/config/Quillon Software Touch.cfg"
printf 'Main frame=20,20,800,600,0,0\nPath=/start\nSomebody else=kept\n' >"$cfg"
chown -R nobody:nogroup "$home"
chmod 640 "$cfg"
start A "$home"
pid_a=$pid wid_a=$wid
start B "$home"
pid_b=$pid wid_b=$wid
check "both windows came up" '[ -n "$wid_a" ] && [ -n "$wid_b" ] && [ "$wid_a" != "$wid_b" ]'
# B: Alt+P goes to the Path field; a new path, Enter runs Touch. The folder holds one file, so Touch asks
# for its options: that dialog shows that B has taken the path and searched (on a busy machine the search
# can come after the next keys, which the search's progress window would then swallow). Escape cancels.
# Keys sent while the window is still busy (a loaded machine, the sanitizers) can be lost: the keys are
# sent again, the path typed over what the field holds, until the options come or three tries failed.
did=""
for try in 1 2 3; do
    press "$wid_b" alt+p ctrl+a
    xdotool type --delay 5 "$WORK/two/b-folder"
    xdotool key Return
    wait_for 400 'did=$(xdotool search --all --onlyvisible --pid '"$pid_b"' --name "^Touch\$" 2>/dev/null | head -1); [ -n "$did" ]' && break
done
check "B asked for the options of its Touch (stderr: $(cat "$WORK/B.err"))" '[ -n "$did" ]'
press "$did" Escape
wait_until '[ -z "$(xdotool search --all --onlyvisible --pid '"$pid_b"' --name "^Touch\$" 2>/dev/null)" ]'
choose_exit "$pid_b" "$wid_b"
finish "$pid_b"
check "B ended with exit code 0 (was $rc)" '[ "$rc" = 0 ]'
check "B wrote its path" 'grep -qx "Path=$WORK/two/b-folder" "$cfg"'
echo 'Added=meanwhile' >>"$cfg"
xdotool windowsize --sync "$wid_a" 700 500 2>/dev/null
wait_until 'xdotool getwindowgeometry '"$wid_a"' 2>/dev/null | grep -q "Geometry: 700x500"'
choose_exit "$pid_a" "$wid_a"
finish "$pid_a"
check "A ended with exit code 0 (was $rc)" '[ "$rc" = 0 ]'
check "B's path is kept: $(grep Path "$cfg")" 'grep -qx "Path=$WORK/two/b-folder" "$cfg"'
check "A's size is stored: $(grep frame "$cfg")" 'grep -q "^Main\\\\ frame=[0-9-]*,[0-9-]*,700,500,0,0$" "$cfg"'
check "the added line is kept" 'grep -qx "Added=meanwhile" "$cfg"'
check "the other key is kept" 'grep -qx "Somebody else=kept" "$cfg"'
check "the mode is kept" '[ "$(stat -c %a "$cfg")" = 640 ]'
check "the owner is kept" '[ "$(stat -c %U "$cfg")" = nobody ]'
check "no temporary file is left" '[ "$(ls -A "$home/config" | wc -l)" = 1 ]'
check "neither printed anything" '[ ! -s "$WORK/A.err" ] && [ ! -s "$WORK/B.err" ]'

echo "$passes passed, $failures failed"
[ "$failures" = 0 ]
