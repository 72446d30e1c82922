// The record of the object an upload has on its way: what a run that died
// leaves for the next one over the same tree and server, what a run that
// still lives keeps to itself, a state folder that cannot be written (the
// temporary folder then, and what its refusals cost), a damaged record, a
// stray ".new-" file, and a record file that fails under the run.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "common/utils/stoprequest.h"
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
        // The temporary folder of the test's own.
        makeDir("tmp");
        setenv("TMPDIR", path("tmp").c_str(), 1);
    }
    void TearDown() override {
        unsetenv("XDG_STATE_HOME");
        unsetenv("TMPDIR");
        UploadTempDir::TearDown();
    }

    std::string folder() const { return path("state") + "/qd-uploads"; }
    std::string temporary() const {
        return path("tmp") + "/qd-uploads-" + std::to_string(::geteuid());
    }

    // A run of the record in a process of its own, which ends without
    // closing its record, as SIGKILL leaves it: record_run does the steps
    // (see there), and what it printed is returned; its process id in pid.
    // Spawned, not forked: a child forked while another thread of this
    // process holds a lock of the sanitizers' allocator would hang.
    // A launcher (setpriv, say) goes first where one is given.
    static std::string recordRun(const Key& key, const std::vector<std::string>& steps,
                                 pid_t* pid = nullptr,
                                 const std::vector<std::string>& launcher = {}) {
        std::vector<std::string> args = launcher;
        args.insert(args.end(), {QD_RECORD_RUN, key.server, key.protocol, key.parent, key.tree});
        args.insert(args.end(), steps.begin(), steps.end());
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(&arg[0]);
        argv.push_back(nullptr);
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "pipe: " << std::strerror(errno);
            return "";
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        pid_t child = -1;
        const int error = ::posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        std::string printed;
        char buffer[4096];
        for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
            printed.append(buffer, size_t(n));
        ::close(out[0]);
        if (error != 0) {
            ADD_FAILURE() << "record_run: " << std::strerror(error);
            return printed;
        }
        int status = -1;
        EXPECT_EQ(::waitpid(child, &status, 0), child);
        if (WIFSIGNALED(status)) ADD_FAILURE() << "record_run ended by signal " << WTERMSIG(status);
        EXPECT_EQ(status, 0) << printed;
        if (pid) *pid = child;
        return printed;
    }

    // A run that dies with the object on its way.
    static void deadRun(const Key& key, const std::string& object) {
        EXPECT_EQ(recordRun(key, {"open", "writing", object, key.tree + "/" + object}),
                  "open: yes\n");
    }

    // The record files in the state folder (or in another).
    std::vector<std::string> records() const { return recordsIn(folder()); }
    static std::vector<std::string> recordsIn(const std::string& where, const char* end = ".rec") {
        std::vector<std::string> found;
        DIR* dir = ::opendir(where.c_str());
        if (!dir) return found;
        const std::string tail = end;
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != ".." && name.size() > tail.size() &&
                name.compare(name.size() - tail.size(), tail.size(), tail) == 0)
                found.push_back(where + "/" + name);
        }
        ::closedir(dir);
        return found;
    }

    // The run stores its object ("" for none) and ends: no record is left.
    void storesAndEnds(UploadRecord& run, const char* object) const {
        if (object[0]) {
            run.writing(object, "");
            run.cleared(object, true);
        }
        run.close();
        EXPECT_TRUE(records().empty());
    }

    // Every file of a folder but "." and ".." and the lock of the runs of
    // an upload ("HASH.lock"), which a run holds while it lives, whether or
    // not it keeps a record.
    static std::vector<std::string> filesIn(const std::string& where) {
        std::vector<std::string> files = recordsIn(where, "");
        files.erase(std::remove_if(files.begin(), files.end(),
                                   [](const std::string& file) {
                                       return file.size() > 5 &&
                                              file.compare(file.size() - 5, 5, ".lock") == 0;
                                   }),
                    files.end());
        return files;
    }

    static std::string bytesOf(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static void putBytes(const std::string& file, const std::string& bytes) {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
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

// A HOME reached through a link of the user's own in a sticky folder of
// root's that everyone may write in (as /tmp): the kernel follows a link
// there for its owner, and so does the way to the records, which stay in
// the state folder behind it rather than in the temporary folder. Only a
// user who is not root tells the user's link from the folder owner's: the
// run is user nobody's.
TEST_F(UploadRecordTest, AHomeBehindTheUsersOwnLinkInAStickyFolderKeepsTheRecords) {
    if (::geteuid() != 0) {
        std::cout << "not tried (not root, which alone runs a process as another user)\n";
        return;
    }
    ASSERT_EQ(::access("/usr/bin/setpriv", X_OK), 0) << "setpriv (util-linux) is needed";
    // User nobody reaches the test's folder, and makes its own temporary one.
    ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(path("tmp").c_str(), 01777), 0);
    mustRun("cd '" + dir_ + "' && mkdir -m 1777 s && mkdir -m 0755 t && chown 65534:65534 t && " +
            "ln -s \"$PWD/t\" s/home && chown -h 65534:65534 s/home");
    setenv("HOME", path("s/home").c_str(), 1);
    unsetenv("XDG_STATE_HOME");
    const std::string said =
        recordRun(kKey, {"open", "warning", "path"}, nullptr,
                  {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    const std::string folder = path("s/home/.local/state/qd-uploads/");
    EXPECT_EQ(said.substr(0, said.find("path: ") + 6 + folder.size()),
              "open: yes\nwarning: \npath: " + folder);
    EXPECT_EQ(recordsIn(path("t/.local/state/qd-uploads")).size(), 1u);
    EXPECT_EQ(recordsIn(path("tmp/qd-uploads-65534")).size(), 0u);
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
    EXPECT_EQ(recordRun(kKey, {"open", "writing", "a.txt", "", "stored", "a.txt"}), "open: yes\n");
    ASSERT_EQ(records().size(), 1u);
    EXPECT_FALSE(takenBy(kKey, "a.txt"));
    EXPECT_TRUE(records().empty());
}

// The steps of a run that opens the record, writes the object ("" for
// none) and takes the locks.
std::vector<std::string> lockingSteps(const char* object, const std::vector<std::string>& locks) {
    std::vector<std::string> steps = {"open"};
    if (object[0]) steps.insert(steps.end(), {"writing", object, kKey.tree + "/" + object});
    for (const std::string& lock : locks) steps.insert(steps.end(), {"locking", lock});
    return steps;
}

// A run that dies holding locks on the server (its object under way, or
// none, as a pass between objects has): the next run is told which, to
// give them back; a lock the run gave back before it died is not named.
TEST_F(UploadRecordTest, TheLocksADeadRunHeldAreNamedToTheNextRun) {
    const std::string page = "29 0x00001000 index.html", name = "29 0x00001001 ",
                      version = "83 0x00001002 sub/a.txt";
    const struct {
        const char* what;
        const char* object;  // "" for none
        std::vector<std::string> held;
        std::vector<std::string> givenBack;
        std::vector<std::string> left;
    } cases[] = {
        {"the page under way locked", "index.html", {page}, {}, {page}},
        {"a lock between objects", "", {name}, {}, {name}},
        {"two locks, one given back", "sub/a.txt", {version, page}, {version}, {page}},
        {"the page's lock given back", "index.html", {page}, {page}, {}},
        {"no object and the lock given back", "", {name}, {name}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> steps = lockingSteps(c.object, c.held);
        for (const std::string& lock : c.givenBack) steps.insert(steps.end(), {"unlocked", lock});
        ASSERT_EQ(recordRun(kKey, steps), "open: yes\n");
        {
            UploadRecord next(kKey);
            ASSERT_TRUE(next.open());
            EXPECT_EQ(next.locksLeft(), c.left);
            EXPECT_EQ(next.leftIncomplete(c.object), c.object[0] != '\0');
            next.locksReleased();
            EXPECT_TRUE(next.locksLeft().empty());
            // A record that named only locks has told all it had to.
            EXPECT_EQ(records().size(), c.object[0] ? 2u : 1u);
            EXPECT_EQ(next.leftIncomplete(c.object), c.object[0] != '\0');
        }
        // That run ended without storing the object: the run after it
        // finds the object, and no lock to give back a second time.
        UploadRecord later(kKey);
        ASSERT_TRUE(later.open());
        EXPECT_TRUE(later.locksLeft().empty());
        EXPECT_TRUE(later.damaged().empty());
        EXPECT_EQ(later.leftIncomplete(c.object), c.object[0] != '\0');
        storesAndEnds(later, c.object);
    }
}

// The locks someone else holds are kept when the others are released: the
// records go on naming them (a record of locks alone stays for them), and
// the run after finds those alone.
TEST_F(UploadRecordTest, LocksKeptAtTheReleaseStayNamedForALaterRun) {
    const std::string page = "29 0x00001000 index.html", name = "29 0x00001001 a.txt";
    const struct {
        const char* what;
        const char* object;  // "" for none
        std::vector<std::string> held, kept;
    } cases[] = {
        {"a lock between objects, kept", "", {name}, {name}},
        {"two locks between objects, one kept", "", {page, name}, {name}},
        {"the page's two locks, the other kept", "index.html", {page, name}, {name}},
        {"the page's lock, none kept", "index.html", {page}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(recordRun(kKey, lockingSteps(c.object, c.held)), "open: yes\n");
        {
            UploadRecord next(kKey);
            ASSERT_TRUE(next.open());
            EXPECT_EQ(next.locksLeft(), c.held);
            next.locksReleased(c.kept);
            EXPECT_EQ(next.locksLeft(), c.kept);
        }
        UploadRecord later(kKey);
        ASSERT_TRUE(later.open());
        EXPECT_EQ(later.locksLeft(), c.kept);
        EXPECT_TRUE(later.damaged().empty());
        EXPECT_EQ(later.leftIncomplete(c.object), c.object[0] != '\0');
        later.locksReleased();
        storesAndEnds(later, c.object);
    }
}

// A run that reaches an object and gives it up for a reason of its own (the
// server refused it, its file cannot be read) ends every earlier record that
// named it: no rerun would complete it. A lock such a record names stays
// named for the run that can give it back; the records of other objects
// stay, and a name no record holds changes nothing.
TEST_F(UploadRecordTest, AnObjectEndedForAReasonOfItsOwnEndsTheRecordsThatNamedIt) {
    const std::string lock = "29 0x00001000 big.html";
    ASSERT_EQ(recordRun(kKey, lockingSteps("big.html", {lock})), "open: yes\n");
    deadRun(kKey, "big.html");
    deadRun(kKey, "a.txt");
    {
        UploadRecord next(kKey);
        ASSERT_TRUE(next.open());
        next.ended("index.html");
        EXPECT_EQ(records().size(), 4u);
        next.ended("big.html");
        EXPECT_FALSE(next.leftIncomplete("big.html"));
        EXPECT_TRUE(next.leftIncomplete("a.txt"));
        EXPECT_EQ(next.locksLeft(), std::vector<std::string>{lock});
        // Its own, a.txt's and the one of the lock alone.
        EXPECT_EQ(records().size(), 3u);
    }
    EXPECT_EQ(records().size(), 2u);
    UploadRecord later(kKey);
    ASSERT_TRUE(later.open());
    EXPECT_TRUE(later.damaged().empty());
    EXPECT_FALSE(later.leftIncomplete("big.html"));
    EXPECT_TRUE(later.leftIncomplete("a.txt"));
    EXPECT_EQ(later.locksLeft(), std::vector<std::string>{lock});
    later.locksReleased();
    storesAndEnds(later, "a.txt");
}

// A run that lists a local folder ends the earlier records of the objects
// that were in it, or below an entry of it, and are gone; those below an
// entry still there, in a folder whose name only begins like it, or
// elsewhere stay. An archive's folder "/" holds paths written "//a.txt".
TEST_F(UploadRecordTest, AFolderListedWithoutTheObjectEndsItsRecord) {
    const struct {
        const char* object;
        const char* localPath;
        bool ends;
    } objects[] = {
        {"a.txt", "/tmp/tree/a.txt", true},
        {"gone", "/tmp/tree/gone", true},
        {"gone/b.txt", "/tmp/tree/gone/b.txt", true},
        {"sub/b.txt", "/tmp/tree/sub/b.txt", false},
        {"sub", "/tmp/tree/sub", false},
        {"c.txt", "/tmp/tree2/c.txt", false},
        {"d.txt", "/tmp/d.txt", false},
    };
    for (const auto& o : objects)
        ASSERT_EQ(recordRun(kKey, {"open", "writing", o.object, o.localPath}), "open: yes\n");
    {
        UploadRecord next(kKey);
        ASSERT_TRUE(next.open());
        next.goneFrom("/tmp/tree", {"sub", "index.html"});
        next.goneFrom("/tmp/tree/sub", {"b.txt"});
        for (const auto& o : objects) EXPECT_EQ(next.leftIncomplete(o.object), !o.ends) << o.object;
    }
    const Key archive = {kKey.server, kKey.protocol, kKey.parent, "tar /tmp/www.tar"};
    ASSERT_EQ(recordRun(archive, {"open", "writing", "a.txt", "//a.txt"}), "open: yes\n");
    ASSERT_EQ(recordRun(archive, {"open", "writing", "sub/b.txt", "/sub/b.txt"}), "open: yes\n");
    UploadRecord next(archive);
    ASSERT_TRUE(next.open());
    next.goneFrom("/", {"sub"});
    EXPECT_FALSE(next.leftIncomplete("a.txt"));
    EXPECT_TRUE(next.leftIncomplete("sub/b.txt"));
    next.goneFrom("/", {});
    EXPECT_FALSE(next.leftIncomplete("sub/b.txt"));
}

// A run that ends (a second stop, a lost server) with a lock held keeps its
// record for the lock alone; one that gave it back leaves none.
TEST_F(UploadRecordTest, ARunThatEndsHoldingALockKeepsItsRecord) {
    for (const bool givenBack : {false, true}) {
        SCOPED_TRACE(givenBack ? "given back" : "held");
        {
            UploadRecord run(kKey);
            ASSERT_TRUE(run.open());
            run.writing("index.html", "");
            run.locking("29 0x00001000 index.html");
            // The page stored, its lock still out.
            run.cleared("index.html", true);
            if (givenBack) run.unlocked("29 0x00001000 index.html");
            // Giving back a lock it does not hold changes nothing.
            run.unlocked("29 0x00001001 index.html");
        }
        ASSERT_EQ(records().size(), givenBack ? 0u : 1u);
        UploadRecord next(kKey);
        ASSERT_TRUE(next.open());
        EXPECT_FALSE(next.leftIncomplete("index.html"));
        EXPECT_EQ(next.locksLeft(), givenBack
                                        ? std::vector<std::string>{}
                                        : std::vector<std::string>{"29 0x00001000 index.html"});
        next.locksReleased();
        next.close();
        EXPECT_TRUE(records().empty());
    }
}

// A record of the form that holds no locks (seven fields, as records were
// written before the locks were kept) is read as one that holds none.
TEST_F(UploadRecordTest, ARecordWithoutTheLocksFieldIsReadAsHoldingNone) {
    deadRun(kKey, "placeholder");
    const std::vector<std::string> files = records();
    ASSERT_EQ(files.size(), 1u);
    auto number = [](uint32_t value) {
        std::string bytes;
        for (int i = 0; i < 4; ++i) bytes += char((value >> (8 * i)) & 0xff);
        return bytes;
    };
    std::string payload;
    for (const std::string& field :
         {kKey.server, kKey.protocol, kKey.parent, kKey.tree, std::string("12345"),
          std::string("old.html"), std::string("/tmp/tree/old.html")})
        payload += number(uint32_t(field.size())) + field;
    uint32_t hash = 2166136261u;  // the record's checksum: FNV-1a of the payload
    for (unsigned char byte : payload) hash = (hash ^ byte) * 16777619u;
    putBytes(files[0], "QDUPREC1" + number(uint32_t(payload.size())) + number(hash) + payload);

    UploadRecord next(kKey);
    ASSERT_TRUE(next.open());
    EXPECT_TRUE(next.damaged().empty());
    EXPECT_TRUE(next.leftIncomplete("old.html"));
    EXPECT_FALSE(next.leftInPart("old.html"));
    EXPECT_TRUE(next.locksLeft().empty());
}

// Every way a record can be damaged that fails its decoding: the next run
// over its upload names the file, says what that may mean and removes it.
TEST_F(UploadRecordTest, ADamagedRecordIsNamedThenRemoved) {
    std::mt19937 random(20240101);
    const struct {
        const char* name;
        std::string (*damage)(const std::string&, std::mt19937&);
    } cases[] = {
        {"cut in its head", [](const std::string& b, std::mt19937&) { return b.substr(0, 10); }},
        {"cut in its payload",
         [](const std::string& b, std::mt19937&) { return b.substr(0, b.size() - 5); }},
        {"emptied", [](const std::string&, std::mt19937&) { return std::string(); }},
        {"zeroed", [](const std::string& b, std::mt19937&) { return std::string(b.size(), '\0'); }},
        {"random bytes",
         [](const std::string& b, std::mt19937& r) {
             std::string bytes(b.size(), '\0');
             for (char& c : bytes) c = char(r() & 0xff);
             return bytes;
         }},
        {"a bit of its magic flipped",
         [](const std::string& b, std::mt19937&) {
             return std::string(b).replace(0, 1, 1, char(b[0] ^ 0x01));
         }},
        {"a bit of its length flipped",
         [](const std::string& b, std::mt19937&) {
             return std::string(b).replace(8, 1, 1, char(b[8] ^ 0x01));
         }},
        {"a bit of its checksum flipped",
         [](const std::string& b, std::mt19937&) {
             return std::string(b).replace(12, 1, 1, char(b[12] ^ 0x80));
         }},
        {"a bit of the server flipped",
         [](const std::string& b, std::mt19937&) {
             return std::string(b).replace(20, 1, 1, char(b[20] ^ 0x04));
         }},
        {"a bit of the object's name flipped",
         [](const std::string& b, std::mt19937&) {
             const size_t at = b.find("big.html");
             return std::string(b).replace(at, 1, 1, char(b[at] ^ 0x20));
         }},
        {"a bit of its last byte flipped",
         [](const std::string& b, std::mt19937&) {
             return std::string(b).replace(b.size() - 1, 1, 1, char(b.back() ^ 0x01));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        deadRun(kKey, "big.html");
        const std::vector<std::string> files = records();
        ASSERT_EQ(files.size(), 1u);
        putBytes(files[0], c.damage(bytesOf(files[0]), random));
        UploadRecord next(kKey);
        ASSERT_TRUE(next.open());
        EXPECT_FALSE(next.leftIncomplete("big.html"));
        ASSERT_EQ(next.damaged().size(), 1u);
        EXPECT_EQ(next.damaged()[0],
                  files[0] +
                      ", the record of an earlier run of this upload, is damaged: an object that "
                      "run left may be incomplete, and which one cannot be told; the same command "
                      "again with -replace stores every object whole; the record is removed");
        // It is not the run's one warning: the run keeps its own record.
        EXPECT_EQ(next.warning(), "");
        EXPECT_EQ(records(), std::vector<std::string>{next.path()});
        next.close();
        EXPECT_TRUE(records().empty());
    }
}

TEST_F(UploadRecordTest, ADamagedRecordOfAnotherUploadOrOfARunAtWorkIsLeftAlone) {
    // Another upload's: that upload's run says it, where it can tell the
    // user which upload it was.
    const Key other = {kKey.server, kKey.protocol, "/web", kKey.tree};
    deadRun(other, "big.html");
    const std::vector<std::string> others = records();
    ASSERT_EQ(others.size(), 1u);
    putBytes(others[0], "");
    {
        UploadRecord next(kKey);
        ASSERT_TRUE(next.open());
        EXPECT_TRUE(next.damaged().empty());
        EXPECT_EQ(records().size(), 2u);
    }
    EXPECT_EQ(records(), others);
    {
        UploadRecord own(other);
        ASSERT_TRUE(own.open());
        EXPECT_EQ(own.damaged().size(), 1u);
    }
    EXPECT_TRUE(records().empty());

    // A run at work holds its lock: its file is never read, whatever it
    // holds at the moment.
    UploadRecord atWork(kKey);
    ASSERT_TRUE(atWork.open());
    atWork.writing("big.html", "");
    putBytes(atWork.path(), "");
    {
        UploadRecord next(kKey);
        ASSERT_TRUE(next.open());
        EXPECT_TRUE(next.damaged().empty());
    }
    EXPECT_EQ(records(), std::vector<std::string>{atWork.path()});
}

TEST_F(UploadRecordTest, AStrayNewFileIsRemovedOnceNoProcessHoldsIt) {
    ASSERT_EQ(::mkdir(path("state").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(folder().c_str(), 0700), 0);
    const std::string dead =
        folder() + "/.new-" + std::to_string(endedProcess()) + "-0a1b2c3d4e5f0";
    const std::string deadEmpty =
        folder() + "/.new-" + std::to_string(endedProcess()) + "-0a1b2c3d4e5f1";
    // A file of a process that lives (this one), unlocked: it may be a
    // run's between making its file and locking it.
    const std::string living = folder() + "/.new-" + std::to_string(::getpid()) + "-0a1b2c3d4e5f2";
    // A file some process holds locked: a run at work whose process id the
    // name does not give (another process namespace).
    const std::string held =
        folder() + "/.new-" + std::to_string(endedProcess()) + "-0a1b2c3d4e5f3";
    // A name of no run of ours.
    const std::string foreign = folder() + "/.new-notes";
    putBytes(dead, "QDUPREC1 half made");
    putBytes(deadEmpty, "");
    putBytes(living, "");
    putBytes(held, "");
    putBytes(foreign, "");
    const int holder = ::open(held.c_str(), O_RDONLY);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    {
        UploadRecord next(kKey);
        ASSERT_TRUE(next.open());
        EXPECT_EQ(next.warning(), "");
        EXPECT_TRUE(next.damaged().empty());
        std::vector<std::string> left = filesIn(folder());
        std::sort(left.begin(), left.end());
        std::vector<std::string> wanted = {next.path(), living, held, foreign};
        std::sort(wanted.begin(), wanted.end());
        EXPECT_EQ(left, wanted);
    }
    ::close(holder);
    {
        UploadRecord later(kKey);
        ASSERT_TRUE(later.open());
    }
    std::vector<std::string> left = filesIn(folder());
    std::sort(left.begin(), left.end());
    std::vector<std::string> wanted = {living, foreign};
    std::sort(wanted.begin(), wanted.end());
    EXPECT_EQ(left, wanted);
}

TEST_F(UploadRecordTest, ARunLeavesNoNewFileAndHoldsItsOwnLocked) {
    UploadRecord run(kKey);
    ASSERT_TRUE(run.open());
    EXPECT_EQ(filesIn(folder()), std::vector<std::string>{run.path()});
    const int fd = ::open(run.path().c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0);
    ::close(fd);
}

TEST_F(UploadRecordTest, ARecordFileCutUnderTheRunIsWrittenAgainWhole) {
    // Cut to nothing, and to a part of its head, under the run.
    EXPECT_EQ(recordRun(kKey, {"open", "writing", "a.txt", "/tmp/tree/a.txt", "cut", "0", "stored",
                               "a.txt", "cut", "5", "writing", "big.html", "/tmp/tree/big.html",
                               "kept", "warning"}),
              "open: yes\nkept: yes\nwarning: \n");
    UploadRecord next(kKey);
    ASSERT_TRUE(next.open());
    EXPECT_TRUE(next.damaged().empty());
    EXPECT_TRUE(next.leftIncomplete("big.html"));
    EXPECT_FALSE(next.leftIncomplete("a.txt"));
}

// A file-size limit (ulimit -f) under the record's size, the hard limit
// with the soft one or the soft one alone (ulimit -S -f): the write fails
// with "File too large" instead of SIGXFSZ ending the process, the run's
// one warning says so, and nothing of the record stays.
TEST_F(UploadRecordTest, AFileSizeLimitCostsTheRecordAndEndsNothing) {
    const rlim_t kNone = RLIM_INFINITY;
    const struct {
        const char* name;
        rlim_t soft;
        rlim_t hard;
        size_t object;  // the size of the object's name written
        int openFails;
    } cases[] = {
        {"no byte", 0, 0, 8, 1},
        {"no byte, the soft limit alone", 0, kNone, 8, 1},
        {"shorter than the first record", 20, 20, 8, 1},
        {"shorter than an object's record", 1024, 1024, 2000, 0},
        {"shorter than an object's record, the soft limit alone", 1024, kNone, 2000, 0},
        {"room for the record", 1024, 1024, 8, -1},
        {"room for the record, the soft limit alone", 1024, kNone, 8, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string printed = recordRun(
            kKey, {"limit", std::to_string(c.soft), std::to_string(c.hard), "open", "writing",
                   std::string(c.object, 'n'), "", "kept", "pending", "warning"});
        const bool kept = c.openFails == -1;
        const std::string said = std::string("open: ") + (c.openFails == 1 ? "no" : "yes") +
                                 "\nkept: " + (kept ? "yes" : "no") + "\nSIGXFSZ pending: no\n";
        ASSERT_EQ(printed.compare(0, said.size(), said), 0) << printed;
        const std::string warning = printed.substr(said.size());
        if (kept) {
            EXPECT_EQ(warning, "warning: \n");
        } else {
            EXPECT_NE(warning.find("(File too large)"), std::string::npos) << warning;
            EXPECT_NE(warning.find(": a run that ends in the middle of an object cannot be "
                                   "completed by -exist; the upload goes on without the record\n"),
                      std::string::npos)
                << warning;
        }
        if (c.openFails == 1) {
            // Neither folder took it.
            EXPECT_NE(warning.find(" in " + folder() + " (File too large) nor in " + temporary() +
                                   " (File too large)"),
                      std::string::npos)
                << warning;
        }
        // The record of the dead process is whole, or there is none; no
        // ".new-" file is left.
        EXPECT_EQ(records().size(), kept ? 1u : 0u);
        EXPECT_EQ(filesIn(folder()).size(), records().size());
        EXPECT_TRUE(filesIn(temporary()).empty());
        mustRun("rm -f '" + folder() + "'/*.rec");
    }
}

TEST_F(UploadRecordTest, ARecordUpToTheLargestSizeIsRead) {
    // The record: a head of 16 bytes, then nine fields, each its 4-byte
    // length and its bytes: the key's four, the process id, the object's
    // name, its local path, the locks held and whether the object goes in
    // parts (the last two empty here). The name fills it to the size.
    const size_t largest = size_t(1) << 20;
    const size_t fixed = 16 + 9 * 4 + kKey.server.size() + kKey.protocol.size() +
                         kKey.parent.size() + kKey.tree.size();
    auto nameFilling = [&](size_t size, pid_t pid) {
        return std::string(size - fixed - std::to_string(pid).size(), 'n');
    };
    for (const size_t size : {largest, largest + 1}) {
        SCOPED_TRACE(size);
        pid_t child = -1;
        EXPECT_EQ(recordRun(kKey, {"open", "filled", std::to_string(size - fixed)}, &child),
                  "open: yes\n");
        const std::vector<std::string> files = records();
        ASSERT_EQ(files.size(), 1u);
        std::ifstream in(files[0], std::ios::binary | std::ios::ate);
        ASSERT_EQ(size_t(in.tellg()), size);
        EXPECT_EQ(takenBy(kKey, nameFilling(size, child)), size == largest);
        std::system(("rm -f '" + folder() + "'/*.rec").c_str());
    }
}

TEST_F(UploadRecordTest, AShortRecordAfterALongOneIsReadByItsOwnLength) {
    // The short one is written over the long one's start: the file keeps
    // the long one's tail.
    const std::string longName(5000, 'l');
    EXPECT_EQ(recordRun(kKey, {"open", "writing", longName, "", "stored", longName, "writing",
                               "big.html", "/tmp/tree/big.html"}),
              "open: yes\n");
    UploadRecord next(kKey);
    ASSERT_TRUE(next.open());
    EXPECT_TRUE(next.leftIncomplete("big.html"));
    EXPECT_FALSE(next.leftIncomplete(std::string(5000, 'l')));
}

// A state folder that cannot be made: the record goes to the temporary
// folder, made private, without a word; a later run finds it there, with
// the state folder writable again or not.
TEST_F(UploadRecordTest, AStateFolderThatCannotBeMadeSendsTheRecordToTheTemporaryFolder) {
    writeFile("file", "not a folder\n");
    const struct {
        const char* name;
        std::function<void()> set;
    } unusable[] = {
        {"a file on its path", [&] { setenv("XDG_STATE_HOME", path("file/state").c_str(), 1); }},
        {"~/.local/state a file",
         [&] {
             unsetenv("XDG_STATE_HOME");
             makeDir("home");
             makeDir("home/.local");
             writeFile("home/.local/state", "a file\n");
         }},
        {"HOME and XDG_STATE_HOME unset",
         [&] {
             unsetenv("XDG_STATE_HOME");
             unsetenv("HOME");
         }},
    };
    for (const auto& u : unusable) {
        SCOPED_TRACE(u.name);
        u.set();
        deadRun(kKey, "big.html");
        const std::vector<std::string> kept = recordsIn(temporary());
        ASSERT_EQ(kept.size(), 1u);
        struct stat status;
        ASSERT_EQ(::lstat(temporary().c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0700u);
        EXPECT_EQ(status.st_mode & S_IFMT, unsigned(S_IFDIR));
        {
            UploadRecord next(kKey);
            ASSERT_TRUE(next.open());
            EXPECT_EQ(next.warning(), "");
            EXPECT_EQ(next.path().compare(0, temporary().size() + 1, temporary() + "/"), 0u)
                << next.path();
            EXPECT_TRUE(next.leftIncomplete("big.html"));
        }
        // The state folder usable again: the earlier record is found in the
        // temporary folder, and completed.
        setenv("HOME", path("home").c_str(), 1);
        setenv("XDG_STATE_HOME", path("state").c_str(), 1);
        {
            UploadRecord again(kKey);
            ASSERT_TRUE(again.open());
            EXPECT_EQ(again.path().compare(0, folder().size() + 1, folder() + "/"), 0u)
                << again.path();
            EXPECT_TRUE(again.leftIncomplete("big.html"));
            again.writing("big.html", "");
            again.cleared("big.html", true);
        }
        EXPECT_TRUE(filesIn(temporary()).empty());
        EXPECT_TRUE(records().empty());
        mustRun("rm -rf '" + path("home") + "' '" + temporary() + "'");
    }
}

// The temporary folder is refused as tmux and ssh-agent refuse theirs: a
// link, something other than a folder, another user's, or one others may
// use. The run then keeps no record, its one warning says why and what
// that costs, and a record in a refused folder is never taken.
TEST_F(UploadRecordTest, ATemporaryFolderThatIsNotPrivateIsRefused) {
    writeFile("file", "not a folder\n");
    setenv("XDG_STATE_HOME", path("file/state").c_str(), 1);
    const struct {
        const char* name;
        std::function<bool()> make;  // false: cannot be made here
        const char* why;
    } refusals[] = {
        {"a symbolic link to a private folder",
         [&] {
             makeDir("elsewhere");
             ::chmod(path("elsewhere").c_str(), 0700);
             return ::symlink(path("elsewhere").c_str(), temporary().c_str()) == 0;
         },
         "it is a symbolic link"},
        {"a file",
         [&] {
             writeFile("tmp/" + temporary().substr(path("tmp/").size()), "x\n");
             return true;
         },
         "it is not a folder"},
        {"open to others",
         [&] {
             return ::mkdir(temporary().c_str(), 0700) == 0 &&
                    ::chmod(temporary().c_str(), 0755) == 0;
         },
         "its mode is 0755, not 0700"},
        {"open to the group",
         [&] {
             return ::mkdir(temporary().c_str(), 0700) == 0 &&
                    ::chmod(temporary().c_str(), 0710) == 0;
         },
         "its mode is 0710, not 0700"},
        {"another user's",
         [&] {
             // Only root can give a folder away.
             return ::geteuid() == 0 && ::mkdir(temporary().c_str(), 0700) == 0 &&
                    ::chown(temporary().c_str(), 65534, 65534) == 0;
         },
         "it belongs to user 65534, not to you"},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.name);
        if (!r.make()) {
            ASSERT_NE(::geteuid(), 0u) << "cannot make it";
            std::cout << "not tried (not root): " << r.name << "\n";
            continue;
        }
        EXPECT_EQ(UploadRecord::privateFolderProblem(temporary(), true), r.why);
        EXPECT_EQ(UploadRecord::privateFolderProblem(temporary(), false), r.why);
        UploadRecord record(kKey);
        EXPECT_FALSE(record.open());
        EXPECT_EQ(record.warning(),
                  "cannot keep the record of the object in progress in " + path("file/state") +
                      "/qd-uploads (Not a directory) nor in " + temporary() + " (" + r.why +
                      "): a run that ends in the middle of an object cannot be completed by "
                      "-exist; the upload goes on without the record");
        EXPECT_FALSE(record.keeps());
        // The run goes on; nothing is kept.
        record.writing("big.html", "");
        record.cleared("big.html", true);
        EXPECT_FALSE(record.leftIncomplete("big.html"));
        EXPECT_EQ(record.path(), "");
        mustRun("rm -rf '" + temporary() + "' '" + path("elsewhere") + "'");
    }
    // A record in the folder a link leads to is not taken.
    makeDir("elsewhere");
    ::chmod(path("elsewhere").c_str(), 0700);
    unsetenv("XDG_STATE_HOME");
    unsetenv("HOME");
    setenv("TMPDIR", path("elsewhere").c_str(), 1);
    deadRun(kKey, "big.html");
    ASSERT_EQ(::symlink(path("elsewhere/qd-uploads-" + std::to_string(::geteuid())).c_str(),
                        temporary().c_str()),
              0);
    setenv("TMPDIR", path("tmp").c_str(), 1);
    EXPECT_FALSE(takenBy(kKey, "big.html"));
}

// The state folder is made 0700; one the user made with looser bits is
// theirs to keep using while nobody else may write in it. One another user
// owns or may write in (XDG_STATE_HOME in a folder others share), or a link
// in its place, may hold records someone planted under the user's upload:
// it is refused as the temporary one is, and none of its records is taken.
// (The temporary folder missing here, the warning says why each failed.)
TEST_F(UploadRecordTest, AStateFolderOthersMayWriteInIsRefused) {
    const struct {
        const char* name;
        std::function<bool()> make;  // false: cannot be made here
        const char* why;             // empty: the folder is used
    } cases[] = {
        {"mode 0700", [&] { return ::chmod(folder().c_str(), 0700) == 0; }, ""},
        {"mode 0755", [&] { return ::chmod(folder().c_str(), 0755) == 0; }, ""},
        {"mode 0751", [&] { return ::chmod(folder().c_str(), 0751) == 0; }, ""},
        {"mode 0777", [&] { return ::chmod(folder().c_str(), 0777) == 0; },
         "its mode is 0777: others may write in it"},
        {"mode 0770", [&] { return ::chmod(folder().c_str(), 0770) == 0; },
         "its mode is 0770: others may write in it"},
        {"mode 0702", [&] { return ::chmod(folder().c_str(), 0702) == 0; },
         "its mode is 0702: others may write in it"},
        {"another user's",
         [&] { return ::geteuid() == 0 && ::chown(folder().c_str(), 65534, 65534) == 0; },
         "it belongs to user 65534, not to you"},
        {"a link to a folder of the user's",
         [&] {
             return ::rename(folder().c_str(), path("elsewhere").c_str()) == 0 &&
                    ::symlink(path("elsewhere").c_str(), folder().c_str()) == 0;
         },
         "it is a symbolic link"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setenv("TMPDIR", path("tmp").c_str(), 1);
        deadRun(kKey, "big.html");
        const std::vector<std::string> planted = records();
        ASSERT_EQ(planted.size(), 1u);
        const std::string bytes = bytesOf(planted[0]);
        if (!c.make()) {
            ASSERT_NE(::geteuid(), 0u) << "cannot make it";
            std::cout << "not tried (not root): " << c.name << "\n";
            mustRun("rm -rf '" + path("state") + "'");
            continue;
        }
        setenv("TMPDIR", path("missing").c_str(), 1);
        {
            UploadRecord next(kKey);
            const bool refused = c.why[0] != '\0';
            EXPECT_EQ(next.open(), !refused);
            EXPECT_EQ(next.leftIncomplete("big.html"), !refused);
            if (refused) {
                EXPECT_EQ(next.warning(),
                          "cannot keep the record of the object in progress in " + folder() + " (" +
                              c.why + ") nor in " + path("missing") + "/qd-uploads-" +
                              std::to_string(::geteuid()) +
                              " (No such file or directory): a run that ends in the middle of an "
                              "object cannot be completed by -exist; the upload goes on without "
                              "the record");
                // What the folder holds stays as it was.
                EXPECT_EQ(records(), planted);
                EXPECT_EQ(bytesOf(planted[0]), bytes);
            } else {
                EXPECT_EQ(next.warning(), "");
                EXPECT_EQ(next.path().compare(0, folder().size() + 1, folder() + "/"), 0u);
                next.cleared("big.html", true);
                EXPECT_EQ(records(), std::vector<std::string>{next.path()});
            }
        }
        mustRun("rm -rf '" + path("state") + "' '" + path("elsewhere") + "'");
    }
}

// A file in the user's own folder that another user owns (left by a folder
// that was once open to others, or put there by root) is no record of the
// user's runs, whatever it holds: it is never taken, completed or removed,
// nor named damaged, in the state folder or the temporary one.
TEST_F(UploadRecordTest, AnotherUsersFileInTheFolderIsNeitherTakenNorRemoved) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file away";
    writeFile("file", "not a folder\n");
    const struct {
        const char* name;
        const char* stateHome;  // under the test's folder
        std::function<std::string()> where;
    } folders[] = {
        {"the state folder", "state", [&] { return folder(); }},
        {"the temporary folder", "file/state", [&] { return temporary(); }},
    };
    for (const auto& f : folders) {
        SCOPED_TRACE(f.name);
        setenv("XDG_STATE_HOME", path(f.stateHome).c_str(), 1);
        // A record of the upload's, a damaged one and a stray ".new-" file
        // of a process that ended, all given away.
        deadRun(kKey, "big.html");
        deadRun(kKey, "damaged.html");
        std::vector<std::string> theirs = recordsIn(f.where());
        ASSERT_EQ(theirs.size(), 2u);
        for (const std::string& file : theirs)
            if (bytesOf(file).find("damaged.html") != std::string::npos) putBytes(file, "");
        const std::string stray =
            f.where() + "/.new-" + std::to_string(endedProcess()) + "-0a1b2c3d4e5f0";
        putBytes(stray, "QDUPREC1");
        theirs.push_back(stray);
        std::sort(theirs.begin(), theirs.end());
        std::vector<std::string> before;
        for (const std::string& file : theirs) {
            ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0) << file;
            before.push_back(bytesOf(file));
        }
        {
            UploadRecord next(kKey);
            ASSERT_TRUE(next.open());
            EXPECT_EQ(next.warning(), "");
            EXPECT_TRUE(next.damaged().empty());
            EXPECT_FALSE(next.leftIncomplete("big.html"));
            next.writing("big.html", "/tmp/tree/big.html");
            next.cleared("big.html", true);
        }
        std::vector<std::string> left = filesIn(f.where());
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, theirs);
        for (size_t i = 0; i < theirs.size(); ++i) EXPECT_EQ(bytesOf(theirs[i]), before[i]);
        mustRun("rm -rf '" + path("state") + "' '" + temporary() + "'");
    }
}

// Whatever stands at the name of a run's lock file, of an earlier run's
// record or of a record in the making, but the user's own regular file, is
// neither opened, followed nor changed (a FIFO opened would wake a process
// waiting at its other end; a device, a terminal), and the lock's answer
// says what it is.
TEST_F(UploadRecordTest, ANameHoldingAnythingButTheUsersOwnFileIsLeftAsItIs) {
    // The names of this upload's records begin with the key's hash.
    std::string prefix;
    {
        UploadRecord probe(kKey);
        ASSERT_TRUE(probe.open());
        prefix = probe.path().substr(folder().size() + 1, 17);
    }
    makeDir("locks");
    RecordFolder locks;
    ASSERT_EQ(locks.open(path("locks"), RecordFolder::Privacy::kNoOtherWriter, false), "");
    const struct {
        const char* what;
        std::string plant;  // a command in the folder, NAME for the name
        const char* problem;
        bool asRoot;
    } cases[] = {
        {"a FIFO", "mkfifo NAME", "it is a FIFO", false},
        {"a folder", "mkdir NAME && echo kept > NAME/inside", "it is a folder", false},
        {"a link to a file", "echo kept > target && ln -s target NAME", "it is a symbolic link",
         false},
        {"a link to nothing", "ln -s missing NAME", "it is a symbolic link", false},
        {"a socket",
         "python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' NAME",
         "it is a socket", false},
        {"another user's file", "echo theirs > NAME && chown 65534:65534 NAME",
         "it belongs to user 65534, not to you", true},
    };
    const struct {
        const char* what;
        std::string folder;
        std::string name;
        bool lock;  // taken as the run's lock, else found by the next run's open
    } places[] = {
        {"the run's lock", path("locks"), "run.lock", true},
        {"an earlier run's record", folder(), prefix + "4242-0a1b2c3d4e5f0.rec", false},
        {"a record in the making", folder(),
         ".new-" + std::to_string(endedProcess()) + "-0a1b2c3d4e5f0", false},
    };
    for (const auto& place : places) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(place.what) + ", " + c.what);
            if (c.asRoot && ::geteuid() != 0) continue;  // only root can give a file away
            std::string plant = c.plant;
            for (size_t at; (at = plant.find("NAME")) != std::string::npos;)
                plant.replace(at, 4, "'" + place.name + "'");
            mustRun("cd '" + place.folder + "' && " + plant);
            const std::string planted = place.folder + "/" + place.name;
            const std::string look = "cd '" + place.folder + "' && ls -lR --time-style=+ '" +
                                     place.name + "' && cat target 2>/dev/null; true";
            struct stat before, after;
            ASSERT_EQ(::lstat(planted.c_str(), &before), 0);
            const std::string listed = run(look);
            const TouchWatch watch(planted);
            ASSERT_TRUE(watch.ok());
            if (place.lock) {
                RunLock runLock;
                EXPECT_EQ(runLock.take(locks, place.name), RunLock::Outcome::kUnavailable);
                EXPECT_EQ(runLock.problem(), c.problem);
                EXPECT_FALSE(runLock.held());
            } else {
                UploadRecord next(kKey);
                EXPECT_TRUE(next.open());
                EXPECT_EQ(next.warning(), "");
                EXPECT_TRUE(next.damaged().empty());
            }
            EXPECT_FALSE(watch.touched());
            ASSERT_EQ(::lstat(planted.c_str(), &after), 0);
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(after.st_mode, before.st_mode);
            EXPECT_EQ(run(look), listed);
            mustRun("cd '" + place.folder + "' && rm -rf '" + place.name + "' target");
        }
    }
    // The user's own file, a killed run's, is taken, and removed as the
    // lock is given back.
    writeFile("locks/run.lock", "");
    {
        RunLock runLock;
        EXPECT_EQ(runLock.take(locks, "run.lock"), RunLock::Outcome::kTaken);
        EXPECT_TRUE(runLock.held());
    }
    struct stat gone;
    EXPECT_NE(::lstat(path("locks/run.lock").c_str(), &gone), 0);
}

TEST_F(UploadRecordTest, NoRecordAnywhereGivesOneWarningThatSaysWhatItCosts) {
    unsetenv("XDG_STATE_HOME");
    unsetenv("HOME");
    setenv("TMPDIR", path("missing").c_str(), 1);
    UploadRecord nowhere(kKey);
    EXPECT_FALSE(nowhere.open());
    EXPECT_EQ(nowhere.warning(),
              "cannot keep the record of the object in progress in the state folder (neither "
              "XDG_STATE_HOME nor HOME is set) nor in " +
                  path("missing") + "/qd-uploads-" + std::to_string(::geteuid()) +
                  " (No such file or directory): a run that ends in the middle of an object "
                  "cannot be completed by -exist; the upload goes on without the record");
    EXPECT_EQ(UploadRecord::temporaryFolder(),
              path("missing") + "/qd-uploads-" + std::to_string(::geteuid()));
    for (const char* tmpdir : {"", "relative/tmp"}) {
        setenv("TMPDIR", tmpdir, 1);
        EXPECT_EQ(UploadRecord::temporaryFolder(),
                  "/tmp/qd-uploads-" + std::to_string(::geteuid()));
    }
    unsetenv("TMPDIR");
    EXPECT_EQ(UploadRecord::temporaryFolder(), "/tmp/qd-uploads-" + std::to_string(::geteuid()));
    setenv("TMPDIR", (path("tmp") + "//").c_str(), 1);
    EXPECT_EQ(UploadRecord::temporaryFolder(), temporary());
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

// An object that an earlier run left in the middle and that this run gives
// up: its record is kept where the object goes in parts (a part of it is on
// the server), with one line a run that says why and what completes it;
// otherwise it ends without a word.
TEST_F(UploadProgressRecordTest, AnObjectLeftInPartKeepsItsRecordWhenARunGivesItUp) {
    using GivenUp = UploadProgress::GivenUp;
    const struct {
        const char* name;
        GivenUp why;
        bool gone;  // given up by the folder's listing, which no longer holds it
        const char* said;
    } causes[] = {
        {"its file gone", GivenUp::kFileGone, true,
         "its file is gone: its record is kept, and "
         "with the file back, "},
        {"its file unreadable", GivenUp::kUnreadable, false,
         "its file cannot be read: its record is kept, and once the file can be read, "},
        {"left out by the options", GivenUp::kLeftOut, false,
         "the options of this run leave it out: its record is kept, and with options that take "
         "it in, "},
        {"refused by the server", GivenUp::kRefused, false,
         "the server refused it: its record is kept, and once the server takes it, "},
    };
    for (const auto& cause : causes) {
        for (const bool inParts : {true, false}) {
            for (const bool replacing : {false, true}) {
                SCOPED_TRACE(std::string(cause.name) + (inParts ? ", in parts" : ", one request") +
                             (replacing ? ", -replace" : ""));
                {
                    UploadRecord record(kKey);
                    ASSERT_TRUE(record.open());
                    record.writing("guide/big.html", "/tmp/tree/guide/big.html", inParts);
                }
                UploadRecord next(kKey);
                ASSERT_TRUE(next.open());
                EXPECT_EQ(next.leftInPart("guide/big.html"), inParts);
                UploadProgress progress(&next, replacing);
                auto giveUp = [&]() -> std::string {
                    if (cause.gone) {
                        const auto lines = progress.listed("/tmp/tree/guide", {"index.html"});
                        if (lines.empty()) return "";
                        EXPECT_EQ(lines.size(), 1u);
                        EXPECT_EQ(text(lines[0].first), "guide/big.html");
                        return text(lines[0].second);
                    }
                    if (cause.why == GivenUp::kRefused) {
                        progress.writing("guide/big.html", "/tmp/tree/guide/big.html", inParts);
                        return text(progress.dropped());
                    }
                    return text(progress.leftOut("guide/big.html", cause.why));
                };
                const std::string line = giveUp();
                const std::string rerun = replacing ? "the same command again"
                                                    : "the same command again with -exist (or "
                                                      "-replace)";
                EXPECT_EQ(line, inParts ? "guide/big.html is incomplete on the server, as an "
                                          "earlier run left it, and " +
                                              std::string(cause.said) + rerun +
                                              " completes it; to give it up, remove "
                                              "guide/big.html from the server, and the next "
                                              "run ends its record"
                                        : "");
                // Said once a run.
                EXPECT_EQ(giveUp(), "");
                EXPECT_EQ(next.leftIncomplete("guide/big.html"), inParts);
                next.close();
                EXPECT_EQ(records().size(), inParts ? 1u : 0u);
                mustRun("rm -f '" + folder() + "'/*.rec");
            }
        }
    }
}

// The record says only that the run ended between the object's first
// request and its last: a run that gives the object up asks the server,
// once, what it holds of it. Where that is a part, or cannot be told, the
// record stays with the line; where it is nothing, or the object whole, the
// record ends without a word.
TEST_F(UploadProgressRecordTest, AnObjectGivenUpIsSaidIncompleteOnlyWhereTheServerHoldsAPart) {
    using OnServer = UploadProgress::OnServer;
    const struct {
        const char* name;
        OnServer held;
        bool kept;
    } cases[] = {
        {"nothing", OnServer::kNothing, false},
        {"the object whole", OnServer::kWhole, false},
        {"a part", OnServer::kInPart, true},
        {"what cannot be told", OnServer::kUnknown, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            UploadRecord record(kKey);
            ASSERT_TRUE(record.open());
            record.writing("guide/big.html", "/tmp/tree/guide/big.html", true);
        }
        UploadRecord next(kKey);
        ASSERT_TRUE(next.open());
        UploadProgress progress(&next);
        std::vector<std::string> asked;
        progress.setServerLook([&](const RString& name, bool headDue) {
            EXPECT_FALSE(headDue);
            asked.push_back(text(name));
            return c.held;
        });
        // An object no record names is not asked about.
        EXPECT_EQ(text(progress.leftOut("a.txt", UploadProgress::GivenUp::kUnreadable)), "");
        const std::string line =
            text(progress.leftOut("guide/big.html", UploadProgress::GivenUp::kUnreadable));
        EXPECT_EQ(line.find("guide/big.html is incomplete on the server") == 0, c.kept) << line;
        if (!c.kept) {
            EXPECT_EQ(line, "");
        }
        EXPECT_EQ(progress.leftInPart("guide/big.html"), c.kept);
        EXPECT_EQ(next.leftIncomplete("guide/big.html"), c.kept);
        // Asked once a run, whatever the run does with the object again.
        progress.leftOut("guide/big.html", UploadProgress::GivenUp::kLeftOut);
        EXPECT_EQ(asked, std::vector<std::string>{"guide/big.html"});
        next.close();
        EXPECT_EQ(records().size(), c.kept ? 1u : 0u);
        mustRun("rm -f '" + folder() + "'/*.rec");
    }
}

// A page stored but for the step that makes it its folder's head: the
// record says so, and the server is asked with that said, so that a page
// whose folder names it counts as whole. A run that ended earlier in the
// page, or an object of one request, says nothing of it.
TEST_F(UploadProgressRecordTest, APageLeftAtItsHeadStepIsAskedAboutAsSuch) {
    const struct {
        const char* name;
        bool inParts;
        bool atTheHeadStep;
        bool headDue;  // as the next run is told
    } cases[] = {
        {"at the head step", true, true, true},
        {"among its anchors", true, false, false},
        {"an object of one request", false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            UploadRecord record(kKey);
            ASSERT_TRUE(record.open());
            UploadProgress progress(&record);
            progress.writing("guide/index.html", "/tmp/tree/guide/index.html", c.inParts);
            if (c.atTheHeadStep) progress.headStep();
        }
        UploadRecord next(kKey);
        ASSERT_TRUE(next.open());
        EXPECT_EQ(next.leftInPart("guide/index.html"), c.inParts);
        EXPECT_EQ(next.leftBeforeItsHead("guide/index.html"), c.headDue);
        UploadProgress progress(&next);
        int asked = 0;
        progress.setServerLook([&](const RString&, bool headDue) {
            ++asked;
            EXPECT_EQ(headDue, c.headDue);
            return UploadProgress::OnServer::kWhole;
        });
        EXPECT_EQ(text(progress.leftOut("guide/index.html")), "");
        EXPECT_EQ(asked, c.inParts ? 1 : 0);
        next.close();
        EXPECT_TRUE(records().empty());
    }
}

TEST_F(UploadProgressRecordTest, ALostServersReportNamesTheObjectItLeftIncomplete) {
    UploadRecord record(kKey);
    ASSERT_TRUE(record.open());
    UploadProgress progress(&record);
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
    // The reply that would tell never came (QDTP).
    UploadProgress unanswered(&record);
    unanswered.writing("guide/big.html");
    unanswered.lost(true);
    EXPECT_EQ(text(unanswered.lostReport("The server's reply timed out")),
              "The server's reply timed out; guide/big.html may be left incomplete; the same "
              "command again with -exist completes it");
    // A -replace run's rerun is the same command: -exist added to it would
    // leave every other object of the tree unreplaced.
    UploadProgress replacing(&record, true);
    replacing.writing("guide/big.html");
    replacing.lost();
    EXPECT_EQ(text(replacing.lostReport("Server not responding")),
              "Server not responding; guide/big.html is left incomplete; the same command again "
              "completes it");
    EXPECT_EQ(text(replacing.rerun()), "the same command again");
    EXPECT_EQ(text(progress.rerun()), "the same command again with -exist");
}

// Without a record of the object, no line promises that -exist completes
// it: the lost server's fatal error and the second stop's line say what
// does, in one wording.
TEST_F(UploadProgressRecordTest, WithoutARecordTheLinesNameReplaceForTheObject) {
    const std::string kNoRecord =
        " and no record of it could be kept: the same command again with -replace stores it whole";
    {
        SCOPED_TRACE("no record at all");
        UploadProgress progress;
        progress.writing("a.txt");
        progress.stored();
        progress.writing("guide/big.html");
        progress.lost();
        EXPECT_EQ(text(progress.lostReport("Server not responding")),
                  "Server not responding; guide/big.html is left incomplete" + kNoRecord);
        UploadProgress unanswered;
        unanswered.writing("guide/big.html");
        unanswered.lost(true);
        EXPECT_EQ(
            text(unanswered.lostReport("The server's reply timed out")),
            "The server's reply timed out; guide/big.html may be left incomplete" + kNoRecord);
    }
    {
        SCOPED_TRACE("a record given up at the object");
        // A file-size limit that the object's record exceeds (SIGXFSZ held
        // off the test's own writes meanwhile).
        sigset_t xfsz, before;
        sigemptyset(&xfsz);
        sigaddset(&xfsz, SIGXFSZ);
        ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &xfsz, &before), 0);
        struct rlimit unlimited;
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &unlimited), 0);
        struct rlimit limit = unlimited;
        limit.rlim_cur = 1024;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
        UploadRecord record(kKey);
        const bool opened = record.open();
        UploadProgress progress(&record);
        progress.writing("a.txt", "/tmp/tree/a.txt");
        progress.stored();
        const bool keptBefore = record.keeps();
        progress.writing("guide/big.html", std::string(2000, 'p').c_str());
        const bool keptAfter = record.keeps();
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &unlimited), 0);
        // What the record's write (or the warning, to an output file past
        // the limit) made pending stays so while the thread holds it off.
        const timespec none = {0, 0};
        while (::sigtimedwait(&xfsz, nullptr, &none) == SIGXFSZ) {
        }
        ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
        ASSERT_TRUE(opened);
        EXPECT_TRUE(keptBefore);
        EXPECT_FALSE(keptAfter);
        progress.lost();
        EXPECT_EQ(text(progress.lostReport("Server not responding")),
                  "Server not responding; guide/big.html is left incomplete" + kNoRecord);
    }
    // A second stop: the stop's line.
    UploadProgress stopped;
    stopped.writing("a.txt");
    stopped.stored();
    stopped.writing("guide/big.html");
    requestStop(false);
    requestStop(true);
    EXPECT_TRUE(stopped.cutByStop(false));
    withdrawStop();
    EXPECT_EQ(text(stopped.report()), "interrupted; guide/big.html is left incomplete" + kNoRecord +
                                          "; the last object stored is a.txt");
    // With the record kept, as before.
    UploadRecord record(kKey);
    ASSERT_TRUE(record.open());
    UploadProgress kept(&record);
    kept.writing("guide/big.html");
    requestStop(false);
    requestStop(true);
    EXPECT_TRUE(kept.cutByStop(false));
    withdrawStop();
    EXPECT_EQ(text(kept.report()),
              "interrupted; guide/big.html is left incomplete; no object was stored");
    // Without a record, nothing is taken for completing.
    EXPECT_FALSE(stopped.completes("guide/big.html"));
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
