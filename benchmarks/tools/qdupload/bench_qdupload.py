#!/usr/bin/env python3
"""qdupload's walk and small-file upload, measured by hand on a Release build
(bash build.sh bench):
    python3 benchmarks/tools/qdupload/bench_qdupload.py build/bench [walk|upload|all]

walk    the walk alone (-nochanges) over trees of 10^3, 10^4 and 10^5 empty
        files, flat (one directory) and nested (ten files a directory, ten
        directories a level), next to find(1) on the same tree; runs
        alternate, the medians are printed with the time per file and the
        ratio to find.
upload  small files (100 bytes) uploaded over the native protocol and QDTP
        to the loopback test server (one shared store), 10^3 and 10^4 files:
        the time per file, the client's own processor time per file (user
        and system) and the requests per file the server logged.

Every figure line ends with the load average at its measurement."""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", ".."))
build = sys.argv[1] if len(sys.argv) > 1 else "build/bench"
what = sys.argv[2] if len(sys.argv) > 2 else "all"
PROGRAM = os.path.join(build, "src/tools/qdupload/qdupload")


def load():
    with open("/proc/loadavg") as f:
        return "load " + " ".join(f.read().split()[:3])


def make_tree(root, files, nested, size=0):
    os.makedirs(root)
    content = b"x" * size
    for i in range(files):
        if nested:
            # Ten files a directory; the digits of i // 10 name the levels.
            directory = os.path.join(root, *["d" + digit for digit in str(i // 10)])
        else:
            directory = root
        os.makedirs(directory, exist_ok=True)
        with open(os.path.join(directory, "f%06d.txt" % i), "wb") as out:
            out.write(content)


def timed(argv, **kwargs):
    start = time.perf_counter()
    child = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL, **kwargs)
    _, status, usage = os.wait4(child.pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("%s failed" % argv[0])
    return time.perf_counter() - start, usage.ru_utime + usage.ru_stime


class Server:
    """The loopback test server with one shared store, ended by closing its
    standard input."""

    def __init__(self, work, protocol):
        self.log = os.path.join(work, protocol + ".log")
        options = ["native", "--shared-store", "--dcache"] if protocol == "native" else \
            ["qdtp", "--shared-store"]
        self.process = subprocess.Popen(
            [sys.executable, os.path.join(ROOT, "tests/server/testserver.py"), "--lifetime",
             "3600", "--log", self.log] + options + ["--idle-timeout", "600"],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.port = int(self.process.stdout.readline())

    def requests(self):
        with open(self.log) as f:
            return sum(1 for line in f if '"event": "request"' in line)

    def stop(self):
        self.process.stdin.close()
        self.process.wait()


def walk(work):
    print("walk (-nochanges) next to find, medians of 5 alternating runs")
    for nested in (False, True):
        for files in (1000, 10000, 100000):
            tree = os.path.join(work, "walk-%s-%d" % ("nested" if nested else "flat", files))
            make_tree(tree, files, nested)
            ours, finds = [], []
            for _ in range(5):
                ours.append(timed([PROGRAM, "-nochanges", "-qdport", "1", "-basedir", tree])[0])
                finds.append(timed(["find", tree, "-type", "f"])[0])
            a, b = statistics.median(ours), statistics.median(finds)
            print("  %-6s %6d files: qdupload %8.3f s (%6.2f us/file), find %7.3f s "
                  "(%5.2f us/file), ratio %5.1f  [%s]"
                  % ("nested" if nested else "flat", files, a, a / files * 1e6, b,
                     b / files * 1e6, a / b, load()))
            shutil.rmtree(tree)


def upload(work):
    print("upload of 100-byte files to the loopback test server, one run each")
    for protocol in ("native", "qdtp"):
        for files in (1000, 10000):
            tree = os.path.join(work, "upload-%s-%d" % (protocol, files))
            make_tree(tree, files, False, 100)
            server = Server(work, protocol)
            argv = [PROGRAM, "-qdport", str(server.port), "-basedir", tree]
            if protocol == "qdtp":
                argv.insert(1, "-qdtp")
            before = server.requests()
            wall, cpu = timed(argv)
            requests = server.requests() - before
            server.stop()
            print("  %-6s %6d files: %8.3f s, %7.1f us/file, client cpu %6.1f us/file, "
                  "%5.2f requests/file  [%s]"
                  % (protocol, files, wall, wall / files * 1e6, cpu / files * 1e6,
                     requests / files, load()))
            shutil.rmtree(tree)


if __name__ == "__main__":
    if not os.access(PROGRAM, os.X_OK):
        sys.exit("no %s: build it first (bash build.sh bench)" % PROGRAM)
    work = tempfile.mkdtemp(prefix="qd-bench-upload-")
    try:
        if what in ("walk", "all"):
            walk(work)
        if what in ("upload", "all"):
            upload(work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
