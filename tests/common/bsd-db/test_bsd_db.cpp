/*
 * Tests the Berkeley DB wrapper on real files, each test in a temporary directory of its own.
 * Operations answer 0 for success, 1 for a negative answer such as an absent or already stored
 * key, and -1 for failure, with the cause kept in errorNumber(). While verboseFlag is set,
 * negative answers and failures also write a line to stderr, which tests capture and compare word
 * for word. Keys and data travel as DBT records, a pointer with a size, built by dbt() and read
 * back by text().
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/bsd-db/bsd_db.h"
#include "common/utils/verbose.h"

namespace {

// Points at the caller's text without copying it, so the text must outlive the record. The size
// leaves out the terminating null: "first" is stored as 5 bytes.
DBT dbt(const char* text) {
    return DBT{const_cast<char*>(text), std::strlen(text)};
}

// Copies by size, since stored data has no terminating null to stop at.
std::string text(const DBT& d) {
    return std::string(static_cast<const char*>(d.data), d.size);
}

class BsdDbTest : public testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp() writes the final name over the X characters, so this has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/qd_bsddb_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        path_ = dir_ + "/test.db";
    }
    void TearDown() override {
        // The flag is global. Resetting it here also covers tests that leave it on or end early at
        // a failed ASSERT.
        verboseFlag = 0;
        std::system(("rm -rf '" + dir_ + "'").c_str());
    }
    std::string dir_;
    std::string path_;
};

}  // namespace

TEST_F(BsdDbTest, OpenFailureSavesErrnoAndTracesIt) {
    BSD_Hash db;
    verboseFlag = 1;
    testing::internal::CaptureStderr();
    // The parent directory doesn't exist, so the open fails with ENOENT, and the saved number must
    // match the one in the trace.
    int result = db.open((dir_ + "/missing/x.db").c_str(), 0, 0660, nullptr);
    std::string traced = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, -1);
    EXPECT_FALSE(db.isOpen());
    EXPECT_EQ(db.errorNumber(), ENOENT);
    EXPECT_EQ(traced, "BSD_DB::open(): dbopen() failed (" + std::to_string(ENOENT) + ")\n");
}

TEST_F(BsdDbTest, PutUniqueKeepsStoredDataWhilePutOverwrites) {
    BSD_Hash db(path_.c_str(), O_RDWR | O_CREAT, 0660, nullptr);
    ASSERT_TRUE(db.isOpen());
    DBT key = dbt("k"), first = dbt("first"), second = dbt("second"), out = {nullptr, 0};

    EXPECT_EQ(db.putUnique(&key, &first), 0);
    verboseFlag = 1;
    testing::internal::CaptureStderr();
    EXPECT_EQ(db.putUnique(&key, &second), 1);
    // putUnique() reports under the name put().
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "BSD_DB::put(): key already exists\n");
    verboseFlag = 0;
    ASSERT_EQ(db.get(&key, &out, 0), 0);
    EXPECT_EQ(text(out), "first");

    EXPECT_EQ(db.put(&key, &second), 0);
    ASSERT_EQ(db.get(&key, &out, 0), 0);
    EXPECT_EQ(text(out), "second");
}

TEST_F(BsdDbTest, NegativeAnswersLeaveTheDataRecordUntouched) {
    BSD_Hash db(path_.c_str(), O_RDWR | O_CREAT, 0660, nullptr);
    // The same data record goes through get() and first(), and must still point at its own text
    // after both.
    DBT key = dbt("absent"), data = dbt("untouched"), k2 = {nullptr, 0};
    verboseFlag = 1;
    testing::internal::CaptureStderr();
    EXPECT_EQ(db.get(&key, &data, 0), 1);
    // Nothing was stored, so even the first step of a sequence answers 1.
    EXPECT_EQ(db.first(&k2, &data), 1);
    EXPECT_EQ(db.del(&key), 1);
    EXPECT_EQ(
        testing::internal::GetCapturedStderr(),
        "BSD_DB::get(): not found\nBSD_DB::seq(): no more entries\nBSD_DB::del(): not found\n");
    EXPECT_EQ(text(data), "untouched");
}

TEST_F(BsdDbTest, SequenceVisitsEveryRecordThenSaysNoMore) {
    BSD_Hash db(path_.c_str(), O_RDWR | O_CREAT, 0660, nullptr);
    const char* keys[] = {"a", "b", "c"};
    for (const char* k : keys) {
        // Key and data are equal, so each pair can be checked without knowing which record comes
        // next.
        DBT key = dbt(k), data = dbt(k);
        ASSERT_EQ(db.putUnique(&key, &data), 0);
    }
    DBT key = {nullptr, 0}, data = {nullptr, 0};
    std::string seen;
    // first() starts the sequence and next() continues it; an answer of 1 or -1 ends the loop.
    for (int r = db.first(&key, &data); r == 0; r = db.next(&key, &data)) {
        EXPECT_EQ(text(key), text(data));
        seen += text(key);
    }
    // A hash database returns records in no useful order, so the keys are sorted before comparing.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, "abc");
    EXPECT_EQ(db.next(&key, &data), 1);
    EXPECT_EQ(db.sync(), 0);
}

TEST_F(BsdDbTest, ReopensAfterCloseAndDataSurvivesDestruction) {
    {
        BSD_Hash* db = new BSD_Hash(path_.c_str(), O_RDWR | O_CREAT, 0660, nullptr);
        // Owns the database by reference; the raw pointer may be used only while this holder
        // lives.
        BSD_HashPtr holder(db);
        DBT key = dbt("greeting"), data = dbt("hello");
        ASSERT_EQ(db->put(&key, &data), 0);
        // The last holder going closes the database.
    }
    BSD_Hash db;
    // Flags of 0 mean read-only without O_CREAT, so this succeeds only if the file was really
    // written.
    ASSERT_EQ(db.open(path_.c_str(), 0, 0660, nullptr), 0);
    DBT key = dbt("greeting"), out = {nullptr, 0};
    ASSERT_EQ(db.get(&key, &out, 0), 0);
    EXPECT_EQ(text(out), "hello");
    EXPECT_EQ(db.close(), 0);
    EXPECT_FALSE(db.isOpen());
    // A closed object can be opened again.
    ASSERT_EQ(db.open(path_.c_str(), 0, 0660, nullptr), 0);
    EXPECT_TRUE(db.isOpen());
}

// The file is a real Berkeley DB hash database: the library's own dump tool
// reads what the wrapper wrote.
TEST_F(BsdDbTest, FileIsReadableByTheLibrarysDumpTool) {
    {
        // The inner scope closes the database, so its records are in the file before the tool
        // reads it.
        BSD_Hash db(path_.c_str(), O_RDWR | O_CREAT, 0660, nullptr);
        DBT key = dbt("answer"), data = dbt("forty-two");
        ASSERT_EQ(db.put(&key, &data), 0);
    }
    // Error text joins the output, so a failure message shows what the tool or the shell
    // complained about.
    std::string command = "db5.3_dump -p '" + path_ + "' 2>&1";
    FILE* dump = popen(command.c_str(), "r");
    ASSERT_NE(dump, nullptr);
    std::string output;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, dump)) output += buffer;
    EXPECT_EQ(pclose(dump), 0) << output;
    EXPECT_NE(output.find("type=hash"), std::string::npos) << output;
    // With -p the tool prints printable bytes as they are, one item per line after a space, each
    // key followed by its data.
    EXPECT_NE(output.find(" answer\n forty-two\n"), std::string::npos) << output;
}

TEST_F(BsdDbTest, DataOperationsWithoutAnOpenDatabaseFail) {
    // Never opened: each call must fail with -1 instead of 1, which would claim that the key was
    // looked up.
    BSD_DB db;
    DBT key = dbt("k"), data = dbt("v");
    EXPECT_EQ(db.get(&key, &data, 0), -1);
    EXPECT_EQ(db.put(&key, &data), -1);
    EXPECT_EQ(db.del(&key), -1);
    EXPECT_EQ(db.first(&key, &data), -1);
    EXPECT_EQ(db.sync(), -1);
    EXPECT_EQ(db.errorNumber(), EINVAL);
}

TEST_F(BsdDbTest, HashInfoHolderPassesZeroedParameters) {
    BSD_HashInfo info;
    EXPECT_EQ(info.openinfo(), &info.block);
    EXPECT_EQ(info.block.bsize, 0u);
    EXPECT_EQ(info.block.hash, nullptr);
    // openinfo() returns the address of block itself, so a value set here is part of what the open
    // below receives.
    info.block.nelem = 16;
    BSD_Hash db(path_.c_str(), O_RDWR | O_CREAT, 0660, &info);
    EXPECT_TRUE(db.isOpen());
}

TEST_F(BsdDbTest, MisuseEndsTheProcess) {
    BSD_Hash db(path_.c_str(), O_RDWR | O_CREAT, 0660, nullptr);
    // The death happens in a child process, so the parent's database is still open and the plain
    // close() below is its first. Only the second close() is misuse.
    EXPECT_DEATH(db.open(path_.c_str(), 0, 0660, nullptr), "BSD_DB::open\\(\\): already opened");
    db.close();
    EXPECT_DEATH(db.close(), "BSD_DB::close\\(\\): not yet initialized");
}
