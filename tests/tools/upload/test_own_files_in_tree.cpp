// A tree that holds the uploaders' own state folder: a home page kept in
// HOME, and HOME uploaded ("-basedir ." there). The run's record is made
// in the state folder before the walk, so with -defaulttype a walk that went
// in would store the folder and the record of the run in progress (a new
// one each run). Wherever the folder lies in the tree, and however its path
// is spelt (through a link to the tree), every walk of the disk passes over
// it, and over the fallback folder under TMPDIR too; an archive's names
// are all its own. So with the run's log: its -logfile, or its output
// written to a file in the tree.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "support/peerprocess.h"
#include "tools/upload/interruptedrun.h"
#include "tools/upload/storeclient.h"
#include "tools/upload/uploadmode.h"
#include "tools/upload/uploadtest.h"

namespace {

using interrupttest::GroupRun;
using uploadmode::Mode;

// Where the state folder lies, as a case sets the environment up.
struct Placement {
    const char* name;
    // XDG_STATE_HOME below the test's folder ("" unset: HOME's).
    const char* stateHome;
    // The folder, as the walk meets it below the tree (null: the fallback
    // folder, tmp/qd-uploads-UID).
    const char* folderInTree;
    // -basedir, below the test's folder.
    const char* tree;
};

class OwnFilesInTree : public UploadTempDir {
  protected:
    void SetUp() override {
        UploadTempDir::SetUp();
        // A server that the test ends must not end the test with it.
        signal(SIGPIPE, SIG_IGN);
    }

    // The home folder "home" (a page and a text) and a link "homelink" to
    // it; the fallback folder's parent "home/tmp"; a file "blocked" that
    // no state folder can be made in.
    void makeHome() {
        makeDir("home");
        makeDir("home/tmp");
        writeFile("home/index.html", "<html><title>Home</title><body>mine</body></html>\n");
        writeFile("home/notes", "no known type: -defaulttype stores it\n");
        writeFile("blocked", "a file, no folder\n");
        ASSERT_EQ(::symlink(path("home").c_str(), path("homelink").c_str()), 0);
    }

    // The upload of the tree (for an archive, of the archive home/home.tar),
    // every file of no known type stored as text. The run's output files lie
    // beside the tree, not in it.
    static std::vector<std::string> command(const Mode& mode, int port, const std::string& tree) {
        std::vector<std::string> args = uploadmode::connectionArguments(mode, port);
        args.insert(args.end(), {"-statistics", "-defaulttype", "text|text/plain"});
        if (mode.tar)
            args.insert(args.end(), {"-tarfile", tree + "/home.tar"});
        else
            args.insert(args.end(), {"-basedir", tree});
        return args;
    }

    // Whether the server was sent anything that names the state folders:
    // the native records hold the names as text, QDTP's objects as hex.
    // The first such line of its log, or "".
    static std::string stateFolderSent(const TestServer& server) {
        for (const char* text : {"qd-uploads", ".rec"}) {
            for (const std::string& line : server.lines())
                if (line.find(text) != std::string::npos ||
                    line.find(TestServer::hex(text)) != std::string::npos)
                    return line;
        }
        return "";
    }

