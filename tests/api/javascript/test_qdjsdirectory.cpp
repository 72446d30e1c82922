/*
 * Runs scripts that use the Directory class on real directories below the fixture's `dir` and
 * checks the outcome against direct system calls such as stat and readdir. A Directory object
 * carries its path, at most one open listing and the error number of its last failure, and the
 * tests follow these three through sequences of calls. Order matters within a test, since script
 * globals and the directories on disk pass from one script to the next. Several tests also depend
 * on process-wide state: the umask, the open descriptors and the user id.
 */
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "api/javascript/qdjsdirectory.h"
#include "qdjs_io_fixture.h"

namespace {

class DirectoryTest : public qdtest::ScriptIOFixture {};

// The count includes ".", ".." and the descriptor of this very listing, so only the difference
// between two calls means anything. It is 0 if /proc/self/fd can't be opened.
int openDescriptors() {
    int count = 0;
    DIR* fds = ::opendir("/proc/self/fd");
    while (fds && ::readdir(fds)) ++count;
    if (fds) ::closedir(fds);
    return count;
}

TEST_F(DirectoryTest, ListingGivesEveryNameInTheSystemsOrderThenUndefined) {
    ASSERT_EQ(::mkdir(path("l").c_str(), 0755), 0);
    writeFile("l/file", "x");
    // The system's order, as a plain reader sees it.
    std::string expected;
    // readdir promises no sorting and also yields "." and "..", so the expected text is read from
    // the same directory, which must not change before the script lists it.
    DIR* reader = ::opendir(path("l").c_str());
    while (dirent* e = ::readdir(reader)) expected += std::string(e->d_name) + ",";
    ::closedir(reader);
    EXPECT_EQ(evalBytes("var d = new Directory(dir + '/l'); var r = '', n;\n"
                        "d.open(); while ((n = d.read()) !== undefined) r += n + ',';\n"
                        "r"),
              expected);
    // join() writes undefined as empty text, hence the two empty fields. The end of the listing is
    // no failure, so error() stays 0, and closing twice succeeds both times.
    EXPECT_EQ(evalBytes("[d.read(), d.read(), d.error(), d.close(), d.close()].join('|')"),
              "||0|true|true");
    // A new open starts a new listing.
    EXPECT_EQ(evalBytes("[d.open(), typeof d.read()].join()"), "true,string");
}

TEST_F(DirectoryTest, ReadingNeedsAnOpenListing) {
    // Three ways to have no listing: never opened, failed to open, and closed again. The global
    // `m` is used once more below.
    for (const char* script : {"new Directory(dir).read()",
                               "var m = new Directory(dir + '/missing'); m.open(); m.read()",
                               "var c = new Directory(dir); c.open(); c.close(); c.read()"})
        expectOneReport(script, "Directory.read: directory not open");
    EXPECT_EQ(evalBytes("[m.open(), m.error()].join()"), "false," + std::to_string(ENOENT));
}

TEST_F(DirectoryTest, CreateMoveAndRemoveKeepTheirLastFailure) {
    ::umask(022);
    // Array elements are evaluated from left to right, so each error() reports the state after the
    // calls before it.
    EXPECT_EQ(evalBytes("var d = new Directory(dir + '/new');\n"
                        "[d.error(), d.create(), d.create(), d.error()].join()"),
              "0,true,false," + std::to_string(EEXIST));
    struct stat status;
    ASSERT_EQ(::stat(path("new").c_str(), &status), 0);
    // The umask 022 alone would leave 0755 of a full 0777, so create() itself withholds access
    // from others.
    EXPECT_EQ(status.st_mode & 0777, 0750u);
    // A later success leaves the failure's reason.
    writeFile("new/inside", "x");
    // move() also changes `name`, so the later calls act on the new path. remove() fails because
    // of the file inside and replaces EEXIST with ENOTEMPTY.
    EXPECT_EQ(
        evalBytes("[d.move(dir + '/moved'), d.name === dir + '/moved', d.error(),\n"
                  " d.remove(), d.error(), d.open()].join()"),
        "true,true," + std::to_string(EEXIST) + ",false," + std::to_string(ENOTEMPTY) + ",true");
    ASSERT_EQ(::unlink(path("moved/inside").c_str()), 0);
    EXPECT_EQ(evalBytes("[d.close(), d.remove(), new Directory(dir + '/moved').open()].join()"),
              "true,true,false");
    // `d` still names the directory just removed.
    EXPECT_EQ(evalBytes("[d.move(dir + '/x'), d.error()].join()"),
              "false," + std::to_string(ENOENT));
    ::umask(077);
    EXPECT_EQ(evalBytes("new Directory(dir + '/private').create()"), "true");
    ASSERT_EQ(::stat(path("private").c_str(), &status), 0);
    // The umask still narrows the mode: 0750 without the bits of 077 is 0700.
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    ::umask(022);
}

TEST_F(DirectoryTest, ArgumentErrorsNameTheMethod) {
    // In 'a\\0b' the doubled backslash leaves the escape for the script to turn into a NUL. The
    // last case calls the method on the prototype, which is no Directory object itself.
    struct Case {
        const char* call;
        const char* message;
    } cases[] = {
        {"new Directory()", "Directory.constructor: missing argument"},
        {"new Directory('a', 'b')", "Directory.constructor: too many arguments"},
        {"new Directory(Symbol())", "Directory.constructor: argument must be a string"},
        {"new Directory('a\\0b')", "Directory.constructor: path must not hold a NUL byte"},
        {"new Directory(dir).create(1)", "Directory.create: too many arguments"},
        {"new Directory(dir).move()", "Directory.move: missing argument"},
        {"new Directory(dir).move('a', 'b')", "Directory.move: too many arguments"},
        {"new Directory(dir).move(Symbol())", "Directory.move: argument must be a string"},
        {"new Directory(dir).remove(1)", "Directory.remove: too many arguments"},
        {"new Directory(dir).open(1)", "Directory.open: too many arguments"},
        {"new Directory(dir).read(1)", "Directory.read: too many arguments"},
        {"new Directory(dir).close(1)", "Directory.close: too many arguments"},
        {"new Directory(dir).error(1)", "Directory.error: too many arguments"},
        {"Directory.prototype.open()", "Directory.open: not a Directory object"},
    };
    for (const Case& c : cases) expectOneReport(c.call, c.message);
}

TEST_F(DirectoryTest, OpeningAgainClosesTheEarlierListing) {
    ASSERT_TRUE(run("var d = new Directory(dir); d.open();"));
    // Taken with one listing already open; fifty further opens must each replace it, or the count
    // would grow.
    const int before = openDescriptors();
    EXPECT_EQ(evalBytes("var all = true; for (var i = 0; i < 50; i++) all = all && d.open(); all"),
              "true");
    EXPECT_EQ(openDescriptors(), before);
    // A failed open leaves no listing open either.
    EXPECT_EQ(evalBytes("var gone = new Directory(dir + '/gone'); gone.open()"), "false");
    EXPECT_EQ(openDescriptors(), before);
}

TEST_F(DirectoryTest, ANonRootUserIsRefusedByTheSystem) {
    // Root bypasses permission bits, so the refusals only appear in a child running as another
    // user.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to drop to another user";
    ::chmod(dir.c_str(), 0755);
    // Mode 0700 keeps the other user from listing it; removal is refused by the parent, which 0755
    // leaves writable to its owner only.
    ASSERT_EQ(::mkdir(path("closed").c_str(), 0700), 0);
    const std::string eacces = std::to_string(EACCES);
    EXPECT_EQ(
        runChild("var n = new Directory('" + path("sub") +
                     "'),\n"
                     "    c = new Directory('" +
                     path("closed") +
                     "');\n"
                     "[n.create(), n.error(), c.open(), c.error(), c.remove(), c.error()].join()",
                 "false," + eacces + ",false," + eacces + ",false," + eacces, 65534),
        0);
    EXPECT_FALSE(exists(path("sub")));
    EXPECT_TRUE(exists(path("closed")));
}

TEST_F(DirectoryTest, CalledAsAFunctionItMakesADirectory) {
    // Without `new`, a constructor that stored the path on `this` could create a global `name`;
    // the typeof shows none appeared.
    EXPECT_EQ(evalBytes("var g = Directory(dir);\n"
                        "[g instanceof Directory, g.name === dir, typeof globalThis.name,\n"
                        " g.open()].join()"),
              "true,true,undefined,true");
}

}  // namespace
