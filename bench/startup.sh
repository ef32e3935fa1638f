#!/usr/bin/env bash
# Start-up of the unattended mode: qvtouch on an empty folder against touch(1) on one file, side by side.
#
#   bench/startup.sh [RUNS]
#
# Each of these runs RUNS times (default 300), the three alternating, from a fresh empty folder in /dev/shm
# (or $BENCH_DIR), with no display in the environment:
#   qvtouch -p EMPTY -s -d 2021-03-04 -t 14:30
#   qvtouch -p EMPTY -s -o 60
#   touch -m -d '2021-03-04 14:30' STAMP
# and, when it is built (build/bench/startfloor), a program that does nothing but is linked with the
# shared base library: the floor of a qvtouch linked with that library; and, when one is built
# (build-static/qvtouch, from tools/static-check.sh or -DTOUCH_STATIC_BASE=ON, or $QVTOUCH_STATIC), the two
# qvtouch commands of a qvtouch linked with the static base library, which does not pay that floor. The median and the quartiles of the wall time (from the
# start of the process to its end, as seen by the parent) are printed with the ratio to touch. Then, for
# each qvtouch command once, the number of system calls (strace -f -c), the shared libraries it loads and
# how many of them belong to a GUI toolkit, and the system calls that look into /usr/share/locale.
# The qvtouch used is build/qvtouch (or $QVTOUCH).
set -euo pipefail
cd "$(dirname "$0")/.."

RUNS=${1:-300}
QVTOUCH=$(realpath "${QVTOUCH:-build/qvtouch}")
BASE=${BENCH_DIR:-/dev/shm}

[ -x "$QVTOUCH" ] || {
    echo "no executable $QVTOUCH: build first (cmake --build build)" >&2
    exit 1
}
command -v python3 >/dev/null || {
    echo "python3 is needed for the timing" >&2
    exit 1
}
WORK=$(mktemp -d "$BASE/qvtouch-startup-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
mkdir "$WORK/empty"

FLOOR=$(dirname "$QVTOUCH")/bench/startfloor
STATIC=$(realpath -m "${QVTOUCH_STATIC:-build-static/qvtouch}")
python3 - "$WORK" "$RUNS" "$QVTOUCH" "$FLOOR" "$STATIC" <<'PY'
import os, shutil, statistics, subprocess, sys, tempfile, time

work, runs, qvtouch, floor, static = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5]
empty = os.path.join(work, "empty")
env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
touch = shutil.which("touch")
commands = [
    ("qvtouch set", [qvtouch, "-p", empty, "-s", "-d", "2021-03-04", "-t", "14:30"]),
    ("qvtouch shift", [qvtouch, "-p", empty, "-s", "-o", "60"]),
    ("touch", [touch, "-m", "-d", "2021-03-04 14:30", os.path.join(work, "stamp")]),
]
if os.access(floor, os.X_OK):
    commands.append(("shared base  ", [floor]))
if os.access(static, os.X_OK):
    commands.append(("static set", [static, "-p", empty, "-s", "-d", "2021-03-04", "-t", "14:30"]))
    commands.append(("static shift", [static, "-p", empty, "-s", "-o", "60"]))

def run(argv):
    """Wall time of one run in milliseconds, from the spawn to the end of the process."""
    start = time.perf_counter_ns()
    pid = os.posix_spawn(argv[0], argv, env)
    _, status = os.waitpid(pid, 0)
    elapsed = (time.perf_counter_ns() - start) / 1e6
    code = os.waitstatus_to_exitcode(status)
    if code not in (0, 255):
        sys.exit("exit code %d: %s" % (code, " ".join(argv)))
    return elapsed

times = {name: [] for name, _ in commands}
for name, argv in commands:  # warm the page cache
    run(argv)
for _ in range(runs):
    for name, argv in commands:
        times[name].append(run(argv))

base = statistics.median(times["touch"])
print("start-up on an empty folder: %d runs each, alternating (%s)" % (runs, qvtouch))
for name, _ in commands:
    q = statistics.quantiles(times[name], n=4)
    median = statistics.median(times[name])
    print("  %-13s: median %6.2f ms (quartiles %6.2f .. %6.2f), %5.1fx touch"
          % (name, median, q[0], q[2], median / base))

strace = shutil.which("strace")
if not strace:
    print("  (strace is missing: no system-call counts)")
    sys.exit(0)
gui = ("libgtk", "libgdk", "libX11", "libxcb", "libwx_gtk", "libwayland", "libcairo", "libpango")
for name, argv in commands[:2]:
    with tempfile.NamedTemporaryFile("r", dir=work) as counts, tempfile.NamedTemporaryFile("r", dir=work) as trace:
        subprocess.run([strace, "-f", "-qq", "-c", "-o", counts.name] + argv, env=env, check=False)
        subprocess.run([strace, "-f", "-qq", "-o", trace.name] + argv, env=env, check=False)
        total = [l for l in counts.read().splitlines() if l.rstrip().endswith("total")]
        calls = int(total[0].split()[3]) if total else -1
        lines = trace.read().splitlines()
        libs = set()
        for line in lines:
            if ".so" in line and ("openat(" in line or "open(" in line) and " = -1 " not in line:
                libs.add(line.split('"')[1].rsplit("/", 1)[-1])
        locale = sum(1 for l in lines if "/usr/share/locale" in l)
        print("  %-13s: %d system calls, %d shared libraries (%d of a GUI toolkit), %d calls on /usr/share/locale"
              % (name, calls, len(libs), sum(1 for l in libs if l.startswith(gui)), locale))
PY
