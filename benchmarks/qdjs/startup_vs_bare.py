#!/usr/bin/env python3
"""Times qdjs against a bare engine embedding (bare_embedding.cpp) on an
empty script: both run alternately, so that both see the same machine load,
and the medians and minimums of the wall-clock time and of the processor time
(user and system, every thread) are printed with their ratios to the bare
embedding, and the median of the page faults (which the machine's load does
not change, while the times move with it). Run it by hand on a Release
build (bash build.sh bench):
    python3 benchmarks/qdjs/startup_vs_bare.py build/bench [runs]
Further qdjs programs to compare (an older build, say) may follow the runs."""
import os
import statistics
import subprocess
import sys
import tempfile
import time

build = sys.argv[1] if len(sys.argv) > 1 else "build/bench"
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 200
programs = {
    "bare": os.path.join(build, "benchmarks/qdjs/bare_embedding"),
    "qdjs": os.path.join(build, "src/api/javascript/qdjs"),
}
for extra in sys.argv[3:]:
    programs[extra] = extra

with tempfile.NamedTemporaryFile("w", suffix=".js", delete=False) as script:
    script.write(";\n")


def timed(program):
    """Wall-clock and processor seconds and the page faults of one run."""
    start = time.perf_counter()
    child = subprocess.Popen([program, script.name], stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - start
    child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode != 0:
        sys.exit(f"{program} failed with {child.returncode}")
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_minflt + usage.ru_majflt


wall = {name: [] for name in programs}
cpu = {name: [] for name in programs}
faults = {name: [] for name in programs}
try:
    for program in programs.values():  # one untimed run each warms the caches
        timed(program)
    for _ in range(runs):
        for name, program in programs.items():
            w, c, f = timed(program)
            wall[name].append(w)
            cpu[name].append(c)
            faults[name].append(f)
finally:
    os.unlink(script.name)

# The median shows the typical run; the minimum, the run least disturbed by
# the rest of the machine.
print(f"{runs} runs each")
print(f"{'program':36} {'wall median':>11} {'x bare':>6} {'wall min':>8} {'x bare':>6}"
      f" {'cpu median':>10} {'x bare':>6} {'cpu min':>7} {'x bare':>6} {'faults':>6} {'x bare':>6}")
row = {}
for name in programs:
    row[name] = (statistics.median(wall[name]), min(wall[name]), statistics.median(cpu[name]),
                 min(cpu[name]))
for name in programs:
    cells = "".join(f" {value * 1000:{width}.2f} {value / bare:6.3f}"
                    for value, bare, width in zip(row[name], row["bare"], (11, 8, 10, 7)))
    fault_median = statistics.median(faults[name])
    cells += f" {fault_median:6.0f} {fault_median / statistics.median(faults['bare']):6.3f}"
    print(f"{name:36}{cells}")
