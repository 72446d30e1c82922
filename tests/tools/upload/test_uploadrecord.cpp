// The record of the object an upload has on its way: what a run that died
// leaves for the next one over the same tree and server, what a run that
// still lives keeps to itself, and a state folder that cannot be written.
#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tools/upload/uploadrecord.h"
#include "tools/upload/uploadstop.h"
#include "tools/upload/uploadtest.h"

namespace {

using Key = UploadRecord::Key;

const Key kKey = {"127.0.0.1:4000", "native", "/", "/tmp/tree"};

class UploadRecordTest : public UploadTempDir {
  protected:
    void SetUp() override {
        UploadTempDir::SetUp();
        setenv("HOME", path("home").c_str(), 1);
        setenv("XDG_STATE_HOME", path("state").c_str(), 1);
    }
    void TearDown() override {
        unsetenv("XDG_STATE_HOME");
        UploadTempDir::TearDown();
    }

    std::string folder() const { return path("state") + "/qd-uploads"; }

    // A run that dies with the object on its way: a process of its own that
    // writes the record and ends without closing it, as SIGKILL leaves it.
    static void deadRun(const Key& key, const std::string& object) {
        const pid_t child = ::fork();
        if (child == 0) {
            UploadRecord record(key);
            if (!record.open()) ::_exit(1);
            record.writing(object, key.tree + "/" + object);
            ::_exit(0);
        }
        int status = -1;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    // The record files in the state folder.
    std::vector<std::string> records() const {
        std::vector<std::string> found;
        DIR* dir = ::opendir(folder().c_str());
        if (!dir) return found;
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".rec") == 0)
                found.push_back(folder() + "/" + name);
        }
        ::closedir(dir);
        return found;
    }

    static bool takenBy(const Key& key, const std::string& object) {
        UploadRecord record(key);
        return record.open() && record.leftIncomplete(object);
    }
};

TEST_F(UploadRecordTest, TheStateFolderComesFromTheEnvironment) {
    const struct {
        const char* state;  // nullptr: unset
        const char* home;
        const char* folder;
    } cases[] = {
        {"/var/state", "/home/jane", "/var/state/qd-uploads"},
        {"/var/state//", "/home/jane", "/var/state/qd-uploads"},
        {"/", "/home/jane", "/qd-uploads"},
        {"relative/state", "/home/jane", "/home/jane/.local/state/qd-uploads"},
        {"", "/home/jane", "/home/jane/.local/state/qd-uploads"},
        {nullptr, "/home/jane", "/home/jane/.local/state/qd-uploads"},
        {nullptr, "", ""},
        {nullptr, nullptr, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.state ? c.state : "(unset)") + ", " +
                     (c.home ? c.home : "(unset)"));
        c.state ? setenv("XDG_STATE_HOME", c.state, 1) : unsetenv("XDG_STATE_HOME");
        c.home ? setenv("HOME", c.home, 1) : unsetenv("HOME");
        EXPECT_EQ(UploadRecord::stateFolder(), c.folder);
    }
}

TEST_F(UploadRecordTest, TheNextRunTakesWhatADeadRunLeftAndRemovesItOnceStoredWhole) {
    deadRun(kKey, "guide/big.html");
    ASSERT_EQ(records().size(), 1u);

    UploadRecord next(kKey);
    ASSERT_TRUE(next.open()) << next.warning();
    EXPECT_EQ(next.warning(), "");
    EXPECT_TRUE(next.leftIncomplete("guide/big.html"));
    EXPECT_FALSE(next.leftIncomplete("guide/a.html"));
    EXPECT_FALSE(next.leftIncomplete("guide/big.htm"));
    // Its own record and the earlier one.
    EXPECT_EQ(records().size(), 2u);

    next.writing("guide/big.html", "/tmp/tree/guide/big.html");
    next.cleared("guide/big.html", true);
    EXPECT_FALSE(next.leftIncomplete("guide/big.html"));
    EXPECT_EQ(records(), std::vector<std::string>{next.path()});
    next.close();
    EXPECT_TRUE(records().empty());
}

