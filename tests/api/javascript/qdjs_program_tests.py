#!/usr/bin/env python3
"""Runs the qdjs program on scripts and compares its standard output,
standard error and exit status byte for byte.

usage: qdjs_program_tests.py <qdjs> <qdjs_test_encoder> <bare_embedding|none> [--part K/N]

The bare engine embedding (benchmarks/qdjs, built with the benchmarks) is the
yardstick of the out-of-memory tests: what it does at the same heap, with a
collection before every failing allocation.
"""

import concurrent.futures
import contextlib
import datetime
import errno
import fcntl
import itertools
import os
import pty
import re
import resource
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import termios
import threading
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
import testparts  # noqa: E402
from system_crypt import crypt as system_crypt  # noqa: E402

QDJS = None
ENCODER = None
BARE = None
# How long a qdjs run may take before it is called wedged: only a hang comes
# near it, so it has room for a machine many times slower than a quiet one.
WAIT = 120
TEST_SERVER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "server",
                           "testserver.py")

VERSION = b"@(#)[Quendle] [javascript] qdjs\t 2.07 [javascript] [Development Team]\n"
USAGE = (b"Usage : qdjs [options] file\n\nOptions\n"
         b"        -help                           -- display usage\n"
         b"        -version                        -- show Quendle version string\n"
         b"        file                            ++ javascript file\n\n\n")
# The class collection and the collection of the method's class, as the
# stored-method tests of the class layer have them.
CLASS_STORE = ('{"records": {'
               '"0x500": ["Type=Document", "GOid=0x7f000001 0x00000500", "DocumentType=collection",'
               ' "Name=qd_documentclasses"]},'
               ' "collections": {"0x500": []},'
               ' "id-map": {"0x7f000001 0x00000500": "0x500"}}')
# What the scripts that store classes and methods include.
SERVER_HELPERS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "scripts",
                              "server_helpers.js")


def processor_ticks(pid):
    """The user and system clock ticks the process has used, 0 once gone."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return int(fields[11]) + int(fields[12])
    except OSError:
        return 0


def process_state(pid):
    """The state letter of the process (of its main thread), "gone" once
    it has been reaped."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0]
    except OSError:
        return "gone"


_DYNAMIC_TYPES_CHECKED = []


def checks_dynamic_types():
    """Whether qdjs was built with the sanitizer's check of the dynamic type
    of objects (their vptr), which needs descriptors of its own."""
    if not _DYNAMIC_TYPES_CHECKED:
        with open(QDJS, "rb") as f:
            _DYNAMIC_TYPES_CHECKED.append(b"__ubsan_handle_dynamic_type_cache_miss" in f.read())
    return _DYNAMIC_TYPES_CHECKED[0]


def fatal(message):
    return b"qdjs. Fatal error: " + message + b"\nqdjs terminated with exit code 101.\n"


def report(file, line, text):
    return b"qdjs: * error in file " + file + b" line " + str(line).encode() + b": " + text + b"\n"


EVALUATION_FAILED = fatal(b"* javascript engine failed (evaluation)")
COMPILATION_FAILED = fatal(b"* javascript compilation error")


class QdjsTest(unittest.TestCase):
    """Each test gets its own directory; scripts are written there and qdjs
    runs with it as the working directory unless told otherwise."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="qdjs-test-")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def script(self, name, text):
        path = os.path.join(self.dir, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(text if isinstance(text, bytes) else text.encode("latin-1"))
        return name

    def run_qdjs(self, args, stdin=b"", cwd=None, env=None, timeout=WAIT):
        result = subprocess.run(["qdjs"] + list(args), executable=QDJS, input=stdin,
                                capture_output=True, cwd=cwd or self.dir, env=env,
                                timeout=timeout)
        return result.stdout, result.stderr, result.returncode

    @contextlib.contextmanager
    def class_store_server(self):
        """The loopback test server (native, with the document cache) holding
        the class store, for scripts that call stored methods: yields its
        port and the environment a run against it needs."""
        store = os.path.join(self.dir, "store.json")
        with open(store, "w") as f:
            f.write(CLASS_STORE)
        with subprocess.Popen([sys.executable, TEST_SERVER, "--lifetime", "120", "native",
                               "--dcache", "--shared-store", "--user", "alice:secret",
                               "--fixture", store],
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE) as server:
            try:
                port = int(server.stdout.readline())
                env = {k: v for k, v in os.environ.items() if k != "QD_MESSAGE_DIR"}
                env.update(HOME=self.dir, TZ="UTC", LC_ALL="C")
                yield port, env
            finally:
                server.stdin.close()

    def expect(self, args, stdout=b"", stderr=b"", status=0, **kw):
        self.assertEqual(self.run_qdjs(args, **kw), (stdout, stderr, status), args)

    def expect_script(self, text, stdout=b"", stderr=b"", status=0, args=(), **kw):
        name = self.script("s.js", text)
        self.expect([name] + list(args), stdout, stderr, status, **kw)


class CommandLine(QdjsTest):
    def test_no_arguments_at_all(self):
        self.expect([], stderr=fatal(b"* Try -help for commandline options"), status=101)

    def test_options_before_the_script(self):
        hello = self.script("hello.js", "print('hello');\n")
        cases = [
            (["-version"], VERSION, b"", 0),
            (["-version", "missing.js"], VERSION, b"", 0),
            (["-help", "missing.js"], b"", USAGE, 0),
            (["-hel"], b"", USAGE, 0),
            (["-he", "missing.js"], b"", USAGE, 0),
            (["-v", hello], b"", fatal(b"* Ambiguous commandline option"), 101),
            (["-ve", hello], b"", fatal(b"* Ambiguous commandline option"), 101),
            (["-verbose"], b"", fatal(b"* need a file to process"), 101),
            (["-nosuchoption"], b"", fatal(b"* file input error"), 101),
            (["missing.js"], b"", fatal(b"* file input error"), 101),
            (["-reslang", "ge", hello], b"hello\n", b"", 0),
            (["-reslang", "de", hello], b"",
             fatal(b"reslang has to be one of fr, ge, en, sp, it, da, nl, sv, no or pt!"), 101),
            (["-resroot", "/tmp", "-reswarn", "-stack", "4096", hello], b"hello\n", b"", 0),
            (["-maxm", "33554432", "-st", "100", hello], b"hello\n", b"", 0),
        ]
        for option in ["-vlevel", "-stack", "-maxmemory", "-resroot", "-reslang"]:
            message = b"* " + option.encode() + b" must have a parameter"
            cases.append(([option], b"", fatal(message), 101))
            cases.append(([option, "-help", hello], b"", fatal(message), 101))
        for args, stdout, stderr, status in cases:
            with self.subTest(args=args):
                self.expect(args, stdout, stderr, status)

    def test_the_heap_limit_is_a_whole_number_of_bytes(self):
        """-maxmemory takes bytes, from 1 to 4294967295 (what the engine
        takes): any other text is refused before the script runs, never
        read as a smaller number or a wrapped one."""
        hello = self.script("hello.js", "print('hello');\n")
        for value in ["64m", "64M", "64 MiB", "-5", "0", "", "+64", " 64", "1e6", "0x100000",
                      "4294967296", "99999999999999999999"]:
            with self.subTest(value=value):
                message = (b"* -maxmemory must be a whole number of bytes from 1 to 4294967295, not \""
                           + value.encode() + b"\"")
                self.expect(["-maxmemory", value, hello], b"", fatal(message), 101)
        for value in ["4294967295", "067108864"]:
            with self.subTest(value=value):
                self.expect(["-maxmemory", value, hello], b"hello\n")

    def test_options_after_the_script_belong_to_it(self):
        self.expect_script("print(argv.length); print(argv.join('|'));\n",
                           b"4\ns.js|-verbose|-help|x y\n", args=["-verbose", "-help", "x y"])

    def test_argv_of_a_script_without_arguments(self):
        name = self.script("sub/a.js", "print(argv.length, argv[0]); argv = 5; print(argv);\n")
        self.expect([name], b"1 sub/a.js\n5\n")

    def test_empty_and_missing_scripts(self):
        self.script("empty.js", "")
        self.expect(["empty.js"], stderr=COMPILATION_FAILED, status=101)


class ResourceStartUp(QdjsTest):
    """qdjs initialises the resource repository after its options and before
    the script; the repository's traces show the root and default language
    it was given. Addresses in traces differ from run to run and are
    compared as ADDR."""

    def env(self, home):
        env = {b"PATH": os.environb.get(b"PATH", b"/usr/bin:/bin"), b"TZ": b"UTC", b"LC_ALL": b"C"}
        if home is not None:
            env[b"HOME"] = home
        for key in (b"ASAN_OPTIONS", b"UBSAN_OPTIONS", b"LSAN_OPTIONS"):
            if key in os.environb:
                env[key] = os.environb[key]
        return env

    @staticmethod
    def settings_trace(resdir):
        return b"QDJS_Res::setResDir: " + resdir + b"\n"

    @staticmethod
    def init_trace(resdir, stored, root, language):
        return (b"Adr. of ResourceCache: ADDR\n"
                b"FileABSMaker::FileABSMaker: resdir: " + resdir + b"\n"
                b"FileABSMaker::FileABSMaker: Stored resdir_: " + stored + b"\n"
                b"ABSMakerList::addABSMaker: Adr. of ABSMakerList: ADDR\n"
                b"ABSMakerList::addABSMaker: Adr. of absmaker: ADDR\n"
                b"LocalResourceHandler::LocalResourceHandler: default language: " + language + b"\n"
                b"FileABSMaker::setResdir: resdir: " + resdir + b"\n"
                b"FileABSMaker::setResdir: resdir after simplify: " + root + b"\n")

    def test_the_repository_gets_the_root_and_the_language(self):
        hello = self.script("hello.js", "print('hello');\n")
        trace = ["-vlevel", "DEB_QD_RES"]
        cases = [
            (b"/home/u", [], self.init_trace(b"$HOME/lumigate", b"/home/u/lumigate/", b"/home/u/lumigate/", b"en")),
            (None, [], self.init_trace(b"$HOME/lumigate", b"/lumigate/", b"/lumigate/", b"en")),
            # A HOME that names itself is expanded once: start-up ends.
            (b"/x/$HOME", [], self.init_trace(b"$HOME/lumigate", b"/x/$HOME/lumigate/", b"/x/$HOME/lumigate/", b"en")),
            # -reslang is the language scripts ask in; the repository's
            # fallback language stays "en".
            (b"/h", ["-reslang", "ge"], self.init_trace(b"$HOME/lumigate", b"/h/lumigate/", b"/h/lumigate/", b"en")),
            (b"/h", ["-reslang", "pt", "-reslang", ""], self.init_trace(b"$HOME/lumigate", b"/h/lumigate/", b"/h/lumigate/", b"en")),
            (b"/h", ["-reslang", ""], self.init_trace(b"$HOME/lumigate", b"/h/lumigate/", b"/h/lumigate/", b"en")),
            # A missing folder is no start-up error: nothing is read before a
            # script asks for a resource.
            (b"/h", ["-resroot", "/no/such/folder", "-reslang", "fr"],
             self.settings_trace(b"/no/such/folder")
             + self.init_trace(b"/no/such/folder", b"/no/such/folder/", b"/no/such/folder/", b"en")),
            (b"/h", ["-resroot", ""], self.settings_trace(b"") + self.init_trace(b"", b"", b"", b"en")),
            (b"/h", ["-resroot", "./res"], self.settings_trace(b"./res") + self.init_trace(b"./res", b"res/", b"res/", b"en")),
            (b"/h", ["-resroot", "."], self.settings_trace(b".") + self.init_trace(b".", b"", b"", b"en")),
            (b"/h", ["-resroot", "C:"], self.settings_trace(b"C:") + self.init_trace(b"C:", b"C:/", b"C:/", b"en")),
        ]
        for home, args, stderr in cases:
            with self.subTest(home=home, args=args):
                out, err, status = self.run_qdjs(trace + args + [hello], env=self.env(home))
                err = re.sub(rb"0x[0-9a-f]+", b"ADDR", err)
                self.assertEqual((out, err, status), (b"hello\n", stderr, 0))

    def test_without_tracing_resource_options_are_silent(self):
        hello = self.script("hello.js", "print('hello');\n")
        for args in (["-resroot", "/no/such/folder"], ["-resroot", os.path.join(self.dir, "hello.js")],
                     ["-reslang", "sv", "-reswarn"], ["-resr", "", "-resl", "no"]):
            with self.subTest(args=args):
                self.expect(args + [hello], b"hello\n", env=self.env(b"/x/$HOME"))

    def test_bad_languages_end_start_up(self):
        hello = self.script("hello.js", "print('hello');\n")
        message = fatal(b"reslang has to be one of fr, ge, en, sp, it, da, nl, sv, no or pt!")
        for language in ["de", "EN", "en ", " en", "e", "enn", "f\xe9"]:
            with self.subTest(language=language):
                self.expect(["-reslang", language, hello], b"", message, 101)
        # The check happens at the option, before the script is looked for.
        self.expect(["-reslang", "xx", "missing.js"], b"", message, 101)
        self.expect(["-reslang", "ge", "-reslang", "xx", hello], b"", message, 101)

    def test_scripts_read_resources_in_the_chosen_language(self):
        root = os.path.join(self.dir, "res")
        os.makedirs(os.path.join(root, "app"))
        for name, text in (("t.en.lrc", "<res name=hi>Hello %who%</res>\n<res name=only>en only</res>\n"),
                           ("t.ge.lrc", "<res name=hi>Hallo %who%</res>\n"),
                           ("u.en.lrc", "<res name=x>U</res>\n")):
            with open(os.path.join(root, "app", name), "w") as f:
                f.write(text)
        script = self.script("r.js", "resdef('app/t.lrc', 't'); resdef('app/u.lrc', 'u');\n"
                                     "print(lrc('hi', 't', {who: 'Ann'}, 'd'));\n"
                                     "print(lrc('only', 't', 'default'));\n"
                                     "print(lrc('x', 'u', 'd'));\n")
        # A scope without a file in the language falls back to "en"; one with
        # a file gives its text or the default.
        self.expect(["-resroot", root, script], b"Hello Ann\nen only\nU\n")
        self.expect(["-resroot", root, "-reslang", "ge", script], b"Hallo Ann\ndefault\nU\n")

        # -reswarn lets a path without resource files pass.
        missing = self.script("m.js", "resdef('app/none.lrc', 'n');\nprint('on');\n")
        self.expect(["-resroot", root, "-reswarn", missing], b"on\n")
        self.expect(["-resroot", root, missing], b"",
                    report(b"m.js", 1, b"Path '" + root.encode() + b"app/none.lrc' doesn't contain any "
                           b"resourcefiles of this name!") + EVALUATION_FAILED, 101)


class Output(QdjsTest):
    def test_print_write_and_writeln(self):
        self.expect_script(
            "print('a', 1, true);\n"
            "print();\n"
            "write();\n"
            "write('w', 2.5, null);\n"
            "writeln('x', undefined, {}, [1, 2]);\n"
            "print(-0, 1e21, 0.1 + 0.2, 'caf\\xe9');\n"
            "writeError('a', 1, true); writelnError(' end');\n",
            b"a 1 true\n\nw 2.5 nullx undefined [object Object] 1,2\n"
            b"0 1e+21 0.30000000000000004 caf\xe9\n",
            b"a1true end\n")

    def test_script_bytes_are_written_unchanged(self):
        text = bytes(range(0x80, 0x100)).replace(b"'", b"").replace(b"\\", b"")
        self.expect_script(b"write('" + text + b"');\n", text)

    def test_interpreter_line_is_skipped(self):
        cases = [
            (b"#!/usr/bin/env qdjs\nprint(1);\n", b"1\n", b"", 0),
            (b"#!qdjs\r\nprint(2);\n", b"2\n", b"", 0),
            (b"#!qdjs\rprint(3);\n", b"3\n", b"", 0),
            (b"#!", b"", b"", 0),
            (b"#!/usr/bin/env qdjs\nvar x = ;\n", b"",
             report(b"s.js", 2, b"SyntaxError: expected expression, got ';':\nvar x = ;\n........^")
             + COMPILATION_FAILED, 101),
        ]
        for text, stdout, stderr, status in cases:
            with self.subTest(text=text):
                self.expect_script(text, stdout, stderr, status)

    def test_only_the_first_line_is_an_interpreter_line(self):
        """A second "#!" line is the engine's syntax error, at its own line,
        in the main script and in an included one; the lines after a first
        "#!" line keep their numbers."""
        second = report(b"s.js", 2, b"SyntaxError: '#' not followed by identifier:\n#!second line\n.^")
        cases = [
            (b"#!/usr/bin/env qdjs\n#!second line\nprint('ran');\n", b"", second + COMPILATION_FAILED, 101),
            (b"#!qdjs\r\n#!second line\r\nprint('ran');\n", b"", second + COMPILATION_FAILED, 101),
            (b"#!qdjs\r#!second line\rprint('ran');\n", b"", second + COMPILATION_FAILED, 101),
            (b"print('ran');\n#!second line\n", b"", second + COMPILATION_FAILED, 101),
            (b"#!/usr/bin/env qdjs\nprint(1);\n\nnoSuchName();\n", b"1\n",
             report(b"s.js", 4, b"ReferenceError: noSuchName is not defined") + EVALUATION_FAILED, 101),
        ]
        for text, stdout, stderr, status in cases:
            with self.subTest(text=text):
                self.expect_script(text, stdout, stderr, status)
        self.script("twice.js", b"#!/usr/bin/env qdjs\n#!second line\nprint('ran');\n")
        self.script("once.js", b"#!/usr/bin/env qdjs\nprint('included');\n\nnoSuchName();\n")
        self.expect_script("include('twice.js');\n", b"",
                           report(b"twice.js", 2,
                                  b"SyntaxError: '#' not followed by identifier:\n#!second line\n.^")
                           + report(b"s.js", 1, b"include: could not load file twice.js")
                           + EVALUATION_FAILED, 101)
        self.expect_script("include('once.js');\n", b"included\n",
                           report(b"once.js", 4, b"ReferenceError: noSuchName is not defined")
                           + EVALUATION_FAILED, 101)

    def test_output_made_while_a_value_is_converted_keeps_its_place(self):
        self.expect_script(
            "print('a', {toString: function () { print('x'); return 'b'; }}, 'c');\n"
            "write('w', {toString: function () { write('y'); writeError('e'); return 'z'; }});\n",
            b"a x\nb c\nw yz", b"e")

    def test_a_closed_output_takes_and_drops(self):
        """Started with standard output or error closed, qdjs writes them
        to /dev/null: an 8-byte line goes nowhere (not into a descriptor
        qdjs made in its place), the next sleep sleeps, and the run ends 0."""
        for closed, text, stdout, stderr in [
                (">&-", "print('1234567');\nmsleep(20);\nwritelnError('slept');\n",
                 b"", b"slept\n"),
                ("2>&-", "writeError('1234567\\n');\nmsleep(20);\nprint('slept');\n",
                 b"slept\n", b"")]:
            with self.subTest(closed=closed):
                name = self.script("s.js", text)
                result = subprocess.run(["sh", "-c", 'exec "$0" "$1" ' + closed, QDJS, name],
                                        cwd=self.dir, capture_output=True, timeout=WAIT)
                self.assertEqual((result.stdout, result.stderr, result.returncode),
                                 (stdout, stderr, 0))

    def test_output_to_a_pipe_whose_reader_has_gone_is_dropped(self):
        """`qdjs script | head -3`: once head has gone, what the script
        prints is dropped and the script runs on to its own end."""
        name = self.script("report.js",
                           "for (var i = 0; i < 20000; i++) print('line ' + i);\n"
                           "writeError('printed ' + i);\n")
        reading, writing = os.pipe()
        try:
            qdjs = subprocess.Popen(["qdjs", name], executable=QDJS, cwd=self.dir,
                                    stdin=subprocess.DEVNULL, stdout=writing,
                                    stderr=subprocess.PIPE)
            os.close(writing)
            writing = None
            with os.fdopen(reading, "rb", closefd=False) as head:
                first = [head.readline() for _ in range(3)]
            os.close(reading)
            reading = None
            err = qdjs.communicate(timeout=WAIT)[1]
        finally:
            for fd in (reading, writing):
                if fd is not None:
                    os.close(fd)
        self.assertEqual(first, [b"line 0\n", b"line 1\n", b"line 2\n"])
        self.assertEqual((err, qdjs.returncode), (b"printed 20000", 0))

    def test_exit(self):
        cases = [
            ("print('before'); exit(3); print('after');", b"before\n", b"", 3),
            ("exit();", b"", b"", 0),
            ("exit(2.5);", b"", b"", 3),
            ("exit('7');", b"", b"", 7),
            ("exit(1, 2);", b"", report(b"s.js", 1, b"exit: too many arguments") + EVALUATION_FAILED, 101),
            ("exit('x');", b"", report(b"s.js", 1, b"exit: invalid argument") + EVALUATION_FAILED, 101),
            ("function f() { exit(4); } try { f(); } finally { print('not run'); }", b"", b"", 4),
        ]
        for text, stdout, stderr, status in cases:
            with self.subTest(text=text):
                self.expect_script(text, stdout, stderr, status)


class Errors(QdjsTest):
    def test_compile_errors_show_the_line_and_a_caret(self):
        cases = [
            ("var x = 1;\nvar y = 2;\nvar z + 3;\n", 3,
             b"SyntaxError: unexpected token: '+':\nvar z + 3;\n......^"),
            ("\tfoo bar;\n", 1, b"SyntaxError: unexpected token: identifier:\n\tfoo bar;\n............^"),
            ("a\t\tb c;", 1, b"SyntaxError: unexpected token: identifier:\na\t\tb c;\n................^"),
        ]
        for text, line, message in cases:
            with self.subTest(text=text):
                self.expect_script(text, b"", report(b"s.js", line, message) + COMPILATION_FAILED, 101)

    def test_run_time_errors(self):
        cases = [
            ("print('a');\nthrow new Error('boom');\n", b"a\n", report(b"s.js", 2, b"Error: boom")),
            ("\n\nnoSuchName();\n", b"", report(b"s.js", 3, b"ReferenceError: noSuchName is not defined")),
            ("throw 'text';", b"", report(b"s.js", 1, b"uncaught exception: text")),
            ("function f() { return f() + 1; }\nf();", b"",
             report(b"s.js", 1, b"InternalError: too much recursion")),
            ("try { throw 1; } catch (e) { print('caught', e); }\nread();", b"caught 1\n",
             report(b"s.js", 2, b"read: wrong number of arguments")),
        ]
        for text, stdout, stderr in cases:
            with self.subTest(text=text):
                self.expect_script(text, stdout, stderr + EVALUATION_FAILED, 101)


class Interrupt(QdjsTest):
    """Ctrl-C (SIGINT) stops a running script, wherever it loops, and no
    script can catch it; qdjs says so and ends as a shell expects."""

    INTERRUPTED = (b"qdjs. Fatal error: * interrupted\n"
                   b"qdjs terminated with exit code 130.\n")

    def interrupt(self, text, stdin=subprocess.DEVNULL):
        """Runs the script until it prints its first line, then sends SIGINT;
        the rest of its output and its exit status."""
        name = self.script("loop.js", text)
        with subprocess.Popen(["qdjs", name], executable=QDJS, cwd=self.dir,
                              stdin=stdin, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE) as qdjs:
            try:
                first = qdjs.stdout.readline()
                qdjs.send_signal(signal.SIGINT)
                out, err = qdjs.communicate(timeout=WAIT)
            finally:
                if qdjs.poll() is None:
                    qdjs.kill()
        return first + out, err, qdjs.returncode

    def test_loops_end_with_a_clear_error(self):
        cases = [
            "print('looping');\nwhile (true) {}\n",
            "print('looping');\nfor (var i = 0; ; i = (i + 1) % 7) { i.toString(); }\n",
            # Neither catch nor finally runs, and the script does not go on.
            "print('looping');\ntry { while (true) {} } catch (e) { print('caught'); }\n"
            "finally { print('finally'); }\nprint('after');\n",
            "function spin() { while (true) {} }\nprint('looping');\n"
            "try { spin(); } catch (e) { print('caught'); }\nwhile (true) {}\n",
            # In the jobs: neither the job's own handlers nor the next job run.
            "Promise.resolve().then(function () { print('looping'); while (true) {} })\n"
            "  .then(function () { print('next'); }, function () { print('rejected'); });\n",
            "function again() { Promise.resolve().then(again); }\n"
            "Promise.resolve().then(function () { print('looping'); });\nagain();\n",
            "async function forever() { for (;;) await null; }\n"
            "Promise.resolve().then(function () { print('looping'); });\nforever();\n",
        ]
        for text in cases:
            with self.subTest(text=text):
                self.assertEqual(self.interrupt(text), (b"looping\n", self.INTERRUPTED, 130))

    # Backtracking that would take hours: 2 to the 45th paths to fail. The
    # expression says "looping" as it reads its lastIndex, right before the
    # match begins, so that the Ctrl-C comes during the match.
    BACKTRACKING = ("(function () { var re = /^(a+)+$/g;\n"
                    "  re.lastIndex = {valueOf: function () { print('looping'); return 0; }};\n"
                    "  return re.test('a'.repeat(45) + 'b%s'); })()")

    def test_regular_expressions_that_backtrack_end(self):
        cases = [
            # Interpreted: the expression's first use.
            "print(%s);\nprint('after');\n" % (self.BACKTRACKING % ""),
            # Compiled to machine code after some uses.
            "for (var i = 0; i < 500; i++) /^(a+)+$/g.test('aaaaaaab');\n"
            "print(%s);\nprint('after');\n" % (self.BACKTRACKING % ""),
            # A long subject.
            "var tail = 'c'.repeat(1 << 20);\nprint(%s);\n" % (self.BACKTRACKING % "' + tail + '"),
            # In a job, caught neither by the job nor by the next one.
            "Promise.resolve().then(function () { %s; })\n"
            "  .then(function () { print('next'); }, function () { print('rejected'); });\n"
            % (self.BACKTRACKING % ""),
            # Script code that catches what the expression throws.
            "try { %s; } catch (e) { print('caught'); }\nprint('after');\n"
            % (self.BACKTRACKING % ""),
        ]
        for text in cases:
            with self.subTest(text=text):
                self.assertEqual(self.interrupt(text), (b"looping\n", self.INTERRUPTED, 130))

    def test_native_calls_that_wait_end(self):
        """A read from a peer that never answers and from an input that
        never comes: no status 0, no line after the call."""
        with socket.socket() as silent:
            silent.bind(("127.0.0.1", 0))
            silent.listen(1)
            port = silent.getsockname()[1]
            cases = [
                ("var s = new Socket();\ns.open('127.0.0.1', %d);\nprint('looping');\n"
                 "var got = s.read(10);\nwhile (true) {}\n" % port, subprocess.DEVNULL),
                ("print('looping');\nvar line = readln();\nwhile (true) {}\n", subprocess.PIPE),
            ]
            for text, stdin in cases:
                with self.subTest(text=text):
                    self.assertEqual(self.interrupt(text, stdin),
                                     (b"looping\n", self.INTERRUPTED, 130))


    # A WebAssembly loop that counts 2^32 steps down (hours in the engine's
    # first tier), on its own: no class or function of qdjs is named.
    WEBASSEMBLY_SPIN = (
        "new WebAssembly.Instance(new WebAssembly.Module(new Uint8Array([0, 97, 115, 109, 1, 0,"
        " 0, 0, 1, 8, 2, 96, 1, 127, 0, 96, 0, 0, 2, 10, 1, 1, 109, 4, 100, 111, 110, 101, 0, 1,"
        " 3, 2, 1, 0, 7, 8, 1, 4, 115, 112, 105, 110, 0, 1, 10, 18, 1, 16, 0, 3, 64, 32, 0, 65,"
        " 1, 107, 34, 0, 13, 0, 11, 16, 0, 11])), {m: {done: function () {}}}).exports.spin(0);\n")

    def test_the_stop_thread_starts_when_a_script_may_need_it(self):
        """A script that names none of qdjs's classes and functions runs
        without the stop thread that breaks into WebAssembly and ends waits
        outside qdjs's own code; naming one of them, or WebAssembly, starts
        it. Each loop still ends at Ctrl-C (the threads are counted while it
        spins, once it has used a tenth of a second of processor time)."""
        def threads_while_spinning(text):
            name = self.script("spin.js", text)
            with subprocess.Popen(["qdjs", name], executable=QDJS, cwd=self.dir,
                                  stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE) as qdjs:
                try:
                    deadline = time.monotonic() + WAIT
                    while processor_ticks(qdjs.pid) < 10 and time.monotonic() < deadline:
                        time.sleep(0.005)
                    threads = len(os.listdir("/proc/%d/task" % qdjs.pid))
                    qdjs.send_signal(signal.SIGINT)
                    out, err = qdjs.communicate(timeout=WAIT)
                finally:
                    if qdjs.poll() is None:
                        qdjs.kill()
            self.assertEqual((out, err, qdjs.returncode), (b"", self.INTERRUPTED, 130))
            return threads
        alone = threads_while_spinning("while (true) {}\n")
        for text in ["typeof print;\nwhile (true) {}\n", "typeof QD_API_Object;\nwhile (true) {}\n",
                     "Object.keys(this);\nwhile (true) {}\n", self.WEBASSEMBLY_SPIN]:
            with self.subTest(text=text):
                self.assertEqual(threads_while_spinning(text), alone + 1)


class InterruptedWaits(QdjsTest):
    """A Ctrl-C during a wait of the script (a sleep, its input, a command,
    a stored method that sleeps) ends the wait at once and the script there,
    the clean way: neither the statement after the wait nor a catch or
    finally runs, a file the script wrote keeps every byte, and qdjs says so
    and ends with 130. The Ctrl-C goes to qdjs alone, or to its whole
    process group as a terminal sends it."""

    INTERRUPTED = Interrupt.INTERRUPTED
    LINES = 2000
    # Written before the wait and never closed: the last part is still in
    # the stream's buffer, which only the clean end flushes.
    # Opened twice: a File opened again while open stays one of those the
    # end flushes.
    PREAMBLE = ("var lines = new File('lines.txt');\nlines.open('w');\nlines.open('w');\n"
                "for (var i = 0; i < %d; i++) lines.writeln('line ' + i);\n" % LINES)
    WRITTEN = "".join("line %d\n" % i for i in range(LINES)).encode()
    # The wait, and everything that must not run after it.
    AROUND = ("print('ready');\ntry {\n  %s;\n  print('went on');\n} catch (e) {\n"
              "  print('caught');\n} finally {\n  print('went on in finally');\n}\n"
              "print('went on after');\n")

    def interrupt(self, text, to_group, stdin=subprocess.DEVNULL, env=None, ready=None,
                  stop=signal.SIGINT):
        """Runs the script in a process group of its own until it prints its
        first line (and `ready(group)` holds, when given), then sends the
        stop signal; its output, its status and the file it wrote. No
        process of the group outlives qdjs."""
        name = self.script("wait.js", self.PREAMBLE + text)
        with subprocess.Popen(["qdjs", name], executable=QDJS, cwd=self.dir, stdin=stdin,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env,
                              start_new_session=True) as qdjs:
            try:
                first = qdjs.stdout.readline()
                deadline = time.monotonic() + WAIT
                while ready and not ready(qdjs.pid):
                    self.assertIsNone(qdjs.poll(), "qdjs ended before the state under test")
                    self.assertLess(time.monotonic(), deadline, "never in the state under test")
                    time.sleep(0.002)
                if to_group:
                    os.killpg(qdjs.pid, stop)
                else:
                    qdjs.send_signal(stop)
                qdjs.wait(timeout=WAIT)
                self.assertEqual(self.live_members(qdjs.pid), [], "a command outlived qdjs")
                out, err = qdjs.communicate(timeout=WAIT)
            finally:
                if qdjs.poll() is None:
                    os.killpg(qdjs.pid, signal.SIGKILL)
        with open(os.path.join(self.dir, "lines.txt"), "rb") as f:
            written = f.read()
        return first + out, err, qdjs.returncode, written

    @staticmethod
    def live_members(group):
        """The processes of the group that have not ended (a zombie has)."""
        members = []
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open("/proc/%s/stat" % pid) as f:
                    fields = f.read().rsplit(")", 1)[1].split()
            except OSError:
                continue
            if int(fields[2]) == group and fields[0] != "Z":
                members.append(int(pid))
        return members

    def expect_interrupted(self, text, **kw):
        """Both ways; RUN in the text becomes a name of each run's own."""
        for to_group in (False, True):
            with self.subTest(text=text, to_group=to_group):
                run = text.replace("RUN", "Group" if to_group else "Alone")
                out, err, status, written = self.interrupt(run, to_group, **kw)
                self.assertEqual((out, err, status), (b"ready\n", self.INTERRUPTED, 130))
                self.assertEqual(written, self.WRITTEN)

    def test_sleeps_end_at_once(self):
        for wait in ["sleep(30)", "msleep(30000)", "sleep(30); exit(0)",
                     # The clean end unwinds many calls first: it still comes
                     # well within the stop thread's grace.
                     "(function deep(n) { if (n) deep(n - 1); else sleep(30); })(10000)"]:
            self.expect_interrupted(self.AROUND % wait)

    def test_input_that_never_comes(self):
        for wait in ["readln()", "read(10)"]:
            self.expect_interrupted(self.AROUND % wait, stdin=subprocess.PIPE)

    @classmethod
    def sleeping_command(cls, group, ignoring_ctrl_c):
        """Whether a sleep of the group sleeps (with SIGINT ignored, when
        asked: the command's trap is set)."""
        for pid in cls.live_members(group):
            try:
                with open("/proc/%d/status" % pid) as f:
                    fields = dict(line.split(":", 1) for line in f if ":" in line)
            except OSError:
                continue
            ignored = int(fields["SigIgn"], 16) & (1 << (signal.SIGINT - 1))
            if (fields["Name"].strip() == "sleep" and fields["State"].split()[0] == "S"
                    and (ignored or not ignoring_ctrl_c)):
                return True
        return False

    def test_commands_end_with_the_script(self):
        # Commands the shell starts and waits for (no exec of the last one),
        # and commands that ignore Ctrl-C, which qdjs kills: the Ctrl-C
        # comes once the command sleeps (with its trap set).
        for wait, ignoring in [("system('sleep 30')", False),
                               ("for (;;) system('sleep 1')", False),
                               ("system('sleep 30; :')", False),
                               ("system(\"trap '' INT; exec sleep 30\")", True),
                               ("system(\"trap '' INT; sleep 30; :\")", True)]:
            self.expect_interrupted(self.AROUND % wait, ready=lambda group, ignoring=ignoring:
                                    self.sleeping_command(group, ignoring))

    def test_sigterm_and_sighup_to_qdjs_alone_end_the_command_as_ctrl_c_does(self):
        """The shell waits for its sleep: both get SIGINT from qdjs."""
        for stop in (signal.SIGTERM, signal.SIGHUP):
            with self.subTest(stop=stop):
                out, err, status, written = self.interrupt(
                    self.AROUND % "system('sleep 30; :')", False, stop=stop,
                    ready=lambda group: self.sleeping_command(group, False))
                self.assertEqual((out, err, status), (
                    b"ready\n", b"qdjs. Fatal error: * interrupted\n"
                    b"qdjs terminated with exit code %d.\n" % (128 + stop), 128 + stop))
                self.assertEqual(written, self.WRITTEN)

    def test_a_command_that_ctrl_c_ended_stops_the_script(self):
        """As shells take it, with no signal to qdjs itself."""
        name = self.script("wait.js", self.PREAMBLE + self.AROUND % "system('kill -INT $$')")
        self.expect([name], b"ready\n", self.INTERRUPTED, 130)
        with open(os.path.join(self.dir, "lines.txt"), "rb") as f:
            self.assertEqual(f.read(), self.WRITTEN)

    @staticmethod
    def fill_listen_queue(listener):
        """Fills the listener's queue: the first connect that goes unanswered
        for a second shows it full, and a further one is never taken."""
        listener.bind(("127.0.0.1", 0))
        listener.listen(0)
        fillers = []
        for _ in range(8):
            filler = socket.socket()
            filler.setblocking(False)
            fillers.append(filler)
            filler.connect_ex(listener.getsockname())
            if not select.select([], [filler], [], 1.0)[1]:
                return fillers
        raise AssertionError("the listen queue never filled")

    def test_peers_that_fall_silent(self):
        """A socket read, a connect that is never taken and a request to a
        server that never answers end as the sleeps do."""
        with socket.socket() as silent, socket.socket() as full:
            silent.bind(("127.0.0.1", 0))
            silent.listen(1)
            fillers = self.fill_listen_queue(full)
            self.addCleanup(lambda: [f.close() for f in fillers])
            with subprocess.Popen([sys.executable, TEST_SERVER, "--lifetime", "120", "native",
                                   "--fault", "stall"],
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE) as server:
                try:
                    server_port = int(server.stdout.readline())
                    for wait in [
                            "var s = new Socket(); s.open('127.0.0.1', %d); s.read(10)"
                            % silent.getsockname()[1],
                            "var s = new Socket(); s.open('127.0.0.1', %d)"
                            % full.getsockname()[1],
                            "var s = new QD_API_Server({host: '127.0.0.1', port: %d}); "
                            "s.object({objectidentifier: 'index.html'})" % server_port]:
                        self.expect_interrupted(self.AROUND % wait)
                finally:
                    server.stdin.close()
                    server.wait(timeout=WAIT)

    def test_a_job_that_sleeps_before_exit(self):
        self.expect_interrupted(
            "Promise.resolve().then(function () {\n  print('ready');\n  sleep(30);\n"
            "  exit(0);\n}).then(function () { print('went on'); });\n")

    def test_a_stored_method_that_sleeps(self):
        with self.class_store_server() as (port, env):
            for trust in ["0", "1"]:
                env["QD_TRUST_STORED_METHODS"] = trust
                self.expect_interrupted(
                    "include(%r);\nvar s = classServer(%d);\n"
                    "storeClass(s, 'SleeperRUN%s', []);\n"
                    "storeMethod(s, 'SleeperRUN%s', 'nap', 'function nap(server, a) {"
                    " print(\"ready\"); sleep(30); print(\"the method went on\"); }\\n',"
                    " [], {QD_DC_Static: 'true'});\n"
                    "if (failures.length) print(failures.join('\\n'));\ns.raw = false;\n"
                    % (SERVER_HELPERS, port, trust, trust)
                    + (self.AROUND % ("s.call({classname: 'SleeperRUN%s', methodname: 'nap'});"
                                      " exit(0)" % trust)).replace("print('ready');\n", ""),
                    env=env)


