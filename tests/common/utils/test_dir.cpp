/*
 * Checks QDDirectory, which lists directories and removes trees, against a real scratch directory.
 * The fixture creates that directory for each test and deletes it afterwards, and the helpers fill
 * it and read it back. A reader goes from open() through first() and next() to close(), with
 * state() and error() telling where it stands; removeTree() works without a reader. Listings are
 * compared with the output of ls, and a forked child tries a removal without the needed
 * permission.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "common/utils/dir.h"
#include "common/utils/verbose.h"

namespace {

class QDDirectoryTest : public testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp() writes the chosen name over the X characters, so this must be a writable
        // array. It creates the directory for its owner alone; the wider mode set afterwards lets
        // other users pass through.
        char pattern[] = "/tmp/qd_dir_XXXXXX";
        dir_ = ::mkdtemp(pattern);
        ::chmod(dir_.c_str(), 0755);
    }
    void TearDown() override {
        // Write permission is restored first because a test may leave a read-only directory, whose
        // entries rm could not delete otherwise.
        std::system(("chmod -R u+w '" + dir_ + "' 2>/dev/null; rm -rf '" + dir_ + "'").c_str());
    }

    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    // The content is the name itself. The temporary stream is closed at the end of the statement,
    // so the file is complete on return.
    void makeFile(const std::string& name) { std::ofstream(path(name)) << name; }
    void makeDir(const std::string& name) { ASSERT_EQ(::mkdir(path(name).c_str(), 0755), 0); }
    static bool exists(const std::string& where) {
        struct stat status;
        // lstat() looks at the entry and not at its target, so a dangling link counts as existing.
        return ::lstat(where.c_str(), &status) == 0;
    }

    std::string dir_;
};

std::vector<std::string> listAll(QDDirectory& reader) {
    std::vector<std::string> names;
    QDDirEntry entry;
    // first() goes back to the beginning, so a reader that has already been used can be listed
    // again.
    for (bool more = reader.first(entry); more; more = reader.next(entry)) {
        names.push_back(entry.name.c_str());
        // The type is the same for files and directories, so callers cannot tell them apart by it.
        EXPECT_EQ(entry.type, 3);
    }
    return names;
}

// The names the ls program lists, unsorted, hidden ones included.
std::vector<std::string> lsNames(const std::string& where) {
    std::vector<std::string> names;
    FILE* pipe = ::popen(("ls -f -a '" + where + "'").c_str(), "r");
    char line[4096];
    while (pipe && std::fgets(line, sizeof line, pipe)) {
        std::string name(line);
        // fgets() keeps the newline that ends each name, and it has to go before names are
        // compared.
        name.pop_back();
        names.push_back(name);
    }
    if (pipe) ::pclose(pipe);
    return names;
}

}  // namespace

TEST_F(QDDirectoryTest, EmptyDirectoryListsDotAndDotDot) {
    QDDirectory reader(dir_.c_str());
    ASSERT_TRUE(reader.isOpen());
    EXPECT_EQ(reader.state(), QDDirectory::S_OPEN);
    std::vector<std::string> names = listAll(reader);
    // Directory entries come in no defined order, so the names are sorted before the comparison.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".", ".."}));
    EXPECT_EQ(reader.state(), QDDirectory::S_READ);
    QDDirEntry entry;
    // Reading past the end stays harmless: next() returns false again and the state remains
    // S_READ.
    EXPECT_FALSE(reader.next(entry));
    EXPECT_EQ(reader.state(), QDDirectory::S_READ);
    EXPECT_TRUE(reader.close());
    EXPECT_TRUE(reader.isClosed());
}

TEST_F(QDDirectoryTest, ListingAgreesWithLsAndFirstStartsAgain) {
    for (const char* name : {"a", ".hidden", "with space", "z"}) makeFile(name);
    makeDir("sub");
    QDDirectory reader;
    ASSERT_TRUE(reader.open(dir_.c_str()));
    std::vector<std::string> ours = listAll(reader);
    std::vector<std::string> theirs = lsNames(dir_);
    // Multisets ignore the order but still notice a name that is listed twice.
    EXPECT_EQ(std::multiset<std::string>(ours.begin(), ours.end()),
              std::multiset<std::string>(theirs.begin(), theirs.end()));

    QDDirEntry first, entry;
    ASSERT_TRUE(reader.first(first));
    ASSERT_TRUE(reader.next(entry));
    ASSERT_TRUE(reader.next(entry));
    // Two steps beyond the first entry, first() has to rewind and not merely return the current
    // entry.
    ASSERT_TRUE(reader.first(entry));
    EXPECT_TRUE(entry.name == first.name);
    EXPECT_EQ(std::string(first.name.c_str()), ours.front());
}

TEST_F(QDDirectoryTest, FailedOpenKeepsTheErrorAndCloses) {
    makeFile("plain");
    QDDirectory reader;
    EXPECT_FALSE(reader.open(path("plain").c_str()));
    EXPECT_EQ(reader.error(), ENOTDIR);
    EXPECT_EQ(reader.state(), QDDirectory::S_ERROR);
    // A failed open leaves nothing open, so isClosed() is true even in S_ERROR. close() then
    // succeeds and clears the state to S_NOTINIT.
    EXPECT_TRUE(reader.isClosed());
    EXPECT_TRUE(reader.close());
    EXPECT_EQ(reader.state(), QDDirectory::S_NOTINIT);

    EXPECT_FALSE(reader.open(path("missing").c_str()));
    EXPECT_EQ(reader.error(), ENOENT);
    // Opening again after a failure works.
    EXPECT_TRUE(reader.open(dir_.c_str()));
    EXPECT_TRUE(reader.open(dir_.c_str())) << "an open reader may be opened again";
}

TEST_F(QDDirectoryTest, VerboseOpenFailure) {
    verboseFlag = 1;
    testing::internal::CaptureStderr();
    QDDirectory reader(path("missing").c_str());
    std::string errors = testing::internal::GetCapturedStderr();
    // The flag is global and is reset before the comparison, so it does not carry over into later
    // tests. The 2 in the expected text is ENOENT.
    verboseFlag = 0;
    EXPECT_EQ(errors, "QDDirectory::open(" + path("missing") + "): failed, errno is: 2\n");
}

TEST_F(QDDirectoryTest, ReadingFromAReaderThatIsNotOpenIsFatal) {
    QDDirEntry entry;
    // The message names the state, which separates a reader that was never opened from one whose
    // open failed.
    EXPECT_DEATH(QDDirectory().first(entry), "QDDirectory::first\\(\\) \\(S_NOTINIT\\)");
    EXPECT_DEATH(QDDirectory().next(entry), "QDDirectory::next\\(\\) \\(S_NOTINIT\\)");
    EXPECT_DEATH(QDDirectory(path("missing").c_str()).next(entry),
                 "QDDirectory::next\\(\\) \\(S_ERROR\\)");
    EXPECT_DEATH(QDDirectory(path("missing").c_str()).first(entry),
                 "QDDirectory::first\\(\\) \\(S_ERROR\\)");
}

TEST_F(QDDirectoryTest, RemoveTreeRemovesFilesAndWholeTrees) {
    makeFile("single");
    EXPECT_TRUE(QDDirectory::removeTree(path("single").c_str()));
    EXPECT_FALSE(exists(path("single")));

    makeDir("tree");
    makeFile("tree/file");
    makeDir("tree/sub");
    makeFile("tree/sub/inner");
    makeDir("tree/sub/empty");
    EXPECT_TRUE(QDDirectory::removeTree(path("tree").c_str()));
    EXPECT_FALSE(exists(path("tree")));

    // A path that does not exist counts as a failure, not as something already removed.
    EXPECT_FALSE(QDDirectory::removeTree(path("missing").c_str()));
}

TEST_F(QDDirectoryTest, RemoveTreeUnlinksSymbolicLinksWithoutFollowingThem) {
    makeDir("outside");
    makeFile("outside/precious");
    makeDir("tree");
    // Following this link would delete outside/precious, which must survive both removals. The
    // dangling link further down has no target to inspect, so it can be removed only as a link.
    ASSERT_EQ(::symlink(path("outside").c_str(), path("tree/link-to-dir").c_str()), 0);
    ASSERT_EQ(::symlink(path("outside/precious").c_str(), path("tree/link-to-file").c_str()), 0);
    ASSERT_EQ(::symlink(path("nowhere").c_str(), path("tree/dangling").c_str()), 0);
    ASSERT_EQ(::symlink(path("outside").c_str(), path("top-link").c_str()), 0);

    EXPECT_TRUE(QDDirectory::removeTree(path("tree").c_str()));
    EXPECT_FALSE(exists(path("tree")));
    // The rule also holds for the path passed in: the link goes and the directory behind it stays.
    EXPECT_TRUE(QDDirectory::removeTree(path("top-link").c_str()));
    EXPECT_FALSE(exists(path("top-link")));
    EXPECT_TRUE(exists(path("outside/precious")));
}

TEST_F(QDDirectoryTest, RemoveTreeReportsAnEntryThatCannotBeRemoved) {
    // The removal runs as a user without write permission on one
    // subdirectory (root may write anywhere, so a child drops to nobody).
    makeDir("tree");
    makeDir("tree/locked");
    makeFile("tree/locked/kept");
    for (const char* name : {"tree/a", "tree/b", "tree/c"}) makeFile(name);
    // Deleting a name needs write permission on the directory that holds it, so mode 0555 protects
    // the file inside whatever the file's own mode is.
    ASSERT_EQ(::chmod(path("tree/locked").c_str(), 0555), 0);
    bool asRoot = ::geteuid() == 0;
    if (asRoot) {
        // The tree goes to the unprivileged user so that its other entries can be removed, and the
        // locked directory then returns to root, so that this user cannot unlock it either.
        ASSERT_EQ(std::system(("chown -R 65534:65534 '" + path("tree") + "'").c_str()), 0);
        ASSERT_EQ(::chown(path("tree/locked").c_str(), 0, 0), 0);
        ASSERT_EQ(::chown(path("tree/locked/kept").c_str(), 0, 0), 0);
        ::chmod(dir_.c_str(), 0777);
    }
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group is changed first, because after setuid() the process no longer has the right
        // to do so. The child leaves through _exit() to avoid running the test program's exit
        // handlers a second time.
        if (asRoot && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
        ::_exit(QDDirectory::removeTree(path("tree").c_str()) ? 1 : 0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    // Exit code 0 means that removeTree() returned false, 1 that it claimed success, and 2 that
    // the change of user failed.
    EXPECT_EQ(WEXITSTATUS(status), 0) << "removeTree must report the failure";
    EXPECT_TRUE(exists(path("tree/locked/kept")));
    EXPECT_TRUE(exists(path("tree")));
}

namespace {

TEST_F(QDDirectoryTest, TheEndOfTheListingIsNoError) {
    makeFile("a");
    QDDirectory reader;
    ASSERT_TRUE(reader.open(dir_.c_str()));
    QDDirEntry entry;
    int names = 0;
    // readdir() returns null both at the end and on an error, and errno alone tells them apart. A
    // stale value would turn the normal end into a failure unless the reader clears it before
    // reading.
    errno = ENOENT;  // left over from an earlier call
    while (reader.next(entry)) ++names;
    // "a" together with "." and "..".
    EXPECT_EQ(names, 3);
    EXPECT_EQ(reader.error(), 0);
    EXPECT_FALSE(reader.next(entry));
    EXPECT_EQ(reader.error(), 0);
}

}  // namespace