TEST_F(UploadRecordTest, AnObjectGivenUpOrNeverReachedStaysForALaterRun) {
    deadRun(kKey, "big.html");
    {
        UploadRecord refused(kKey);
        ASSERT_TRUE(refused.open());
        refused.writing("big.html", "/tmp/tree/big.html");
        refused.cleared("big.html", false);
    }
    EXPECT_TRUE(takenBy(kKey, "big.html"));
    // Each run above ended with its own record empty: only the dead run's
    // is left.
    EXPECT_EQ(records().size(), 1u);
}

TEST_F(UploadRecordTest, TwoDeadRunsThatLeftTheSameObjectAreBothCompletedByOneStore) {
    deadRun(kKey, "big.html");
    deadRun(kKey, "big.html");
    deadRun(kKey, "a.txt");
    UploadRecord next(kKey);
    ASSERT_TRUE(next.open());
    next.writing("big.html", "");
    next.cleared("big.html", true);
    next.close();
    EXPECT_EQ(records().size(), 1u);
    EXPECT_TRUE(takenBy(kKey, "a.txt"));
    EXPECT_FALSE(takenBy(kKey, "big.html"));
}

TEST_F(UploadRecordTest, ARecordOfAnotherUploadIsLeftAlone) {
    const Key others[] = {
        {"127.0.0.1:4001", kKey.protocol, kKey.parent, kKey.tree},
        {"localhost:4000", kKey.protocol, kKey.parent, kKey.tree},
        {kKey.server, "qdtp", kKey.parent, kKey.tree},
        {kKey.server, kKey.protocol, "/web", kKey.tree},
        {kKey.server, kKey.protocol, kKey.parent, "/tmp/tree2"},
        {kKey.server, kKey.protocol, kKey.parent, "tar /tmp/tree"},
        // The same bytes split otherwise between the fields.
        {"127.0.0.1:4000n", "ative", kKey.parent, kKey.tree},
    };
    for (const Key& other : others) {
        SCOPED_TRACE(other.server + " " + other.protocol + " " + other.parent + " " + other.tree);
        deadRun(other, "big.html");
        EXPECT_FALSE(takenBy(kKey, "big.html"));
        ASSERT_EQ(records().size(), 1u);
        // Its own upload takes it, and removes it once stored.
        UploadRecord own(other);
        ASSERT_TRUE(own.open());
        EXPECT_TRUE(own.leftIncomplete("big.html"));
        own.cleared("big.html", true);
        own.close();
        EXPECT_TRUE(records().empty());
    }
}

TEST_F(UploadRecordTest, ARunAtWorkKeepsItsObjectToItself) {
    UploadRecord first(kKey);
    ASSERT_TRUE(first.open());
    first.writing("big.html", "/tmp/tree/big.html");
    {
        UploadRecord second(kKey);
        ASSERT_TRUE(second.open());
        EXPECT_FALSE(second.leftIncomplete("big.html"));
    }
    // The first run ends with its object on its way (a second stop): its
    // record stays, and now that nobody holds it the next run takes it.
    first.close();
    ASSERT_EQ(records().size(), 1u);
    EXPECT_TRUE(takenBy(kKey, "big.html"));
}

