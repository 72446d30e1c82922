// Paths of the command line named in a sticky folder that everyone may
// write in (as /tmp), where another local user made the name first, through
// the real programs: the log, the archive and the base behind their link,
// the log as their FIFO or their file. Each ends the run before it connects
// with one line that names the path, the owner and why, and leaves what the
// name leads to as it was; the user's own link there is followed. Another
// user's names are made by lchown, as root.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "support/peerprocess.h"
#include "tools/upload/interruptedrun.h"
#include "tools/upload/uploadmode.h"
#include "tools/upload/uploadtest.h"
#include "tools/upload/walkpaths.h"

namespace {

using interrupttest::GroupRun;
using interrupttest::occurrences;
using interrupttest::Streams;
using uploadmode::Mode;

constexpr Mode kModes[] = {uploadmode::kQduploadNative, uploadmode::kQduploadQdtp,
                           uploadmode::kQdwebloadDisk, uploadmode::kQdwebloadTar};

class GuardedPaths : public UploadProgramDir {
  protected:
    void SetUp() override {
        UploadProgramDir::SetUp();
        makeDir("www");
        writeFile("www/a.txt", "root's private text\n");
        mustRun("cd '" + dir_ + "' && chmod 0700 www && tar -cf www.tar www && chmod 0600 www.tar");
    }
    // Makes the test's sticky folder "x" anew, then runs setup in the
    // test's folder.
    void arrange(const std::string& setup) const {
        mustRun("cd '" + dir_ + "' && rm -rf x && mkdir -m 1777 x && " + setup);
    }
    // The mode's upload with its -basedir or -tarfile replaced by where, and
    // more; its status, its standard error in err.
    int upload(const Mode& mode, int port, const std::string& where,
               const std::vector<std::string>& more, std::string& err,
               std::string* out = nullptr) const {
        std::vector<std::string> args = uploadmode::programArguments(mode, port);
        for (size_t i = 0; i + 1 < args.size(); ++i)
            if (args[i] == "-basedir" || args[i] == "-tarfile") args[i + 1] = where;
        args.insert(args.end(), more.begin(), more.end());
        GroupRun run(args, dir_, Streams::detachedWithout({}));
        const int status = run.wait();
        err = run.err();
        if (out) *out = run.out();
        return status;
    }
};

TEST_F(GuardedPaths, AnotherUsersNameInAStickyFolderEndsTheRunBeforeItConnects) {
    if (::geteuid() != 0) {
        std::cout << "not tried (not root, which alone gives a name to another user)\n";
        return;
    }
    const std::string theirs =
        " belongs to user 65534, in a folder others may write in (mode 1777)";
    const struct {
        const char* name;
        bool log;  // the case is the -logfile's, else the tree's
        const char* setup;
        const char* refused;  // the line's start, before the path of what was refused
        const char* kind;     // what the line names as refused
        const char* watched;  // what the name leads to, never opened ("" the tree)
        int status;
    } cases[] = {
        {"the log, their link to root's private file", true,
         "echo private > secret && chmod 0600 secret && ln -s ../secret x/up.log && "
         "chown -h 65534 x/up.log",
         "-logfile ", "the symbolic link ", "secret", 240},
        {"the log, their FIFO", true, "mkfifo x/up.log && chown 65534 x/up.log", "-logfile ",
         "the FIFO ", "x/up.log", 240},
        {"the log, their file", true,
         "echo theirs > x/up.log && chown 65534 x/up.log && chmod 0666 x/up.log", "-logfile ",
         "the file ", "x/up.log", 240},
        {"the tree, their link to root's private one", false,
         "ln -s ../www x/site && ln -s ../www.tar x/site.tar && chown -h 65534 x/site x/site.tar",
         nullptr, "the symbolic link ", "", 241},
    };
    for (const Mode& mode : kModes) {
        TestServer server(uploadmode::serverArguments(mode));
        ASSERT_TRUE(server.ok());
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(mode.name) + ", " + c.name);
            arrange(c.setup);
            const std::string tree = mode.tar ? "www.tar" : "www";
            const std::string named = c.log ? tree : (mode.tar ? "x/site.tar" : "x/site");
            const std::string option = mode.tar ? "-tarfile " : "-basedir ";
            const std::string refusedPath = c.log ? "x/up.log" : named;
            struct stat before;
            ASSERT_EQ(::lstat(path(refusedPath).c_str(), &before), 0);
            TouchWatch watch(path(c.watched[0] ? c.watched : tree.c_str()));
            ASSERT_TRUE(watch.ok());
            const size_t logged = server.lines().size();
            std::string err;
            const int status = upload(mode, server.port(), named,
                                      c.log ? std::vector<std::string>{"-logfile", path("x/up.log")}
                                            : std::vector<std::string>{},
                                      err);
            EXPECT_EQ(status, c.status) << err;
            const std::string shown = c.log ? path("x/up.log") : named;
            const std::string line = std::string(mode.program()) +
                                     ". Fatal error: " + (c.refused ? c.refused : option.c_str()) +
                                     shown + " is refused: " + c.kind + shown + theirs;
            EXPECT_EQ(occurrences(err, line), 1) << err;
            // Nothing was connected, opened or changed.
            EXPECT_EQ(server.lines().size(), logged);
            EXPECT_FALSE(watch.touched());
            if (c.log) {
                struct stat after;
                ASSERT_EQ(::lstat(path("x/up.log").c_str(), &after), 0);
                EXPECT_EQ(after.st_mtime, before.st_mtime);
                EXPECT_EQ(after.st_size, before.st_size);
            }
        }
    }
}

