// A record that names an object ends once a rerun reaches the object and
// gives it up for a reason of its own, where nothing of the object can be
// on the server; where a part of it is, the record stays until a run stores
// it whole. In every mode (qdupload over both protocols, qdwebload from the
// disk and from a tar archive) a run killed at a document's insertion
// leaves its record, and the rerun finds the file no longer readable (a
// FIFO in its place, or its mode 0), gone from its folder (the file removed
// or renamed, or the folder that held it removed), or left out by its
// options (the type option, -html alone; -nodot for a dot file). Over QDTP,
// where a document goes in one request, no rerun could keep the record's
// promise: the rerun and the one after it end 0 with no record left and
// nothing said of completing. Over the native protocol the killed run's
// insertion left the document on the server without its content: the
// rerun and the one after it each say so once, counted as an error, and
// keep the record; with the file back, the same command completes the
// document. A page killed among its anchors is kept the same way, and
// completed whole. And qdupload
// over the native protocol, whose client refuses an empty file's insertion before it is sent, lost
// or killed at that insertion keeps no record of it, and lost says the file is not stored instead
// of promising -exist.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "support/peerprocess.h"
#include "tools/upload/interruptedrun.h"
#include "tools/upload/recordruns.h"
#include "tools/upload/storeclient.h"
#include "tools/upload/uploadmode.h"
#include "tools/upload/uploadtest.h"

namespace {

using interrupttest::everyConnectionClosed;
using interrupttest::GroupRun;
using interrupttest::kBigLinks;
using interrupttest::occurrences;
using interrupttest::statistic;
using uploadmode::Mode;

class RecordEnded : public RecordRunDir {
  protected:
    // The server's hold at the insertion of the document of that name.
    static std::string atTheInsertion(const Mode& mode, const std::string& name) {
        return mode.qdtp ? "request:1:" + TestServer::hex("Name=" + name + "\n")
                         : "insert:1:Name=" + name + "\\n";
    }
    // The mode's upload, killed with SIGKILL while the server holds it (at
    // a document's insertion, say): its record names the object.
    void killedAtTheInsertion(const Mode& mode, TestServer& server, const std::string& folder) {
        {
            GroupRun run(uploadmode::programArguments(mode, server.port()), folder);
            ASSERT_TRUE(run.started());
            ASSERT_EQ(server.events("held").size(), 1u) << run.out() << run.err();
            ASSERT_TRUE(run.signal(SIGKILL));
            EXPECT_EQ(run.waitForItsSignal(), SIGKILL);
        }
        ASSERT_TRUE(server.release());
        ASSERT_TRUE(everyConnectionClosed(server));
        EXPECT_EQ(records().size(), 1u);
    }

    // The rerun and the run after it, with these arguments: each ends 0,
    // completes nothing, counts that many errors and, where a line is
    // given, names the object once in that line of its statistics; neither
    // leaves a record.
    void rerunsKeepNoRecord(const std::vector<std::string>& args, const std::string& folder,
                            int errors, const std::string& statisticsLine) const {
        for (const char* which : {"the rerun", "the run after it"}) {
            SCOPED_TRACE(which);
            GroupRun rerun(args, folder);
            ASSERT_EQ(rerun.wait(), 0) << rerun.out() << rerun.err();
            const std::string all = rerun.out() + rerun.err();
            EXPECT_EQ(occurrences(all, "completing "), 0) << all;
            EXPECT_EQ(statistic(rerun.out(), "errors"), errors) << all;
            if (!statisticsLine.empty()) {
                EXPECT_EQ(occurrences(rerun.out(), statisticsLine), 1) << all;
            }
            EXPECT_TRUE(records().empty());
        }
    }

