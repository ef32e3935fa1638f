#!/usr/bin/env bash
# Two sanitizer builds, each in a folder of its own; any sanitizer report fails the run.
#
#   tools/sanitize.sh [asan|tsan]...   (default: both, in that order)
#
# asan: everything built with AddressSanitizer + UndefinedBehaviorSanitizer in build-asan/, and every test
#       run there but the virtual machine's (label vm). Leaks that belong to the GUI toolkit's own libraries
#       are suppressed by tests/lsan.supp; leaks in this program's code are not.
# tsan: the unit tests of the code that runs on worker threads (the walk engine and the gathering, the
#       tree touch and the unattended run, the touch session, the journal and undo, the run over gathered
#       records) built with ThreadSanitizer in build-tsan/ and run there. Only the unit tests are built:
#       they cover the threads without a display, and the toolkit's own libraries, which are not
#       instrumented, would only add noise.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
stages=("$@")
[ ${#stages[@]} -gt 0 ] || stages=(asan tsan)

# The test suites (gtest's "Suite." prefix of each test name) of the threaded code. A suite that starts
# threads belongs here; tests/unit/*_test.cpp names them.
tsan_suites='Walk|Agreement|Traverser|TreeTouch|TouchSession|Fault|UndoTest|Journal|JournalStore|RunUnattendedTouch|FileIdSetTest|RecordRun'

asan() {
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1:detect_stack_use_after_return=1:strict_string_checks=1:check_initialization_order=1"
    export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    # -O1 keeps the build quick and the reports exact; the benchmarks are not built here.
    cmake -S . -B build-asan -DTOUCH_SANITIZE=ON -DTOUCH_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
          "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g" >/dev/null
    cmake --build build-asan -j"$(nproc)"
    # The file-system tests in the virtual machine (label vm) run in the plain build only: their programs
    # run in the guest, where the sanitizers add minutes and find nothing the plain run does not.
    (cd build-asan && ctest --output-on-failure -j"$(nproc)" -LE vm)
}

tsan() {
    # A report ends the test with an error at once, with the second thread's stack too.
    export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:history_size=4:suppressions=$root/tests/tsan.supp"
    cmake -S . -B build-tsan -DTOUCH_TSAN=ON -DTOUCH_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
          "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g" >/dev/null
    cmake --build build-tsan -j"$(nproc)" --target unit_tests
    local listed
    listed=$(cd build-tsan && ctest -N -R "^($tsan_suites)\\." | sed -n 's/^Total Tests: //p')
    echo "tsan: $listed tests of the suites $tsan_suites"
    # A regular expression that matches nothing would pass in silence.
    if [ "${listed:-0}" -eq 0 ]; then
        echo "tsan: no test matches the suites" >&2
        return 1
    fi
    # Three passes: a race is seen only where two threads really met, and the tests take seconds.
    (cd build-tsan && ctest --output-on-failure -j"$(nproc)" --repeat until-fail:3 -R "^($tsan_suites)\\.")
}

for stage in "${stages[@]}"; do
    case $stage in
    asan) asan ;;
    tsan) tsan ;;
    *)
        echo "usage: tools/sanitize.sh [asan|tsan]..." >&2
        exit 1
        ;;
    esac
done
