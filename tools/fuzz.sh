#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang in build-fuzz/ and runs each one for a while
# (FUZZ_SECONDS, default 30) from its seed corpus in tests/fuzz/corpus/<target>/. A crash, a sanitizer
# report or a failed check fails the run; the input that did it is left in build-fuzz/artifacts/.
# Prints one line per target with its executions per second and total executions.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${FUZZ_SECONDS:-30}
targets=(fuzz_rules fuzz_dosattrib fuzz_placement fuzz_pathsplit fuzz_journal fuzz_namedate)

tools/deps.sh clang libclang-rt-14-dev

cmake -S . -B build-fuzz -DTOUCH_FUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target "${targets[@]}"

export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
mkdir -p build-fuzz/artifacts
failed=0
summary=()
for t in "${targets[@]}"; do
    # The seeds stay as they are in the source tree; new inputs go to a scratch corpus in the build folder.
    work=build-fuzz/corpus/$t
    mkdir -p "$work"
    log=build-fuzz/$t.log
    status=0
    # Absolute paths: a target may change its current directory (the path splitter works in a scratch one).
    "$root/build-fuzz/tests/fuzz/$t" -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix="$root/build-fuzz/artifacts/$t-" "$root/$work" "$root/tests/fuzz/corpus/$t" \
        >"$log" 2>&1 || status=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
    line="$t: ${runs:-?} executions, ${rate:-?} per second"
    if [ "$status" -ne 0 ]; then
        line="$line, FAILED (exit $status)"
        failed=1
        tail -60 "$log"
    fi
    summary+=("$line")
done
printf '%s\n' "${summary[@]}"
exit "$failed"
