#!/usr/bin/env python3
"""Times scripts that exhaust the script heap in qdjs (its default heap of
8 MiB, or the one a row names) next to the bare engine embedding
(bare_embedding.cpp, the same heap, the engine's own handling of a full
heap): each script in both programs, alternately, so that both see the same
machine load. Prints the median and the minimum wall-clock time of each,
their ratio qdjs / bare, the exit status and the last line each program
wrote. Run it by hand on a Release build (bash build.sh bench):
    python3 benchmarks/qdjs/out_of_memory_vs_bare.py build/bench [rounds]
Further qdjs programs to compare (an older build, say) may follow the
rounds; give a round count of 1 for one that takes a minute a script.
OOM_BENCH_SKIP leaves out the rows it names, separated by commas (the
greedy loop at 256 MiB takes a quarter of an hour a run)."""
import os
import statistics
import subprocess
import sys
import tempfile
import time

build = sys.argv[1] if len(sys.argv) > 1 else "build/bench"
rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
programs = {
    "bare": os.path.join(build, "benchmarks/qdjs/bare_embedding"),
    "qdjs": os.path.join(build, "src/api/javascript/qdjs"),
}
for extra in sys.argv[3:]:
    programs[extra] = extra

GREEDY = ("var keep = [];\n"
          "for (;;) keep.push({n: keep.length, s: 'x' + keep.length});\n")
# Each fails: the heap fills with what stays alive. A title may name a heap
# limit other than the default (both programs' -maxmemory).
SCRIPTS = {
    # Every level of the unwinding fails to allocate in turn.
    "deep async recursion": (
        "async function f(n) { if (n) await f(n - 1); }\n"
        "f(16000).then(function () { print('deep ok'); },\n"
        "              function (e) { print('deep fail ' + e); });\n"),
    "greedy loop": GREEDY,
    "allSettled over async functions": (
        "async function f(i) { throw i; }\n"
        "var ps = [];\n"
        "for (var i = 0; i < 40000; i++) ps.push(f(i));\n"
        "Promise.allSettled(ps).then(function (r) { print('settled ' + r.length); });\n"),
    # Each job's promise is resolved with the next one's: the chain stays
    # alive, and its rejection frees the heap a page at a time. The bare
    # engine's own job queue drops the failure and ends with status 0 (now
    # and then it crashes in its job loop instead, status -11).
    "endless promise job chain": (
        "var k = 0;\n"
        "function again() { k++; return Promise.resolve().then(again); }\n"
        "again();\n"),
    "greedy loop at 64 MiB": GREEDY,
    "greedy loop at 256 MiB": GREEDY,
}
HEAPS = {"greedy loop at 64 MiB": 64 << 20, "greedy loop at 256 MiB": 256 << 20}
SKIPPED = set(filter(None, os.environ.get("OOM_BENCH_SKIP", "").split(",")))


def timed(program, script, heap):
    """Wall-clock seconds, exit status and last line of output of one run."""
    options = ["-maxmemory", str(heap)] if heap else []
    start = time.perf_counter()
    run = subprocess.run([program] + options + [script], capture_output=True, timeout=3600)
    wall = time.perf_counter() - start
    lines = (run.stdout + run.stderr).decode("latin-1").strip().splitlines()
    return wall, run.returncode, lines[-1] if lines else ""


print(f"load average: {os.getloadavg()[0]:.2f} {os.getloadavg()[1]:.2f} {os.getloadavg()[2]:.2f}")
print(f"{rounds} rounds each")
print(f"{'script':34} {'program':28} {'median s':>9} {'min s':>7} {'x bare':>7}  status  last line")
with tempfile.TemporaryDirectory() as folder:
    for title, text in SCRIPTS.items():
        if title in SKIPPED:
            continue
        path = os.path.join(folder, "oom.js")
        with open(path, "w") as f:
            f.write(text)
        walls = {name: [] for name in programs}
        outcome = {}
        for _ in range(rounds):
            for name, program in programs.items():
                wall, status, last = timed(program, path, HEAPS.get(title))
                walls[name].append(wall)
                outcome[name] = (status, last)
        bare = statistics.median(walls["bare"])
        for name in programs:
            median = statistics.median(walls[name])
            status, last = outcome[name]
            print(f"{title:34} {name[-28:]:28} {median:9.3f} {min(walls[name]):7.3f}"
                  f" {median / bare:7.2f}  {status:6}  {last[:70]}")
