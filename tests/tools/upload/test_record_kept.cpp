// The record of the object on its way kept wherever the user can write,
// through the real programs in every mode (qdupload over the native protocol
// and over QDTP, qdwebload from the disk and from a tar archive): with HOME
// read-only, HOME and XDG_STATE_HOME unset, or ~/.local/state a file, the
// record goes to the user's private folder under TMPDIR, and the rerun with
// -exist after SIGKILL in the middle of a page completes the page. Where no
// record can be kept anywhere, the one warning says what that costs, and
// neither the lost server's fatal error nor the second stop's line promises
// -exist: they name -replace, which stores the page whole. And nothing done
// to the record file ends a run: a damaged record of an earlier run is named
// and removed, a stray ".new-" file removed, a record file cut under a run
// at work written again, and a file-size limit (ulimit -f) costs at most the
// one warning. The folders are used only on a way that nobody else can
// change, and a folder found replaced or moved away is named with -replace.
// A second run of an upload at work is refused before it changes anything,
// its log too.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/peerprocess.h"
#include "tools/upload/interruptedrun.h"
#include "tools/upload/storeclient.h"
#include "tools/upload/uploadmode.h"
#include "tools/upload/uploadtest.h"

namespace {

using interrupttest::everyConnectionClosed;
using interrupttest::GroupRun;
using interrupttest::kBigLinks;
using interrupttest::occurrences;
using uploadmode::kModes;
using uploadmode::Mode;

// The documents of the tree and the bytes writeTree gives them.
const std::map<std::string, std::string> kDocumentBytes = {{"a.txt", "text\n"},
                                                           {"sub/d.txt", "more text\n"}};

// The end of the line that says a record folder is not used.
const char kNotRead[] =
    "): a record an earlier run kept there is not read; if a run of this upload ended in the "
    "middle of an object, the same command again with -replace makes the tree whole\n";

const char kWithoutRecord[] =
    " and no record of it could be kept: the same command again with -replace stores it whole";

// Shared by the record's program tests: a folder of the test's own, a
// fixed environment, the tree, the runs and the store read back.
class RecordProgramTest : public UploadTempDir {
  protected:
    void SetUp() override {
        UploadTempDir::SetUp();
        // A server that the test ends must not end the test with it.
        signal(SIGPIPE, SIG_IGN);
        // Another user (see asNobody) reaches the test's folder and the
        // temporary folder in it, as /tmp.
        ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
        makeDir("tmp");
        ASSERT_EQ(::chmod(path("tmp").c_str(), 01777), 0);
        makeDir("home");
        uploadmode::fixEnvironment(path("home"), path("state"), path("tmp"));
    }
    void TearDown() override {
        for (const char* name : {"TMPDIR", "XDG_STATE_HOME", "QD_IDLE_TIMEOUT"}) unsetenv(name);
        UploadTempDir::TearDown();
    }

    // A folder of its own for the runs of one case, with the tree on disk
    // and in an archive, readable by everyone.
    std::string treeFolder(const std::string& name) {
        makeDir(name);
        const std::string folder = path(name);
        interrupttest::writeTree(folder + "/www");
        mustRun("cd '" + folder + "/www' && tar -cf ../www.tar . && chmod -R a+rX '" + folder +
                "'");
        return folder;
    }

    // The record files (and any ".new-" file) in a folder.
    static std::vector<std::string> filesIn(const std::string& folder) {
        std::vector<std::string> found;
        DIR* dir = ::opendir(folder.c_str());
        if (!dir) return found;
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") found.push_back(name);
        }
        ::closedir(dir);
        return found;
    }
    static size_t recordsIn(const std::string& folder) {
        return uploadmode::recordFilesIn(folder).size();
    }
    // A file's bytes.
    static std::string bytesOf(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string stateFolder() const { return path("state") + "/qd-uploads"; }
    std::string temporaryFolder(uid_t uid) const {
        return path("tmp") + "/qd-uploads-" + std::to_string(uid);
    }

    // The mode's command line, with `more` after it and `launcher` in front.
    static std::vector<std::string> argv(const Mode& mode, const TestServer& server,
                                         const std::vector<std::string>& more = {},
                                         const std::vector<std::string>& launcher = {}) {
        std::vector<std::string> args = launcher;
        const std::vector<std::string> program = uploadmode::programArguments(mode, server.port());
        args.insert(args.end(), program.begin(), program.end());
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }

    static std::unique_ptr<QD_API> client(const Mode& mode, const TestServer& server) {
        return storeclient::connect(mode.qdtp, server.port());
    }

    // The store holds what an uninterrupted upload stores: every object of
    // the tree, every page with all its anchors (over QDTP the server makes
    // them, which the test server does not), every document with its bytes.
    // With pageShort, big.html is there short of anchors (native only).
    static void storeHolds(const Mode& mode, const TestServer& server, bool pageShort = false) {
        std::unique_ptr<QD_API> api = client(mode, server);
        const std::map<std::string, interrupttest::StoredObject> stored =
            interrupttest::readBack(*api);
        for (const auto& object : interrupttest::treeObjects())
            EXPECT_TRUE(stored.at(object.name).found) << object.name;
        if (!mode.qdtp) {
            if (pageShort) {
                EXPECT_LT(stored.at("big.html").anchors, kBigLinks);
            } else {
                EXPECT_EQ(interrupttest::pagesMissingAnchors(stored), "");
                EXPECT_EQ(stored.at("big.html").anchors, kBigLinks);
            }
        }
        for (const auto& document : kDocumentBytes)
            EXPECT_EQ(storeclient::contentOf(*api, document.first), document.second)
                << document.first;
    }

    static bool storedNow(const Mode& mode, const TestServer& server, const std::string& name) {
        std::unique_ptr<QD_API> api = client(mode, server);
        return interrupttest::readBack(*api).at(name).found;
    }

    // Where the server holds a run in big.html: over the native protocol its
    // third anchor, over QDTP its one request.
    static std::string holdInThePage(const Mode& mode) {
        return mode.qdtp ? "request:1:" + TestServer::hex("Name=big.html")
                         : "insert:3:\"parameters\": \"Doc=";
    }

    // A run killed with SIGKILL while the server holds big.html; the server
    // then serves the held request to its end.
    void killedInThePage(const Mode& mode, TestServer& server, const std::string& folder,
                         const std::vector<std::string>& launcher = {}) {
        {
            GroupRun run(argv(mode, server, {}, launcher), folder);
            ASSERT_TRUE(run.started());
            ASSERT_EQ(server.events("held").size(), 1u) << run.err();
            ASSERT_TRUE(run.signal(SIGKILL));
            EXPECT_EQ(run.waitForItsSignal(), SIGKILL);
        }
        ASSERT_TRUE(server.release());
        ASSERT_TRUE(everyConnectionClosed(server));
        if (!mode.qdtp) {
            std::unique_ptr<QD_API> api = client(mode, server);
            EXPECT_LT(interrupttest::readBack(*api).at("big.html").anchors, kBigLinks);
        }
    }

    // The README's rerun: status 0, no error and no warning (but the one
    // warning line given), the line that says it completes big.html (when
    // the server holds it), and the store whole.
    void rerunCompletesThePage(const Mode& mode, const TestServer& server,
                               const std::string& folder,
                               const std::vector<std::string>& launcher = {},
                               const std::string& warningLine = "") {
        const bool onServer = storedNow(mode, server, "big.html");
        if (!mode.qdtp) {
            EXPECT_TRUE(onServer);
        }
        GroupRun again(argv(mode, server, {"-exist"}, launcher), folder);
        ASSERT_EQ(again.wait(), 0) << again.out() << again.err();
        const std::string output = again.out() + again.err();
        EXPECT_EQ(occurrences(output, ": completing big.html, left incomplete by an earlier run\n"),
                  onServer ? 1 : 0)
            << output;
        EXPECT_EQ(occurrences(output, "completing "), onServer ? 1 : 0) << output;
        EXPECT_EQ(occurrences(output, "warning:"), warningLine.empty() ? 0 : 1) << output;
        if (!warningLine.empty()) {
            EXPECT_EQ(occurrences(output, warningLine), 1) << output;
        }
        EXPECT_EQ(interrupttest::statistic(again.out(), "errors"), 0) << output;
        storeHolds(mode, server);
    }
};

// ---------------------------------------------------------------------------
// A state folder that cannot be written: the temporary folder keeps it.

class RecordInTheTemporaryFolder : public RecordProgramTest {};

TEST_F(RecordInTheTemporaryFolder,
       TheRerunCompletesThePageKilledWhereTheStateFolderCannotBeWritten) {
    // Root writes where permissions forbid: HOME read-only is tried as user
    // nobody then (setpriv, from util-linux), HOME a folder of root's.
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::access("/usr/bin/setpriv", X_OK), 0) << "setpriv (util-linux) is needed";
    }
    const uid_t user = root ? 65534 : ::geteuid();
    const std::vector<std::string> asUser =
        root ? std::vector<std::string>{"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                        "--clear-groups"}
             : std::vector<std::string>{};
    const struct {
        const char* name;
        bool readOnlyHome;
        bool homeSet;
        bool stateAFile;
    } setups[] = {
        {"HOME read-only", true, true, false},
        {"HOME and XDG_STATE_HOME unset", false, false, false},
        {"~/.local/state a file", false, true, true},
    };
    for (const auto& setup : setups) {
        const std::string home = path(std::string("home-") + (setup.stateAFile ? "file" : "ro"));
        unsetenv("XDG_STATE_HOME");
        if (setup.homeSet) {
            setenv("HOME", home.c_str(), 1);
        } else {
            unsetenv("HOME");
        }
        if (setup.readOnlyHome) {
            ASSERT_EQ(::mkdir(home.c_str(), 0755), 0);
            if (!root) {
                ASSERT_EQ(::chmod(home.c_str(), 0555), 0);
            }
        }
        if (setup.stateAFile) {
            ASSERT_EQ(::mkdir(home.c_str(), 0755), 0);
            ASSERT_EQ(::mkdir((home + "/.local").c_str(), 0755), 0);
            writeFile(home.substr(dir_.size() + 1) + "/.local/state", "a file\n");
        }
        const std::vector<std::string> launcher =
            setup.readOnlyHome ? asUser : std::vector<std::string>{};
        const uid_t runner = setup.readOnlyHome ? user : ::geteuid();
        for (const Mode& mode : kModes) {
            SCOPED_TRACE(std::string(setup.name) + ", " + mode.name);
            const std::string folder = treeFolder(std::string("kept-") + mode.name + "-" +
                                                  std::to_string(&setup - setups));
            TestServer server(uploadmode::serverArguments(mode, {"--hold", holdInThePage(mode)}));
            ASSERT_TRUE(server.ok());
            killedInThePage(mode, server, folder, launcher);
            // The page's record, in the user's private temporary folder.
            EXPECT_EQ(recordsIn(temporaryFolder(runner)), 1u);
            struct stat status;
            ASSERT_EQ(::lstat(temporaryFolder(runner).c_str(), &status), 0);
            EXPECT_TRUE(S_ISDIR(status.st_mode));
            EXPECT_EQ(status.st_mode & 07777, 0700u);
            EXPECT_EQ(status.st_uid, runner);
            rerunCompletesThePage(mode, server, folder, launcher);
            EXPECT_EQ(filesIn(temporaryFolder(runner)), std::vector<std::string>{});
            // Nothing went into HOME.
            if (setup.readOnlyHome) {
                EXPECT_EQ(filesIn(home), std::vector<std::string>{});
            }
        }
        if (!root && setup.readOnlyHome) ::chmod(home.c_str(), 0755);
    }
}

