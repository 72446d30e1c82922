#!/usr/bin/env python3
"""What the guarded opens of the uploaders' inputs cost on the upload of a
real tree, in every mode, next to other builds (Release builds: bash
build.sh bench, or cmake --build build/bench --target qdupload qdwebload):
    python3 benchmarks/tools/qdupload/bench_guarded_open.py BASE BUILD [BUILD...]
        [--rounds N] [--tree TREE] [--modes native,qdtp,disk,tar] [--instructions]

Each round uploads TREE (default: python3-doc's HTML, about 1,000 files) in
each mode (qdupload over the native protocol and over QDTP, qdwebload from
the disk and from a tar archive of the tree made by tar(1)) to a fresh
loopback test server (one shared store), once with each build; the order
of the builds turns from round to round. Every run ends 0 and the runs of
a mode with one build insert the same count; the counts of the builds are
printed (a newer build may store a file type an older one leaves out:
python3-doc's one .py file is Generic since the builds after d180aa1b). Printed for each mode and build: the medians
of wall time and of the client's processor time (user + system), the
ratio to BASE of each (the median of the per-round ratios, and its range),
and from one run under strace -c -f the system calls a file of the tree,
in all and of the calls an open makes (openat, newfstatat, fstat, close,
fcntl, statx). With --instructions, one run of each build in each mode
under valgrind's callgrind gives the client's user-space instructions,
which the machine's load does not change, and their ratio to BASE. Every
figure line ends with the load average at its measurement."""
import argparse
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
PROGRAMS = {"qdupload": "src/tools/qdupload/qdupload", "qdwebload": "src/tools/qdwebload/qdwebload"}
# mode: (program, over QDTP, from the archive)
MODES = {
    "native": ("qdupload", False, False),
    "qdtp": ("qdupload", True, False),
    "disk": ("qdwebload", False, False),
    "tar": ("qdwebload", False, True),
}
OPEN_CALLS = ("openat", "newfstatat", "fstat", "close", "fcntl", "statx")


def load():
    with open("/proc/loadavg") as f:
        return "load " + " ".join(f.read().split()[:3])


