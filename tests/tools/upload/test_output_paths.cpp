// The log named on the command line, where another local user may change
// what its name leads to: a folder on its way that others or its group may
// write in without the sticky bit, or that belongs to another user, however
// the path is typed (relative, with "..", through a link), and a file with
// a second name (a hard link). Through the real programs, in all four
// modes: each such log ends the run before it connects, with status 240 and
// one line that names the path, the owner or mode and why, and the file the
// name leads to is left as it was. The user's own folders and a sticky
// folder of root's take the log as before. The other users are ids given by
// chown and setuid, as root.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "support/peerprocess.h"
#include "tools/upload/interruptedrun.h"
#include "tools/upload/uploadmode.h"
#include "tools/upload/uploadtest.h"

namespace {

using interrupttest::GroupRun;
using interrupttest::occurrences;
using interrupttest::Streams;
using uploadmode::Mode;

// The other local users: the attacker, the owner of a shared folder, and a
// group the attacker is in.
constexpr char kAttacker[] = "64001";
constexpr char kOwner[] = "64002";
constexpr char kGroup[] = "64003";
constexpr uid_t kAttackerId = 64001;

constexpr char kSecret[] = "root's private words\n";

// fs.protected_hardlinks set to 0 while it lives, when it can be (the
// kernel then lets any user link any file), and set back as it was.
class HardlinksUnprotected {
  public:
    HardlinksUnprotected() {
        std::ifstream in(kPath);
        in >> before_;
        std::ofstream out(kPath);
        changed_ = !before_.empty() && (out << "0").flush().good();
    }
    ~HardlinksUnprotected() {
        if (!changed_) return;
        std::ofstream out(kPath);
        out << before_;
    }
    bool changed() const { return changed_; }

  private:
    static constexpr const char* kPath = "/proc/sys/fs/protected_hardlinks";
    std::string before_;
    bool changed_ = false;
};

// Gives `name` to the file at `target` as the attacker does where the
// kernel lets them (fs.protected_hardlinks=0); else as root, whom the
// kernel always lets: the name is the same either way, a second link of
// root's file. True when the link was made.
bool hardLinkOfTheAttacker(const std::string& target, const std::string& name) {
    {
        HardlinksUnprotected unprotected;
        if (unprotected.changed()) {
            const pid_t child = ::fork();
            if (child == 0) {
                if (::setgid(gid_t(kAttackerId)) != 0 || ::setuid(kAttackerId) != 0) ::_exit(2);
                ::_exit(::link(target.c_str(), name.c_str()) == 0 ? 0 : 1);
            }
            int status = -1;
            if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
                WEXITSTATUS(status) == 0)
                return true;
        }
    }
    std::cout << "the second name made by root: fs.protected_hardlinks could not be set to 0\n";
    return ::link(target.c_str(), name.c_str()) == 0;
}

class OutputPaths : public UploadProgramDir {
  protected:
    void SetUp() override {
        UploadProgramDir::SetUp();
        makeDir("www");
        writeFile("www/a.txt", "the tree\n");
        // The attacker may pass through the test's folder (to link a file
        // of it by its name), never list it.
        mustRun("cd '" + dir_ + "' && chmod 0711 . && chmod 0700 www && tar -cf www.tar www");
    }
    // The folders of one case made anew, with root's private file "secret",
    // then setup run in the test's folder.
    void arrange(const std::string& setup) const {
        mustRun("cd '" + dir_ + "' && rm -rf F A S x mine secret && printf '%s' \"" + kSecret +
                "\" > secret && chmod 0600 secret && mkdir -m 0700 mine && " + setup);
    }
    // The mode's upload of the tree (named by its absolute path), run in
    // the folder `in`, with the log at `log`; its status, its standard
    // error in err.
    int upload(const Mode& mode, int port, const std::string& in, const std::string& log,
               std::string& err, const std::vector<std::string>& before = {}) const {
        std::vector<std::string> args = before;
        for (const std::string& arg : uploadmode::programArguments(mode, port))
            args.push_back(arg == "www" || arg == "www.tar" ? path(arg) : arg);
        args.insert(args.end(), {"-logfile", log});
        GroupRun run(args, in, Streams::detachedWithout({}));
        const int status = run.wait();
        err = run.err();
        return status;
    }
};

struct RefusedCase {
    const char* name;
    std::string setup;
    const char* log;    // as typed, "@" standing for the test's folder
    const char* in;     // the working folder, below the test's folder
    std::string why;    // after "is refused: ", "@" standing for the test's folder
    const char* file;   // what the log's name leads to, left as it was
    const char* holds;  // what that file holds, before and after
    const char* owner;  // the file's owner, before and after
};

const std::string kChange = ", not sticky) and change what its names lead to";
const std::string kOthersOfF = "others may write in the folder @/F (mode 0777" + kChange;
const std::string kOwnedBy = ", who may change what its names lead to";

