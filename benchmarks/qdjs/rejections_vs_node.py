#!/usr/bin/env python3
"""Times handling promise rejections in qdjs next to node: a script makes N
rejected promises, none handled yet, then takes a handler on each
(`p.catch(...)`) and times that loop alone with Date.now(). Each size runs
in batches of 160,000 promises in all (16 batches of 10,000, 4 of 40,000, one
of 160,000), so that every size times the same number of handlers. qdjs
and node run alternately, so that both see the same machine load; printed
are the median and the minimum (the run least disturbed by the rest of the
machine) time per handled rejection of each size and their ratios to those
of 10,000, the growth that a cost rising with the number of pending
rejections shows. Run it by hand on a Release build (bash build.sh bench):
    python3 benchmarks/qdjs/rejections_vs_node.py build/bench [rounds]
Further qdjs programs to compare (an older build, say) may follow the
rounds."""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

build = sys.argv[1] if len(sys.argv) > 1 else "build/bench"
rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
ALL = 160000
SIZES = [10000, 40000, 160000]

node = shutil.which("node")
programs = {"qdjs": [os.path.join(build, "src/api/javascript/qdjs"), "-maxmemory", "1000000000"]}
for extra in sys.argv[3:]:
    programs[extra] = [extra, "-maxmemory", "1000000000"]
if node:
    programs["node"] = [node]

SCRIPT = """
var say = typeof print == "function" ? print : console.log;
var size = %d, batches = %d, spent = 0;
for (var b = 0; b < batches; b++) {
    var ps = [];
    for (var i = 0; i < size; i++) ps.push(Promise.reject(i));
    var start = Date.now();
    for (var i = 0; i < ps.length; i++) ps[i].catch(function () {});
    spent += Date.now() - start;
}
say(spent);
"""


def handled_ms(command, path):
    """Milliseconds the script spent taking the handlers."""
    run = subprocess.run(command + [path], capture_output=True, timeout=600)
    if run.returncode != 0:
        sys.exit(f"{command[0]} failed with {run.returncode}: {run.stderr.decode()[-300:]}")
    return float(run.stdout.decode().split()[-1])


print(f"load average: {os.getloadavg()[0]:.2f} {os.getloadavg()[1]:.2f} {os.getloadavg()[2]:.2f}")
print(f"{rounds} rounds each, {ALL} handled rejections a run")
per_item = {name: {} for name in programs}
with tempfile.TemporaryDirectory() as folder:
    for size in SIZES:
        path = os.path.join(folder, f"reject{size}.js")
        with open(path, "w") as f:
            f.write(SCRIPT % (size, ALL // size))
        times = {name: [] for name in programs}
        for _ in range(rounds):
            for name, command in programs.items():
                times[name].append(handled_ms(command, path))
        for name in programs:
            per_item[name][size] = (statistics.median(times[name]) * 1e6 / ALL,  # ns
                                    min(times[name]) * 1e6 / ALL)

for which, title in ((0, "median"), (1, "minimum")):
    print(f"{title + ' ns a rejection':28}" +
          "".join(f" {f'at {size}':>10} {'x 10000':>8}" for size in SIZES))
    for name in programs:
        base = per_item[name][SIZES[0]][which]
        cells = "".join(f" {per_item[name][size][which]:10.1f} {per_item[name][size][which] / base:8.2f}"
                        for size in SIZES)
        print(f"{name[-28:]:28}{cells}")
