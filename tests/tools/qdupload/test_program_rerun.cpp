// The rerun the README gives (the same command with -exist) after a run
// that ended in the middle of an object, for every uploader and mode
// (qdupload over the native protocol and over QDTP, qdwebload from the disk
// and from a tar archive): SIGKILL or a second stop while a page is on its
// way, the server lost among its anchors, the server lost between a document's
// insertion and its content. The rerun stores the object whole again, says
// so, and ends 0; the store then holds what an uninterrupted upload stores,
// and no record is left. Beside them: two runs at once keep to their own
// objects, and no folder that can keep the record costs one warning.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/peerprocess.h"
#include "tools/qdupload/programfixture.h"
#include "tools/upload/interruptedrun.h"
#include "tools/upload/storeclient.h"
#include "tools/upload/uploadmode.h"

namespace {

using interrupttest::everyConnectionClosed;
using interrupttest::GroupRun;
using interrupttest::kBigLinks;
using interrupttest::pagesMissingAnchors;
using interrupttest::StoredObject;
using interrupttest::treeObjects;
using qduploadtest::QdUploadProgram;

using RerunMode = uploadmode::Mode;
using uploadmode::kModes;
using uploadmode::serverArguments;

// The documents of the tree and the bytes writeTree gives them.
const std::map<std::string, std::string> kDocumentBytes = {{"a.txt", "text\n"},
                                                           {"sub/d.txt", "more text\n"}};

std::string completedLine(const std::string& name) {
    return "completing " + name + ", left incomplete by an earlier run";
}

size_t occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

class RerunAfterAnEnd : public QdUploadProgram {
  protected:
    void SetUp() override {
        QdUploadProgram::SetUp();
        // A server that the test ends must not end the test with it.
        signal(SIGPIPE, SIG_IGN);
        unsetenv("QD_IDLE_TIMEOUT");
    }

    // A folder of its own for the runs of one case, with the tree on disk
    // and in an archive.
    std::string treeFolder(const std::string& name) {
        makeDir(name);
        const std::string folder = path(name);
        interrupttest::writeTree(folder + "/www");
        mustRun("cd '" + folder + "/www' && tar -cf ../www.tar .");
        return folder;
    }

    static std::vector<std::string> argv(const RerunMode& mode, const TestServer& server,
                                         bool exist) {
        std::vector<std::string> args = uploadmode::programArguments(mode, server.port());
        if (exist) args.push_back("-exist");
        return args;
    }

    static std::unique_ptr<QD_API> client(const RerunMode& mode, const TestServer& server) {
        return storeclient::connect(mode.qdtp, server.port());
    }

    // The store holds what an uninterrupted upload stores: every object of
    // the tree, every page with all its anchors (over QDTP the server makes
    // them, which the test server does not), every document with its bytes.
    static void treeStoredWhole(const RerunMode& mode, const TestServer& server) {
        std::unique_ptr<QD_API> api = client(mode, server);
        const std::map<std::string, StoredObject> stored = interrupttest::readBack(*api);
        for (const auto& object : treeObjects())
            EXPECT_TRUE(stored.at(object.name).found) << object.name;
        if (!mode.qdtp) {
            EXPECT_EQ(pagesMissingAnchors(stored), "");
            EXPECT_EQ(stored.at("big.html").anchors, kBigLinks);
        }
        for (const auto& document : kDocumentBytes)
            EXPECT_EQ(storeclient::contentOf(*api, document.first), document.second)
                << document.first;
    }

    static bool storedNow(const RerunMode& mode, const TestServer& server,
                          const std::string& name) {
        std::unique_ptr<QD_API> api = client(mode, server);
        return interrupttest::readBack(*api).at(name).found;
    }

    // The record files in the state folder.
    std::vector<std::string> records() const {
        return uploadmode::recordFilesIn(path("state") + "/qd-uploads");
    }