// ---------------------------------------------------------------------------
// No record anywhere: the one warning, and lines that name -replace.

class NoRecordAnywhere : public RecordProgramTest {
  protected:
    void SetUp() override {
        RecordProgramTest::SetUp();
        unsetenv("XDG_STATE_HOME");
        unsetenv("HOME");
        setenv("TMPDIR", path("missing").c_str(), 1);
    }

    std::string warning() const {
        return "warning: cannot keep the record of the object in progress in the state folder "
               "(neither XDG_STATE_HOME nor HOME is set) nor in " +
               path("missing") + "/qd-uploads-" + std::to_string(::geteuid()) +
               " (No such file or directory): a run that ends in the middle of an object cannot "
               "be completed by -exist; the upload goes on without the record\n";
    }

    // The rerun the line names: -replace stores the tree whole, with the
    // same warning.
    void replaceStoresItWhole(const Mode& mode, const TestServer& server,
                              const std::string& folder) {
        GroupRun again(argv(mode, server, {"-replace"}), folder);
        ASSERT_EQ(again.wait(), 0) << again.out() << again.err();
        const std::string output = again.out() + again.err();
        EXPECT_EQ(occurrences(output, warning()), 1) << output;
        EXPECT_EQ(interrupttest::statistic(again.out(), "errors"), 0) << output;
        storeHolds(mode, server);
    }
};

TEST_F(NoRecordAnywhere, ALostServerNamesReplaceForThePage) {
    for (const Mode& mode : kModes) {
        SCOPED_TRACE(mode.name);
        const std::string folder = treeFolder(std::string("lost-") + mode.name);
        TestServer server(uploadmode::serverArguments(mode, {"--hold", holdInThePage(mode)}));
        ASSERT_TRUE(server.ok());
        {
            // The server silent in the page: lost after a second.
            setenv("QD_IDLE_TIMEOUT", "1", 1);
            GroupRun run(argv(mode, server), folder);
            unsetenv("QD_IDLE_TIMEOUT");
            ASSERT_EQ(server.events("held").size(), 1u);
            EXPECT_EQ(run.wait(), 241) << run.err();
            const std::string err = run.err();
            EXPECT_EQ(occurrences(err, warning()), 1) << err;
            // Over QDTP the page's one request had no reply: it may be
            // incomplete.
            EXPECT_EQ(occurrences(err, std::string("; big.html ") + (mode.qdtp ? "may be" : "is") +
                                           " left incomplete" + kWithoutRecord + "\n"),
                      1)
                << err;
            EXPECT_EQ(occurrences(err, "-exist"), 1) << err;  // in the warning only
        }
        ASSERT_TRUE(server.release());
        ASSERT_TRUE(everyConnectionClosed(server));
        replaceStoresItWhole(mode, server, folder);
    }
}

TEST_F(NoRecordAnywhere, ASecondStopNamesReplaceForThePage) {
    for (const Mode& mode : kModes) {
        SCOPED_TRACE(mode.name);
        const std::string folder = treeFolder(std::string("stop-") + mode.name);
        TestServer server(uploadmode::serverArguments(mode, {"--hold", holdInThePage(mode)}));
        ASSERT_TRUE(server.ok());
        {
            GroupRun run(argv(mode, server), folder);
            ASSERT_EQ(server.events("held").size(), 1u);
            ASSERT_TRUE(run.signal(SIGINT));
            ASSERT_TRUE(run.signalAfter(SIGTERM, interrupttest::kSecondActMs));
            EXPECT_EQ(run.wait(), 130) << run.err();
            const std::string err = run.err();
            EXPECT_EQ(occurrences(err, warning()), 1) << err;
            EXPECT_EQ(occurrences(err, std::string(": interrupted; big.html is left incomplete") +
                                           kWithoutRecord + "; "),
                      1)
                << err;
            EXPECT_EQ(occurrences(err, "-exist"), 1) << err;
        }
        ASSERT_TRUE(server.release());
        ASSERT_TRUE(everyConnectionClosed(server));
        replaceStoresItWhole(mode, server, folder);
    }
}

