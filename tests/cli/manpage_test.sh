#!/usr/bin/env bash
# The manual page renders without a single warning and describes every option, the exit codes and the
# files the program uses; the same for a translation, rendered under its language's locale, with its own
# section names and option values.
#
# Usage: manpage_test.sh path/to/qvtouch.1 [LANGUAGE]     (LANGUAGE: en, the default, or de)
set -uo pipefail
PAGE=$(realpath "$1")
LANGUAGE_OF_PAGE=${2:-en}
WORK=$(mktemp -d /tmp/qvtouch-man-XXXXXX)
trap 'rm -rf "$WORK"' EXIT
failures=0
fail()
{
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

case $LANGUAGE_OF_PAGE in
en)
    locale=C.UTF-8
    sections=(NAME SYNOPSIS DESCRIPTION OPTIONS "PATH VALUE" RULES "EXIT STATUS" NAMES FILES ENVIRONMENT EXAMPLES
              "SEE ALSO")
    options=("-p path" "-s" "-d date" "-t time" "-o seconds" "--dry-run" "-0, --null" "--explain file"
             "--undo \[run\]" "--partial" "--list-runs" "--no-journal" "--help" "--version")
    ;;
de)
    locale=de_DE.UTF-8
    sections=(BEZEICHNUNG ÜBERSICHT BESCHREIBUNG OPTIONEN PFADWERT REGELN EXIT-CODE NAMEN DATEIEN
              UMGEBUNGSVARIABLEN BEISPIELE "SIEHE AUCH")
    options=("-p Pfad" "-s" "-d Datum" "-t Uhrzeit" "-o Sekunden" "--dry-run" "-0, --null" "--explain Datei"
             "--undo \[Lauf\]" "--partial" "--list-runs" "--no-journal" "--help" "--version")
    ;;
*)
    echo "unknown language $LANGUAGE_OF_PAGE" >&2
    exit 2
    ;;
esac

LC_ALL=$locale MANWIDTH=80 man --warnings=all -E UTF-8 -l "$PAGE" >"$WORK/page" 2>"$WORK/warnings"
rc=$?
[ "$rc" -eq 0 ] || fail "man exited with $rc"
[ ! -s "$WORK/warnings" ] || fail "warnings while rendering: $(head -c 1000 "$WORK/warnings")"
# groff's own check, stricter than what man passes on (-k: the page's encoding as its first line says).
groff -k -man -ww -z "$PAGE" 2>"$WORK/groff" || fail "groff failed"
[ ! -s "$WORK/groff" ] || fail "groff warnings: $(head -c 1000 "$WORK/groff")"

for section in "${sections[@]}"; do
    grep -q "^$section\$" "$WORK/page" || fail "no section $section"
done
for option in "${options[@]}"; do
    grep -qE "^ {7}$option( |\$)" "$WORK/page" || fail "option $option is not described"
done
for code in 255 2 1 0 3 127; do
    grep -qE "^ {7}$code( |\$)" "$WORK/page" || fail "exit code $code is not described"
done
grep -q "XDG_CONFIG_HOME" "$WORK/page" || fail "XDG_CONFIG_HOME is not described"
! grep -q "@PROJECT_VERSION@" "$WORK/page" || fail "the version was not filled in"
[ "$failures" -eq 0 ] || exit 1
echo "the manual page ($LANGUAGE_OF_PAGE) renders cleanly and is complete"
