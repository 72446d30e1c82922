#!/usr/bin/env python3
"""Long random runs of the uploaders' ends, by hand (loopback only):

    python3 benchmarks/tools/upload_ends.py [--build build/check] [--trials 60]
            [--seconds 600] [--seed N] [--modes qdupload_native,...] [--links 1500]

Each trial takes a mode (qdupload over the native protocol or QDTP, qdwebload
from the disk or a tar archive) and an end, at random:

  cut     the server lost at a random byte of the requests or the answers
          (closed, reset or stalled, by tests/support/cutproxy.py; a stall
          with QD_IDLE_TIMEOUT=1): the run must end 241;
  signal  SIGINT, SIGTERM or SIGHUP to the group at a random moment: 128 + the
          signal's number (or death by it, when it came before the program
          set its handlers), or 0 when the run was over before it;
  pair    two of them, 0 to 0.5 s apart: the same, for the first;
  kill    SIGKILL to the group at a random moment.

Then the README's rerun (the same command with -exist; after a lost server
through the proxy, healed) must end 0, and the store it leaves, read back through the client
API (qdjs and upload_ends_readback.js: every object, every page's anchors,
every document's bytes), must equal that of an uninterrupted upload of the
same tree. The trials stop at --trials or after --seconds, whichever comes
first; the summary gives the trials and the failures by end and by kind of
failure, each failure with the seed that repeats it (--seed N --trials 1).

The tree: a page of --links links, small pages and documents, a collection
with its own, and a document of 400 kB whose content goes out after its
insertion. Every trial has a fresh server, HOME and XDG_STATE_HOME."""
import argparse
import collections
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
SERVER = os.path.join(ROOT, "tests", "server", "testserver.py")
PROXY = os.path.join(ROOT, "tests", "support", "cutproxy.py")
READBACK = os.path.join(HERE, "upload_ends_readback.js")
MODES = ("qdupload_native", "qdupload_qdtp", "qdwebload_disk", "qdwebload_tar")
ENDS = ("cut", "signal", "pair", "kill")
STOPS = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)
WAIT = 120  # seconds: only catches a hang


def load():
    with open("/proc/loadavg") as f:
        return "load " + " ".join(f.read().split()[:3])


def write_tree(folder, links):
    www = os.path.join(folder, "www")
    os.makedirs(os.path.join(www, "sub", "deeper"))

    def write(name, text):
        with open(os.path.join(www, name), "w") as out:
            out.write(text)

    write("a.txt", "text\n")
    write("big.html", "<html><title>Big</title><body>\n" + "".join(
        '<a href="a.txt#p%d">link %d</a>\n' % (i, i) for i in range(links)) + "</body></html>\n")
    write("index.html", '<html><title>Index</title><body><a href="big.html">big</a> '
                        '<a href="sub/c.html">c</a></body></html>\n')
    write("large.txt", "".join("line %d of the large document\n" % i for i in range(14000)))
    write("sub/c.html", '<html><title>C</title><body><a href="d.txt">d</a> '
                        '<a href="deeper/e.html">e</a></body></html>\n')
    write("sub/d.txt", "more text\n")
    write("sub/deeper/e.html", '<html><title>E</title><body><a href="../../a.txt">a</a>'
                               '</body></html>\n')
    subprocess.run(["tar", "-cf", os.path.join(folder, "www.tar"), "."], cwd=www, check=True)
    names = []
    for directory, folders, files in os.walk(www):
        for name in sorted(folders) + sorted(files):
            names.append(os.path.relpath(os.path.join(directory, name), www))
    return sorted(names)


class Peer:
    """A helper process whose first line is its port; it ends when its input
    closes."""

    def __init__(self, argv):
        self.process = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, text=True)
        self.port = int(self.process.stdout.readline())

    def ask(self, line, answer):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()
        lines = []
        while True:
            got = self.process.stdout.readline()
            if not got:
                return lines
            lines.append(got.strip())
            if got.startswith(answer):
                return lines

    def end(self):
        try:
            self.process.stdin.close()
        except OSError:
            pass
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.process.stdout.close()


def server(mode):
    options = ["qdtp", "--shared-store"] if mode == "qdupload_qdtp" else [
        "native", "--shared-store", "--dcache", "--anchor-records"]
    return Peer([sys.executable, SERVER, "--lifetime", "300"] + options)


