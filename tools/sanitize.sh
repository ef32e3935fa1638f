#!/usr/bin/env bash
# Builds everything with AddressSanitizer + UndefinedBehaviorSanitizer in build-asan/ and runs every test
# there but the virtual machine's (label vm). Any sanitizer report fails the run. Leaks that belong to the
# GUI toolkit's own libraries are suppressed by tests/lsan.supp; leaks in this program's code are not.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1:detect_stack_use_after_return=1:strict_string_checks=1:check_initialization_order=1"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# -O1 keeps the build quick and the reports exact; the benchmarks are not built here.
cmake -S . -B build-asan -DTOUCH_SANITIZE=ON -DTOUCH_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g" >/dev/null
cmake --build build-asan -j"$(nproc)"
cd build-asan
# The file-system tests in the virtual machine (label vm) run in the plain build only: their programs run
# in the guest, where the sanitizers add minutes and find nothing the plain run does not.
ctest --output-on-failure -j"$(nproc)" -LE vm