    static std::string nameOf(const std::unique_ptr<QD_API>& api, const std::string& name) {
        return storeclient::valuesOf(*api, name, "Name");
    }
};

TEST_F(OwnFilesInTree, EveryWalkOfTheDiskPassesOverTheStateFolders) {
    makeHome();
    if (HasFatalFailure()) return;
    const Placement placements[] = {
        {"the state folder under HOME", "", ".local/state/qd-uploads", "home"},
        // Spelt otherwise than the tree: only the folder's identity matches
        // the walk's path.
        {"XDG_STATE_HOME inside the tree, spelt through a link", "homelink/xdg", "xdg/qd-uploads",
         "home"},
        {"the tree spelt through a link", "", ".local/state/qd-uploads", "homelink/"},
        // The state folder cannot be made in a file: the record goes to the
        // fallback folder under TMPDIR, which lies in the tree.
        {"the fallback folder inside the tree", "blocked", nullptr, "home"},
    };
    const std::string fallback = "tmp/qd-uploads-" + std::to_string(::geteuid());
    for (const Mode& mode : uploadmode::kDiskModes) {
        for (const Placement& placement : placements) {
            SCOPED_TRACE(std::string(mode.name) + ", " + placement.name);
            const std::string stateHome = *placement.stateHome ? path(placement.stateHome) : "";
            uploadmode::fixEnvironment(path("home"), stateHome, path("home/tmp"));
            const std::string folder = placement.folderInTree ? placement.folderInTree : fallback;
            // A link in the tree that leads into the folder, which the run
            // makes before its walk.
            ASSERT_EQ(::symlink(path("home/" + folder).c_str(), path("home/records").c_str()), 0);
            TestServer server(uploadmode::serverArguments(mode));
            ASSERT_TRUE(server.ok());
            // Twice: the second run meets the folder the first one made, and
            // its own record in it.
            for (int round = 0; round < 2; ++round) {
                std::vector<std::string> argv = command(mode, server.port(), placement.tree);
                if (round == 1) argv.push_back("-exist");
                GroupRun run(argv, dir_);
                ASSERT_EQ(run.wait(), 0) << run.out() << run.err();
                EXPECT_NE(run.out().find("\nerrors=0\n"), std::string::npos) << run.out();
                // The record was kept where the case puts it.
                EXPECT_EQ(run.err().find("cannot keep the record"), std::string::npos) << run.err();
                ASSERT_EQ(::access(path("home/" + folder).c_str(), F_OK), 0) << folder;
            }
            // Before the read-back, which asks for the folder by name.
            EXPECT_EQ(stateFolderSent(server), "");
            std::unique_ptr<QD_API> api = storeclient::connect(mode.qdtp, server.port());
            EXPECT_EQ(nameOf(api, "index.html"), "index.html\n");
            EXPECT_EQ(nameOf(api, "notes"), "notes\n");
            EXPECT_EQ(nameOf(api, folder), storeclient::kNoObject);
            EXPECT_EQ(nameOf(api, "records"), storeclient::kNoObject);
            mustRun("rm -rf '" + path("home/.local") + "' '" + path("home/xdg") + "' '" +
                    path("home/" + fallback) + "' '" + path("home/records") + "'");
        }
    }
}

// An archive holds no live state folder: a folder of it at the very path of
// the live fallback folder is the archive's own, and goes in.
TEST_F(OwnFilesInTree, AnArchiveKeepsAFolderAtTheStateFolderPath) {
    makeHome();
    if (HasFatalFailure()) return;
    const std::string uid = std::to_string(::geteuid());
    // The records go to the fallback folder home/tmp/qd-uploads-UID.
    uploadmode::fixEnvironment(path("home"), path("blocked"), path("home/tmp"));
    const std::string live = path("home/tmp/qd-uploads-" + uid);
    // The archive's names are whole paths from its root: the live folder's
    // absolute path, without its leading "/", holds a page.
    makeDir("archived");
    mustRun("mkdir -p 'archived" + live +
            "' && echo '<html><title>Kept</title></html>' > 'archived" + live +
            "/kept.html' && tar -cf home/home.tar -C archived .");
    const Mode mode = uploadmode::kQdwebloadTar;
    TestServer server(uploadmode::serverArguments(mode));
    ASSERT_TRUE(server.ok());
    GroupRun run(command(mode, server.port(), "home"), dir_);
    ASSERT_EQ(run.wait(), 0) << run.out() << run.err();
    ASSERT_EQ(::access(live.c_str(), F_OK), 0) << run.err();
    std::unique_ptr<QD_API> api = storeclient::connect(false, server.port());
    const std::string kept = live.substr(1) + "/kept.html";
    EXPECT_EQ(nameOf(api, kept), kept + "\n");
}

// The run's output in a file of the tree: written by the shell ("-basedir
// ." where the output goes to out.txt and err.txt) or by -logfile. The walk
// would store a log half written (an empty one is an error of its own).
TEST_F(OwnFilesInTree, TheRunsOwnLogIsNotStored) {
    makeHome();
    if (HasFatalFailure()) return;
    uploadmode::fixEnvironment(path("home"), "", path("home/tmp"));
    for (const Mode& mode : uploadmode::kDiskModes) {
        SCOPED_TRACE(mode.name);
        TestServer server(uploadmode::serverArguments(mode));
        ASSERT_TRUE(server.ok());
        {
            GroupRun run(command(mode, server.port(), "."), path("home"));
            ASSERT_EQ(run.wait(), 0) << run.out() << run.err();
            EXPECT_NE(run.out().find("\nerrors=0\n"), std::string::npos) << run.out();
        }
        std::unique_ptr<QD_API> api = storeclient::connect(mode.qdtp, server.port());
        EXPECT_EQ(nameOf(api, "index.html"), "index.html\n");
        for (const char* log : {"out.txt", "err.txt"})
            EXPECT_EQ(nameOf(api, log), storeclient::kNoObject) << log;
        // They are files like any other to the next run, which logs
        // elsewhere.
        mustRun("rm '" + path("home/out.txt") + "' '" + path("home/err.txt") + "'");
        std::vector<std::string> logged = command(mode, server.port(), "home");
        logged.insert(logged.end(), {"-logfile", "home/upload.log", "-exist"});
        GroupRun run(logged, dir_);
        ASSERT_EQ(run.wait(), 0) << readFile("home/upload.log");
        EXPECT_NE(readFile("home/upload.log").find("\nerrors=0\n"), std::string::npos)
            << readFile("home/upload.log");
        EXPECT_EQ(nameOf(api, "upload.log"), storeclient::kNoObject);
        mustRun("rm -rf '" + path("home/.local") + "' '" + path("home/upload.log") + "'");
    }
}

}  // namespace
