#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "common/server/qdreadtrusted.h"
#include "common/utils/verbose.h"
#include "support/bytes.h"

namespace {

// A temporary HOME with the two candidate directories, and a DIRdbs
// directory beside it. The environment is restored afterwards.
class TrustedFile : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/qd_trusted_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        home_ = root_ + "/home";
        dbs_ = root_ + "/dbs";
        for (const std::string& d : {home_, home_ + "/lumistore", home_ + "/lumioracle", dbs_})
            ASSERT_EQ(mkdir(d.c_str(), 0700), 0) << d;
        save("HOME", savedHome_, hadHome_);
        save("DIRdbs", savedDbs_, hadDbs_);
        setenv("HOME", home_.c_str(), 1);
        unsetenv("DIRdbs");
    }
    void TearDown() override {
        restore("HOME", savedHome_, hadHome_);
        restore("DIRdbs", savedDbs_, hadDbs_);
        std::system(("rm -rf '" + root_ + "'").c_str());
        verboseFlag = 0;
    }
    static void save(const char* name, std::string& value, bool& had) {
        const char* v = getenv(name);
        had = v != nullptr;
        if (v) value = v;
    }
    static void restore(const char* name, const std::string& value, bool had) {
        if (had) {
            setenv(name, value.c_str(), 1);
        } else {
            unsetenv(name);
        }
    }
    // Writes a file with the given mode and modification time.
    static std::string put(const std::string& path, const std::string& bytes, time_t mtime,
                           mode_t mode = 0600) {
        std::ofstream(path, std::ios::binary) << bytes;
        EXPECT_EQ(chmod(path.c_str(), mode), 0);
        const struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
        EXPECT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        return path;
    }
    std::string store() const { return home_ + "/lumistore/.trusted"; }
    std::string oracle() const { return home_ + "/lumioracle/.trusted"; }
    std::string dbsFile() const { return dbs_ + "/.trusted"; }

    static int readWith(QDReadTrusted& trusted, std::string& content) {
        RString text("untouched");
        const int result = trusted.read(text);
        content = str(text);
        return result;
    }

    std::string root_, home_, dbs_;
    std::string savedHome_, savedDbs_;
    bool hadHome_ = false, hadDbs_ = false;
};

TEST_F(TrustedFile, ChoosesTheNewestCandidate) {
    struct Case {
        const char* why;
        time_t storeTime, oracleTime, dbsTime;  // 0: no such file
        const char* expected;
        int result;
    };
    const Case cases[] = {
        {"the later of the two", 2000, 1000, 0, "store", QDReadTrusted::READ},
        {"the later of the two", 1000, 2000, 0, "oracle", QDReadTrusted::READ},
        {"equal times: lumioracle sorts first", 1000, 1000, 0, "oracle", QDReadTrusted::READ},
        {"DIRdbs newest", 1000, 1000, 3000, "dbs", QDReadTrusted::READ},
        {"only one", 0, 5, 0, "oracle", QDReadTrusted::READ},
        {"none", 0, 0, 0, "untouched", QDReadTrusted::NO_FILE},
    };
    setenv("DIRdbs", dbs_.c_str(), 1);
    for (const Case& c : cases) {
        unlink(store().c_str());
        unlink(oracle().c_str());
        unlink(dbsFile().c_str());
        if (c.storeTime) put(store(), "store", c.storeTime);
        if (c.oracleTime) put(oracle(), "oracle", c.oracleTime);
        if (c.dbsTime) put(dbsFile(), "dbs", c.dbsTime);
        QDReadTrusted trusted;
        std::string content;
        EXPECT_EQ(readWith(trusted, content), c.result) << c.why;
        EXPECT_EQ(content, c.expected) << c.why;
    }
}

// DIRdbs may name a sticky folder everyone may write in (as /tmp): another
// user's link there, to a private file of the user's, passes the look at
// what it leads to, but is not followed, as the kernel's guards for such
// folders would not follow it; the user's own link there is.
TEST_F(TrustedFile, AnotherUsersLinkInAFolderOthersMayWriteInIsNotFollowed) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give a link to another user";
    const std::string shared = root_ + "/shared";
    ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    put(root_ + "/private", "root's private bytes", 1000);
    ASSERT_EQ(symlink("../private", (shared + "/.trusted").c_str()), 0);
    setenv("DIRdbs", shared.c_str(), 1);
    for (const uid_t owner : {uid_t(65534), uid_t(0)}) {
        SCOPED_TRACE(owner);
        ASSERT_EQ(lchown((shared + "/.trusted").c_str(), owner, owner), 0);
        QDReadTrusted trusted;
        std::string content;
        EXPECT_EQ(readWith(trusted, content),
                  owner == 0 ? QDReadTrusted::READ : QDReadTrusted::CANNOT_ACCESS);
        EXPECT_EQ(content, owner == 0 ? "root's private bytes" : "untouched");
    }
}

