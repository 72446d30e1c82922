#!/usr/bin/env python3
"""Times the failures that follow a first out of memory in one qdjs run (its
default heap of 8 MiB), beside out_of_memory_vs_bare.py, which times a first
one: a script that fills the heap four times, catching each failure and
collecting between, and a script that calls a stored method that fills the
heap (an async recursion that keeps what each level made) three times
against the loopback test server. Each run prints the milliseconds of each
failure (Date.now()); the table shows the median over the runs of each
failure and the ratio of the later ones to the first. Run it by hand on a
Release build (bash build.sh bench):
    python3 benchmarks/qdjs/later_out_of_memory.py build/bench [runs]
Further qdjs programs to compare (an older build, say) may follow the run
count."""
import json
import os
import statistics
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
build = sys.argv[1] if len(sys.argv) > 1 else "build/bench"
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
programs = {"qdjs": os.path.join(build, "src/api/javascript/qdjs")}
for extra in sys.argv[3:]:
    programs[extra] = extra
server = os.path.join(here, "..", "..", "tests", "server", "testserver.py")

# Four failures, each caught, its data dropped and collected.
IN_THE_SCRIPT = r"""
function fill() {
    var keep = [];
    try { for (;;) keep.push({n: keep.length, s: 'x' + keep.length}); }
    catch (e) { keep = null; return e; }
}
for (var i = 0; i < 4; i++) {
    var start = Date.now();
    var failure = fill();
    print(Date.now() - start, failure);
    GC();
}
"""

STORE = {
    "records": {
        "0x500": ["Type=Document", "GOid=0x7f000001 0x00000500", "DocumentType=collection",
                  "Name=qd_documentclasses"],
    },
    "collections": {"0x500": []},
    "id-map": {"0x7f000001 0x00000500": "0x500"},
}

# Three calls of a method that fills the heap: each fails with 20010:3.
IN_A_STORED_METHOD = r"""
var port = parseInt(argv[1], 10);
function object(attributes) {
    var o = new QD_API_Object();
    for (var name in attributes) o[name] = attributes[name];
    return o;
}
var s = new QD_DC_API_Server({host: "127.0.0.1", port: port});
s.identify({username: "alice", password: "secret"});
s.raw = true;
s.insertCollection({object: object({Name: "Grow", ContainerType: "class", QD_DC_ClassName: "Grow",
                                    QD_DC_SuperClass: "Collection"}),
                    parentidentifier: "qd_documentclasses"});
s.insertDocument({object: object({Name: "grows.js", DocumentType: "Generic",
                                  MimeType: "application/vnd.quendle-method-javascript",
                                  QD_DC_MethodName: "grows", QD_DC_Access: "public",
                                  QD_ExecutionLanguage: "JavaScript",
                                  QD_ExecutionFunction: "grows", QD_DC_Static: "true"}),
                  parentidentifier: "Grow",
                  content: new QD_API_Content(
                      "async function deeper(n, keep) {\n" +
                      "    keep.push([n, n + 1, n + 2]);\n" +
                      "    await null;\n" +
                      "    return deeper(n + 1, keep);\n" +
                      "}\n" +
                      "async function grows(server, a) { await deeper(0, []); }\n")});
s.raw = false;
for (var i = 0; i < 3; i++) {
    var start = Date.now();
    var r = s.call({classname: "Grow", methodname: "grows", parameters: {}});
    print(Date.now() - start, r.error.length ? r.error[0].source + ":" + r.error[0].code + " " +
          r.error[0].quote : "no failure");
}
"""


def timings(done):
    """The milliseconds of each failure a run printed, and what it said:
    the failures' texts and any other line."""
    times, other = [], []
    for line in done.stdout.split("\n"):
        first, _, rest = line.partition(" ")
        if first.isdigit():
            times.append(int(first))
            other.append(rest)
        elif line:
            other.append(line)
    if done.returncode != 0:
        other.append(f"exit {done.returncode}: {done.stderr.strip()[-200:]}")
    return times, other


def in_the_script(program, work):
    script = os.path.join(work, "fills.js")
    with open(script, "w") as out:
        out.write(IN_THE_SCRIPT)
    return timings(subprocess.run([program, script], capture_output=True, text=True, timeout=600))


def in_a_stored_method(program, work):
    store = os.path.join(work, "store.json")
    with open(store, "w") as out:
        json.dump(STORE, out)
    script = os.path.join(work, "grows.js")
    with open(script, "w") as out:
        out.write(IN_A_STORED_METHOD)
    peer = subprocess.Popen([sys.executable, server, "--lifetime", "3600", "--log",
                             os.path.join(work, "server.log"), "native", "--dcache",
                             "--shared-store", "--user", "alice:secret", "--fixture", store],
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    try:
        port = peer.stdout.readline().strip()
        return timings(subprocess.run([program, script, port], capture_output=True, text=True,
                                      timeout=600))
    finally:
        peer.stdin.close()
        peer.terminate()
        peer.wait()


def uptime():
    done = subprocess.run(["uptime"], capture_output=True, text=True)
    return done.stdout.strip()


print(f"before: {uptime()}")
print(f"{runs} runs each; milliseconds, the median over the runs of each failure")
print(f"{'case':24} {'program':28} {'failures':>26}  {'later / first':>14}")
with tempfile.TemporaryDirectory() as work:
    for title, case in [("in the script", in_the_script),
                        ("a stored method's calls", in_a_stored_method)]:
        for name, program in programs.items():
            each, notes = [], set()
            for _ in range(runs):
                times, other = case(program, work)
                each.append(times)
                notes.update(other)
            count = min(len(times) for times in each)
            medians = [statistics.median(times[i] for times in each) for i in range(count)]
            ratios = " ".join(f"{m / medians[0]:.2f}" for m in medians[1:]) if count else ""
            shown = " ".join(f"{m:.0f}" for m in medians)
            print(f"{title:24} {name[-28:]:28} {shown:>26}  {ratios:>14}")
            for note in sorted(notes):
                print(f"{'':24} {'':28} {note[:90]}")
print(f"after: {uptime()}")
