/*
 * Checks file status queries, the search for a program in PATH, and file copying, on real files
 * with chosen modes and contents. Each test gets its own new directory, removed afterwards, so
 * names can recur between tests. The access and search tests depend on exact permission bits,
 * which the fixture sets with chmod. Tests that change PATH or the current directory restore it
 * before they finish, because both belong to the whole process.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "common/utils/filestat.h"
#include "support/bytes.h"

namespace {

class FileStatTest : public testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/qd_stat_XXXXXX";
        dir_ = ::mkdtemp(pattern);
    }
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

    std::string path(const std::string& name) const { return dir_ + "/" + name; }

    // Replaces the content of an existing file. The mode is set by chmod and not at creation, so
    // the umask does not alter it.
    std::string makeFile(const std::string& name, mode_t mode,
                         const std::string& content = "#!/bin/sh\n") {
        std::string where = path(name);
        // The unnamed stream is closed at the end of this statement, so the content is written
        // before a mode such as 0000 could forbid opening the file.
        std::ofstream(where) << content;
        ::chmod(where.c_str(), mode);
        return where;
    }

    // A file that cannot be opened gives "", the same as an empty one.
    static std::string contentOf(const std::string& where) {
        std::ifstream in(where);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }

    std::string dir_;
};

// Sets PATH for one scope.
class PathVariable {
  public:
    // A null value removes PATH altogether, which differs from setting it to an empty string.
    explicit PathVariable(const char* value) {
        const char* old = std::getenv("PATH");
        hadOld_ = old != nullptr;
        // Copied at once, since the text getenv points to may not outlive the setenv or unsetenv
        // below.
        if (hadOld_) old_ = old;
        if (value)
            ::setenv("PATH", value, 1);
        else
            ::unsetenv("PATH");
    }
    ~PathVariable() {
        if (hadOld_)
            ::setenv("PATH", old_.c_str(), 1);
        else
            ::unsetenv("PATH");
    }

  private:
    bool hadOld_;
    std::string old_;
};

}  // namespace

TEST_F(FileStatTest, LoadTellsExistenceTypeAndSize) {
    FileStat status;
    EXPECT_FALSE(status.isReadable()) << "not loaded";
    EXPECT_TRUE(status.load(RString(makeFile("f", 0644, "12345").c_str())));
    EXPECT_TRUE(status.valid());
    EXPECT_TRUE(S_ISREG(status.status().st_mode));
    EXPECT_EQ(status.status().st_size, 5);

    EXPECT_TRUE(status.load(RString(dir_.c_str())));
    EXPECT_TRUE(S_ISDIR(status.status().st_mode));
    EXPECT_TRUE(status.isExecutable()) << "search bits of a directory";

    // The same object held the directory's status until now; a failed load must drop it, so the
    // queries turn false again.
    EXPECT_FALSE(status.load(RString(path("missing").c_str())));
    EXPECT_FALSE(status.valid());
    EXPECT_FALSE(status.isReadable());
    EXPECT_FALSE(status.isExecutable());
}

// The expected rule is a union of bits and not the kernel's first match. With 0507 the owner lacks
// the write bit but gets it from the others bits; with 0077 the owner gets everything, where the
// kernel would refuse an ordinary owner. A stranger is judged by the others bits. Run as user 0,
// the bits alone still decide, so 0000 gives nothing.
TEST_F(FileStatTest, AccessFollowsTheOwnerGroupOthersRule) {
    struct Case {
        mode_t mode;
        bool ownedByUs;  // else owned by another user and group
        bool readable, writable, executable;
    };
    const Case cases[] = {
        {0505, true, true, false, true},   // owner bits decide for the owner...
        {0505, false, true, false, true},  // ...others bits for anyone else
        {0705, true, true, true, true},
        {0507, true, true, true, true},      // others bits serve the owner too
        {0077, true, true, true, true},      // the owner falls through to group and others
        {0070, false, false, false, false},  // a stranger gets no group bits
        {0400, false, false, false, false},  // user 0 gets nothing special
        {0000, true, false, false, false},
        {0001, true, false, false, true},
    };
    for (const Case& c : cases) {
        // A new file each round, as the unlink below removes the last one, which may belong to
        // another user or forbid writing.
        std::string where = makeFile("access", c.mode);
        if (!c.ownedByUs) {
            // The skip leaves the whole test, so without root just the first row is tried.
            if (::geteuid() != 0) GTEST_SKIP() << "needs to give files away";
            // The group is changed along with the owner; otherwise the file would still carry a
            // group of ours.
            ASSERT_EQ(::chown(where.c_str(), 12345, 12345), 0);
        }
        FileStat status;
        ASSERT_TRUE(status.load(RString(where.c_str())));
        EXPECT_EQ(status.isReadable(), c.readable) << std::oct << c.mode << " ours " << c.ownedByUs;
        EXPECT_EQ(status.isWritable(), c.writable) << std::oct << c.mode << " ours " << c.ownedByUs;
        EXPECT_EQ(status.isExecutable(), c.executable)
            << std::oct << c.mode << " ours " << c.ownedByUs;
        ::unlink(where.c_str());
    }
}

TEST_F(FileStatTest, FindInPathSearchesTheNameThenEachDirectoryInOrder) {
    ::mkdir(path("a").c_str(), 0755);
    ::mkdir(path("b").c_str(), 0755);
    ::mkdir(path("c").c_str(), 0755);
    ::mkdir(path("c/tool").c_str(), 0755);  // a directory never matches
    makeFile("a/tool", 0644);               // not executable
    makeFile("a/other", 0755);
    makeFile("b/tool", 0755);
    makeFile("b/other", 0755);
    // Empty components stand at the start, in the middle and at the end. For "tool" the search
    // passes c (a directory) and a (mode 0644) and stops at b; for "other" it stops at a, though b
    // has one too.
    const std::string paths = "::" + path("c") + "::" + path("a") + ":" + path("b") + ":";
    PathVariable variable(paths.c_str());

    RString result("unchanged");
    EXPECT_TRUE(FileStat::findInPath(RString("tool"), result));
    EXPECT_EQ(str(result), path("b/tool"));
    EXPECT_TRUE(FileStat::findInPath(RString("other"), result));
    EXPECT_EQ(str(result), path("a/other"));

    // Reset so that the failed search below can be seen to leave the result alone.
    result = "unchanged";
    EXPECT_FALSE(FileStat::findInPath(RString("missing"), result));
    EXPECT_EQ(str(result), "unchanged");

    // An absolute name is taken as it is.
    EXPECT_TRUE(FileStat::findInPath(RString(path("a/other").c_str()), result));
    EXPECT_EQ(str(result), path("a/other"));

    // A relative name is tried in the current directory before PATH.
    char cwd[4096];
    // Remembered for the chdir at the end; later tests would otherwise run in a directory that
    // TearDown has deleted.
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(::chdir(path("a").c_str()), 0);
    EXPECT_TRUE(FileStat::findInPath(RString("other"), result));
    // The name comes back as it was given, not joined to the current directory.
    EXPECT_EQ(str(result), "other");
    // An empty component does not stand for the current directory.
    ASSERT_EQ(::chdir(dir_.c_str()), 0);
    makeFile("solo", 0755);
    EXPECT_FALSE(FileStat::findInPath(RString("./missing"), result));
    EXPECT_TRUE(FileStat::findInPath(RString("solo"), result));
    EXPECT_EQ(str(result), "solo");
    ASSERT_EQ(::chdir(cwd), 0);
}

TEST_F(FileStatTest, FindInPathFindsASystemProgram) {
    // /bin stands before /usr/bin, so the answer is /bin/ls even on systems where both lead to the
    // same directory.
    PathVariable variable("::/bin::/usr/bin:");
    RString result;
    ASSERT_TRUE(FileStat::findInPath(RString("ls"), result));
    EXPECT_EQ(str(result), "/bin/ls");
}

TEST_F(FileStatTest, FindInPathNeedsThePathVariable) {
    // The tool is executable and named by its absolute path, so the lookup below can fail for no
    // other reason than the missing variable.
    std::string tool = makeFile("tool", 0755);
    // Destroyed when the test body ends, so PATH is back before TearDown runs its shell command.
    PathVariable variable(nullptr);
    RString result("unchanged");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(FileStat::findInPath(RString(tool.c_str()), result));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Environment variable PATH doesn't exist\n");
    EXPECT_EQ(str(result), "unchanged");
}

TEST_F(FileStatTest, CopyFileCopiesEveryByte) {
    std::string content(5000, '\0');
    // 31 is odd, so each run of 256 bytes holds every byte value once: 0, 31, 62 and so on, with i
    // = 9 giving 279 % 256 = 23. Zero bytes and newlines are thus covered.
    for (size_t i = 0; i < content.size(); ++i) content[i] = char(i * 31 % 256);
    std::string from = makeFile("from", 0644, content);
    // The old target is longer than the source, so without truncation 4000 bytes of 'x' would
    // remain at its end.
    std::string to = makeFile("to", 0644, std::string(9000, 'x'));  // truncated first
    EXPECT_TRUE(copyFile(RString(from.c_str()), RString(to.c_str())));
    EXPECT_EQ(contentOf(to), content);
    EXPECT_EQ(std::system(("cmp -s '" + from + "' '" + to + "'").c_str()), 0);

    std::string empty = makeFile("empty", 0644, "");
    EXPECT_TRUE(copyFile(RString(empty.c_str()), RString(path("empty-copy").c_str())));
    EXPECT_EQ(contentOf(path("empty-copy")), "");
}

TEST_F(FileStatTest, CopyFileRefusesTheSourceItselfUnderAnyName) {
    const std::string content(5000, 's');
    std::string from = makeFile("from", 0644, content);
    ASSERT_EQ(::link(from.c_str(), path("hard").c_str()), 0);
    ASSERT_EQ(::symlink(from.c_str(), path("soft").c_str()), 0);
    // The same file under four names: the identical path, a hard link, a symbolic link and a path
    // with an extra "." in it. Comparing the path strings would catch just the first.
    for (const std::string& to : {from, path("hard"), path("soft"), path(".") + "/from"}) {
        // Cleared so that the EINVAL checked below must come from this call and not from the round
        // before.
        errno = 0;
        EXPECT_FALSE(copyFile(RString(from.c_str()), RString(to.c_str()))) << to;
        EXPECT_EQ(errno, EINVAL) << to;
        // Opening the target with truncation before noticing the match would already have emptied
        // the source.
        EXPECT_EQ(contentOf(from), content) << to;
    }
}

TEST_F(FileStatTest, CopyFileReportsEveryFailure) {
    std::string from = makeFile("from", 0644, std::string(5000, 'c'));
    // Source missing: the target is not created.
    EXPECT_FALSE(copyFile(RString(path("missing").c_str()), RString(path("target").c_str())));
    EXPECT_NE(::access(path("target").c_str(), F_OK), 0);
    // Target cannot be opened.
    EXPECT_FALSE(copyFile(RString(from.c_str()), RString(path("no/such/dir").c_str())));
    // Writing fails part-way.
    testing::internal::CaptureStderr();
    errno = 0;
    // /dev/full opens normally and fails each write with ENOSPC, so the copy gets past both opens
    // before it fails.
    EXPECT_FALSE(copyFile(RString(from.c_str()), RString("/dev/full")));
    EXPECT_EQ(errno, ENOSPC);  // kept through the diagnostic line
    // The text is dropped; the call is needed to end the capture and give stderr back.
    testing::internal::GetCapturedStderr();
    // Reading fails part-way (a directory opens but cannot be read).
    EXPECT_FALSE(copyFile(RString(dir_.c_str()), RString(path("target").c_str())));
}
