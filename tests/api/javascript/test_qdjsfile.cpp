#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "api/javascript/engine/jsengine.h"
#include "api/javascript/qdjsblockingcall.h"
#include "api/javascript/qdjsfile.h"
#include "qdjs_io_fixture.h"

namespace qdtest {

// What a child started by ScriptIOFixture::runChild() runs, for the tests of
// every file of this folder.
TEST_F(FileChildProcess, RunsTheParentsScript) {
    EXPECT_EQ(evalBytes(std::getenv("QD_CHILD_SCRIPT")), std::getenv("QD_CHILD_EXPECT"));
}

}  // namespace qdtest

namespace {

class FileTest : public qdtest::ScriptIOFixture {};

TEST_F(FileTest, EveryModeReadsAndWritesWhereItShould) {
    struct Case {
        const char* mode;
        const char* before;  // content before, null: no file
        const char* script;  // on `f`, opened in the mode
        const char* result;
        const char* after;  // content after
    } cases[] = {
        {"w", "old", "[f.write('ab'), f.writeln('c'), f.eof()]", "true,true,false", "abc\n"},
        {"w", nullptr, "[f.writeln('x')]", "true", "x\n"},
        {"a", "old\n", "[f.write('new'), f.getPosition()]", "true,7", "old\nnew"},
        {"r", "one\ntwo", "[f.readln(), f.eof(), f.readln(), f.eof(), f.readln(), f.eof()]",
         "one,false,two,true,,true", "one\ntwo"},
        // Writing to a stream opened for reading falls short.
        {"r", "abc", "[f.write('x'), f.flush()]", "false,true", "abc"},
        // In update mode each read ends with a seek: the end shows as an
        // empty result, never as eof(), and a write may follow a read.
        {"r+", "one\ntwo", "[f.readln(), f.readln(), f.eof(), f.readln(), f.eof()]",
         "one,two,false,,false", "one\ntwo"},
        {"r+", "one\ntwo", "[f.readln(), f.write('X'), f.readln()]", "one,true,wo", "one\nXwo"},
        {"w+", "old", "[f.write('abc'), f.setPosition(1), f.read(5), f.eof()]",
         "true,true,bc,false", "abc"},
        {"a+", "old", "[f.read(2), f.write('new'), f.setPosition(0), f.read(9)]",
         "ol,true,true,oldnew", "oldnew"},
        // The mode goes to the C library as written.
        {"rb", "bin", "[f.read(9)]", "bin", "bin"},
        {"rw", "abc", "[f.read(9), f.write('z'), f.flush()]", "abc,false,true", "abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode + std::string(": ") + c.script);
        ::unlink(path("m").c_str());
        if (c.before) writeFile("m", c.before);
        EXPECT_EQ(evalBytes(std::string("var f = new File(dir + '/m'); var opened = f.open('") +
                            c.mode + "'); var r = " + c.script + ".join(); f.close(); r"),
                  c.result);
        EXPECT_EQ(evalBytes("opened"), "true");
        EXPECT_EQ(contentOf(path("m")), c.after);
    }
}

TEST_F(FileTest, LinesAndBlocksAreReadWholeAcrossBufferEnds) {
    std::string content;
    std::vector<std::string> lines;
    for (size_t length : {0, 1, 4095, 4096, 4097, 8191, 8192, 8193, 65536, 100000, 3}) {
        std::string line;
        for (size_t i = 0; i < length; ++i) line += char('a' + (i * 7 + length) % 26);
        lines.push_back(line);
    }
    lines.push_back(std::string("cr\r"));
    lines.push_back(std::string("nul\0inside", 10));
    lines.push_back(std::string("latin \xe9\xff\x80"));
    for (const std::string& line : lines) content += line + "\n";
    content += "last without newline";
    lines.push_back("last without newline");
    writeFile("lines", content);

    ASSERT_TRUE(
        run("var f = new File(dir + '/lines'); f.open('r'); var got = [];\n"
            "while (!f.eof()) got.push(f.readln());\n"
            "f.close(); got.length"));
    ASSERT_EQ(resultBytes(), std::to_string(lines.size()));
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(evalBytes("got[" + std::to_string(i) + "]"), lines[i]) << "line " << i;

    // Blocks of odd sizes add up to the file.
    EXPECT_EQ(evalBytes("f.open('r'); var all = '', part;\n"
                        "while ((part = f.read(4099)) !== '') all += part;\n"
                        "f.close(); all"),
              content);
    // A count far beyond the file reads what there is, without allocating it first.
    EXPECT_EQ(evalBytes("f.open('r'); var whole = f.read(1e12); f.close(); whole"), content);
}

TEST_F(FileTest, WritesConvertEveryValueAndKeepBytes) {
    EXPECT_EQ(evalBytes("var f = new File(dir + '/w'); f.open('w');\n"
                        "[f.write(1, 'a', true), f.writeln(), f.write(), f.writeln(2.5, null),\n"
                        " f.write('\\xe9\\xff\\0\\u0141'), f.close()].join()"),
              "true,true,true,true,true,true");
    EXPECT_EQ(contentOf(path("w")), std::string("1atrue\n2.5null\n\xe9\xff\0\x41", 19));
    // A value that cannot be a string is skipped.
    EXPECT_EQ(evalBytes("f.open('w'); var r = f.write('a', {toString() { throw 1; }}, 'b');\n"
                        "f.close(); r"),
              "true");
    EXPECT_EQ(contentOf(path("w")), "ab");
}

TEST_F(FileTest, PositionsAndOriginsAndTheirArguments) {
    writeFile("p", "0123456789");
    EXPECT_EQ(evalBytes("var f = new File(dir + '/p'); f.open('r');\n"
                        "var r = [];\n"
                        "for (var [o, w] of [[0, 2], [-1, 2], [5, 7], [2, 0], [3]]) {\n"
                        "  r.push(w === undefined ? f.setPosition(o) : f.setPosition(o, w));\n"
                        "  r.push(f.getPosition());\n"
                        "}\n"
                        "r.push(f.setPosition(2, 1), f.getPosition(), f.read(1));\n"
                        // While the stream is open and not in error, error() is 0.
                        "r.push(f.setPosition(-1), f.error(), f.getPosition());\n"
                        "r.join()"),
              "true,10,true,9,true,5,true,2,true,3,true,5,5,false,0,6");

    struct Case {
        const char* call;
        const char* message;
    } errors[] = {
        {"f.setPosition()", "File.setPosition: missing argument"},
        {"f.setPosition(1, 2, 3)", "File.setPosition: too many arguments"},
        {"f.setPosition(1.5)", "File.setPosition: first argument must be an integer"},
        {"f.setPosition('1')", "File.setPosition: first argument must be an integer"},
        {"f.setPosition(2 ** 53 + 2)", "File.setPosition: first argument must be an integer"},
        {"f.setPosition(-0)", "File.setPosition: first argument must be an integer"},
        {"f.setPosition(1, 1.5)", "File.setPosition: second argument must be an integer"},
        {"f.setPosition(1, 2 ** 31)", "File.setPosition: second argument must be an integer"},
        {"new File(dir + '/p').setPosition(0)", "File.setPosition: file not open"},
        {"f.read()", "File.read: missing argument"},
        {"f.read(1, 2)", "File.read: too many arguments"},
        {"f.read(0.5)", "File.read: argument must be an integer"},
        {"f.read('2')", "File.read: argument must be an integer"},
        {"new File(dir + '/p').read(1)", "File.read: file not open"},
        {"new File(dir + '/p').readln()", "File.readln: file not open"},
        {"f.readln(1)", "File.readln: too many arguments"},
        {"new File(dir + '/p').getPosition()", "File.getPosition: file not open"},
        {"new File(dir + '/p').eof()", "File.eof: file not open"},
        {"new File(dir + '/p').flush()", "File.flush: file not open"},
        {"new File(dir + '/p').write('x')", "File.write: file not open"},
        {"new File(dir + '/p').writeln()", "File.writeln: file not open"},
        {"f.close(1)", "File.close: too many arguments"},
        {"f.error(1)", "File.error: too many arguments"},
        {"f.getLength(1)", "File.getLength: too many arguments"},
        {"f.exists(1)", "File.exists: too many arguments"},
        {"f.isDirectory(1)", "File.isDirectory: too many arguments"},
        {"f.lock(1)", "File.lock: too many arguments"},
        {"f.unlock(1)", "File.unlock: too many arguments"},
        {"f.remove(1)", "File.remove: too many arguments"},
        {"f.copy()", "File.copy: missing argument"},
        {"f.copy('a', 'b')", "File.copy: too many arguments"},
        {"f.copy('a\\0b')", "File.copy: path must not hold a NUL byte"},
        {"f.move()", "File.move: missing argument"},
        {"f.move({toString() { throw 1; }})", "File.move: argument must be a string"},
        {"new File()", "File.constructor: missing argument"},
        {"new File('a', 'b')", "File.constructor: too many arguments"},
        {"new File(Symbol())", "File.constructor: argument must be a string"},
        {"new File('a\\0b')", "File.constructor: path must not hold a NUL byte"},
        {"File.prototype.close()", "File.close: not a File object"},
        {"f.open()", "File.open: missing argument"},
        {"f.open('r', 1)", "File.open: too many arguments"},
        {"f.open(Symbol())", "File.open: first argument must be a string"},
    };
    for (const auto& e : errors) expectOneReport(e.call, e.message);
    // The range of exact offsets ends at 2^53 on both sides.
    EXPECT_EQ(evalBytes("typeof f.setPosition(2 ** 53) + typeof f.setPosition(-(2 ** 53))"),
              "booleanboolean");
}

TEST_F(FileTest, OpenChecksItsModeBeforeTouchingTheFile) {
    for (const char* mode : {"", "x", "+r", "5", "R"})
        expectOneReport(std::string("new File(dir + '/never').open('") + mode + "')",
                        "File.open: first argument type mismatch");
    EXPECT_FALSE(exists(path("never")));
    EXPECT_EQ(evalBytes("var f = new File(dir + '/never'); [f.open('r'), f.error()].join()"),
              "false," + std::to_string(ENOENT));
    EXPECT_EQ(evalBytes("[f.close(), f.close(), f.error()].join()"),
              "true,true," + std::to_string(ENOENT));
}

TEST_F(FileTest, ErrorTellsTheObjectsOwnLastFailureOnly) {
    writeFile("e", "x");
    errno = EACCES;  // left over from elsewhere
    EXPECT_EQ(evalBytes("var e = new File(dir + '/e'); e.error()"), "0");
    EXPECT_EQ(evalBytes("e.open('r'); e.error()"), "0");
    EXPECT_EQ(evalBytes("new File(dir + '/missing').remove(); e.error()"), "0");
    EXPECT_EQ(evalBytes("var m = new File(dir + '/missing'); [m.remove(), m.error()].join()"),
              "false," + std::to_string(ENOENT));
    // An open stream without an error indicator shows 0.
    EXPECT_EQ(evalBytes("m.open('w'); m.error()"), "0");
    // A write that fails on the device sets the indicator.
    EXPECT_EQ(evalBytes("var full = new File('/dev/full'); full.open('w');\n"
                        "[full.write('x'), full.flush(), full.error(), full.close()].join()"),
              "true,false," + std::to_string(ENOSPC) + ",true");
}

TEST_F(FileTest, StatQueriesOfFilesDirectoriesAndMissingPaths) {
    writeFile("s", "12345");
    ::chmod(path("s").c_str(), 0400);
    ASSERT_EQ(::mkdir(path("d").c_str(), 0700), 0);
    EXPECT_EQ(
        evalBytes(
            "var r = [];\n"
            "for (var n of ['s', 'd', 'missing']) {\n"
            "  var f = new File(dir + '/' + n);\n"
            "  r.push(n, f.exists(), f.getLength() >= 0, f.isDirectory(),\n"
            "         f.isReadable(), f.isWriteable());\n"
            "}\n"
            "r.push(new File(dir + '/s').getLength(), new File(dir + '/missing').getLength());\n"
            "r.join()"),
        "s,true,true,false,true,false,d,true,true,true,true,true,"
        "missing,false,false,false,false,false,5,-1");
}

TEST_F(FileTest, LargeOffsetsAreExactNumbersInASparseFile) {
    const double far = 5.0 * (1ull << 30) + 3;  // past 4 GiB
    EXPECT_EQ(
        evalBytes("var big = new File(dir + '/sparse'); big.open('w+');\n"
                  "var at = 5 * 2 ** 30 + 3;\n"
                  "[big.setPosition(at), big.write('tail'), big.getPosition() === at + 4,\n"
                  " big.setPosition(2 ** 32 + 1), big.write('mid'), big.flush(),\n"
                  " big.getLength() === at + 4, big.setPosition(-4, 2), big.getPosition() === at,\n"
                  " big.read(10), big.setPosition(2 ** 32), big.read(5),\n"
                  " big.setPosition(2 ** 31 - 1), big.getPosition(), big.close()].join()"),
        std::string("true,true,true,true,true,true,true,true,true,tail,true,") +
            std::string("\0mid\0", 5) + ",true,2147483647,true");
    struct stat status;
    ASSERT_EQ(::stat(path("sparse").c_str(), &status), 0);
    EXPECT_EQ(double(status.st_size), far + 4);
}

TEST_F(FileTest, AReadEndsAtTheLongestStringTheEngineMakes) {
    const int64_t longest = (int64_t(1) << 30) - 2;
    ASSERT_EQ(::truncate(path("huge").c_str(), 0), -1);  // not there yet
    writeFile("huge", "");
    ASSERT_EQ(::truncate(path("huge").c_str(), longest + 3), 0);
    EXPECT_EQ(evalBytes("var h = new File(dir + '/huge'); h.open('r');\n"
                        "var first = h.read(2 ** 31).length, second = h.read(2 ** 31).length;\n"
                        "h.close(); [first, second].join()"),
              std::to_string(longest) + ",3");
    jse::collectGarbage(cx);
}

TEST_F(FileTest, CopyNeverLosesData) {
    const std::string content(10000, 'c');
    writeFile("src", content);
    ASSERT_EQ(::link(path("src").c_str(), path("hard").c_str()), 0);
    EXPECT_EQ(evalBytes("var s = new File(dir + '/src'); var r = [];\n"
                        "for (var to of ['/src', '/hard', '/./src'])\n"
                        "  r.push(s.copy(dir + to), s.error());\n"
                        "r.join()"),
              "false,22,false,22,false,22");
    EXPECT_EQ(contentOf(path("src")), content);

    testing::internal::CaptureStderr();
    EXPECT_EQ(evalBytes("[s.copy('/dev/full'), s.error()].join()"),
              "false," + std::to_string(ENOSPC));
    testing::internal::GetCapturedStderr();
    // A success leaves the last failure's reason.
    EXPECT_EQ(evalBytes("[s.copy(dir + '/dst'), s.error(), s.name].join()"),
              "true," + std::to_string(ENOSPC) + "," + path("src"));
    EXPECT_EQ(contentOf(path("dst")), content);
    EXPECT_EQ(evalBytes("[new File(dir + '/none').copy(dir + '/x'), s.copy(dir + '/no/x')].join()"),
              "false,false");
    EXPECT_FALSE(exists(path("x")));
}

TEST_F(FileTest, MoveRenamesTheObjectAndRemoveUnlinks) {
    writeFile("a", "moved");
    EXPECT_EQ(evalBytes("var a = new File(dir + '/a');\n"
                        "[a.move(dir + '/b'), a.name === dir + '/b', a.exists(), a.getLength(),\n"
                        " a.move(dir + '/no/c'), a.error(), a.name === dir + '/b'].join()"),
              "true,true,true,5,false," + std::to_string(ENOENT) + ",true");
    EXPECT_FALSE(exists(path("a")));
    EXPECT_EQ(contentOf(path("b")), "moved");
    // The name property cannot be changed or removed by the script.
    EXPECT_EQ(evalBytes("a.name = 'x'; delete a.name; a.name === dir + '/b'"), "true");
    EXPECT_EQ(evalBytes("[a.remove(), a.exists(), a.remove(), a.error()].join()"),
              "true,false,false," + std::to_string(ENOENT));
}

TEST_F(FileTest, LockFilesAreExclusiveAndGoWithTheirHolder) {
    const std::string lock = path("l.lock");
    EXPECT_EQ(evalBytes("var one = new File(dir + '/l'), two = new File(dir + '/l');\n"
                        "[one.lock(), one.lock(), two.lock()].join()"),
              "true,false,false");
    struct stat status;
    ASSERT_EQ(::stat(lock.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(status.st_size, 0);
    // Another process cannot take it either; after unlock it can.
    EXPECT_EQ(runChild("new File('" + path("l") + "').lock()", "false"), 0);
    EXPECT_EQ(evalBytes("two.unlock(); [two.lock(), one.lock()].join()"), "true,false");
    EXPECT_EQ(evalBytes("two.unlock(); typeof two.unlock()"), "undefined");
    EXPECT_FALSE(exists(lock));
    // A child that took the lock lets it go when its object goes.
    EXPECT_EQ(runChild("var held = new File('" + path("l") + "'); held.lock()", "true"), 0);
    EXPECT_FALSE(exists(lock));

    // A collected holder removes its lock file; a closed file may be locked.
    ASSERT_TRUE(run("(function () { new File(dir + '/l').lock(); })();"));
    EXPECT_TRUE(exists(lock));
    jse::collectGarbage(cx);
    EXPECT_FALSE(exists(lock));
    // A holder that moved removes the lock it made, not one of the new name.
    writeFile("m", "x");
    EXPECT_EQ(evalBytes("var m = new File(dir + '/m'); [m.lock(), m.move(dir + '/n')].join()"),
              "true,true");
    writeFile("n.lock", "");
    EXPECT_EQ(evalBytes("var other = new File(dir + '/n'); other.lock()"), "false");
    ASSERT_TRUE(run("m = null;"));
    jse::collectGarbage(cx);
    EXPECT_FALSE(exists(path("m.lock")));
    EXPECT_TRUE(exists(path("n.lock")));
}

TEST_F(FileTest, FileSystemRefusalsOfANonRootUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to drop to another user";
    ::chmod(dir.c_str(), 0755);
    writeFile("secret", "s");
    ::chmod(path("secret").c_str(), 0600);
    const std::string eacces = std::to_string(EACCES);
    EXPECT_EQ(runChild("var f = new File('" + path("secret") +
                           "');\n"
                           "[f.open('r'), f.error(), f.exists(), f.isReadable(), f.isWriteable(),\n"
                           " f.remove(), f.error(), f.lock(), f.error()].join()",
                       "false," + eacces + ",true,false,false,false," + eacces + ",false," + eacces,
                       65534),
              0);
    EXPECT_EQ(contentOf(path("secret")), "s");
}

TEST_F(FileTest, CalledAsAFunctionItMakesAFileAndLeavesThisAlone) {
    EXPECT_EQ(evalBytes("var g = File(dir + '/f');\n"
                        "[g instanceof File, g.name === dir + '/f', typeof globalThis.name,\n"
                        " typeof g.open, Object.keys(g).length].join()"),
              "true,true,undefined,function,0");
}

class CountingHook : public QDJS_BlockingHook {
  public:
    void before() override { ++befores; }
    void after() override {
        ++afters;
        EXPECT_EQ(afters, befores);
        errno = 0;  // a hook may change errno; the step's own must survive
    }
    int befores = 0;
    int afters = 0;
};

TEST_F(FileTest, BlockingCallsAreBracketedByTheHook) {
    CountingHook hook;
    qdjs_setBlockingHook(&hook);
    writeFile("h", "x\n");
    // The failing close of the last line keeps its errno through the hook.
    bool ran =
        run("var h = new File(dir + '/h'); h.open('r'); h.readln(); h.close();\n"
            "var full = new File('/dev/full'); full.open('w'); full.write('x');\n"
            "[full.close(), full.error()].join()");
    qdjs_setBlockingHook(nullptr);
    EXPECT_TRUE(ran) << reportTexts();
    EXPECT_EQ(resultBytes(), "false," + std::to_string(ENOSPC));
    EXPECT_EQ(hook.befores, 6);
    EXPECT_EQ(hook.afters, 6);
}

}  // namespace
