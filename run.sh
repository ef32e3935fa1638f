#!/usr/bin/env bash
# Installs what is missing, builds, and starts build/qvtouch with the given arguments.
set -euo pipefail
cd "$(dirname "$0")"
tools/deps.sh
cmake -S . -B build >/dev/null
cmake --build build -j"$(nproc)" --target qvtouch catalogs helpbook
exec build/qvtouch "$@"
