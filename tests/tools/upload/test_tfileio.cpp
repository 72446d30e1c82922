/*
 * Exercises TFileIO on real files and links in the fixture's directory, and on tar archives, from
 * which the same calls answer once setArchive has handed one over. The tests build a small tree,
 * query it and compare the answers with what was built. A TFileIO holds one open listing at a
 * time, so openDir, readDir and closeDir belong together in that order. Failures show in return
 * values; makeDirectory also files an entry with the shared UniversalErrorHandler, and LFileStat
 * may write a line to standard error.
 */
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "common/errorhandler/universalerrorhandler.h"
#include "tools/upload/tfileio.h"
#include "uploadtest.h"

namespace {

class TFileIOTest : public UploadTempDir {
  protected:
    // Reads a directory to its end and returns the names sorted, because a disk directory yields
    // them in no fixed order. A failed openDir or closeDir is recorded as a test failure, but the
    // names read so far are still returned.
    std::vector<std::string> list(TFileIO& io, const RString& directory) {
        std::vector<std::string> names;
        EXPECT_TRUE(io.openDir(directory));
        // An empty name ends the listing; the bound of 1000 keeps the loop finite should readDir
        // never return one.
        for (int i = 0; i < 1000; ++i) {
            RString name = io.readDir();
            if (name.isEmpty()) break;
            names.push_back(name.c_str());
        }
        EXPECT_TRUE(io.closeDir());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(TFileIOTest, DiskListingAndStatus) {
    makeDir("sub");
    writeFile("file", "12345");
    // dirlink leads to a folder and dangling to nothing, so the checks below can tell a link from
    // its target.
    mustRun("ln -s sub dirlink && ln -s nowhere dangling");
    TFileIO io;
    EXPECT_FALSE(io.archiveMode());
    EXPECT_EQ(list(io, dir_.c_str()),
              (std::vector<std::string>{".", "..", "dangling", "dirlink", "file", "sub"}));
    ASSERT_TRUE(io.openDir(dir_.c_str()));
    EXPECT_FALSE(io.openDir(dir_.c_str()));  // one listing at a time
    // The six entries are those listed above, with "." and ".." among them. After them readDir
    // keeps returning an empty name and does not start over.
    for (int i = 0; i < 6; ++i) EXPECT_FALSE(io.readDir().isEmpty());
    EXPECT_TRUE(io.readDir().isEmpty());
    EXPECT_TRUE(io.readDir().isEmpty());
    EXPECT_TRUE(io.closeDir());
    // With no listing open, a second closeDir fails and readDir gives an empty name.
    EXPECT_FALSE(io.closeDir());
    EXPECT_TRUE(io.readDir().isEmpty());

    const RString link = path("dirlink").c_str();
    // The status is that of the link itself: dirlink is neither a folder nor a file, though its
    // target is a folder.
    EXPECT_FALSE(io.isDir(link));
    EXPECT_TRUE(io.isLink(link));
    EXPECT_TRUE(io.isDir(path("sub").c_str()));
    EXPECT_TRUE(io.isFile(path("file").c_str()));
    EXPECT_FALSE(io.isFile(link));
    EXPECT_TRUE(io.exists(path("dangling").c_str()));
    EXPECT_FALSE(io.exists(path("missing").c_str()));
    // The five bytes of "12345". A missing file has size 0, just like an empty one, so size alone
    // cannot tell them apart; mtime gives -1 for it.
    EXPECT_EQ(io.size(path("file").c_str()), 5);
    EXPECT_EQ(io.size(path("missing").c_str()), 0);
    EXPECT_GT(io.mtime(path("file").c_str()), 0);
    EXPECT_EQ(io.mtime(path("missing").c_str()), -1);
    RString target;
    EXPECT_TRUE(io.readlink(link, target));
    EXPECT_STREQ(target.c_str(), "sub");
    EXPECT_FALSE(io.readlink(path("file").c_str(), target));
    // A failed readlink leaves the caller's string alone, so the target read before is still
    // there.
    EXPECT_STREQ(target.c_str(), "sub");
}

// Targets and directory names longer than the old fixed buffers come back
// whole.
TEST_F(TFileIOTest, LongLinkTargetsAndWorkingDirectories) {
    TFileIO io;
    for (size_t length : {999, 1000, 1001, 3000}) {
        std::string target(length, 't');
        // A slash at every 200th place keeps each component at 200 characters or fewer, within the
        // usual 255 for a name. The target need not exist, since only the link's text is read.
        for (size_t i = 200; i < length; i += 200) target[i] = '/';
        const std::string link = path("l" + std::to_string(length));
        ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
        RString got;
        EXPECT_TRUE(io.readlink(link.c_str(), got));
        EXPECT_EQ(std::string(got.c_str()), target) << length;
    }
    std::string deep = dir_;
    // mkdir makes only the last component, so the path grows by one level of 201 characters at a
    // time.
    while (deep.size() < 1500) {
        deep += "/" + std::string(200, 'w');
        ASSERT_EQ(::mkdir(deep.c_str(), 0755), 0);
    }
    // The working directory belongs to the whole process, so it is kept here and put back below.
    // With a null buffer glibc's getcwd allocates the result, hence the free.
    char* saved = ::getcwd(nullptr, 0);
    ASSERT_EQ(io.chdir(deep.c_str()), 0);
    RString cwd;
    io.getcwd(cwd);
    EXPECT_EQ(std::string(cwd.c_str()), deep);
    RString relative;
    // The assignment yields relative itself, so the call shortens it in place: "a/b/" loses its
    // last component and keeps the slash, giving "a/".
    EXPECT_TRUE(io.leaveDirectory(relative = "a/b/"));
    EXPECT_STREQ(relative.c_str(), "a/");
    EXPECT_EQ(::chdir(saved), 0);
    std::free(saved);
    EXPECT_EQ(io.chdir(path("missing").c_str()), -1);
}

TEST_F(TFileIOTest, ReportingFormsFileAReason) {
    UniversalErrorHandler::instance().keepErrors = true;
    // The handler is shared, so entries filed earlier are dropped; otherwise ok() could be false
    // before anything here has failed.
    UniversalErrorHandler::instance().clear();
    TFileIO io;
    const RString where = path("made").c_str();
    EXPECT_TRUE(io.makeDirectory(where));
    EXPECT_TRUE(io.isDir(where));
    EXPECT_TRUE(UniversalErrorHandler::ok());
    // The directory exists by now, so this call fails with EEXIST, and the entry filed for it
    // quotes the path.
    EXPECT_FALSE(io.makeDirectory(where));
    EXPECT_FALSE(UniversalErrorHandler::ok());
    UniversalErrorEntry last;
    ASSERT_TRUE(UniversalErrorHandler::lastError(last));
    EXPECT_EQ(last.code(), EEXIST);
    EXPECT_STREQ(last.sourceName().c_str(), "TFileIO");
    EXPECT_STREQ(last.quote().c_str(), where.c_str());
    EXPECT_TRUE(io.makeSymlink("made", path("ln").c_str()));
    EXPECT_TRUE(io.isLink(path("ln").c_str()));
    RString relative = "top/";
    // A directory that cannot be entered leaves the relative path as it was.
    EXPECT_FALSE(io.enterDirectory(path("missing").c_str(), relative));
    EXPECT_STREQ(relative.c_str(), "top/");
}

TEST_F(TFileIOTest, StatLoaders) {
    writeFile("plain", "x");
    LFileStat status;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(status.load(path("missing").c_str()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    testing::internal::CaptureStderr();
    // plain is a file, so a path below it fails with ENOTDIR. Unlike a missing file, which is a
    // silent false, this is reported with the name of the call.
    EXPECT_FALSE(status.load(path("plain/below").c_str()));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("LFileStat::load:lstat"),
              std::string::npos);
    EXPECT_FALSE(status.valid());
    EXPECT_TRUE(status.load(path("plain").c_str()));
    EXPECT_TRUE(S_ISREG(status.status().st_mode));
    // This variable hides the function of the same name, so the calls below must be written with
    // "::".
    FFileStat open;
    int fd = ::open(path("plain").c_str(), O_RDONLY);
    EXPECT_TRUE(open.load(fd));
    EXPECT_TRUE(open.isReadable());
    ::close(fd);
}

// FIFOs, sockets and devices are told by their status, never opened: a
// FIFO without a writer would keep an open waiting for ever. A final link
// is followed, as the walk reads a followed link's target.
TEST_F(TFileIOTest, SpecialFilesAreToldWithoutOpeningThem) {
    std::vector<std::string> specials = writeSpecialFileTree();
    // Making device nodes normally takes root, so the checks on archived devices run only where
    // they could be made.
    const bool devices = addDeviceNodes(specials);
    mustRun(
        "cd www && ln -s pipe to-pipe && ln -s sub to-sub && ln -s a.txt to-file && "
        "ln -s nowhere dangling");
    specials.push_back("to-pipe");
    TFileIO io;
    for (const std::string& special : specials) {
        const RString where = path("www/" + special).c_str();
        EXPECT_TRUE(io.isSpecialFile(where)) << special;
        RString reason;
        EXPECT_EQ(openRegularFile(where, reason), -1) << special;
        EXPECT_STREQ(reason.c_str(), "not a regular file") << special;
    }
    for (const char* other : {"a.txt", "sub", "to-sub", "to-file", "dangling", "missing"})
        EXPECT_FALSE(io.isSpecialFile(path(std::string("www/") + other).c_str())) << other;
    // An empty reason marks a name that opens. The folder sub is refused here although
    // isSpecialFile says no to it, so the two calls are not opposites.
    const struct {
        const char* name;
        const char* reason;
    } others[] = {{"a.txt", ""},
                  {"to-file", ""},
                  {"sub", "not a regular file"},
                  {"dangling", "No such file or directory"},
                  {"missing", "No such file or directory"}};
    for (const auto& other : others) {
        // Starting from a text of its own shows that a successful open clears the reason.
        RString reason = "unchanged";
        const int fd = openRegularFile(path(std::string("www/") + other.name).c_str(), reason);
        EXPECT_EQ(fd >= 0, *other.reason == '\0') << other.name;
        EXPECT_STREQ(reason.c_str(), other.reason) << other.name;
        if (fd >= 0) {
            char byte = 0;
            EXPECT_EQ(::read(fd, &byte, 1), 1);
            EXPECT_EQ(byte, 'r');
            ::close(fd);
        }
    }

    // In an archive a FIFO or a device member is special; files, folders
    // and links are not.
    mustRun("tar --format=gnu -C www -cf a.tar pipe p.txt sub a.txt to-file 2>&1");
    if (devices) mustRun("tar --format=ustar -C www -rf a.tar null sub/blk.html");
    io.setArchive(TarPtr(new Tar(path("a.tar").c_str(), O_RDONLY, 0)));
    for (const char* special : {"pipe", "p.txt", "sub/deeper/pipe.html"})
        EXPECT_TRUE(io.isSpecialFile(special)) << special;
    if (devices) {
        for (const char* special : {"null", "sub/blk.html"})
            EXPECT_TRUE(io.isSpecialFile(special)) << special;
    }
    for (const char* other : {"a.txt", "to-file", "sub/", "sub/z.txt", "missing"})
        EXPECT_FALSE(io.isSpecialFile(other)) << other;
}

TEST_F(TFileIOTest, ArchiveModeForwardsToTheArchive) {
    makeDir("src");
    makeDir("src/sub");
    writeFile("src/sub/f", "abc");
    mustRun("ln -s sub/f src/ln && tar -C src -cf a.tar sub ln");
    TFileIO io;
    io.setArchive(TarPtr(new Tar(path("a.tar").c_str(), O_RDONLY, 0)));
    ASSERT_TRUE(io.archiveMode());
    // An archive lists no "." or "..", marks folders with a trailing slash and shows only direct
    // members: sub/f does not appear at the root.
    EXPECT_EQ(list(io, ""), (std::vector<std::string>{"ln", "sub/"}));
    EXPECT_TRUE(io.isDir("sub/"));
    EXPECT_TRUE(io.isLink("ln"));
    EXPECT_EQ(io.mtime("sub/"), -1);
    EXPECT_EQ(io.mtime("ln"), -1);
    RString target;
    EXPECT_TRUE(io.readlink("ln", target));
    EXPECT_STREQ(target.c_str(), "sub/f");
    RString relative = "top/";
    // Entering a folder appends its name to relative and also moves the archive's current
    // directory, which getcwd returns next.
    EXPECT_TRUE(io.enterDirectory("sub/", relative));
    EXPECT_STREQ(relative.c_str(), "top/sub/");
    RString cwd;
    io.getcwd(cwd);
    EXPECT_STREQ(cwd.c_str(), "sub/");
    // The empty path is the root wherever the current directory is.
    EXPECT_EQ(list(io, ""), (std::vector<std::string>{"ln", "sub/"}));
    // A leading slash starts at the archive's root, so "/sub" is found even from inside sub/.
    EXPECT_EQ(list(io, "/sub"), std::vector<std::string>{"f"});
    // size and isFile look the name up in the current directory, so "f" means sub/f with its three
    // bytes.
    EXPECT_EQ(io.size("f"), 3);
    EXPECT_TRUE(io.isFile("f"));
    EXPECT_TRUE(io.exists("sub/f"));  // exists takes the full name
    EXPECT_FALSE(io.exists("f"));
}

}  // namespace
