#!/usr/bin/env python3
"""How long qdjs takes to end after a Ctrl-C that comes during a wait: a
script writes 2,000 lines to a File, prints "ready" and waits (a sleep, its
input, a command, a silent socket peer, a silent server); once "ready" is
read, SIGINT goes to qdjs's process group, as a terminal sends it. The time
runs from the signal to qdjs's end. Each run must end the clean way (status
130, every line in the file, nothing after the wait): the stop thread's
fallback, which gives up after 500 ms without flushing the file, would fail
the run. Prints the median and the maximum of each wait, with the load.
Run it by hand on a Release build (bash build.sh bench):
    python3 benchmarks/qdjs/interrupt_latency.py build/bench [runs]"""
import os
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time

build = sys.argv[1] if len(sys.argv) > 1 else "build/bench"
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 20
# Absolute: each run starts qdjs in a temporary folder of its own.
qdjs = os.path.abspath(os.path.join(build, "src/api/javascript/qdjs"))
root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
test_server = os.path.join(root, "tests/server/testserver.py")

LINES = 2000
PREAMBLE = ("var lines = new File('lines.txt');\nlines.open('w');\n"
            "for (var i = 0; i < %d; i++) lines.writeln('line ' + i);\n" % LINES)
WRITTEN = "".join("line %d\n" % i for i in range(LINES)).encode()
AROUND = "print('ready');\n%s;\nprint('went on');\n"


def one_run(folder, wait):
    """Seconds from the signal to the end of qdjs, checked to be clean."""
    with open(os.path.join(folder, "wait.js"), "w") as f:
        f.write(PREAMBLE + AROUND % wait)
    child = subprocess.Popen([qdjs, "wait.js"], cwd=folder, stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             start_new_session=True)
    if child.stdout.readline() != b"ready\n":
        sys.exit("qdjs did not get ready: " + child.stderr.read().decode("latin-1"))
    start = time.perf_counter()
    os.killpg(child.pid, signal.SIGINT)
    child.wait()
    elapsed = time.perf_counter() - start
    out = child.stdout.read()
    child.stdin.close()
    with open(os.path.join(folder, "lines.txt"), "rb") as f:
        clean = f.read() == WRITTEN
    if child.returncode != 130 or out or not clean:
        sys.exit(f"{wait}: not the clean end (status {child.returncode}, output {out!r},"
                 f" file whole: {clean})")
    return elapsed


def main():
    silent = socket.socket()
    silent.bind(("127.0.0.1", 0))
    silent.listen(64)
    server = subprocess.Popen([sys.executable, test_server, "--lifetime", "600", "native",
                               "--fault", "stall"],
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    server_port = int(server.stdout.readline())
    waits = {
        "sleep(30)": "sleep(30)",
        "msleep(30000)": "msleep(30000)",
        "readln()": "readln()",
        "system('sleep 30')": "system('sleep 30')",
        "for (;;) system('sleep 1')": "for (;;) system('sleep 1')",
        "Socket read, silent peer": "var s = new Socket(); s.open('127.0.0.1', %d); s.read(10)"
                                    % silent.getsockname()[1],
        "server request, silent server":
            "var s = new QD_API_Server({host: '127.0.0.1', port: %d}); "
            "s.object({objectidentifier: 'x'})" % server_port,
    }
    times = {name: [] for name in waits}
    try:
        with tempfile.TemporaryDirectory() as folder:
            for _ in range(runs):  # alternately, so that every wait sees the same load
                for name, wait in waits.items():
                    times[name].append(one_run(folder, wait))
    finally:
        server.stdin.close()
        server.wait()
        silent.close()
    print(f"{runs} runs each, load average {os.getloadavg()[0]:.2f} / {os.getloadavg()[1]:.2f}"
          f" / {os.getloadavg()[2]:.2f}; every run ended clean (130, the whole file)")
    print(f"{'wait':34} {'median ms':>9} {'max ms':>7}")
    for name, seconds in times.items():
        print(f"{name:34} {statistics.median(seconds) * 1000:9.1f} {max(seconds) * 1000:7.1f}")


main()
