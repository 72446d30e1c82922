#!/usr/bin/env python3
"""bench_stored_methods of two builds side by side, one process at a time:

    python3 benchmarks/qdjs/server/stored_methods_paired.py [--rounds N]
        [--calls-rounds R] [--cores 10] BENCH_STORED_METHODS OTHER_BENCH_STORED_METHODS

Each round runs both builds once (in alternating order), pinned to the given
cores, each with R paired rounds of its own. A row gives, for each kind of
stored method, the median processor time of a call in each build (the
medians of its processes) and the median of the ratios build 1 / build 2
round by round, with how many rounds build 1 was the slower. The load
average is printed before and after.
"""

import argparse
import os
import re
import statistics
import subprocess

ROW = re.compile(r"^((?:confined|trusted), \d+ bytes)\s+([\d.]+)\s+([\d.]+)")


def run(binary, cores, calls_rounds):
    command = [binary, f"--rounds={calls_rounds}"]
    if cores:
        command = ["taskset", "-c", cores] + command
    out = subprocess.run(command, capture_output=True, text=True, check=True).stdout
    return {m.group(1): float(m.group(2)) for m in map(ROW.match, out.splitlines()) if m}


def load():
    return " ".join(f"{x:.2f}" for x in os.getloadavg())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=30)
    parser.add_argument("--calls-rounds", type=int, default=5)
    parser.add_argument("--cores", default="10", help="taskset cores; empty for none")
    parser.add_argument("builds", nargs=2)
    args = parser.parse_args()
    builds = [os.path.abspath(b) for b in args.builds]
    runs = {b: [] for b in builds}
    print(f"load before: {load()}")
    for round_ in range(args.rounds):
        for b in builds if round_ % 2 == 0 else list(reversed(builds)):
            runs[b].append(run(b, args.cores, args.calls_rounds))
    first, second = runs[builds[0]], runs[builds[1]]
    print(f"{'stored method':24} {'build 1 us':>10} {'build 2 us':>10} {'1 / 2':>7} slower")
    for kind in first[0]:
        ratios = [a[kind] / b[kind] for a, b in zip(first, second)]
        print(f"{kind:24} {statistics.median(r[kind] for r in first):10.2f} "
              f"{statistics.median(r[kind] for r in second):10.2f} "
              f"{statistics.median(ratios):7.3f} {sum(x > 1 for x in ratios):3} of {len(ratios)}")
    print(f"load after: {load()}")


if __name__ == "__main__":
    main()