def command(build, mode, port):
    if mode.startswith("qdwebload"):
        argv = [os.path.join(build, "src/tools/qdwebload/qdwebload"), "-qdhost", "127.0.0.1"]
    else:
        argv = [os.path.join(build, "src/tools/qdupload/qdupload")]
    argv += ["-qdport", str(port), "-statistics"]
    if mode == "qdupload_qdtp":
        argv.append("-qdtp")
    argv += ["-tarfile", "www.tar"] if mode == "qdwebload_tar" else ["-basedir", "www"]
    return argv


def environment(folder, idle=None):
    env = {k: v for k, v in os.environ.items()
           if not k.startswith("QD") and k not in ("ODCOMPRESS", "ODDISTRIBUTED")}
    home = os.path.join(folder, "home")
    os.makedirs(home, exist_ok=True)
    env.update(HOME=home, XDG_STATE_HOME=os.path.join(home, ".local", "state"), TZ="UTC",
               LC_ALL="C")
    if idle:
        env["QD_IDLE_TIMEOUT"] = idle
    return env


def start(argv, folder, env):
    return subprocess.Popen(argv, cwd=folder, env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            start_new_session=True)


def finish(run):
    try:
        out, err = run.communicate(timeout=WAIT)
    except subprocess.TimeoutExpired:
        os.killpg(run.pid, signal.SIGKILL)
        out, err = run.communicate()
        return "hung", out, err
    return run.returncode, out, err


def readback(build, mode, port, names):
    argv = [os.path.join(build, "src/api/javascript/qdjs"), READBACK, "-port", str(port)]
    if mode == "qdupload_qdtp":
        argv.append("-qdtp")
    result = subprocess.run(argv + names, capture_output=True, text=True, timeout=WAIT)
    return result.stdout


def reference(build, mode, folder, names):
    """The store of an uninterrupted upload, its bytes each way, its time."""
    peer = server(mode)
    proxy = Peer([sys.executable, PROXY, "--target", str(peer.port)])
    began = time.monotonic()
    status, out, err = finish(start(command(build, mode, proxy.port), folder,
                                    environment(folder)))
    took = time.monotonic() - began
    if status != 0:
        sys.exit("%s: the uninterrupted upload ended %s\n%s" % (mode, status, err.decode()))
    totals = proxy.ask("totals", "totals")[-1].split()
    store = readback(build, mode, peer.port, names)
    proxy.end()
    peer.end()
    return store, int(totals[1]), int(totals[2]), took


def first_run(build, mode, end, rng, folder, peer, ref):
    """The interrupted run: what it was, what is wrong with its end, and the
    port the same command names (for a lost server the proxy's, healed, as
    the record of the object on its way names the server of the command)."""
    _, up, down, took = ref
    if end == "cut":
        kind = rng.choice(("close", "reset", "stall"))
        direction = rng.choice(("up", "down"))
        byte = rng.randrange(up if direction == "up" else down)
        what = "%s %s at byte %d" % (kind, direction, byte)
        proxy = Peer([sys.executable, PROXY, "--target", str(peer.port), "--cut",
                      "%s:%s:%d" % (kind, direction, byte)])
        env = environment(folder, "1" if kind == "stall" else None)
        status, out, err = finish(start(command(build, mode, proxy.port), folder, env))
        cut = any(line.startswith("cut ") for line in proxy.ask("totals", "totals"))
        proxy.ask("heal", "healed")
        if not cut:
            return what, "ended %s before the cut" % status, proxy
        return what, None if status == 241 else "status %s, not 241" % status, proxy
    run = start(command(build, mode, peer.port), folder, environment(folder))
    moment = rng.uniform(0, took)
    time.sleep(moment)
    if end == "kill":
        what = "SIGKILL at %.3f s" % moment
        os.killpg(run.pid, signal.SIGKILL)
        status, _, _ = finish(run)
        return what, None if status in (0, -signal.SIGKILL) else "status %s" % status, None
    first = rng.choice(STOPS)
    what = "%s at %.3f s" % (signal.Signals(first).name, moment)
    try:
        os.killpg(run.pid, first)
        if end == "pair":
            gap = rng.uniform(0, 0.5)
            second = rng.choice(STOPS)
            what += ", %s %.3f s later" % (signal.Signals(second).name, gap)
            time.sleep(gap)
            os.killpg(run.pid, second)
    except ProcessLookupError:
        pass
    status, _, _ = finish(run)
    # A signal before the program has set its handlers ends it as the
    # signal's default does, which the shell reports as 128 + its number too.
    wrong = None if status in (0, 128 + first, -first) else "status %s, not %d" % (status,
                                                                                   128 + first)
    return what, wrong, None


