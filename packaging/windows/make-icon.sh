#!/usr/bin/env bash
# Makes qvtouch.ico (the Windows programs' icon, kept in the source tree) from the launcher icon the Linux
# build draws (desktop/makeicon.cpp): the sizes Windows shows, 256 pixels stored as PNG.
#
#   packaging/windows/make-icon.sh [LINUX_BUILD_FOLDER]     (default build; needs icotool from icoutils)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
cmake --build "$build" --target icons
icons=$build/icons/hicolor
args=()
for size in 16 24 32 48 64 128; do
    args+=("$icons/${size}x$size/apps/qvtouch.png")
done
icotool -c -o packaging/windows/qvtouch.ico "${args[@]}" -r "$icons/256x256/apps/qvtouch.png"
icotool -l packaging/windows/qvtouch.ico
