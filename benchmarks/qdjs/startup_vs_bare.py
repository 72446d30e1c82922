#!/usr/bin/env python3
"""Times qdjs against a bare engine embedding (bare_embedding.cpp) on an
empty script: both run alternately, so that both see the same machine load,
and the medians and minimums of the wall-clock time and of the processor time
(user and system, every thread) are printed with their ratios to the bare
embedding, and the median of the page faults (which the machine's load does
not change, while the times move with it); "paired" is the median of each
run's processor time over that of the bare embedding's run in the same
round. Run it by hand on a Release build (bash build.sh bench):
    python3 benchmarks/qdjs/startup_vs_bare.py [--phases] build/bench [runs]
Further qdjs programs to compare (an older build, say) may follow the runs.
With --phases every program also runs ended early by a preloaded library
(stop_early.c): once as the C library starts it ("load": the kernel's and the
dynamic loader's work) and once just before main ("init": its static
constructors too); a second table gives each phase's median processor time
and page faults, and how far each is over the bare embedding's."""
import os
import statistics
import subprocess
import sys
import tempfile
import time

args = sys.argv[1:]
phases = "--phases" in args
if phases:
    args.remove("--phases")
build = args[0] if args else "build/bench"
runs = int(args[1]) if len(args) > 1 else 200
programs = {
    "bare": os.path.join(build, "benchmarks/qdjs/bare_embedding"),
    "qdjs": os.path.join(build, "src/api/javascript/qdjs"),
}
for extra in args[2:]:
    programs[extra] = extra

with tempfile.NamedTemporaryFile("w", suffix=".js", delete=False) as script:
    script.write(";\n")


preload = os.path.join(build, "benchmarks/qdjs/stop_early.so")
# Each phase and where the preloaded library ends a run after it.
phase_stops = {"load": "load", "init": "main", "whole": None}


def timed(program, stop_at=None):
    """Wall-clock and processor seconds and the page faults of one run."""
    env = None
    if stop_at is not None:
        env = dict(os.environ, LD_PRELOAD=preload, STARTUP_STOP_AT=stop_at)
    start = time.perf_counter()
    child = subprocess.Popen([program, script.name], stdout=subprocess.DEVNULL, env=env)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - start
    child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode != 0:
        sys.exit(f"{program} failed with {child.returncode}")
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_minflt + usage.ru_majflt


wall = {name: [] for name in programs}
cpu = {name: [] for name in programs}
faults = {name: [] for name in programs}
# (phase, program) -> [(processor seconds, page faults)]
phased = {}
if phases and not os.path.exists(preload):
    sys.exit(f"{preload} is missing: build the target stop_early")
try:
    for program in programs.values():  # one untimed run each warms the caches
        timed(program)
    for _ in range(runs):
        for name, program in programs.items():
            w, c, f = timed(program)
            wall[name].append(w)
            cpu[name].append(c)
            faults[name].append(f)
            if not phases:
                continue
            phased.setdefault(("whole", name), []).append((c, f))
            for phase, stop_at in phase_stops.items():
                if stop_at is not None:
                    _, c, f = timed(program, stop_at)
                    phased.setdefault((phase, name), []).append((c, f))
finally:
    os.unlink(script.name)

# The median shows the typical run; the minimum, the run least disturbed by
# the rest of the machine.
print(f"{runs} runs each")
print(f"{'program':36} {'wall median':>11} {'x bare':>6} {'wall min':>8} {'x bare':>6}"
      f" {'cpu median':>10} {'x bare':>6} {'cpu min':>7} {'x bare':>6} {'faults':>6} {'x bare':>6}"
      f" {'paired':>6}")
row = {}
for name in programs:
    row[name] = (statistics.median(wall[name]), min(wall[name]), statistics.median(cpu[name]),
                 min(cpu[name]))
for name in programs:
    cells = "".join(f" {value * 1000:{width}.2f} {value / bare:6.3f}"
                    for value, bare, width in zip(row[name], row["bare"], (11, 8, 10, 7)))
    fault_median = statistics.median(faults[name])
    cells += f" {fault_median:6.0f} {fault_median / statistics.median(faults['bare']):6.3f}"
    # Each run against the bare embedding's run of the same round: the median
    # of these ratios is the least moved by the machine's drifts over a set.
    paired = statistics.median(mine / bare for mine, bare in zip(cpu[name], cpu["bare"]))
    print(f"{name:36}{cells} {paired:6.3f}")

if phases:
    # A phase's own share is how much more its median is over the bare
    # embedding's than the phase before it: medians need not add up, but the
    # shares show where the difference lies.
    print()
    print(f"{'program':36} {'phase':6} {'cpu median':>10} {'over bare':>9} {'own share':>9}"
          f" {'faults':>6} {'over bare':>9}")
    for name in programs:
        before = 0.0
        for phase in phase_stops:
            mine = phased[(phase, name)]
            bare = phased[(phase, "bare")]
            over = statistics.median(c for c, _ in mine) - statistics.median(c for c, _ in bare)
            fault_median = statistics.median(f for _, f in mine)
            fault_over = fault_median - statistics.median(f for _, f in bare)
            print(f"{name:36} {phase:6} {statistics.median(c for c, _ in mine) * 1000:10.2f}"
                  f" {over * 1000:+9.3f} {(over - before) * 1000:+9.3f} {fault_median:6.0f}"
                  f" {fault_over:+9.0f}")
            before = over