// ---------------------------------------------------------------------------
// Nothing done to the record file ends the run.

class RecordFileTroubles : public RecordProgramTest {
  protected:
    // The one record file in the state folder, by its path.
    std::string theRecord() const {
        const std::vector<std::string> found = uploadmode::recordFilesIn(stateFolder());
        return found.size() == 1 ? stateFolder() + "/" + found[0] : "";
    }
    static void putBytes(const std::string& file, const std::string& bytes) {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    }
};

// Every way a record can be damaged (in qdupload over the native protocol,
// and emptied in every mode): the rerun with -exist names the record file,
// says that an object may be incomplete and what stores it whole, removes
// the record and goes on; the page stays as the killed run left it, and
// -replace then stores the tree whole.
TEST_F(RecordFileTroubles, ADamagedRecordIsNamedThenRemovedAndTheRunGoesOn) {
    const struct {
        const char* name;
        std::string (*damage)(const std::string&);
    } kinds[] = {
        {"emptied", [](const std::string&) { return std::string(); }},
        {"cut in its head", [](const std::string& b) { return b.substr(0, 10); }},
        {"cut in its payload", [](const std::string& b) { return b.substr(0, b.size() - 3); }},
        {"zeroed", [](const std::string& b) { return std::string(b.size(), '\0'); }},
        {"random bytes",
         [](const std::string& b) {
             std::string bytes(b.size(), '\0');
             unsigned seed = 12345;
             for (char& c : bytes) c = char((seed = seed * 1103515245u + 12345u) >> 16);
             return bytes;
         }},
        {"one bit of the object's name flipped",
         [](const std::string& b) {
             std::string bytes = b;
             bytes[b.find("big.html")] ^= 0x01;
             return bytes;
         }},
    };
    for (const Mode& mode : kModes) {
        const std::string folder = treeFolder(std::string("damaged-") + mode.name);
        TestServer server(uploadmode::serverArguments(mode, {"--hold", holdInThePage(mode)}));
        ASSERT_TRUE(server.ok());
        killedInThePage(mode, server, folder);
        const std::string record = theRecord();
        ASSERT_NE(record, "");
        const std::string whole = bytesOf(record);
        for (const auto& kind : kinds) {
            if (&mode != &kModes[0] && &kind != &kinds[0]) break;
            SCOPED_TRACE(std::string(mode.name) + ", " + kind.name);
            putBytes(record, kind.damage(whole));
            GroupRun again(argv(mode, server, {"-exist"}), folder);
            ASSERT_EQ(again.wait(), 0) << again.out() << again.err();
            const std::string output = again.out() + again.err();
            EXPECT_EQ(
                occurrences(output, ": warning: " + record +
                                        ", the record of an earlier run of this upload, is "
                                        "damaged: an object that run left may be incomplete, and "
                                        "which one cannot be told; the same command again with "
                                        "-replace stores every object whole; the record is "
                                        "removed\n"),
                1)
                << output;
            EXPECT_EQ(occurrences(output, "warning:"), 1) << output;
            EXPECT_EQ(occurrences(output, "completing "), 0) << output;
            EXPECT_EQ(interrupttest::statistic(again.out(), "errors"), 0) << output;
            EXPECT_EQ(filesIn(stateFolder()), std::vector<std::string>{});
            storeHolds(mode, server, !mode.qdtp);
        }
        GroupRun replace(argv(mode, server, {"-replace"}), folder);
        ASSERT_EQ(replace.wait(), 0) << replace.out() << replace.err();
        EXPECT_EQ(occurrences(replace.out() + replace.err(), "warning:"), 0) << replace.err();
        storeHolds(mode, server);
    }
}

// A run killed between making its record file and naming it leaves a
// ".new-" file; the next run removes it without a word (it can name no
// object), and leaves one that a live process may still hold.
TEST_F(RecordFileTroubles, AStrayNewFileIsRemovedByTheNextRun) {
    for (const Mode& mode : {kModes[0], kModes[2]}) {
        SCOPED_TRACE(mode.name);
        mustRun("mkdir -p -m 0700 '" + stateFolder() + "'");
        const pid_t child = endedProcess();
        const std::string stray = ".new-" + std::to_string(child) + "-0a1b2c3d4e5f0";
        const std::string living = ".new-" + std::to_string(::getpid()) + "-0a1b2c3d4e5f1";
        putBytes(stateFolder() + "/" + stray, "QDUPREC1");
        putBytes(stateFolder() + "/" + living, "");
        const std::string folder = treeFolder(std::string("stray-") + mode.name);
        TestServer server(uploadmode::serverArguments(mode));
        ASSERT_TRUE(server.ok());
        GroupRun run(argv(mode, server), folder);
        ASSERT_EQ(run.wait(), 0) << run.out() << run.err();
        EXPECT_EQ(occurrences(run.out() + run.err(), "warning:"), 0) << run.err();
        EXPECT_EQ(filesIn(stateFolder()), std::vector<std::string>{living});
        storeHolds(mode, server);
        mustRun("rm -rf '" + stateFolder() + "'");
    }
}

// The record file of a run at work cut to nothing while the server holds
// its page: the run goes on to its end, as if nothing happened.
TEST_F(RecordFileTroubles, ARecordFileCutUnderARunAtWorkEndsNothing) {
    for (const Mode& mode : kModes) {
        SCOPED_TRACE(mode.name);
        const std::string folder = treeFolder(std::string("cut-") + mode.name);
        TestServer server(uploadmode::serverArguments(mode, {"--hold", holdInThePage(mode)}));
        ASSERT_TRUE(server.ok());
        GroupRun run(argv(mode, server), folder);
        ASSERT_EQ(server.events("held").size(), 1u);
        const std::string record = theRecord();
        ASSERT_NE(record, "");
        EXPECT_NE(bytesOf(record).find("big.html"), std::string::npos);
        ASSERT_EQ(::truncate(record.c_str(), 0), 0);
        ASSERT_TRUE(server.release());
        ASSERT_EQ(run.wait(), 0) << run.out() << run.err();
        EXPECT_EQ(occurrences(run.out() + run.err(), "warning:"), 0) << run.err();
        EXPECT_EQ(interrupttest::statistic(run.out(), "errors"), 0) << run.out();
        EXPECT_EQ(filesIn(stateFolder()), std::vector<std::string>{});
        storeHolds(mode, server);
    }
}