def trial(build, mode, end, seed, names, ref, scratch):
    rng = random.Random(seed)
    folder = tempfile.mkdtemp(dir=scratch)
    for entry in ("www", "www.tar"):
        src = os.path.join(scratch, "tree", entry)
        if os.path.isdir(src):
            shutil.copytree(src, os.path.join(folder, entry), symlinks=True)
        else:
            shutil.copy(src, os.path.join(folder, entry))
    peer = server(mode)
    proxy = None
    try:
        what, wrong, proxy = first_run(build, mode, end, rng, folder, peer, ref)
        failures = []
        if wrong:
            failures.append(("first run", wrong))
        port = proxy.port if proxy else peer.port
        status, out, err = finish(start(command(build, mode, port) + ["-exist"], folder,
                                        environment(folder)))
        if status != 0:
            failures.append(("rerun", "status %s: %s" % (status, err.decode()[-300:])))
        store = readback(build, mode, peer.port, names)
        if store != ref[0]:
            differ = [a + " / " + b for a, b in zip(store.splitlines(), ref[0].splitlines())
                      if a != b]
            failures.append(("store", "; ".join(differ)[:500]))
        return what, failures
    finally:
        if proxy:
            proxy.end()
        peer.end()
        shutil.rmtree(folder, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "check"))
    parser.add_argument("--trials", type=int, default=60)
    parser.add_argument("--seconds", type=float, default=600)
    parser.add_argument("--seed", type=int, default=int(time.time()))
    parser.add_argument("--modes", default=",".join(MODES))
    parser.add_argument("--ends", default=",".join(ENDS))
    parser.add_argument("--links", type=int, default=1500)
    parser.add_argument("--trial", type=int, help="one trial of this seed (as a failure names it)")
    args = parser.parse_args()
    modes = args.modes.split(",")
    ends = args.ends.split(",")
    for name in modes + ends:
        if name not in MODES + ENDS:
            parser.error("unknown mode or end: " + name)
    scratch = tempfile.mkdtemp(prefix="upload-ends-")
    try:
        names = write_tree(os.path.join(scratch, "tree"), args.links)
        print("%s; seed %d" % (load(), args.seed), flush=True)
        refs = {}
        for mode in modes:
            refs[mode] = reference(args.build, mode, os.path.join(scratch, "tree"), names)
            print("%s: an uninterrupted upload %.2f s, %d bytes up, %d down" %
                  (mode, refs[mode][3], refs[mode][1], refs[mode][2]), flush=True)
        rng = random.Random(args.seed)
        trials = collections.Counter()
        failed = collections.Counter()
        kinds = collections.Counter()
        examples = []
        began = time.monotonic()
        for number in range(args.trials):
            if time.monotonic() - began > args.seconds:
                break
            mode, end, seed = rng.choice(modes), rng.choice(ends), rng.randrange(1 << 30)
            if args.trial is not None:
                seed = args.trial
            what, failures = trial(args.build, mode, end, seed, names, refs[mode], scratch)
            trials[mode, end] += 1
            if failures:
                failed[mode, end] += 1
                for kind, text in failures:
                    kinds[end, kind] += 1
                examples.append("%s, %s (%s; --modes %s --ends %s --trial %d): %s" % (
                    mode, end, what, mode, end, seed,
                    " | ".join(k + ": " + t for k, t in failures)))
        print("\n%d trials in %.0f s, %d failed; %s" % (
            sum(trials.values()), time.monotonic() - began, sum(failed.values()), load()))
        for mode in modes:
            print("  %-16s" % mode + "  ".join(
                "%s %d/%d" % (end, failed[mode, end], trials[mode, end]) for end in ends))
        if kinds:
            print("failures by kind:")
            for (end, kind), count in sorted(kinds.items()):
                print("  %s, %s: %d" % (end, kind, count))
        for example in examples:
            print("  " + example)
        return 1 if failed else 0
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
