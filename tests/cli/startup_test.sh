#!/usr/bin/env bash
# End-to-end tests of how qvtouch starts.
#  - The unattended mode, traced with strace, loads no library of a GUI toolkit and lists no catalog folder:
#    it looks only into the folders of the user's languages, and still speaks German under a German locale.
#  - Window mode replaces the process by the window part (same process, same arguments and environment,
#    its exit code), found relative to the real file of the executable in an installed tree and in a build
#    tree, never through PATH or the current folder; a missing one is said on standard error, exit 127.
#  - Without a display that answers (none set, a stale one) window mode is not started: a bad command line
#    is said with the usage (exit 1), no arguments in one line (exit 3); the window part itself, when the
#    toolkit cannot open the display after all, says the same, never the toolkit's error and 255.
# A stand-in X server (a socket that takes connections and closes them) plays the display that answers.
#
# Usage: startup_test.sh path/to/qvtouch
set -uo pipefail

QVTOUCH=$(realpath "$1")
WORK=$(mktemp -d /tmp/qvtouch-startup-XXXXXX)
xpid=""
trap '[ -n "$xpid" ] && kill "$xpid" 2>/dev/null; rm -rf "$WORK"' EXIT
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/config" TZ=Europe/Berlin
mkdir -p "$HOME"
unset DISPLAY WAYLAND_DISPLAY LC_ALL LC_MESSAGES

failures=0
passed=0
failed=0
current=""
fail()
{
    echo "FAIL [$current]: $*" >&2
    failures=$((failures + 1))
}
# Ends a case: it passed when it added no failure.
end_case()
{
    if [ "$failures" -eq "$1" ]; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
    fi
}

command -v strace >/dev/null || {
    echo "FAIL: strace is missing (tools/deps.sh installs it)" >&2
    exit 1
}

