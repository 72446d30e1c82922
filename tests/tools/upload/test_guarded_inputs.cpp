// What the uploaders read from the disk is opened as it was judged, through
// the real programs, with another local user's swaps made at a fixed call
// (swapfolder_preload): a file of the tree swapped for a FIFO or a device
// between its look and its open is never opened, and what was looked at is
// stored; a folder swapped for a link after the walk entered it is walked
// as it was entered; a folder behind another user's refused link is never
// opened nor listed; a side file that is another user's link is said and
// counted, and never read.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "support/peerprocess.h"
#include "tools/upload/interruptedrun.h"
#include "tools/upload/storeclient.h"
#include "tools/upload/uploadmode.h"
#include "tools/upload/uploadtest.h"
#include "tools/upload/walkpaths.h"

namespace {

using interrupttest::GroupRun;
using interrupttest::occurrences;
using interrupttest::statistic;
using uploadmode::Mode;

// The names in a folder that anything opened (read, written or listed)
// from the watch's start; the kernel queues each, so once the program has
// ended, opened() tells without waiting.
class OpenWatch {
  public:
    explicit OpenWatch(const std::string& folder) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        ok_ = fd_ >= 0 && ::inotify_add_watch(fd_, folder.c_str(), IN_OPEN) >= 0;
    }
    ~OpenWatch() {
        if (fd_ >= 0) ::close(fd_);
    }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;
    bool ok() const { return ok_; }
    // Whether the entry called name was opened ("" the folder itself).
    bool opened(const std::string& name) {
        alignas(struct inotify_event) char events[16384];
        for (ssize_t n; (n = ::read(fd_, events, sizeof events)) > 0;) {
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const struct inotify_event*>(events + at);
                seen_.push_back(event->len ? std::string(event->name) : std::string());
                at += ssize_t(sizeof(struct inotify_event) + event->len);
            }
        }
        for (const std::string& one : seen_)
            if (one == name) return true;
        return false;
    }

  private:
    int fd_;
    bool ok_ = false;
    std::vector<std::string> seen_;
};