TEST_F(OutputPaths, ALogWhereAnotherUserMayChangeItsNameEndsTheRunBeforeItConnects) {
    if (::geteuid() != 0) {
        std::cout << "not tried (not root, which alone gives a file to another user)\n";
        return;
    }
    const std::string theirLink =
        std::string("ln -s ../secret F/up.log && chown -h ") + kAttacker + " F/up.log";
    const std::string attackersFolder =
        std::string("mkdir -m 0755 A && chown ") + kAttacker + " A && ";
    const std::vector<RefusedCase> cases = {
        {"root's folder that everyone may write in, not sticky",
         ("mkdir -m 0777 F && " + theirLink), "@/F/up.log", ".", kOthersOfF, "secret", kSecret,
         "0"},
        {"root's folder that a group of the attacker's may write in",
         (std::string("mkdir -m 0770 F && chgrp ") + kGroup + " F && " + theirLink), "@/F/up.log",
         ".", "the group 64003 may write in the folder @/F (mode 0770" + kChange, "secret", kSecret,
         "0"},
        {"the attacker's own folder, their link",
         (attackersFolder + "ln -s ../secret A/up.log && chown -h " + kAttacker + " A/up.log"),
         "@/A/up.log", ".", "the folder @/A belongs to user 64001" + kOwnedBy, "secret", kSecret,
         "0"},
        {"the attacker's own folder, their file, which would read the log",
         (attackersFolder + "echo theirs > A/up.log && chown " + kAttacker +
          " A/up.log && chmod 0666 A/up.log"),
         "@/A/up.log", ".", "the folder @/A belongs to user 64001" + kOwnedBy, "A/up.log",
         "theirs\n", kAttacker},
        {"typed relative, the shared folder the working folder",
         ("mkdir -m 0777 F && " + theirLink), "up.log", "F", kOthersOfF, "secret", kSecret, "0"},
        {"typed with '..' from root's own folder", ("mkdir -m 0777 F && " + theirLink),
         "@/mine/../F/up.log", ".", kOthersOfF, "secret", kSecret, "0"},
        {"through a link of the shared folder's owner into the attacker's folder",
         (attackersFolder + "ln -s ../secret A/up.log && chown -h " + kAttacker +
          " A/up.log && mkdir -m 1777 S && ln -s ../A S/way"),
         "@/S/way/up.log", ".", "the folder @/A belongs to user 64001" + kOwnedBy, "secret",
         kSecret, "0"},
        {"a folder of another user's, sticky and open to everyone",
         (std::string("mkdir -m 1777 F && chown ") + kOwner + " F && " + theirLink), "@/F/up.log",
         ".", "the folder @/F belongs to user 64002" + kOwnedBy, "secret", kSecret, "0"},
    };
    for (const Mode& mode : uploadmode::kModes) {
        TestServer server(uploadmode::serverArguments(mode));
        ASSERT_TRUE(server.ok());
        for (const RefusedCase& c : cases) {
            SCOPED_TRACE(std::string(mode.name) + ", " + c.name);
            arrange(c.setup);
            auto expand = [this](std::string text) {
                for (size_t at; (at = text.find('@')) != std::string::npos;)
                    text.replace(at, 1, dir_);
                return text;
            };
            const std::string log = expand(c.log), why = expand(c.why);
            TouchWatch watch(path(c.file));
            ASSERT_TRUE(watch.ok());
            const size_t logged = server.lines().size();
            std::string err;
            EXPECT_EQ(upload(mode, server.port(), path(c.in), log, err), 240) << err;
            const std::string line = std::string(mode.program()) + ". Fatal error: -logfile " +
                                     log + " is refused: " + why + "\n";
            EXPECT_EQ(occurrences(err, line), 1) << err;
            EXPECT_EQ(server.lines().size(), logged) << "the run connected";
            EXPECT_FALSE(watch.touched());
            EXPECT_EQ(readFile(c.file), c.holds);
            struct stat status;
            ASSERT_EQ(::stat(path(c.file).c_str(), &status), 0);
            EXPECT_EQ(std::to_string(status.st_uid), c.owner);
        }
    }
}

