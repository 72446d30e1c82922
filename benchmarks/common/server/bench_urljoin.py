#!/usr/bin/env python3
"""Times urllib.parse on the lists of uri_cases.h, for comparison with
bench_uri: resolution (urljoin) and parsing of absolute URLs (urlsplit and
urlunsplit), in items per second. Run it by hand:
    python3 benchmarks/common/server/bench_urljoin.py"""
import re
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


def rate(work, items, seconds=1.0):
    rounds, start = 0, time.perf_counter()
    while time.perf_counter() - start < seconds:
        work()
        rounds += 1
    return rounds * items / (time.perf_counter() - start)


print(f"urljoin           {rate(lambda: [urljoin(base, r) for r in references], len(references)):12.0f} items/s")
print(f"urlsplit+unsplit  {rate(lambda: [urlunsplit(urlsplit(a)) for a in absolute], len(absolute)):12.0f} items/s")
# Since Python 3.11 urlsplit keeps a cache, which the loops above mostly hit;
# this line times the parse itself.
split = getattr(urlsplit, "__wrapped__", urlsplit)
print(f"  without cache   {rate(lambda: [urlunsplit(split(a)) for a in absolute], len(absolute)):12.0f} items/s")
sys.exit(0)