class InterruptedOutput(QdjsTest):
    """Ctrl-C while qdjs writes to a pipe nobody reads: the write gives up,
    and the lines of the end, which the pipe cannot take (it is filled to
    the last byte), do not hold it up; a second Ctrl-C changes nothing."""

    @staticmethod
    def pending_signal(pid, number=signal.SIGINT):
        """Whether the signal still waits to be delivered to the process."""
        with open("/proc/%d/status" % pid) as f:
            fields = dict(line.split(":", 1) for line in f if ":" in line)
        bit = 1 << (number - 1)
        return any(int(fields[name], 16) & bit for name in ("SigPnd", "ShdPnd"))

    @staticmethod
    def blocked_in_a_write(pid, pipe):
        """The pipe is full and qdjs's main thread sleeps: in its write."""
        capacity = fcntl.fcntl(pipe, 1032)  # F_GETPIPE_SZ
        held = int.from_bytes(fcntl.ioctl(pipe, termios.FIONREAD, b"\0\0\0\0"), "little")
        with open("/proc/%d/stat" % pid) as f:
            state = f.read().rsplit(")", 1)[1].split()[0]
        return held >= capacity - 4096 and state == "S"

    def test_ctrl_c_twice_with_output_and_errors_on_a_full_pipe(self):
        name = self.script("flood.js", "var s = 'x'.repeat(1000);\nprint('ready');\n"
                                       "for (;;) { print(s); writeError(s); }\n")
        reading, writing = os.pipe()
        try:
            qdjs = subprocess.Popen(["qdjs", name], executable=QDJS, cwd=self.dir,
                                    stdin=subprocess.DEVNULL, stdout=writing, stderr=writing)
            try:
                self.assertEqual(os.read(reading, 6), b"ready\n")
                deadline = time.monotonic() + WAIT
                while not self.blocked_in_a_write(qdjs.pid, reading):
                    self.assertLess(time.monotonic(), deadline, "qdjs never filled the pipe")
                    time.sleep(0.01)
                # No room is left for a line either.
                fill_to_the_brim(writing)
                os.close(writing)
                writing = None
                qdjs.send_signal(signal.SIGINT)
                while self.pending_signal(qdjs.pid):
                    self.assertLess(time.monotonic(), deadline, "SIGINT never arrived")
                    time.sleep(0.001)
                # Handled, the first Ctrl-C ends qdjs; this one comes while
                # it ends (or after).
                qdjs.send_signal(signal.SIGINT)
                self.assertEqual(qdjs.wait(timeout=WAIT), 130)
            finally:
                if qdjs.poll() is None:
                    qdjs.kill()
                    qdjs.wait()
        finally:
            os.close(reading)
            if writing is not None:
                os.close(writing)


class AnUrgentSignalFromOutside(QdjsTest):
    """SIGURG, the signal qdjs sends itself to cut a standard write short at
    a stop, sent from outside (kill -URG; the kernel sends it for a socket's
    urgent data to a process that owns the socket) while the script waits,
    after a print: the wait goes on and ends as it would have (an open of a
    FIFO when the other end comes, a read when the bytes come, a command when
    it ends, a connect when it is taken, a sleep when its time is up). The
    waits run side by side."""

    SIGNALS = 3

    class Wait:
        """The script up to print('ready') and the wait after it, what ends
        the wait, and what the script prints after "ready"."""

        def __init__(self, before, wait, finish, printed, ready=None, stdin=subprocess.DEVNULL):
            self.script = before + "print('ready');\n" + wait
            self.finish, self.printed = finish, printed
            self.ready, self.stdin = ready or (lambda pid: True), stdin

    @staticmethod
    def send_a_line(fifo):
        """Into the FIFO, whose reader waits in its open (which counts as
        one: the open for writing goes at once)."""
        with os.fdopen(os.open(fifo, os.O_WRONLY | os.O_NONBLOCK), "wb") as f:
            f.write(b"line\n")

    def fifo_open_for_writing(self, fifo):
        def take_what_comes():
            reader = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
            os.set_blocking(reader, True)
            with os.fdopen(reader, "rb") as f:
                self.assertEqual(f.read(), b"sent")
        return self.Wait("var f = new File('fifo');\n",
                         "print(f.open('w'));\nf.write('sent');\nf.close();\n",
                         take_what_comes, b"true\n")

    def fifo_open_for_reading(self, fifo):
        return self.Wait("var f = new File('fifo');\n", "print(f.open('r'));\nprint(f.readln());\n",
                         lambda: self.send_a_line(fifo), b"true\nline\n")

    def file_read(self, fifo):
        # Held open for reading and writing, the FIFO has a writer: the
        # script's open goes at once, and its read waits.
        held = os.open(fifo, os.O_RDWR)
        self.addCleanup(os.close, held)
        return self.Wait("var f = new File('fifo');\nf.open('r');\n", "print(f.readln());\n",
                         lambda: os.write(held, b"line\n"), b"line\n")

    def readln(self, _):
        reader, writer = os.pipe()
        self.addCleanup(os.close, reader)

        def type_a_line():
            os.write(writer, b"typed\n")
            os.close(writer)
        return self.Wait("", "print(readln());\n", type_a_line, b"typed\n", stdin=reader)

    def sleep(self, _):
        return self.Wait("var t = Date.now();\n", "msleep(1000);\nprint(Date.now() - t >= 1000);\n",
                         lambda: None, b"true\n")

    def command(self, fifo):
        def its_shell_waits(pid):
            return any(member != pid and process_state(member) == "S"
                       for member in InterruptedWaits.live_members(pid))
        return self.Wait("", "print(system('read line < fifo && test \"$line\" = line'));\n",
                         lambda: self.send_a_line(fifo), b"0\n", ready=its_shell_waits)

    def socket_read(self, _):
        listener = socket.socket()
        self.addCleanup(listener.close)
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)

        def answer():
            peer, _ = listener.accept()
            self.addCleanup(peer.close)
            peer.sendall(b"hello")
        return self.Wait("var s = new Socket();\ns.open('127.0.0.1', %d);\n"
                         % listener.getsockname()[1], "print(s.read(5));\n", answer, b"hello\n")

    def socket_connect(self, _):
        # A full listen queue takes the connect once it has room again.
        full = socket.socket()
        self.addCleanup(full.close)
        fillers = InterruptedWaits.fill_listen_queue(full)
        self.addCleanup(lambda: [f.close() for f in fillers])
        full.settimeout(WAIT)

        def take_them_all():
            for _ in range(len(fillers) + 1):
                peer, _ = full.accept()
                self.addCleanup(peer.close)
        return self.Wait("var s = new Socket();\n",
                         "print(s.open('127.0.0.1', %d));\n" % full.getsockname()[1],
                         take_them_all, b"true\n")

    WAITS = {"a FIFO's open for writing": fifo_open_for_writing,
             "a FIFO's open for reading": fifo_open_for_reading,
             "a File's read of a FIFO": file_read,
             "readln() of the input": readln,
             "a sleep": sleep,
             "a command": command,
             "a Socket's read": socket_read,
             "a Socket's connect": socket_connect}

    def run_wait(self, directory, wait):
        """Runs the script until it waits, sends the signals one at a time
        (each once it is taken, if it ever is), ends the wait; what qdjs
        printed, wrote to its errors and its status."""
        with open(os.path.join(directory, "s.js"), "w") as f:
            f.write(wait.script)
        with subprocess.Popen(["qdjs", "s.js"], executable=QDJS, cwd=directory,
                              stdin=wait.stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              start_new_session=True) as qdjs:
            try:
                first = qdjs.stdout.readline()
                deadline = time.monotonic() + WAIT
                for _ in range(self.SIGNALS):
                    while qdjs.poll() is None and not (process_state(qdjs.pid) == "S"
                                                       and wait.ready(qdjs.pid)):
                        self.assertLess(time.monotonic(), deadline, "never waited")
                        time.sleep(0.002)
                    qdjs.send_signal(signal.SIGURG)
                    while qdjs.poll() is None and InterruptedOutput.pending_signal(
                            qdjs.pid, signal.SIGURG):
                        self.assertLess(time.monotonic(), deadline, "SIGURG never arrived")
                        time.sleep(0.001)
                unfinished = None
                try:
                    wait.finish()
                except (OSError, AssertionError) as failure:
                    unfinished = failure
                out, err = qdjs.communicate(timeout=WAIT)
            finally:
                if qdjs.poll() is None:
                    os.killpg(qdjs.pid, signal.SIGKILL)
                    qdjs.wait()
        if unfinished:
            raise AssertionError("the wait could not be ended (%s); qdjs wrote %r and %r"
                                 % (unfinished, first + out, err))
        return first + out, err, qdjs.returncode

    def test_every_wait_goes_on(self):
        waits = {}
        for name, make in self.WAITS.items():
            directory = tempfile.mkdtemp(dir=self.dir)
            fifo = os.path.join(directory, "fifo")
            os.mkfifo(fifo)
            waits[name] = make(self, fifo)
            waits[name].directory = directory
        with concurrent.futures.ThreadPoolExecutor(len(waits)) as pool:
            runs = {name: pool.submit(self.run_wait, wait.directory, wait)
                    for name, wait in waits.items()}
        for name, wait in waits.items():
            with self.subTest(wait=name):
                self.assertEqual(runs[name].result(), (b"ready\n" + wait.printed, b"", 0))


