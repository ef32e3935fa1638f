#!/usr/bin/env bash
# Configures a build folder (default build) with CMake: the command-line part links the static base library
# that tools/static-base.sh makes, or, when that cannot be made, the shared one (said on standard error).
# With TOUCH_REQUIRE_STATIC_BASE=1 (CI) a missing static library is an error instead.
#
#   tools/configure.sh [BUILD_FOLDER] [CMAKE_ARGUMENTS...]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
shift || true
if ! prefix=$(tools/static-base.sh "$dir"); then
    if [ "${TOUCH_REQUIRE_STATIC_BASE:-0}" = 1 ]; then
        echo "configure: the static base library is required (TOUCH_REQUIRE_STATIC_BASE=1)" >&2
        exit 1
    fi
    echo "configure: the command-line part links the shared base library (it starts about 3 ms slower)" >&2
    prefix=""
fi
cmake -S . -B "$dir" -DTOUCH_STATIC_BASE="$prefix" "$@"