    // The rerun and the run after it, with these arguments (after the
    // launcher's, if any), over the native protocol: each ends 0, completes
    // nothing, and says once, as its one error, that the object is
    // incomplete on the server and why this run leaves it so; the record
    // stays.
    void rerunsKeepTheRecord(const std::vector<std::string>& args, const std::string& folder,
                             const std::string& object, const std::string& cause) const {
        const std::string line = object +
                                 " is incomplete on the server, as an earlier run left "
                                 "it, and " +
                                 cause + ": its record is kept, and ";
        for (const char* which : {"the rerun", "the run after it"}) {
            SCOPED_TRACE(which);
            GroupRun rerun(args, folder);
            ASSERT_EQ(rerun.wait(), 0) << rerun.out() << rerun.err();
            const std::string all = rerun.out() + rerun.err();
            EXPECT_EQ(occurrences(all, "completing "), 0) << all;
            EXPECT_EQ(occurrences(rerun.err(), line), 1) << all;
            EXPECT_EQ(occurrences(rerun.err(), "is incomplete on the server"), 1) << all;
            EXPECT_EQ(occurrences(all, "nothing is stored"), 0) << all;
            EXPECT_EQ(statistic(rerun.out(), "errors"), 1) << all;
            EXPECT_EQ(records().size(), 1u);
        }
    }

