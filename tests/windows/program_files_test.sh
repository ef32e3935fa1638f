#!/usr/bin/env bash
# Checks the Windows programs as files, from the Linux side: the console program has the console subsystem
# and the window program the window subsystem; each imports only DLLs that Windows itself provides (here:
# that Wine provides as Windows' own: no C++ runtime, libgcc, winpthread or toolkit DLL, which a clean
# Windows lacks); each carries the manifest, the version information of this version and the icon.
#
#   program_files_test.sh OBJDUMP WRESTOOL VERSION PROGRAM.com PROGRAM.exe
set -uo pipefail
objdump=$1 wrestool=$2 version=$3
shift 3
system_dlls=/usr/lib/x86_64-linux-gnu/wine/x86_64-windows
failures=0
fail()
{
    echo "FAIL: $*"
    failures=$((failures + 1))
}

for program in "$@"; do
    name=$(basename "$program")
    [ -f "$program" ] || { fail "$name: not built"; continue; }
    headers=$("$objdump" -p "$program")
    case $name in
    *.com) want='(Windows CUI)' ;;
    *.exe) want='(Windows GUI)' ;;
    esac
    grep -q "^Subsystem.*$want" <<<"$headers" || fail "$name: subsystem is not $want"

    while read -r dll; do
        [ -f "$system_dlls/${dll,,}" ] || fail "$name imports $dll, which Windows does not provide"
    done < <(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers")

    manifest=$("$wrestool" -x --raw -t 24 "$program" 2>/dev/null)
    for want in 'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"' \
        '<longPathAware[^>]*>true</longPathAware>' '<dpiAwareness[^>]*>PerMonitorV2' 'level="asInvoker"'; do
        grep -q "$want" <<<"$manifest" || fail "$name: the manifest lacks $want"
    done
    ! grep -q "<activeCodePage" <<<"$manifest" || fail "$name: the manifest sets an active code page"

    # The version resource's strings are UTF-16, each key followed by its value.
    strings=$("$wrestool" -x --raw -t 16 "$program" 2>/dev/null | iconv -f UTF-16LE -t UTF-8 -c | tr -d '\0')
    for want in "ProductVersion$version" "FileVersion$version" "OriginalFilename$name"; do
        grep -qF "$want" <<<"$strings" || fail "$name: the version information lacks $want"
    done

    "$wrestool" -l -t 14 "$program" 2>/dev/null | grep -q -- "--name='QVTOUCH'" || fail "$name: no icon QVTOUCH"
done
[ "$failures" -eq 0 ] && echo "all checks passed for $*"
[ "$failures" -eq 0 ]
