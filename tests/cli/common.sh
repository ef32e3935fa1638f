# shellcheck shell=bash
# What the end-to-end scripts of the unattended mode share: the helpers that count failed checks, start
# cases and run the program, and the usual surroundings of a run (set_up_scratch).
#
# Usage, at the top of a script (after `set -uo pipefail`):
#   source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
#   set_up_scratch NAME path/to/qvtouch

# Finds the built qvtouch ($QVTOUCH) and makes the scratch folder $WORK (NAME in its name), removed when
# the script ends; then gives the runs a private home folder, no display, English and the time zone UTC
# (a script that wants another zone exports TZ after this).
set_up_scratch()
{
    QVTOUCH=$(realpath "$2")
    WORK=$(mktemp -d "/tmp/qvtouch-$1-XXXXXX")
    # A case may leave folders without permissions behind: they are opened up so that all can be removed.
    trap 'chmod -R u+rwX "$WORK" 2>/dev/null; rm -rf "$WORK"' EXIT
    export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/config"
    mkdir -p "$HOME"
    unset DISPLAY WAYLAND_DISPLAY LC_ALL LANGUAGE
    export TZ=UTC LANG=C.UTF-8
}

failures=0
current=""
case_number=0

# Counts a failed check of the current case and says what failed on stderr.
fail()
{
    echo "FAIL [$current]: $*" >&2
    failures=$((failures + 1))
}

# Starts a test case named $1 with a fresh tree under $T. With FRESH_STATE=1 the case gets a fresh state
# folder (XDG_STATE_HOME) too, so that it sees no undo journal of another case.
begin()
{
    current="$1"
    T="$WORK/case$((++case_number))"
    mkdir -p "$T"
    if [ "${FRESH_STATE:-0}" = 1 ]; then
        export XDG_STATE_HOME="$WORK/state$case_number"
    fi
}

# Runs qvtouch; leaves the exit code in $rc and the output in $WORK/stdout and $WORK/stderr.
run()
{
    "$QVTOUCH" "$@" >"$WORK/stdout" 2>"$WORK/stderr"
    rc=$?
}

# Runs qvtouch and expects a complete run: exit code 255, nothing printed.
run_quiet()
{
    run "$@"
    [ "$rc" -eq 255 ] || fail "exit code $rc for: qvtouch $* ($(head -c 300 "$WORK/stderr"))"
    [ ! -s "$WORK/stdout" ] || fail "printed on stdout for $*: $(head -c 300 "$WORK/stdout")"
    [ ! -s "$WORK/stderr" ] || fail "printed on stderr for $*: $(head -c 300 "$WORK/stderr")"
}

# Ends the script: exit code 1 when a check failed, else a line saying that all $1 checks passed.
finish()
{
    if [ "$failures" -ne 0 ]; then
        echo "$failures check(s) failed" >&2
        exit 1
    fi
    echo "all $1 checks passed"
}
