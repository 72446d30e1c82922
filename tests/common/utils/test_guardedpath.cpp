// Paths opened as the kernel's guards for folders that others may write in
// open them (fs.protected_symlinks=1, protected_fifos=2,
// protected_regular=2), whatever the machine sets: the rule by a table of
// owners and modes, then the opens on real files, another user's made by
// lchown as root.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "common/utils/guardedpath.h"

namespace {

struct stat statusOf(mode_t type, mode_t mode, uid_t owner) {
    struct stat status = {};
    status.st_mode = type | mode;
    status.st_uid = owner;
    return status;
}

constexpr uid_t kUser = 1000, kOther = 65534;

TEST(GuardedRule, LinksAndFilesInFoldersOthersMayWriteIn) {
    const char kTheirs[] = "belongs to user 65534, in a folder others may write in (mode 1777)";
    const struct {
        const char* name;
        mode_t folderMode;
        uid_t folderOwner;
        mode_t type;
        uid_t owner;
        const char* link;   // guardedLinkRefusal for a link of that owner
        const char* write;  // guardedWriteRefusal for a file of that type and owner
    } cases[] = {
        {"another user's, in a sticky folder everyone may write in", 01777, 0, S_IFREG, kOther,
         kTheirs, kTheirs},
        {"another user's FIFO there", 01777, 0, S_IFIFO, kOther, kTheirs, kTheirs},
        {"the user's own there", 01777, 0, S_IFREG, kUser, "", ""},
        {"root's there", 01777, 0, S_IFREG, 0, "", ""},
        {"the folder owner's there", 01777, kOther, S_IFREG, kOther, "", ""},
        {"another user's folder there (no file to write into)", 01777, 0, S_IFDIR, kOther, kTheirs,
         ""},
        {"another user's, in a sticky folder its group may write in", 01775, 0, S_IFREG, kOther,
         "belongs to user 65534, in a folder others may write in (mode 1775)",
         "belongs to user 65534, in a folder others may write in (mode 1775)"},
        {"another user's, in a sticky folder only its group may write in", 01770, 0, S_IFIFO,
         kOther, "belongs to user 65534, in a folder others may write in (mode 1770)",
         "belongs to user 65534, in a folder others may write in (mode 1770)"},
        {"another user's, in a sticky folder only its owner may write in", 01755, 0, S_IFREG,
         kOther, "", ""},
        {"another user's, in a folder everyone may write in without the sticky bit", 0777, 0,
         S_IFREG, kOther, "", ""},
        {"another user's, in a folder only its owner may write in", 0755, 0, S_IFREG, kOther, "",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const struct stat folder = statusOf(S_IFDIR, c.folderMode, c.folderOwner);
        EXPECT_EQ(guardedLinkRefusal(statusOf(S_IFLNK, 0777, c.owner), folder, kUser), c.link);
        EXPECT_EQ(guardedWriteRefusal(statusOf(c.type, 0666, c.owner), folder, kUser), c.write);
    }
    // Root's own link or file is root's, whoever the folder's owner.
    const struct stat theirs = statusOf(S_IFDIR, 01777, kOther);
    EXPECT_EQ(guardedLinkRefusal(statusOf(S_IFLNK, 0777, 0), theirs, 0), "");
    EXPECT_EQ(guardedWriteRefusal(statusOf(S_IFREG, 0644, 0), theirs, 0), "");
    EXPECT_EQ(guardedWriteRefusal(statusOf(S_IFREG, 0644, kUser), theirs, 0),
              "belongs to user 1000, in a folder others may write in (mode 1777)");
}

// What openGuarded made of a path, found in a child process, so that an
// open that blocks (a FIFO opened so that it waits for its other end)
// fails the test within seconds, with a line, instead of hanging it. An
// output opened is written "log\n" by the child.
struct ChildOpen {
    bool answered = false;
    bool opened = false;
    bool refused = false;
    std::string problem;
};

constexpr int kOpenWaitMs = 10000;

// The open in the child: the descriptor, or -1 with problem and refused.
using OpenCall = std::function<int(std::string& problem, bool& refused)>;

ChildOpen openInChild(const OpenCall& open, bool writeLog) {
    ChildOpen result;
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return result;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        std::string problem;
        bool refused = false;
        const int fd = open(problem, refused);
        if (fd >= 0 && writeLog && ::write(fd, "log\n", 4) != 4) ::_exit(3);
        const std::string answer =
            std::string(1, fd >= 0 ? '1' : '0') + (refused ? '1' : '0') + problem;
        ::_exit(::write(pipeFds[1], answer.data(), answer.size()) == ssize_t(answer.size()) ? 0
                                                                                            : 2);
    }
    ::close(pipeFds[1]);
    std::string answer;
    struct pollfd wait = {pipeFds[0], POLLIN, 0};
    char buffer[4096];
    while (child > 0 && ::poll(&wait, 1, kOpenWaitMs) == 1) {
        const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n <= 0) {
            result.answered = true;
            break;
        }
        answer.append(buffer, size_t(n));
    }
    ::close(pipeFds[0]);
    if (child > 0) {
        if (!result.answered) ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        result.answered = result.answered && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    if (result.answered && answer.size() >= 2) {
        result.opened = answer[0] == '1';
        result.refused = answer[1] == '1';
        result.problem = answer.substr(2);
    } else {
        result.answered = false;
    }
    return result;
}

ChildOpen openGuardedInChild(const std::string& path, GuardedKind kind) {
    return openInChild([&](std::string& problem,
                           bool& refused) { return openGuarded(path, kind, problem, refused); },
                       kind == GuardedKind::kOutput);
}

class GuardedOpen : public testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/qd_guarded_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    void run(const std::string& command) const {
        ASSERT_EQ(std::system(("cd '" + dir_ + "' && " + command).c_str()), 0) << command;
    }
    std::string read(const std::string& name) const {
        std::ifstream in(path(name), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::string dir_;
};

// Each case: the path opened as a file to read and as an output, what each
// says, and that root's private file stays as it was.
TEST_F(GuardedOpen, AnotherUsersNameInAStickyFolderIsNotFollowedNorWrittenInto) {
    const bool root = ::geteuid() == 0;
    const std::string theirs = "belongs to user 65534, in a folder others may write in (mode 1777)";
    const struct {
        const char* name;
        bool asRoot;
        const char* setup;
        const char* open;
        const char* asFile;    // the problem of the open to read, "" when it opens
        const char* asOutput;  // the problem of the open to write, "" when it opens
        bool refusedOutput;
    } cases[] = {
        {"another user's link to root's private file", true,
         "ln -s ../private/secret x/up.log && chown -h 65534 x/up.log", "x/up.log",
         "the symbolic link $D/x/up.log ", "the symbolic link $D/x/up.log ", true},
        {"the user's link to another user's link there", true,
         "ln -s ../private/secret x/up.log && chown -h 65534 x/up.log && ln -s ../x/up.log "
         "mine/log",
         "mine/log", "the symbolic link $D/x/up.log ", "the symbolic link $D/x/up.log ", true},
        {"another user's FIFO", true, "mkfifo x/up.log && chown 65534 x/up.log", "x/up.log",
         "=not a regular file", "the FIFO $D/x/up.log ", true},
        {"another user's file", true, "echo theirs > x/up.log && chown 65534 x/up.log", "x/up.log",
         "", "the file $D/x/up.log ", true},
        {"the user's own link there", false, "ln -s ../private/secret x/up.log", "x/up.log", "", "",
         false},
        {"the user's own FIFO that nobody reads", false, "mkfifo x/up.log", "x/up.log",
         "=not a regular file", "=no process reads the FIFO $D/x/up.log", false},
        {"a missing file", false, "true", "x/up.log", "=No such file or directory", "", false},
    };
    for (const auto& c : cases) {
        if (c.asRoot && !root) {
            std::cout << "not tried (not root, which alone gives a name away): " << c.name
                      << (std::string(c.open) == "mine/log"
                              ? " (so whether a link reached through the user's own first link "
                                "of a chain is judged is not tried)"
                              : "")
                      << "\n";
            continue;
        }
        SCOPED_TRACE(c.name);
        run("rm -rf x private mine && mkdir -m 1777 x && mkdir -m 0700 private mine && "
            "echo private > private/secret && chmod 0600 private/secret && " +
            std::string(c.setup));
        auto expected = [&](const char* text) {
            std::string said = text[0] == '=' ? text + 1 : text;
            for (size_t at; (at = said.find("$D")) != std::string::npos;) said.replace(at, 2, dir_);
            return text[0] == '\0' || text[0] == '=' ? said : said + theirs;
        };
        const std::string before = guardedRefusal(path(c.open), GuardedKind::kOutput);
        EXPECT_EQ(before, c.refusedOutput ? expected(c.asOutput) : "");
        const ChildOpen in = openGuardedInChild(path(c.open), GuardedKind::kFile);
        ASSERT_TRUE(in.answered) << "the open of " << c.open << " to read did not return within "
                                 << kOpenWaitMs << " ms: it waits on what it opened";
        EXPECT_EQ(in.problem, expected(c.asFile));
        EXPECT_EQ(in.opened, c.asFile[0] == '\0');
        // In a child: an open that waits (a FIFO without its reader) is a
        // failure said within seconds.
        const ChildOpen out = openGuardedInChild(path(c.open), GuardedKind::kOutput);
        ASSERT_TRUE(out.answered) << "the open of " << c.open << " as an output did not return "
                                  << "within " << kOpenWaitMs << " ms: it waits on what it opened";
        EXPECT_EQ(out.problem, expected(c.asOutput));
        EXPECT_EQ(out.refused, c.refusedOutput);
        EXPECT_EQ(out.opened, c.asOutput[0] == '\0');
        // Only the user's own way leads to the secret, and only then is it
        // written.
        const bool throughOwnLink = out.opened && std::string(c.setup).find("ln -s") == 0;
        EXPECT_EQ(read("private/secret"), throughOwnLink ? "log\n" : "private\n");
    }
}

// A folder behind another user's link in a sticky folder is not entered;
// one behind the user's own is, and so is a folder reached by "..".
TEST_F(GuardedOpen, FoldersBehindLinks) {
    run("mkdir -m 1777 x && mkdir -m 0700 private && ln -s ../private x/site");
    std::string problem;
    bool refused = true;
    int fd = openGuarded(path("x/site"), GuardedKind::kFolder, problem, refused);
    EXPECT_GE(fd, 0) << problem;
    EXPECT_FALSE(refused);
    if (fd >= 0) ::close(fd);
    fd = openGuarded(path("x/site/.."), GuardedKind::kFolder, problem, refused);
    EXPECT_GE(fd, 0) << problem;
    if (fd >= 0) ::close(fd);
    if (::geteuid() != 0) {
        std::cout << "not tried (not root, which alone gives a link away): another user's link\n";
        return;
    }
    run("chown -h 65534 x/site");
    fd = openGuarded(path("x/site"), GuardedKind::kFolder, problem, refused);
    EXPECT_EQ(fd, -1);
    EXPECT_TRUE(refused);
    EXPECT_EQ(problem, "the symbolic link " + path("x/site") +
                           " belongs to user 65534, in a folder others may write in (mode 1777)");
    EXPECT_EQ(guardedRefusal(path("x/site/"), GuardedKind::kFolder), problem);
}

// A file to read that is a device or a FIFO is looked at, never opened:
// an open may act on a device (a watchdog starts, a tape rewinds), and one
// of a FIFO may wait for its writer. A copy of /dev/null and a FIFO show
// it, watched for opens; reached through a link each is the same. The
// FIFO needs no root, and tries the same look as the device.
TEST_F(GuardedOpen, ADeviceOrAFifoIsNotOpenedAsAFileToRead) {
    std::vector<std::string> specials = {"fifo"};
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0666), 0);
    if (::mknod(path("device").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0)
        specials.push_back("device");
    else
        std::cout << "not tried (no device node can be made here): a device itself; the FIFO "
                     "case tries the same look\n";
    for (const std::string& special : specials) {
        run("ln -sf " + special + " link");
        const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(::inotify_add_watch(watch, path(special).c_str(), IN_OPEN), 0);
        for (const std::string& name : {special, std::string("link")}) {
            SCOPED_TRACE(name);
            const ChildOpen in = openGuardedInChild(path(name), GuardedKind::kFile);
            ASSERT_TRUE(in.answered) << "the open of " << name << " did not return within "
                                     << kOpenWaitMs << " ms: it waits on what it opened";
            EXPECT_FALSE(in.opened);
            EXPECT_EQ(in.problem, "not a regular file");
            EXPECT_FALSE(in.refused);
            alignas(struct inotify_event) char events[4096];
            EXPECT_LE(::read(watch, events, sizeof events), 0)
                << "the " << special << " was opened";
        }
        ::close(watch);
    }
}

// An entry of a folder already judged, opened relative to it: a missing
// one and one that is no regular file are told at once, a regular file is
// opened for reading, and a link takes the whole walk of the path given,
// whose words the refusal uses. A folder is opened to be entered.
TEST_F(GuardedOpen, AnEntryOfAJudgedFolderIsOpenedAsTheWholePathWouldBe) {
    run("mkdir -m 1777 x && echo text > x/file && mkfifo x/fifo && mkdir x/sub && "
        "mkdir -m 0700 private && echo private > private/secret && "
        "ln -s ../private/secret x/link");
    const bool root = ::geteuid() == 0;
    if (root) run("chown -h 65534 x/link");
    const int holder = ::open(path("x").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    const std::string theirs =
        "the symbolic link " + path("x/link") +
        " belongs to user 65534, in a folder others may write in (mode 1777)";
    const struct {
        const char* name;
        GuardedKind kind;
        const char* problem;  // "" when it opens
        const char* content;  // what reads from it, where it is a file that opens
    } cases[] = {
        {"file", GuardedKind::kFile, "", "text\n"},
        {"missing", GuardedKind::kFile, "No such file or directory", ""},
        {"fifo", GuardedKind::kFile, "not a regular file", ""},
        {"sub", GuardedKind::kFile, "not a regular file", ""},
        {"sub", GuardedKind::kFolder, "", ""},
        {"file", GuardedKind::kFolder, "Not a directory", ""},
        {"link", GuardedKind::kFile, root ? "$THEIRS" : "", "private\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.kind == GuardedKind::kFolder ? " as a folder" : ""));
        // What is no regular file is tried in a child first: an open of it
        // that waits fails within seconds.
        const std::string whole = path(std::string("x/") + c.name);
        const ChildOpen first = openInChild(
            [&](std::string& problem, bool& refused) {
                return openGuardedIn(holder, c.name, whole, c.kind, problem, refused);
            },
            false);
        ASSERT_TRUE(first.answered) << "the open of " << c.name << " did not return within "
                                    << kOpenWaitMs << " ms: it waits on what it opened";
        std::string problem;
        bool refused = !root;
        const int fd = openGuardedIn(holder, c.name, whole, c.kind, problem, refused);
        const std::string wanted = std::string(c.problem) == "$THEIRS" ? theirs : c.problem;
        EXPECT_EQ(problem, wanted);
        EXPECT_EQ(fd >= 0, wanted.empty());
        EXPECT_EQ(refused, wanted == theirs);
        if (fd >= 0 && c.kind == GuardedKind::kFile) {
            char text[64];
            const ssize_t n = ::read(fd, text, sizeof text);
            EXPECT_EQ(std::string(text, size_t(n > 0 ? n : 0)), c.content);
            EXPECT_EQ(::fcntl(fd, F_GETFL) & (O_ACCMODE | O_NONBLOCK), O_RDONLY);
        }
        if (fd >= 0 && c.kind == GuardedKind::kFolder) {
            struct stat status;
            ASSERT_EQ(::fstat(fd, &status), 0);
            EXPECT_TRUE(S_ISDIR(status.st_mode));
        }
        if (fd >= 0) ::close(fd);
    }
    ::close(holder);
    if (!root)
        std::cout << "not tried (not root, which alone gives a link away): another user's link "
                     "met relative to a judged folder\n";
}

}  // namespace
