#!/usr/bin/env python3
"""The processor time of qdjs's print: a script printing 1,000,000 short
lines to /dev/null, to a pipe (read by cat) and to a regular file, for one
qdjs build or for two side by side.

    python3 benchmarks/qdjs/print_cost.py [--rounds N] QDJS [OTHER_QDJS]

With two builds each round runs both, in alternating order, on each kind of
output; a row gives the median processor time (user + system, of qdjs
alone, from wait4) of each build, their medians of user and system time,
and the median of the ratios QDJS / OTHER_QDJS round by round. The load
average is printed before and after.
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile

SCRIPT = "for (var i = 0; i < 1000000; i++) print('line', i);\n"


def run_once(qdjs, script, output, work):
    """Runs qdjs on the script with its output sent to `output`; (user, system)."""
    env = dict(os.environ, HOME=work, TZ="UTC", LC_ALL="C")
    reader = None
    if output == "devnull":
        out = open(os.devnull, "wb")
    elif output == "file":
        out = open(os.path.join(work, "out.txt"), "wb")
    else:
        reader = subprocess.Popen(["cat"], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL)
        out = reader.stdin
    child = subprocess.Popen([qdjs, script], stdout=out, stderr=subprocess.DEVNULL, env=env)
    _, status, usage = os.wait4(child.pid, 0)
    out.close()
    if reader:
        reader.wait()
    if status != 0:
        sys.exit(f"{qdjs} ended with status {status}")
    return usage.ru_utime, usage.ru_stime


def load():
    return " ".join(f"{x:.2f}" for x in os.getloadavg())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=11)
    parser.add_argument("builds", nargs="+")
    args = parser.parse_args()
    builds = [os.path.abspath(b) for b in args.builds[:2]]
    with tempfile.TemporaryDirectory() as work:
        script = os.path.join(work, "print.js")
        with open(script, "w") as f:
            f.write(SCRIPT)
        print(f"load before: {load()}")
        for output in ("devnull", "pipe", "file"):
            times = {b: [] for b in builds}
            ratios = []
            for round_ in range(args.rounds):
                order = builds if round_ % 2 == 0 else list(reversed(builds))
                got = {b: run_once(b, script, output, work) for b in order}
                for b in builds:
                    times[b].append(got[b])
                if len(builds) == 2:
                    ratios.append(sum(got[builds[0]]) / sum(got[builds[1]]))
            cells = []
            for b in builds:
                cpu = statistics.median(u + s for u, s in times[b])
                user = statistics.median(u for u, _ in times[b])
                system = statistics.median(s for _, s in times[b])
                cells.append(f"{cpu:.3f} s (user {user:.3f}, system {system:.3f})")
            row = f"{output:8} " + "  |  ".join(cells)
            if ratios:
                above = sum(r > 1 for r in ratios)
                row += f"  ratio {statistics.median(ratios):.3f} ({above} of {len(ratios)} above 1)"
            print(row, flush=True)
        print(f"load after: {load()}")


if __name__ == "__main__":
    main()
