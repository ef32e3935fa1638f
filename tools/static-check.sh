#!/usr/bin/env bash
# Checks the build option TOUCH_STATIC_BASE: configures build-static with it (tools/static-base.sh makes the
# static base library from Debian's source under a private apt configuration), builds the command-line part,
# checks that it carries no shared base library and runs its end-to-end tests of the unattended mode and of
# how it starts. Needs what tools/deps.sh installs.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh
cmake -S . -B build-static -DTOUCH_STATIC_BASE=ON >/dev/null
cmake --build build-static -j"$(nproc)" --target qvtouch catalogs
! ldd build-static/qvtouch | grep -E 'libwx_|libstdc\+\+' || {
    echo "static-check: build-static/qvtouch links a shared base library or C++ runtime" >&2
    exit 1
}
bash tests/cli/unattended_test.sh build-static/qvtouch
bash tests/cli/startup_test.sh build-static/qvtouch
echo "static-check: the command-line part with the static base library passes"
