// A record ends only when its object is whole on the server or nothing of
// it is there, in every mode (qdupload over the native protocol and over
// QDTP, qdwebload from the disk and from a tar archive), and a rerun that
// cannot send an object a record names asks the server what it holds of it
// before it says that the object is incomplete.
//
// A folder's head page (index.html) is whole only once its folder names it
// as its head: a run killed at that step leaves its record, and reruns that
// leave the page out (-txt) or no longer find its file keep it, each saying
// so once; with the file and the options back, the rerun completes the
// page, and the store equals an uninterrupted upload's. Killed once the
// hint is there, or with the page removed from the server, the reruns end
// the record without a word.
//
// A run killed at a document's look-ups or insertion before the server
// took anything of it, or after its whole content: the rerun that finds
// the file unreadable, removed or a FIFO says nothing of "incomplete", gives
// the file's own error where it has one, and ends the record.
//
// A page renamed on purpose after a killed run: the line names a way to
// give it up (removing the old object from the server), and once that is
// done the next run ends the record without an error.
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
using interrupttest::occurrences;
using interrupttest::statistic;
using uploadmode::Mode;

const char kIncomplete[] = "is incomplete on the server";

class RecordWhole : public RecordRunDir {
  protected:
    // The tree written again as it was, and its archive.
    void treeBack(const std::string& folder) const {
        mustRun("cd '" + folder + "' && rm -rf www");
        interrupttest::writeTree(folder + "/www");
        archive(folder);
    }

    // The store as text: each object of the tree there or not, a page's
    // anchors (over QDTP the server makes them, which the test server does
    // not), each document's bytes, and the folder's head hint.
    static std::string storeText(const Mode& mode, int port) {
        std::unique_ptr<QD_API> api = storeclient::connect(mode.qdtp, port);
        std::string text;
        for (const auto& [name, object] : interrupttest::readBack(*api)) {
            text += name + (object.found ? " stored" : " missing");
            if (!mode.qdtp && object.anchors >= 0)
                text += ", " + std::to_string(object.anchors) + " anchors";
            text += "\n";
        }
        for (const char* document : {"a.txt", "sub/d.txt"})
            text += std::string(document) + ": " + storeclient::contentOf(*api, document);
        return text + "index.html hints: " +
               storeclient::valuesOf(*api, "index.html", "PresentationHints");
    }

    // The number (over the whole server, from 1) of the first request in
    // the log of that type (the native "type", QDTP's "action"; any: empty)
    // whose line holds the text; -1 for none.
    static int requestHolding(const std::vector<std::string>& log, const std::string& type,
                              const std::string& text) {
        int requests = 0;
        for (const std::string& line : log) {
            if (line.find("\"event\": \"request\"") == std::string::npos) continue;
            ++requests;
            if ((type.empty() || TestServer::field(line, "type") == type ||
                 TestServer::field(line, "action") == type) &&
                line.find(text) != std::string::npos)
                return requests;
        }
        return -1;
    }

    // An uninterrupted upload of the mode on a server of its own: its log.
    std::vector<std::string> referenceLog(const Mode& mode, const std::string& name,
                                          std::string* store = nullptr) {
        TestServer reference(uploadmode::serverArguments(mode));
        EXPECT_TRUE(reference.ok());
        {
            GroupRun run(uploadmode::programArguments(mode, reference.port()), treeFolder(name));
            EXPECT_EQ(run.wait(), 0) << run.out() << run.err();
        }
        if (store) *store = storeText(mode, reference.port());
        mustRun("rm -rf '" + path("state") + "'");
        return reference.lines();
    }

    // The mode's upload, killed with SIGKILL while the server holds it at
    // the hold's entry (EVENT:N); with lost, the server is lost before it
    // lets the request go, so that a request held as it came is dropped
    // unserved.
    void killedAt(const Mode& mode, TestServer& server, const std::string& folder,
                  const std::string& hold, bool lost) {
        ASSERT_TRUE(server.hold(hold));
        {
            GroupRun run(uploadmode::programArguments(mode, server.port()), folder);
            ASSERT_TRUE(run.started());
            ASSERT_EQ(server.events("held").size(), 1u) << run.out() << run.err();
            ASSERT_TRUE(run.signal(SIGKILL));
            EXPECT_EQ(run.waitForItsSignal(), SIGKILL);
        }
        if (lost) {
            ASSERT_TRUE(server.lose());
        }
        ASSERT_TRUE(server.release());
        ASSERT_TRUE(everyConnectionClosed(server));
        if (lost) {
            ASSERT_TRUE(server.heal());
        }
        EXPECT_EQ(records().size(), 1u);
    }

