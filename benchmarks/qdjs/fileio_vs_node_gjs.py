#!/usr/bin/env python3
"""Reads and writes a file (100 MB by default) by lines and by 64 KiB blocks
from qdjs's File class, next to the same four loops in node and gjs
(fileio/*.js): 99-character lines written one call each and read back one
call each, blocks written and read one call each. The programs run
alternately, so that all see the same machine load; each script times its
own loop (start-up is not counted) and the medians and minimums are printed
with the ratio of qdjs to the faster of the other two. Run it by hand on a
Release build (bash build.sh bench):
    python3 benchmarks/qdjs/fileio_vs_node_gjs.py build/bench [rounds] [megabytes] [folder]
The files go to /dev/shm unless a folder is given, so that the loops, not
the disk, are measured."""
import os
import shutil
import statistics
import subprocess
import sys

build = sys.argv[1] if len(sys.argv) > 1 else "build/bench"
rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 7
megabytes = int(sys.argv[3]) if len(sys.argv) > 3 else 100
folder = sys.argv[4] if len(sys.argv) > 4 else "/dev/shm"
here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fileio")

runtimes = {
    "qdjs": [os.path.join(build, "src/api/javascript/qdjs"), os.path.join(here, "qdjs.js")],
    "node": [shutil.which("node") or "node", os.path.join(here, "node.js")],
    "gjs": [shutil.which("gjs") or "gjs", os.path.join(here, "gjs.js")],
}
# read-blocks reads into one reused buffer in node and into new byte objects
# in gjs; read-text-blocks makes each block a string there too, as qdjs's
# read() always does.
loops = ["write-lines", "read-lines", "write-blocks", "read-blocks", "read-text-blocks"]
shared = os.path.join(folder, f"qd_fileio_{os.getpid()}")


def run(runtime, loop, path):
    """The loop's milliseconds as the script measured them, and the processor
    milliseconds of the whole run (user and system, every thread)."""
    child = subprocess.Popen(runtimes[runtime] + [loop, path, str(megabytes)],
                             stdout=subprocess.PIPE, text=True)
    out = child.stdout.read().split()
    _, status, usage = os.wait4(child.pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{runtime} {loop} failed")
    milliseconds, moved = float(out[0]), int(out[1])
    if loop != "none" and moved < megabytes * 1024 * 1024:
        sys.exit(f"{runtime} {loop}: moved {moved} bytes only")
    return milliseconds, (usage.ru_utime + usage.ru_stime) * 1000


def loadavg():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


times = {(loop, name): [] for loop in loops for name in runtimes}
cpu = {(loop, name): [] for loop in loops + ["none"] for name in runtimes}
print(f"{megabytes} MB in {folder}, {rounds} rounds; load average before: {loadavg()}")
try:
    run("qdjs", "write-lines", shared)  # the file every read loop reads
    for _ in range(rounds):
        for loop in loops + ["none"]:
            for name in runtimes:
                target = shared if loop.startswith("read") else f"{shared}.{name}"
                wall, processor = run(name, loop, target)
                cpu[(loop, name)].append(processor)
                if loop != "none":
                    times[(loop, name)].append(wall)
finally:
    for name in [""] + [f".{n}" for n in runtimes]:
        if os.path.exists(shared + name):
            os.unlink(shared + name)


def table(title, values):
    """Medians and minimums of each runtime, and qdjs's median over the faster
    of node's and gjs's."""
    print(f"{title:16}" + "".join(f" {name + ' median':>12} {'min':>7}" for name in runtimes)
          + f" {'qdjs/best':>10} {'goal 1.5':>9}")
    for loop in loops:
        medians = {name: statistics.median(values[(loop, name)]) for name in runtimes}
        cells = "".join(f" {medians[name]:12.0f} {min(values[(loop, name)]):7.0f}"
                        for name in runtimes)
        ratio = medians["qdjs"] / min(medians["node"], medians["gjs"])
        print(f"{loop:16}{cells} {ratio:10.2f} {'met' if ratio <= 1.5 else 'NOT met':>9}")


# The loop's own clock, and (steadier on a busy machine, which delays the
# processes without making them work more) the processor time of the run
# less the median processor time of a run without a loop.
table("wall ms", times)
baseline = {name: statistics.median(cpu[("none", name)]) for name in runtimes}
table("cpu ms", {(loop, name): [max(0.0, c - baseline[name]) for c in cpu[(loop, name)]]
                 for loop in loops for name in runtimes})
print("start-up cpu ms: " + ", ".join(f"{n} {baseline[n]:.0f}" for n in runtimes))
print(f"load average after: {loadavg()}")
