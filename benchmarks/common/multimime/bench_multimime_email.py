#!/usr/bin/env python3
"""Times Python's email parser on the bodies of bench_multimime (benchbody.h,
rebuilt here byte for byte) and prints MB/s beside which bench_multimime's
figures can be put. Run it by hand:
    python3 benchmarks/common/multimime/bench_multimime_email.py
or side by side with the part collector of bench_multimime, the two
alternating in each round. Each round gives one ratio, Python's time over the
collector's (how many times faster the collector is); a row prints the median
of those paired ratios, the rounds' own ratios, the medians of both times, and
the collector's processor time beside its wall time (a wall time well above
the processor time is time spent waiting):
    python3 benchmarks/common/multimime/bench_multimime_email.py \
        --against build/bench/benchmarks/common/multimime/bench_multimime [--reps 5]
        [--mb 100 --parts 10000]"""
import argparse
import json
import statistics
import subprocess
import sys
import time
from email import policy
from email.parser import BytesParser

BOUNDARY = b"--qdbenchBOUNDARYqdbench"
PART_HEADER = b"Content-Type: application/octet-stream\r\n\r\n"


def noise_block():
    out = bytearray(65536)
    state = 19
    for i in range(65536):
        state ^= (state << 13) & 0xFFFFFFFF
        state ^= state >> 17
        state ^= (state << 5) & 0xFFFFFFFF
        out[i] = state & 0xFF
    return bytes(out)


def make_body(total, parts):
    block = noise_block()
    doubled = block + block
    overhead = len(BOUNDARY) + 2 + len(PART_HEADER) + 2
    payload = total // parts - overhead if total // parts > overhead else 1
    pieces = []
    for i in range(parts):
        pieces.append(BOUNDARY + b"\r\n" + PART_HEADER)
        left = payload
        offset = (i * 7919) % len(block)
        while left > 0:
            n = min(left, len(block))
            pieces.append(doubled[offset:offset + n])
            left -= n
        pieces.append(b"\r\n")
    pieces.append(BOUNDARY + b"--\r\n")
    return b"".join(pieces)


HEAD = b'Content-Type: multipart/mixed; boundary="' + BOUNDARY[2:] + b'"\r\n\r\n'
CASES = ((100, 1), (100, 100), (100, 10000), (1, 100), (10, 100))


def parse_seconds(body, parts):
    start = time.perf_counter()
    message = BytesParser(policy=policy.compat32).parsebytes(HEAD + body)
    seconds = time.perf_counter() - start
    found = len(message.get_payload())
    if found != parts:
        raise RuntimeError(f"python found {found} of {parts} parts")
    return seconds


def collector_seconds(program, megabytes, parts):
    """One timed run of bench_multimime's part collector on the same body:
    wall and processor seconds per split."""
    output = subprocess.run(
        [program, f"--benchmark_filter=^splitCollected/{megabytes}/{parts}/",
         "--benchmark_format=json", "--benchmark_repetitions=1"],
        check=True, capture_output=True, text=True).stdout
    runs = [b for b in json.loads(output)["benchmarks"] if b.get("run_type") == "iteration"]
    if not runs or runs[0].get("error_occurred"):
        raise RuntimeError("bench_multimime failed")
    # Reported in ms.
    return runs[0]["real_time"] / 1000.0, runs[0]["cpu_time"] / 1000.0


def side_by_side(program, reps, cases):
    with open("/proc/loadavg") as f:
        print("load average:", f.read().split()[:3], flush=True)
    for megabytes, parts in cases:
        body = make_body(megabytes * 1000000, parts)
        python, wall, cpu, ratios = [], [], [], []
        for rep in range(reps):
            # Alternate which side goes first, so that neither always meets
            # the same moment of a busy machine.
            sides = [lambda: python.append(parse_seconds(body, parts)),
                     lambda: [l.append(v) for l, v in
                              zip((wall, cpu), collector_seconds(program, megabytes, parts))]]
            for side in (sides if rep % 2 == 0 else reversed(sides)):
                side()
            ratios.append(python[-1] / wall[-1])
        p, w, c = (statistics.median(x) for x in (python, wall, cpu))
        print(f"{megabytes:>3} MB {parts:>6} parts  email.parser {p * 1000:8.0f} ms"
              f"  collector wall {w * 1000:8.1f} ms cpu {c * 1000:8.1f} ms"
              f" (wall/cpu {w / c:4.2f})"
              f"  paired ratio median {statistics.median(ratios):6.1f}x"
              f"  rounds [{' '.join(f'{r:.1f}' for r in ratios)}]", flush=True)
    return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--against", help="the bench_multimime program to compare with")
    parser.add_argument("--reps", type=int, default=5)
    parser.add_argument("--mb", type=int, help="only the bodies of this size")
    parser.add_argument("--parts", type=int, help="only the bodies of this many parts")
    arguments = parser.parse_args()
    cases = [c for c in CASES if (arguments.mb is None or c[0] == arguments.mb) and
             (arguments.parts is None or c[1] == arguments.parts)]
    if arguments.against:
        return side_by_side(arguments.against, arguments.reps, cases)
    for megabytes, parts in cases:
        body = make_body(megabytes * 1000000, parts)
        seconds = parse_seconds(body, parts)
        print(f"email.parser {megabytes:>3} MB {parts:>6} parts  {seconds * 1000:10.0f} ms"
              f"  {len(body) / seconds / 1e6:8.1f} MB/s", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