class GuardedInputs : public UploadTempDir {
  protected:
    void SetUp() override {
        UploadTempDir::SetUp();
        signal(SIGPIPE, SIG_IGN);
        makeDir("home");
        makeDir("tmp");
        uploadmode::fixEnvironment(path("home"), "", path("tmp"));
    }
    void mustRun(const std::string& command) const {
        ASSERT_EQ(std::system(("cd '" + dir_ + "' && " + command).c_str()), 0) << command;
    }
    // The mode's upload of the tree in runDir/www (with the swap's settings
    // before it, through env, when given), more words after it.
    static std::vector<std::string> uploadArguments(const Mode& mode, int port,
                                                    const std::vector<std::string>& swap,
                                                    const std::vector<std::string>& more = {}) {
        std::vector<std::string> args;
        if (!swap.empty()) {
            args = {"/usr/bin/env", std::string("LD_PRELOAD=") + QD_SWAP_PRELOAD};
            args.insert(args.end(), swap.begin(), swap.end());
        }
        const std::vector<std::string> program = uploadmode::programArguments(mode, port);
        args.insert(args.end(), program.begin(), program.end());
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
};

// The swap comes right before the open of the file's content, after the
// look that judged it (QD_SWAP_WHEN=before-open; the look opens nothing).
// The run opens what it looked at: the bytes judged are stored, at once,
// with no error, and what took the name is never opened (the watch of the
// folder sees no open of that name), so no FIFO makes the run wait and no
// device is acted on.
TEST_F(GuardedInputs, AFileSwappedBetweenItsLookAndItsOpenIsStoredAsLookedAt) {
    const bool root = ::geteuid() == 0;
    const struct {
        const char* what;
        const char* setting;  // the preload's: what the swap puts at the name
    } swaps[] = {{"a FIFO", "QD_SWAP_FIFO=1"}, {"a device", "QD_SWAP_DEVICE=1"}};
    const struct {
        const char* file;
        const char* content;
        const char* stored;  // how the stored content ends: a page's text is made anew
    } files[] = {
        {"notes.txt", "the bytes that were looked at\n", "the bytes that were looked at\n"},
        {"page.html", "<html><head><title>Page</title></head><body>looked at</body></html>\n",
         "looked at</body></html>\n"},
    };
    int runs = 0;
    for (const auto& swap : swaps) {
        if (std::string(swap.what) == "a device" && !root) {
            std::cout << "not tried (not root, which alone makes a device node): a device put "
                         "in the place of a file between its look and its open; the FIFO case "
                         "tries the same open\n";
            continue;
        }
        for (const Mode& mode : uploadmode::kDiskModes) {
            for (const auto& file : files) {
                SCOPED_TRACE(std::string(mode.name) + ", " + swap.what + ", " + file.file);
                const std::string runDir = path("run-" + std::to_string(++runs));
                ASSERT_EQ(::mkdir(runDir.c_str(), 0755), 0);
                const std::string tree = runDir + "/www";
                ASSERT_EQ(::mkdir(tree.c_str(), 0755), 0);
                const std::string swapped = tree + "/" + file.file;
                writeFile(swapped.substr(dir_.size() + 1), file.content);

                TestServer server(uploadmode::serverArguments(mode));
                ASSERT_TRUE(server.ok());
                OpenWatch watch(tree);
                ASSERT_TRUE(watch.ok());
                GroupRun run(uploadArguments(
                                 mode, server.port(),
                                 {"QD_SWAP_FOLDER=" + swapped, "QD_SWAP_ASIDE=" + runDir + "/aside",
                                  swap.setting, "QD_SWAP_WHEN=before-open"}),
                             runDir);
                ASSERT_TRUE(run.started());
                const int status = run.wait();
                const std::string output = run.out() + run.err();
                ASSERT_EQ(status, 0) << output;

                struct stat taken;
                ASSERT_EQ(::lstat(swapped.c_str(), &taken), 0);
                EXPECT_TRUE(S_ISFIFO(taken.st_mode) || S_ISCHR(taken.st_mode))
                    << "the swap was not made";
                EXPECT_EQ(output.find("swapfolder_preload"), std::string::npos) << output;
                EXPECT_FALSE(watch.opened(file.file)) << "what took the name was opened\n"
                                                      << output;
                EXPECT_EQ(output.find("not a regular file"), std::string::npos) << output;
                EXPECT_EQ(statistic(run.out(), "errors"), 0) << output;
                const std::unique_ptr<QD_API> api = storeclient::connect(mode.qdtp, server.port());
                const std::string stored = storeclient::contentOf(*api, file.file);
                const std::string ending(file.stored);
                EXPECT_TRUE(stored.size() >= ending.size() &&
                            stored.compare(stored.size() - ending.size(), ending.size(), ending) ==
                                0)
                    << stored << "\n"
                    << output;
            }
        }
    }
}

// Where procfs gives no way to a descriptor (a mount namespace with an
// empty folder over the program's /proc/PID/fd, made by the shell that
// execs it), what was looked at cannot be opened through it: the name is
// opened again, without blocking, and checked once open. A FIFO put there
// between the look and that open is caught by the check: the run says at
// once that the file is not a regular file, stores nothing for it and goes
// on; it never reads the FIFO, which would wait for ever.
TEST_F(GuardedInputs, WithoutProcfsAFifoSwappedBeforeTheOpenIsToldAtOnce) {
    const std::string masked =
        "mount --make-rprivate / && mount -t tmpfs none /proc/$$/fd && exec \"$@\"";
    if (std::system(("unshare -m sh -c '" + masked + "' sh true >/dev/null 2>&1").c_str()) != 0) {
        std::cout << "not tried (no mount namespace can be made here): the open of a file by its "
                     "name again where procfs gives no way to a descriptor, and its check\n";
        return;
    }
    int runs = 0;
    for (const Mode& mode : uploadmode::kDiskModes) {
        SCOPED_TRACE(mode.name);
        const std::string runDir = path("noproc-" + std::to_string(++runs));
        ASSERT_EQ(::mkdir(runDir.c_str(), 0755), 0);
        ASSERT_EQ(::mkdir((runDir + "/www").c_str(), 0755), 0);
        const std::string swapped = runDir + "/www/notes.txt";
        writeFile(swapped.substr(dir_.size() + 1), "looked at\n");
        writeFile(runDir.substr(dir_.size() + 1) + "/www/later.txt", "later\n");
        TestServer server(uploadmode::serverArguments(mode));
        ASSERT_TRUE(server.ok());
        std::vector<std::string> args = {"/usr/bin/unshare", "-m", "sh", "-c", masked, "sh"};
        const std::vector<std::string> upload =
            uploadArguments(mode, server.port(),
                            {"QD_SWAP_FOLDER=" + swapped, "QD_SWAP_ASIDE=" + runDir + "/aside",
                             "QD_SWAP_FIFO=1", "QD_SWAP_WHEN=before-open"});
        args.insert(args.end(), upload.begin(), upload.end());
        GroupRun run(args, runDir);
        ASSERT_TRUE(run.started());
        // At once: a run that reads the FIFO waits for ever.
        const int status = run.wait(30000);
        const std::string output = run.out() + run.err();
        ASSERT_EQ(status, 0) << "the run did not end within 30 s\n" << output;
        struct stat taken;
        ASSERT_EQ(::lstat(swapped.c_str(), &taken), 0);
        EXPECT_TRUE(S_ISFIFO(taken.st_mode)) << "the swap was not made";
        const std::string line =
            mode.webload ? "cannot read file " + swapped +
                               " (not a regular file); nothing is stored for it\n"
                         : "The file cannot be read; nothing is stored for it: " + swapped +
                               " (not a regular file)\n";
        EXPECT_EQ(occurrences(output, "Error: " + line), 1) << output;
        EXPECT_EQ(occurrences(output, "ErrorsDocuments=notes.txt : " + line), 1) << output;
        EXPECT_EQ(statistic(run.out(), "errors"), 1) << output;
        const std::unique_ptr<QD_API> api = storeclient::connect(mode.qdtp, server.port());
        EXPECT_EQ(storeclient::contentOf(*api, "notes.txt"), storeclient::kNoContent) << output;
        EXPECT_EQ(storeclient::contentOf(*api, "later.txt"), "later\n") << output;
    }
}

// Another user moves a folder of the tree aside right after the walk
// opened it to enter it (QD_SWAP_WHEN=after-open), and puts a link to a
// folder of theirs in its place. The walk goes on in the folder it opened:
// it lists it, reads its files and comes back to it through what it
// opened, so the store holds the files of the folder moved aside and none
// of the other folder's.
TEST_F(GuardedInputs, AFolderSwappedForALinkAfterItWasEnteredIsWalkedAsEntered) {
    for (const Mode& mode : uploadmode::kDiskModes) {
        SCOPED_TRACE(mode.name);
        const std::string runDir =
            path(std::string(mode.webload ? "w-" : "u-") + (mode.qdtp ? "qdtp" : "native"));
        ASSERT_EQ(::mkdir(runDir.c_str(), 0755), 0);
        const std::string name = runDir.substr(dir_.size() + 1);
        mustRun("mkdir -p " + name + "/www/sub " + name + "/theirs && echo mine > " + name +
                "/www/sub/mine.txt && echo theirs > " + name + "/theirs/theirs.txt");
        // Another user's folder, where the test may give it away.
        if (::geteuid() == 0) mustRun("chown -R 65534 " + name + "/theirs");

        TestServer server(uploadmode::serverArguments(mode));
        ASSERT_TRUE(server.ok());
        GroupRun run(
            uploadArguments(
                mode, server.port(),
                {"QD_SWAP_FOLDER=" + runDir + "/www/sub", "QD_SWAP_ASIDE=" + runDir + "/aside",
                 "QD_SWAP_LINK=" + runDir + "/theirs", "QD_SWAP_WHEN=after-open"}),
            runDir);
        ASSERT_TRUE(run.started());
        const int status = run.wait();
        const std::string output = run.out() + run.err();
        ASSERT_EQ(status, 0) << output;

        struct stat taken;
        ASSERT_EQ(::lstat((runDir + "/www/sub").c_str(), &taken), 0);
        EXPECT_TRUE(S_ISLNK(taken.st_mode)) << "the swap was not made";
        EXPECT_EQ(output.find("swapfolder_preload"), std::string::npos) << output;
        EXPECT_EQ(statistic(run.out(), "errors"), 0) << output;
        // Nothing the run sent names the other folder's file (looked at
        // before the test asks the store for it).
        for (const std::string& logged : server.lines()) {
            EXPECT_EQ(logged.find("theirs.txt"), std::string::npos) << logged;
            EXPECT_EQ(logged.find(TestServer::hex("theirs.txt")), std::string::npos) << logged;
        }
        const std::unique_ptr<QD_API> api = storeclient::connect(mode.qdtp, server.port());
        EXPECT_EQ(storeclient::contentOf(*api, "sub/mine.txt"), "mine\n") << output;
        EXPECT_EQ(storeclient::contentOf(*api, "sub/theirs.txt"), storeclient::kNoContent)
            << output;
    }
}

// A link in a sticky folder of the tree, another user's, leading out of it
// to a private folder of root's: the walk refuses it as it enters the
// folder, and never opens nor lists the folder behind it (a watch of that
// folder sees no open of it or of anything in it).
TEST_F(GuardedInputs, AFolderBehindAnotherUsersRefusedLinkIsNeverOpenedNorListed) {
    if (::geteuid() != 0) {
        std::cout << "not tried (not root, which alone gives a link to another user): a "
                     "folder behind another user's link is never listed\n";
        return;
    }
    for (const Mode& mode : uploadmode::kDiskModes) {
        SCOPED_TRACE(mode.name);
        mustRun(
            "rm -rf www private && mkdir -m 0700 private && mkdir private/inner && "
            "echo secret > private/inner/secret.txt && mkdir -p www/zz && echo later > "
            "www/zz/later.txt && mkdir -m 1777 www/shared && ln -s ../../private/inner "
            "www/shared/link && chown -h 65534 www/shared/link");
        OpenWatch watch(path("private/inner"));
        ASSERT_TRUE(watch.ok());
        TestServer server(uploadmode::serverArguments(mode));
        ASSERT_TRUE(server.ok());
        GroupRun run(uploadArguments(mode, server.port(), {}), dir_);
        ASSERT_TRUE(run.started());
        const int status = run.wait();
        const std::string output = run.out() + run.err();
        EXPECT_EQ(status, 0) << output;
        const std::string link = realPathOf(path("www").c_str()) + "/shared/link";
        EXPECT_EQ(occurrences(output, "Error: change directory failed: " + link +
                                          " is refused: the symbolic link " + link +
                                          " belongs to user 65534, in a folder others may "
                                          "write in (mode 1777)\n"),
                  1)
            << output;
        EXPECT_FALSE(watch.opened("")) << "the folder behind the link was listed\n" << output;
        EXPECT_FALSE(watch.opened("secret.txt")) << output;
        const std::unique_ptr<QD_API> api = storeclient::connect(mode.qdtp, server.port());
        EXPECT_EQ(storeclient::contentOf(*api, "zz/later.txt"), "later\n") << output;
    }
}

// A side file in a sticky folder of the tree that is another user's link
// to a private side file of root's: it is not read (nothing opens the file
// it leads to, and none of its attributes goes in), one line names it, the
// link, its owner and why, and it counts as an error, as a file of the
// tree behind such a link does; the file it belongs to goes in without it.
TEST_F(GuardedInputs, AnotherUsersLinkAsASideFileIsSaidAndNotRead) {
    if (::geteuid() != 0) {
        std::cout << "not tried (not root, which alone gives a link to another user): a side "
                     "file behind another user's link\n";
        return;
    }
    for (const Mode& mode : uploadmode::kDiskModes) {
        SCOPED_TRACE(mode.name);
        mustRun(
            "rm -rf www private && mkdir -m 0700 private && printf 'Quendle Meta "
            "Information/1.0\\n\\nTitle=secret title of root\\n' > private/secret.qdm && "
            "mkdir -p www/shared && chmod 1777 www/shared && echo page > www/shared/page.txt && "
            "ln -s ../../private/secret.qdm www/shared/page.txt.qdm && "
            "chown -h 65534 www/shared/page.txt.qdm");
        OpenWatch watch(path("private"));
        ASSERT_TRUE(watch.ok());
        TestServer server(uploadmode::serverArguments(mode));
        ASSERT_TRUE(server.ok());
        GroupRun run(uploadArguments(mode, server.port(), {},
                                     mode.webload ? std::vector<std::string>{"-qdm"}
                                                  : std::vector<std::string>{}),
                     dir_);
        ASSERT_TRUE(run.started());
        const int status = run.wait();
        const std::string output = run.out() + run.err();
        EXPECT_EQ(status, 0) << output;
        const std::string side = realPathOf(path("www").c_str()) + "/shared/page.txt.qdm";
        // qdwebload names the link as it reads it, from its folder.
        const std::string why = " (the symbolic link " +
                                (mode.webload ? std::string("page.txt.qdm") : side) +
                                " belongs to user 65534, in a folder others may write in "
                                "(mode 1777))";
        const std::string line =
            mode.webload
                ? "Error: cannot read side file " + side + why + "; it is not used\n"
                : "Error: The side file cannot be read; it is not used: " + side + why + "\n";
        EXPECT_EQ(occurrences(output, line), 1) << output;
        EXPECT_EQ(statistic(run.out(), "errors"), 1) << output;
        EXPECT_FALSE(watch.opened("secret.qdm")) << output;
        for (const std::string& logged : server.lines()) {
            EXPECT_EQ(logged.find("secret title"), std::string::npos) << logged;
            EXPECT_EQ(logged.find(TestServer::hex("secret title")), std::string::npos) << logged;
        }
        const std::unique_ptr<QD_API> api = storeclient::connect(mode.qdtp, server.port());
        EXPECT_EQ(storeclient::contentOf(*api, "shared/page.txt"), "page\n") << output;
    }
}

}  // namespace
