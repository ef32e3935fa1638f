#!/usr/bin/env bash
# Benchmark of the unattended mode against the usual shell tools, on a reproducible tree in tmpfs.
#
#   bench/touch_tree.sh [FILES] [RUNS]
#
# FILES (default 1000000) files, about 30 per folder, about 23% of them *.txt, a few folders named obj;
# the tree is built in /dev/shm (or $BENCH_DIR) from a fixed seed and removed afterwards (keep it with
# KEEP_TREE=1). Each job runs RUNS times (default 5) in these ways, alternately:
#   1. qvtouch -p TREE/*.txt -s -d 2021-03-04 -t 14:30   (on every core, and on one core with taskset -c 0)
#      find TREE -iname '*.txt' -print0 | xargs -0 touch -m -d '2021-03-04 14:30'
#      bench/ctouch.c, one thread on one core: readdir + utimensat
#   2. qvtouch -p TREE -s -o 3600                         (every core, one core)
#      a Python os.scandir walk that shifts every modification time with os.utime
#      bench/ctouch.c, one thread on one core: readdir + fstatat + utimensat
# Each qvtouch job runs with its undo journal (the default) and with --no-journal (on every core and on
# one); the journals go to a private state folder below /tmp (or $BENCH_STATE), on disk as in real use.
# The medians of the wall and CPU times, the ratio of qvtouch's wall time to each of the others and the
# peak resident memory of each are printed (CPU time is the steadier figure on a busy machine). Then the
# journal rows: the job with its journal followed by `qvtouch --undo` of it, RUNS times, with the
# journal's size. Last comes the start-up row: bench/startup.sh (qvtouch on an empty folder against touch
# and a program that only loads the shared base library, STARTUP_RUNS runs each, default 300).
# The qvtouch used is build/qvtouch (or $QVTOUCH), the C program build/bench/ctouch (or $CTOUCH).
#
#   bench/touch_tree.sh --window [FILES] [FOLDERS] [RUNS]
#
# The window against the unattended mode, side by side in one run on one tree: FILES (default 1000000)
# empty files spread evenly over FOLDERS (default 1000) folders in /dev/shm (or $BENCH_DIR), made by
# build/bench/bench_load (or $BENCH_LOAD) under xvfb-run, which drives the main window's Touch and Preview
# to their ends and runs `qvtouch -p TREE -s -d ... -t ...` (with its journal and with --no-journal) and
# `qvtouch --dry-run -p TREE -s` in between, RUNS times each (default 3), then presses Cancel while
# gathering and while touching. It prints the medians, the ratios against the targets, the window's peak
# memory, the longest pause of its event loop under a progress dialog and the time from a press on Cancel
# to the end of the command (see bench/bench_load.cpp). Extra options for bench_load: $WINDOW_ARGS (for
# example --no-cancel). Exit status: bench_load's (0 all met, 2 a target missed, 1 a check failed).
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = --window ]; then
    shift
    FILES=${1:-1000000}
    FOLDERS=${2:-1000}
    RUNS=${3:-3}
    QVTOUCH=$(realpath "${QVTOUCH:-build/qvtouch}")
    BENCH_LOAD=$(realpath "${BENCH_LOAD:-build/bench/bench_load}")
    for program in "$QVTOUCH" "$BENCH_LOAD"; do
        [ -x "$program" ] || {
            echo "no executable $program: build first (cmake --build build)" >&2
            exit 1
        }
    done
    command -v xvfb-run >/dev/null || {
        echo "xvfb-run is needed for the window (apt-get install xvfb xauth)" >&2
        exit 1
    }
    BASE=${BENCH_DIR:-/dev/shm}
    TREE="$BASE/qvtouch-window-$FILES-$FOLDERS"
    # Both modes keep their journals in one private state folder on disk, as in real use.
    STATE=${BENCH_STATE:-$(mktemp -d /tmp/qvtouch-bench-state.XXXXXX)}
    export XDG_STATE_HOME="$STATE"
    if [ "${KEEP_TREE:-0}" = 1 ]; then
        trap 'rm -rf "$STATE"' EXIT
    else
        trap 'rm -rf "$TREE" "$TREE".complete-* "$STATE"' EXIT
    fi
    status=0
    # shellcheck disable=SC2086 # WINDOW_ARGS is a list of options
    xvfb-run -a -s "-screen 0 1280x1024x24" "$BENCH_LOAD" --runs "$RUNS" --qvtouch "$QVTOUCH" \
        ${WINDOW_ARGS:-} "$FILES" "$TREE" "$FOLDERS" || status=$?
    exit "$status"