TEST_F(UploadRecordTest, ARunThatEndsBetweenObjectsLeavesNoRecord) {
    {
        UploadRecord run(kKey);
        ASSERT_TRUE(run.open());
        EXPECT_EQ(records().size(), 1u);
        for (const char* object : {"a.txt", "big.html", "sub"}) {
            run.writing(object, "");
            run.cleared(object, true);
        }
    }
    EXPECT_TRUE(records().empty());
    // Nor does a dead one whose last object was stored.
    const pid_t child = ::fork();
    if (child == 0) {
        UploadRecord record(kKey);
        record.open();
        record.writing("a.txt", "");
        record.cleared("a.txt", true);
        ::_exit(0);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_EQ(records().size(), 1u);
    EXPECT_FALSE(takenBy(kKey, "a.txt"));
    EXPECT_TRUE(records().empty());
}

TEST_F(UploadRecordTest, ATornOrForeignRecordNamesNoObject) {
    const struct {
        const char* name;
        long truncateTo;  // -1: the size it has
        long flipAt;      // -1: no byte changed
    } cases[] = {
        {"cut in its head", 10, -1},
        {"cut in its payload", 40, -1},
        {"empty", 0, -1},
        {"a magic byte changed", -1, 0},
        {"the length changed", -1, 8},
        {"the checksum changed", -1, 12},
        {"a payload byte changed", -1, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        deadRun(kKey, "big.html");
        const std::vector<std::string> files = records();
        ASSERT_EQ(files.size(), 1u);
        std::string bytes;
        {
            std::ifstream in(files[0], std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        if (c.truncateTo >= 0) bytes.resize(size_t(c.truncateTo));
        if (c.flipAt >= 0) bytes[size_t(c.flipAt)] ^= 0x01;
        std::ofstream(files[0], std::ios::binary | std::ios::trunc) << bytes;
        EXPECT_FALSE(takenBy(kKey, "big.html"));
        EXPECT_TRUE(records().empty());
    }
}

TEST_F(UploadRecordTest, ARecordUpToTheLargestSizeIsRead) {
    // The record: a head of 16 bytes, then seven fields, each its 4-byte
    // length and its bytes: the key's four, the process id, the object's
    // name and its local path (empty here). The name fills it to the size.
    const size_t largest = size_t(1) << 20;
    const size_t fixed = 16 + 7 * 4 + kKey.server.size() + kKey.protocol.size() +
                         kKey.parent.size() + kKey.tree.size();
    auto nameFilling = [&](size_t size, pid_t pid) {
        return std::string(size - fixed - std::to_string(pid).size(), 'n');
    };
    for (const size_t size : {largest, largest + 1}) {
        SCOPED_TRACE(size);
        const pid_t child = ::fork();
        if (child == 0) {
            UploadRecord record(kKey);
            if (!record.open()) ::_exit(1);
            record.writing(nameFilling(size, ::getpid()), "");
            ::_exit(0);
        }
        int status = -1;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_EQ(status, 0);
        const std::vector<std::string> files = records();
        ASSERT_EQ(files.size(), 1u);
        std::ifstream in(files[0], std::ios::binary | std::ios::ate);
        ASSERT_EQ(size_t(in.tellg()), size);
        EXPECT_EQ(takenBy(kKey, nameFilling(size, child)), size == largest);
        std::system(("rm -f '" + folder() + "'/*.rec").c_str());
    }
}

TEST_F(UploadRecordTest, AShortRecordAfterALongOneIsReadByItsOwnLength) {
    // The long one does not fit the mapped page and is written with
    // pwrite; the short one after it goes into the page, before the long
    // one's tail.
    const pid_t child = ::fork();
    if (child == 0) {
        UploadRecord record(kKey);
        if (!record.open()) ::_exit(1);
        record.writing(std::string(5000, 'l'), "");
        record.cleared(std::string(5000, 'l'), true);
        record.writing("big.html", "/tmp/tree/big.html");
        ::_exit(0);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_EQ(status, 0);
    UploadRecord next(kKey);
    ASSERT_TRUE(next.open());
    EXPECT_TRUE(next.leftIncomplete("big.html"));
    EXPECT_FALSE(next.leftIncomplete(std::string(5000, 'l')));
}

TEST_F(UploadRecordTest, AStateFolderThatCannotBeMadeGivesAWarningAndNoRecord) {
    writeFile("file", "not a folder\n");
    setenv("XDG_STATE_HOME", path("file/state").c_str(), 1);
    UploadRecord record(kKey);
    EXPECT_FALSE(record.open());
    EXPECT_NE(record.warning().find(path("file/state") + "/qd-uploads"), std::string::npos)
        << record.warning();
    EXPECT_NE(record.warning().find("Not a directory"), std::string::npos) << record.warning();
    // The run goes on; nothing is kept.
    record.writing("big.html", "");
    record.cleared("big.html", true);
    EXPECT_FALSE(record.leftIncomplete("big.html"));
    EXPECT_EQ(record.path(), "");

    unsetenv("XDG_STATE_HOME");
    unsetenv("HOME");
    UploadRecord nowhere(kKey);
    EXPECT_FALSE(nowhere.open());
    EXPECT_NE(nowhere.warning().find("neither XDG_STATE_HOME nor HOME is set"), std::string::npos)
        << nowhere.warning();
}

}  // namespace

namespace {

// How the walk's progress keeps the record: what a run leaves for the next
// one after each way an object ends.
class UploadProgressRecordTest : public UploadRecordTest {};

std::string text(const RString& s) {
    return std::string(s.c_str(), size_t(s.length()));
}

TEST_F(UploadProgressRecordTest, OnlyAnObjectLeftIncompleteStaysRecorded) {
    const struct {
        const char* name;
        void (*end)(UploadProgress&);
        bool leftForTheNextRun;
    } cases[] = {
        {"stored whole", [](UploadProgress& p) { p.stored(); }, false},
        {"refused by the server", [](UploadProgress& p) { p.dropped(); }, false},
        {"the server lost", [](UploadProgress& p) { p.lost(); }, true},
        {"nothing more done (SIGKILL)", [](UploadProgress&) {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            UploadRecord record(kKey);
            ASSERT_TRUE(record.open());
            UploadProgress progress(&record);
            progress.writing("a.txt", "/tmp/tree/a.txt");
            progress.stored();
            progress.writing("guide/big.html", "/tmp/tree/guide/big.html");
            c.end(progress);
        }
        UploadRecord next(kKey);
        ASSERT_TRUE(next.open());
        EXPECT_EQ(next.leftIncomplete("guide/big.html"), c.leftForTheNextRun);
        EXPECT_FALSE(next.leftIncomplete("a.txt"));
        UploadProgress completing(&next);
        EXPECT_EQ(completing.completes("guide/big.html"), c.leftForTheNextRun);
        EXPECT_FALSE(completing.completes("a.txt"));
        completing.writing("guide/big.html", "/tmp/tree/guide/big.html");
        completing.stored();
        next.close();
        EXPECT_TRUE(records().empty());
    }
}

TEST_F(UploadProgressRecordTest, ALostServersReportNamesTheObjectItLeftIncomplete) {
    UploadProgress progress;
    EXPECT_EQ(text(progress.lostReport("Server not responding")), "Server not responding");
    progress.writing("a.txt");
    progress.stored();
    EXPECT_EQ(text(progress.lostReport("Server not responding")), "Server not responding");
    progress.writing("guide/big.html");
    progress.lost();
    EXPECT_EQ(text(progress.incomplete()), "guide/big.html");
    EXPECT_EQ(text(progress.lostReport("Server not responding")),
              "Server not responding; guide/big.html is left incomplete; the same command again "
              "with -exist completes it");
    // Without a record nothing is taken for completing.
    EXPECT_FALSE(progress.completes("guide/big.html"));
}

}  // namespace

namespace {

class UploadRecordTreeTest : public UploadTempDir {};

TEST_F(UploadRecordTreeTest, ATreeIsNamedByItsRealPathWhateverWayItIsGiven) {
    makeDir("www");
    ASSERT_EQ(::symlink(path("www").c_str(), path("link").c_str()), 0);
    char* real = ::realpath(path("www").c_str(), nullptr);
    ASSERT_NE(real, nullptr);
    const std::string www = real;
    std::free(real);
    for (const std::string& given :
         {path("www"), path("www/"), path("link"), path("www/../www"), path("./www")})
        EXPECT_EQ(UploadRecord::realPath(given), www) << given;
    // A path that names nothing stays as it is given.
    EXPECT_EQ(UploadRecord::realPath(path("gone")), path("gone"));
}

}  // namespace
