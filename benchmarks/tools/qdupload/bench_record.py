#!/usr/bin/env python3
"""The cost of the uploaders' record of the object on their way, on the
upload of a real tree, next to a build without it (both Release builds,
bash build.sh bench, or cmake --build build/bench --target qdupload qdwebload):
    python3 benchmarks/tools/qdupload/bench_record.py BUILD OTHER_BUILD [ROUNDS] [TREE]

Each round uploads TREE (default: python3-doc's HTML, about 1,000 files) with
qdupload over the native protocol and with qdwebload from the disk, each to a
fresh loopback test server (native, one shared store, document cache), once
with each build; the order of the two builds alternates from round to round.
Every run ends 0 and its statistics count the same insertions. Printed: the
medians of wall time and of the client's processor time (user + system), the
ratio BUILD / OTHER_BUILD of each (the median of the per-round ratios), and
from one run of each under strace -c -f the system calls in all and the ones
the record makes (openat, pwrite64, rename, flock, unlink). The record goes
to a fresh XDG_STATE_HOME each run. Every figure line ends with the load
average at its measurement."""
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from stracecounts import strace_counts

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", ".."))
if len(sys.argv) < 3:
    sys.exit(__doc__)
BUILDS = [os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])]
ROUNDS = int(sys.argv[3]) if len(sys.argv) > 3 else 7
TREE = os.path.realpath(sys.argv[4] if len(sys.argv) > 4 else "/usr/share/doc/python3-doc/html")
PROGRAMS = {"qdupload": "src/tools/qdupload/qdupload", "qdwebload": "src/tools/qdwebload/qdwebload"}
RECORD_CALLS = ("openat", "pwrite64", "rename", "flock", "unlink")


def load():
    with open("/proc/loadavg") as f:
        return "load " + " ".join(f.read().split()[:3])


class Server:
    """The loopback test server with one shared store, ended by closing its
    standard input."""

    def __init__(self, work):
        self.process = subprocess.Popen(
            [sys.executable, os.path.join(ROOT, "tests/server/testserver.py"), "--lifetime",
             "3600", "native", "--shared-store", "--dcache", "--idle-timeout", "600"],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.port = int(self.process.stdout.readline())

    def stop(self):
        self.process.stdin.close()
        self.process.wait()


def command(build, program, port):
    argv = [os.path.join(build, PROGRAMS[program]), "-qdport", str(port), "-basedir", TREE,
            "-statistics"]
    if program == "qdwebload":
        argv[1:1] = ["-qdhost", "127.0.0.1"]
    return argv


def run(work, build, program, launcher=()):
    """One upload to a fresh server: wall seconds, the client's processor
    seconds (user and system; with a launcher, the launcher's), the
    statistics' insertion count."""
    state = tempfile.mkdtemp(prefix="state-", dir=work)
    environment = dict(os.environ, XDG_STATE_HOME=state, HOME=state)
    output = os.path.join(work, "output.txt")
    server = Server(work)
    try:
        with open(output, "w") as out:
            start = time.perf_counter()
            child = subprocess.Popen(list(launcher) + command(build, program, server.port),
                                     stdin=subprocess.DEVNULL, stdout=out, stderr=out,
                                     env=environment)
            _, status, usage = os.wait4(child.pid, 0)
            wall = time.perf_counter() - start
    finally:
        server.stop()
    with open(output, errors="replace") as f:
        text = f.read()
    code = os.waitstatus_to_exitcode(status)
    if code != 0:
        sys.exit("%s (%s) ended %d:\n%s" % (program, build, code, text[-2000:]))
    records = os.path.join(state, "qd-uploads")
    if os.path.isdir(records) and os.listdir(records):
        sys.exit("%s (%s) left a record behind" % (program, build))
    shutil.rmtree(state)
    inserted = re.search(r"^inserted=(\d+)$", text, re.M)
    return wall, usage.ru_utime + usage.ru_stime, inserted.group(1) if inserted else "?"


def system_calls(work, build, program):
    trace = os.path.join(work, "strace.txt")
    run(work, build, program, ["strace", "-c", "-f", "-o", trace])
    return strace_counts(trace)


def main():
    for build in BUILDS:
        for program in PROGRAMS.values():
            if not os.access(os.path.join(build, program), os.X_OK):
                sys.exit("no %s: build it first" % os.path.join(build, program))
    work = tempfile.mkdtemp(prefix="qd-bench-record-")
    print("tree %s; %d rounds, builds alternating; A = %s, B = %s" % (TREE, ROUNDS, BUILDS[0],
                                                                     BUILDS[1]))
    try:
        for program in PROGRAMS:
            walls = ([], [])
            cpus = ([], [])
            wall_ratios, cpu_ratios = [], []
            inserted = set()
            print("%s  [%s]" % (program, load()))
            for round_ in range(ROUNDS):
                order = (0, 1) if round_ % 2 == 0 else (1, 0)
                figures = {}
                for which in order:
                    figures[which] = run(work, BUILDS[which], program)
                    walls[which].append(figures[which][0])
                    cpus[which].append(figures[which][1])
                    inserted.add(figures[which][2])
                wall_ratios.append(figures[0][0] / figures[1][0])
                cpu_ratios.append(figures[0][1] / figures[1][1])
            if len(inserted) != 1:
                sys.exit("the runs inserted different counts: %s" % sorted(inserted))
            print("  wall  A %.3f s, B %.3f s, A/B %.3f (min %.3f, max %.3f)  [%s]"
                  % (statistics.median(walls[0]), statistics.median(walls[1]),
                     statistics.median(wall_ratios), min(wall_ratios), max(wall_ratios), load()))
            print("  cpu   A %.3f s, B %.3f s, A/B %.3f (min %.3f, max %.3f)  [%s]"
                  % (statistics.median(cpus[0]), statistics.median(cpus[1]),
                     statistics.median(cpu_ratios), min(cpu_ratios), max(cpu_ratios), load()))
            for which, name in ((0, "A"), (1, "B")):
                total, counts = system_calls(work, BUILDS[which], program)
                print("  system calls %s: %d in all; %s  [%s]"
                      % (name, total, ", ".join("%s %d" % (call, counts.get(call, 0))
                                                for call in RECORD_CALLS), load()))
            print("  insertions per run: %s" % inserted.pop())
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
