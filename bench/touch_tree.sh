#!/usr/bin/env bash
# Benchmark of the unattended mode against the usual shell tools, on a reproducible tree in tmpfs.
#
#   bench/touch_tree.sh [FILES] [RUNS]
#
# FILES (default 1000000) files, about 30 per folder, about 23% of them *.txt, a few folders named obj;
# the tree is built in /dev/shm (or $BENCH_DIR) from a fixed seed and removed afterwards (keep it with
# KEEP_TREE=1). Each pair of commands runs RUNS times (default 5), alternately:
#   1. qvtouch -p TREE/*.txt -s -d 2021-03-04 -t 14:30
#      find TREE -iname '*.txt' -print0 | xargs -0 touch -m -d '2021-03-04 14:30'
#   2. qvtouch -p TREE -s -o 3600
#      a Python os.scandir walk that shifts every modification time with os.utime
# and the medians of the wall and CPU times, their ratios and the peak resident memory of each command
# are printed (CPU time is the steadier figure on a busy machine).
# The qvtouch used is build/qvtouch (or $QVTOUCH).
set -euo pipefail
cd "$(dirname "$0")/.."

FILES=${1:-1000000}
RUNS=${2:-5}
QVTOUCH=$(realpath "${QVTOUCH:-build/qvtouch}")
BASE=${BENCH_DIR:-/dev/shm}
TREE="$BASE/qvtouch-bench-$FILES"

[ -x "$QVTOUCH" ] || {
    echo "no executable $QVTOUCH: build first (cmake --build build)" >&2
    exit 1
}
command -v python3 >/dev/null || {
    echo "python3 is needed for the tree, the timing and the comparison walk" >&2
    exit 1
}
[ "${KEEP_TREE:-0}" = 1 ] || trap 'rm -rf "$TREE"' EXIT

python3 - "$TREE" "$FILES" "$RUNS" "$QVTOUCH" <<'PY'
import os, random, statistics, subprocess, sys, time

tree, files, runs, qvtouch = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]

def build_tree():
    """Builds the tree from a fixed seed: same names and layout on every machine."""
    stamp = os.path.join(tree, ".complete")
    if os.path.exists(stamp):
        return
    rng = random.Random(20210304)
    others = [".c", ".h", ".o", ".doc", ".dat", ".log", ".cpp", ""]
    per_folder = 30
    folders = (files + per_folder - 1) // per_folder
    made = 0
    for n in range(folders):
        # Three levels, fanning out by 32; every 997th leaf is an obj folder.
        leaf = "obj" if n % 997 == 5 else "d%05d" % n
        folder = os.path.join(tree, "a%02d" % (n % 32), "b%03d" % (n // 32 % 32), leaf)
        os.makedirs(folder, exist_ok=True)
        for _ in range(min(per_folder, files - made)):
            ext = ".txt" if rng.random() < 0.23 else rng.choice(others)
            name = "f%07d%s" % (made, ext)
            with open(os.path.join(folder, name), "wb"):
                pass
            made += 1
    open(stamp, "w").close()

def run(command, shell=False):
    """Runs one command; returns (wall seconds, CPU seconds, peak resident memory in MiB), the last two of
    it and its children."""
    start = time.perf_counter()
    proc = subprocess.Popen(command, shell=shell, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    elapsed = time.perf_counter() - start
    code = os.waitstatus_to_exitcode(status)
    if code not in (0, 255, -1):
        sys.exit("command failed with %d: %s" % (code, command))
    return elapsed, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024.0

SHIFT_WALK = r'''
import os, sys
def walk(path):
    with os.scandir(path) as entries:
        for e in entries:
            if e.is_dir(follow_symlinks=False):
                walk(e.path)
            elif e.is_file(follow_symlinks=False):
                st = e.stat(follow_symlinks=False)
                os.utime(e.path, ns=(st.st_atime_ns, st.st_mtime_ns + 3600 * 10**9))
walk(sys.argv[1])
'''

def compare(title, ours, theirs):
    times = {"qvtouch": [], "other": []}
    cpu = {"qvtouch": [], "other": []}
    memory = {"qvtouch": 0.0, "other": 0.0}
    for _ in range(runs):
        for key, (command, shell) in (("qvtouch", ours), ("other", theirs)):
            seconds, cpu_seconds, mib = run(command, shell)
            times[key].append(seconds)
            cpu[key].append(cpu_seconds)
            memory[key] = max(memory[key], mib)
    print("%s" % title)
    for key in ("qvtouch", "other"):
        print("  %-7s : wall median %7.2f s (runs %s), CPU median %7.2f s, peak RSS %6.1f MiB"
              % (key, statistics.median(times[key]), " ".join("%.2f" % t for t in times[key]),
                 statistics.median(cpu[key]), memory[key]))
    print("  ratio qvtouch/other: wall %.2f, CPU %.2f"
          % (statistics.median(times["qvtouch"]) / statistics.median(times["other"]),
             statistics.median(cpu["qvtouch"]) / statistics.median(cpu["other"])))

t0 = time.perf_counter()
build_tree()
txt = sum(1 for _, _, names in os.walk(tree) for n in names if n.lower().endswith(".txt"))
print("tree %s: %d files (%d *.txt), built or found in %.1f s; %d runs each, alternating"
      % (tree, files, txt, time.perf_counter() - t0, runs))

compare("set a date and time on every *.txt",
        ([qvtouch, "-p", tree + "/*.txt", "-s", "-d", "2021-03-04", "-t", "14:30"], False),
        ("find '%s' -iname '*.txt' -print0 | xargs -0 touch -m -d '2021-03-04 14:30'" % tree, True))
compare("shift every file by one hour",
        ([qvtouch, "-p", tree, "-s", "-o", "3600"], False),
        ([sys.executable, "-c", SHIFT_WALK, tree], False))
PY