// A file-size limit (ulimit -f, in blocks of 1024 bytes), the hard limit
// with the soft one or the soft one alone: one block holds the record, and
// the run keeps it as without a limit; none fails every write of it with
// "File too large" (SIGXFSZ held off), which costs the one warning, and the
// upload goes on. The output goes to a pipe, which no limit holds.
TEST_F(RecordFileTroubles, AFileSizeLimitEndsNoRun) {
    const struct {
        const char* ulimit;
        int blocks;
    } limits[] = {{"-f 1", 1}, {"-f 0", 0}, {"-S -f 0", 0}};
    for (const Mode& mode : kModes) {
        for (const auto& limit : limits) {
            const int blocks = limit.blocks;
            SCOPED_TRACE(std::string(mode.name) + ", ulimit " + limit.ulimit);
            const std::string folder =
                treeFolder(std::string("limit-") + mode.name + std::to_string(&limit - limits));
            TestServer server(uploadmode::serverArguments(mode));
            ASSERT_TRUE(server.ok());
            std::string command = std::string("(ulimit ") + limit.ulimit + " && exec";
            for (const std::string& arg : argv(mode, server)) command += " '" + arg + "'";
            command += ") </dev/null 2>&1";
            int status = -1;
            const std::string output = run("cd '" + folder + "' && " + command, &status);
            ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n"
                                           << output;
            EXPECT_EQ(WEXITSTATUS(status), 0) << output;
            EXPECT_EQ(interrupttest::statistic(output, "errors"), 0) << output;
            if (blocks > 0) {
                EXPECT_EQ(occurrences(output, "warning:"), 0) << output;
            } else {
                EXPECT_EQ(occurrences(output, "warning:"), 1) << output;
                EXPECT_EQ(occurrences(output,
                                      "warning: cannot keep the record of the object in "
                                      "progress in " +
                                          stateFolder() + " (File too large) nor in " +
                                          temporaryFolder(::geteuid()) +
                                          " (File too large): a run that ends in the middle of an "
                                          "object cannot be completed by -exist; the upload goes "
                                          "on without the record\n"),
                          1)
                    << output;
            }
            // No record and no ".new-" file is left.
            EXPECT_EQ(filesIn(stateFolder()), std::vector<std::string>{});
            EXPECT_EQ(filesIn(temporaryFolder(::geteuid())), std::vector<std::string>{});
            storeHolds(mode, server);
        }
    }
}

// The output written to a file under a file-size limit, SIGXFSZ at its
// default as a shell leaves it: what passes the limit is cut off, and the
// upload goes on to its end (it used to die of the signal in the middle of
// an object, without a word). The record fits in the limit, and -verbose's
// output passes it at once.
TEST_F(RecordFileTroubles, AFileSizeLimitOnTheOutputEndsNoRun) {
    constexpr off_t kLimit = 2 * 1024;
    for (const Mode& mode : kModes) {
        SCOPED_TRACE(mode.name);
        const std::string folder = treeFolder(std::string("output-") + mode.name);
        TestServer server(uploadmode::serverArguments(mode));
        ASSERT_TRUE(server.ok());
        std::string command = "prlimit --fsize=" + std::to_string(kLimit);
        for (const std::string& arg : argv(mode, server, {"-verbose"})) command += " '" + arg + "'";
        command += " </dev/null >out.txt 2>&1";
        int status = -1;
        run("cd '" + folder + "' && " + command, &status);
        const std::string output = bytesOf(folder + "/out.txt");
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 0) << output;
        EXPECT_EQ(output.size(), static_cast<size_t>(kLimit));
        EXPECT_EQ(filesIn(stateFolder()), std::vector<std::string>{});
        storeHolds(mode, server);
    }
}

// ---------------------------------------------------------------------------
// The record's folders where other users may write.

