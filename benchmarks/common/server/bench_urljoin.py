#!/usr/bin/env python3
"""Times urllib.parse on the lists of uri_cases.h, for comparison with
bench_uri: resolution (urljoin) and parsing of absolute URLs (urlsplit and
urlunsplit), in items per second of processor time (as Google Benchmark
counts them). Run it by hand:
    python3 benchmarks/common/server/bench_urljoin.py [bench_uri [rounds]]
Given the path of a bench_uri program (bash build.sh bench puts it in
build/bench/benchmarks/common/server), both are timed alternately in the
same run, so that both see the same machine load, and the ratios of the
medians are printed."""
import json
import re
import statistics
import subprocess
import sys
import time
from pathlib import Path
from urllib.parse import urljoin, urlsplit, urlunsplit

source = (Path(__file__).parent / "uri_cases.h").read_text()


def strings(name):
    block = re.search(name + r"\[\] = \{(.*?)\};", source, re.S).group(1)
    return re.findall(r'"((?:[^"\\]|\\.)*)"', block)


base = re.search(r'kBase = "([^"]*)"', source).group(1)
references = strings("kReferences")
absolute = strings("kAbsolute")
# Since Python 3.11 urlsplit keeps a cache, which the loops below mostly hit;
# the uncached rate times the parse itself.
split = getattr(urlsplit, "__wrapped__", urlsplit)


def rate(work, items, seconds=1.0):
    rounds, start = 0, time.process_time()
    while time.process_time() - start < seconds:
        work()
        rounds += 1
    return rounds * items / (time.process_time() - start)


def python_rates():
    return {
        "urljoin": rate(lambda: [urljoin(base, r) for r in references], len(references)),
        "urlsplit+unsplit": rate(lambda: [urlunsplit(urlsplit(a)) for a in absolute], len(absolute)),
        "without cache": rate(lambda: [urlunsplit(split(a)) for a in absolute], len(absolute)),
    }


def cpp_rates(program):
    out = subprocess.run([program, "--benchmark_format=json", "--benchmark_min_time=1"],
                         check=True, capture_output=True, text=True).stdout
    return {b["name"]: b["items_per_second"] for b in json.loads(out)["benchmarks"]}


if len(sys.argv) < 2:
    for name, value in python_rates().items():
        print(f"{name:18} {value:12.0f} items/s")
    sys.exit(0)

rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 3
python, cpp = [], []
for _ in range(rounds):
    cpp.append(cpp_rates(sys.argv[1]))
    python.append(python_rates())


def median(samples, name):
    return statistics.median(sample[name] for sample in samples)


resolve = median(cpp, "resolveRelative")
parse = median(cpp, "parseAbsolute")
print(f"medians of {rounds} alternating rounds, items per processor second")
print(f"resolveRelative   {resolve:12.0f}   urljoin          {median(python, 'urljoin'):10.0f}"
      f"   x {resolve / median(python, 'urljoin'):5.2f}")
print(f"parseAbsolute     {parse:12.0f}   urlsplit+unsplit {median(python, 'urlsplit+unsplit'):10.0f}"
      f"   x {parse / median(python, 'urlsplit+unsplit'):5.2f}")
print(f"{'':30}   without cache    {median(python, 'without cache'):10.0f}"
      f"   x {parse / median(python, 'without cache'):5.2f}")