class Server:
    """The loopback test server with one shared store, ended by closing its
    standard input."""

    def __init__(self, qdtp):
        arguments = ["qdtp" if qdtp else "native", "--shared-store", "--idle-timeout", "600"]
        if not qdtp:
            arguments.append("--dcache")
        self.process = subprocess.Popen(
            [sys.executable, os.path.join(ROOT, "tests/server/testserver.py"), "--lifetime",
             "3600"] + arguments, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.port = int(self.process.stdout.readline())

    def stop(self):
        self.process.stdin.close()
        self.process.wait()


def command(build, mode, port, tree, archive):
    program, qdtp, tar = MODES[mode]
    argv = [os.path.join(build, PROGRAMS[program]), "-qdport", str(port), "-statistics"]
    if qdtp:
        argv.append("-qdtp")
    if program == "qdwebload":
        argv += ["-qdhost", "127.0.0.1"]
    argv += ["-tarfile", archive] if tar else ["-basedir", tree]
    return argv


def run(work, build, mode, tree, archive, launcher=()):
    """One upload to a fresh server: wall seconds, the client's processor
    seconds (user and system; with a launcher, the launcher's), the
    statistics' insertion count."""
    state = tempfile.mkdtemp(prefix="state-", dir=work)
    environment = dict(os.environ, XDG_STATE_HOME=state, HOME=state, TZ="UTC", LC_ALL="C")
    output = os.path.join(work, "output.txt")
    server = Server(MODES[mode][1])
    try:
        with open(output, "w") as out:
            start = time.perf_counter()
            child = subprocess.Popen(
                list(launcher) + command(build, mode, server.port, tree, archive),
                stdin=subprocess.DEVNULL, stdout=out, stderr=out, env=environment, cwd=work)
            _, status, usage = os.wait4(child.pid, 0)
            wall = time.perf_counter() - start
    finally:
        server.stop()
    with open(output, errors="replace") as f:
        text = f.read()
    code = os.waitstatus_to_exitcode(status)
    if code != 0:
        sys.exit("%s (%s) ended %d:\n%s" % (mode, build, code, text[-2000:]))
    shutil.rmtree(state)
    inserted = re.search(r"^inserted=(\d+)$", text, re.M)
    return wall, usage.ru_utime + usage.ru_stime, inserted.group(1) if inserted else "?"


def system_calls(work, build, mode, tree, archive):
    trace = os.path.join(work, "strace.txt")
    run(work, build, mode, tree, archive, ["strace", "-c", "-f", "-o", trace])
    return strace_counts(trace)


def instructions(work, build, mode, tree, archive):
    log = os.path.join(work, "callgrind.txt")
    run(work, build, mode, tree, archive,
        ["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null", "--log-file=" + log])
    with open(log) as f:
        found = re.search(r"Collected : (\d+)", f.read())
    return int(found.group(1)) if found else 0


def main():
    parser = argparse.ArgumentParser(usage=__doc__)
    parser.add_argument("builds", nargs="+")
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--tree", default="/usr/share/doc/python3-doc/html")
    parser.add_argument("--modes", default=",".join(MODES))
    parser.add_argument("--instructions", action="store_true")
    options = parser.parse_args()
    builds = [os.path.abspath(build) for build in options.builds]
    if len(builds) < 2:
        sys.exit(__doc__)
    tree = os.path.realpath(options.tree)
    modes = options.modes.split(",")
    for build in builds:
        for program in PROGRAMS.values():
            if not os.access(os.path.join(build, program), os.X_OK):
                sys.exit("no %s: build it first" % os.path.join(build, program))
    files = sum(len(names) for _, _, names in os.walk(tree))
    work = tempfile.mkdtemp(prefix="qd-bench-guarded-")
    archive = os.path.join(work, "tree.tar")
    subprocess.run(["tar", "-C", tree, "-cf", archive, "."], check=True)
    print("tree %s (%d files); %d rounds, builds turning; base %s" % (tree, files,
                                                                     options.rounds, builds[0]))
    for index, build in enumerate(builds):
        print("  build %d: %s" % (index, build))
    try:
        for mode in modes:
            walls = [[] for _ in builds]
            cpus = [[] for _ in builds]
            wall_ratios = [[] for _ in builds]
            cpu_ratios = [[] for _ in builds]
            inserted = [set() for _ in builds]
            print("%s  [%s]" % (mode, load()))
            for round_ in range(options.rounds):
                shift = round_ % len(builds)
                order = list(range(len(builds)))[shift:] + list(range(len(builds)))[:shift]
                if round_ % 2:
                    order.reverse()
                figures = {}
                for which in order:
                    figures[which] = run(work, builds[which], mode, tree, archive)
                    walls[which].append(figures[which][0])
                    cpus[which].append(figures[which][1])
                    inserted[which].add(figures[which][2])
                for which in range(len(builds)):
                    wall_ratios[which].append(figures[which][0] / figures[0][0])
                    cpu_ratios[which].append(figures[which][1] / figures[0][1])
            for which in range(len(builds)):
                if len(inserted[which]) != 1:
                    sys.exit("the runs of build %d inserted different counts: %s"
                             % (which, sorted(inserted[which])))
            for which in range(len(builds)):
                print("  build %d  wall %.3f s (%.3f, %.3f-%.3f)  cpu %.3f s (%.3f, %.3f-%.3f)  [%s]"
                      % (which, statistics.median(walls[which]),
                         statistics.median(wall_ratios[which]), min(wall_ratios[which]),
                         max(wall_ratios[which]), statistics.median(cpus[which]),
                         statistics.median(cpu_ratios[which]), min(cpu_ratios[which]),
                         max(cpu_ratios[which]), load()))
            for which in range(len(builds)):
                total, counts = system_calls(work, builds[which], mode, tree, archive)
                print("  build %d  system calls a file: %.1f in all; %s  [%s]"
                      % (which, total / files,
                         ", ".join("%s %.1f" % (call, counts.get(call, 0) / files)
                                   for call in OPEN_CALLS), load()))
            if options.instructions:
                counts = [instructions(work, build, mode, tree, archive) for build in builds]
                for which in range(len(builds)):
                    print("  build %d  user instructions %d (%.4f)  [%s]"
                          % (which, counts[which], counts[which] / counts[0], load()))
            print("  insertions a run: %s" % ", ".join(
                "build %d %s" % (which, counts.pop()) for which, counts in enumerate(inserted)))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