class RecordFoldersOthersMayWrite : public RecordProgramTest {
  protected:
    // What a folder holds, by name, with each file's bytes.
    // A folder in it is named with a "/" after it, and what it holds follows.
    static std::map<std::string, std::string> contentsOf(const std::string& folder) {
        std::map<std::string, std::string> contents;
        for (const std::string& name : filesIn(folder)) {
            const std::string file = folder + "/" + name;
            struct stat status;
            if (::lstat(file.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
                contents[name] = bytesOf(file);
                continue;
            }
            contents[name + "/"] = "";
            for (const auto& inner : contentsOf(file))
                contents[name + "/" + inner.first] = inner.second;
        }
        return contents;
    }
    // The same without the lock file of the runs of an upload: a killed
    // run leaves it, and a later run that uses the folder removes it.
    static std::map<std::string, std::string> recordsIn_(const std::string& folder) {
        std::map<std::string, std::string> records = contentsOf(folder);
        for (auto file = records.begin(); file != records.end();)
            file = file->first.size() > 5 &&
                           file->first.compare(file->first.size() - 5, 5, ".lock") == 0
                       ? records.erase(file)
                       : std::next(file);
        return records;
    }
};

// TMPDIR a folder that everyone may write, without the sticky bit: another
// user could move the user's private folder away at any moment, so the run
// does not use it, nor make it; the one warning says why, and the upload
// goes on and stores the tree whole.
TEST_F(RecordFoldersOthersMayWrite, ATemporaryFolderOthersMayRenameInIsNotUsed) {
    makeDir("shared");
    ASSERT_EQ(::chmod(path("shared").c_str(), 0777), 0);
    writeFile("file", "not a folder\n");
    setenv("TMPDIR", path("shared").c_str(), 1);
    setenv("XDG_STATE_HOME", path("file/state").c_str(), 1);
    const std::string own = path("shared") + "/qd-uploads-" + std::to_string(::geteuid());
    for (const Mode& mode : {kModes[0], kModes[2]}) {
        SCOPED_TRACE(mode.name);
        const std::string folder = treeFolder(std::string("shared-") + mode.name);
        TestServer server(uploadmode::serverArguments(mode));
        ASSERT_TRUE(server.ok());
        GroupRun run(argv(mode, server), folder);
        ASSERT_EQ(run.wait(), 0) << run.out() << run.err();
        const std::string output = run.out() + run.err();
        EXPECT_EQ(occurrences(output, "warning:"), 1) << output;
        EXPECT_EQ(occurrences(output,
                              ": warning: cannot keep the record of the object in progress "
                              "in " +
                                  path("file/state") +
                                  "/qd-uploads (Not a directory) nor "
                                  "in " +
                                  own + " (others may write in the folder " + path("shared") +
                                  " on its way (mode 0777)): a run that ends in the "
                                  "middle of an object cannot be completed by -exist; the "
                                  "upload goes on without the record\n"),
                  1)
            << output;
        EXPECT_EQ(filesIn(path("shared")), std::vector<std::string>{});
        storeHolds(mode, server);
    }
}

// Should the user's private folder still be moved away and a link to
// another user's folder put in its place (TMPDIR open to everyone, as /tmp,
// with the sticky bit: by root, or with the user's own rights), where a
// ".new-" file no process holds lies: the swap (swapfolder_preload) comes
// right before the run first opens the folder, when it has checked the way
// to it, or right after that open. Either way the run never works in the
// folder the link leads to: it refuses the link (the one warning, as for
// any folder it refuses), or it keeps its record in the folder it opened
// and checked; the upload goes on and stores the tree whole.
TEST_F(RecordFoldersOthersMayWrite, ALinkSwappedInForThePrivateFolderLeadsTheRunNowhere) {
    makeDir("shared");
    ASSERT_EQ(::chmod(path("shared").c_str(), 01777), 0);
    writeFile("file", "not a folder\n");
    setenv("TMPDIR", path("shared").c_str(), 1);
    setenv("XDG_STATE_HOME", path("file/state").c_str(), 1);
    const std::string own = path("shared") + "/qd-uploads-" + std::to_string(::geteuid());
    const std::string aside = path("aside");
    const std::string theirs = path("theirs");
    const struct {
        const char* when;
        bool refused;
    } swaps[] = {{"before-open", true}, {"after-open", false}};
    for (const Mode& mode : {kModes[0], kModes[2]}) {
        for (const auto& swap : swaps) {
            SCOPED_TRACE(std::string(mode.name) + ", " + swap.when);
            mustRun("rm -rf '" + own + "' '" + aside + "' '" + theirs + "' && mkdir -m 0700 '" +
                    own + "' && mkdir -m 0777 '" + theirs + "'");
            if (::geteuid() == 0) {
                ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
            }
            std::ofstream(theirs + "/.new-" + std::to_string(endedProcess()) + "-0a1b2c3d4e5f0")
                << "QDUPREC1";
            std::ofstream(theirs + "/notes") << "their notes\n";
            const std::map<std::string, std::string> theirsBefore = contentsOf(theirs);
            const std::string folder =
                treeFolder(std::string("swap-") + mode.name + "-" + swap.when);
            TestServer server(uploadmode::serverArguments(mode, {"--hold", holdInThePage(mode)}));
            ASSERT_TRUE(server.ok());
            const std::vector<std::string> launcher = {
                "/usr/bin/env",           std::string("LD_PRELOAD=") + QD_SWAP_PRELOAD,
                "QD_SWAP_FOLDER=" + own,  "QD_SWAP_ASIDE=" + aside,
                "QD_SWAP_LINK=" + theirs, std::string("QD_SWAP_WHEN=") + swap.when};
            GroupRun run(argv(mode, server, {}, launcher), folder);
            ASSERT_TRUE(run.started());
            ASSERT_EQ(server.events("held").size(), 1u) << run.err();
            // The swap was made; the page's record is in the folder the run
            // checked, or nowhere.
            struct stat status;
            ASSERT_EQ(::lstat(own.c_str(), &status), 0);
            EXPECT_TRUE(S_ISLNK(status.st_mode));
            EXPECT_EQ(recordsIn(aside), swap.refused ? 0u : 1u);
            EXPECT_EQ(contentsOf(theirs), theirsBefore);
            ASSERT_TRUE(server.release());
            ASSERT_EQ(run.wait(), 0) << run.out() << run.err();
            const std::string output = run.out() + run.err();
            EXPECT_EQ(occurrences(output, "warning:"), swap.refused ? 1 : 0) << output;
            if (swap.refused) {
                EXPECT_EQ(occurrences(output,
                                      ": warning: cannot keep the record of the object in "
                                      "progress in " +
                                          path("file/state") +
                                          "/qd-uploads (Not a directory) nor in " + own +
                                          " (it is a symbolic link): a run that ends in the middle "
                                          "of an object cannot be completed by -exist; the upload "
                                          "goes on without the record\n"),
                          1)
                    << output;
            }
            EXPECT_EQ(interrupttest::statistic(run.out(), "errors"), 0) << output;
            EXPECT_EQ(contentsOf(theirs), theirsBefore);
            EXPECT_EQ(filesIn(aside), std::vector<std::string>{});
            storeHolds(mode, server);
        }
    }
}

// The way to the state folder changed after a run was killed in a page:
// its parent swapped for a link to another user's folder, made another
// user's or open to others' writes (its group's among them: a group may
// hold other users), or the state folder itself swapped for a link. The
// rerun does not go that way: a line names the folder and why, and says
// that -replace makes the tree whole; the rerun keeps its record in the
// temporary folder, writes nothing where the link leads, and -replace
// stores the page whole. A way that nobody else can change (a sticky
// parent others may write in, a link of the user's to a folder of the
// user's) is taken, and the page completed.
TEST_F(RecordFoldersOthersMayWrite, AFolderOnTheWayThatOthersCanChangeIsNotUsed) {
    const bool root = ::geteuid() == 0;
    const std::string parent = path("state");
    const std::string theirs = path("theirs");
    const struct {
        const char* name;
        bool asRoot;        // only root can give a folder away
        const char* setup;  // a shell command: $P is the state folder's parent, $D the test's
        // Why the line says the state folder is not used (P and D stand for
        // the folders), or none: the page is completed.
        const char* refused;
    } cases[] = {
        {"the parent swapped for a link to another user's folder", true,
         "mv \"$P\" \"$D/aside\" && mkdir -m 0777 \"$D/theirs\" && echo notes > "
         "\"$D/theirs/notes\" "
         "&& chown -R 65534:65534 \"$D/theirs\" && ln -s \"$D/theirs\" \"$P\"",
         "the folder D/theirs on its way belongs to user 65534"},
        {"the parent open to others' writes", false, "chmod 0777 \"$P\"",
         "others may write in the folder P on its way (mode 0777)"},
        {"the parent another user's", true, "chown 65534 \"$P\"",
         "the folder P on its way belongs to user 65534"},
        {"the state folder swapped for a link to the user's folder", false,
         "mv \"$P/qd-uploads\" \"$D/aside\" && ln -s \"$D/aside\" \"$P/qd-uploads\"",
         "it is a symbolic link"},
        // Root's, of a group that holds other users.
        {"the parent open to its group's writes", true, "chown 0:65534 \"$P\" && chmod 0775 \"$P\"",
         "others may write in the folder P on its way (mode 0775)"},
        {"the parent open to others' writes, with the sticky bit", false, "chmod 1777 \"$P\"",
         nullptr},
        {"the parent open to its group's writes, with the sticky bit", true,
         "chown 0:65534 \"$P\" && chmod 1775 \"$P\"", nullptr},
        {"the parent a link of the user's to a folder of the user's", false,
         "mv \"$P\" \"$D/aside\" && ln -s aside \"$P\"", nullptr},
    };
    for (const auto& c : cases) {
        if (c.asRoot && !root) {
            std::cout << "not tried (not root): " << c.name << "\n";
            continue;
        }
        for (const Mode& mode : {kModes[0], kModes[2]}) {
            if (&c != cases && mode.webload) continue;  // the way is the record's, not the mode's
            SCOPED_TRACE(std::string(c.name) + ", " + mode.name);
            mustRun("rm -rf '" + parent + "' '" + path("aside") + "' '" + theirs + "' '" +
                    temporaryFolder(::geteuid()) + "'");
            const std::string folder =
                treeFolder(std::string("way-") + mode.name + std::to_string(&c - cases));
            TestServer server(uploadmode::serverArguments(mode, {"--hold", holdInThePage(mode)}));
            ASSERT_TRUE(server.ok());
            killedInThePage(mode, server, folder);
            ASSERT_EQ(recordsIn(stateFolder()), 1u);
            mustRun("P='" + parent + "' D='" + dir_ + "' && " + c.setup);
            if (!c.refused) {
                rerunCompletesThePage(mode, server, folder);
                continue;
            }
            const std::map<std::string, std::string> theirsBefore = contentsOf(theirs);
            GroupRun again(argv(mode, server, {"-exist"}), folder);
            ASSERT_EQ(again.wait(), 0) << again.out() << again.err();
            const std::string output = again.out() + again.err();
            std::string reason = c.refused;
            for (const auto& [letter, folderPath] :
                 {std::pair<std::string, std::string>{"D/", dir_ + "/"}, {"P ", parent + " "}}) {
                const size_t at = reason.find(letter);
                if (at != std::string::npos) reason.replace(at, letter.size(), folderPath);
            }
            EXPECT_EQ(occurrences(output, ": warning: " + stateFolder() +
                                              " is not used for the records of the uploads (" +
                                              reason + kNotRead),
                      1)
                << output;
            EXPECT_EQ(occurrences(output, "warning:"), 1) << output;
            EXPECT_EQ(occurrences(output, "completing "), 0) << output;
            EXPECT_EQ(contentsOf(theirs), theirsBefore);
            // The rerun's record went to the temporary folder, and with it.
            EXPECT_EQ(filesIn(temporaryFolder(::geteuid())), std::vector<std::string>{});
            storeHolds(mode, server, true);
            GroupRun replace(argv(mode, server, {"-replace"}), folder);
            ASSERT_EQ(replace.wait(), 0) << replace.out() << replace.err();
            storeHolds(mode, server);
        }
    }
}

// Another user's link on the way to the state folder, in a sticky folder
// that everyone may write in (as /tmp): HOME itself such a link, or
// HOME/.local where HOME is such a folder, pointing at a folder of the
// user's. Its owner may point it elsewhere at any time, so no run goes that
// way: the killed run keeps its record in the temporary folder, and puts
// nothing where the link leads; the link is then pointed at another folder
// of the user's, and the rerun with -exist still completes the page, with
// the one line that says why the state folder is not used.
TEST_F(RecordFoldersOthersMayWrite, AnotherUsersLinkInAStickyFolderLeadsNoRecordAway) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a link away";
    const struct {
        const char* name;
        const char* sticky;  // the folder the link stands in, everyone's, sticky
        const char* link;    // in it, to D/first and then to D/second
        const char* home;
    } shapes[] = {
        {"HOME another user's link", "s", "home", "s/home"},
        {"HOME/.local another user's link", "sticky", ".local", "sticky"},
    };
    for (const auto& shape : shapes) {
        for (const Mode& mode : {kModes[0], kModes[2]}) {
            SCOPED_TRACE(std::string(shape.name) + ", " + mode.name);
            const std::string sticky = path(shape.sticky);
            const std::string link = sticky + "/" + shape.link;
            const auto pointAt = [&](const std::string& target) {
                mustRun("ln -sfn '" + path(target) + "' '" + link + "' && chown -h 65534 '" + link +
                        "'");
            };
            mustRun("rm -rf '" + sticky + "' '" + path("first") + "' '" + path("second") +
                    "' && mkdir -m 1777 '" + sticky + "' && mkdir -m 0755 '" + path("first") +
                    "' '" + path("second") + "'");
            pointAt("first");
            const std::string home = path(shape.home);
            setenv("HOME", home.c_str(), 1);
            unsetenv("XDG_STATE_HOME");
            const std::string folder = treeFolder(std::string("link-") + mode.name + "-" +
                                                  std::to_string(&shape - shapes));
            TestServer server(uploadmode::serverArguments(mode, {"--hold", holdInThePage(mode)}));
            ASSERT_TRUE(server.ok());
            killedInThePage(mode, server, folder);
            EXPECT_EQ(recordsIn(temporaryFolder(::geteuid())), 1u);
            EXPECT_EQ(filesIn(path("first")), std::vector<std::string>{});
            pointAt("second");
            const std::string line = ": warning: " + home +
                                     "/.local/state/qd-uploads is not used for the records of "
                                     "the uploads (the symbolic link " +
                                     link +
                                     " on its way belongs to user 65534, in a folder others may "
                                     "write in (mode 1777)" +
                                     kNotRead;
            rerunCompletesThePage(mode, server, folder, {}, line);
            EXPECT_EQ(filesIn(temporaryFolder(::geteuid())), std::vector<std::string>{});
            EXPECT_EQ(filesIn(path("first")), std::vector<std::string>{});
            EXPECT_EQ(filesIn(path("second")), std::vector<std::string>{});
        }
    }
}