TEST_F(TrustedFile, TheNewestDecidesEvenWhenItFails) {
    put(oracle(), "older", 1000);
    put(store(), "", 2000);
    QDReadTrusted trusted;
    std::string content;
    EXPECT_EQ(readWith(trusted, content), QDReadTrusted::EMPTY);
    EXPECT_EQ(content, "untouched");

    RString text("untouched");
    EXPECT_EQ(trusted.read_file_((home_ + "/missing").c_str(), text), QDReadTrusted::CANNOT_ACCESS);
    EXPECT_EQ(trusted.error(), ENOENT);
    // A directory opens but is no file to take a secret from.
    EXPECT_EQ(trusted.read_file_(home_.c_str(), text), QDReadTrusted::CANNOT_ACCESS);
    EXPECT_EQ(str(text), "untouched");
}

TEST_F(TrustedFile, OnlyPrivateFilesOfTheUserCount) {
    struct Case {
        const char* why;
        mode_t mode;
        uid_t owner;  // -1: the test's own user
        bool used;
    };
    const Case cases[] = {
        {"private", 0600, uid_t(-1), true},
        {"read-only private", 0400, uid_t(-1), true},
        {"group may read", 0640, uid_t(-1), false},
        {"others may read", 0604, uid_t(-1), false},
        {"group may write", 0620, uid_t(-1), false},
        {"others may write", 0602, uid_t(-1), false},
        {"another user's", 0600, uid_t(54321), false},
    };
    for (const Case& c : cases) {
        unlink(store().c_str());
        unlink(oracle().c_str());
        put(oracle(), "safe", 1000);
        put(store(), "newer", 2000, c.mode);
        if (c.owner != uid_t(-1)) {
            if (geteuid() != 0) continue;  // only root can give a file away
            ASSERT_EQ(chown(store().c_str(), c.owner, gid_t(-1)), 0);
        }
        QDReadTrusted trusted;
        std::string content;
        EXPECT_EQ(readWith(trusted, content), QDReadTrusted::READ) << c.why;
        EXPECT_EQ(content, c.used ? "newer" : "safe") << c.why;
    }

    // A symbolic link to a private file is followed; a directory is passed over.
    unlink(store().c_str());
    unlink(oracle().c_str());
    put(root_ + "/target", "linked", 3000);
    ASSERT_EQ(symlink((root_ + "/target").c_str(), store().c_str()), 0);
    ASSERT_EQ(mkdir(oracle().c_str(), 0700), 0);
    QDReadTrusted trusted;
    std::string content;
    EXPECT_EQ(readWith(trusted, content), QDReadTrusted::READ);
    EXPECT_EQ(content, "linked");
}

TEST_F(TrustedFile, Candidates) {
    struct Case {
        const char* why;
        const char* dbs;  // null: unset
        bool home;
        int count;
    };
    const Case cases[] = {
        {"neither", nullptr, false, 0},  {"HOME only", nullptr, true, 2},
        {"DIRdbs only", "/x", false, 1}, {"empty DIRdbs is no directory", "", false, 0},
        {"both", "/x", true, 3},
    };
    for (const Case& c : cases) {
        if (c.dbs) {
            setenv("DIRdbs", c.dbs, 1);
        } else {
            unsetenv("DIRdbs");
        }
        if (c.home) {
            setenv("HOME", home_.c_str(), 1);
        } else {
            unsetenv("HOME");
        }
        QDReadTrusted trusted;
        EXPECT_EQ(trusted.candidates().count(), c.count) << c.why;
        for (const RString& path : trusted.candidates()) EXPECT_NE(str(path), "/.trusted");
        if (c.count == 0) {
            RString text("untouched");
            EXPECT_EQ(trusted.read(text), QDReadTrusted::NO_FILE) << c.why;
        }
    }
    // DIRdbs naming the lumistore directory gives that path once.
    setenv("HOME", home_.c_str(), 1);
    setenv("DIRdbs", (home_ + "/lumistore").c_str(), 1);
    QDReadTrusted trusted;
    EXPECT_EQ(trusted.candidates().count(), 2);
}

TEST_F(TrustedFile, ContentIsReturnedWholeAndNeverTraced) {
    const std::string secret("se\0cr\0et-credential", 19);
    put(store(), secret, 1000);
    put(oracle(), "public-looking", 500, 0644);
    verboseFlag = 1;
    testing::internal::CaptureStderr();
    QDReadTrusted trusted;
    std::string content;
    const int result = readWith(trusted, content);
    const std::string traces = testing::internal::GetCapturedStderr();
    verboseFlag = 0;
    EXPECT_EQ(result, QDReadTrusted::READ);
    EXPECT_EQ(content, secret);
    EXPECT_EQ(traces.find("et-credential"), std::string::npos) << traces;
    EXPECT_EQ(traces.find("public-looking"), std::string::npos) << traces;
    EXPECT_NE(traces.find("QDReadTrusted::read()"), std::string::npos) << traces;
    EXPECT_NE(traces.find("not private to the user: " + oracle()), std::string::npos) << traces;
}

}  // namespace
