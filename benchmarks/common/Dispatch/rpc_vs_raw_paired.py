#!/usr/bin/env python3
"""The RPC round trip of bench_dispatch over its raw blocking ping-pong, for
one build or two side by side, one process at a time:

    python3 benchmarks/common/Dispatch/rpc_vs_raw_paired.py [--rounds N]
        [--cores 12,13] BENCH_DISPATCH [OTHER_BENCH_DISPATCH]

Each round runs every build once (in alternating order), pinned to the given
cores; each process times rawPingPong and rpcRoundTrip at 64 B, 1 KiB and
16 KiB. A row gives, for a build and a size, the median ratio rpc / raw of
its processes in real time (with the least, the most and how many are above
1.1) and in the main thread's processor time, and the median round trip.
With two builds, the median of the ratios of their round trips round by
round follows. The load average is printed before and after.
"""

import argparse
import json
import os
import statistics
import subprocess

SIZES = (64, 1024, 16384)


def run(binary, cores):
    command = [binary, "--benchmark_filter=rawPingPong|rpcRoundTrip", "--benchmark_min_time=0.3",
               "--benchmark_format=json"]
    if cores:
        command = ["taskset", "-c", cores] + command
    out = subprocess.run(command, capture_output=True, text=True, check=True).stdout
    rows = {row["name"]: row for row in json.loads(out)["benchmarks"]}
    result = {}
    for size in SIZES:
        raw = rows[f"rawPingPong/{size}/real_time"]
        rpc = rows[f"rpcRoundTrip/{size}/real_time"]
        result[size] = (rpc["real_time"] / raw["real_time"], rpc["cpu_time"] / raw["cpu_time"],
                        rpc["real_time"] / 1000.0)
    return result


def load():
    return " ".join(f"{x:.2f}" for x in os.getloadavg())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=16)
    parser.add_argument("--cores", default="12,13", help="taskset cores; empty for none")
    parser.add_argument("builds", nargs="+")
    args = parser.parse_args()
    builds = [os.path.abspath(b) for b in args.builds[:2]]
    runs = {b: [] for b in builds}
    print(f"load before: {load()}")
    for round_ in range(args.rounds):
        for b in builds if round_ % 2 == 0 else list(reversed(builds)):
            runs[b].append(run(b, args.cores))
    for index, b in enumerate(builds):
        for size in SIZES:
            real = [r[size][0] for r in runs[b]]
            cpu = [r[size][1] for r in runs[b]]
            trip = [r[size][2] for r in runs[b]]
            above = sum(x > 1.1 for x in real)
            print(f"build {index + 1} {size:6} B: rpc/raw {statistics.median(real):.3f} "
                  f"(least {min(real):.3f}, most {max(real):.3f}, {above} of {len(real)} above 1.1), "
                  f"processor time {statistics.median(cpu):.3f}, "
                  f"round trip {statistics.median(trip):.1f} us")
    if len(builds) == 2:
        for size in SIZES:
            pairs = [a[size][2] / c[size][2] for a, c in zip(runs[builds[0]], runs[builds[1]])]
            print(f"build 1 / build 2 round trip at {size} B: {statistics.median(pairs):.3f}")
    print(f"load after: {load()}")


if __name__ == "__main__":
    main()