// The state folder moved away while a run is at work in a page, which then
// ends with the server lost: the record that would have told the rerun is
// out of its reach, and a line after the fatal error says so and names
// -replace, which stores the page whole.
TEST_F(RecordFoldersOthersMayWrite, ARecordFolderMovedAwayDuringTheRunIsSaid) {
    for (const Mode& mode : {kModes[0], kModes[2]}) {
        SCOPED_TRACE(mode.name);
        mustRun("rm -rf '" + path("state") + "' '" + path("moved") + "'");
        const std::string folder = treeFolder(std::string("moved-") + mode.name);
        TestServer server(uploadmode::serverArguments(mode, {"--hold", holdInThePage(mode)}));
        ASSERT_TRUE(server.ok());
        {
            setenv("QD_IDLE_TIMEOUT", "1", 1);
            GroupRun run(argv(mode, server), folder);
            unsetenv("QD_IDLE_TIMEOUT");
            ASSERT_EQ(server.events("held").size(), 1u) << run.err();
            ASSERT_EQ(::rename(stateFolder().c_str(), path("moved").c_str()), 0);
            EXPECT_EQ(run.wait(), 241) << run.err();
            const std::string err = run.err();
            EXPECT_EQ(occurrences(err, ": warning: " + stateFolder() + "/"), 1) << err;
            EXPECT_EQ(occurrences(err,
                                  ", the record of this run, was moved away or removed during "
                                  "the run: the next run cannot tell that big.html is left "
                                  "incomplete; the same command again with -replace makes "
                                  "the tree whole\n"),
                      1)
                << err;
        }
        ASSERT_TRUE(server.release());
        ASSERT_TRUE(everyConnectionClosed(server));
        GroupRun replace(argv(mode, server, {"-replace"}), folder);
        ASSERT_EQ(replace.wait(), 0) << replace.out() << replace.err();
        storeHolds(mode, server);
    }
}

// XDG_STATE_HOME in a folder that other users may write: one of them may
// have made the uploaders' folder there, or a record in the user's folder
// may be another user's (root gives files away; a folder was once open).
// A record of the user's upload found there is never completed: the rerun
// with -exist says nothing of it, leaves it as it is and keeps its own
// record in the temporary folder (or in the user's own folder, where only
// the file was another's). The user's own folder with looser bits that
// only the user may write in is used as before: its record is completed.
// Whose a folder or a record is, its owner alone says: one of another user
// in the user's own group is another user's, and the user's own of another
// group is the user's.
TEST_F(RecordFoldersOthersMayWrite, ARecordPlantedWhereOthersMayWriteIsNeverCompleted) {
    const struct {
        const char* name;
        bool asRoot;        // only root can give a file away
        const char* setup;  // a shell command: $S is the state folder
        bool completed;
        // Why the rerun's line says the state folder is not used (STATE
        // stands for its parent), or none.
        const char* refused;
    } cases[] = {
        {"the state folder another user's", true,
         "chown -R 65534:65534 \"$S\" && chmod 0777 \"$S/..\"", false,
         "others may write in the folder STATE on its way (mode 0777)"},
        {"the state folder open to others' writes", false, "chmod 0777 \"$S\"", false,
         "its mode is 0777: others may write in it"},
        {"the state folder open to the group's writes", false, "chmod 0770 \"$S\"", false,
         "its mode is 0770: others may write in it"},
        {"the record another user's, in the user's own folder", true,
         "chown 65534:65534 \"$S\"/*.rec", false, nullptr},
        {"the user's own folder, mode 0755", false, "chmod 0755 \"$S\"", true, nullptr},
        // Owner and group apart: the owner alone says whose it is.
        {"the state folder another user's, in the user's own group", true,
         "chown -R 65534 \"$S\" && chgrp -R \"$(id -g)\" \"$S\"", false,
         "it belongs to user 65534, not to you"},
        {"the user's own state folder, of another group", true, "chgrp -R 65534 \"$S\"", true,
         nullptr},
        {"the record another user's, in the user's own group", true,
         "chown 65534 \"$S\"/*.rec && chgrp \"$(id -g)\" \"$S\"/*.rec", false, nullptr},
        {"the user's own record, of another group", true, "chgrp 65534 \"$S\"/*.rec", true,
         nullptr},
    };
    for (const auto& c : cases) {
        if (c.asRoot && ::geteuid() != 0) {
            std::cout << "not tried (not root): " << c.name << "\n";
            continue;
        }
        for (const Mode& mode : {kModes[0], kModes[2]}) {
            SCOPED_TRACE(std::string(c.name) + ", " + mode.name);
            mustRun("rm -rf '" + path("state") + "' '" + temporaryFolder(::geteuid()) + "'");
            const std::string folder =
                treeFolder(std::string("planted-") + mode.name + std::to_string(&c - cases));
            TestServer server(uploadmode::serverArguments(mode, {"--hold", holdInThePage(mode)}));
            ASSERT_TRUE(server.ok());
            killedInThePage(mode, server, folder);
            ASSERT_EQ(recordsIn(stateFolder()), 1u);
            mustRun("S='" + stateFolder() + "' && " + c.setup);
            if (c.completed) {
                rerunCompletesThePage(mode, server, folder);
                EXPECT_EQ(filesIn(stateFolder()), std::vector<std::string>{});
                continue;
            }
            const std::map<std::string, std::string> planted = recordsIn_(stateFolder());
            GroupRun again(argv(mode, server, {"-exist"}), folder);
            ASSERT_EQ(again.wait(), 0) << again.out() << again.err();
            const std::string output = again.out() + again.err();
            EXPECT_EQ(occurrences(output, "completing "), 0) << output;
            EXPECT_EQ(occurrences(output, "warning:"), c.refused ? 1 : 0) << output;
            if (c.refused) {
                std::string reason = c.refused;
                const size_t at = reason.find("STATE");
                if (at != std::string::npos) reason.replace(at, 5, path("state"));
                EXPECT_EQ(occurrences(output, ": warning: " + stateFolder() +
                                                  " is not used for the records of the uploads (" +
                                                  reason + kNotRead),
                          1)
                    << output;
            }
            EXPECT_EQ(interrupttest::statistic(again.out(), "errors"), 0) << output;
            EXPECT_EQ(recordsIn_(stateFolder()), planted);
            EXPECT_EQ(filesIn(temporaryFolder(::geteuid())), std::vector<std::string>{});
            // -exist leaves the page the killed run left (native: short of
            // anchors); -replace stores it whole.
            storeHolds(mode, server, true);
        }
    }
}