# --- the unattended mode, traced --------------------------------------------------------------------------
# Each row: language settings (LANG, LANGUAGE), the language folders it may look into, the expected exit
# code, what standard error must hold (a regular expression; empty: nothing at all), the arguments (@EMPTY
# is an empty folder, @MISSING a path in a folder that does not exist).
mkdir -p "$WORK/empty"
rows=(
    "C.UTF-8|"             "C en en_US"  255 ""                                          "-p @EMPTY -s -d 2021-03-04 -t 14:30"
    "C.UTF-8|"             "C en en_US"  255 ""                                          "-p @EMPTY -s -o 60"
    "de_DE.UTF-8|"         "de de_DE"    255 ""                                          "-p @EMPTY -s -o 60"
    "de_DE.UTF-8|de"       "de de_DE"    2   "^qvtouch: Der Ordner .* kann nicht gelesen werden \\(Fehler 2: " "-p @MISSING -s -o 60"
    "C.UTF-8|de"           "de C en en_US" 2 "^qvtouch: Der Ordner .* kann nicht gelesen werden"   "-p @MISSING -s"
    "de_DE.UTF-8|"         "de de_DE"    1   "Unbekannte .*Option .*bogus"                "-p @EMPTY --bogus"
)
for ((i = 0; i < ${#rows[@]}; i += 5)); do
    IFS='|' read -r lang language <<<"${rows[i]}"
    allowed=" ${rows[i + 1]} " want_rc=${rows[i + 2]} want_err=${rows[i + 3]}
    args=${rows[i + 4]//@EMPTY/$WORK/empty}
    args=${args//@MISSING/$WORK/missing/sub}
    current="LANG=$lang LANGUAGE=$language qvtouch ${rows[i + 4]}"
    before=$failures
    log="$WORK/trace.log"
    # shellcheck disable=SC2086 # the arguments are words without blanks
    env LANG="$lang" LANGUAGE="$language" strace -f -qq -y -e trace=%file,%desc -o "$log" \
        "$QVTOUCH" $args >"$WORK/stdout" 2>"$WORK/stderr"
    rc=$?
    [ "$rc" -eq "$want_rc" ] || fail "exit code $rc, want $want_rc: $(head -c 300 "$WORK/stderr")"
    [ ! -s "$WORK/stdout" ] || fail "printed on stdout: $(head -c 300 "$WORK/stdout")"
    if [ -z "$want_err" ]; then
        [ ! -s "$WORK/stderr" ] || fail "printed on stderr: $(head -c 300 "$WORK/stderr")"
    else
        grep -qE "$want_err" "$WORK/stderr" || fail "stderr does not match '$want_err': $(head -c 300 "$WORK/stderr")"
    fi
    # No library of a GUI toolkit is opened (linked or loaded later).
    gui=$(grep -oE '"[^"]*/lib(gtk|gdk|X11|xcb|wayland|wx_gtk)[^"/]*\.so[^"]*"' "$log" | sort -u)
    [ -z "$gui" ] || fail "opens GUI libraries: $(echo $gui)"
    grep -q 'libc\.so' "$log" || fail "the trace shows no library loads at all: $(head -c 300 "$log")"
    # No catalog folder is listed, and only the user's language folders are looked into.
    listed=$(grep -E 'getdents64\([0-9]+<[^>]*/(locale|LC_MESSAGES)[^>]*>' "$log" | head -3)
    [ -z "$listed" ] || fail "lists a catalog folder: $listed"
    opened_dirs=$(grep -E 'open(at)?\(.*"[^"]*/locale[/"].*O_DIRECTORY' "$log" | head -3)
    [ -z "$opened_dirs" ] || fail "opens a catalog folder: $opened_dirs"
    # The library also tries each language with the code set ("de.UTF-8").
    others=$(grep -oE '"/usr/share/locale/[^/"]+/' "$log" | sed 's|/$||; s|.*/||; s|\.UTF-8$||' | sort -u |
        while read -r folder; do [[ $allowed == *" $folder "* ]] || echo "$folder"; done)
    [ -z "$others" ] || fail "looks into the folders of other languages: $(echo $others)"
    # The library's own catalog (its command-line parser's texts) is read only for a bad command line.
    if [ "$want_rc" -ne 1 ] && grep -q 'wxstd' "$log"; then
        fail "reads the library's catalog: $(grep -m1 'wxstd' "$log")"
    fi
    [ "$(grep -c '/usr/share/locale' "$log")" -le 60 ] ||
        fail "$(grep -c '/usr/share/locale' "$log") system calls on /usr/share/locale"
    end_case "$before"
done

# --- the stand-in display -----------------------------------------------------------------------------------
# Listens in the abstract name space as an X server does on the first free display number from 4242 on,
# writes that number, then takes each connection and closes it (the toolkit then gives up at once).
python3 "$(dirname "$0")/standin_display.py" "$WORK/xnumber" &
xpid=$!
for _ in $(seq 1 200); do [ -s "$WORK/xnumber" ] && break; sleep 0.05; done
LIVE=":$(cat "$WORK/xnumber")"
# A display number nothing listens on (no socket file, nothing abstract, no TCP port).
for dead in $(seq 4500 4600); do
    [ ! -e "/tmp/.X11-unix/X$dead" ] && ! grep -q "@/tmp/.X11-unix/X$dead\$" /proc/net/unix && break
done
DEAD=":$dead"

# --- finding the window part ------------------------------------------------------------------------------
# A stand-in window part reports its process id, the test's marker from the environment and its arguments,
# and ends with 42. Decoys named like it lie in PATH and in the current folder, where it must never be
# looked for; they leave a mark when run.
make_part()
{
    mkdir -p "$(dirname "$1")"
    printf '#!/bin/sh\n{ echo "pid=$$"; echo "mark=$QVTOUCH_TEST_MARK"; for a in "$@"; do echo "$a"; done; } >"%s"\nexit %s\n' \
        "$WORK/part.out" "$2" >"$1"
    chmod 755 "$1"
}
mkdir -p "$WORK/decoys"
printf '#!/bin/sh\ntouch "%s"\nexit 43\n' "$WORK/decoy.ran" >"$WORK/decoys/qvtouch-window"
chmod 755 "$WORK/decoys/qvtouch-window"

# Each row: a layout, the executable to run (relative to the layout's folder), the window part that must be
# started (relative, or "-" when none exists).
layouts=(
    installed "bin/qvtouch" "libexec/qvtouch/qvtouch-window"
    build "build/qvtouch" "build/qvtouch-window"
    linked "elsewhere/qvtouch" "libexec/qvtouch/qvtouch-window"
    preferred "bin/qvtouch" "libexec/qvtouch/qvtouch-window"
    missing "bin/qvtouch" "-"
)
for ((i = 0; i < ${#layouts[@]}; i += 3)); do
    layout=${layouts[i]} run=${layouts[i + 1]} part=${layouts[i + 2]}
    L="$WORK/layout-$layout"
    current="window part, $layout"
    before=$failures
    case "$layout" in
    linked)
        mkdir -p "$L/bin" "$L/elsewhere"
        cp "$QVTOUCH" "$L/bin/qvtouch"
        ln -s ../bin/qvtouch "$L/elsewhere/qvtouch"
        ;;
    *)
        mkdir -p "$(dirname "$L/$run")"
        cp "$QVTOUCH" "$L/$run"
        ;;
    esac
    [ "$part" = - ] || make_part "$L/$part" 42
    # An installation that also has a file of that name beside bin/qvtouch still uses its libexec folder.
    [ "$layout" = preferred ] && cp "$WORK/decoys/qvtouch-window" "$L/bin/qvtouch-window"
    rm -f "$WORK/part.out" "$WORK/decoy.ran"
    mkdir -p "$L/cwd" && cp "$WORK/decoys/qvtouch-window" "$L/cwd/qvtouch-window"

    # No arguments: window mode.
    (cd "$L/cwd" && DISPLAY=$LIVE PATH="$WORK/decoys:.:$PATH" QVTOUCH_TEST_MARK=$layout exec "$L/$run") \
        >"$WORK/stdout" 2>"$WORK/stderr" &
    pid=$!
    wait "$pid"
    rc=$?
    [ ! -e "$WORK/decoy.ran" ] || fail "a window part from PATH, the current folder or beside bin/ was run"
    if [ "$part" = - ]; then
        [ "$rc" -eq 127 ] || fail "exit code $rc without a window part, want 127"
        grep -q "^qvtouch: .*$L/libexec/qvtouch/qvtouch-window" "$WORK/stderr" ||
            fail "stderr does not name the missing window part: $(head -c 300 "$WORK/stderr")"
        [ ! -e "$WORK/part.out" ] || fail "something was started"
    else
        [ "$rc" -eq 42 ] || fail "exit code $rc, want the window part's 42: $(head -c 300 "$WORK/stderr")"
        [ -s "$WORK/part.out" ] || fail "the window part $part was not started"
        [ "$(sed -n 1p "$WORK/part.out" 2>/dev/null)" = "pid=$pid" ] ||
            fail "the window part runs in another process ($(head -1 "$WORK/part.out" 2>/dev/null), want pid=$pid)"
        [ "$(sed -n 2p "$WORK/part.out" 2>/dev/null)" = "mark=$layout" ] || fail "the environment was not passed on"
        [ "$(wc -l <"$WORK/part.out" 2>/dev/null)" -eq 2 ] || fail "arguments were added: $(cat "$WORK/part.out")"
        [ ! -s "$WORK/stderr" ] || fail "printed on stderr: $(head -c 300 "$WORK/stderr")"
    fi
    end_case "$before"
done

# A window part that is there but cannot be run is named with the reason; nothing else is tried.
current="window part not executable"
before=$failures
L="$WORK/layout-unexecutable"
mkdir -p "$L/bin" && cp "$QVTOUCH" "$L/bin/qvtouch"
make_part "$L/libexec/qvtouch/qvtouch-window" 42
chmod 644 "$L/libexec/qvtouch/qvtouch-window"
cp "$WORK/decoys/qvtouch-window" "$L/bin/qvtouch-window"
rm -f "$WORK/part.out" "$WORK/decoy.ran"
DISPLAY=$LIVE LANG=C.UTF-8 "$L/bin/qvtouch" >/dev/null 2>"$WORK/stderr"
rc=$?
[ "$rc" -eq 127 ] || fail "exit code $rc, want 127"
grep -q "^qvtouch: Cannot start the window part '$L/libexec/qvtouch/qvtouch-window': " "$WORK/stderr" ||
    fail "stderr does not say which part could not be started: $(head -c 300 "$WORK/stderr")"
[ ! -e "$WORK/part.out" ] && [ ! -e "$WORK/decoy.ran" ] || fail "something was started"
end_case "$before"

# A bad command line: with a display the window part gets exactly the same arguments (it shows the error,
# then the window); without one it is reported here and nothing is started.
current="bad command line"
before=$failures
L="$WORK/layout-installed"
rm -f "$WORK/part.out"
DISPLAY=$LIVE "$L/bin/qvtouch" -o 12abc -p 'a b' >/dev/null 2>"$WORK/stderr"
rc=$?
[ "$rc" -eq 42 ] || fail "exit code $rc with a display, want the window part's 42"
[ "$(tail -n +3 "$WORK/part.out" 2>/dev/null | tr '\n' '|')" = "-o|12abc|-p|a b|" ] ||
    fail "the window part got other arguments: $(cat "$WORK/part.out" 2>/dev/null)"
rm -f "$WORK/part.out"
"$L/bin/qvtouch" -o 12abc >/dev/null 2>"$WORK/stderr"
rc=$?
[ "$rc" -eq 1 ] || fail "exit code $rc without a display, want 1"
grep -q "12abc" "$WORK/stderr" || fail "the bad value is not reported: $(head -c 300 "$WORK/stderr")"
[ ! -e "$WORK/part.out" ] || fail "the window part was started without a display"
end_case "$before"

# --- window mode without a display that answers -----------------------------------------------------------
# Each row: the environment (assignments for env), the arguments, the exit code, what standard error must
# hold (a regular expression; "-": nothing), whether the stand-in window part runs (yes/no). A display on another host is
# not looked at here: the window part finds out.
mkdir -p "$WORK/runtime"
rows=(
    ""                                                 ""                   3  "^qvtouch: Cannot open the window: no display is set"  no
    "DISPLAY=$DEAD"                                    ""                   3  "^qvtouch: Cannot open the window: .*DISPLAY='$DEAD'"    no
    "DISPLAY=unix$DEAD.0"                              ""                   3  "DISPLAY='unix$DEAD.0'"                                  no
    "DISPLAY=localhost:$((dead + 1)).0"                ""                   3  "DISPLAY='localhost:$((dead + 1)).0'"                    no
    "WAYLAND_DISPLAY=gone XDG_RUNTIME_DIR=$WORK/runtime" ""                 3  "WAYLAND_DISPLAY='gone'"                                 no
    "DISPLAY=$DEAD"                                    "-p x -x"            1  "Unknown option 'x'"                                     no
    "DISPLAY=$DEAD"                                    "-p x -o 99999999999" 1 "Option 'o': '99999999999' is outside"                    no
    "DISPLAY=$DEAD WAYLAND_DISPLAY=gone"               "--undo -p x"        1  "--undo and --list-runs are given alone"                  no
    "DISPLAY=$LIVE"                                    ""                   42 -                                                        yes
    "DISPLAY=$DEAD WAYLAND_DISPLAY=gone DISPLAY=$LIVE" "-p x -x"            42 -                                                        yes
    "DISPLAY=elsewhere.invalid:0"                      ""                   42 -                                                        yes
)
L="$WORK/layout-installed"
for ((i = 0; i < ${#rows[@]}; i += 5)); do
    environment=${rows[i]} args=${rows[i + 1]} want_rc=${rows[i + 2]} want_err=${rows[i + 3]} starts=${rows[i + 4]}
    current="no display: $environment qvtouch $args"
    before=$failures
    rm -f "$WORK/part.out"
    # shellcheck disable=SC2086 # assignments and arguments are words without blanks
    env -u DISPLAY -u WAYLAND_DISPLAY $environment LANG=C.UTF-8 "$L/bin/qvtouch" $args >"$WORK/stdout" 2>"$WORK/stderr"
    rc=$?
    [ "$rc" -eq "$want_rc" ] || fail "exit code $rc, want $want_rc: $(head -c 300 "$WORK/stderr")"
    if [ "$want_err" = - ]; then
        [ ! -s "$WORK/stderr" ] || fail "printed on stderr: $(head -c 300 "$WORK/stderr")"
    else
        grep -qE -- "$want_err" "$WORK/stderr" || fail "stderr does not match '$want_err': $(head -c 300 "$WORK/stderr")"
    fi
    if [ "$starts" = yes ]; then
        [ -s "$WORK/part.out" ] || fail "the window part was not started"
    else
        [ ! -e "$WORK/part.out" ] || fail "the window part was started"
        [ "$want_rc" -ne 1 ] || grep -q "^Usage: qvtouch" "$WORK/stderr" || fail "no usage text"
        [ "$want_rc" -ne 3 ] || [ "$(wc -l <"$WORK/stderr")" -eq 1 ] || fail "want one line: $(cat "$WORK/stderr")"
    fi
    ! grep -qi "gtk" "$WORK/stderr" || fail "the toolkit speaks: $(head -c 300 "$WORK/stderr")"
    end_case "$before"
done

# The real window part, on a display that answers the connect but not the toolkit: it says what the
# command-line part would (the toolkit's own "Unable to initialize" and exit code 255 never appear).
for args in "" "-p x -x" "-p x -d 2021-02-30"; do
    current="window part without a working display: qvtouch $args"
    before=$failures
    # shellcheck disable=SC2086
    DISPLAY=$LIVE LANG=C.UTF-8 timeout 60 "$QVTOUCH" $args >"$WORK/stdout" 2>"$WORK/stderr"
    rc=$?
    if [ -z "$args" ]; then
        [ "$rc" -eq 3 ] || fail "exit code $rc, want 3: $(head -c 300 "$WORK/stderr")"
        grep -q "^qvtouch: Cannot open the window: .*DISPLAY='$LIVE'" "$WORK/stderr" ||
            fail "no line about the display: $(head -c 300 "$WORK/stderr")"
    else
        [ "$rc" -eq 1 ] || fail "exit code $rc, want 1: $(head -c 300 "$WORK/stderr")"
        grep -q "^Usage: qvtouch" "$WORK/stderr" || fail "no usage text: $(head -c 300 "$WORK/stderr")"
    fi
    ! grep -qi "gtk" "$WORK/stderr" || fail "the toolkit speaks: $(head -c 300 "$WORK/stderr")"
    [ ! -s "$WORK/stdout" ] || fail "printed on stdout: $(head -c 300 "$WORK/stdout")"
    end_case "$before"
done

echo "$passed passed, $failed failed"
[ "$failures" -eq 0 ]