class RunEnding:
    """One run of a script in a process group of its own, ended from outside
    once it is at the moment under test: by a signal to the group, or by
    its terminal hanging up ("hangup": qdjs leads the session of a terminal
    of its own, whose other end the test closes; the kernel sends SIGHUP,
    and every later output to the terminal fails with EIO). Elsewhere its
    input is a pipe that stays open and its outputs are pipes."""

    def __init__(self, directory, script, moment, ending):
        self.dir, self.moment, self.ending = directory, moment, ending
        self.fds = []
        with open(os.path.join(directory, "s.js"), "w") as f:
            f.write(script)
        if moment.fifo:
            path = os.path.join(directory, "fifo")
            os.mkfifo(path)
            # Open before qdjs opens its end, so that neither waits; 64 KiB
            # whatever the user's budget of pipe pages.
            self.fifo = self.keep(os.open(path, os.O_RDONLY | os.O_NONBLOCK))
            fcntl.fcntl(self.fifo, 1031, 65536)  # F_SETPIPE_SZ
        if ending == "hangup":
            self.terminal = self.keep(self.start_on_a_terminal())
            self.readiness = self.terminal
        else:
            self.terminal = None
            child = [os.pipe() for _ in range(3)]
            self.input, self.output, self.errors = (self.keep(child[0][1]),
                                                    self.keep(child[1][0]),
                                                    self.keep(child[2][0]))
            self.output_writer = self.keep(child[1][1])
            try:
                self.qdjs = subprocess.Popen(["qdjs", "s.js"], executable=QDJS, cwd=directory,
                                             stdin=child[0][0], stdout=child[1][1],
                                             stderr=child[2][1], start_new_session=True)
            finally:
                os.close(child[0][0])
                os.close(child[2][1])
            self.readiness = self.errors if moment.blocks_output else self.output
        self.shown = b""

    def keep(self, fd):
        self.fds.append(fd)
        return fd

    def start_on_a_terminal(self):
        master, slave = pty.openpty()
        attributes = termios.tcgetattr(slave)
        attributes[1] &= ~termios.OPOST  # the bytes as written
        termios.tcsetattr(slave, termios.TCSANOW, attributes)
        # The terminal becomes the new session's own before qdjs starts
        # (without preexec_fn, which threads make unsafe).
        become_its_leader = ("import fcntl, os, sys, termios\n"
                             "fcntl.ioctl(0, termios.TIOCSCTTY, 0)\n"
                             "os.execv(sys.argv[1], ['qdjs', 's.js'])\n")
        try:
            self.qdjs = subprocess.Popen([sys.executable, "-c", become_its_leader, QDJS],
                                         cwd=self.dir, stdin=slave, stdout=slave, stderr=slave,
                                         start_new_session=True)
        finally:
            os.close(slave)
        return master

    def close(self):
        if self.qdjs.poll() is None:
            os.killpg(self.qdjs.pid, signal.SIGKILL)
            self.qdjs.wait()
        for fd in self.fds:
            try:
                os.close(fd)
            except OSError:
                pass

    @staticmethod
    def held_in(fd):
        return int.from_bytes(fcntl.ioctl(fd, termios.FIONREAD, b"\0\0\0\0"), "little")

    @staticmethod
    def drain(fd):
        """What the descriptor holds, without waiting for more."""
        taken = b""
        os.set_blocking(fd, False)
        while True:
            try:
                piece = os.read(fd, 65536)
            except (BlockingIOError, OSError):  # none yet; a terminal that hung up
                return taken
            if not piece:
                return taken
            taken += piece

    def state(self, pid=None):
        return process_state(pid or self.qdjs.pid)

    def wait_until(self, condition, what):
        deadline = time.monotonic() + WAIT
        while not condition():
            if self.qdjs.poll() is not None:
                raise AssertionError("qdjs ended (%s) before %s: %r"
                                     % (self.qdjs.returncode, what, self.shown))
            if time.monotonic() > deadline:
                raise AssertionError("never " + what)
            time.sleep(0.002)

    def take_readiness(self):
        """The "ready" line, from what qdjs writes first."""
        def seen():
            if select.select([self.readiness], [], [], 0.05)[0]:
                self.shown += os.read(self.readiness, 4096)
            return b"ready\n" in self.shown
        self.wait_until(seen, "ready")
        self.shown = self.shown.split(b"ready\n", 1)[1]

    def asleep(self):
        return self.state() == "S"

    def command_asleep(self):
        """The command of system() runs: a sleep of qdjs's group sleeps."""
        for pid in InterruptedWaits.live_members(self.qdjs.pid):
            try:
                with open("/proc/%d/comm" % pid) as f:
                    if f.read().strip() == "sleep" and self.state(pid) == "S":
                        return self.asleep()
            except OSError:
                pass
        return False

    def output_full(self):
        """qdjs sleeps in a write its output cannot take: a terminal that
        holds what nobody read, a pipe that is full. The pipe is then
        filled to the last byte, so that the lines of the end find no room
        either."""
        if not self.asleep():
            return False
        if self.terminal is not None:
            return self.held_in(self.terminal) > 0
        if self.held_in(self.output) < fcntl.fcntl(self.output, 1032) - 4096:  # F_GETPIPE_SZ
            return False
        fill_to_the_brim(self.output_writer)
        return True

    def fifo_full(self):
        return self.held_in(self.fifo) == 65536 and self.asleep()

    def end(self):
        """Ends the run at its moment; the status, whether a process of
        the group outlived qdjs, what qdjs wrote after "ready" (None on
        the terminal) and the bytes of its files."""
        self.take_readiness()
        self.wait_until(getattr(self, self.moment.state), self.moment.state)
        if self.terminal is not None:
            os.close(self.terminal)
            self.fds.remove(self.terminal)
        else:
            os.killpg(self.qdjs.pid, self.ending)
        status = self.qdjs.wait(timeout=WAIT)
        outlived = InterruptedWaits.live_members(self.qdjs.pid)
        written = {"lines.txt": self.file("lines.txt")}
        if self.moment.fifo:
            written["fifo"] = self.drain(self.fifo)
        if self.terminal is not None:
            errors = output = None
        else:
            os.close(self.output_writer)
            self.fds.remove(self.output_writer)
            output = None if self.moment.blocks_output else self.shown + self.drain(self.output)
            errors = (self.shown if self.moment.blocks_output else b"") + self.drain(self.errors)
        return status, outlived, output, errors, written

    def file(self, name):
        with open(os.path.join(self.dir, name), "rb") as f:
            return f.read()


def fill_to_the_brim(pipe_writer):
    """Fills the pipe until it takes no byte more, through a description
    of its own (the shared one keeps blocking)."""
    fd = os.open("/proc/self/fd/%d" % pipe_writer, os.O_WRONLY | os.O_NONBLOCK)
    try:
        for size in (4096, 1):
            try:
                while os.write(fd, b"z" * size):
                    pass
            except BlockingIOError:
                pass
    finally:
        os.close(fd)


class RunEndings(QdjsTest):
    """However a run ends (Ctrl-C, SIGTERM or SIGHUP to qdjs's process
    group; its terminal hanging up) and wherever the script is then (a
    sleep, a read of its input, a command, a print its output cannot take,
    the flush of a FIFO's File nobody reads after the last statement or in
    exit(0), a sleep after that File filled the FIFO, that File's write
    waiting on the full FIFO, the open of a FIFO nobody opens for reading),
    qdjs ends the clean way: every File on a regular file keeps every
    byte, a File on a FIFO keeps what the FIFO took and a line names the
    rest (what its waiting write had left included), no command
    outlives qdjs, and the status is 128 + the signal's number; it never
    blocks, and never dies by the signal. The rows of an ending run side
    by side."""

    PREAMBLE = InterruptedWaits.PREAMBLE
    WRITTEN = InterruptedWaits.WRITTEN
    # The FIFO takes 64 KiB; the stream holds the last bytes.
    TO_THE_FIFO = ("var fifo = new File('fifo');\nfifo.open('w');\n"
                   "fifo.write('x'.repeat(65536));\nfifo.write('y'.repeat(100));\n")

    @staticmethod
    def unwritten(count):
        return (b"qdjs. Error: File fifo: %d bytes not written "
                b"(the file took no more without waiting)\n" % count)

    class Moment:
        def __init__(self, text, state, fifo=False, blocks_output=False, unwritten=100):
            self.text, self.state, self.fifo, self.blocks_output = (text, state, fifo,
                                                                    blocks_output)
            # The bytes of the FIFO's File that the FIFO did not take, which
            # a line names.
            self.unwritten = unwritten if fifo else 0

    MOMENTS = {
        "sleep": Moment("print('ready');\nsleep(30);\nprint('went on');\n", "asleep"),
        "readln": Moment("print('ready');\nreadln();\nprint('went on');\n", "asleep"),
        "system": Moment("print('ready');\nsystem('sleep 30');\nprint('went on');\n",
                         "command_asleep"),
        "print": Moment("var s = 'x'.repeat(1000);\nwritelnError('ready');\nfor (;;) print(s);\n",
                        "output_full", blocks_output=True),
        "after the last statement": Moment(TO_THE_FIFO + "print('ready');\n", "fifo_full",
                                           fifo=True),
        "exit(0)": Moment(TO_THE_FIFO + "print('ready');\nexit(0);\n", "fifo_full", fifo=True),
        "sleep after a FIFO filled": Moment(TO_THE_FIFO + "print('ready');\nsleep(30);\n",
                                            "fifo_full", fifo=True),
        # The write waits as qdjs's other outputs do: the stop ends it, and
        # what the FIFO did not take is named.
        "a File's write on a full FIFO": Moment(
            "var fifo = new File('fifo');\nfifo.open('w');\nprint('ready');\n"
            "fifo.write('x'.repeat(200000));\n", "fifo_full", fifo=True,
            unwritten=200000 - 65536),
        # A wait outside qdjs's own (the open of a FIFO no reader opens):
        # the stop thread ends qdjs after its grace, and flushes every File.
        "the open of a FIFO without a reader": Moment(
            "system('mkfifo lonely');\nprint('ready');\nnew File('lonely').open('w');\n"
            "print('went on');\n", "asleep"),
    }

    def end_every_moment(self, ending):
        signal_number = signal.SIGHUP if ending == "hangup" else ending
        status = 128 + signal_number
        ended = (b"qdjs. Fatal error: * interrupted\n"
                 b"qdjs terminated with exit code %d.\n" % status)

        def run(name):
            directory = tempfile.mkdtemp(dir=self.dir)
            moment = self.MOMENTS[name]
            ending_run = RunEnding(directory, self.PREAMBLE + moment.text, moment, ending)
            try:
                return ending_run.end()
            finally:
                ending_run.close()

        with concurrent.futures.ThreadPoolExecutor(len(self.MOMENTS)) as pool:
            runs = {name: pool.submit(run, name) for name in self.MOMENTS}
        for name, moment in self.MOMENTS.items():
            with self.subTest(moment=name, ending=ending):
                got_status, outlived, output, errors, written = runs[name].result()
                self.assertEqual(got_status, status)
                self.assertEqual(outlived, [], "a command outlived qdjs")
                self.assertEqual(written["lines.txt"], self.WRITTEN)
                if moment.fifo:
                    self.assertEqual(written["fifo"], b"x" * 65536)
                if errors is not None:
                    self.assertEqual(errors, (self.unwritten(moment.unwritten)
                                              if moment.unwritten else b"") + ended)
                if output is not None:
                    self.assertEqual(output, b"")

    def test_ctrl_c(self):
        self.end_every_moment(signal.SIGINT)

    def test_sigterm(self):
        self.end_every_moment(signal.SIGTERM)

    def test_sighup(self):
        self.end_every_moment(signal.SIGHUP)

    def test_the_terminal_hangs_up(self):
        self.end_every_moment("hangup")

class AFileWaitingOnAPipe(QdjsTest):
    """A File on a pipe (named /dev/fd/N) whose reader is slow, ended by a
    stop signal to qdjs's process group while a write waits for room: the
    write gives up at once, as qdjs's other outputs do, and every byte the
    script wrote is either read from the pipe or named in the line of the
    File's bytes not written (the stop thread's end after its grace, which
    leaves out the File its blocked write holds, names none); the status is
    128 + the signal's number."""

    BLOCK = 4096
    WRITES = 20
    SCRIPT = ("var pipe = new File('/dev/fd/' + argv[1]);\npipe.open('w');\n"
              "var block = 'b'.repeat(%d);\n"
              "for (var i = 1; i <= %d; i++) {\n"
              "  writelnError('writing ' + i);\n  pipe.write(block);\n}\n"
              "writelnError('went on');\n" % (BLOCK, WRITES))
    # 16 blocks fill the pipe; two read out of it let the 19th write wait.
    CAPACITY = 65536

    class Run:
        def __init__(self, test, stop):
            self.test, self.stop = test, stop
            self.reading, writing = os.pipe()
            fcntl.fcntl(writing, 1031, test.CAPACITY)  # F_SETPIPE_SZ
            self.errors, errors_writer = os.pipe()
            try:
                self.qdjs = subprocess.Popen(
                    ["qdjs", test.script("pipe.js", test.SCRIPT), str(writing)],
                    executable=QDJS, cwd=test.dir, stdin=subprocess.DEVNULL,
                    stdout=subprocess.DEVNULL, stderr=errors_writer, pass_fds=(writing,),
                    start_new_session=True)
            finally:
                os.close(writing)
                os.close(errors_writer)
            self.said = b""
            self.read = b""

        def close(self):
            if self.qdjs.poll() is None:
                os.killpg(self.qdjs.pid, signal.SIGKILL)
                self.qdjs.wait()
            os.close(self.reading)
            os.close(self.errors)

        def waiting_in_write(self, number):
            """qdjs has begun its write `number` and sleeps, the pipe full."""
            if select.select([self.errors], [], [], 0.01)[0]:
                self.said += os.read(self.errors, 4096)
            held = RunEnding.held_in(self.reading)
            with open("/proc/%d/stat" % self.qdjs.pid) as f:
                state = f.read().rsplit(")", 1)[1].split()[0]
            return (b"writing %d\n" % number in self.said and held == self.test.CAPACITY
                    and state == "S")

        def wait_until_waiting_in_write(self, number):
            deadline = time.monotonic() + WAIT
            while not self.waiting_in_write(number):
                self.test.assertIsNone(self.qdjs.poll(), self.said)
                self.test.assertLess(time.monotonic(), deadline, "never waited in a write")

        def end(self):
            self.wait_until_waiting_in_write(17)
            self.read += os.read(self.reading, 2 * self.test.BLOCK)
            self.wait_until_waiting_in_write(19)
            os.killpg(self.qdjs.pid, self.stop)
            status = self.qdjs.wait(timeout=WAIT)
            self.read += RunEnding.drain(self.reading)
            self.said += RunEnding.drain(self.errors)
            return status

    def test_the_bytes_are_read_or_named(self):
        for stop in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(stop=stop):
                run = self.Run(self, stop)
                try:
                    status = run.end()
                finally:
                    run.close()
                self.assertEqual(status, 128 + stop)
                self.assertEqual(run.read, b"b" * len(run.read))
                begun = b"".join(b"writing %d\n" % i for i in range(1, 20))
                self.assertTrue(run.said.startswith(begun), run.said)
                end = run.said[len(begun):]
                unwritten = re.fullmatch(
                    rb"qdjs\. Error: File /dev/fd/\d+: (\d+) bytes not written "
                    rb"\(the file took no more without waiting\)\n"
                    rb"qdjs\. Fatal error: \* interrupted\n"
                    rb"qdjs terminated with exit code %d\.\n" % (128 + stop), end)
                self.assertIsNotNone(unwritten, end)
                self.assertEqual(len(run.read) + int(unwritten.group(1)), 19 * self.BLOCK)


class ALastFlushThatFails(QdjsTest):
    """A File the script leaves open, whose last flush at the end fails (the
    file reaches the size limit, /dev/full takes nothing): the line of its
    bytes not written names only those missing, so the file's bytes and the
    ones named add up to what the script wrote, and the file holds a first
    part of them."""

    LIMIT = 10000
    # The file size limit, with SIGXFSZ as argv[1] names it: ignored, as a
    # shell's `ulimit -f` leaves it when the shell ignores it, or at its
    # default, as a shell leaves it otherwise (qdjs then ignores it itself).
    LIMITED = ("import os, resource, signal, sys\n"
               "signal.signal(signal.SIGXFSZ, getattr(signal, sys.argv[1]))\n"
               "resource.setrlimit(resource.RLIMIT_FSIZE, (%d, %d))\n"
               "os.execv(sys.argv[2], ['qdjs'] + sys.argv[3:])\n" % (LIMIT, LIMIT))
    DISPOSITIONS = ("SIG_IGN", "SIG_DFL")

    # name, what the file held before, its mode, the script's writes.
    CASES = [
        # 9000 bytes go on their way, 3000 are held: of those the file
        # takes 1000.
        ("out", b"", "w", (9000, 3000)),
        # 5000 bytes there, 4096 appended when the stream fills, 1904 held.
        ("out", b"p" * 5000, "a", (3000, 3000)),
        ("/dev/full", None, "w", (3000,)),
    ]

    def run_limited(self, text, disposition):
        script = self.script("flush.js", text)
        return subprocess.run([sys.executable, "-c", self.LIMITED, disposition, QDJS, script],
                              cwd=self.dir, stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=WAIT)

    def test_the_bytes_named_are_those_missing(self):
        for (name, before, mode, writes), disposition in itertools.product(self.CASES,
                                                                          self.DISPOSITIONS):
            with self.subTest(name=name, mode=mode, writes=writes, sigxfsz=disposition):
                path = os.path.join(self.dir, name)
                if before is not None:
                    with open(path, "wb") as f:
                        f.write(before)
                result = self.run_limited("var f = new File(%r);\nf.open(%r);\n" % (name, mode)
                                          + "".join("f.write('w'.repeat(%d));\n" % n
                                                    for n in writes), disposition)
                named = re.fullmatch(rb"qdjs\. Error: File %s: (\d+) bytes not written \(.+\)\n"
                                     % re.escape(name.encode()), result.stderr)
                self.assertIsNotNone(named, result.stderr)
                self.assertEqual((result.stdout, result.returncode), (b"", 0))
                written = b"w" * sum(writes)
                if before is None:
                    self.assertEqual(int(named.group(1)), len(written))
                    continue
                with open(path, "rb") as f:
                    held = f.read()[len(before):]
                self.assertEqual(len(held) + int(named.group(1)), len(written))
                self.assertEqual(held, written[:len(held)])


    # What the script writes, each call's result, in the order of the
    # calls: (method, letter, count, result).
    PART_WRITES = {
        # The line's bytes are held; the seek's flush finds room for 1000.
        "a writeln crosses the limit": (("write", "a", 9000, True),
                                        ("writeln", "b", 2999, False)),
        # The same with write(): its bytes held until the seek.
        "a write held until the seek crosses the limit": (("write", "a", 9000, True),
                                                          ("write", "b", 3000, False)),
        # A write larger than the stream's buffer goes to the file at once
        # and crosses the limit itself.
        "a write crosses the limit on its way": (("write", "a", 9000, True),
                                                 ("write", "b", 5000, False)),
        # The limit to the byte, then one byte more.
        "the file at the limit, then one byte": (("write", "a", LIMIT, True),
                                                 ("write", "b", 1, False)),
    }

    def test_a_write_the_file_takes_a_part_of_fails_in_every_update_mode(self):
        """In an update mode each write ends with a seek, which writes out
        what the stream holds: when the file refuses part of it, the write
        is false and error() gives the reason; the file holds the first
        bytes the script wrote, up to the limit, and nothing is left to name
        at the end."""
        for (case, calls), mode, disposition in itertools.product(
                self.PART_WRITES.items(), ("w+", "a+", "r+"), self.DISPOSITIONS):
            with self.subTest(case=case, mode=mode, sigxfsz=disposition):
                path = os.path.join(self.dir, "out")
                open(path, "wb").close()
                script = "var f = new File('out');\nf.open(%r);\n" % mode + "".join(
                    "print(f.%s('%s'.repeat(%d)));\n" % (method, letter, count)
                    for method, letter, count, _ in calls) + "print(f.error());\n"
                result = self.run_limited(script, disposition)
                shown = b"".join(b"true\n" if expected else b"false\n"
                                 for *_, expected in calls) + b"%d\n" % errno.EFBIG
                self.assertEqual((result.stdout, result.stderr, result.returncode),
                                 (shown, b"", 0))
                written = b"".join(letter.encode() * count + (b"\n" if method == "writeln"
                                                              else b"")
                                   for method, letter, count, _ in calls)
                with open(path, "rb") as f:
                    self.assertEqual(f.read(), written[:self.LIMIT])


class AFileSizeLimit(QdjsTest):
    """Under a file-size limit (`ulimit -f`: soft and hard, or soft alone)
    with SIGXFSZ at its default, as a shell leaves it, a File's write past
    the limit fails with EFBIG instead of ending qdjs: the run goes on to
    its end, another File keeps every byte, and what the File at the limit
    still holds at the end is named. The commands of system() start with
    SIGXFSZ at its default, as every signal."""

    LIMIT = 10000
    # The test's own process may ignore SIGXFSZ (Python does): the
    # starter sets its default before qdjs starts.
    STARTER = ("import os, resource, signal, sys\n"
               "signal.signal(signal.SIGXFSZ, signal.SIG_DFL)\n"
               "resource.setrlimit(resource.RLIMIT_FSIZE, (int(sys.argv[1]), int(sys.argv[2])))\n"
               "os.execv(sys.argv[3], ['qdjs'] + sys.argv[4:])\n")
    LIMITS = {"soft and hard": (LIMIT, LIMIT), "soft only": (LIMIT, resource.RLIM_INFINITY)}
    SCRIPT = ("var kept = new File('kept.txt');\nkept.open('w');\nkept.write('k'.repeat(3000));\n"
              "var full = new File('full.txt');\nfull.open('w');\n"
              # The limit to the byte, then one byte more, then a write
              # that goes to the file at once.
              "print(full.write('a'.repeat(%d)), full.flush(), full.error());\n"
              "print(full.write('b'), full.flush(), full.error());\n"
              "print(full.write('c'.repeat(3 * 4096)), full.error());\n"
              "full.write('d'.repeat(100));\n"
              "print(system(\"sed -n 's/^SigIgn:[[:space:]]*//p' /proc/self/status\"));\n"
              "kept.write('l'.repeat(3000));\nprint('went on');\n" % LIMIT)

    def test_a_write_past_the_limit_fails_and_the_run_goes_on(self):
        for name, (soft, hard) in self.LIMITS.items():
            with self.subTest(limit=name):
                result = subprocess.run(
                    [sys.executable, "-c", self.STARTER, str(soft), str(hard), QDJS,
                     self.script("limited.js", self.SCRIPT)],
                    cwd=self.dir, stdin=subprocess.DEVNULL, capture_output=True, timeout=WAIT)
                self.assertEqual((result.stderr, result.returncode),
                                 (b"qdjs. Error: File full.txt: 100 bytes not written (%s)\n"
                                  % os.strerror(errno.EFBIG).encode(), 0))
                lines = result.stdout.split(b"\n")
                self.assertEqual(len(lines), 7, result.stdout)
                self.assertEqual(lines[:3], [b"true true 0", b"true false %d" % errno.EFBIG,
                                             b"false %d" % errno.EFBIG])
                ignored_by_the_command = int(lines[3], 16)
                self.assertEqual(ignored_by_the_command & ~ShellFunctions.INTERNAL_SIGNALS, 0)
                self.assertEqual(lines[4:], [b"0", b"went on", b""])
                with open(os.path.join(self.dir, "kept.txt"), "rb") as f:
                    self.assertEqual(f.read(), b"k" * 3000 + b"l" * 3000)
                with open(os.path.join(self.dir, "full.txt"), "rb") as f:
                    self.assertEqual(f.read(), b"a" * self.LIMIT)


# The peers a File opens in the tests of FIFOs, pipes and terminals. A
# FIFO or pipe comes with a non-blocking reader of the test's; the test
# closes what it keeps open after qdjs starts.

@contextlib.contextmanager
def fifo_peer(directory, test_closes_reader=False):
    """A FIFO in the directory, removed at the end: its name and a reader,
    opened before qdjs opens its end so that neither waits. The reader is
    closed at the end unless the test closes it itself."""
    path = os.path.join(directory, "fifo")
    os.mkfifo(path)
    reader = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
    try:
        yield "fifo", reader
    finally:
        if not test_closes_reader:
            os.close(reader)
        os.unlink(path)


@contextlib.contextmanager
def pipe_peer(test_closes_reader=False):
    """A pipe: the name qdjs opens its writing end by (/dev/fd/N), the
    reader, and the writing end for qdjs to inherit (start_passing closes
    the test's copy)."""
    reading, writing = os.pipe()
    os.set_blocking(reading, False)
    try:
        yield "/dev/fd/%d" % writing, reading, writing
    finally:
        if not test_closes_reader:
            os.close(reading)


@contextlib.contextmanager
def raw_terminal(echo=True):
    """A pseudo-terminal that passes the bytes as written: its master and
    slave. The test keeps the slave open: the terminal hangs up only when
    the master closes (the test may close it first)."""
    master, slave = pty.openpty()
    attributes = termios.tcgetattr(slave)
    attributes[1] &= ~termios.OPOST
    if not echo:
        attributes[3] &= ~termios.ECHO  # the test takes only what qdjs writes
    termios.tcsetattr(slave, termios.TCSANOW, attributes)
    try:
        yield master, slave
    finally:
        os.close(slave)
        with contextlib.suppress(OSError):
            os.close(master)


def start_passing(arguments, inherited, **options):
    """qdjs started with the descriptors it inherits, whose copies the test
    then closes (so that a peer sees qdjs's end close)."""
    try:
        return subprocess.Popen(arguments, executable=QDJS, pass_fds=inherited, **options)
    finally:
        for fd in inherited:
            os.close(fd)