// The user's own link there is the user's to choose, as the kernel follows
// it: the log goes where it leads, and the tree behind it is uploaded.
TEST_F(GuardedPaths, TheUsersOwnLinkInAStickyFolderIsFollowed) {
    for (const Mode& mode : kModes) {
        SCOPED_TRACE(mode.name);
        TestServer server(uploadmode::serverArguments(mode));
        ASSERT_TRUE(server.ok());
        arrange(
            "rm -f log && ln -s ../log x/up.log && ln -s ../www x/site && "
            "ln -s ../www.tar x/site.tar");
        std::string err;
        EXPECT_EQ(upload(mode, server.port(), mode.tar ? "x/site.tar" : "x/site",
                         {"-logfile", path("x/up.log")}, err),
                  0)
            << err;
        EXPECT_NE(readFile("log").find("Statistics"), std::string::npos) << readFile("log");
    }
}

// A link met by the walk, in a sticky folder that everyone may write in
// inside the tree, leading out of it to a private folder of root's: both
// uploaders follow such a link without a question. Another user's is
// refused as the folder is entered, with one line that names it, its owner
// and why, counted as the folder's error; the folder behind it is not read
// and the rest of the walk goes on (the folder after it in the walk's
// order is stored). Root's own link there is followed.
TEST_F(GuardedPaths, AnotherUsersLinkMetByTheWalkIsRefusedAndTheWalkGoesOn) {
    if (::geteuid() != 0) {
        std::cout << "not tried (not root, which alone gives a link to another user)\n";
        return;
    }
    const struct {
        const char* name;
        const char* owner;  // of the link
        bool refused;
    } cases[] = {
        {"another user's link", "65534", true},
        {"root's own link", "0", false},
    };
    const std::string secret = "secret-of-root.txt", later = "after-the-link.txt";
    for (const Mode& mode : uploadmode::kDiskModes) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(mode.name) + ", " + c.name);
            // "tree/shared/link" is walked before "tree/zz/later": the
            // walk goes level by level, each in sorted order.
            mustRun("cd '" + dir_ + "' && rm -rf tree private && mkdir -m 0700 private && " +
                    "mkdir private/inner && echo secret > private/inner/" + secret +
                    " && mkdir -p tree/zz/later && mkdir -m 1777 tree/shared && echo later > "
                    "tree/zz/later/" +
                    later +
                    " && ln -s ../../private/inner tree/shared/link && "
                    "chown -h " +
                    c.owner + " tree/shared/link");
            TouchWatch watch(path("private/inner/" + secret));
            ASSERT_TRUE(watch.ok());
            TestServer server(uploadmode::serverArguments(mode));
            ASSERT_TRUE(server.ok());
            std::string err, out;
            EXPECT_EQ(upload(mode, server.port(), "tree", {}, err, &out), 0) << err << out;
            const std::string link = realPathOf(path("tree").c_str()) + "/shared/link";
            const std::string line = "Error: change directory failed: " + link +
                                     " is refused: the symbolic link " + link +
                                     " belongs to user 65534, in a folder others may write in "
                                     "(mode 1777)\n";
            EXPECT_EQ(occurrences(out + err, line), c.refused ? 1 : 0) << err << out;
            EXPECT_EQ(occurrences(out + err, "errors=" + std::string(c.refused ? "1" : "0")), 1)
                << err << out;
            EXPECT_EQ(watch.touched(), !c.refused);
            auto sent = [&server](const std::string& name) {
                for (const std::string& logged : server.lines())
                    if (logged.find(name) != std::string::npos ||
                        logged.find(TestServer::hex(name)) != std::string::npos)
                        return true;
                return false;
            };
            EXPECT_EQ(sent(secret), !c.refused);
            EXPECT_TRUE(sent(later));
        }
    }
}