fi

FILES=${1:-1000000}
RUNS=${2:-5}
QVTOUCH=$(realpath "${QVTOUCH:-build/qvtouch}")
CTOUCH=$(realpath "${CTOUCH:-build/bench/ctouch}")
BASE=${BENCH_DIR:-/dev/shm}
TREE="$BASE/qvtouch-bench-$FILES"

[ -x "$CTOUCH" ] || {
    echo "no executable $CTOUCH: build first (cmake --build build)" >&2
    exit 1
}
[ -x "$QVTOUCH" ] || {
    echo "no executable $QVTOUCH: build first (cmake --build build)" >&2
    exit 1
}
command -v python3 >/dev/null || {
    echo "python3 is needed for the tree, the timing and the comparison walk" >&2
    exit 1
}
STATE=${BENCH_STATE:-$(mktemp -d /tmp/qvtouch-bench-state.XXXXXX)}
export XDG_STATE_HOME="$STATE"
if [ "${KEEP_TREE:-0}" = 1 ]; then
    trap 'rm -rf "$STATE"' EXIT
else
    trap 'rm -rf "$TREE" "$STATE"' EXIT
fi

python3 - "$TREE" "$FILES" "$RUNS" "$QVTOUCH" "$CTOUCH" <<'PY'
import os, random, statistics, subprocess, sys, time

tree, files, runs, qvtouch, ctouch = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4], sys.argv[5]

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

GNU_TIME = "/usr/bin/time" if os.access("/usr/bin/time", os.X_OK) else None
RSS_FILE = os.path.join(os.environ.get("BENCH_DIR", "/dev/shm"), "qvtouch-bench-rss-%d" % os.getpid())