class FilesOnAPeer(QdjsTest):
    """A File on a FIFO, a pipe (named /dev/fd/N) or a pseudo-terminal, in
    every mode that writes: the reader gets every byte, and each write is
    true. Such a file has no position: the seek that ends each read and
    write in an update mode cannot apply to it, and is no failure of the
    write (nor leaves an error behind for error() or the close)."""

    MODES = ("w", "a", "r+", "w+", "a+")
    # More than a pipe holds, so that the writes wait for the reader.
    SIZE = 100000
    WRITTEN = b"x" * SIZE + b"tail\n"
    SCRIPT = ("var f = new File(argv[1]);\nprint(f.open(argv[2]));\n"
              "print(f.write('x'.repeat(%d)));\nprint(f.writeln('tail'));\n"
              "print(f.error());\nprint(f.close());\nprint(f.error());\n" % SIZE)

    # Each peer yields the name qdjs opens, the test's end to read from,
    # and the descriptors qdjs inherits (the test closes its copies once
    # qdjs runs).
    @contextlib.contextmanager
    def fifo(self):
        with fifo_peer(self.dir) as (name, reader):
            yield name, reader, ()

    @contextlib.contextmanager
    def pipe(self):
        with pipe_peer() as (name, reader, writing):
            yield name, reader, (writing,)

    @contextlib.contextmanager
    def terminal(self):
        with raw_terminal() as (master, slave):
            yield os.ttyname(slave), master, ()

    PEERS = {"FIFO": fifo, "pipe": pipe, "terminal": terminal}

    @staticmethod
    def take(reader, count, qdjs, seconds=WAIT):
        """What the reader gives until it has `count` bytes, or qdjs has
        ended and nothing more comes, or the seconds have passed."""
        taken = b""
        deadline = time.monotonic() + seconds
        while len(taken) < count and time.monotonic() < deadline:
            if select.select([reader], [], [], 0.1)[0]:
                piece = os.read(reader, 65536)
                taken += piece
                if piece:
                    continue
            if qdjs.poll() is not None:
                break
        return taken

    def run_on(self, peer, mode):
        """The script on the peer in the mode: the bytes the test read from
        the peer (as many as were written while qdjs runs, the rest once it
        has ended), qdjs's output, errors and status."""
        with self.PEERS[peer](self) as (name, reader, inherited):
            qdjs = start_passing(["qdjs", self.script("peer.js", self.SCRIPT), name, mode],
                                 inherited, cwd=self.dir, stdin=subprocess.DEVNULL,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            try:
                arrived = self.take(reader, len(self.WRITTEN), qdjs)
                out, err = qdjs.communicate(timeout=WAIT)
            finally:
                if qdjs.poll() is None:
                    qdjs.kill()
                    qdjs.wait()
            arrived += RunEnding.drain(reader)
        return arrived, out, err, qdjs.returncode

    def test_every_write_is_true_and_every_byte_arrives(self):
        for peer, mode in itertools.product(self.PEERS, self.MODES):
            with self.subTest(peer=peer, mode=mode):
                self.assertEqual(self.run_on(peer, mode),
                                 (self.WRITTEN, b"true\ntrue\ntrue\n0\ntrue\n0\n", b"", 0))

    def test_a_write_that_does_not_go_is_false_in_every_mode(self):
        """A terminal that hung up takes no byte: each write is false with
        the reason in error(), in an update mode as in the others."""
        script = ("var f = new File(argv[1]);\nprint(f.open(argv[2]));\nreadln();\n"
                  "print(f.writeln('x'));\nprint(f.error());\n")
        for mode in self.MODES:
            with self.subTest(mode=mode):
                with self.terminal() as (name, master, _):
                    qdjs = subprocess.Popen(["qdjs", self.script("hung.js", script), name, mode],
                                            executable=QDJS, cwd=self.dir,
                                            stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                            stderr=subprocess.PIPE)
                    try:
                        self.assertEqual(qdjs.stdout.readline(), b"true\n")
                        os.close(master)
                        out, err = qdjs.communicate(b"\n", timeout=WAIT)
                    finally:
                        if qdjs.poll() is None:
                            qdjs.kill()
                            qdjs.wait()
                self.assertEqual((out, err, qdjs.returncode),
                                 (b"false\n%d\n" % errno.EIO, b"", 0))


class AWriteBetweenReadsOnAPeer(QdjsTest):
    """A File opened both ways on a FIFO, a pipe (named /dev/fd/N) or a
    pseudo-terminal reads, writes, and reads on. The stream reads ahead of
    what a read returns (a whole line of a terminal, all that a pipe holds);
    such a file cannot seek back over those bytes before the write. The
    write is true and the peer gets it, and the next reads return the bytes
    read ahead, in order, before a line the peer sends after the write."""

    SENT = b"first\nsecond\n"
    LATER = b"third\n"
    REPLY = b"reply\n"
    # The first read, the write, and the reads of the rest of what was sent
    # before it; what each read prints.
    READS = {
        "readln, readln": ("f.readln()", "f.write('reply\\n')", ["f.readln()"],
                           [b'"first"', b'"second"']),
        "read, readln": ("f.read(3)", "f.writeln('reply')", ["f.readln()", "f.readln()"],
                         [b'"fir"', b'"st"', b'"second"']),
        "readln, read": ("f.readln()", "f.writeln('reply')", ["f.read(7)"],
                         [b'"first"', b'"second\\n"']),
        "read, read": ("f.read(3)", "f.write('reply\\n')", ["f.read(10)"],
                       [b'"fir"', b'"st\\nsecond\\n"']),
    }
    # A second write while bytes read ahead at the first are still unread:
    # the stream keeps the rest of them again. Only a terminal has a way
    # back of its own (on a FIFO or pipe qdjs's next read would take the
    # second write's bytes too).
    AGAIN = b"again\n"
    ON_A_TERMINAL = {
        "read, write, read": ("f.read(3)", "f.write('reply\\n')",
                              ["f.read(2)", "f.write('again\\n')", "f.readln()", "f.readln()"],
                              [b'"fir"', b'"st"', b"true", b'""', b'"second"']),
    }

    # Each peer has the lines sent before qdjs starts, and yields the name
    # qdjs opens, the test's ends to send on and to take from, and the
    # descriptors qdjs inherits (the test closes its copies once qdjs runs).
    @contextlib.contextmanager
    def fifo(self):
        with fifo_peer(self.dir) as (name, taking):
            sending = os.open(os.path.join(self.dir, name), os.O_WRONLY)
            os.write(sending, self.SENT)
            try:
                yield name, sending, taking, ()
            finally:
                os.close(sending)

    @contextlib.contextmanager
    def pipe(self):
        with pipe_peer() as (name, taking, named):
            os.write(named, self.SENT)
            sending = os.dup(named)
            try:
                yield name, sending, taking, (named,)
            finally:
                os.close(sending)

    @contextlib.contextmanager
    def terminal(self):
        with raw_terminal(echo=False) as (master, slave):
            os.write(master, self.SENT)
            yield os.ttyname(slave), master, master, ()

    PEERS = {"FIFO": fifo, "pipe": pipe, "terminal": terminal}

    # The bytes qdjs wrote before it printed what followed are on their
    # way once the test has read that: their wait need not allow for a slow
    # machine.
    UNDER_WAY = 5
    ASLEEP = 2

    def script_for(self, reads):
        first, write, then, _ = {**self.READS, **self.ON_A_TERMINAL}[reads]
        return ("var f = new File(argv[1]);\nprint(f.open(argv[2]));\n"
                "print(JSON.stringify(%s));\nprint(%s);\nprint(f.eof());\nprint(f.error());\n"
                "readln();\n%s"
                "print(JSON.stringify(f.readln()));\nprint(f.eof());\nprint(f.error());\n"
                "print(f.close());\n"
                % (first, write, "".join("print(JSON.stringify(%s));\n" % r for r in then)))

    def expected(self, reads):
        """qdjs's output up to the write, the bytes the peer got at the
        write, qdjs's output after it and what the peer got after that."""
        printed = {**self.READS, **self.ON_A_TERMINAL}[reads][3]
        return (b"true\n%s\ntrue\nfalse\n0\n" % printed[0], self.REPLY,
                b"".join(line + b"\n" for line in printed[1:]) + b'"third"\nfalse\n0\ntrue\n',
                self.AGAIN if reads in self.ON_A_TERMINAL else b"")

    def lines(self, qdjs, count):
        """qdjs's output until it has `count` lines or qdjs has ended, and
        whether qdjs then waits: alive, with a line still due, asleep for
        ASLEEP seconds on end. Each row gives qdjs every byte it reads
        before the lines are due, so a qdjs asleep then waits for what never
        comes; one that merely runs slowly is never asleep that long."""
        out = qdjs.stdout.fileno()
        taken = b""
        asleep_since = None
        deadline = time.monotonic() + WAIT
        while taken.count(b"\n") < count and time.monotonic() < deadline:
            if select.select([out], [], [], 0.01)[0]:
                piece = os.read(out, 65536)
                if not piece:
                    break
                taken += piece
                asleep_since = None
            elif process_state(qdjs.pid) != "S":
                asleep_since = None
            elif asleep_since is None:
                asleep_since = time.monotonic()
            elif time.monotonic() - asleep_since >= self.ASLEEP:
                return taken, True
        return taken, False

    def check_on(self, peer, mode, reads):
        """Runs the script on the peer and checks each step as soon as it
        is over: a row that goes wrong fails at once with what differs,
        instead of waiting out a qdjs that waits for bytes that went
        elsewhere or never came."""
        before, at_the_write, after, later = self.expected(reads)
        with self.PEERS[peer](self) as (name, sending, taking, inherited):
            qdjs = start_passing(["qdjs", self.script("between.js", self.script_for(reads)),
                                  name, mode],
                                 inherited, cwd=self.dir, stdin=subprocess.PIPE,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            try:
                # qdjs waits for a line of its input once it has written.
                self.assertEqual(self.lines(qdjs, before.count(b"\n")), (before, False),
                                 "qdjs's output up to the write, and whether it then waits")
                self.assertEqual(
                    FilesOnAPeer.take(taking, len(at_the_write), qdjs, self.UNDER_WAY),
                    at_the_write, "what the peer got at the write")
                os.write(sending, self.LATER)
                with contextlib.suppress(BrokenPipeError):  # a qdjs that ended says so below
                    qdjs.stdin.write(b"\n")
                    qdjs.stdin.flush()
                self.assertEqual(self.lines(qdjs, after.count(b"\n")), (after, False),
                                 "qdjs's output after the write, and whether it then waits")
                rest, err = qdjs.communicate(timeout=WAIT)
            finally:
                if qdjs.poll() is None:
                    qdjs.kill()
                    qdjs.wait()
            self.assertEqual((rest, err, qdjs.returncode, RunEnding.drain(taking)),
                             (b"", b"", 0, later),
                             "qdjs's last output, errors and status, and what the peer got last")

    def test_the_write_goes_and_the_bytes_read_ahead_are_read_next(self):
        cases = [(peer, mode, "readln, readln")
                 for peer, mode in itertools.product(self.PEERS, ("r+", "w+", "a+"))]
        cases += [(peer, "r+", reads) for peer in self.PEERS for reads in self.READS
                  if reads != "readln, readln"]
        cases += [("terminal", "r+", reads) for reads in self.ON_A_TERMINAL]
        for peer, mode, reads in cases:
            with self.subTest(peer=peer, mode=mode, reads=reads):
                self.check_on(peer, mode, reads)


class ALastFlushToAReaderThatLeaves(QdjsTest):
    """A File on a FIFO or a pipe that the script leaves holding bytes, the
    FIFO full: the end's last flush waits for room, and the reader takes N
    bytes and then closes. The line of the File's bytes not written names
    exactly those that did not go, so the bytes read, those the FIFO held
    when the reader closed and those named add up to what the script
    wrote. (A write of at most a page goes into a pipe whole or not at all:
    the held bytes go whole once a page is read.) A terminal takes part of
    a write: there the flush that fails when the terminal hangs up has
    placed some of the held bytes first, and the line names only the
    rest."""

    CAPACITY = 65536
    HELD = 3000
    SCRIPT = ("var f = new File(argv[1]);\nf.open('w');\nf.write('x'.repeat(%d));\n"
              "f.write('y'.repeat(%d));\nprint('ready');\n" % (CAPACITY, HELD))
    WRITTEN = b"x" * CAPACITY + b"y" * HELD

    # The test closes the reader: the reader leaving is the case.
    @contextlib.contextmanager
    def fifo(self):
        with fifo_peer(self.dir, test_closes_reader=True) as (name, reader):
            yield name, reader, ()

    @contextlib.contextmanager
    def pipe(self):
        with pipe_peer(test_closes_reader=True) as (name, reader, writing):
            yield name, reader, (writing,)

    PEERS = {"FIFO": fifo, "pipe": pipe}
    # The bytes the reader takes before it closes; whether the held bytes
    # then go.
    TAKEN = [(0, False), (100, False), (4095, False), (4096, True)]

    def take(self, reader, count):
        taken = b""
        deadline = time.monotonic() + WAIT
        while len(taken) < count:
            self.assertLess(time.monotonic(), deadline, "the bytes never came")
            if select.select([reader], [], [], 0.1)[0]:
                taken += os.read(reader, count - len(taken))
        return taken

    def run_with_a_reader_that_leaves(self, peer, count, the_held_go):
        """The bytes the reader took, the bytes its peer held when it
        closed (read once qdjs has ended when the held bytes go, else only
        counted: the close loses them), qdjs's output, errors and status."""
        with self.PEERS[peer](self) as (name, reader, inherited):
            fcntl.fcntl(reader, 1031, self.CAPACITY)  # F_SETPIPE_SZ
            qdjs = start_passing(["qdjs", self.script("leave.js", self.SCRIPT), name],
                                 inherited, cwd=self.dir, stdin=subprocess.DEVNULL,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            try:
                self.assertEqual(qdjs.stdout.readline(), b"ready\n")
                deadline = time.monotonic() + WAIT
                # The last flush waits: the FIFO full, qdjs asleep.
                while not (RunEnding.held_in(reader) == self.CAPACITY
                           and process_state(qdjs.pid) == "S"):
                    self.assertIsNone(qdjs.poll())
                    self.assertLess(time.monotonic(), deadline, "the last flush never waited")
                    time.sleep(0.002)
                taken = self.take(reader, count)
                if the_held_go:
                    qdjs.wait(timeout=WAIT)
                    held = RunEnding.drain(reader)
                else:
                    # No page was freed: nothing more can go.
                    held = RunEnding.held_in(reader)
                os.close(reader)
                out, err = qdjs.communicate(timeout=WAIT)
            finally:
                if qdjs.poll() is None:
                    qdjs.kill()
                    qdjs.wait()
        return taken, held, out, err, qdjs.returncode

    def test_the_line_names_the_bytes_that_did_not_go(self):
        for peer, (count, the_held_go) in itertools.product(self.PEERS, self.TAKEN):
            with self.subTest(peer=peer, taken=count):
                taken, held, out, err, status = self.run_with_a_reader_that_leaves(
                    peer, count, the_held_go)
                self.assertEqual((out, status), (b"", 0))
                self.assertEqual(taken, self.WRITTEN[:count])
                if the_held_go:
                    self.assertEqual((taken + held, err), (self.WRITTEN, b""))
                    continue
                named = re.fullmatch(rb"qdjs\. Error: File \S+: (\d+) bytes not written "
                                     rb"\(Broken pipe\)\n", err)
                self.assertIsNotNone(named, err)
                self.assertEqual(count + held + int(named.group(1)), len(self.WRITTEN))
                self.assertEqual(int(named.group(1)), self.HELD)

    # A part of the line the terminal's File holds (its buffer is the
    # terminal's block, 1024 bytes).
    LINE = 1000
    ON_A_TERMINAL = ("var t = new File(argv[1]);\nt.open('w');\nt.write('x'.repeat(%d));\n"
                     "print('ready');\nreadln();\n" % LINE)

    @staticmethod
    def written_by(pid):
        """The bytes the process's writes have taken so far."""
        with open("/proc/%d/io" % pid) as f:
            return int(next(line for line in f if line.startswith("wchar:")).split()[1])

    @staticmethod
    def fill_until_no_room(writer):
        """Single bytes into the terminal until poll sees no room: the
        terminal's buffers then reach their limit, and the byte that did
        it began a new buffer. The bytes written after that, until the
        write waits."""
        while select.select([], [writer], [], 0)[1]:
            os.write(writer, b"p")
        after = 0
        with contextlib.suppress(BlockingIOError):
            while True:
                os.write(writer, b"p")
                after += 1
        return after

    @contextlib.contextmanager
    def terminal_writer(self):
        """A pseudo-terminal that passes the bytes as written, and a
        non-blocking writer of its own: its master, name and the writer."""
        with raw_terminal() as (master, slave):
            writer = os.open(os.ttyname(slave), os.O_WRONLY | os.O_NONBLOCK)
            try:
                yield master, os.ttyname(slave), writer
            finally:
                os.close(writer)

    def test_on_a_terminal_the_line_names_what_the_failed_flush_left(self):
        """The terminal's buffers reach their limit with room left in the
        last one, fewer bytes than the File holds; the end's flush places
        what fits and waits, and the terminal hangs up: the line names the
        held bytes less those placed (counted by the kernel's tally of
        qdjs's writes)."""
        # A first terminal shows where this kernel's buffers fill: past
        # the limit after half the bytes a last buffer takes once poll sees
        # no room (with a buffer more when the limit let one more begin).
        with self.terminal_writer() as (_, _, writer):
            after = self.fill_until_no_room(writer)
        with self.terminal_writer() as (master, name, writer):
            qdjs = subprocess.Popen(["qdjs", self.script("t.js", self.ON_A_TERMINAL), name],
                                    executable=QDJS, cwd=self.dir, stdin=subprocess.PIPE,
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            try:
                self.assertEqual(qdjs.stdout.readline(), b"ready\n")
                while select.select([], [writer], [], 0)[1]:
                    os.write(writer, b"p")
                for _ in range((after + 1) // 2):
                    os.write(writer, b"p")
                before = self.written_by(qdjs.pid)
                qdjs.stdin.write(b"\n")
                qdjs.stdin.flush()
                deadline = time.monotonic() + WAIT
                # The flush placed what fits and waits for more room.
                while not (self.written_by(qdjs.pid) > before
                           and process_state(qdjs.pid) == "S"):
                    self.assertIsNone(qdjs.poll(), "the terminal took the held bytes whole")
                    self.assertLess(time.monotonic(), deadline, "the flush never placed a byte")
                    time.sleep(0.002)
                placed = self.written_by(qdjs.pid) - before
                os.close(master)
                out, err = qdjs.communicate(timeout=WAIT)
            finally:
                if qdjs.poll() is None:
                    qdjs.kill()
                    qdjs.wait()
        self.assertLess(placed, self.LINE)
        self.assertEqual((out, qdjs.returncode), (b"", 0))
        self.assertEqual(err, b"qdjs. Error: File %s: %d bytes not written (%s)\n"
                         % (name.encode(), self.LINE - placed, os.strerror(errno.EIO).encode()))


class QuitSignal(QdjsTest):
    """SIGQUIT (Ctrl-\\) is none of qdjs's stop signals: it keeps its default
    and ends qdjs as it ends any program, during a wait of the script as
    during its loops. While a command of system() runs, qdjs ignores it as
    system() does, and the command alone ends by it."""

    def quit(self, text, sleeping):
        """Runs the script in a process group of its own, without a core
        file, until it says "ready" and the processes named `sleeping`
        sleep, then sends SIGQUIT to the group; the rest of its output and
        its wait status as subprocess gives it."""
        name = self.script("quit.js", text)
        # SIGQUIT at its default, as a terminal's shell starts a command
        # (a background job of a script starts with it ignored).
        starter = ("import os, resource, signal, sys\n"
                   "signal.signal(signal.SIGQUIT, signal.SIG_DFL)\n"
                   "resource.setrlimit(resource.RLIMIT_CORE, (0, 0))\n"
                   "os.execv(sys.argv[1], sys.argv[1:])\n")
        with subprocess.Popen([sys.executable, "-c", starter, QDJS, name], cwd=self.dir,
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, start_new_session=True) as qdjs:
            try:
                self.assertEqual(qdjs.stdout.readline(), b"ready\n")
                deadline = time.monotonic() + WAIT
                while not self.asleep(qdjs.pid, sleeping):
                    self.assertLess(time.monotonic(), deadline, "never asleep")
                    time.sleep(0.002)
                os.killpg(qdjs.pid, signal.SIGQUIT)
                out, err = qdjs.communicate(timeout=WAIT)
            finally:
                if qdjs.poll() is None:
                    os.killpg(qdjs.pid, signal.SIGKILL)
        return out, err, qdjs.returncode

    @staticmethod
    def asleep(group, names):
        """Whether a process of the group by each name sleeps."""
        states = {}
        for pid in InterruptedWaits.live_members(group):
            try:
                with open("/proc/%d/stat" % pid) as f:
                    name, rest = f.read().rsplit(")", 1)
                states[name.split("(", 1)[1]] = rest.split()[0]
            except OSError:
                pass
        return all(states.get(name) == "S" for name in names)

    def test_it_keeps_its_default(self):
        cases = [
            ("print('ready');\nmsleep(30000);\nprint('went on');\n", ["qdjs"], b"",
             -signal.SIGQUIT),
            ("print('ready');\nwhile (true) {}\n", [], b"", -signal.SIGQUIT),
            # The command ends by it, and the script goes on.
            ("print('ready');\nvar status = system(\"exec sleep 30\");\n"
             "print(status & 0x7f);\n", ["qdjs", "sleep"], b"%d\n" % signal.SIGQUIT, 0),
        ]
        for text, sleeping, out, status in cases:
            with self.subTest(text=text):
                self.assertEqual(self.quit(text, sleeping), (out, b"", status))


class InterruptedPassword(QdjsTest):
    """getpass on the terminal: the answer is not echoed; the terminal's
    Ctrl-C stops the script at the prompt, and the terminal gets its echo
    back."""

    def on_a_terminal(self, text, keys):
        """Runs the script on a terminal of its own (qdjs leads its session)
        until the prompt "Password:" is shown with echo off, then types the
        keys; what the terminal showed, qdjs's status and whether the
        terminal echoes at the end."""
        name = self.script("p.js", text)
        master, slave = pty.openpty()
        attributes = termios.tcgetattr(slave)
        attributes[1] &= ~termios.OPOST  # the bytes as written, no CR added
        termios.tcsetattr(slave, termios.TCSANOW, attributes)
        shown = b""

        def take_output(timeout):
            nonlocal shown
            if select.select([master], [], [], timeout)[0]:
                try:
                    shown += os.read(master, 4096)
                except OSError:  # the terminal hung up
                    return False
                return True
            return False

        try:
            qdjs = subprocess.Popen(["qdjs", name], executable=QDJS, cwd=self.dir, stdin=slave,
                                    stdout=slave, stderr=slave, start_new_session=True,
                                    preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
            try:
                deadline = time.monotonic() + WAIT
                while not (shown.endswith(b"Password:")
                           and not termios.tcgetattr(slave)[3] & termios.ECHO):
                    self.assertLess(time.monotonic(), deadline, shown)
                    take_output(0.05)
                os.write(master, keys)
                status = qdjs.wait(timeout=WAIT)
                while take_output(0):
                    pass
                echoing = bool(termios.tcgetattr(slave)[3] & termios.ECHO)
            finally:
                if qdjs.poll() is None:
                    qdjs.kill()
                    qdjs.wait()
        finally:
            os.close(master)
            os.close(slave)
        return shown, status, echoing

    SCRIPT = "print('ready');\nvar answer = getpass('Password:');\nprint('got [' + answer + ']');\n"

    def test_the_answer_is_not_echoed(self):
        self.assertEqual(self.on_a_terminal(self.SCRIPT, b"secret\n"),
                         (b"ready\nPassword:\ngot [secret]\n", 0, True))

    def test_ctrl_c_at_the_prompt(self):
        self.assertEqual(self.on_a_terminal(self.SCRIPT, b"sec\x03"),
                         (b"ready\nPassword:" + Interrupt.INTERRUPTED, 130, True))


class Promises(QdjsTest):
    """The jobs of promises and async functions run when the script's
    top-level code has run, in the order they were queued, until none is
    left; a rejection nothing handled by then ends qdjs as an uncaught
    exception does."""

    def test_jobs_run_after_the_script(self):
        cases = [
            # Synchronous code, then the reactions, then those they queued.
            ("print('sync 1');\n"
             "Promise.resolve(1).then(function (v) {\n"
             "  print('then', v); Promise.resolve(3).then(function (w) { print('queued by then', w); });\n"
             "});\n"
             "Promise.resolve(2).then(function (v) { print('then', v); });\n"
             "new Promise(function (resolve) { print('executor'); resolve(); });\n"
             "print('sync 2');\n",
             b"sync 1\nexecutor\nsync 2\nthen 1\nthen 2\nqueued by then 3\n", b"", 0),
            ("async function inner(x) { await null; return x * 2; }\n"
             "async function outer() {\n"
             "  print('outer starts');\n"
             "  var a = await inner(2); print('a', a);\n"
             "  var b = await inner(a); print('b', b);\n"
             "  try { await Promise.reject(new Error('caught in async')); }\n"
             "  catch (e) { print(e.message); }\n"
             "  return a + b;\n"
             "}\n"
             "outer().then(function (sum) { print('sum', sum); });\n"
             "print('after the call');\n",
             b"outer starts\nafter the call\na 4\nb 8\ncaught in async\nsum 12\n", b"", 0),
            ("function later(v) { return new Promise(function (r) { Promise.resolve().then(function () { r(v); }); }); }\n"
             "Promise.all([1, later(2), Promise.resolve(3), later(4)]).then(function (v) { print('all', v); });\n"
             "Promise.allSettled([later(1), Promise.reject(2)]).then(function (v) {\n"
             "  print('allSettled', v.map(function (r) { return r.status + ':' + (r.value || r.reason); }));\n"
             "});\n"
             "Promise.race([later('slow'), 'fast']).then(function (v) { print('race', v); });\n"
             "Promise.any([Promise.reject(1), later('any')]).then(function (v) { print('any', v); });\n"
             "Promise.any([Promise.reject(1), Promise.reject(2)]).catch(function (e) {\n"
             "  print(e.constructor.name, e.errors);\n"
             "});\n",
             b"race fast\nAggregateError 1,2\nall 1,2,3,4\nallSettled fulfilled:1,rejected:2\nany any\n", b"", 0),
            ("async function* numbers() { yield 1; await null; yield 2; }\n"
             "(async function () { for await (var n of numbers()) print('got', n); })();\n"
             "var thenable = {then: function (resolve) { print('then called'); resolve('thenable'); }};\n"
             "Promise.resolve(thenable).then(print);\n",
             b"then called\ngot 1\nthenable\ngot 2\n", b"", 0),
            # A rejection a later job handles is not reported.
            ("var p = Promise.reject(new Error('handled late'));\n"
             "Promise.resolve().then(function () {\n"
             "  return null;\n"
             "}).then(function () { p.catch(function (e) { print('late', e.message); }); });\n",
             b"late handled late\n", b"", 0),
            # A promise that nothing settles is no error.
            ("new Promise(function () {}).then(function () { print('never'); });\nprint('end');\n",
             b"end\n", b"", 0),
        ]
        for text, stdout, stderr, status in cases:
            with self.subTest(text=text):
                self.expect_script(text, stdout, stderr, status)

    def test_unhandled_rejections_end_qdjs(self):
        cases = [
            ("print('a');\nPromise.reject(new Error('boom'));\nprint('b');\n", b"a\nb\n",
             report(b"s.js", 2, b"Error: boom")),
            ("async function f() {\n  await null;\n  throw new TypeError('in async');\n}\n"
             "async function g() { await f(); }\ng();\n", b"",
             report(b"s.js", 3, b"TypeError: in async")),
            # Only the first is reported.
            ("Promise.reject(new Error('first'));\nPromise.reject(new Error('second'));\n", b"",
             report(b"s.js", 1, b"Error: first")),
            ("Promise.resolve().then(function () {\n  throw 'text';\n});\n", b"",
             report(b"s.js", 2, b"uncaught exception: text")),
            ("async function f() { await null;\n  read('5'); }\nf();\n", b"",
             report(b"s.js", 2, b"read: invalid argument")),
            ("Promise.resolve().then(function deeper() { return deeper() + 1; });\n", b"",
             report(b"s.js", 1, b"InternalError: too much recursion")),
            # A reason the engine made names no place: the promise's own stands in.
            ("\nPromise.any([Promise.reject(1), Promise.reject(2)]);\n", b"",
             report(b"s.js", 2, b"AggregateError: No Promise in Promise.any was resolved")),
            ("var p = Promise.resolve()\n  .then(function () { return p; });\n", b"",
             report(b"s.js", 2, b"TypeError: A promise cannot be resolved with itself.")),
            # A rejection a native made in a job has no place at all: none is shown.
            ("Promise.resolve().then(Array.prototype.forEach.bind([1], Promise.reject, Promise));\n", b"",
             b"qdjs: * error: uncaught exception: 1\n"),
            # Without a module loader, import() rejects with the engine's error.
            ("var p = import('other.js');\nprint(p instanceof Promise);\n", b"true\n",
             report(b"s.js", 1, b"Error: Dynamic module import is disabled or not supported in this context")),
            # An uncaught exception ends the script before its jobs run.
            ("Promise.resolve().then(function () { print('not run'); });\nthrow new Error('first');\n", b"",
             report(b"s.js", 2, b"Error: first")),
        ]
        for text, stdout, stderr in cases:
            with self.subTest(text=text):
                self.expect_script(text, stdout, stderr + EVALUATION_FAILED, 101)

    def test_handled_import_rejects_with_a_clear_error(self):
        self.script("other.js", "print('not loaded');\n")
        self.expect_script("import('./other.js').then(function () { print('loaded'); },\n"
                           "  function (e) { print('rejected:', e.message); });\n",
                           b"rejected: Dynamic module import is disabled or not supported in this context\n")

    def test_exit_ends_at_once(self):
        cases = [
            ("Promise.resolve().then(function () { print('not run'); });\nexit(3);\n", b"", 3),
            ("Promise.resolve().then(function () { print('job'); exit(4); });\n"
             "Promise.resolve().then(function () { print('not run'); });\n", b"job\n", 4),
            ("async function f() { await null; print('resumed'); exit(); }\nf();\nprint('sync');\n",
             b"sync\nresumed\n", 0),
        ]
        for text, stdout, status in cases:
            with self.subTest(text=text):
                self.expect_script(text, stdout, b"", status)

    def test_the_heap_limit_ends_a_greedy_job(self):
        """The report names the line of the job where the failure began, as
        for a function the script calls (not the line where the promise the
        job rejected was made)."""
        name = self.script("m.js", "Promise.resolve().then(function () {\n" + Memory.GREEDY + "});\n")
        self.expect(["-maxmemory", "16777216", name], b"",
                    report(b"m.js", 3, b"uncaught exception: out of memory") + EVALUATION_FAILED, 101)

    def test_top_level_await_is_a_syntax_error(self):
        self.expect_script("await null;\n", b"",
                           report(b"s.js", 1, b"SyntaxError: await is only valid in async functions, "
                                  b"async generators and modules:\nawait null;\n^")
                           + COMPILATION_FAILED, 101)

    def test_promises_mixed_with_script_classes(self):
        """Hostile uses of the script classes in jobs: their objects as
        thenables, values and rejection reasons, their constructors and
        shell functions as reactions."""
        self.script("bad.js", "var = ;\n")
        cannot_convert = report(b"s.js", 1, b"uncaught exception: unknown (can't convert to string)")
        cases = [
            ("QD_API_Object.prototype.then = function (r) { print('then of an object'); r(this.Name); };\n"
             "var o = new QD_API_Object(); o.Name = 'named'; Promise.resolve(o).then(print);\n",
             b"then of an object\nnamed\n", b"", 0),
            ("Promise.resolve('text').then(QD_API_Content).then(function (c) {\n"
             "  print(c instanceof QD_API_Content, typeof c.read);\n});\n",
             b"true function\n", b"", 0),
            ("Promise.resolve(['a']).then(function (a) { return new OptionParser(a, {}); })\n"
             "  .then(function (p) { print(typeof p.option); });\n", b"function\n", b"", 0),
            ("var all = [];\nfor (var i = 0; i < 2000; i++)\n"
             "  all.push(Promise.resolve(i).then(function (v) { var o = new QD_API_Object(); o.Name = 'n' + v; return o; }));\n"
             "Promise.all(all).then(function (v) { print(v.length, v[1999].Name); });\n",
             b"2000 n1999\n", b"", 0),
            ("Promise.resolve().then(function () { include('bad.js'); })\n"
             "  .catch(function (e) { print('caught', e.message); });\n",
             b"caught include: could not load file bad.js\n", b"", 0),
            ("Promise.resolve().then(function () { return new QD_DC_API_Server({host: '127.0.0.1', port: 1}); })\n"
             "  .then(function (s) { print(typeof s.identify); });\n", b"function\n", b"", 0),
            ("Promise.resolve().then(print.bind(null, 'bound print'));\nPromise.resolve(5).then(exit);\n",
             b"bound print undefined\n", b"", 5),
            ("class P extends Promise { static get [Symbol.species]() { return Object; } }\n"
             "try { P.resolve(1).then(print); } catch (e) { print(e.message); }\n",
             b"A Promise subclass passed a non-callable value as the resolve function.\n", b"", 0),
            ("Promise.reject(environment);\n", b"", cannot_convert + EVALUATION_FAILED, 101),
            ("Promise.reject(new QD_API_Error('an api error'));\n", b"", cannot_convert + EVALUATION_FAILED, 101),
            ("Promise.resolve().then(function () { readln(1); });\n", b"",
             report(b"s.js", 1, b"readln: too many arguments") + EVALUATION_FAILED, 101),
        ]
        for text, stdout, stderr, status in cases:
            with self.subTest(text=text):
                self.expect_script(text, stdout, stderr, status)

    def test_host_features_the_shell_lacks_fail_clearly(self):
        wasm = "new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0])"
        cases = [
            ("WebAssembly.compile(%s);" % wasm, b"Error: WebAssembly Promise APIs not supported in this runtime."),
            ("WebAssembly.instantiate(%s);" % wasm, b"Error: WebAssembly Promise APIs not supported in this runtime."),
            ("WebAssembly.compileStreaming(1);", b"Error: WebAssembly Promise APIs not supported in this runtime."),
            ("new WebAssembly.Memory({initial: 1, maximum: 1, shared: true});", b"LinkError: shared memory is disabled"),
            ("new SharedArrayBuffer(8);", b"ReferenceError: SharedArrayBuffer is not defined"),
            ("Atomics.wait;", b"ReferenceError: Atomics is not defined"),
            ("new WeakRef({});", b"ReferenceError: WeakRef is not defined"),
            ("new FinalizationRegistry(print);", b"ReferenceError: FinalizationRegistry is not defined"),
        ]
        for text, message in cases:
            with self.subTest(text=text):
                self.expect_script(text, b"", report(b"s.js", 1, message) + EVALUATION_FAILED, 101)


class Input(QdjsTest):
    def test_readln_and_read_from_a_pipe(self):
        long_line = b"x" * 3000
        cases = [
            ("print(readln()); print(readln() === '');", b"abc", b"abc\ntrue\n"),
            ("print(readln()); print(readln()); print(readln().length);", b"one\n\nthree", b"one\n\n5\n"),
            ("print(readln().length); print(readln());", long_line + b"\nnext\n", b"3000\nnext\n"),
            ("print(read(5)); print(read(5) === '');", b"ab", b"ab\ntrue\n"),
            ("write(read(3)); write('|'); write(readln());", b"abcdef\n", b"abc|def"),
            ("write(read(1000));", bytes(range(256)), bytes(range(256))),
            ("print(read(0) === '', read(-1) === '');", b"abc", b"true true\n"),
            ("print(interactive());", b"", b"false\n"),
        ]
        for text, stdin, stdout in cases:
            with self.subTest(text=text):
                self.expect_script(text, stdout, stdin=stdin)

    def test_what_stdio_read_ahead_is_read_without_waiting(self):
        """Both lines are in the pipe before qdjs starts, so that stdio
        reads them in one; the pipe stays open: a read that waited on the
        descriptor for the second would wait for ever."""
        for text, stdout in [("print(readln()); print(readln());", b"one\ntwo\n"),
                             ("print(read(4)); print(read(4));", b"one\n\ntwo\n\n"),
                             ("print(readln()); print(read(3));", b"one\ntwo\n")]:
            with self.subTest(text=text):
                name = self.script("s.js", text)
                reading, writing = os.pipe()
                try:
                    os.write(writing, b"one\ntwo\n")
                    result = subprocess.run(["qdjs", name], executable=QDJS, cwd=self.dir,
                                            stdin=reading, capture_output=True, timeout=WAIT)
                finally:
                    os.close(reading)
                    os.close(writing)
                self.assertEqual((result.stdout, result.stderr, result.returncode),
                                 (stdout, b"", 0))

    def test_a_closed_input_reads_as_its_end(self):
        """Started with standard input closed (`<&-`), qdjs reads it as
        /dev/null: readln and read give the empty string at once."""
        name = self.script("s.js", "print('[' + readln() + ']');\nprint('[' + read(10) + ']');\n")
        result = subprocess.run(["sh", "-c", 'exec "$0" "$1" <&-', QDJS, name], cwd=self.dir,
                                capture_output=True, timeout=WAIT)
        self.assertEqual((result.stdout, result.returncode), (b"[]\n[]\n", 0), result.stderr)

    def test_read_argument_errors(self):
        cases = [
            ("read('5');", b"read: invalid argument"),
            ("read(1.5);", b"read: invalid argument"),
            ("read(1, 2);", b"read: wrong number of arguments"),
            ("setBinary(1);", b"setBinary: too many arguments"),
            ("timestamp(1);", b"timestamp: too many arguments"),
        ]
        for text, message in cases:
            with self.subTest(text=text):
                self.expect_script(text, b"", report(b"s.js", 1, message) + EVALUATION_FAILED, 101)


class CatchableErrors(QdjsTest):
    """Errors that shell functions and script classes report are exceptions
    a script can catch; uncaught, they print as they always have."""

    def test_reported_errors_can_be_caught(self):
        self.script("bad.js", "var = \n")
        cases = [
            ("read('5')", b"read: invalid argument"),
            ("readln(1)", b"readln: too many arguments"),
            ("include('')", b"include: empty file name"),
            # The compile error of the included file is part of what is caught.
            ("include('bad.js')", b"include: could not load file bad.js"),
            ("crypt()", b"crypt: invalid number of arguments (key[,salt])"),
            ("'x' + environment", b"QD_API_Environ.convert: can not convert to type undefined"),
            ("print(environment)", b"write: invalid argument"),
            ("new OptionParser(argv)", b"OptionParser.constructor: need 2 arguments"),
            ("OptionParser.prototype.option()", b"OptionParser.option: no parser"),
            ("+OptionParser(argv, {})", b"OptionParser.convert: can not convert to type number"),
        ]
        for call, message in cases:
            with self.subTest(call=call):
                self.expect_script(
                    "try { %s; } catch (e) {\n  print('caught', e instanceof Error, e.message);\n}\n"
                    "print('after');\n" % call,
                    b"caught true " + message + b"\nafter\n")

    def test_uncaught_errors_print_where_they_were_made(self):
        self.script("inner.js", "\nread('5');\n")
        cases = [
            ("try {\n  read('5');\n} finally { print('finally'); }", b"finally\n",
             report(b"s.js", 2, b"read: invalid argument")),
            ("var saved;\ntry { include(''); } catch (e) { saved = e; }\nprint('later');\nthrow saved;",
             b"later\n", report(b"s.js", 2, b"include: empty file name")),
            ("include('inner.js');", b"", report(b"inner.js", 2, b"read: invalid argument")),
            ("function f() {\n  return new OptionParser(1, {});\n}\nf();", b"",
             report(b"s.js", 2, b"OptionParser.constructor: argument 1 must be an Array")),
            ("try { readln(1); } catch (e) {}\nvar s = '' + environment;", b"",
             report(b"s.js", 2, b"QD_API_Environ.convert: can not convert to type undefined")),
        ]
        for text, stdout, stderr in cases:
            with self.subTest(text=text):
                self.expect_script(text, stdout, stderr + EVALUATION_FAILED, 101)


    # A value whose conversion to a string throws, for the writers.
    THROWS_ON_CONVERSION = ("var bad = {toString: function () {\n"
                            "  throw new RangeError('no text for you');\n}};\n")

    def test_a_writer_fails_with_what_the_conversion_threw(self):
        """print and its siblings pass on what an argument's toString threw,
        caught as it was thrown, or reported where it was thrown, after the
        arguments before it were written; a symbol fails with the engine's
        own error."""
        thrown = b"RangeError: no text for you"
        # The blank after the first argument is written before the second.
        for writer, out, err in [("print", b"a ", b""), ("writeln", b"a ", b""),
                                 ("write", b"a ", b""), ("writeError", b"", b"a"),
                                 ("writelnError", b"", b"a")]:
            with self.subTest(writer=writer):
                self.expect_script(
                    self.THROWS_ON_CONVERSION +
                    "try { %s('a', bad, 'b'); } catch (e) {\n"
                    "  print('|caught', e instanceof RangeError, e.message);\n}\n"
                    "%s('a', bad);\n" % (writer, writer),
                    out + b"|caught true no text for you\n" + out, err + err +
                    report(b"s.js", 2, thrown) + EVALUATION_FAILED, 101)
        self.expect_script("try { print(Symbol('s')); } catch (e) { print(e); }\n",
                           b"TypeError: can't convert symbol to string\n")
        self.expect_script("print({toString: function () { throw 'plain'; }});\n", b"",
                           report(b"s.js", 1, b"uncaught exception: plain") + EVALUATION_FAILED,
                           101)

    def test_a_method_that_prints_a_value_that_throws_fails_with_it(self):
        """The same in a stored method, confined and trusted: its call fails
        with the thrown error, not with a line about the argument."""
        text = ("include(%r);\nvar s = classServer(%d);\nvar className = %r;\n"
                "storeClass(s, className, []);\n"
                "storeMethod(s, className, 'prints', 'function prints(server, a) {\\n'\n"
                "            + '  print({toString: function () { throw new RangeError(\"no text"
                " for you\"); }});\\n}\\n', [], {QD_DC_Static: 'true'});\n"
                "s.raw = false; print(failures.join('\\n'));\n"
                "var r = s.call({classname: className, methodname: 'prints', parameters: {}});\n"
                "print(reasons(r.error));\n")
        with self.class_store_server() as (port, env):
            for trust in ["0", "1"]:
                with self.subTest(trusted=trust):
                    env["QD_TRUST_STORED_METHODS"] = trust
                    self.expect_script(
                        text % (SERVER_HELPERS, port, "Printing" + trust),
                        b"\n20010:3 RangeError: no text for you, 70015:8 prints\n", env=env)

class Include(QdjsTest):
    def test_relative_names_are_found_in_the_main_script_directory(self):
        self.script("lib/lib.js", "var fromLib = 'lib';\n'value of lib';\n")
        self.script("lib/main.js", "print(include('lib.js'), fromLib);\n")
        other = tempfile.mkdtemp(prefix="qdjs-cwd-")
        try:
            self.expect([os.path.join(self.dir, "lib/main.js")], b"value of lib lib\n", cwd=other)
            self.expect(["lib/main.js"], b"value of lib lib\n")
        finally:
            shutil.rmtree(other)

    def test_absolute_names_and_failures(self):
        absolute = os.path.join(self.dir, "abs.js")
        self.script("abs.js", "var a = 1;")
        cases = [
            ("include('%s'); print(a);" % absolute, b"1\n", b""),
            ("include('missing.js');", b"", report(b"s.js", 1, b"include: could not load file missing.js")),
            ("include('');", b"", report(b"s.js", 1, b"include: empty file name")),
            ("include();", b"", report(b"s.js", 1, b"include: invalid number of arguments")),
            ("include('bad.js');", b"",
             report(b"bad.js", 1, b"SyntaxError: missing variable name:\nvar = \n....^")
             + report(b"s.js", 1, b"include: could not load file bad.js")),
            ("try { include('throws.js'); } catch (e) { print('caught', e); }", b"caught 9\n", b""),
        ]
        self.script("bad.js", "var = \n")
        self.script("throws.js", "throw 9;")
        for text, stdout, stderr in cases:
            with self.subTest(text=text):
                status = 101 if stderr else 0
                self.expect_script(text, stdout, stderr + (EVALUATION_FAILED if stderr else b""), status)


class ShellFunctions(QdjsTest):
    def test_system(self):
        self.expect_script("print(system('exit 3'));\nprint(system('exit 0'));\n", b"768\n0\n")
        self.expect_script("print('a'); system('echo hi'); print('b');", b"a\nhi\nb\n")
        self.expect_script("system();", b"",
                           report(b"s.js", 1, b"system: invalid number of arguments") + EVALUATION_FAILED, 101)

    def test_system_gives_the_wait_status(self):
        cases = [("exit 255", 255 << 8), ("kill -TERM $$", signal.SIGTERM),
                 ("kill -KILL $$", signal.SIGKILL), ("qd-no-such-command 2>/dev/null", 127 << 8)]
        for command, status in cases:
            with self.subTest(command=command):
                self.expect_script("print(system(%r));" % command, b"%d\n" % status)

    # A wrapper that starts qdjs as another program may: with some signals
    # ignored, some blocked and no core file (argv: the signals to ignore,
    # comma-separated numbers or "-", the same for the blocked ones, then
    # qdjs's command line). Python itself starts with SIGPIPE ignored, and
    # an ignored signal stays so across exec; SIGHUP and SIGQUIT, which the
    # test may have been started ignoring (nohup, a background job), are
    # at their defaults unless listed.
    STARTER = ("import os, resource, signal, sys\n"
               "numbers = lambda text: [int(n) for n in text.split(',') if n not in ('', '-')]\n"
               "for number in (signal.SIGHUP, signal.SIGQUIT):\n"
               "    signal.signal(number, signal.SIG_DFL)\n"
               "for number in numbers(sys.argv[1]):\n"
               "    signal.signal(number, signal.SIG_IGN)\n"
               "signal.pthread_sigmask(signal.SIG_BLOCK, numbers(sys.argv[2]))\n"
               "resource.setrlimit(resource.RLIMIT_CORE, (0, 0))\n"
               "os.execv(sys.argv[3], sys.argv[3:])\n")
    # The C library starts every program it spawns with its two internal
    # signals (32 and 33) ignored; each C library takes them over itself.
    INTERNAL_SIGNALS = (1 << 31) | (1 << 32)

    def started_with(self, ignored, blocked, script, **kw):
        """qdjs on the script, started with the signals ignored and blocked."""
        name = self.script("started.js", script)
        return subprocess.run([sys.executable, "-c", self.STARTER,
                               ",".join(str(int(n)) for n in ignored) or "-",
                               ",".join(str(int(n)) for n in blocked) or "-", QDJS, name],
                              capture_output=True, cwd=self.dir, timeout=WAIT, **kw)

    def test_commands_start_with_every_signal_at_its_default(self):
        """A command of system() starts as one started from a shell:
        nothing ignored (SIGPIPE and SIGXFSZ, which qdjs ignores, above all), whatever
        qdjs was started with, but for a SIGHUP that qdjs was started
        ignoring (nohup), which the command keeps ignoring. (Its signal
        mask starts empty too; the shell, dash, empties its own at its
        start, so the command cannot show it.)"""
        show = "print(system(\"sed -n 's/^SigIgn:[[:space:]]*//p' /proc/self/status\"));\n"
        everything = [signal.SIGINT, signal.SIGQUIT, signal.SIGTERM, signal.SIGUSR1,
                      signal.SIGTSTP, signal.SIGXFSZ, signal.SIGRTMIN + 2]
        cases = [([], [], 0),
                 (everything, [signal.SIGUSR2, signal.SIGTERM, signal.SIGCHLD], 0),
                 ([signal.SIGHUP] + everything, [signal.SIGUSR2], 1 << (signal.SIGHUP - 1))]
        for ignored, blocked, still_ignored in cases:
            with self.subTest(ignored=ignored, blocked=blocked):
                result = self.started_with(ignored, blocked, show)
                self.assertEqual((result.stderr, result.returncode), (b"", 0))
                shown = result.stdout.split()
                self.assertEqual(len(shown), 2, result.stdout)
                self.assertEqual(shown[1], b"0")
                self.assertEqual(int(shown[0], 16) & ~self.INTERNAL_SIGNALS, still_ignored)

    def test_a_pipeline_ends_when_its_reader_has_gone(self):
        """The producer of a pipeline ends with its reader: SIGPIPE ends an
        endless one, and a bounded one writes no error of its own."""
        for command in ["(while :; do echo y; done) 2>/dev/null | head -1",
                        "i=0; while [ $i -lt 3000 ]; do echo y; i=$((i+1)); done | head -1",
                        "yes | head -2"]:
            with self.subTest(command=command):
                lines = 2 if command.startswith("yes") else 1
                self.expect_script("print(system(%r));\nprint('after');\n" % command,
                                   b"y\n" * lines + b"0\nafter\n")

    def test_crypt_matches_the_system_crypt(self):
        keys = ["secret", "", "longer than eight characters", "caf\xe9"]
        out, err, status = self.run_qdjs([self.script(
            "c.js", "".join("print(crypt(%r, 'ab'));\n" % k for k in keys))])
        self.assertEqual((err, status), (b"", 0))
        lines = out.decode("latin-1").splitlines()
        self.assertEqual(len(lines), len(keys))
        for key, line in zip(keys, lines):
            with self.subTest(key=key):
                self.assertEqual(line, system_crypt(key, "ab"))
        self.assertEqual(lines[0], "abNANd1rDfiNc")

    def test_crypt_with_a_random_salt_and_errors(self):
        out, err, status = self.run_qdjs([self.script("c.js", "print(crypt('k'));")])
        self.assertEqual((err, status), (b"", 0))
        self.assertRegex(out.decode(), r"^[A-Za-z0-9./]{13}\n$")
        for text in ["crypt();", "crypt(1, 2, 3);"]:
            with self.subTest(text=text):
                self.expect_script(text, b"", report(b"s.js", 1, b"crypt: invalid number of arguments (key[,salt])")
                                   + EVALUATION_FAILED, 101)

    def test_timestamp(self):
        before = datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0, tzinfo=None)
        out, err, status = self.run_qdjs([self.script("t.js", "print(timestamp());")])
        after = datetime.datetime.now(datetime.timezone.utc).replace(tzinfo=None)
        self.assertEqual((err, status), (b"", 0))
        match = re.fullmatch(rb"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d)\.(0|[1-9]\d{0,5})\n", out)
        self.assertIsNotNone(match, out)
        stamp = datetime.datetime.strptime(match.group(1).decode(), "%Y/%m/%d %H:%M:%S")
        self.assertTrue(before <= stamp <= after, (before, stamp, after))

    def test_sleep_and_msleep(self):
        name = self.script("z.js", "msleep(300); sleep(0); sleep(1); print('done');")
        start = time.monotonic()
        self.expect([name], b"done\n")
        self.assertGreaterEqual(time.monotonic() - start, 1.3)
        cases = [
            ("msleep('5');", b"msleep: argument must be an integer"),
            ("sleep(0.5);", b"sleep: argument must be an integer"),
            ("msleep();", b"msleep: invalid number of arguments"),
            ("sleep(1, 2);", b"sleep: invalid number of arguments"),
        ]
        for text, message in cases:
            with self.subTest(text=text):
                self.expect_script(text, b"", report(b"s.js", 1, message) + EVALUATION_FAILED, 101)

    def test_global_names(self):
        self.expect_script(
            "print(['environment', 'argv', 'print', 'crypt', 'sleep', 'OptionParser', 'GC', 'maybeGC',"
            " 'getpass', 'setBinary', 'writeln'].map(n => typeof this[n]).join(' '));\n"
            "GC(); maybeGC(); setBinary();\n",
            b"object object function function function function function function function function function\n")


class Environment(QdjsTest):
    def env(self):
        env = {b"PATH": os.environb.get(b"PATH", b"/usr/bin:/bin"), b"HOME": b"/home/someone",
               b"QD_WITH_EQUALS": b"a=b=c", b"QD_EMPTY": b"", b"QD_LATIN": b"caf\xe9"}
        for key in (b"ASAN_OPTIONS", b"UBSAN_OPTIONS", b"LSAN_OPTIONS"):
            if key in os.environb:
                env[key] = os.environb[key]
        return env

    def test_lookups(self):
        self.expect_script(
            "print(environment.HOME, environment.QD_WITH_EQUALS, environment['QD_EMPTY'] === '');\n"
            "print(environment.QD_LATIN.length, environment.NOT_SET, environment.NOT_SET);\n"
            "environment.HOME = 'x'; print(environment.HOME, delete environment.HOME, environment.HOME);\n"
            "environment = 1; print(typeof environment);\n",
            b"/home/someone a=b=c true\n4 undefined undefined\n/home/someone false /home/someone\nobject\n",
            env=self.env())

    def test_enumeration(self):
        env = self.env()
        out, err, status = self.run_qdjs(
            [self.script("e.js", "var n = []; for (var k in environment) n.push(k + '=' + environment[k]);\n"
                                 "print(n.sort().join('\\n'));\n"
                                 "print(Object.keys(this).indexOf('environment'));\n")],
            env=env)
        self.assertEqual((err, status), (b"", 0))
        expected = sorted(key + b"=" + value for key, value in env.items())
        self.assertEqual(out.split(b"\n"), expected + [b"-1", b""])

    def test_no_conversion_to_a_primitive(self):
        convert = lambda t: b"QD_API_Environ.convert: can not convert to type " + t
        cases = [
            ("print(environment);", [convert(b"string"), b"write: invalid argument"]),
            ("var s = 'x' + environment;", [convert(b"undefined")]),
            ("var b = environment < 1;", [convert(b"number")]),
        ]
        for text, messages in cases:
            with self.subTest(text=text):
                expected = b"".join(report(b"s.js", 1, m) for m in messages)
                self.expect_script(text, b"", expected + EVALUATION_FAILED, 101, env=self.env())


class OptionParserClass(QdjsTest):
    def parse(self, script, args=()):
        out, err, status = self.run_qdjs([self.script("p.js", script)] + list(args))
        self.assertEqual((err, status), (b"", 0), out)
        return out.decode().splitlines()

    def test_prefix_matching_and_status(self):
        lines = self.parse(
            "function show(p) { return [p.option(), p.error(), p.more(), JSON.stringify(p.ambiguous())].join(' '); }\n"
            "var p = new OptionParser(['s', '-fil', 'x'], {'-file': 1, '-filter': 2});\n"
            "print(p.nextIsOption(), show(p));\n"
            "print(show(p));\n"
            "p = new OptionParser(['s', '-f', '-fi', '-nope', '-file'], {'-f': 1, '-file': 2});\n"
            "print(show(p)); print(show(p)); print(show(p)); print(show(p)); print(show(p));\n")
        # The candidates stay those of the last match; an exact match leaves
        # itself alone.
        self.assertEqual(lines, [
            'true -2 -2 true "-file -filter "',
            '-6 -6 false "-file -filter "',
            '1 0 true "-f "',
            '2 0 true "-file "',
            '-1 -1 true ""',
            '2 -1 false "-file "',
            '-6 -6 false "-file "',
        ])

    def test_parameters_and_the_end(self):
        lines = self.parse(
            "var p = new OptionParser(argv, {'-out': 3});\n"
            "print(p.option(), p.parameter(), p.error());\n"
            "print(JSON.stringify(p.parameter()), p.error(), JSON.stringify(p.parameter()), p.error(), p.more());\n",
            ["-o", "file.txt"])
        self.assertEqual(lines, ["3 file.txt 0", '"" -6 "" -6 false'])

    def test_tables_and_argument_lists(self):
        lines = self.parse(
            "var p = new OptionParser(['s'], {'-a': 1});\n"
            "print(p.error(), p.option(), p.more());\n"
            "p = new OptionParser(['s', '-a'], {'-a': 'x', '-b': 1.5, 7: 1});\n"
            "print(p.error(), p.option());\n"
            "p = new OptionParser(['s', 5, {}, '-z', null, '-neg'], {'-neg': -3, '-z': 0});\n"
            "print(p.option(), p.option(), p.option());\n"
            "p = OptionParser(['s', '-x'], {'-x': 9});\n"
            "print(p instanceof Object, p.option());\n"
            "p = new OptionParser(['s', '-q'], {'-q': 2147483648, '-qq': 4});\n"
            "print(p.option());\n"
            "p = new OptionParser(['s', ''], {'-e': 1});\n"
            "print(p.nextIsOption(), p.option());\n")
        self.assertEqual(lines, ["-4 -4 false", "-5 -5", "0 -3 -6", "true 9", "4", "false -6"])

    def test_called_without_new_it_is_an_instance(self):
        lines = self.parse(
            "var p = OptionParser(['s', '-x'], {'-x': 9}), q = new OptionParser(['s'], {});\n"
            "print(p instanceof OptionParser, q instanceof OptionParser,\n"
            "      Object.getPrototypeOf(p) === OptionParser.prototype, p.constructor === OptionParser,\n"
            "      Object.getOwnPropertyNames(p).length, p.option());\n")
        self.assertEqual(lines, ["true true true true 0 9"])

    def test_constructor_and_conversion_errors(self):
        cases = [
            ("new OptionParser(argv);", b"OptionParser.constructor: need 2 arguments"),
            ("new OptionParser(argv, {}, 1);", b"OptionParser.constructor: need 2 arguments"),
            ("new OptionParser(null, {});", b"OptionParser.constructor: argument 1 must be an Array"),
            ("new OptionParser('-a', {});", b"OptionParser.constructor: argument 1 must be an Array"),
            ("new OptionParser(argv, null);", b"OptionParser.constructor: argument 2 must be an Object"),
            ("new OptionParser(argv, 5);", b"OptionParser.constructor: argument 2 must be an Object"),
            ("var s = '' + new OptionParser(argv, {});",
             b"OptionParser.convert: can not convert to type undefined"),
            ("var n = +OptionParser(argv, {});", b"OptionParser.convert: can not convert to type number"),
            ("OptionParser.prototype.option();", b"OptionParser.option: no parser"),
        ]
        for text, message in cases:
            with self.subTest(text=text):
                self.expect_script(text, b"", report(b"s.js", 1, message) + EVALUATION_FAILED, 101)

    def test_many_parsers_are_collected(self):
        self.expect_script(
            "for (var i = 0; i < 20000; i++) { var p = new OptionParser(['s', '-a' + i], {'-a': 1}); p.option(); }\n"
            "GC(); print(p.error());\n", b"-1\n")


class Precompiled(QdjsTest):
    def encode(self, source, output):
        path = self.script(output + ".src", source)
        subprocess.run([ENCODER, os.path.join(self.dir, path), os.path.join(self.dir, output)],
                       check=True, timeout=WAIT)
        with open(os.path.join(self.dir, output), "rb") as f:
            return f.read()

    def test_a_precompiled_script_runs(self):
        encoded = self.encode("print('precompiled', 6 * 7, argv.length);\n", "pre.jsc")
        self.assertEqual(encoded[:4], b"\x01\x00\xad\xde")
        self.expect(["pre.jsc", "x"], b"precompiled 42 2\n")
        self.script("hashbang.jsc", b"#!/usr/bin/env qdjs\n" + encoded)
        self.expect(["hashbang.jsc"], b"precompiled 42 1\n")

    def test_short_or_foreign_files_are_not_taken_for_precompiled(self):
        encoded = self.encode("print('x');\n", "pre.jsc")
        flipped = bytearray(encoded)
        flipped[len(flipped) // 2] ^= 0x40
        # Three bytes of the magic word are compiled as text.
        out, err, status = self.run_qdjs([self.script("three.js", b"\x01\x00\xad")])
        self.assertEqual((out, status), (b"", 101))
        self.assertTrue(err.startswith(b"qdjs: * error in file three.js line 1: SyntaxError: illegal character"), err)
        self.assertTrue(err.endswith(COMPILATION_FAILED), err)
        cases = [
            (b"1;\n", b""),
            (encoded[:4], COMPILATION_FAILED),
            (encoded[:-1], COMPILATION_FAILED),
            (bytes(flipped), COMPILATION_FAILED),
            (b"\x01\x00\xad\xde" + b"not an encoded script at all", COMPILATION_FAILED),
        ]
        for text, stderr in cases:
            with self.subTest(text=text[:16]):
                self.expect_script(text, b"", stderr, 101 if stderr else 0)


class Memory(QdjsTest):
    GREEDY = "var keep = [];\nfor (;;) keep.push({n: keep.length, s: 'x' + keep.length});\n"

    def test_the_heap_limit_ends_a_greedy_script(self):
        name = self.script("m.js", self.GREEDY)
        self.expect(["-maxmemory", "16777216", name], b"",
                    report(b"m.js", 2, b"uncaught exception: out of memory") + EVALUATION_FAILED, 101)

    def test_a_hopeless_out_of_memory_is_reported_where_it_happened(self):
        """At the default heap: the out of memory is reported where it
        happened, also when a deep stack unwinds it frame by frame and when
        it leaves rejections unhandled that came before it. Once the deep
        stack has unwound, the rejection handler of the outermost call runs
        if a collection could free what the stack held by then (the
        collections after a failure that did not help pause for a time)."""
        out_of_memory = b"uncaught exception: out of memory"
        cases = [
            ("async function f(n) { if (n) await f(n - 1); }\n"
             "f(16000).then(function () { print('deep ok'); },\n"
             "              function (e) { print('deep fail ' + e); });\n",
             (b"", b"deep fail out of memory\n"), report(b"m.js", 1, out_of_memory)),
            ("async function f(i) { throw i; }\nvar ps = [];\n"
             "for (var i = 0; i < 40000; i++) ps.push(f(i));\n"
             "Promise.allSettled(ps).then(function (r) { print('settled ' + r.length); });\n",
             (b"",), report(b"m.js", 4, out_of_memory)),
            (self.GREEDY, (b"",), report(b"m.js", 2, out_of_memory)),
        ]
        for text, stdouts, stderr in cases:
            with self.subTest(text=text):
                name = self.script("m.js", text)
                out, err, status = self.run_qdjs([name])
                self.assertEqual((err, status), (stderr + EVALUATION_FAILED, 101), out)
                self.assertIn(out, stdouts)

    def test_a_script_goes_on_after_an_out_of_memory_it_caught(self):
        self.expect_script("var keep = [];\ntry { for (;;) keep.push({n: keep.length}); }\n"
                           "catch (e) { print('caught', e); }\nkeep = null;\n"
                           "var again = [];\nfor (var i = 0; i < 20000; i++) again.push({n: i});\n"
                           "print(again.length);\n", b"caught out of memory\n20000\n")

    # A function that fills the heap, catches the out of memory, lets go of
    # what it made and reads the failure (READS_THE_FAILURE % (its head, what
    # stands between, what takes the reading)): at once, after a call of a
    # function, or after a pause past the second in which allocations at the
    # limit fail at once.
    LETS_GO = {
        "at once": "",
        "after a call": "    pause(0);\n",
        "after a pause": "    msleep(1100);\n",
    }
    READS_THE_FAILURE = ("function pause(n) { return n; }\n"
                         "function %s {\n"
                         "    var k = [], f = null;\n"
                         "    try { for (;;) k.push({n: k.length}); } catch (e) { k = null; f = e; }\n"
                         "%s"
                         "    %s 'reads ' + String(f);\n"
                         "}\n")

    def test_a_function_goes_on_after_an_out_of_memory_it_caught(self):
        """As the same lines at the top level do, under a small heap (and
        at the default one at once): what the function let go of is freed
        before its next allocation fails (the frame the engine's own
        interpreter left behind kept its locals alive, and the function
        failed at the line of its loop)."""
        for title, between in self.LETS_GO.items():
            for options in [["-maxmemory", "4194304"]] + [[]] * (not between):
                with self.subTest(title, options=options):
                    name = self.script("f.js", self.READS_THE_FAILURE % ("reads()", between, "return")
                                       + "print(reads());\n")
                    self.expect(options + [name], b"reads out of memory\n")
        with self.subTest("the variables of a block of the top level"):
            name = self.script("b.js", "{\n    let k = [], f = null;\n"
                               "    try { for (;;) k.push({n: k.length}); } catch (e) { k = null; f = e; }\n"
                               "    print('reads ' + String(f));\n}\n")
            self.expect(["-maxmemory", "4194304", name], b"reads out of memory\n")

    def test_a_later_out_of_memory_names_its_own_line(self):
        """One caught at line 2, a collection, and one at line 7: the report
        names line 7."""
        self.expect_script("var keep = [];\n"
                           "try { for (;;) keep.push({n: keep.length}); } catch (e) { print('caught', e); }\n"
                           "keep = null;\nGC();\nprint('collected');\n"
                           "var again = [];\nfor (;;) again.push({n: again.length});\n",
                           b"caught out of memory\ncollected\n",
                           report(b"s.js", 7, b"uncaught exception: out of memory") + EVALUATION_FAILED,
                           101)

    def test_an_out_of_memory_caught_across_an_await_names_where_it_began(self):
        """A function that catches its out of memory at line 2, keeps what
        it made and fails again at line 4: the report names line 2, with an
        await between or without, and when the handler of the rejection at
        line 6 fails as well (the report named the line of the rejection)."""
        text = ("%sfunction f() {\n"
                "  var keep = []; try { for (;;) keep.push({n: keep.length}); } catch (e) { }\n"
                "  %s;\n"
                "  for (;;) keep.push({n: keep.length});\n}\n"
                "%s\n")
        handler = "f().catch(function (e) { var more = []; for (;;) more.push([e]); });"
        for head, between, call in [("", "0", "f();"), ("async ", "await 0", "f();"),
                                    ("async ", "await 0", handler)]:
            with self.subTest(head=head, call=call):
                self.expect_script(text % (head, between, call), b"",
                                   report(b"s.js", 2, b"uncaught exception: out of memory") +
                                   EVALUATION_FAILED, 101)

    def test_the_earliest_out_of_memory_rejection_is_reported(self):
        """Of the rejections left unhandled, the earliest that carries the
        out of memory is reported before a plain one that came first; once
        that one is handled, the next one that carries it."""
        prologue = ("var plain = Promise.reject('plain');\n"
                    "function exhaust() {\n"
                    "  var keep = [];\n"
                    "  try { for (;;) keep.push({n: keep.length}); } catch (e) { keep = null; return e; }\n"
                    "}\n"
                    "var failure = exhaust();\nGC();\n"
                    "var earlier = Promise.reject(failure);\n"
                    "var later = Promise.reject(failure);\n")
        out_of_memory = b"uncaught exception: out of memory"
        cases = [
            ("", report(b"s.js", 8, out_of_memory)),
            ("Promise.resolve().then(function () { earlier.catch(function () {}); });\n",
             report(b"s.js", 9, out_of_memory)),
            ("later.catch(function () {});\n", report(b"s.js", 8, out_of_memory)),
            ("earlier.catch(function () {}); later.catch(function () {});\n",
             report(b"s.js", 1, b"uncaught exception: plain")),
        ]
        for handlers, stderr in cases:
            with self.subTest(handlers=handlers):
                self.expect_script(prologue + handlers, b"", stderr + EVALUATION_FAILED, 101)

    # Scripts whose heap fills with garbage, at the default heap: each goes
    # on as the bare engine that collects before every failing allocation
    # does (its output), and a failure that comes after the garbage was
    # collected names its own line.
    FILL = ("var keep = [];\n"
            "try { for (;;) keep.push({n: keep.length, s: 'x' + keep.length}); } catch (e) { }\n"
            "keep = null;\n")
    GARBAGE = "for (var i = 0; i < 300000; i++) { var o = {i: i, s: 'q' + i}; }\n"
    # Every regular expression literal of one code unit, each evaluated
    # once and garbage at once, the way the conformance suite's test of
    # such literals does it.
    EACH_LITERAL = (
        "function Failure(message) { this.message = message || ''; }\n"
        "var assert = {\n"
        "  sameValue: function (actual, expected, message) {\n"
        "    if (actual !== expected)\n"
        "      throw new Failure(message + ' Expected SameValue((' + actual + '), (' +\n"
        "                        expected + '))');\n"
        "  }\n"
        "};\n"
        "for (var cu = 0; cu <= 0xffff; ++cu) {\n"
        "  var excluded =\n"
        "    ((cu === 0x002A) || (cu === 0x002F) || (cu === 0x005C) || (cu === 0x002B) ||\n"
        "    (cu === 0x003F) || (cu === 0x0028) || (cu === 0x0029) ||\n"
        "    (cu === 0x005B) || (cu === 0x005D) || (cu === 0x007B) ||\n"
        "    (cu === 0x007D) || (cu === 0x007C));\n"
        "  var terminator = ((cu === 0x000A) || (cu === 0x000D) || (cu === 0x2028) ||\n"
        "                    (cu === 0x2029));\n"
        "  if ((excluded || terminator) === false) {\n"
        "    var xx = String.fromCharCode(cu);\n"
        "    var pattern = eval('/' + xx + '/');\n"
        "    assert.sameValue(pattern.source, xx, 'Code unit: ' + cu.toString(16).toUpperCase());\n"
        "  }\n"
        "}\n"
        "print('done');\n")
    GARBAGE_CASES = [
        ("each literal of one code unit", EACH_LITERAL, b"done\n", None),
        ("fill, drop, garbage", FILL + GARBAGE + "print('done', i);\n", b"done 300000\n", None),
        ("fill, drop, three rounds of garbage",
         FILL + "var start = Date.now();\n"
         "for (var round = 1; round <= 3; round++) {\n"
         "  try { " + GARBAGE.strip() + " print('round ' + round + ' ok'); }\n"
         "  catch (e) { print('round ' + round + ' failed: ' + e); }\n"
         "}\n", b"round 1 ok\nround 2 ok\nround 3 ok\n", None),
        ("a call that fails, then smaller ones",
         "function build(n) {\n"
         "  var a = []; for (var i = 0; i < n; i++) a.push({i: i, s: 'b' + i}); return a.length;\n"
         "}\n"
         "try { build(1e9); } catch (e) { }\n"
         "print(build(1000));\nprint(build(2000));\n", b"1000\n2000\n", None),
        ("fill, drop, garbage, fill again",
         FILL + GARBAGE + "print('collected');\n"
         "var again = [];\nfor (;;) again.push({n: again.length, s: 'y' + again.length});\n",
         b"collected\n", 7),
    ]

    def test_garbage_is_collected_before_an_allocation_fails(self):
        for title, text, stdout, failed_at in self.GARBAGE_CASES:
            with self.subTest(title):
                name = self.script("g.js", text)
                stderr = (report(b"g.js", failed_at, b"uncaught exception: out of memory") +
                          EVALUATION_FAILED if failed_at else b"")
                self.expect([name], stdout, stderr, 101 if failed_at else 0)
                if BARE:
                    bare = subprocess.run([BARE, "-collect", name], capture_output=True,
                                          cwd=self.dir, timeout=WAIT)
                    self.assertEqual((bare.stdout, bare.returncode), (stdout, 1 if failed_at else 0),
                                     bare.stderr)

    def test_an_endless_chain_of_promise_jobs_runs_out_with_few_collections(self):
        """Each job's promise is resolved with the next one's, so the chain
        stays alive and fills the heap; its rejection then frees the heap a
        page at a time. The run ends with the out of memory where the chain
        grows, and a collection that left the heap full holds the next ones
        off: the whole run makes a few collections (-vlevel DEB_JS_GC traces
        each), where one at each page freed made it hundreds."""
        name = self.script("c.js", "var k = 0;\n"
                                   "function again() { k++; return Promise.resolve().then(again); }\n"
                                   "again();\n")
        out, err, status = self.run_qdjs(["-vlevel", "DEB_JS_GC", name])
        traced = re.compile(rb"JavaScriptContext::gc_callback\(\) (entering|leaving) GC\n")
        self.assertEqual((out, traced.sub(b"", err), status),
                         (b"", report(b"c.js", 2, b"uncaught exception: out of memory") +
                          EVALUATION_FAILED, 101))
        self.assertLess(err.count(b"entering GC\n"), 40)

    def test_a_regular_expression_made_in_each_of_many_turns(self):
        """Each garbage at once: no collection is left to the full heap (the
        bare engine runs out here too, in code where it cannot collect)."""
        self.expect_script('for (var i = 0; i < 65536; i++) eval("new RegExp(\\"a" + i + "\\")");\n'
                           "print('done', i);\n", b"done 65536\n")

    def test_the_default_heap_suffices_for_ordinary_scripts(self):
        self.expect_script("var a = []; for (var i = 0; i < 100000; i++) a.push('s' + i);\n"
                           "print(a.length, a[99999]);\n", b"100000 s99999\n")

    def test_a_heap_too_small_for_the_engine(self):
        hello = self.script("h.js", "print(1);")
        self.expect(["-maxmemory", "1000", hello], b"",
                    fatal(b"* javascript initialization error (runtime)"), 101)


class MemoryAcrossStoredMethods(QdjsTest):
    """A script's failures for want of memory around a call of a document-class
    method stored on the loopback test server, confined and trusted: the
    script's own failure goes on after the call from where it began, the
    method's failures end with the call, and what the method left is
    collected before the script's next allocation fails."""

    OUT_OF_MEMORY = b"uncaught exception: out of memory"

    def run_with_classes(self, text, cases, status=101, options=()):
        """Runs the script (text % (helpers, port, class name)) once for each
        (trusted, arguments, stdout, stderr) case against one server, with
        qdjs's options, the arguments from argv[1] on and a class of its own a
        run; the script ends with the status (after the evaluation's failure,
        unless 0)."""
        with self.class_store_server() as (port, env):
            for run, (trust, arguments, stdout, stderr) in enumerate(cases):
                with self.subTest(trusted=trust, arguments=arguments, options=options):
                    env["QD_TRUST_STORED_METHODS"] = trust
                    name = self.script("s.js", text % (SERVER_HELPERS, port, "Run%d" % run))
                    failed = EVALUATION_FAILED if status else b""
                    self.expect(list(options) + [name] + arguments, stdout, stderr + failed, status,
                                env=env)

    # A method that fills the heap, catches the out of memory, lets go of
    # what it made and hands back what it read of the failure, at once, after
    # a call of a function or after a pause (Memory.READS_THE_FAILURE, the
    # method's body argv[1]).
    METHOD_READS_THE_FAILURE = (
        "include(%r);\nvar s = classServer(%d);\nvar className = %r;\n"
        "storeClass(s, className, []);\n"
        "storeMethod(s, className, 'reads', argv[1],\n"
        "            ['(Type: string)(Name: text)(Necessity: required)(InOut: inout)'],\n"
        "            {QD_DC_Static: 'true'});\n"
        "s.raw = false; print(failures.join('\\n'));\n"
        "var r = s.call({classname: className, methodname: 'reads', parameters: {text: 'given'}});\n"
        "print(reasons(r.error) + '|' + r.parameters.text);\n")

    def test_a_method_goes_on_after_an_out_of_memory_it_caught(self):
        """The call succeeds with what the method read, confined and
        trusted, as the same lines at the script's top level go on (the
        method failed with 20010:3, the out of memory it had caught)."""
        def body(between):
            return Memory.READS_THE_FAILURE % ("reads(server, a)", between, "a.text =")
        for options, cases in ((["-maxmemory", "4194304"],
                                [(trust, body(between)) for trust in ["0", "1"]
                                 for between in Memory.LETS_GO.values()]),
                               ([], [("1", body(Memory.LETS_GO["at once"]))])):
            self.run_with_classes(self.METHOD_READS_THE_FAILURE,
                                  [(trust, [body], b"\n|reads out of memory\n", b"")
                                   for trust, body in cases],
                                  status=0, options=options)

    # The script runs out of memory at line 8 and catches it, with what
    # it keeps still filling the heap; a call of a method that returns at
    # once (or none, when argv[1] is empty), and the script runs out again at
    # line 11: the same failure, which began at line 8.
    FAILURE_IN_PROGRESS = (
        "include(%r);\nvar s = classServer(%d);\nvar className = %r;\n"
        "storeClass(s, className, []);\n"
        "storeMethod(s, className, 'echo', 'function echo(server, a) { a.text = \"back\"; }\\n',\n"
        "            [], {QD_DC_Static: 'true'}); s.raw = false; print(failures.join('\\n'));\n"
        "var keep = [];\n"
        "try { for (;;) keep.push({n: keep.length}); } catch (e) { print('caught', e); }\n"
        "if (argv[1]) s.call({classname: className, methodname: argv[1], parameters: {}});\n"
        "var more = [];\n"
        "for (;;) more.push({n: more.length});\n")

    def test_a_call_leaves_the_callers_failure_where_it_began(self):
        """The report names line 8 with the call between as without it (a
        call that ended the script's failure in progress would have the
        failure at line 11 named as a new one)."""
        stderr = report(b"s.js", 8, self.OUT_OF_MEMORY)
        self.run_with_classes(self.FAILURE_IN_PROGRESS,
                              [(trust, [method], b"\ncaught out of memory\n", stderr)
                               for trust in ["0", "1"] for method in ["", "echo"]])

    # A call of a method that runs out of memory itself, then the script's
    # own rejections: a plain one, then one with a string it wrote that
    # reads as the engine's out of memory.
    AFTER_THE_METHODS_FAILURE = (
        "include(%r);\nvar s = classServer(%d);\nvar className = %r;\n"
        "storeClass(s, className, []);\n"
        "storeMethod(s, className, 'fills', 'function fills(server, a) {\\n'\n"
        "            + '  var keep = []; for (;;) keep.push({n: keep.length});\\n}\\n',\n"
        "            [], {QD_DC_Static: 'true'}); s.raw = false; print(failures.join('\\n'));\n"
        "var r = s.call({classname: className, methodname: argv[1], parameters: {}});\n"
        "print(reasons(r.error));\n"
        "Promise.reject('plain');\n"
        "Promise.reject('out of memory');\n")

    def test_the_callers_plain_rejection_after_a_method_ran_out_of_memory(self):
        """The method's out of memory is over with its call: the earliest of
        the script's rejections is reported, the plain one."""
        stdout = b"\n20010:3 uncaught exception: out of memory, 70015:8 fills\n"
        self.run_with_classes(self.AFTER_THE_METHODS_FAILURE,
                              [(trust, ["fills"], stdout, report(b"s.js", 10, b"uncaught exception: plain"))
                               for trust in ["0", "1"]])

    # The script fills the heap with objects it keeps until an allocation
    # fails at line 13, lets go of half of them, calls the method argv[1] 20
    # times (none when it is empty) and then allocates on its own: Date's
    # first use, unless argv[2] had Date used before the heap was filled (the
    # calls' own allocations then come at the limit). The method that runs
    # out of memory fills the heap with arrays; the nested one returns that
    # method's failure as its own.
    AFTER_CALLS_THAT_RAN_OUT = (
        "include(%r);\nvar s = classServer(%d);\nvar className = %r;\n"
        "storeClass(s, className, []);\n"
        "storeMethod(s, className, 'echo', 'function echo(server, a) {}\\n', [], {QD_DC_Static: 'true'});\n"
        "storeMethod(s, className, 'fills', 'function fills(server, a) {\\n'\n"
        "            + '  var keep = []; for (;;) keep.push([keep.length]);\\n}\\n', [], {QD_DC_Static: 'true'});\n"
        "storeMethod(s, className, 'nests', 'function nests(server, a) {\\n  return server.call('\n"
        "            + '{classname: ' + JSON.stringify(className) + ', methodname: \"fills\", parameters: {}}).error;\\n}\\n',\n"
        "            [], {QD_DC_Static: 'true'}); s.raw = false; print(failures.join('\\n'));\n"
        "if (argv[2]) Date.now();\n"
        "var keep = [];\n"
        "try { for (;;) keep.push({n: keep.length}); } catch (e) { print('caught', e); }\n"
        "keep.length = keep.length >> 1;\n"
        "for (var calls = 0; argv[1] && calls < 20; calls++)\n"
        "    var r = s.call({classname: className, methodname: argv[1], parameters: {}});\n"
        "print('calls', calls);\n"
        "if (r) print(reasons(r.error));\n"
        "print(Date.now() > 0);\n")

    def test_the_callers_allocation_after_calls_that_ran_out_of_memory(self):
        """The heap the methods filled is garbage, which the script's next
        allocation at the limit collects: every call returns and the script's
        allocation after them succeeds, as with no call or calls of a method
        that returns at once (where the methods' garbage was left to the
        script's failure in progress, which had used up its collection, the
        script ran out of memory at line 13)."""
        ran_out = b"20010:3 uncaught exception: out of memory, 70015:8 fills"
        last_reasons = {"": b"", "echo": b"\n", "fills": ran_out + b"\n",
                        "nests": ran_out + b", 70015:8 nests\n"}
        self.run_with_classes(
            self.AFTER_CALLS_THAT_RAN_OUT,
            [(trust, [method, date],
              b"\ncaught out of memory\ncalls %d\n%strue\n" % (20 if method else 0,
                                                               last_reasons[method]), b"")
             for trust in ["0", "1"] for method in last_reasons for date in ["", "date"]],
            status=0)

    # The script fills the heap (with strings, which fill it fast) until an
    # allocation fails and lets go of 15% of what it made. Then ten times it
    # makes argv[1] objects (about 5% of the heap) and lets go of them, with
    # a call of the method argv[2] before each (none when it is empty), and
    # names the turns whose objects all fitted.
    NEAR_THE_LIMIT = (
        "include(%r);\nvar s = classServer(%d);\nvar className = %r;\n"
        "storeClass(s, className, []);\n"
        "storeMethod(s, className, 'echo', 'function echo(server, a) {}\\n', [], {QD_DC_Static: 'true'});\n"
        "s.raw = false; print(failures.join('\\n'));\n"
        "var size = +argv[1], method = argv[2], fitted = [];\n"
        "var keep = [];\n"
        "try { for (;;) keep.push('k' + keep.length); }\n"
        "catch (e) { keep.length = keep.length * 0.85 | 0; }\n"
        "for (var turn = 0; turn < 10; turn++) {\n"
        "  if (method) s.call({classname: className, methodname: method, parameters: {}});\n"
        "  try { var made = []; for (var i = 0; i < size; i++) made.push({i: i}); fitted.push(turn); }\n"
        "  catch (e) { }\n"
        "  made = null;\n"
        "}\n"
        "print('fitted in turns ' + fitted);\n")

    def test_a_script_near_its_limit_has_room_for_what_it_let_go_of(self):
        """Each turn's objects fit once a collection frees what the earlier
        turns and the fill let go of, at 8 and at 64 MiB, with calls between
        the turns as without (where a collection that left the heap more than
        half full held the next ones off, every turn from the third on failed
        without a collection, and so did the last print)."""
        every_turn = b"\nfitted in turns 0,1,2,3,4,5,6,7,8,9\n"
        for heap, size in [(8 << 20, "8000"), (64 << 20, "64000")]:
            cases = [("0", [size, ""], every_turn, b"")]
            cases += [(trust, [size, "echo"], every_turn, b"") for trust in ["0", "1"]]
            self.run_with_classes(self.NEAR_THE_LIMIT, cases, status=0,
                                  options=["-maxmemory", str(heap)])

    # A method that makes 50,000 objects, hangs them on an object of its
    # global (argv[1]: its Object.prototype, or the prototype of the server
    # object it is handed) and makes a promise it leaves pending. The script
    # counts the objects that fit in its heap (its room) before the first of
    # three calls and after each, and says whether the room after each is at
    # least 99% of the room before.
    KEEPS_ON_ITS_GLOBAL = (
        "include(%r);\nvar s = classServer(%d);\nvar className = %r;\n"
        "storeClass(s, className, []);\n"
        "storeMethod(s, className, 'keeps', 'function keeps(server, a) {\\n'\n"
        "            + '  var made = []; for (var i = 0; i < 50000; i++) made.push({i: i});\\n'\n"
        "            + '  ' + argv[1] + '.kept = made;\\n  new Promise(function () {});\\n}\\n',\n"
        "            [], {QD_DC_Static: 'true'});\n"
        "s.raw = false; print(failures.join('\\n'));\n"
        "function room() {\n"
        "  var r = []; try { for (;;) r.push({}); } catch (e) { }\n"
        "  var n = r.length; r = null; return n;\n}\n"
        "var before = room(), kept = [];\n"
        "for (var c = 0; c < 3; c++) {\n"
        "  var result = s.call({classname: className, methodname: 'keeps', parameters: {}});\n"
        "  if (result.error.error()) print(reasons(result.error));\n"
        "  kept.push(room() >= before * 0.99);\n}\n"
        "print('room kept ' + kept);\n")

    def test_a_method_that_hangs_what_it_made_on_its_global_leaves_it_behind(self):
        """What a method hangs on its own global, with a promise left
        pending, is garbage once the call ends: the caller's room after each
        of three calls is what it was before them (where the engine's frames
        saved for the promise's place kept the method's global, the room fell
        by a quarter)."""
        self.run_with_classes(
            self.KEEPS_ON_ITS_GLOBAL,
            [(trust, [holder], b"\nroom kept true,true,true\n", b"")
             for trust in ["0", "1"]
             for holder in ["Object.prototype", "Object.getPrototypeOf(server)"]],
            status=0)

    # The script makes the Date class it times with (made once the heap is
    # full, it would need room the full heap may not have), then fills the
    # heap with strings it keeps until an allocation fails at line 8, then
    # fails again and again for 300 ms at least, until a collection (a turn
    # of 2 ms or more) came before a failure, or 3 s have passed: the
    # failure holds the collections off for longer each time. It lets go of
    # 15% of the strings and says so. It goes 1,000 calls deep and calls the
    # method argv[1] there (none when it is empty), which has room once that
    # garbage is collected; then it fills the heap again, and each frame
    # fails to allocate in turn as it unwinds, without a safe point between.
    UNWINDING_AFTER_A_CALL = (
        "include(%r);\nvar s = classServer(%d);\nvar className = %r;\n"
        "storeClass(s, className, []);\n"
        "storeMethod(s, className, 'echo', 'function echo(server, a) {}\\n', [], {QD_DC_Static: 'true'});\n"
        "s.raw = false; print(failures.join('\\n')); var keep = [], last;\n"
        "var request = {classname: className, methodname: argv[1], parameters: {}}, made = Date.now();\n"
        "try { for (;;) keep.push('k' + keep.length); } catch (e) { }\n"
        "for (var start = Date.now(), before = start, now = start;\n"
        "     (now - start < 300 || now - before < 2) && now - start < 3000; before = now, now = Date.now())\n"
        "  try { keep.push({}); } catch (e) { }\n"
        "keep.length = keep.length * 0.85 | 0;\n"
        "print('unwinding');\n"
        "function unwind(n) {\n"
        "  try { if (n) unwind(n - 1); else if (argv[1]) s.call(request); for (;;) keep.push({n: n}); }\n"
        "  finally { last = {n: n}; }\n"
        "}\n"
        "unwind(1000);\n")

    def test_a_failure_unwinding_after_a_call_collects_once(self):
        """After the call the script's failure goes on, holding collections
        off as before it: the first allocation at the limit collects what the
        call left, and the frames after it fail at once, as without a call.
        Between the script's line and its end qdjs makes a few collections
        (-vlevel DEB_JS_GC traces each, on the same pipe), where one before
        each frame's allocation until the hold-off ran out made dozens."""
        traced = re.compile(rb"JavaScriptContext::gc_callback\(\) (entering|leaving) GC\n")
        with self.class_store_server() as (port, env):
            for run, (trust, method) in enumerate([("0", ""), ("0", "echo"), ("1", "echo")]):
                with self.subTest(trusted=trust, method=method):
                    env["QD_TRUST_STORED_METHODS"] = trust
                    name = self.script("s.js", self.UNWINDING_AFTER_A_CALL %
                                       (SERVER_HELPERS, port, "Run%d" % run))
                    result = subprocess.run(["qdjs", "-vlevel", "DEB_JS_GC", name, method],
                                            executable=QDJS, stdout=subprocess.PIPE,
                                            stderr=subprocess.STDOUT, cwd=self.dir, env=env,
                                            timeout=WAIT)
                    self.assertEqual((traced.sub(b"", result.stdout), result.returncode),
                                     (b"\nunwinding\n" + report(b"s.js", 8, self.OUT_OF_MEMORY) +
                                      EVALUATION_FAILED, 101))
                    after = result.stdout.partition(b"unwinding\n")[2]
                    self.assertLess(after.count(b"entering GC\n"), 6)


class PartFilesAroundACall(QdjsTest):
    """The parts over 10,240 bytes of a multipart body that a stored method
    splits are files of the temporary folder with a descriptor each: what a
    call made of them is given back when it ends, and no end of qdjs leaves
    one behind."""

    # A body of argv[1] parts of 11,000 bytes each.
    BODY = ("var piece = new Array(11001).join('x'), body = '';\n"
            "for (var i = 0; i < +argv[1]; i++) body += '--B\\r\\nPart: ' + i + '\\r\\n\\r\\n'"
            " + piece + '\\r\\n';\nbody += '--B--\\r\\n';\n")
    # The method splits it and says how many parts it got; with argv[2] it
    # hangs them on its Object.prototype and makes a promise it leaves
    # pending as well. The script waits for a line before the call and
    # after it, so that the test can count its descriptors there.
    SPLITS_IN_A_CALL = (
        "include(%r);\nvar s = classServer(%d);\nvar className = %r;\n"
        "storeClass(s, className, []);\n"
        "storeMethod(s, className, 'splits', 'function splits(server, a) {\\n'\n"
        "            + 'var split = new QD_API_Content(a.body).multipart({boundary: \"--B\"});\\n'\n"
        "            + (argv[2] ? 'Object.prototype.kept = split; new Promise(function () {});\\n' : '')\n"
        "            + 'a.body = split.contentpairs.length + \" \" + split.error.error();\\n}\\n',\n"
        "            ['(Type: string)(Name: body)(Necessity: required)(InOut: inout)'],\n"
        "            {QD_DC_Static: 'true'});\n"
        "s.raw = false; print(failures.join('\\n'));\n" + BODY +
        "print('before'); readln();\n"
        "var r = s.call({classname: className, methodname: 'splits', parameters: {body: body}});\n"
        "print(reasons(r.error) + '|' + r.parameters.body); readln();\n")

    @staticmethod
    def descriptors(pid):
        """The targets of the process's descriptors, by number."""
        fds = "/proc/%d/fd" % pid
        targets = {}
        for fd in os.listdir(fds):
            try:
                targets[fd] = os.readlink(os.path.join(fds, fd))
            except OSError:
                pass  # closed meanwhile
        return targets

    @staticmethod
    def part_files(targets):
        return sorted(t for t in targets.values()
                      if os.path.basename(t).startswith("qdpart"))

    def start(self, args, env):
        return subprocess.Popen(["qdjs"] + args, executable=QDJS, stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=self.dir,
                                env=env)

    def test_a_call_gives_back_the_descriptors_and_files_of_its_parts(self):
        """The caller's descriptors after a call that split 150 parts are
        those it had before the call, none of them a part file, confined and
        trusted, with the parts dropped or hung on the method's global with a
        promise (where they stayed with the caller until its next full
        collection, or for good)."""
        with self.class_store_server() as (port, env):
            for run, (trust, keep) in enumerate([(t, k) for t in "01" for k in ["", "keep"]]):
                with self.subTest(trusted=trust, keep=keep):
                    env["QD_TRUST_STORED_METHODS"] = trust
                    name = self.script("s.js", self.SPLITS_IN_A_CALL %
                                       (SERVER_HELPERS, port, "Splits%d" % run))
                    with self.start([name, "150", keep], env) as qdjs:
                        self.assertEqual(qdjs.stdout.readline(), b"\n")
                        self.assertEqual(qdjs.stdout.readline(), b"before\n")
                        before = self.descriptors(qdjs.pid)
                        qdjs.stdin.write(b"\n")
                        qdjs.stdin.flush()
                        self.assertEqual(qdjs.stdout.readline(), b"|150 false\n")
                        after = self.descriptors(qdjs.pid)
                        qdjs.stdin.write(b"\n")
                        qdjs.stdin.flush()
                        out, err = qdjs.communicate(timeout=WAIT)
                    self.assertEqual((out, err, qdjs.returncode), (b"", b"", 0))
                    self.assertEqual((len(after), self.part_files(after)), (len(before), []))

    def test_a_split_that_ran_out_of_descriptors_leaves_the_caller_its_own(self):
        """Under a limit of 96 descriptors a method's split of 150 parts ends
        with an error, and the caller opens 40 files after the call (where
        the parts kept what the split got until the caller's next full
        collection, and the caller's opens failed)."""
        text = ("include(%r);\nvar s = classServer(%d);\nvar className = %r;\n"
                "storeClass(s, className, []);\n"
                "storeMethod(s, className, 'splits', 'function splits(server, a) {\\n'\n"
                "            + 'var split = new QD_API_Content(a.body).multipart({boundary: \"--B\"});\\n'\n"
                "            + 'a.body = String(split.error.error());\\n}\\n',\n"
                "            ['(Type: string)(Name: body)(Necessity: required)(InOut: inout)'],\n"
                "            {QD_DC_Static: 'true'});\n"
                "s.raw = false; print(failures.join('\\n'));\n" + self.BODY +
                "var r = s.call({classname: className, methodname: 'splits', parameters: {body: body}});\n"
                "print(reasons(r.error) + '|' + r.parameters.body);\n"
                "var opened = [];\n"
                "for (var i = 0; i < 40; i++) opened.push(new File('f' + i).open('w'));\n"
                "print(opened.indexOf(false));\n")
        if checks_dynamic_types():
            self.skipTest("the sanitizer's check of an object's type opens a pipe, which "
                          "the exhausted descriptors refuse: it reports every object as bad")
        hard = resource.getrlimit(resource.RLIMIT_NOFILE)[1]

        def few_descriptors():
            resource.setrlimit(resource.RLIMIT_NOFILE, (96, hard))

        with self.class_store_server() as (port, env):
            for run, trust in enumerate("01"):
                with self.subTest(trusted=trust):
                    env["QD_TRUST_STORED_METHODS"] = trust
                    name = self.script("s.js", text % (SERVER_HELPERS, port, "Few%d" % run))
                    result = subprocess.run(["qdjs", name, "150"], executable=QDJS,
                                            capture_output=True, cwd=self.dir, env=env,
                                            preexec_fn=few_descriptors, timeout=WAIT)
                    self.assertEqual((result.stdout, result.stderr, result.returncode),
                                     (b"\n|true\n-1\n", b"", 0))

    def test_no_end_of_qdjs_leaves_a_part_file_behind(self):
        """A script that holds parts and ends by exit() (as off its end)
        leaves none of their files in the temporary folder: each is removed
        once it is open, while the script still reads it whole."""
        text = (self.BODY +
                "var split = new QD_API_Content(body).multipart({boundary: '--B'});\n"
                "print(split.contentpairs.length); readln();\n"
                "var first = split.contentpairs[0].content, n = 0, got;\n"
                "while ((got = first.read(4096)).length) n += got.length;\n"
                "print(n);\nif (argv[2]) exit(3);\n")
        env = dict(os.environ, HOME=self.dir, TZ="UTC", LC_ALL="C")
        for ending, status in [("exit", 3), ("", 0)]:
            with self.subTest(ending=ending):
                name = self.script("s.js", text)
                with self.start([name, "5", ending], env) as qdjs:
                    self.assertEqual(qdjs.stdout.readline(), b"5\n")
                    held = self.part_files(self.descriptors(qdjs.pid))
                    qdjs.stdin.write(b"\n")
                    qdjs.stdin.flush()
                    out, err = qdjs.communicate(timeout=WAIT)
                self.assertEqual((out, err, qdjs.returncode), (b"11000\n", b"", status))
                self.assertEqual(len(held), 5)
                names = [t[:-len(" (deleted)")] if t.endswith(" (deleted)") else t for t in held]
                self.assertEqual([n for n in names if os.path.exists(n)], [])
                self.assertEqual(held, [n + " (deleted)" for n in names])


class MessageTexts(QdjsTest):
    """Reasons read as sentences from the message file beside the program."""

    REFUSED_INSERT = (
        "var s = new QD_API_Server({host: '127.0.0.1', port: %d});\n"
        "var o = new QD_API_Object();\n"
        "o.Name = 'x';\n"
        "var r = s.insertDocument({object: o, parentidentifier: 'p'});\n"
        "for (var i = 0; i < r.error.length; ++i) print(r.error[i].description('en'));\n")

    def dead_port(self):
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            return s.getsockname()[1]

    def environment(self, **settings):
        env = {k: v for k, v in os.environ.items() if k != "QD_MESSAGE_DIR"}
        env.update(HOME=self.dir, TZ="UTC", LC_ALL="C", **settings)
        return env

    def test_a_refused_insert_says_what_went_wrong(self):
        name = self.script("s.js", self.REFUSED_INSERT % self.dead_port())
        out, err, status = self.run_qdjs([name], env=self.environment())
        self.assertEqual(status, 0, err)
        self.assertIn(b"Server not responding", out)
        self.assertNotIn(b"No resource available", out)

    COMPLETE_INSERT = (
        "var s = new QD_API_Server({host: '127.0.0.1', port: %d});\n"
        "var o = new QD_API_Object();\n"
        "o.Name = 'x';\n"
        "o.Title = 'en:x';\n"
        "o.DocumentType = 'text';\n"
        "o.MimeType = 'text/plain';\n"
        "var r = s.insertDocument({object: o, parentidentifier: 'a',\n"
        "                          content: new QD_API_Content('hello')});\n"
        "for (var i = 0; i < r.error.length; ++i) print(r.error[i].description('en'));\n")

    def test_an_insert_the_server_refuses_names_the_reason(self):
        # The loopback server answers every insert request (message type
        # 32) with code 13: the destination is no collection.
        with subprocess.Popen([sys.executable, TEST_SERVER, "--lifetime", "60", "native",
                               "--dcache", "--type-error", "32=13"],
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE) as server:
            port = int(server.stdout.readline())
            name = self.script("s.js", self.COMPLETE_INSERT % port)
            out, err, status = self.run_qdjs([name], env=self.environment())
            server.stdin.close()
        self.assertEqual((out, err, status), (b"Destination is not a collection \n", b"", 0))

    def test_the_setting_points_at_other_texts(self):
        own = os.path.join(self.dir, "texts")
        os.makedirs(own)
        with open(os.path.join(own, "qdresource.en"), "w") as f:
            f.write("1 7 nobody answered on port %x\n")
        name = self.script("s.js", self.REFUSED_INSERT % self.dead_port())
        out, err, status = self.run_qdjs([name], env=self.environment(QD_MESSAGE_DIR=own))
        self.assertEqual(status, 0, err)
        self.assertIn(b"nobody answered on port", out)
        self.assertTrue(os.path.exists(os.path.join(own, "qdresource.en.db")))


class ServerReasons(QdjsTest):
    """The reason a QD_API_Server gives a script for a peer that is no
    server of its protocol keeps its code and names in its quote the host,
    the port and what was met, over both protocols; a QDTP server's first
    call is bounded as the native opening is."""

    SSH = b"SSH-2.0-OpenSSH_9.2p1 Debian-2\r\n"
    SMTP = b"220 mail.example.org ESMTP Postfix\r\n"
    SCRIPT = (
        "function show(what, s) {\n"
        "    var r = s.object({objectidentifier: 'index.html'});\n"
        "    for (var i = 0; i < r.error.length; ++i)\n"
        "        print(what + ' ' + r.error[i].source + ':' + r.error[i].code + ' ' +\n"
        "              r.error[i].description('en'));\n"
        "}\n"
        "var peers = %s;\n"
        "for (var i = 0; i < peers.length; ++i) {\n"
        "    var p = peers[i];\n"
        "    if (p.native)\n"
        "        show('native ' + p.name, new QD_API_Server({host: '127.0.0.1', port: p.port}));\n"
        "    show('qdtp ' + p.name, p.proxy\n"
        "        ? new QD_API_Server({host: 'docs.example.org', port: 80, protocol: 'QDTP',\n"
        "                             proxyhost: '127.0.0.1', proxyport: p.port})\n"
        "        : new QD_API_Server({host: '127.0.0.1', port: p.port, protocol: 'QDTP'}));\n"
        "}\n")

    @contextlib.contextmanager
    def peer(self, greeting, every=None):
        """A peer on a free port that sends greeting (nothing when None) to
        each connection as it accepts it, a byte every `every` seconds when
        given, and then reads until the close, each connection on a thread of
        its own."""
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(8)
        taken = []

        def talk(connection):
            try:
                if greeting and every:
                    for i in range(len(greeting)):
                        time.sleep(every)
                        connection.sendall(greeting[i:i + 1])
                elif greeting:
                    connection.sendall(greeting)
                while connection.recv(65536):
                    pass
            except OSError:
                pass

        def serve():
            while True:
                try:
                    connection, _ = listener.accept()
                except OSError:
                    return
                taken.append(connection)
                threading.Thread(target=talk, args=(connection,), daemon=True).start()

        thread = threading.Thread(target=serve, daemon=True)
        thread.start()
        try:
            yield listener.getsockname()[1]
        finally:
            listener.shutdown(socket.SHUT_RDWR)
            listener.close()
            for connection in taken:
                connection.close()
            thread.join(WAIT)

    def environment(self):
        env = {k: v for k, v in os.environ.items() if k != "QD_MESSAGE_DIR"}
        env.update(HOME=self.dir, TZ="UTC", LC_ALL="C", QD_IDLE_TIMEOUT="2")
        return env

    def test_each_peer_is_named_with_what_it_met(self):
        with contextlib.ExitStack() as stack:
            ssh = stack.enter_context(self.peer(self.SSH))
            smtp = stack.enter_context(self.peer(self.SMTP))
            silent = stack.enter_context(self.peer(None))
            with socket.socket() as s:
                s.bind(("127.0.0.1", 0))
                dead = s.getsockname()[1]
            peers = [("dead", dead, True, False), ("ssh", ssh, True, False),
                     ("smtp", smtp, True, False), ("silent", silent, False, False),
                     ("silent-proxy", silent, False, True), ("smtp-proxy", smtp, False, True)]
            listed = ", ".join("{name: '%s', port: %d, native: %s, proxy: %s}"
                               % (name, port, "true" if native else "false",
                                  "true" if proxy else "false")
                               for name, port, native, proxy in peers)
            name = self.script("s.js", self.SCRIPT % ("[" + listed + "]"))
            out, err, status = self.run_qdjs([name], env=self.environment())
        self.assertEqual((err, status), (b"", 0), out)

        def at(port):
            return "127.0.0.1 port %d" % port
        silent_text = " gave no answer to QDTP within 2 s: "
        expected = [
            "native dead 1:7 Server not responding the connection to %s was refused: nothing "
            "listens there" % at(dead),
            "qdtp dead 10003:11 Connect failed: no connection to 127.0.0.1, port %d" % dead,
            "native ssh 1:7 Server not responding the peer at %s does not speak the native "
            "protocol: it answered \"SSH-2.0-OpenSSH_9.2p1 De\"" % at(ssh),
            "qdtp ssh 10003:13 The HTTP reply head ended early or is malformed: the peer at %s "
            "does not speak HTTP: it answered \"SSH-2.0-OpenSSH_9.2p1 De\"" % at(ssh),
            "native smtp 1:7 Server not responding the peer at %s does not speak the native "
            "protocol: it answered \"220 mail.example.org ESM\"" % at(smtp),
            "qdtp smtp 10003:13 The HTTP reply head ended early or is malformed: the peer at %s "
            "does not speak HTTP: it answered \"220 mail.example.org ESM\"" % at(smtp),
            "qdtp silent 10003:21 The server's reply timed out: the server at %s%sit is silent, "
            "or it is no HTTP server" % (at(silent), silent_text),
            "qdtp silent-proxy 10003:21 The server's reply timed out: the proxy at %s (on the way "
            "to the server at docs.example.org port 80)%sit is silent, or no HTTP proxy, or it "
            "waits for a silent server" % (at(silent), silent_text),
            "qdtp smtp-proxy 10003:13 The HTTP reply head ended early or is malformed: the proxy "
            "at %s does not speak HTTP: it answered \"220 mail.example.org ESM\"" % at(smtp),
        ]
        self.assertEqual(out.decode("latin-1").splitlines(), expected)

    NATIVE_SCRIPT = (
        "var ports = %s;\n"
        "for (var i = 0; i < ports.length; ++i) {\n"
        "    var s = new QD_API_Server({host: '127.0.0.1', port: ports[i]});\n"
        "    var r = s.object({objectidentifier: 'index.html'});\n"
        "    for (var e = 0; e < r.error.length; ++e)\n"
        "        print(r.error[e].source + ':' + r.error[e].code + ' ' +\n"
        "              r.error[e].description('en'));\n"
        "}\n")

    def test_a_greeting_that_begins_with_a_letter_of_the_native_protocol_is_foreign(self):
        # "T" is the native mode letter of binary mode, "F" that of text mode:
        # the quote once lost the "T", and an "F" line was taken as a server
        # agreeing to text mode, which then timed out.
        greetings = [b"TELNET ready", b"FOO bar"]
        with contextlib.ExitStack() as stack:
            ports = [stack.enter_context(self.peer(g + b"\r\n")) for g in greetings]
            name = self.script("s.js", self.NATIVE_SCRIPT % ports)
            env = self.environment()
            del env["QD_IDLE_TIMEOUT"]
            out, err, status = self.run_qdjs([name], env=env)
        self.assertEqual((err, status), (b"", 0), out)
        self.assertEqual(out.decode("latin-1").splitlines(), [
            "1:7 Server not responding the peer at 127.0.0.1 port %d does not speak the native "
            "protocol: it answered \"%s\"" % (port, greeting.decode())
            for port, greeting in zip(ports, greetings)])

    LATER_SCRIPT = (
        "var s = new QD_API_Server({host: '127.0.0.1', port: %d});\n"
        "for (var n = 0; n < 6; ++n) {\n"
        "    var r = s.object({objectidentifier: '/'});\n"
        "    print(r.error.error() ? r.error[0].source + ':' + r.error[0].code + ' ' +\n"
        "                            r.error[0].description('en') : 'ok');\n"
        "}\n")

    def test_a_server_lost_after_the_opening_is_named_with_how(self):
        # The native server answers the opening and a few requests, then
        # closes the connection or falls silent.
        for fault, how in [("close-after=5", "ended the connection"),
                           ("silent-after=5", "sent nothing for 2 s (QD_IDLE_TIMEOUT)")]:
            with self.subTest(fault=fault), subprocess.Popen(
                    [sys.executable, TEST_SERVER, "native", "--shared-store", "--fault", fault],
                    stdin=subprocess.PIPE, stdout=subprocess.PIPE) as server:
                try:
                    port = int(server.stdout.readline())
                    name = self.script("s.js", self.LATER_SCRIPT % port)
                    out, err, status = self.run_qdjs([name], env=self.environment())
                finally:
                    server.stdin.close()
                self.assertEqual(status, 0, err)
                lines = out.decode("latin-1").splitlines()
                lost = "1:7 Server not responding the server at 127.0.0.1 port %d %s" % (port, how)
                # Every call after the loss says where and how.
                self.assertIn(lost, lines)
                first = lines.index(lost)
                self.assertEqual(lines[first:], [lost] * (len(lines) - first), out)
                self.assertEqual(lines[:first], ["ok"] * first, out)


    def run_peers(self, peers):
        """The script's lines for peers (name, port, proxy), QDTP only."""
        listed = ", ".join("{name: '%s', port: %d, native: false, proxy: %s}"
                           % (name, port, "true" if proxy else "false")
                           for name, port, proxy in peers)
        name = self.script("s.js", self.SCRIPT % ("[" + listed + "]"))
        out, err, status = self.run_qdjs([name], env=self.environment())
        self.assertEqual((err, status), (b"", 0), out)
        return out.decode("latin-1").splitlines()

    def test_a_first_reply_head_that_stops_or_trickles_is_bounded(self):
        # The whole head of the first reply is bounded by the opening's 2 s,
        # not each read by QD_IDLE_TIMEOUT: a byte and silence, or a byte
        # every half second, is given up then, naming the proxy through one.
        head = b"HTTP/1.0 200 OK\r\nContent-length: 0\r\n\r\n"
        with contextlib.ExitStack() as stack:
            byte = stack.enter_context(self.peer(b"H"))
            trickle = stack.enter_context(self.peer(head, every=0.5))
            began = time.monotonic()
            lines = self.run_peers([("byte", byte, False), ("byte-proxy", byte, True),
                                    ("trickle", trickle, False),
                                    ("trickle-proxy", trickle, True)])
            took = time.monotonic() - began
        late = " The server's reply timed out: "
        server = "the server at 127.0.0.1 port %d" % byte
        proxy = "the proxy at 127.0.0.1 port %d (on the way to the server at " \
                "docs.example.org port 80)" % byte
        whole = " gave no whole answer to QDTP within 2 s: only "
        self.assertEqual(lines[:2], [
            "qdtp byte 10003:21" + late + server + whole + "1 byte of its reply head came",
            "qdtp byte-proxy 10003:21" + late + proxy + whole + "1 byte of its reply head came",
        ])
        trickled = r" gave no whole answer to QDTP within 2 s: only [1-9]\d* bytes? of its " \
                   r"reply head came$"
        self.assertEqual(len(lines), 4, lines)
        self.assertRegex(lines[2], "^qdtp trickle 10003:21" + re.escape(
            late + "the server at 127.0.0.1 port %d" % trickle) + trickled)
        self.assertRegex(lines[3], "^qdtp trickle-proxy 10003:21" + re.escape(
            late + "the proxy at 127.0.0.1 port %d (on the way to the server at "
            "docs.example.org port 80)" % trickle) + trickled)
        # Four openings of 2 s each, not a wait of the trickle's whole head.
        self.assertLess(took, 20)

    def test_a_proxy_error_status_is_quoted_with_its_phrase(self):
        # A 407 comes from the proxy, which asks for credentials of its own;
        # every error status is quoted with the reply's reason phrase.
        with contextlib.ExitStack() as stack:
            auth = stack.enter_context(self.peer(
                b"HTTP/1.0 407 Proxy Authentication Required\r\nContent-length: 0\r\n\r\n"))
            gateway = stack.enter_context(self.peer(
                b"HTTP/1.0 502 Bad Gateway\r\nContent-length: 0\r\n\r\n"))
            lines = self.run_peers([("auth-proxy", auth, True), ("gateway-proxy", gateway, True)])
        status = "10003:14 The HTTP reply has an error status: "
        self.assertEqual(lines, [
            "qdtp auth-proxy " + status + "407 Proxy Authentication Required: the proxy at "
            "127.0.0.1 port %d asks for proxy credentials, which this client does not send" % auth,
            "qdtp gateway-proxy " + status + "502 Bad Gateway: the proxy at 127.0.0.1 port %d "
            "could not reach the server at docs.example.org port 80" % gateway,
        ])

    STATUS_SCRIPT = (
        "var peers = %s;\n"
        "for (var i = 0; i < peers.length; ++i) {\n"
        "    var p = peers[i];\n"
        "    var s = p.proxy\n"
        "        ? new QD_API_Server({host: 'docs.example.org', port: 80, protocol: 'QDTP',\n"
        "                             proxyhost: '127.0.0.1', proxyport: p.port})\n"
        "        : new QD_API_Server({host: '127.0.0.1', port: p.port, protocol: 'QDTP'});\n"
        "    var e = s.object({objectidentifier: 'index.html'}).error;\n"
        "    var last = e[e.length - 1];\n"
        "    print(p.name + ' ' + last.source + ':' + last.code + ' [' + last.quote + '] [' +\n"
        "          last.file + '] ' + (last.quote == p.expected ? 'matches' : 'differs'));\n"
        "}\n")

    def test_an_error_status_quote_is_the_status_code_as_received(self):
        # A script compares reason 14's quote with the status code; the
        # reason phrase, and a proxy's words, are in its file field. The
        # quote once held the phrase too ("500 Internal Server Error"), and
        # a comparison with "500" stopped matching.
        faults = [("plain", "status=500", False, "500"),
                  ("phrase", "status=500", False, "500"),
                  ("gateway-proxy", "status=502", True, "502"),
                  ("timeout-proxy", "status=504", True, "504"),
                  ("auth", "status=407", False, "407")]
        with contextlib.ExitStack() as stack:
            ports = {}
            for name, fault, proxy, _ in faults:
                extra = ["phrase=" + b"Internal Error".hex()] if name == "phrase" else []
                ports[name] = stack.enter_context(self.status_server([fault] + extra))
            listed = ", ".join("{name: '%s', port: %d, proxy: %s, expected: '%s'}"
                               % (name, ports[name], "true" if proxy else "false", expected)
                               for name, _, proxy, expected in faults)
            script = self.script("s.js", self.STATUS_SCRIPT % ("[" + listed + "]"))
            out, err, status = self.run_qdjs([script], env=self.environment())
        self.assertEqual((err, status), (b"", 0), out)
        unreached = "the proxy at 127.0.0.1 port %d could not reach the server at " \
                    "docs.example.org port 80"
        self.assertEqual(out.decode("latin-1").splitlines(), [
            "plain 10003:14 [500] [500 Internal Server Error] matches",
            "phrase 10003:14 [500] [500 Internal Error] matches",
            "gateway-proxy 10003:14 [502] [502 Bad Gateway: %s] matches"
            % (unreached % ports["gateway-proxy"]),
            "timeout-proxy 10003:14 [504] [504 Gateway Timeout: %s] matches"
            % (unreached % ports["timeout-proxy"]),
            "auth 10003:14 [407] [407 Proxy Authentication Required: the peer at 127.0.0.1 "
            "port %d asks for proxy credentials, which this client does not send] matches"
            % ports["auth"],
        ])

    @contextlib.contextmanager
    def status_server(self, faults):
        """A QDTP test server on a free port with the faults; its port."""
        args = [sys.executable, TEST_SERVER, "--lifetime", "60", "qdtp"]
        for fault in faults:
            args += ["--fault", fault]
        with subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE) as server:
            try:
                yield int(server.stdout.readline())
            finally:
                server.stdin.close()


    @contextlib.contextmanager
    def breaking_server(self, fault):
        """A QDTP test server on a free port that breaks a reply as the fault
        says; its port."""
        with subprocess.Popen([sys.executable, TEST_SERVER, "--lifetime", "60", "qdtp",
                               "--fault", fault],
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE) as server:
            try:
                yield int(server.stdout.readline())
            finally:
                server.stdin.close()

    def test_a_connection_lost_after_the_first_reply_names_the_peer(self):
        # The call's request is the connection's second; its reply breaks off
        # in the head or the body. The quote names the peer that closed or
        # reset the connection, through a proxy the proxy on the way to the
        # server: it once said "the server closed the connection" for either,
        # and named nobody for a reset.
        faults = [("cut-body", "cut-body=2:3", False), ("cut-body-proxy", "cut-body=2:3", True),
                  ("reset-head-proxy", "reset-head=2:0", True), ("cut-head", "cut-head=2:5", False)]
        with contextlib.ExitStack() as stack:
            peers = [(name, stack.enter_context(self.breaking_server(fault)), proxy)
                     for name, fault, proxy in faults]
            lines = self.run_peers(peers)
        ports = {name: port for name, port, _ in peers}

        def peer(name):
            if name.endswith("-proxy"):
                return ("the proxy at 127.0.0.1 port %d on the way to the server at "
                        "docs.example.org port 80" % ports[name])
            return "the server at 127.0.0.1 port %d" % ports[name]
        broke = "10003:20 The HTTP reply broke off before its end: "
        head = "10003:13 The HTTP reply head ended early or is malformed: "
        expected = [
            "qdtp cut-body " + broke + peer("cut-body") +
            " closed the connection after 3 of ",
            "qdtp cut-body-proxy " + broke + peer("cut-body-proxy") +
            " closed the connection after 3 of ",
            "qdtp reset-head-proxy " + head + "Connection reset by peer, after 0 bytes of the "
            "reply head from " + peer("reset-head-proxy"),
            "qdtp cut-head " + head + peer("cut-head") +
            " closed the connection after 5 bytes of the reply head",
        ]
        for start in expected:
            found = [line for line in lines if line.startswith(start)]
            self.assertEqual(len(found), 1, (start, lines))
            if start.endswith(" of "):
                self.assertRegex(found[0][len(start):], r"^\d+ bytes of the reply body$")
            else:
                self.assertEqual(found[0], start)


class CollectionCycles(QdjsTest):
    """Recursive remove, lock and unlock against the loopback server (one
    shared store) where two collections hold each other."""

    PREAMBLE = (
        "var S = new QD_API_Server({host: '127.0.0.1', port: %d});\n"
        "function show(what, r) {\n"
        "    var out = [];\n"
        "    for (var i = 0; i < r.error.length; ++i) {\n"
        "        var e = r.error[i];\n"
        "        if (e.type != 2) out.push(e.type + ' ' + e.source + ':' + e.code + ' ' + e.quote);\n"
        "    }\n"
        "    print(what + ': ' + (r.error.error() ? 'failed' : 'ok') +\n"
        "          (out.length ? ' [' + out.join('; ') + ']' : ''));\n"
        "}\n"
        "function collection(name, parent) {\n"
        "    var o = new QD_API_Object();\n"
        "    o.Name = name;\n"
        "    o.Title = 'en:' + name;\n"
        "    show('insert ' + name, S.insertCollection({object: o, parentidentifier: parent}));\n"
        "}\n"
        "function names(r) {\n"
        "    var out = [];\n"
        "    for (var i = 0; i < r.objects.length; ++i) out.push(r.objects[i].Name);\n"
        "    return out.sort().join(',');\n"
        "}\n"
        "function where(name) {\n"
        "    print(name + ' in [' + names(S.parents({objectidentifier: name})) + '] holds [' +\n"
        "          names(S.children({objectidentifier: name})) + ']');\n"
        "}\n"
        "collection('cx', '/');\n"
        "collection('cy', 'cx');\n"
        "show('link', S.link({objectidentifier: 'cx', destinationparentidentifier: 'cy'}));\n")

    def run_against_server(self, script):
        with subprocess.Popen([sys.executable, TEST_SERVER, "--lifetime", "120", "native",
                               "--shared-store", "--dcache"],
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE) as server:
            try:
                port = int(server.stdout.readline())
                name = self.script("s.js", self.PREAMBLE % port + script)
                env = {k: v for k, v in os.environ.items() if k != "QD_MESSAGE_DIR"}
                env.update(HOME=self.dir, TZ="UTC", LC_ALL="C")
                out, err, status = self.run_qdjs([name], env=env)
            finally:
                server.stdin.close()
        self.assertEqual((err, status), (b"", 0), out)
        return out.decode("latin-1")

    @staticmethod
    def met_again(name):
        # The warning names the collection: its title, name and global id.
        return re.compile(r"1 20000:14 %s %s 0x7f000001 0x[0-9a-f]{8}" % (name, name))

    def test_remove_from_the_only_parent_along_the_cycle(self):
        out = self.run_against_server(
            "show('remove from /', S.remove({objectidentifier: 'cx', parentidentifier: '/'}));\n"
            "where('cx'); where('cy');\n"
            "show('remove', S.remove({objectidentifier: 'cx', parentidentifier: 'cy',\n"
            "                         recursive: true}));\n"
            "where('cx'); where('cy');\n"
            "print('done');\n")
        lines = out.splitlines()
        self.assertEqual(lines[:6], ["insert cx: ok", "insert cy: ok", "link: ok",
                                     "remove from /: ok", "cx in [cy] holds [cy]",
                                     "cy in [cx] holds [cx]"], out)
        # The walk ends: cx is met again below cy, reported once; both leave
        # the collection the walk came from.
        self.assertRegex(lines[6], r"^remove: ok \[[^;]*\]$")
        self.assertRegex(lines[6], self.met_again("cx"))
        self.assertEqual(lines[7:], ["cx in [] holds []", "cy in [] holds []", "done"], out)

    def test_lock_and_unlock_of_the_tree(self):
        out = self.run_against_server(
            "show('lock', S.lock({objectidentifier: 'cx', mode: 1}));\n"
            "show('unlock', S.unlock({objectidentifier: 'cx', mode: 1}));\n"
            "show('lock cy', S.lock({objectidentifier: 'cy', mode: 1}));\n"
            "print('done');\n")
        lines = out.splitlines()
        self.assertEqual(len(lines), 7, out)
        for line, operation, name in zip(lines[3:6], ["lock", "unlock", "lock cy"],
                                         ["cx", "cx", "cy"]):
            self.assertRegex(line, r"^%s: ok \[[^;]*\]$" % operation)
            self.assertRegex(line, self.met_again(name))
        self.assertEqual(lines[6], "done")


class ListUploadExample(QdjsTest):
    """examples/list_upload.js, which the upload demonstration runs to show
    what arrived: it lists the tree, or names why it could not and ends 1."""

    EXAMPLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..",
                           "examples", "list_upload.js")

    FILL = (
        "var s = new QD_API_Server({host: '127.0.0.1', port: %d});\n"
        "function object(name, type) {\n"
        "    var o = new QD_API_Object();\n"
        "    o.Name = name;\n"
        "    o.Title = 'en:' + name;\n"
        "    if (type) { o.DocumentType = type; o.MimeType = 'text/plain'; }\n"
        "    return o;\n"
        "}\n"
        "function check(r) { if (r.error.error()) print(r.error[0].description('en')); }\n"
        "check(s.insertCollection({object: object('c'), parentidentifier: '/'}));\n"
        "check(s.insertDocument({object: object('d.txt', 'text'), parentidentifier: 'c',\n"
        "                        content: new QD_API_Content('hello')}));\n")

    def environment(self):
        env = {k: v for k, v in os.environ.items() if k != "QD_MESSAGE_DIR"}
        env.update(HOME=self.dir, TZ="UTC", LC_ALL="C")
        return env

    def test_without_a_server_it_names_the_reason_and_ends_1(self):
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            port = s.getsockname()[1]
            # Bound but not listening: a connection is refused at once.
            self.expect([self.EXAMPLE, "-port", str(port)], b"/\n",
                        b"children of /: 1:7 Server not responding the connection to 127.0.0.1 "
                        b"port %d was refused: nothing listens there\n" % port, 1,
                        env=self.environment())

    def test_it_lists_what_the_server_holds(self):
        with subprocess.Popen([sys.executable, TEST_SERVER, "--lifetime", "60", "native",
                               "--shared-store", "--dcache"],
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE) as server:
            try:
                port = int(server.stdout.readline())
                fill = self.script("fill.js", self.FILL % port)
                self.expect([fill], env=self.environment())
                out, err, status = self.run_qdjs([self.EXAMPLE, "-port", str(port)],
                                                 env=self.environment())
            finally:
                server.stdin.close()
        self.assertEqual((err, status), (b"", 0), out)
        self.assertEqual(out.decode("latin-1").splitlines(),
                         ["/", "  c/", "    d.txt  (text, text/plain)",
                          "1 collections and 1 documents arrived"])


if __name__ == "__main__":
    QDJS, ENCODER = sys.argv[1], sys.argv[2]
    BARE = None if sys.argv[3] == "none" else sys.argv[3]
    testparts.main(sys.modules[__name__], sys.argv[4:])