    // The mode's command with -exist and what more is given.
    static std::vector<std::string> rerunArguments(const Mode& mode, int port,
                                                   const std::vector<std::string>& more) {
        std::vector<std::string> args = uploadmode::programArguments(mode, port);
        args.push_back("-exist");
        args.insert(args.end(), more.begin(), more.end());
        return args;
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

// The head step: over QDTP the replacement that carries the hint; over the
// native protocol the change that adds it (qdwebload locks the page for it
// first). Held and dropped unserved, the page stays without its hint.
TEST_F(RecordWhole, AHeadPageKilledBeforeItsHintStaysRecordedUntilARunMakesItTheHead) {
    const std::string head = TestServer::hex("FullCollectionHead");
    for (const Mode& mode : uploadmode::kModes) {
        SCOPED_TRACE(mode.name);
        std::string whole;
        const std::vector<std::string> log =
            referenceLog(mode, std::string("head-ref-") + mode.name, &whole);
        ASSERT_NE(whole.find("index.html hints: FullCollectionHead\n"), std::string::npos) << whole;
        const int headStep = requestHolding(log, "", head);
        ASSERT_GT(headStep, 1);
        // Over QDTP the held request is served once it is let go, lost
        // server or not: there the run is killed at the look-up of the page
        // that comes before it.
        const std::string hold = "request:" + std::to_string(mode.qdtp ? headStep - 1 : headStep);
        const std::string folder = treeFolder(std::string("head-") + mode.name);
        TestServer server(uploadmode::serverArguments(mode));
        ASSERT_TRUE(server.ok());
        ASSERT_NO_FATAL_FAILURE(killedAt(mode, server, folder, hold, !mode.qdtp));
        {
            std::unique_ptr<QD_API> api = storeclient::connect(mode.qdtp, server.port());
            ASSERT_TRUE(interrupttest::readBack(*api).at("index.html").found);
            ASSERT_EQ(storeclient::valuesOf(*api, "index.html", "PresentationHints"), "");
        }
        const struct {
            const char* what;
            const char* change;  // in www before the rerun ("": nothing)
            std::vector<std::string> more;
            const char* cause;
        } reruns[] = {
            {"the page left out by -txt",
             "",
             {"-txt"},
             "the options of this run leave it out: its record is kept, and with options that "
             "take it in, "},
            {"its file removed",
             "rm index.html",
             {},
             "its file is gone: its record is kept, and "
             "with the file back, "},
        };
        for (const auto& rerun : reruns) {
            SCOPED_TRACE(rerun.what);
            if (rerun.change[0]) {
                mustRun("cd '" + folder + "/www' && " + rerun.change);
                archive(folder);
            }
            GroupRun run(rerunArguments(mode, server.port(), rerun.more), folder);
            ASSERT_EQ(run.wait(), 0) << run.out() << run.err();
            const std::string all = run.out() + run.err();
            EXPECT_EQ(occurrences(run.err(),
                                  "index.html is incomplete on the server, as an earlier run left "
                                  "it, and " +
                                      std::string(rerun.cause) +
                                      "the same command again with -exist (or -replace) completes "
                                      "it; to give it up, remove index.html from the server, and "
                                      "the next run ends its record\n"),
                      1)
                << all;
            EXPECT_EQ(occurrences(run.err(), kIncomplete), 1) << all;
            EXPECT_EQ(occurrences(all, "completing "), 0) << all;
            EXPECT_EQ(statistic(run.out(), "errors"), 1) << all;
            EXPECT_EQ(records().size(), 1u);
        }
        treeBack(folder);
        GroupRun completes(rerunArguments(mode, server.port(), {}), folder);
        ASSERT_EQ(completes.wait(), 0) << completes.out() << completes.err();
        const std::string all = completes.out() + completes.err();
        EXPECT_EQ(occurrences(all, "completing index.html, left incomplete by an earlier run"), 1)
            << all;
        EXPECT_EQ(statistic(completes.out(), "errors"), 0) << all;
        EXPECT_TRUE(records().empty());
        EXPECT_EQ(storeText(mode, server.port()), whole);
        mustRun("rm -rf '" + path("state") + "'");
    }
}

// Killed at the head step itself, which the server then serves for the
// dead run: the page is whole, its hint there. A rerun that leaves it out
// (-txt), and one that finds its file removed, say nothing of it, count no
// error, and end the record; the store is an uninterrupted upload's.
TEST_F(RecordWhole, AHeadPageKilledOnceItsHintIsThereEndsItsRecordWithoutALine) {
    const std::string head = TestServer::hex("FullCollectionHead");
    for (const Mode& mode : uploadmode::kModes) {
        for (const bool removed : {false, true}) {
            SCOPED_TRACE(std::string(mode.name) + (removed ? ", its file removed" : ", -txt"));
            std::string whole;
            const std::vector<std::string> log = referenceLog(
                mode, std::string("hinted-ref-") + mode.name + (removed ? "-rm" : ""), &whole);
            const int headStep = requestHolding(log, "", head);
            ASSERT_GT(headStep, 1);
            const std::string folder =
                treeFolder(std::string("hinted-") + mode.name + (removed ? "-rm" : ""));
            TestServer server(uploadmode::serverArguments(mode));
            ASSERT_TRUE(server.ok());
            ASSERT_NO_FATAL_FAILURE(
                killedAt(mode, server, folder, "request:" + std::to_string(headStep), false));
            {
                std::unique_ptr<QD_API> api = storeclient::connect(mode.qdtp, server.port());
                ASSERT_EQ(storeclient::valuesOf(*api, "index.html", "PresentationHints"),
                          "FullCollectionHead\n");
            }
            if (removed) {
                mustRun("cd '" + folder + "/www' && rm index.html");
                archive(folder);
            }
            GroupRun rerun(rerunArguments(mode, server.port(),
                                          removed ? std::vector<std::string>{}
                                                  : std::vector<std::string>{"-txt"}),
                           folder);
            ASSERT_EQ(rerun.wait(), 0) << rerun.out() << rerun.err();
            const std::string all = rerun.out() + rerun.err();
            EXPECT_EQ(occurrences(all, kIncomplete), 0) << all;
            EXPECT_EQ(occurrences(all, "completing "), 0) << all;
            EXPECT_EQ(statistic(rerun.out(), "errors"), 0) << all;
            EXPECT_TRUE(records().empty());
            // The tree back, the rest of it goes in as an upload's.
            treeBack(folder);
            GroupRun rest(rerunArguments(mode, server.port(), {}), folder);
            ASSERT_EQ(rest.wait(), 0) << rest.out() << rest.err();
            EXPECT_EQ(occurrences(rest.out() + rest.err(), "completing "), 0) << rest.err();
            EXPECT_EQ(statistic(rest.out(), "errors"), 0) << rest.out();
            EXPECT_EQ(storeText(mode, server.port()), whole);
            mustRun("rm -rf '" + path("state") + "'");
        }
    }
}

// Over QDTP a head page killed before its hint, then removed from the
// server (QDTP's own remove): the rerun with its file removed asks the
// server, which gives no object of the name, and ends the record without a
// line or an error; with the file back, the page goes in as new, its
// folder's head.
TEST_F(RecordWhole, AHeadPageRemovedFromTheServerEndsItsRecordOverQdtp) {
    const Mode& mode = uploadmode::kQduploadQdtp;
    std::string whole;
    const std::vector<std::string> log = referenceLog(mode, "removed-ref", &whole);
    const int headStep = requestHolding(log, "", TestServer::hex("FullCollectionHead"));
    ASSERT_GT(headStep, 1);
    const std::string folder = treeFolder("removed");
    TestServer server(uploadmode::serverArguments(mode));
    ASSERT_TRUE(server.ok());
    // Killed at the look-up before the head step, as above.
    ASSERT_NO_FATAL_FAILURE(
        killedAt(mode, server, folder, "request:" + std::to_string(headStep - 1), false));
    {
        std::unique_ptr<QD_API> api = storeclient::connect(mode.qdtp, server.port());
        QD_API_remove_In in;
        in.objectIdentifier = "index.html";
        in.parentIdentifier = "/";  // the folder the upload put it in
        ASSERT_FALSE(api->remove(in).error.error());
        ASSERT_FALSE(interrupttest::readBack(*api).at("index.html").found);
    }
    mustRun("cd '" + folder + "/www' && rm index.html");
    {
        GroupRun rerun(rerunArguments(mode, server.port(), {}), folder);
        ASSERT_EQ(rerun.wait(), 0) << rerun.out() << rerun.err();
        const std::string all = rerun.out() + rerun.err();
        EXPECT_EQ(occurrences(all, kIncomplete), 0) << all;
        EXPECT_EQ(statistic(rerun.out(), "errors"), 0) << all;
        EXPECT_TRUE(records().empty());
    }
    treeBack(folder);
    GroupRun back(rerunArguments(mode, server.port(), {}), folder);
    ASSERT_EQ(back.wait(), 0) << back.out() << back.err();
    EXPECT_EQ(occurrences(back.out() + back.err(), "completing "), 0) << back.err();
    EXPECT_EQ(statistic(back.out(), "errors"), 0) << back.out();
    EXPECT_EQ(storeText(mode, server.port()), whole);
}

// Whether anything of a document is on the server, only the server tells.
// Killed where nothing is there (over the native protocol qdupload at the
// look-up its insertion makes first, qdwebload at the insertion itself;
// over QDTP at the insertion; each dropped unserved), or once its whole
// content is there (over the native protocol the content's transfer held
// before its answer; over QDTP the insertion carried out after the kill),
// and then the file unreadable, removed or a FIFO: no rerun says that the
// document is incomplete, an unreadable file or a FIFO is the file's own
// error, and the record ends; the server keeps what it held.
TEST_F(RecordWhole, ARerunSaysIncompleteOfNoDocumentTheServerHoldsNothingOfOrWhole) {
    const struct {
        const char* what;
        const char* change;
        bool unreadable;  // by its mode: run without reading past modes
        int errors;
    } changes[] = {
        {"its file made unreadable", "chmod 0 a.txt", true, 1},
        {"its file removed", "rm a.txt", false, 0},
        {"a FIFO in its place", "rm a.txt && mkfifo a.txt", false, 1},
    };
    bool noSetpriv = false;
    const std::vector<std::string> launcher = withoutReadingPastModes(noSetpriv);
    const std::string named = TestServer::hex("Name=a.txt\n");
    for (const Mode& mode : uploadmode::kModes) {
        const std::vector<std::string> log = referenceLog(mode, std::string("ref-") + mode.name);
        const int inserted = requestHolding(log, mode.qdtp ? "" : "32", named);
        ASSERT_GT(inserted, 2) << mode.name;
        for (const bool whole : {false, true}) {
            for (const auto& change : changes) {
                SCOPED_TRACE(std::string(mode.name) + (whole ? ", whole, " : ", nothing, ") +
                             change.what);
                // An archive's member is read whatever its mode, and is no
                // FIFO.
                if (mode.tar && change.change != std::string("rm a.txt")) continue;
                if (change.unreadable && noSetpriv) continue;
                const std::string folder = treeFolder(
                    std::string(mode.name) + (whole ? "-whole-" : "-nothing-") + change.what);
                TestServer server(uploadmode::serverArguments(mode));
                ASSERT_TRUE(server.ok());
                // Whole: held once the server has taken the content (the
                // first document's), before it answers; over QDTP the
                // insertion held as it arrived, carried out once the run is
                // killed.
                const std::string hold =
                    mode.qdtp ? "arrived:" + std::to_string(inserted)
                    : whole   ? std::string("upload:1")
                              : "request:" + std::to_string(mode.webload ? inserted : inserted - 1);
                ASSERT_NO_FATAL_FAILURE(killedAt(mode, server, folder, hold, !whole));
                {
                    std::unique_ptr<QD_API> api = storeclient::connect(mode.qdtp, server.port());
                    ASSERT_EQ(interrupttest::readBack(*api).at("a.txt").found, whole);
                    if (whole) {
                        ASSERT_EQ(storeclient::contentOf(*api, "a.txt"), "text\n");
                    }
                }
                mustRun("cd '" + folder + "/www' && " + change.change);
                archive(folder);
                std::vector<std::string> args =
                    change.unreadable ? launcher : std::vector<std::string>{};
                const std::vector<std::string> command = rerunArguments(mode, server.port(), {});
                args.insert(args.end(), command.begin(), command.end());
                for (const char* which : {"the rerun", "the run after it"}) {
                    SCOPED_TRACE(which);
                    GroupRun rerun(args, folder);
                    ASSERT_EQ(rerun.wait(), 0) << rerun.out() << rerun.err();
                    const std::string all = rerun.out() + rerun.err();
                    EXPECT_EQ(occurrences(all, kIncomplete), 0) << all;
                    EXPECT_EQ(occurrences(all, "completing "), 0) << all;
                    EXPECT_EQ(statistic(rerun.out(), "errors"), change.errors) << all;
                    // The file's own error, as for any file that cannot be
                    // read.
                    const std::string ownError =
                        mode.webload ? "; nothing is stored for it"
                                     : "The file cannot be read; nothing is stored for it";
                    EXPECT_EQ(occurrences(all, ownError) > 0, change.errors == 1) << all;
                    EXPECT_TRUE(records().empty());
                }
                std::unique_ptr<QD_API> api = storeclient::connect(mode.qdtp, server.port());
                EXPECT_EQ(interrupttest::readBack(*api).at("a.txt").found, whole);
                if (whole) {
                    EXPECT_EQ(storeclient::contentOf(*api, "a.txt"), "text\n");
                }
                mustRun("rm -rf '" + path("state") + "'");
            }
        }
    }
}

// A page killed among its anchors, then renamed on purpose: each rerun says
// once that it is incomplete and how to give it up; once big.html is
// removed from the server, the next run ends its record, without a line or
// an error, and so does the run after it.
TEST_F(RecordWhole, APageRenamedOnPurposeIsGivenUpByRemovingItFromTheServer) {
    for (const Mode& mode :
         {uploadmode::kQduploadNative, uploadmode::kQdwebloadDisk, uploadmode::kQdwebloadTar}) {
        SCOPED_TRACE(mode.name);
        const std::string folder = treeFolder(std::string("renamed-") + mode.name);
        TestServer server(
            uploadmode::serverArguments(mode, {"--hold", "insert:3:\"parameters\": \"Doc="}));
        ASSERT_TRUE(server.ok());
        {
            GroupRun run(uploadmode::programArguments(mode, server.port()), folder);
            ASSERT_TRUE(run.started());
            ASSERT_EQ(server.events("held").size(), 1u) << run.out() << run.err();
            ASSERT_TRUE(run.signal(SIGKILL));
            EXPECT_EQ(run.waitForItsSignal(), SIGKILL);
        }
        ASSERT_TRUE(server.release());
        ASSERT_TRUE(everyConnectionClosed(server));
        mustRun("cd '" + folder + "/www' && mv big.html moved.html");
        archive(folder);
        const std::vector<std::string> args = rerunArguments(mode, server.port(), {});
        {
            GroupRun rerun(args, folder);
            ASSERT_EQ(rerun.wait(), 0) << rerun.out() << rerun.err();
            const std::string all = rerun.out() + rerun.err();
            EXPECT_EQ(occurrences(rerun.err(),
                                  "big.html is incomplete on the server, as an earlier run left "
                                  "it, and its file is gone: its record is kept, and with the "
                                  "file back, the same command again with -exist (or -replace) "
                                  "completes it; to give it up, remove big.html from the server, "
                                  "and the next run ends its record\n"),
                      1)
                << all;
            EXPECT_EQ(statistic(rerun.out(), "errors"), 1) << all;
            EXPECT_EQ(records().size(), 1u);
        }
        {
            std::unique_ptr<QD_API> api = storeclient::connect(false, server.port());
            QD_API_remove_In in;
            in.objectIdentifier = "big.html";
            in.mode = 1;  // the object itself, not only its place in the folder
            ASSERT_FALSE(api->remove(in).error.error());
            ASSERT_FALSE(interrupttest::readBack(*api).at("big.html").found);
        }
        for (const char* which : {"the run after the removal", "the run after it"}) {
            SCOPED_TRACE(which);
            GroupRun rerun(args, folder);
            ASSERT_EQ(rerun.wait(), 0) << rerun.out() << rerun.err();
            const std::string all = rerun.out() + rerun.err();
            EXPECT_EQ(occurrences(all, kIncomplete), 0) << all;
            EXPECT_EQ(occurrences(all, "completing "), 0) << all;
            EXPECT_EQ(statistic(rerun.out(), "errors"), 0) << all;
            EXPECT_TRUE(records().empty());
        }
        mustRun("rm -rf '" + path("state") + "'");
    }
}

}  // namespace
