// Files written at a path the user names, only where nobody else may change
// what the name leads to: the folder rule by a table of owners and modes,
// the rule of a file's links, then the opens on real files of the user's
// own (no other user is needed: a folder of the user's that others may
// write in is refused as well).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "common/utils/outputpath.h"

namespace {

struct stat statusOf(mode_t type, mode_t mode, uid_t owner, gid_t group = 0, nlink_t links = 1) {
    struct stat status = {};
    status.st_mode = type | mode;
    status.st_uid = owner;
    status.st_gid = group;
    status.st_nlink = links;
    return status;
}

TEST(OutputFolderRule, AFolderMustBeTheUsersOrRootsAndSharedOnlyWhereSticky) {
    const uid_t user = ::geteuid();
    // Another user than the one running, and than root.
    const uid_t other = user == 64001 ? 64002 : 64001;
    const std::string change = " and change what its names lead to";
    const std::string theirs = "the folder /d belongs to user " + std::to_string(other) +
                               ", who may change what its "
                               "names lead to";
    const struct {
        mode_t mode;
        uid_t owner;
        std::string why;
    } cases[] = {
        {0700, user, ""},
        {0755, user, ""},
        {0755, 0, ""},
        {0555, 0, ""},
        {01777, 0, ""},
        {01770, user, ""},
        {01757, 0, ""},
        // One write bit of the group's or others' is enough.
        {0757, 0, "others may write in the folder /d (mode 0757, not sticky)" + change},
        {0777, user, "others may write in the folder /d (mode 0777, not sticky)" + change},
        {0775, 0, "the group 7 may write in the folder /d (mode 0775, not sticky)" + change},
        {0730, user, "the group 7 may write in the folder /d (mode 0730, not sticky)" + change},
        // Another user's folder, however closed or sticky.
        {0700, other, theirs},
        {0755, other, theirs},
        {01777, other, theirs},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " of user " + std::to_string(c.owner));
        EXPECT_EQ(unsafeOutputFolder(statusOf(S_IFDIR, c.mode, c.owner, 7), "/d"), c.why);
    }
}

TEST(OutputFileRule, ARegularFileWithMoreThanOneNameIsRefused) {
    EXPECT_EQ(linkedOutputFile(statusOf(S_IFREG, 0644, 0, 0, 1), "/d/log"), "");
    EXPECT_EQ(linkedOutputFile(statusOf(S_IFREG, 0644, 0, 0, 2), "/d/log"),
              "the file /d/log has 2 hard links, and a write into it changes the file of every "
              "other name");
    EXPECT_EQ(linkedOutputFile(statusOf(S_IFREG, 0600, 0, 0, 3), "/d/log"),
              "the file /d/log has 3 hard links, and a write into it changes the file of every "
              "other name");
    // No other kind holds what is written for a second name to see.
    EXPECT_EQ(linkedOutputFile(statusOf(S_IFIFO, 0644, 0, 0, 2), "/d/log"), "");
    EXPECT_EQ(linkedOutputFile(statusOf(S_IFCHR, 0666, 0, 0, 2), "/d/log"), "");
}

class OutputPathOpen : public testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/qd_outputpath_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    void write(const std::string& name, const std::string& text) const {
        std::ofstream(path(name), std::ios::binary) << text;
    }
    std::string read(const std::string& name) const {
        std::ifstream in(path(name), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Opens the path, writes "log" and closes it; the problem, empty when
    // it was written.
    static std::string writeLog(const std::string& name, bool& refused) {
        std::string problem;
        const int fd = openOutputPath(name, problem, refused);
        if (fd < 0) return problem.empty() ? "no problem told" : problem;
        const bool written = ::write(fd, "log", 3) == 3;
        ::close(fd);
        return written ? "" : "not written";
    }
    std::string dir_;
};

TEST_F(OutputPathOpen, TheUsersOwnFileIsMadeOrEmptied) {
    const mode_t saved = ::umask(022);
    bool refused = true;
    EXPECT_EQ(writeLog(path("new.log"), refused), "");
    EXPECT_FALSE(refused);
    struct stat status;
    ASSERT_EQ(::stat(path("new.log").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0644u);
    EXPECT_EQ(read("new.log"), "log");

    write("old.log", "what an earlier run wrote\n");
    EXPECT_EQ(writeLog(path("old.log"), refused), "");
    EXPECT_EQ(read("old.log"), "log");

    // Typed relative, with "..", and through the user's own link.
    ASSERT_EQ(::mkdir(path("sub").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("sub", path("way").c_str()), 0);
    char* working = ::getcwd(nullptr, 0);
    ASSERT_EQ(::chdir(path("sub").c_str()), 0);
    EXPECT_EQ(writeLog("../way/../sub/rel.log", refused), "");
    EXPECT_EQ(::chdir(working), 0);
    std::free(working);
    EXPECT_EQ(read("sub/rel.log"), "log");
    ::umask(saved);
}

TEST_F(OutputPathOpen, WhatOthersMayChangeIsRefusedAndLeftAsItWas) {
    write("first", "another name's text\n");
    ASSERT_EQ(::link(path("first").c_str(), path("second").c_str()), 0);
    ASSERT_EQ(::mkdir(path("open").c_str(), 0777), 0);
    ASSERT_EQ(::chmod(path("open").c_str(), 0777), 0);
    const struct {
        const char* name;
        std::string why;
    } cases[] = {
        {"second", "the file " + path("second") +
                       " has 2 hard links, and a write into it changes the file of every other "
                       "name"},
        {"open/up.log", "others may write in the folder " + path("open") +
                            " (mode 0777, not sticky) and change what its names lead to"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outputPathRefusal(path(c.name)), c.why);
        bool refused = false;
        EXPECT_EQ(writeLog(path(c.name), refused), c.why);
        EXPECT_TRUE(refused);
    }
    EXPECT_EQ(read("first"), "another name's text\n");
    EXPECT_EQ(::access(path("open/up.log").c_str(), F_OK), -1);
}

// What cannot be written is not refused: the open says why.
TEST_F(OutputPathOpen, WhatCannotBeWrittenIsToldNotRefused) {
    ASSERT_EQ(::mkdir(path("folder").c_str(), 0755), 0);
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0644), 0);
    const struct {
        const char* name;
        std::string problem;
    } cases[] = {
        {"folder", std::strerror(EISDIR)},
        {"missing/up.log", std::strerror(ENOENT)},
        {"fifo", "no process reads the FIFO " + path("fifo")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outputPathRefusal(path(c.name)), "");
        bool refused = true;
        EXPECT_EQ(writeLog(path(c.name), refused), c.problem);
        EXPECT_FALSE(refused);
    }
    // A FIFO that a process reads takes the log, without waiting.
    const int reader = ::open(path("fifo").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    bool refused = true;
    EXPECT_EQ(writeLog(path("fifo"), refused), "");
    char got[4] = {};
    EXPECT_EQ(::read(reader, got, 3), 3);
    EXPECT_STREQ(got, "log");
    ::close(reader);
}

}  // namespace
