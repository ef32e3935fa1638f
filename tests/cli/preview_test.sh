#!/usr/bin/env bash
# End-to-end tests of the runs that change nothing: --dry-run lists exactly the files the same run then
# touches (compared by identity on one tree with hard links, links that must not be followed, pruned folders
# and names with blanks, a line end and bytes that are not UTF-8), changes no time of any file to the
# nanosecond, keeps a fixed order; --explain names the deciding rule for a table of cases.
#
# Usage: preview_test.sh path/to/qvtouch
set -uo pipefail

# shellcheck source=common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
set_up_scratch preview "$1"

# Every file and link below the folders given, with its identity and times to the nanosecond (folders'
# access times move when they are listed, so folders are left out). Sorted, one line each.
snapshot()
{
    find "$@" \( -type f -o -type l -o -type p \) -print0 |
        xargs -0 stat --printf '%d:%i %.9Y %.9X %.9Z %h\n' | sort
}

# The identities (device:inode) of the NUL-separated paths in file $1, one a line, sorted; fails on a path
# that is no regular file.
identities()
{
    local path
    while IFS= read -r -d '' path; do
        [ -f "$path" ] && [ ! -L "$path" ] || fail "listed '$path' is no regular file"
        stat --printf '%d:%i\n' -- "$path"
    done <"$1" | sort
}

