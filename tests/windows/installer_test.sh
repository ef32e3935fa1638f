#!/usr/bin/env bash
# The MSI under Wine, in a Wine prefix of its own made for the test: installed without a user interface,
# holding exactly the files of the zip in C:\Program Files\qvtouch, a Start-menu shortcut and an entry in
# the uninstall list; the installed console program answers --version. A later version (the same package
# with a higher version number) replaces it, and the older one then refuses to install over the later one.
# Removed, nothing of it is left.
#
#   installer_test.sh MSI ZIP VERSION WINE_RUN PREFIX WXS WIXL
# WXS is the package's source (beside it the later version is made). Exits 77 (skipped) when the MSI has
# not been made (tools/windows.sh package makes it).
set -euo pipefail
msi=$1 zip=$2 version=$3 wine_run=$4 prefix=$5 wxs=$6 wixl=$7
[ -f "$msi" ] && [ -f "$zip" ] || { echo "no $msi or $zip: run tools/windows.sh package"; exit 77; }
package=$(basename "$zip" .zip)
wineserver=/usr/lib/wine/wineserver

export QVTOUCH_WINEPREFIX=$prefix
work=$(mktemp -d)
cleanup()
{
    WINEPREFIX=$prefix "$wineserver" -k 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail()
{
    echo "FAIL: $*"
    failures=$((failures + 1))
}

WINEPREFIX=$prefix "$wineserver" -k 2>/dev/null || true
rm -rf "$prefix"
"$wine_run" --start-server

installed="$prefix/drive_c/Program Files/qvtouch"
# Windows Installer puts a per-machine package's shortcut into the Start menu of all users; Wine 8 puts it
# into the installing user's. Either is the Start-menu entry, and none may be left after removal.
shortcuts_present()
{
    local folder n=0
    for folder in "$prefix/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs" \
        "$prefix"/drive_c/users/*/AppData/Roaming/Microsoft/Windows/"Start Menu"/Programs; do
        [ ! -f "$folder/Touch.lnk" ] || n=$((n + 1))
    done
    echo $n
}
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
windows_msi="Z:${msi//\//\\}"
uninstall_entry() { "$wine_run" reg query "$uninstall_key" /s 2>/dev/null | tr -d '\r'; }

# The package itself: per machine, the shortcut in the Start menu's programs folder, to the window program.
msiinfo export "$msi" Property | tr -d '\r' | grep -qx $'ALLUSERS\t1' || fail "the package is not per machine"
msiinfo export "$msi" Shortcut | tr -d '\r' | grep -q $'^TouchShortcut\tProgramMenuFolder\tTouch\t.*\t\\[INSTALLDIR\\]qvtouch.exe\t' ||
    fail "the package has no Start-menu shortcut to qvtouch.exe"

"$wine_run" msiexec /i "$windows_msi" /qn || fail "msiexec /i exited with $?"
(cd "$work" && cmake -E tar xf "$zip")
if [ -d "$installed" ]; then
    diff -r "$work/$package" "$installed" || fail "the installed files differ from the zip's"
else
    fail "nothing in $installed"
fi
[ "$(shortcuts_present)" -eq 1 ] || fail "$(shortcuts_present) Start-menu shortcuts Touch.lnk instead of one"
entry=$(uninstall_entry)
grep -Eq 'DisplayName[[:space:]]+REG_SZ[[:space:]]+Touch$' <<<"$entry" || fail "no uninstall entry for Touch"
grep -Eq "DisplayVersion[[:space:]]+REG_SZ[[:space:]]+${version//./\\.}(\\.0)*$" <<<"$entry" ||
    fail "the uninstall entry does not show version $version"

output=$("$wine_run" 'C:\Program Files\qvtouch\qvtouch.com' --version | tr -d '\r') && rc=0 || rc=$?
[ "$rc" -eq 0 ] || fail "the installed qvtouch.com --version exited with $rc"
[ "$output" = "qvtouch $version" ] || fail "the installed qvtouch.com --version said '$output'"

# A later version replaces this one: one entry in the uninstall list, with the later version.
msi_version=$(grep -o '<Product [^>]*Version="[0-9.]*"' "$wxs" | sed 's/.*Version="\([0-9.]*\)"/\1/')
later_version=${msi_version%.*}.$((${msi_version##*.} + 1))
later_wxs=$(dirname "$wxs")/qvtouch-later.wxs
later_msi=$work/qvtouch-later.msi
sed "s/\(<Product [^>]*Version=\)\"$msi_version\"/\1\"$later_version\"/" "$wxs" >"$later_wxs"
(cd "$(dirname "$wxs")" && "$wixl" -a x64 -o "$later_msi" "$later_wxs" 2>/dev/null) || fail "wixl could not make $later_msi"
rm -f "$later_wxs"
"$wine_run" msiexec /i "Z:${later_msi//\//\\}" /qn || fail "msiexec /i of the later version exited with $?"
entry=$(uninstall_entry)
[ "$(grep -Ec 'DisplayName[[:space:]]+REG_SZ[[:space:]]+Touch$' <<<"$entry")" -eq 1 ] ||
    fail "not one uninstall entry after the upgrade"
grep -Eq "DisplayVersion[[:space:]]+REG_SZ[[:space:]]+${later_version//./\\.}$" <<<"$entry" ||
    fail "the uninstall entry does not show the later version $later_version"
[ -f "$installed/qvtouch.com" ] && [ "$(shortcuts_present)" -eq 1 ] || fail "files or shortcut missing after the upgrade"
# The older version does not install over the later one.
if "$wine_run" msiexec /i "$windows_msi" /qn; then
    fail "the older version installed over the later one"
fi
grep -Eq "DisplayVersion[[:space:]]+REG_SZ[[:space:]]+${later_version//./\\.}$" <<<"$(uninstall_entry)" ||
    fail "the later version is gone after the older one was refused"

"$wine_run" msiexec /x "Z:${later_msi//\//\\}" /qn || fail "msiexec /x exited with $?"
[ ! -e "$installed" ] || fail "left after removal: $(cd "$installed" && find . | head -n 5 | tr '\n' ' ')"
[ "$(shortcuts_present)" -eq 0 ] || fail "the Start-menu shortcut is left after removal"
! grep -q 'DisplayName.*REG_SZ.*Touch$' <<<"$(uninstall_entry)" || fail "the uninstall entry is left after removal"

[ "$failures" -eq 0 ] && echo "installed, used and removed: $(basename "$msi")"
[ "$failures" -eq 0 ]
