#!/usr/bin/env python3
"""Two qdjs builds side by side on scripts that allocate much, at the default
heap and at 64 MiB: what the bound of the engine's nursery (a sixteenth of
the heap) costs a script that makes many short-lived objects, one that keeps
a growing share of what it makes, and one that builds strings.

    python3 benchmarks/qdjs/nursery_bound_paired.py [--rounds N] [--cores 10]
        QDJS OTHER_QDJS

Each round runs every script once with each build, in alternating order,
pinned to the given cores. A row gives, for each script and heap, the median
processor time (user and system) and the median peak resident size of each
build, and the median of the round-by-round ratios build 1 / build 2. The
load average is printed before and after.
"""

import argparse
import os
import resource
import statistics
import subprocess
import tempfile

SCRIPTS = {
    "short-lived objects":
        "var n = 0;\nfor (var i = 0; i < 30000000; i++) { var o = {i: i, s: [i]}; n += o.i & 1; }\n"
        "print(n);\n",
    "keeps a tenth":
        "var keep = [];\nfor (var i = 0; i < 15000000; i++) {\n"
        "  var o = {i: i}; if (i % 10 == 0) keep.push(o);\n"
        "  if (keep.length > 40000) keep = [];\n}\nprint(keep.length);\n",
    "strings":
        "var total = 0;\nfor (var i = 0; i < 5000000; i++) total += ('x' + i + 'y').length;\n"
        "print(total);\n",
}
HEAPS = {"8 MiB": [], "64 MiB": ["-maxmemory", "67108864"]}


def run(qdjs, options, script, cores):
    command = [qdjs] + options + [script]
    if cores:
        command = ["taskset", "-c", cores] + command
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def peak_rss(qdjs, options, script):
    out = subprocess.run(["/usr/bin/time", "-f", "%M", qdjs] + options + [script],
                         check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    return int(out.stderr.strip().splitlines()[-1])


def load():
    return " ".join(f"{x:.2f}" for x in os.getloadavg())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=15)
    parser.add_argument("--cores", default="10", help="taskset cores; empty for none")
    parser.add_argument("builds", nargs=2)
    args = parser.parse_args()
    builds = [os.path.abspath(b) for b in args.builds]
    with tempfile.TemporaryDirectory() as folder:
        paths = {}
        for name, text in SCRIPTS.items():
            paths[name] = os.path.join(folder, name.replace(" ", "_") + ".js")
            with open(paths[name], "w") as f:
                f.write(text)
        print(f"load before: {load()}")
        print(f"{'script':22} {'heap':7} {'1 cpu s':>8} {'2 cpu s':>8} {'1 / 2':>6} "
              f"{'1 KiB':>7} {'2 KiB':>7}")
        for name, path in paths.items():
            for heap, options in HEAPS.items():
                cpu = {b: [] for b in builds}
                for round_ in range(args.rounds):
                    for b in builds if round_ % 2 == 0 else list(reversed(builds)):
                        cpu[b].append(run(b, options, path, args.cores))
                rss = {b: statistics.median(peak_rss(b, options, path) for _ in range(3))
                       for b in builds}
                first, second = cpu[builds[0]], cpu[builds[1]]
                ratio = statistics.median(a / b for a, b in zip(first, second))
                print(f"{name:22} {heap:7} {statistics.median(first):8.3f} "
                      f"{statistics.median(second):8.3f} {ratio:6.3f} "
                      f"{rss[builds[0]]:7.0f} {rss[builds[1]]:7.0f}")
        print(f"load after: {load()}")


if __name__ == "__main__":
    main()