// A second name of root's private file, made by the attacker in a sticky
// folder everyone may write in (or in root's folder that everyone may
// write in): the file is root's, which the sticky folder's guard alone
// would let root write into, but writing into it would write into the
// other name's file.
TEST_F(OutputPaths, AFileWithASecondNameIsNeverWrittenInto) {
    if (::geteuid() != 0) {
        std::cout << "not tried (not root, which alone plays another user)\n";
        return;
    }
    const struct {
        const char* folder;  // its mode
        const char* why;     // "@" the test's folder
    } cases[] = {
        {"1777",
         "the file @/x/up.log has 2 hard links, and a write into it changes the file of "
         "every other name"},
        {"0777",
         "others may write in the folder @/x (mode 0777, not sticky) and change what its "
         "names lead to"},
    };
    for (const Mode& mode : uploadmode::kModes) {
        TestServer server(uploadmode::serverArguments(mode));
        ASSERT_TRUE(server.ok());
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(mode.name) + ", a folder of mode " + c.folder);
            arrange(std::string("mkdir -m ") + c.folder + " x");
            ASSERT_TRUE(hardLinkOfTheAttacker(path("secret"), path("x/up.log")));
            std::string why = c.why;
            why.replace(why.find('@'), 1, dir_);
            TouchWatch watch(path("secret"));
            ASSERT_TRUE(watch.ok());
            const size_t logged = server.lines().size();
            std::string err;
            EXPECT_EQ(upload(mode, server.port(), dir_, path("x/up.log"), err), 240) << err;
            EXPECT_EQ(occurrences(err, std::string(mode.program()) + ". Fatal error: -logfile " +
                                           path("x/up.log") + " is refused: " + why + "\n"),
                      1)
                << err;
            EXPECT_EQ(server.lines().size(), logged) << "the run connected";
            EXPECT_FALSE(watch.touched());
            EXPECT_EQ(readFile("secret"), kSecret);
        }
    }
}

// Nothing changes where nobody else may change the name: the user's own
// folder (typed relative too, and with ".."), root's sticky folder open to
// everyone, and the user's own file with one name there, which is emptied
// and takes the log.
TEST_F(OutputPaths, TheUsersOwnFoldersAndARootStickyFolderTakeTheLog) {
    const struct {
        const char* name;
        const char* setup;
        const char* log;  // "@" the test's folder
        const char* in;
    } cases[] = {
        {"the user's own folder", "mkdir -m 0755 F", "@/F/up.log", "."},
        {"the user's own folder, relative", "mkdir -m 0700 F", "up.log", "F"},
        {"the user's own folder, with '..'", "mkdir -m 0755 F", "@/mine/../F/up.log", "."},
        {"a sticky folder open to everyone", "mkdir -m 1777 F", "@/F/up.log", "."},
        {"the user's own file there", "mkdir -m 1777 F && echo old > F/up.log", "@/F/up.log", "."},
    };
    for (const Mode& mode : uploadmode::kModes) {
        TestServer server(uploadmode::serverArguments(mode));
        ASSERT_TRUE(server.ok());
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(mode.name) + ", " + c.name);
            arrange(c.setup);
            std::string log = c.log;
            if (log[0] == '@') log.replace(0, 1, dir_);
            std::string err;
            EXPECT_EQ(upload(mode, server.port(), path(c.in), log, err), 0) << err;
            const std::string written = readFile("F/up.log");
            EXPECT_NE(written.find("Statistics"), std::string::npos) << written << err;
            EXPECT_EQ(written.find("old"), std::string::npos) << written;
        }
    }
}

// Another user's link put at the log's name after the run judged it (and
// found nothing there) and before the open that makes it: the open makes
// nothing and follows nothing, and the line names the link, its owner and
// why, as the first judging does.
TEST_F(OutputPaths, ALinkPutAtTheLogsNameBeforeItIsMadeIsNamedWithItsOwner) {
    if (::geteuid() != 0) {
        std::cout << "not tried (not root, which alone gives a link to another user)\n";
        return;
    }
    for (const Mode& mode : uploadmode::kModes) {
        SCOPED_TRACE(mode.name);
        TestServer server(uploadmode::serverArguments(mode));
        ASSERT_TRUE(server.ok());
        arrange("mkdir -m 1777 x");
        const std::string log = path("x/up.log");
        TouchWatch watch(path("secret"));
        ASSERT_TRUE(watch.ok());
        std::string err;
        const std::vector<std::string> preload = {
            "/usr/bin/env", std::string("LD_PRELOAD=") + QD_CREATESWAP_PRELOAD,
            "QD_CREATESWAP_PATH=" + log, "QD_CREATESWAP_TARGET=../secret",
            std::string("QD_CREATESWAP_OWNER=") + kAttacker};
        EXPECT_EQ(upload(mode, server.port(), dir_, log, err, preload), 240) << err;
        struct stat status;
        ASSERT_EQ(::lstat(log.c_str(), &status), 0);
        EXPECT_TRUE(S_ISLNK(status.st_mode)) << "the swap was not made";
        EXPECT_EQ(occurrences(err, std::string(mode.program()) + ". Fatal error: -logfile " + log +
                                       " is refused: the symbolic link " + log +
                                       " belongs to user 64001, in a folder others may write in "
                                       "(mode 1777)\n"),
                  1)
            << err;
        EXPECT_EQ(err.find("no description"), std::string::npos) << err;
        EXPECT_FALSE(watch.touched());
        EXPECT_EQ(readFile("secret"), kSecret);
    }
}

}  // namespace