// The same for a link to a file: both uploaders follow a link that leads
// out of the tree (without a question), and read the file it leads to.
// Another user's in a sticky folder of the tree, leading to a private file
// of root's, is a file that cannot be read, whose line names the link, its
// owner and why; the file behind it is never opened, and the rest of the
// walk goes on. Root's own link there is followed.
TEST_F(GuardedPaths, AnotherUsersLinkToAFileMetByTheWalkIsNotRead) {
    if (::geteuid() != 0) {
        std::cout << "not tried (not root, which alone gives a link to another user)\n";
        return;
    }
    const struct {
        const char* owner;  // of the link
        bool refused;
    } cases[] = {{"65534", true}, {"0", false}};
    const std::string theirs =
        " belongs to user 65534, in a folder others may write in (mode 1777))";
    for (const Mode& mode : uploadmode::kDiskModes) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(mode.name) + ", the link of user " + c.owner);
            mustRun(std::string("cd '") + dir_ +
                    "' && rm -rf tree private && mkdir -m 0700 private && "
                    "echo secret-of-root > private/secret.txt && mkdir -p tree/zz && "
                    "echo later > tree/zz/later.txt && mkdir -m 1777 tree/shared && "
                    "ln -s ../../private/secret.txt tree/shared/link.txt && chown -h " +
                    c.owner + " tree/shared/link.txt");
            TouchWatch watch(path("private/secret.txt"));
            ASSERT_TRUE(watch.ok());
            TestServer server(uploadmode::serverArguments(mode));
            ASSERT_TRUE(server.ok());
            std::string err, out;
            EXPECT_EQ(upload(mode, server.port(), "tree", {}, err, &out), 0) << err << out;
            const std::string link = realPathOf(path("tree").c_str()) + "/shared/link.txt";
            // qdwebload names the link as it reads it, from its folder.
            const std::string why =
                " (the symbolic link " + (mode.webload ? std::string("link.txt") : link) + theirs;
            const std::string line =
                mode.webload
                    ? "Error: cannot read file " + link + why + "; nothing is stored for it"
                    : "Error: The file cannot be read; nothing is stored for it: " + link + why;
            EXPECT_EQ(occurrences(out + err, line + "\n"), c.refused ? 1 : 0) << err << out;
            EXPECT_EQ(occurrences(out + err, "errors=" + std::string(c.refused ? "1" : "0")), 1)
                << err << out;
            EXPECT_EQ(watch.touched(), !c.refused);
            bool laterSent = false;
            for (const std::string& logged : server.lines())
                laterSent = laterSent || logged.find("later.txt") != std::string::npos ||
                            logged.find(TestServer::hex("later.txt")) != std::string::npos;
            EXPECT_TRUE(laterSent);
        }
    }
}

// The message texts that QD_MESSAGE_DIR points at are read at a run's first
// message, which may come after it has connected: another user's link in
// its place is refused before the run connects, with the line of the other
// refused paths, and the file it leads to is never read; the user's own
// link is followed.
TEST_F(GuardedPaths, AnotherUsersLinkAsTheMessageTextEndsTheRunBeforeItConnects) {
    if (::geteuid() != 0) {
        std::cout << "not tried (not root, which alone gives a link to another user)\n";
        return;
    }
    const struct {
        const char* owner;  // of the link
        int status;
    } cases[] = {{"65534", 241}, {"0", 0}};
    for (const Mode& mode : kModes) {
        TestServer server(uploadmode::serverArguments(mode));
        ASSERT_TRUE(server.ok());
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(mode.name) + ", the link of user " + c.owner);
            arrange(std::string("cp '" QD_BINARY_DIR "/src/tools/qdupload/qdresource.en' texts && "
                                "chmod 0600 texts && ln -s ../texts x/qdresource.en && chown -h ") +
                    c.owner + " x/qdresource.en");
            TouchWatch watch(path("texts"));
            ASSERT_TRUE(watch.ok());
            const size_t logged = server.lines().size();
            std::vector<std::string> args = uploadmode::programArguments(mode, server.port());
            args.insert(args.begin(), {"/usr/bin/env", "QD_MESSAGE_DIR=" + path("x")});
            GroupRun run(args, dir_, Streams::detachedWithout({}));
            EXPECT_EQ(run.wait(), c.status) << run.err();
            const std::string link = path("x/qdresource.en");
            const std::string line = "Fatal error: QD_MESSAGE_DIR's message file " + link +
                                     " is refused: the symbolic link " + link +
                                     " belongs to user 65534, in a folder others may write in "
                                     "(mode 1777)";
            EXPECT_EQ(occurrences(run.err(), line), c.status ? 1 : 0) << run.err();
            if (c.status) {
                EXPECT_EQ(server.lines().size(), logged);
                EXPECT_FALSE(watch.touched());
            }
        }
    }
}

}  // namespace