    // The rerun: status 0, the line that says which object it completed
    // (when the server held it), no error, the store whole and no record
    // left.
    void rerunCompletes(const RerunMode& mode, const TestServer& server, const std::string& folder,
                        const std::string& object) {
        const bool objectOnServer = storedNow(mode, server, object);
        // Over the native protocol the object was inserted before the end.
        if (!mode.qdtp) {
            EXPECT_TRUE(objectOnServer) << object;
        }
        GroupRun again(argv(mode, server, true), folder);
        ASSERT_EQ(again.wait(), 0) << again.out() << again.err();
        const std::string output = again.out() + again.err();
        EXPECT_EQ(occurrences(output, completedLine(object)), objectOnServer ? 1u : 0u) << output;
        EXPECT_EQ(occurrences(output, "completing "), objectOnServer ? 1u : 0u) << output;
        EXPECT_NE(output.find("\nerrors=0\n"), std::string::npos) << output;
        treeStoredWhole(mode, server);
        EXPECT_TRUE(records().empty());
    }
};

// The number of the request (counted over the whole server, from 1) that
// carries the point of a run without a fault: the middle anchor of
// big.html (QDTP: the page), or the request after a.txt's insertion.
int requestOf(const RerunMode& mode, const std::vector<std::string>& log, bool content) {
    int requests = 0, anchors = 0;
    bool afterInsertion = false;
    for (const std::string& line : log) {
        if (line.find("\"event\": \"request\"") != std::string::npos) {
            ++requests;
            if (afterInsertion) return requests;
        }
        if (mode.qdtp) {
            if (line.find("\"event\": \"request\"") != std::string::npos &&
                line.find(TestServer::hex("Name=big.html\n")) != std::string::npos)
                return requests;
            continue;
        }
        if (line.find("\"event\": \"insert\"") == std::string::npos) continue;
        if (content && line.find("Name=a.txt\\n") != std::string::npos) afterInsertion = true;
        if (!content && line.find("\"parameters\": \"Doc=") != std::string::npos &&
            ++anchors == kBigLinks / 2)
            return requests;
    }
    return -1;
}

TEST_F(RerunAfterAnEnd, AnEndWhileAPageIsOnItsWayThenTheRerunCompletesThePage) {
    const struct {
        const char* name;
        std::vector<int> signals;  // to the program's group, one after the other
        int status;                // -1: ended by the signal
        const char* lastLine;      // what the last line of the output holds
    } ends[] = {
        {"SIGKILL", {SIGKILL}, -1, ""},
        {"a second stop", {SIGINT, SIGTERM}, 130, ": interrupted; big.html is left incomplete; "},
    };
    for (const auto& end : ends) {
        for (const RerunMode& mode : kModes) {
            SCOPED_TRACE(std::string(mode.name) + ", " + end.name);
            const std::string folder = treeFolder(std::string("held-") + mode.name + end.name);
            // Held at the page on its way: native, its third anchor; QDTP,
            // its insertion.
            const std::string hold = mode.qdtp ? "request:1:" + TestServer::hex("Name=big.html")
                                               : "insert:3:\"parameters\": \"Doc=";
            TestServer server(serverArguments(mode, {"--hold", hold}));
            ASSERT_TRUE(server.ok());
            {
                GroupRun run(argv(mode, server, false), folder);
                ASSERT_TRUE(run.started());
                ASSERT_EQ(server.events("held").size(), 1u);
                // A second signal is a second stop only a while after the
                // first (one act, as timeout's two, is one stop).
                for (size_t i = 0; i < end.signals.size(); ++i) {
                    if (i == 0)
                        run.signal(end.signals[i]);
                    else
                        ASSERT_TRUE(run.signalAfter(end.signals[i], interrupttest::kSecondActMs));
                }
                EXPECT_EQ(run.wait(), end.status);
                // The last line says what the end left.
                std::string err = run.err();
                if (!err.empty() && err.back() == '\n') err.pop_back();
                const std::string last = err.substr(err.rfind('\n') + 1);
                EXPECT_NE(last.find(end.lastLine), std::string::npos) << err;
            }
            ASSERT_TRUE(server.release());
            ASSERT_TRUE(everyConnectionClosed(server));
            // What the end left: the page's record, the page short of
            // anchors.
            EXPECT_EQ(records().size(), 1u);
            if (!mode.qdtp) {
                std::unique_ptr<QD_API> api = client(mode, server);
                EXPECT_LT(interrupttest::readBack(*api).at("big.html").anchors, kBigLinks);
            }
            rerunCompletes(mode, server, folder, "big.html");
            mustRun("rm -rf '" + path("state") + "'");
        }
    }
}

TEST_F(RerunAfterAnEnd, AServerLostInAnObjectThenTheRerunCompletesIt) {
    const struct {
        const char* name;
        bool content;  // between a.txt's insertion and its content, else in big.html
        const char* object;
    } points[] = {{"among big.html's anchors", false, "big.html"},
                  {"between a.txt's insertion and its content", true, "a.txt"}};
    for (const RerunMode& mode : kModes) {
        TestServer reference(serverArguments(mode, {}));
        ASSERT_TRUE(reference.ok());
        {
            GroupRun run(argv(mode, reference, false), treeFolder(std::string("ref-") + mode.name));
            ASSERT_EQ(run.wait(), 0) << run.err();
        }
        mustRun("rm -rf '" + path("state") + "'");
        for (const auto& point : points) {
            // QDTP sends a document in one request.
            if (point.content && mode.qdtp) continue;
            SCOPED_TRACE(std::string(mode.name) + ", the server lost " + point.name);
            const int at = requestOf(mode, reference.lines(), point.content);
            ASSERT_GT(at, 1);
            const std::string folder =
                treeFolder(std::string("lost-") + mode.name + (point.content ? "-content" : ""));
            TestServer server(
                serverArguments(mode, {"--fault", "gone-after=" + std::to_string(at - 1)}));
            ASSERT_TRUE(server.ok());
            {
                GroupRun run(argv(mode, server, false), folder);
                ASSERT_EQ(run.wait(), 241) << run.err();
                // The last line of the fatal error names the object; over
                // QDTP the reply that would tell whether it arrived never
                // came.
                const std::string err = run.err();
                EXPECT_NE(
                    err.find("; " + std::string(point.object) + (mode.qdtp ? " may be" : " is") +
                             " left incomplete; the same command again with -exist "
                             "completes it\n"),
                    std::string::npos)
                    << err;
            }
            EXPECT_EQ(records().size(), 1u);
            ASSERT_TRUE(server.heal());
            rerunCompletes(mode, server, folder, point.object);
            mustRun("rm -rf '" + path("state") + "'");
        }
    }
}

// The request that makes index.html its folder's head: its log line carries
// the hint (native: in the request's bytes; QDTP: in its objects).
const std::string kHeadRequest = TestServer::hex("FullCollectionHead");

// The number (counted over the whole server, from 1) of the first request of
// the step that makes index.html its folder's head, in a run's log; -1 when
// none was sent. qdwebload looks the page up and locks it first: a lock
// taken for a run that then ends would stay.
int headStepOf(const RerunMode& mode, const std::vector<std::string>& log) {
    int requests = 0;
    for (const std::string& line : log) {
        if (line.find("\"event\": \"request\"") == std::string::npos) continue;
        ++requests;
        if (line.find(kHeadRequest) != std::string::npos)
            return mode.webload ? requests - 2 : requests;
    }
    return -1;
}

// A page is whole only once its folder names it as its head: a run killed
// while the server holds that step, a second stop there, or the server lost
// there leaves index.html recorded, and the rerun with -exist completes it,
// the head named.
TEST_F(RerunAfterAnEnd, AnEndAtTheRequestThatMakesAPageItsFoldersHeadThenTheRerunMakesIt) {
    enum End { kKill, kSecondStop, kLost };
    const struct {
        const char* name;
        End end;
    } ends[] = {{"SIGKILL", kKill}, {"a second stop", kSecondStop}, {"the server lost", kLost}};
    for (const RerunMode& mode : {kModes[0], kModes[1], kModes[2]}) {
        TestServer reference(serverArguments(mode, {}));
        ASSERT_TRUE(reference.ok());
        {
            GroupRun run(argv(mode, reference, false),
                         treeFolder(std::string("head-ref-") + mode.name));
            ASSERT_EQ(run.wait(), 0) << run.err();
        }
        mustRun("rm -rf '" + path("state") + "'");
        const int headStep = headStepOf(mode, reference.lines());
        ASSERT_GT(headStep, 1);
        for (const auto& end : ends) {
            SCOPED_TRACE(std::string(mode.name) + ", " + end.name);
            const std::string folder = treeFolder(std::string("head-") + mode.name + end.name);
            TestServer server(serverArguments(
                mode,
                end.end == kLost
                    ? std::vector<std::string>{"--fault",
                                               "gone-after=" + std::to_string(headStep - 1)}
                    : std::vector<std::string>{"--hold", "request:" + std::to_string(headStep)}));
            ASSERT_TRUE(server.ok());
            {
                GroupRun run(argv(mode, server, false), folder);
                if (end.end == kLost) {
                    ASSERT_EQ(run.wait(), 241) << run.err();
                    EXPECT_NE(run.err().find("; index.html "), std::string::npos) << run.err();
                } else {
                    ASSERT_TRUE(run.started());
                    ASSERT_EQ(server.events("held").size(), 1u);
                    if (end.end == kKill) {
                        ASSERT_TRUE(run.signal(SIGKILL));
                        EXPECT_EQ(run.waitForItsSignal(), SIGKILL);
                    } else {
                        ASSERT_TRUE(run.signal(SIGINT));
                        ASSERT_TRUE(run.signalAfter(SIGTERM, interrupttest::kSecondActMs));
                        EXPECT_EQ(run.wait(), 130);
                        EXPECT_NE(run.err().find(": interrupted; index.html is left incomplete; "),
                                  std::string::npos)
                            << run.err();
                    }
                }
            }
            if (end.end == kLost) {
                ASSERT_TRUE(server.heal());
            } else {
                ASSERT_TRUE(server.release());
                ASSERT_TRUE(everyConnectionClosed(server));
            }
            EXPECT_EQ(records().size(), 1u);
            rerunCompletes(mode, server, folder, "index.html");
            std::unique_ptr<QD_API> api = client(mode, server);
            QD_API_object_In in;
            in.objectIdentifier = "index.html";
            const QD_API_object_Out page = api->object(in);
            ASSERT_FALSE(page.error.error());
            QD_API_Attribute hints;
            EXPECT_TRUE(page.object.attribute(QD_API_String("PresentationHints"), hints));
            mustRun("rm -rf '" + path("state") + "'");
        }
    }
}

TEST_F(RerunAfterAnEnd, ASecondRunAtOnceTakesNothingOfTheFirsts) {
    for (const RerunMode& mode : {kModes[0], kModes[2]}) {
        SCOPED_TRACE(mode.name);
        const std::string folder = treeFolder(std::string("two-") + mode.name);
        TestServer server(serverArguments(mode, {"--hold", "insert:3:\"parameters\": \"Doc="}));
        ASSERT_TRUE(server.ok());
        GroupRun first(argv(mode, server, true), folder);
        ASSERT_TRUE(first.started());
        ASSERT_EQ(server.events("held").size(), 1u);
        // The first run stops in the middle of big.html's anchors, and the
        // second starts while the first is still at work: it takes nothing
        // of the first run's (its record, its objects), and ends before it
        // changes anything, naming the run at work.
        ASSERT_TRUE(first.signal(SIGSTOP));
        ASSERT_TRUE(server.release());
        // Its own folder for its output, the same tree through a link.
        const std::string secondFolder = path(std::string("two-") + mode.name + "-second");
        makeDir(std::string("two-") + mode.name + "-second");
        mustRun("ln -s '" + folder + "/www' '" + secondFolder + "/www'");
        {
            GroupRun second(argv(mode, server, true), secondFolder);
            ASSERT_EQ(second.wait(), 75) << second.err();
            EXPECT_EQ(
                occurrences(second.err(), ": another run of this upload is under way (process " +
                                              std::to_string(first.pid()) + "): "),
                1u)
                << second.err();
            EXPECT_EQ(occurrences(second.out() + second.err(), "completing "), 0u) << second.err();
        }
        EXPECT_EQ(records().size(), 1u);
        ASSERT_TRUE(first.signal(SIGCONT));
        ASSERT_EQ(first.wait(), 0) << first.err();
        EXPECT_EQ(occurrences(first.out() + first.err(), "completing "), 0u) << first.err();
        treeStoredWhole(mode, server);
        EXPECT_TRUE(records().empty());
    }
}

// (The temporary folder that keeps the record then: test_record_kept.cpp.)
TEST_F(RerunAfterAnEnd, NoFolderForTheRecordCostsOneWarning) {
    writeFile("file", "not a folder\n");
    setenv("XDG_STATE_HOME", path("file/state").c_str(), 1);
    setenv("TMPDIR", path("missing").c_str(), 1);
    for (const RerunMode& mode : kModes) {
        SCOPED_TRACE(mode.name);
        TestServer server(serverArguments(mode, {}));
        ASSERT_TRUE(server.ok());
        GroupRun run(argv(mode, server, false), treeFolder(std::string("nostate-") + mode.name));
        ASSERT_EQ(run.wait(), 0) << run.err();
        const std::string output = run.out() + run.err();
        EXPECT_EQ(
            occurrences(output, "warning: cannot keep the record of the object in progress in " +
                                    path("file/state") + "/qd-uploads (Not a directory) nor in " +
                                    path("missing") + "/qd-uploads-" + std::to_string(::geteuid()) +
                                    " (No such file or directory): a run that ends in the middle "
                                    "of an object cannot be completed by -exist; the upload goes "
                                    "on without the record\n"),
            1u)
            << output;
        EXPECT_EQ(occurrences(output, "warning:"), 1u) << output;
        EXPECT_NE(output.find("\nerrors=0\n"), std::string::npos) << output;
        treeStoredWhole(mode, server);
    }
    unsetenv("TMPDIR");
}

}  // namespace
