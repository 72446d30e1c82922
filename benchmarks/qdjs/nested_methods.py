#!/usr/bin/env python3
"""Times a stored JavaScript method that calls itself through the server
object it is handed, nested 10, 100 and 200 deep, in qdjs against the
loopback test server: what one level costs, and how that grows with the
depth. Each round runs 200 levels (or the number --levels= gives, a
multiple of 200) as calls 10 deep and as calls at the depth measured, the
two alternating in order from round to round; the round's ratio is the time
a level at that depth over the time a level 10 deep, and the table shows
the medians of the times and of these paired ratios (wall clock: the levels
wait on the server). Below it, what the server was asked for a level, from
its log: new document-cache connections, object retrieves, id mappings and
pipe requests (document downloads). Run it by hand on a Release build
(bash build.sh bench):
    python3 benchmarks/qdjs/nested_methods.py build/bench [rounds] [--levels=N]
Further qdjs programs to compare (an older build, say) may follow. A side
of a round should last a hundred milliseconds or more: the script times it
with Date.now()."""
import json
import os
import statistics
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
options = [arg for arg in sys.argv[1:] if arg.startswith("--levels=")]
positional = [arg for arg in sys.argv[1:] if arg not in options]
side = int(options[-1].split("=", 1)[1]) if options else 200
build = positional[0] if positional else "build/bench"
rounds = int(positional[1]) if len(positional) > 1 else 11
programs = {"qdjs": os.path.join(build, "src/api/javascript/qdjs")}
for extra in positional[2:]:
    programs[extra] = extra
server = os.path.join(here, "..", "..", "tests", "server", "testserver.py")

STORE = {
    "records": {
        "0x500": ["Type=Document", "GOid=0x7f000001 0x00000500", "DocumentType=collection",
                  "Name=qd_documentclasses"],
    },
    "collections": {"0x500": []},
    "id-map": {"0x7f000001 0x00000500": "0x500"},
}

# The script stores the class, then prints one line a round: the depth and
# the milliseconds of the levels 10 deep and of those at that depth.
SCRIPT = r"""
var port = parseInt(argv[1], 10), rounds = parseInt(argv[2], 10), side = parseInt(argv[3], 10);
function object(attributes) {
    var o = new QD_API_Object();
    for (var name in attributes) o[name] = attributes[name];
    return o;
}
function fail(what, result) {
    print("failed: " + what + " " + (result.error.length ? result.error[0].source + ":" +
          result.error[0].code + " " + result.error[0].quote : ""));
    exit(1);
}
var s = new QD_DC_API_Server({host: "127.0.0.1", port: port});
var r = s.identify({username: "alice", password: "secret"});
if (r.error.error()) fail("identify", r);
s.raw = true;
r = s.insertCollection({object: object({Name: "Deep", ContainerType: "class",
    QD_DC_ClassName: "Deep", QD_DC_SuperClass: "Collection"}),
    parentidentifier: "qd_documentclasses"});
if (r.error.error()) fail("class", r);
r = s.insertDocument({object: object({Name: "down.js", DocumentType: "Generic",
    MimeType: "application/vnd.quendle-method-javascript", QD_DC_MethodName: "down",
    QD_DC_Access: "public", QD_ExecutionLanguage: "JavaScript", QD_ExecutionFunction: "down",
    QD_DC_Static: "true",
    QD_ExecutionParameter: ["(Type: integer)(Name: n)(Necessity: required)(InOut: in)"]}),
    parentidentifier: "Deep", content: new QD_API_Content(
    "function down(server, a) {\n" +
    "    if (a.n <= 1) return;\n" +
    "    return server.call({classname: 'Deep', methodname: 'down',\n" +
    "                        parameters: {n: a.n - 1}}).error;\n" +
    "}\n")});
if (r.error.error()) fail("method", r);
s.raw = false;
function levels(depth, calls) {
    var start = Date.now();
    for (var i = 0; i < calls; ++i) {
        var result = s.call({classname: "Deep", methodname: "down", parameters: {n: depth}});
        if (result.error.error()) fail("call " + depth, result);
    }
    return Date.now() - start;
}
levels(10, 20);
for (var round = 0; round < rounds; ++round) {
    [10, 100, 200].forEach(function(depth) {
        var shallow, deep;
        if (round % 2 == 0) {
            shallow = levels(10, side / 10);
            deep = levels(depth, side / depth);
        } else {
            deep = levels(depth, side / depth);
            shallow = levels(10, side / 10);
        }
        print(depth + " " + shallow + " " + deep);
    });
}
"""


def run(program, work):
    """The rounds' lines of one qdjs run against a fresh test server, and
    what it wrote when it failed (its rounds until then still count)."""
    store = os.path.join(work, "store.json")
    with open(store, "w") as out:
        json.dump(STORE, out)
    script = os.path.join(work, "nested.js")
    with open(script, "w") as out:
        out.write(SCRIPT)
    log = os.path.join(work, "server.log")
    peer = subprocess.Popen([sys.executable, server, "--lifetime", "3600", "--log", log,
                             "native", "--dcache",
                             "--shared-store", "--user", "alice:secret", "--fixture", store],
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    try:
        port = peer.stdout.readline().strip()
        done = subprocess.run([program, script, port, str(rounds), str(side)], capture_output=True,
                              text=True, env=dict(os.environ, LC_ALL="C", TZ="UTC"))
        lines = [line for line in done.stdout.split("\n") if line[:1].isdigit()]
        failure = ""
        if done.returncode != 0 or "failed" in done.stdout:
            failure = f"exit {done.returncode}: " + " ".join(
                line for line in (done.stdout + done.stderr).split("\n")
                if line and not line[:1].isdigit())
        return lines, failure
    finally:
        peer.stdin.close()
        peer.terminate()
        peer.wait()


# What the server's log counts of each kind of request.
COUNTED = {"dcache_accepted": "cache connections", "retrieve": "retrieves",
           "mapid": "id mappings", "pipe": "pipe requests"}


def requests(work):
    counts = dict.fromkeys(COUNTED, 0)
    with open(os.path.join(work, "server.log")) as log:
        for line in log:
            event = json.loads(line).get("event")
            if event in counts:
                counts[event] += 1
    return counts


print(f"{rounds} rounds; milliseconds a level ({side} levels a side and round)")
print(f"{'program':36} {'depth':>5} {'10 deep':>8} {'at depth':>8} {'ratio':>6}")
with tempfile.TemporaryDirectory() as work:
    for name, program in programs.items():
        rows = {}
        lines, failure = run(program, work)
        for line in lines:
            depth, shallow, deep = (int(x) for x in line.split())
            rows.setdefault(depth, []).append((shallow / side, deep / side))
        for depth, pairs in sorted(rows.items()):
            ratios = [deep / shallow for shallow, deep in pairs if shallow > 0]
            print(f"{name[-36:]:36} {depth:5} {statistics.median(p[0] for p in pairs):8.3f}"
                  f" {statistics.median(p[1] for p in pairs):8.3f}"
                  f" {statistics.median(ratios):6.2f}")
        # The warm-up's 200 levels and two sides a row; the class's own
        # reading adds a few requests in all.
        levels = 200 + 2 * side * len(lines)
        counts = requests(work)
        print(f"{name[-36:]:36} requests a level over {levels} levels: " +
              ", ".join(f"{counts[event] / levels:.3f} {what}" for event, what in COUNTED.items()))
        if failure:
            print(f"{name[-36:]:36} failed after {len(lines)} of {3 * rounds} rows: {failure}")
