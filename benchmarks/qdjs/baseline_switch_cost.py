#!/usr/bin/env python3
"""What running every function in the baseline interpreter from its first
call costs, and what a script pays now that it is switched on only once code
that may catch ("catch" or "finally" in its text) is compiled. Two qdjs
builds run alternately on each script, and the medians of their processor
time (user and system) and of their peak memory are printed with the ratio
of the first build to the second, and the load before and after:
    python3 benchmarks/qdjs/baseline_switch_cost.py QDJS OTHER_QDJS [rounds]
The scripts: 3,000 functions each run once (without and with a try at the
end), a real library (underscore, from Debian's libjs-underscore, which
holds one catch) loaded and used, and a hot loop at the top level."""
import os
import statistics
import subprocess
import sys
import tempfile

programs = {"first": sys.argv[1], "second": sys.argv[2]}
rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 15

FUNCTIONS = "".join(f"function f{i}(a) {{ var o = {{v: a, w: [a, {i}]}}; return o.w[1] + o.v; }}\n"
                    for i in range(3000))
CALLS = "var s = 0;\n" + "".join(f"s += f{i}({i});\n" for i in range(3000))
UNDERSCORE = "/usr/share/javascript/underscore/underscore.js"

scripts = {
    "3,000 functions, no try": FUNCTIONS + CALLS + "print(s);\n",
    "3,000 functions, a try": FUNCTIONS + CALLS + "try { print(s); } catch (e) {}\n",
    "hot loop, no try": "var s = 0;\nfor (var i = 0; i < 3e7; i++) s = (s + i * 7) % 1000003;\nprint(s);\n",
}
if os.path.exists(UNDERSCORE):
    with open(UNDERSCORE, encoding="latin-1") as library:
        scripts["underscore"] = (library.read() +
                                 "\nvar xs = _.range(20000);\n"
                                 "print(_.chain(xs).map(function (x) { return x * 3; })"
                                 ".filter(function (x) { return x % 2; }).groupBy(function (x) "
                                 "{ return x % 7; }).keys().value().length);\n")
else:
    print(f"no {UNDERSCORE} (apt-get install libjs-underscore): the library row is left out")


def run(program, path):
    """Processor seconds and peak memory (KiB) of one run."""
    child = subprocess.Popen([program, path], stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{program} {path} failed")
    return usage.ru_utime + usage.ru_stime, usage.ru_maxrss


def load():
    return " ".join(f"{x:.2f}" for x in os.getloadavg())


print(f"load before: {load()}; {rounds} alternating rounds a script")
print(f"{'script':28} {'cpu ms first':>12} {'second':>8} {'ratio':>6}"
      f" {'peak KiB first':>14} {'second':>8} {'ratio':>6}")
with tempfile.TemporaryDirectory() as folder:
    for title, text in scripts.items():
        path = os.path.join(folder, "s.js")
        with open(path, "w", encoding="latin-1") as script:
            script.write(text)
        cpu = {name: [] for name in programs}
        peak = {name: [] for name in programs}
        for program in programs.values():
            run(program, path)  # warms the caches
        for _ in range(rounds):
            for name, program in programs.items():
                c, m = run(program, path)
                cpu[name].append(c)
                peak[name].append(m)
        c1, c2 = (statistics.median(cpu[n]) for n in programs)
        m1, m2 = (statistics.median(peak[n]) for n in programs)
        print(f"{title:28} {c1 * 1000:12.1f} {c2 * 1000:8.1f} {c1 / c2:6.2f}"
              f" {m1:14.0f} {m2:8.0f} {m1 / m2:6.2f}")
print(f"load after: {load()}")