// ---------------------------------------------------------------------------
// Two runs of one upload at once.

class TwoRunsAtOnce : public RecordProgramTest {
  protected:
    // How many objects the collection holds on the server.
    static int childrenOf(const Mode& mode, const TestServer& server, const std::string& name) {
        std::unique_ptr<QD_API> api = client(mode, server);
        QD_API_children_In in;
        in.objectIdentifier = name.c_str();
        const QD_API_children_Out out = api->children(in);
        return out.error.error() ? -1 : int(out.objects.count());
    }
    // The store holds each object of the tree once: its collections hold
    // as many objects as the tree's folders.
    static void noObjectTwice(const Mode& mode, const TestServer& server) {
        int top = 0, sub = 0;
        for (const auto& object : interrupttest::treeObjects())
            ++(std::string(object.name).find('/') == std::string::npos ? top : sub);
        EXPECT_EQ(childrenOf(mode, server, "/"), top);
        EXPECT_EQ(childrenOf(mode, server, "sub"), sub);
    }
};

// The same command started while a run of it is under way (held by the
// server in its first page) is refused before it changes anything: one line
// that names the run at work, and a status that is not 0. A run of another
// upload (the same tree to another server) goes on meanwhile, and once the
// first run has ended the same command runs again. Each object is stored
// once.
TEST_F(TwoRunsAtOnce, TheSecondRunOfAnUploadUnderWayIsRefused) {
    for (const Mode& mode : kModes) {
        SCOPED_TRACE(mode.name);
        const std::string folder = treeFolder(std::string("once-") + mode.name);
        // The second run's tree, typed another way: through links.
        const std::string second = folder + "-second";
        mustRun("mkdir '" + second + "' && ln -s '" + folder + "/www' '" + second +
                "/www' && ln -s '" + folder + "/www.tar' '" + second + "/www.tar'");
        TestServer server(uploadmode::serverArguments(mode, {"--hold", holdInThePage(mode)}));
        TestServer another(uploadmode::serverArguments(mode));
        ASSERT_TRUE(server.ok() && another.ok());
        GroupRun first(argv(mode, server), folder);
        ASSERT_TRUE(first.started());
        ASSERT_EQ(server.events("held").size(), 1u) << first.err();
        {
            GroupRun again(argv(mode, server, {"-exist"}), second);
            EXPECT_EQ(again.wait(), 75) << again.out() << again.err();
            EXPECT_EQ(again.out(), "");
            const std::string line = ": another run of this upload is under way (process " +
                                     std::to_string(first.pid()) +
                                     "): nothing is uploaded; wait for it to end, or stop it, and "
                                     "run the command again\n";
            const std::string err = again.err();
            EXPECT_EQ(occurrences(err, line), 1) << err;
            EXPECT_EQ(occurrences(err, std::string(mode.program()) + ":"), 1) << err;
        }
        {
            GroupRun elsewhere(argv(mode, another), folder + "-second");
            EXPECT_EQ(elsewhere.wait(), 0) << elsewhere.out() << elsewhere.err();
            storeHolds(mode, another);
        }
        ASSERT_TRUE(server.release());
        ASSERT_EQ(first.wait(), 0) << first.out() << first.err();
        EXPECT_EQ(interrupttest::statistic(first.out(), "errors"), 0) << first.out();
        storeHolds(mode, server);
        noObjectTwice(mode, server);
        {
            GroupRun after(argv(mode, server, {"-exist"}), second);
            EXPECT_EQ(after.wait(), 0) << after.out() << after.err();
            EXPECT_EQ(occurrences(after.err(), "another run"), 0) << after.err();
        }
        noObjectTwice(mode, server);
        // Each run gave its lock back and took its file with it.
        EXPECT_EQ(filesIn(stateFolder()), std::vector<std::string>{});
    }
}

// From an archive, the folder that -basedir names is the tree, as on the
// disk: a run of another folder of the same archive goes on beside a run at
// work, and the folder of the run at work written another way is refused.
TEST_F(TwoRunsAtOnce, TwoFoldersOfOneArchiveAreTwoUploads) {
    const Mode& mode = kModes[3];
    const std::string folder = treeFolder("folders-tar");
    mustRun("cd '" + folder + "' && cp -r www other && tar -cf site.tar www other");
    TestServer server(uploadmode::serverArguments(mode, {"--hold", holdInThePage(mode)}));
    ASSERT_TRUE(server.ok());
    const auto run = [&](const std::string& base, const std::vector<std::string>& more) {
        std::vector<std::string> args = argv(mode, server, more);
        for (size_t i = 0; i + 1 < args.size(); ++i)
            if (args[i] == "-tarfile") args[i + 1] = "site.tar";
        args.insert(args.end(), {"-basedir", base});
        return args;
    };
    GroupRun first(run("www", {}), folder);
    ASSERT_EQ(server.events("held").size(), 1u) << first.err();
    {
        GroupRun respelt(run("./www/", {"-exist"}), folder);
        EXPECT_EQ(respelt.wait(), 75) << respelt.err();
    }
    {
        GroupRun beside(run("other", {}), folder);
        EXPECT_EQ(beside.wait(), 0) << beside.err();
        EXPECT_EQ(occurrences(beside.err(), "another run"), 0) << beside.err();
        EXPECT_EQ(interrupttest::statistic(beside.out(), "errors"), 0) << beside.out();
    }
    ASSERT_TRUE(server.release());
    ASSERT_EQ(first.wait(), 0) << first.err();
    EXPECT_EQ(interrupttest::statistic(first.out(), "errors"), 0) << first.out();
    EXPECT_EQ(childrenOf(mode, server, "www"), childrenOf(mode, server, "other"));
    EXPECT_GT(childrenOf(mode, server, "www"), 0);
    EXPECT_EQ(filesIn(stateFolder()), std::vector<std::string>{});
}