# --- the tree -----------------------------------------------------------------------------------------
T="$WORK/tree"
OUT="$WORK/outside"
mkdir -p "$T/src/obj/deep" "$T/src/lib" "$T/docs" "$T/build" "$T/sub/build" "$T/sub dir" "$OUT/secret"
for f in a.txt b.c README "src/m.c" "src/obj/m.o" "src/obj/deep/x.o" "src/lib/util.c" "docs/guide.txt" \
    "build/out.o" "sub/build/kept.o" "sub dir/with blank.txt" "x.bak" "$OUT/target.txt" "$OUT/secret/s.txt"; do
    case "$f" in /*) : >"$f" ;; *) : >"$T/$f" ;; esac
done
: >"$T/docs/line"$'\n'"end.txt"
: >"$T/docs/"$'\xff\xfe'"latin.txt"
ln "$T/a.txt" "$T/docs/hard-a.txt"             # one file, two names: listed once
ln "$T/src/obj/m.o" "$T/src/hard-m.o"          # reached through a name outside the pruned folder
ln -s "$OUT/target.txt" "$T/docs/link.txt"     # a link to a file: never followed nor touched
ln -s "$OUT/secret" "$T/docs/linkdir"          # a link to a folder: never entered
mkfifo "$T/docs/fifo"
find "$T" "$OUT" \( -type f -o -type d \) -exec touch -m -d '@946684800.123456789' {} +

RULES='*.*;~*\obj\*\*.*;~\build\*\*.*;~*.bak'
P="$T/$RULES"

# --- preview against the run ---------------------------------------------------------------------------
current="dry-run lists exactly what the run touches"
before=$(snapshot "$T" "$OUT")
"$QVTOUCH" -p "$P" -s --dry-run -0 >"$WORK/list0" 2>"$WORK/stderr"
rc=$?
[ "$rc" -eq 255 ] || fail "exit code $rc, want 255: $(head -c 300 "$WORK/stderr")"
[ ! -s "$WORK/stderr" ] || fail "printed on stderr: $(head -c 300 "$WORK/stderr")"
[ "$(snapshot "$T" "$OUT")" = "$before" ] || fail "the preview changed a time"
identities "$WORK/list0" >"$WORK/listed"
[ "$(wc -l <"$WORK/listed")" -eq "$(sort -u "$WORK/listed" | wc -l)" ] || fail "a file is listed twice"
tr '\0' '\n' <"$WORK/list0" | grep -aq '/obj/' && fail "a file below a pruned folder is listed"
grep -qzF "$T/docs/line"$'\n'"end.txt" "$WORK/list0" || fail "the name with a line end is not listed with -0"
grep -qzF "$T/docs/"$'\xff\xfe'"latin.txt" "$WORK/list0" || fail "the name that is not UTF-8 is not listed as its bytes"
grep -qzF "$T/sub dir/with blank.txt" "$WORK/list0" || fail "the name with a blank is not listed"

"$QVTOUCH" -p "$P" -s -d 2030-06-01 -t 12:00 >"$WORK/stdout" 2>"$WORK/stderr"
rc=$?
[ "$rc" -eq 255 ] || fail "the run: exit code $rc: $(head -c 300 "$WORK/stderr")"
find "$T" "$OUT" -type f -newermt '2030-01-01' -printf '%D:%i\n' | sort -u >"$WORK/touched"
[ -s "$WORK/touched" ] || fail "the run touched nothing"
diff "$WORK/listed" "$WORK/touched" >"$WORK/diff" || fail "preview and run differ: $(cat "$WORK/diff")"
[ "$(stat -c %Y "$OUT/target.txt")" = 946684800 ] || fail "the link's target was touched"

current="shift: the same files, and -o 0 lists none"
"$QVTOUCH" -p "$P" -s -o 60 --dry-run -0 >"$WORK/shift0" 2>"$WORK/stderr" || true
identities "$WORK/shift0" >"$WORK/shifted"
diff -q "$WORK/listed" "$WORK/shifted" >/dev/null || fail "a shift previews other files than a set"
"$QVTOUCH" -p "$P" -s -o 0 --dry-run >"$WORK/stdout" 2>"$WORK/stderr"
rc=$?
[ "$rc" -eq 255 ] && [ ! -s "$WORK/stdout" ] && [ ! -s "$WORK/stderr" ] || fail "-o 0: rc $rc, output $(head -c 200 "$WORK/stdout")"

current="line mode: the same list, the name with a line end reported instead"
"$QVTOUCH" -p "$P" -s --dry-run >"$WORK/lines" 2>"$WORK/stderr"
rc=$?
[ "$rc" -eq 2 ] || fail "exit code $rc, want 2"
[ "$(wc -l <"$WORK/stderr")" -eq 1 ] && grep -q "^qvtouch: .*line.*end" "$WORK/stderr" ||
    fail "want one line naming the path with a line end: $(cat "$WORK/stderr")"
tr '\0' '\n' <"$WORK/list0" | grep -av -e '/docs/line$' -e '^end\.txt$' >"$WORK/want_lines"
diff "$WORK/want_lines" "$WORK/lines" >"$WORK/diff" || fail "line mode differs from -0: $(cat "$WORK/diff")"

current="fixed order"
F="$WORK/order"
mkdir -p "$F/b" "$F/A" "$F/a"
for f in b/2 b/1 A/z a/y c B a.txt; do : >"$F/$f"; done
"$QVTOUCH" -p "$F" -s --dry-run >"$WORK/stdout" 2>&1
printf -v want '%s\n' "$F/B" "$F/a.txt" "$F/c" "$F/A/z" "$F/a/y" "$F/b/1" "$F/b/2"
[ "$(cat "$WORK/stdout")" = "${want%$'\n'}" ] || fail "order: $(cat "$WORK/stdout")"

current="a folder that cannot be read"
if [ "$(id -u)" -ne 0 ]; then
    mkdir -p "$F/locked" && : >"$F/locked/in" && chmod 000 "$F/locked"
    "$QVTOUCH" -p "$F" -s --dry-run >"$WORK/stdout" 2>"$WORK/stderr"
    rc=$?
    chmod 755 "$F/locked"
    [ "$rc" -eq 2 ] && [ "$(wc -l <"$WORK/stderr")" -eq 1 ] && grep -qF "'$F/locked'" "$WORK/stderr" ||
        fail "rc $rc, stderr: $(cat "$WORK/stderr")"
    grep -qxF "$F/c" "$WORK/stdout" || fail "the readable files are not listed"
fi

# --- --explain -----------------------------------------------------------------------------------------
current="explain"
# Files of a fresh copy of the tree's shape: the run above touched some.
E="$WORK/explain"
mkdir -p "$E/src/obj/deep" "$E/build" "$E/sub/build" "$E/docs" "$E/sub"
for f in a.txt b.c x.bak keep.bak README src/obj/m.o src/obj/deep/x.o build/out.o sub/build/kept.o sub/a.ini a.ini; do
    : >"$E/$f"
done
ln -s "$OUT/target.txt" "$E/docs/link.txt"
# Other names of files the run reaches: a hard link in a pruned folder, a link to a file, a link to a folder
# (and a path through a link followed by ".."), a link to nothing.
ln "$E/a.txt" "$E/src/obj/hard.txt"
ln -s ../a.txt "$E/docs/to-a.txt"
ln -s "$E/sub" "$E/docs/sub-link"
ln -s sub/build "$E/up"
ln -s "$E/gone" "$E/docs/dangling"
# rules | -s or not | path | the verdict after "PATH: " ("@" stands for the tree, "%" for the folder
# outside). A folder rule prunes only when no rule for every folder follows it, so the lists that prune
# put "~*.bak" before the folder rules.
while IFS='|' read -r rules recurse path want; do
    [ -n "$rules" ] || continue
    args=(-p "$E/$rules")
    [ "$recurse" = s ] && args+=(-s)
    "$QVTOUCH" "${args[@]}" --explain "$E/$path" >"$WORK/stdout" 2>"$WORK/stderr"
    rc=$?
    [ "$rc" -eq 255 ] || fail "$path: exit code $rc: $(cat "$WORK/stderr")"
    want=${want//@/$E}
    want=${want//%/$OUT}
    [ "$(cat "$WORK/stdout")" = "$E/$path: $want" ] ||
        fail "$rules, $path: got '$(cat "$WORK/stdout")', want '$want'"
    # The verdict agrees with the preview of the same run about the file (by its identity, whatever the
    # name it is listed under).
    if [ -f "$E/$path" ]; then
        id=$(stat -L -c %d:%i "$E/$path")
        listed=no
        "$QVTOUCH" "${args[@]}" --dry-run >"$WORK/list" 2>/dev/null
        while IFS= read -r line; do
            [ "$(stat -c %d:%i "$line")" = "$id" ] && listed=yes
        done <"$WORK/list"
        [[ "$want" == *"selected by"* && "$want" != *"not selected"* ]] && expected=yes || expected=no
        [ "$listed" = "$expected" ] || fail "$rules, $path: explained '$want' but listed: $listed"
    fi
done <<'EOF'
*.*;~*.bak;~*\obj\*\*.*;~\build\*\*.*|s|a.txt|selected by rule 1 "*.*" (in any folder)
*.*;~*.bak;~*\obj\*\*.*;~\build\*\*.*|s|x.bak|excluded by rule 2 "~*.bak" (in any folder)
*.*;~*.bak;keep.bak|s|keep.bak|selected by rule 3 "keep.bak" (in any folder)
*.*;~*.bak;~*\obj\*\*.*;~\build\*\*.*|s|build|a folder the walk does not enter: excluded by rule 4 "~\build\*\*.*" (folder \build\)
*.*;~*.bak;~*\obj\*\*.*;~\build\*\*.*|s|build/out.o|not reached: the walk does not enter the folder \build\, excluded by rule 4 "~\build\*\*.*" (folder \build\)
*.*;~*.bak;~*\obj\*\*.*;~\build\*\*.*|s|sub/build/kept.o|selected by rule 1 "*.*" (in any folder)
*.*;~*.bak;~*\obj\*\*.*;~\build\*\*.*|s|src/obj|a folder the walk does not enter: excluded by rule 3 "~*\obj\*\*.*" (folder \src\obj\ at any depth)
*.*;~*.bak;~*\obj\*\*.*;~\build\*\*.*|s|src/obj/deep/x.o|not reached: the walk does not enter the folder \src\obj\, excluded by rule 3 "~*\obj\*\*.*" (folder \src\obj\ at any depth)
*.*;~\*\obj\*\*.*;*.o|s|src/obj/m.o|selected by rule 3 "*.o" (in any folder)
*.*;~\*\obj\*.o|s|src/obj/m.o|excluded by rule 2 "~\*\obj\*.o" (folder \src\obj\ at any depth)
*.txt;*.doc|s|b.c|not selected: no rule matches it
\*.ini|s|a.ini|selected by rule 1 "\*.ini" (in the start folder only)
\*.ini|s|sub/a.ini|not selected: no rule matches it
readme|s|README|selected by rule 1 "readme" (in any folder)
\sub\*.ini|s|sub/a.ini|selected by rule 1 "\sub\*.ini" (folder \sub\)
*.*| |sub/a.ini|not reached: it lies in a subfolder of the start folder, and subfolders are searched only with -s
*.*| |sub|a folder the walk does not enter: subfolders are searched only with -s
*.*|s|docs/link.txt|a link, which the walk neither follows nor touches; the file it points to (%/target.txt): not reached: it lies outside every start folder
*.*;~*.bak;~*\obj\*\*.*;~\build\*\*.*|s|src/obj/hard.txt|selected by rule 1 "*.*" (in any folder), where the run reaches this file by another name: @/a.txt
*.*|s|docs/to-a.txt|a link, which the walk neither follows nor touches; the file it points to (@/a.txt): selected by rule 1 "*.*" (in any folder)
\*.ini|s|docs/sub-link/a.ini|not selected: no rule matches it
\sub\*.ini|s|docs/sub-link/a.ini|selected by rule 1 "\sub\*.ini" (folder \sub\)
\sub\*.ini|s|up/../a.ini|selected by rule 1 "\sub\*.ini" (folder \sub\)
*.*|s|docs/dangling|a link to nothing, which the walk neither follows nor touches
*.*|s|.|a start folder: the walk lists the files in it; folders themselves are never touched
*.*|s|../outside/target.txt|not reached: it lies outside every start folder
EOF

current="explain: a relative path, a path that is not there, bad combinations"
(cd "$E/src" && "$QVTOUCH" -p "$E/*.*" -s --explain obj/../../a.txt) >"$WORK/stdout" 2>&1
[ "$(cat "$WORK/stdout")" = 'obj/../../a.txt: selected by rule 1 "*.*" (in any folder)' ] ||
    fail "relative path: $(cat "$WORK/stdout")"
"$QVTOUCH" -p "$E" --explain "$E/nope.txt" >"$WORK/stdout" 2>"$WORK/stderr"
rc=$?
[ "$rc" -eq 2 ] && [ ! -s "$WORK/stdout" ] && [ "$(wc -l <"$WORK/stderr")" -eq 1 ] &&
    grep -qF "'$E/nope.txt'" "$WORK/stderr" || fail "missing path: rc $rc, $(cat "$WORK/stderr")"
for args in "-p $E -0" "--explain $E/a.txt" "-p $E --dry-run --explain $E/a.txt"; do
    # shellcheck disable=SC2086
    "$QVTOUCH" $args >"$WORK/stdout" 2>"$WORK/stderr"
    rc=$?
    [ "$rc" -eq 1 ] && [ ! -s "$WORK/stdout" ] && grep -q "Usage: qvtouch" "$WORK/stderr" ||
        fail "$args: rc $rc, $(head -n 1 "$WORK/stderr")"
done

finish preview