def run(command, shell=False):
    """Runs one command; returns (wall seconds, CPU seconds, peak resident memory in MiB), the last two of
    it and its children. The peak comes from GNU time when it is there: a process started from this script
    inherits the script's own peak (Linux keeps it across exec), which would hide every figure below it."""
    argv = ["sh", "-c", command] if shell else list(command)
    if GNU_TIME:
        argv = [GNU_TIME, "-f", "%M", "-o", RSS_FILE] + argv
    start = time.perf_counter()
    proc = subprocess.Popen(argv, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    elapsed = time.perf_counter() - start
    code = os.waitstatus_to_exitcode(status)
    if code not in (0, 255, -1):
        sys.exit("command failed with %d: %s" % (code, command))
    peak = usage.ru_maxrss / 1024.0
    if GNU_TIME:
        with open(RSS_FILE) as f:
            peak = int(f.read().split()[-1]) / 1024.0
        os.unlink(RSS_FILE)
    return elapsed, usage.ru_utime + usage.ru_stime, peak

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

def compare(title, commands):
    """Runs each (name, command, shell) RUNS times, alternating, and prints medians and ratios to the first."""
    times = {name: [] for name, _, _ in commands}
    cpu = {name: [] for name, _, _ in commands}
    memory = {name: 0.0 for name, _, _ in commands}
    for _ in range(runs):
        for name, command, shell in commands:
            seconds, cpu_seconds, mib = run(command, shell)
            times[name].append(seconds)
            cpu[name].append(cpu_seconds)
            memory[name] = max(memory[name], mib)
    print("%s" % title)
    first = commands[0][0]
    for name, _, _ in commands:
        ratio = ""
        if name != first:
            ratio = "  %s/this: wall %.2f" % (first, statistics.median(times[first]) / statistics.median(times[name]))
        print("  %-22s: wall median %7.3f s (runs %s), CPU median %7.3f s, peak RSS %6.1f MiB%s"
              % (name, statistics.median(times[name]), " ".join("%.3f" % t for t in times[name]),
                 statistics.median(cpu[name]), memory[name], ratio))

t0 = time.perf_counter()
build_tree()
txt = sum(1 for _, _, names in os.walk(tree) for n in names if n.lower().endswith(".txt"))
print("tree %s: %d files (%d *.txt), built or found in %.1f s; %d runs each, alternating"
      % (tree, files, txt, time.perf_counter() - t0, runs))

one = ["taskset", "-c", "0"]
compare("set a date and time on every *.txt",
        [("qvtouch", [qvtouch, "-p", tree + "/*.txt", "-s", "-d", "2021-03-04", "-t", "14:30"], False),
         ("qvtouch --no-journal",
          [qvtouch, "--no-journal", "-p", tree + "/*.txt", "-s", "-d", "2021-03-04", "-t", "14:30"], False),
         ("qvtouch on one core", one + [qvtouch, "-p", tree + "/*.txt", "-s", "-d", "2021-03-04", "-t", "14:30"],
          False),
         ("--no-journal, one core",
          one + [qvtouch, "--no-journal", "-p", tree + "/*.txt", "-s", "-d", "2021-03-04", "-t", "14:30"], False),
         ("find | xargs touch",
          "find '%s' -iname '*.txt' -print0 | xargs -0 touch -m -d '2021-03-04 14:30'" % tree, True),
         ("C, one thread", one + [ctouch, "set", tree, "1614868200"], False)])
compare("shift every file by one hour",
        [("qvtouch", [qvtouch, "-p", tree, "-s", "-o", "3600"], False),
         ("qvtouch --no-journal", [qvtouch, "--no-journal", "-p", tree, "-s", "-o", "3600"], False),
         ("qvtouch on one core", one + [qvtouch, "-p", tree, "-s", "-o", "3600"], False),
         ("--no-journal, one core", one + [qvtouch, "--no-journal", "-p", tree, "-s", "-o", "3600"], False),
         ("Python scandir walk", [sys.executable, "-c", SHIFT_WALK, tree], False),
         ("C, one thread", one + [ctouch, "shift", tree, "3600"], False)])

def journal_rows(title, command):
    """Runs the job with its journal and then --undo of it, RUNS times; prints medians, ratio and size."""
    state = os.path.join(os.environ["XDG_STATE_HOME"], "qvtouch")
    job, undo, sizes = [], [], []
    for _ in range(runs):
        job.append(run(command)[0])
        journals = [os.path.join(state, n) for n in os.listdir(state) if n.endswith(".journal")]
        newest = max(journals, key=os.path.getmtime)
        sizes.append(os.path.getsize(newest))
        undo.append(run([qvtouch, "--undo"])[0])
    listed = subprocess.run([qvtouch, "--list-runs"], capture_output=True, text=True).stdout.splitlines()
    print("%s" % title)
    print("  job with journal      : wall median %7.3f s (runs %s)"
          % (statistics.median(job), " ".join("%.3f" % t for t in job)))
    print("  qvtouch --undo        : wall median %7.3f s (runs %s)  undo/job: %.2f"
          % (statistics.median(undo), " ".join("%.3f" % t for t in undo),
             statistics.median(undo) / statistics.median(job)))
    print("  journal               : %.1f MB, %s" % (statistics.median(sizes) / 1e6,
                                                      listed[-2] if len(listed) > 1 else "?"))

journal_rows("journal and undo: set *.txt",
             [qvtouch, "-p", tree + "/*.txt", "-s", "-d", "2021-03-04", "-t", "14:30"])
journal_rows("journal and undo: shift every file", [qvtouch, "-p", tree, "-s", "-o", "3600"])
PY

echo
QVTOUCH="$QVTOUCH" bench/startup.sh "${STARTUP_RUNS:-300}"