// Two runs of one upload that both log to one file: the second is refused
// before it opens the log, so the first run's log is its own from its
// start to its statistics, and the refusal is said on the terminal.
TEST_F(TwoRunsAtOnce, ARefusedRunLeavesTheFirstRunsLogAsItIs) {
    for (const Mode& mode : {kModes[0], kModes[2]}) {  // each program's start
        SCOPED_TRACE(mode.name);
        const std::string folder = treeFolder(std::string("log-") + mode.name);
        const std::string log = folder + "/upload.log";
        TestServer server(uploadmode::serverArguments(mode, {"--hold", holdInThePage(mode)}));
        ASSERT_TRUE(server.ok());
        GroupRun first(argv(mode, server, {"-verbose", "-logfile", log}), folder);
        ASSERT_EQ(server.events("held").size(), 1u) << first.err();
        const std::string before = bytesOf(log);
        ASSERT_NE(before, "");
        {
            GroupRun again(argv(mode, server, {"-exist", "-logfile", log}), folder);
            EXPECT_EQ(again.wait(), 75) << again.out() << again.err();
            EXPECT_EQ(
                occurrences(again.err(), ": another run of this upload is under way (process " +
                                             std::to_string(first.pid()) + "): "),
                1)
                << again.err();
        }
        // The verbose log is long: only what went wrong in it is shown.
        const std::string between = bytesOf(log);
        EXPECT_TRUE(between == before) << between.substr(0, 300);
        ASSERT_TRUE(server.release());
        ASSERT_EQ(first.wait(), 0) << first.err();
        const std::string logged = bytesOf(log);
        EXPECT_EQ(logged.compare(0, before.size(), before), 0) << logged.substr(0, 300);
        EXPECT_EQ(logged.find('\0'), std::string::npos);
        EXPECT_EQ(occurrences(logged, "another run"), 0);
        EXPECT_EQ(interrupttest::statistic(logged, "errors"), 0);
        storeHolds(mode, server);
        noObjectTwice(mode, server);
    }
}

// Where the state folder cannot be had, both runs keep their records in
// the temporary folder, and the lock is met there: the first run made the
// folder, the second finds it and the lock held.
TEST_F(TwoRunsAtOnce, TheSecondRunIsRefusedWhereTheRecordsGoToTheTemporaryFolder) {
    writeFile("file", "not a folder\n");
    setenv("XDG_STATE_HOME", path("file/state").c_str(), 1);
    const Mode& mode = kModes[2];  // the folders are the record's, not the mode's
    const std::string folder = treeFolder(std::string("temporary-") + mode.name);
    const std::string second = folder + "-second";
    mustRun("mkdir '" + second + "' && ln -s '" + folder + "/www' '" + second + "/www'");
    TestServer server(uploadmode::serverArguments(mode, {"--hold", holdInThePage(mode)}));
    ASSERT_TRUE(server.ok());
    GroupRun first(argv(mode, server), folder);
    ASSERT_EQ(server.events("held").size(), 1u) << first.err();
    ASSERT_EQ(recordsIn(temporaryFolder(::geteuid())), 1u);
    {
        GroupRun again(argv(mode, server, {"-exist"}), second);
        EXPECT_EQ(again.wait(), 75) << again.out() << again.err();
        EXPECT_EQ(occurrences(again.err(), ": another run of this upload is under way (process " +
                                               std::to_string(first.pid()) + "): "),
                  1)
            << again.err();
    }
    ASSERT_TRUE(server.release());
    ASSERT_EQ(first.wait(), 0) << first.out() << first.err();
    storeHolds(mode, server);
    noObjectTwice(mode, server);
    EXPECT_EQ(filesIn(temporaryFolder(::geteuid())), std::vector<std::string>{});
}

// A run whose record folder serves no lock file (something not the user's
// own file at the lock's name) says it cannot tell another run at work,
// and goes on: the store is whole, and what stands at the name is neither
// opened nor changed. The name is the one a first run held.
TEST_F(TwoRunsAtOnce, ARunThatCannotTakeItsLockSaysSoAndGoesOn) {
    for (const Mode& mode : {kModes[0], kModes[2]}) {  // the lock is the record's
        SCOPED_TRACE(mode.name);
        const std::string folder = treeFolder(std::string("nolock-") + mode.name);
        TestServer server(uploadmode::serverArguments(mode, {"--hold", holdInThePage(mode)}));
        ASSERT_TRUE(server.ok());
        std::string lock;
        {
            GroupRun first(argv(mode, server), folder);
            ASSERT_EQ(server.events("held").size(), 1u) << first.err();
            for (const std::string& name : filesIn(stateFolder()))
                if (name.size() > 5 && name.compare(name.size() - 5, 5, ".lock") == 0)
                    lock = stateFolder() + "/" + name;
            ASSERT_TRUE(server.release());
            ASSERT_EQ(first.wait(), 0) << first.err();
        }
        ASSERT_NE(lock, "");
        const std::vector<std::string> noLocks = {"/usr/bin/env",
                                                  std::string("LD_PRELOAD=") + QD_NOLOCKS_PRELOAD};
        const struct {
            const char* what;
            std::string plant;
            std::vector<std::string> launcher;
            const char* problem;
            bool leftAlone;  // what stands at the name is not the user's own file
        } planted[] = {
            {"a FIFO", "mkfifo '" + lock + "'", {}, "it is a FIFO", true},
            {"a folder",
             "mkdir '" + lock + "' && echo kept > '" + lock + "/inside'",
             {},
             "it is a folder",
             true},
            // A killed run's file, on a file system that keeps no record
            // locks.
            {"no record locks", ": > '" + lock + "'", noLocks, "No locks available", false},
        };
        for (const auto& p : planted) {
            SCOPED_TRACE(p.what);
            mustRun(p.plant);
            struct stat before, after;
            ASSERT_EQ(::lstat(lock.c_str(), &before), 0);
            const TouchWatch watch(lock);
            ASSERT_TRUE(watch.ok());
            GroupRun run(argv(mode, server, {"-replace"}, p.launcher), folder);
            EXPECT_EQ(run.wait(), 0) << run.out() << run.err();
            const std::string line =
                ": warning: " + lock + " cannot hold the lock of this upload's runs (" + p.problem +
                "): whether another run of this upload is under way cannot be told, and two "
                "runs at once may store objects twice; the upload goes on\n";
            EXPECT_EQ(occurrences(run.err(), line), 1) << run.err();
            EXPECT_EQ(interrupttest::statistic(run.out(), "errors"), 0) << run.out();
            storeHolds(mode, server);
            noObjectTwice(mode, server);
            if (p.leftAlone) {
                EXPECT_FALSE(watch.touched());
            }
            ASSERT_EQ(::lstat(lock.c_str(), &after), 0);
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(after.st_mode, before.st_mode);
            if (S_ISDIR(after.st_mode)) {
                EXPECT_EQ(bytesOf(lock + "/inside"), "kept\n");
            }
            // The run kept its record beside it, and removed it as it ended.
            EXPECT_EQ(filesIn(stateFolder()),
                      std::vector<std::string>{lock.substr(lock.rfind('/') + 1)});
            mustRun("rm -rf '" + lock + "'");
        }
    }
}

}  // namespace