    // As root a run reads past file modes: the reruns that must find a file
    // unreadable run without the capabilities for that (empty: none needed,
    // or setpriv missing, told by skip).
    static std::vector<std::string> withoutReadingPastModes(bool& skip) {
        skip = false;
        if (::geteuid() != 0) return {};
        if (::access("/usr/bin/setpriv", X_OK) != 0) {
            skip = true;
            return {};
        }
        return {"/usr/bin/setpriv", "--inh-caps=-all",
                "--bounding-set=-dac_override,-dac_read_search"};
    }
};

TEST_F(RecordEnded, ARerunGivingTheObjectUpKeepsTheRecordOnlyOfWhatIsOnTheServerInPart) {
    const struct {
        const char* what;
        const char* object;              // the document the killed run was in
        const char* change;              // done in www before the rerun ("": nothing)
        std::vector<std::string> rerun;  // added to the command
        bool unreadable;                 // the change makes the file unreadable by its mode
        int errors;                      // over QDTP
        const char* statistics;          // the line of the QDTP rerun's statistics that names it
        const char* cause;               // over the native protocol, why the rerun leaves it
        const char* stored;              // the name the reruns store its bytes under
    } reasons[] = {
        {"its file no longer readable",
         "a.txt",
         "rm a.txt && mkfifo a.txt",
         {},
         false,
         1,
         "\nErrorsDocuments=a.txt : ",
         "its file cannot be read",
         "a.txt"},
        {"its file made unreadable",
         "a.txt",
         "chmod 0 a.txt",
         {},
         true,
         1,
         "\nErrorsDocuments=a.txt : ",
         "its file cannot be read",
         "a.txt"},
        {"its file removed", "a.txt", "rm a.txt", {}, false, 0, "", "its file is gone", "a.txt"},
        {"its file renamed",
         "a.txt",
         "mv a.txt a2.txt",
         {},
         false,
         0,
         "",
         "its file is gone",
         "a2.txt"},
        {"the folder that held it removed",
         "sub/d.txt",
         "rm -r sub",
         {},
         false,
         0,
         "",
         "its file is gone",
         "sub/d.txt"},
        {"its type now left out",
         "a.txt",
         "",
         {"-html"},
         false,
         0,
         "\nFilesNotKnown=a.txt\n",
         "the options of this run leave it out",
         "a.txt"},
        {"left out by -nodot",
         ".dot.txt",
         "",
         {"-nodot"},
         false,
         0,
         "",
         "the options of this run leave it out",
         ".dot.txt"},
    };
    bool noSetpriv = false;
    const std::vector<std::string> launcher = withoutReadingPastModes(noSetpriv);
    for (const Mode& mode : uploadmode::kModes) {
        for (const auto& reason : reasons) {
            SCOPED_TRACE(std::string(mode.name) + ", " + reason.what);
            // An archive's member is read whatever its mode.
            if (reason.unreadable && (mode.tar || noSetpriv)) continue;
            mustRun("rm -rf '" + path("state") + "'");
            const std::string object = reason.object;
            const std::string folder = treeFolder(std::string(mode.name) + "-" + reason.what);
            const std::string dotFile = folder.substr(dir_.size() + 1) + "/www/.dot.txt";
            writeFile(dotFile, "dot\n");
            archive(folder);
            TestServer server(
                uploadmode::serverArguments(mode, {"--hold", atTheInsertion(mode, object)}));
            ASSERT_TRUE(server.ok());
            killedAtTheInsertion(mode, server, folder);
            if (reason.change[0]) {
                mustRun("cd '" + folder + "/www' && " + reason.change);
                archive(folder);
            }
            std::vector<std::string> command = uploadmode::programArguments(mode, server.port());
            command.push_back("-exist");
            std::vector<std::string> args =
                reason.unreadable ? launcher : std::vector<std::string>{};
            args.insert(args.end(), command.begin(), command.end());
            args.insert(args.end(), reason.rerun.begin(), reason.rerun.end());
            if (mode.qdtp) {
                ASSERT_NO_FATAL_FAILURE(
                    rerunsKeepNoRecord(args, folder, reason.errors, reason.statistics));
                continue;
            }
            ASSERT_NO_FATAL_FAILURE(rerunsKeepTheRecord(args, folder, object, reason.cause));
            const std::string bytes = object == "sub/d.txt"  ? "more text\n"
                                      : object == ".dot.txt" ? "dot\n"
                                                             : "text\n";
            std::unique_ptr<QD_API> api = storeclient::connect(false, server.port());
            EXPECT_NE(storeclient::contentOf(*api, object), bytes);
            // Renamed: the new name is stored whole.
            if (std::string(reason.stored) != object) {
                EXPECT_EQ(storeclient::contentOf(*api, reason.stored), bytes);
            }
            // The file back as it was, the same command completes it.
            mustRun("cd '" + folder + "' && rm -rf www");
            interrupttest::writeTree(folder + "/www");
            writeFile(dotFile, "dot\n");
            archive(folder);
            GroupRun completes(command, folder);
            ASSERT_EQ(completes.wait(), 0) << completes.out() << completes.err();
            const std::string all = completes.out() + completes.err();
            EXPECT_EQ(
                occurrences(all, "completing " + object + ", left incomplete by an earlier run"), 1)
                << all;
            EXPECT_EQ(statistic(completes.out(), "errors"), 0) << all;
            EXPECT_EQ(storeclient::contentOf(*api, object), bytes);
            EXPECT_TRUE(records().empty());
        }
    }
}

// A page killed among its anchors (the third of its 40 stored), then its
// file deleted, made unreadable, renamed (its old name is then gone) or put
// out of the walk by the options: the rerun stores nothing of it, says so
// once as its error and keeps the record, the page still short of its
// anchors; with the file back, the same command completes the page, every
// anchor there as an uninterrupted upload leaves them.
TEST_F(RecordEnded, APageKilledAmongItsAnchorsIsCompletedOnceItsFileIsBack) {
    const struct {
        const char* what;
        const char* change;
        std::vector<std::string> rerun;
        bool unreadable;
        const char* cause;
    } changes[] = {
        {"deleted", "rm big.html", {}, false, "its file is gone"},
        {"made unreadable", "chmod 0 big.html", {}, true, "its file cannot be read"},
        {"renamed", "mv big.html moved.html", {}, false, "its file is gone"},
        {"its type left out", "", {"-txt"}, false, "the options of this run leave it out"},
    };
    bool noSetpriv = false;
    const std::vector<std::string> launcher = withoutReadingPastModes(noSetpriv);
    for (const Mode& mode : {uploadmode::kQduploadNative, uploadmode::kQdwebloadDisk}) {
        for (const auto& change : changes) {
            SCOPED_TRACE(std::string(mode.name) + ", " + change.what);
            if (change.unreadable && noSetpriv) continue;
            mustRun("rm -rf '" + path("state") + "'");
            const std::string folder =
                treeFolder(std::string("page-") + mode.name + "-" + change.what);
            TestServer server(
                uploadmode::serverArguments(mode, {"--hold", "insert:3:\"parameters\": \"Doc="}));
            ASSERT_TRUE(server.ok());
            killedAtTheInsertion(mode, server, folder);
            std::unique_ptr<QD_API> api = storeclient::connect(false, server.port());
            ASSERT_LT(interrupttest::readBack(*api).at("big.html").anchors, kBigLinks);
            if (change.change[0]) mustRun("cd '" + folder + "/www' && " + change.change);
            std::vector<std::string> command = uploadmode::programArguments(mode, server.port());
            command.push_back("-exist");
            std::vector<std::string> args =
                change.unreadable ? launcher : std::vector<std::string>{};
            args.insert(args.end(), command.begin(), command.end());
            args.insert(args.end(), change.rerun.begin(), change.rerun.end());
            ASSERT_NO_FATAL_FAILURE(rerunsKeepTheRecord(args, folder, "big.html", change.cause));
            EXPECT_LT(interrupttest::readBack(*api).at("big.html").anchors, kBigLinks);

            mustRun("cd '" + folder + "' && rm -rf www");
            interrupttest::writeTree(folder + "/www");
            GroupRun completes(command, folder);
            ASSERT_EQ(completes.wait(), 0) << completes.out() << completes.err();
            const std::string all = completes.out() + completes.err();
            EXPECT_EQ(occurrences(all, "completing big.html, left incomplete by an earlier run"), 1)
                << all;
            EXPECT_EQ(statistic(completes.out(), "errors"), 0) << all;
            const auto stored = interrupttest::readBack(*api);
            EXPECT_EQ(interrupttest::pagesMissingAnchors(stored), "");
            EXPECT_EQ(stored.at("big.html").anchors, kBigLinks);
            EXPECT_TRUE(records().empty());
        }
    }
}

// An object's record ends only where a rerun lists the folder that held it:
// a rerun that lists only the top folder (-nonrecursive), where the folder
// on the object's way is still there, keeps the record, and the run after
// it, which walks the whole tree, completes the object.
TEST_F(RecordEnded, ARerunThatDoesNotListTheObjectsFolderKeepsItsRecord) {
    for (const Mode& mode : uploadmode::kModes) {
        SCOPED_TRACE(mode.name);
        mustRun("rm -rf '" + path("state") + "'");
        const std::string folder = treeFolder(std::string("unlisted-") + mode.name);
        TestServer server(
            uploadmode::serverArguments(mode, {"--hold", atTheInsertion(mode, "sub/d.txt")}));
        ASSERT_TRUE(server.ok());
        killedAtTheInsertion(mode, server, folder);
        std::vector<std::string> args = uploadmode::programArguments(mode, server.port());
        args.push_back("-exist");
        std::vector<std::string> topOnly = args;
        topOnly.push_back("-nonrecursive");
        {
            GroupRun rerun(topOnly, folder);
            ASSERT_EQ(rerun.wait(), 0) << rerun.out() << rerun.err();
            EXPECT_EQ(occurrences(rerun.out() + rerun.err(), "completing "), 0) << rerun.err();
            EXPECT_EQ(records().size(), 1u);
        }
        GroupRun whole(args, folder);
        ASSERT_EQ(whole.wait(), 0) << whole.out() << whole.err();
        EXPECT_EQ(occurrences(whole.out() + whole.err(),
                              "completing sub/d.txt, left incomplete by an earlier run"),
                  1)
            << whole.out() << whole.err();
        EXPECT_TRUE(records().empty());
    }
}

// The server refuses the page the killed run was in when the rerun comes to
// complete it (every lock request answered with an error that no lock
// explains; the killed run asked for none before its end): the rerun says
// it completes the page and fails it with a counted error; the page is
// short of its anchors on the server, so its record stays, as a line says,
// and the run after it tries again.
TEST_F(RecordEnded, ARerunWhoseCompletionTheServerRefusesKeepsTheRecord) {
    for (const Mode& mode :
         {uploadmode::kQduploadNative, uploadmode::kQdwebloadDisk, uploadmode::kQdwebloadTar}) {
        SCOPED_TRACE(mode.name);
        mustRun("rm -rf '" + path("state") + "'");
        const std::string folder = treeFolder(std::string("refused-") + mode.name);
        TestServer server(uploadmode::serverArguments(
            mode, {"--type-error", "29=5", "--hold", "insert:3:\"parameters\": \"Doc="}));
        ASSERT_TRUE(server.ok());
        killedAtTheInsertion(mode, server, folder);
        std::vector<std::string> args = uploadmode::programArguments(mode, server.port());
        args.push_back("-exist");
        for (const bool first : {true, false}) {
            SCOPED_TRACE(first ? "the rerun" : "the run after it");
            GroupRun rerun(args, folder);
            ASSERT_EQ(rerun.wait(), 0) << rerun.out() << rerun.err();
            const std::string all = rerun.out() + rerun.err();
            EXPECT_EQ(occurrences(all, "completing big.html, left incomplete by an earlier run"), 1)
                << all;
            EXPECT_EQ(occurrences(rerun.err(),
                                  "big.html is incomplete on the server, as an earlier run left "
                                  "it, and the server refused it: its record is kept, and once "
                                  "the server takes it, the same command again with -exist (or "
                                  "-replace) completes it; to give it up, remove big.html from "
                                  "the server, and the next run ends its record\n"),
                      1)
                << all;
            EXPECT_EQ(occurrences(rerun.out(), "\nErrorsDocuments=big.html : "), 1) << all;
            EXPECT_EQ(statistic(rerun.out(), "errors"), 1) << all;
            EXPECT_EQ(records().size(), 1u);
        }
    }
}

// An empty page: its insertion asks the server for the user and the parent
// before the client refuses it.
TEST_F(RecordEnded, AnEmptyFileLostAtItsInsertionIsNamedAsNotStoredAndLeavesNoRecord) {
    const Mode& mode = uploadmode::kQduploadNative;
    const std::string folder = treeFolder("empty");
    writeFile("empty/www/empty.html", "");
    // Where its insertion begins: after its look-up (the query of its name
    // and the request that follows it), in a run that is not lost.
    int lookUp = 0;
    {
        TestServer reference(uploadmode::serverArguments(mode));
        ASSERT_TRUE(reference.ok());
        GroupRun run(uploadmode::programArguments(mode, reference.port()), folder);
        ASSERT_EQ(run.wait(), 0) << run.err();
        int requests = 0;
        for (const std::string& line : reference.events("request", 0)) {
            ++requests;
            if (line.find(TestServer::hex("Name=empty.html")) != std::string::npos)
                lookUp = requests;
        }
        ASSERT_GT(lookUp, 0);
        mustRun("rm -rf '" + path("state") + "'");
    }
    const std::string insertion = std::to_string(lookUp + 2);
    enum End { kLost, kKilled, kSecondStop };
    const struct {
        const char* name;
        End end;
        std::vector<std::string> server;
    } ends[] = {
        {"the server lost", kLost, {"--fault", "gone-after=" + std::to_string(lookUp + 1)}},
        {"SIGKILL", kKilled, {"--hold", "request:" + insertion}},
        {"a second stop", kSecondStop, {"--hold", "request:" + insertion}},
    };
    const std::string notStored =
        "empty.html is not stored: the native protocol stores no empty document";
    for (const auto& end : ends) {
        SCOPED_TRACE(end.name);
        TestServer server(uploadmode::serverArguments(mode, end.server));
        ASSERT_TRUE(server.ok());
        std::vector<std::string> args = uploadmode::programArguments(mode, server.port());
        {
            GroupRun run(args, folder);
            if (end.end == kLost) {
                ASSERT_EQ(run.wait(), 241) << run.err();
                EXPECT_EQ(occurrences(run.err(), "; " + notStored + "\n"), 1) << run.err();
                EXPECT_EQ(occurrences(run.err(), "-exist"), 0) << run.err();
            } else {
                ASSERT_TRUE(run.started());
                ASSERT_EQ(server.events("held").size(), 1u) << run.out() << run.err();
                if (end.end == kKilled) {
                    ASSERT_TRUE(run.signal(SIGKILL));
                    EXPECT_EQ(run.waitForItsSignal(), SIGKILL);
                } else {
                    ASSERT_TRUE(run.signal(SIGINT));
                    ASSERT_TRUE(run.signalAfter(SIGTERM, interrupttest::kSecondActMs));
                    EXPECT_EQ(run.wait(), 130);
                    EXPECT_EQ(occurrences(run.err(), ": interrupted; " + notStored +
                                                         "; the last object stored is big.html\n"),
                              1)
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
        // (A killed run's own file stays, naming nothing, until the next run.)
        if (end.end != kKilled) {
            EXPECT_TRUE(records().empty());
        }
        args.push_back("-exist");
        ASSERT_NO_FATAL_FAILURE(
            rerunsKeepNoRecord(args, folder, 1, "\nErrorsDocuments=empty.html : "));
        mustRun("rm -rf '" + path("state") + "'");
    }
}

}  // namespace
