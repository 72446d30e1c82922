#!/usr/bin/env python3
"""A File writing to a pipe (named /dev/fd/N, read by cat) and system()
starting commands, in one qdjs build or in two side by side.

usage: file_to_pipe.py QDJS [OTHER_QDJS] [--rounds N]

Each round runs every case once with each build, the builds alternating,
and takes qdjs's own processor time (user + system, from its rusage) and
wall time. Printed per case: the median of each build and, with two builds,
the median of the per-round ratios first / other. The load average before
and after is printed too: on a busy machine the processor times are the
steadier figures.
"""

import os
import statistics
import subprocess
import sys
import tempfile
import time

CASES = {
    # 64 MiB in 64 KiB blocks.
    "blocks to a pipe": ("var f = new File('/dev/fd/' + argv[1]); f.open('w');\n"
                         "var block = 'b'.repeat(65536);\n"
                         "for (var i = 0; i < 1024; i++) f.write(block);\nf.close();\n"),
    # 1,000,000 lines of 20 bytes.
    "lines to a pipe": ("var f = new File('/dev/fd/' + argv[1]); f.open('w');\n"
                        "for (var i = 0; i < 1000000; i++) f.writeln('line of some text');\n"
                        "f.close();\n"),
    # 300 commands that do nothing.
    "system('true')": "for (var i = 0; i < 300; i++) system('true');\n",
}


def run(qdjs, script):
    """qdjs on the script, its File on a pipe that cat reads; (processor
    seconds, wall seconds)."""
    reading, writing = os.pipe()
    reader = subprocess.Popen(["cat"], stdin=reading, stdout=subprocess.DEVNULL)
    os.close(reading)
    start = time.monotonic()
    qdjs_run = subprocess.Popen([qdjs, script, str(writing)], pass_fds=(writing,),
                                stdin=subprocess.DEVNULL)
    os.close(writing)
    _, status, usage = os.wait4(qdjs_run.pid, 0)
    wall = time.monotonic() - start
    qdjs_run.returncode = status  # reaped here, for its rusage
    reader.wait()
    if status != 0:
        raise SystemExit("%s ended with wait status %d" % (qdjs, status))
    return usage.ru_utime + usage.ru_stime, wall


def main(argv):
    rounds = 9
    if "--rounds" in argv:
        at = argv.index("--rounds")
        rounds = int(argv[at + 1])
        del argv[at:at + 2]
    builds = argv[:2]
    if not builds:
        raise SystemExit(__doc__)
    print("load before: %.2f %.2f %.2f" % os.getloadavg())
    with tempfile.TemporaryDirectory() as directory:
        scripts = {}
        for name, text in CASES.items():
            scripts[name] = os.path.join(directory, "case%d.js" % len(scripts))
            with open(scripts[name], "w") as f:
                f.write(text)
        for name, script in scripts.items():
            cpu = [[] for _ in builds]
            wall = [[] for _ in builds]
            for turn in range(rounds):
                order = range(len(builds)) if turn % 2 == 0 else reversed(range(len(builds)))
                for index in order:
                    used, took = run(builds[index], script)
                    cpu[index].append(used)
                    wall[index].append(took)
            line = "%-18s" % name
            for index in range(len(builds)):
                line += "  build %d: cpu %.3f s, wall %.3f s" % (
                    index + 1, statistics.median(cpu[index]), statistics.median(wall[index]))
            if len(builds) == 2:
                line += "  cpu ratio %.3f, wall ratio %.3f" % (
                    statistics.median(a / b for a, b in zip(*cpu)),
                    statistics.median(a / b for a, b in zip(*wall)))
            print(line, flush=True)
    print("load after: %.2f %.2f %.2f" % os.getloadavg())


if __name__ == "__main__":
    main(sys.argv[1:])
