// The server lost at each request that follows a page's content, for every
// uploader and mode (qdupload over the native protocol and over QDTP,
// qdwebload from the disk and from a tar archive): the head step that makes
// sub/index.html its folder's head (the look-up of the page, the lock or the
// id mapping and version query of its replacement, the change, the unlock or
// the read-back) and the passes after the walk (a name added, a document
// linked). The server closes at the request (gone-after), or in the head
// step also falls silent (silent-after, with a short idle limit). Each run
// ends with the fatal error and 241; a loss in the head step names the page
// as left incomplete and keeps its record; the rerun with -exist ends 0
// without an error (completing the page where it was named), and the store
// then equals an uninterrupted upload's, the page's presentation hints with
// it.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "api/cplusplus/public/qd_api.h"
#include "support/peerprocess.h"
#include "tools/qdupload/programfixture.h"
#include "tools/upload/interruptedrun.h"
#include "tools/upload/storeclient.h"
#include "tools/upload/uploadmode.h"

namespace {

using interrupttest::occurrences;
using qduploadtest::QdUploadProgram;
using uploadmode::kModes;
using uploadmode::Mode;

const char* const kHead = "sub/index.html";
const char* const kNames[] = {"a.txt", "p.html", "sub", "sub/index.html", "link.txt"};

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool isRequest(const std::string& line) {
    return line.find("\"event\": \"request\"") != std::string::npos;
}

// What the store holds of the tree, as text: per name its names, hints,
// anchors and content.
std::string storeText(const Mode& mode, int port) {
    const std::unique_ptr<QD_API> api = storeclient::connect(mode.qdtp, port);
    std::string text;
    for (const char* name : kNames) {
        text += std::string(name) + ": " + storeclient::valuesOf(*api, name, "Name") + " hints " +
                storeclient::valuesOf(*api, name, "PresentationHints");
        QD_API_srcAnchors_In anchors;
        anchors.objectIdentifier = name;
        const QD_API_srcAnchors_Out out = api->srcAnchors(anchors);
        text += " anchors " + std::to_string(out.error.error() ? -1 : out.objects.count());
        text += " content " + storeclient::contentOf(*api, name) + "\n";
    }
    return text;
}

// Where the head step lies in the log of a run without a fault: the first
// request after the page's content, and its last request (the change, or in
// qdwebload the unlock after it); 0 where not found.
struct HeadStep {
    int first = 0;
    int last = 0;
    int requests = 0;  // of the whole run
};

HeadStep headStepIn(const Mode& mode, const std::vector<std::string>& log) {
    HeadStep step;
    bool page = false;
    for (const std::string& line : log) {
        if (isRequest(line)) ++step.requests;
        if (mode.qdtp) {
            // The page and its links go in one request.
            if (isRequest(line) && line.find("QD_API_QDTP_INSERT") != std::string::npos &&
                line.find(TestServer::hex(std::string("Name=") + kHead + "\n")) !=
                    std::string::npos)
                step.first = step.requests + 1;
            if (isRequest(line) &&
                line.find(TestServer::hex("FullCollectionHead")) != std::string::npos)
                step.last = step.requests;
            continue;
        }
        // The page's one anchor goes in just before its head step.
        const bool insert = line.find("\"event\": \"insert\"") != std::string::npos;
        if (insert && line.find(std::string("Name=") + kHead + "\\n") != std::string::npos)
            page = true;
        if (insert && page && step.first == 0 &&
            line.find("\"parameters\": \"Doc=") != std::string::npos)
            step.first = step.requests + 1;
        if (line.find("\"event\": \"change\"") != std::string::npos &&
            line.find("FullCollectionHead") != std::string::npos)
            step.last = step.requests + (mode.webload ? 1 : 0);
    }
    return step;
}

struct RunOutcome {
    int status = -1;
    std::string output;
};

// One run of the tree in folder (its own state folder there), both output
// streams together; with a short idle limit, a silent server is given up
// after a second.
RunOutcome upload(const Mode& mode, const std::string& folder, int port, const std::string& option,
                  bool shortIdleLimit = false) {
    std::string command = "cd '" + folder + "' && XDG_STATE_HOME='" + folder + "/state' " +
                          (shortIdleLimit ? "QD_IDLE_TIMEOUT=1 " : "") + "timeout -s KILL 60";
    for (const std::string& arg : uploadmode::programArguments(mode, port))
        command += " '" + arg + "'";
    command += " " + option + " < /dev/null > output.txt 2>&1; echo $? > status.txt";
    std::system(command.c_str());
    RunOutcome run;
    run.output = readFile(folder + "/output.txt");
    const std::string status = readFile(folder + "/status.txt");
    run.status = status.empty() ? -1 : std::atoi(status.c_str());
    return run;
}

// Does the runs of every case, six cases at a time side by side.
template <typename Case, typename Runs>
void sideBySide(std::vector<Case>& cases, const Runs& runs) {
    for (size_t first = 0; first < cases.size(); first += 6) {
        std::vector<std::thread> threads;
        for (size_t i = first; i < cases.size() && i < first + 6; ++i)
            threads.emplace_back([&cases, &runs, i] { runs(cases[i]); });
        for (std::thread& thread : threads) thread.join();
    }
}

// The run the server was lost in ended with 241 and the one fatal error,
// no other error line before it.
void expectEndedByTheLoss(const RunOutcome& lost) {
    EXPECT_EQ(lost.status, 241) << lost.output;
    EXPECT_EQ(occurrences(lost.output, ". Fatal error: "), 1) << lost.output;
    EXPECT_EQ(occurrences("\n" + lost.output, "\nError: "), 0) << lost.output;
}

// The rerun in folder ended 0 without an error and left no record, and the
// store it left equals the uninterrupted run's.
void expectRerunCompleted(const RunOutcome& rerun, const std::string& folder,
                          const std::string& store, const std::string& reference) {
    EXPECT_EQ(rerun.status, 0) << rerun.output;
    EXPECT_EQ(rerun.output.find("rror:"), std::string::npos) << rerun.output;
    EXPECT_EQ(uploadmode::recordFilesIn(folder + "/state/qd-uploads").size(), 0u);
    EXPECT_EQ(store, reference);
}

struct Case {
    const Mode* mode;
    int request;    // the request (counted over the server, from 1) the server is lost at
    bool headStep;  // within the head step
    bool silent;    // the server falls silent (silent-after), else it closes (gone-after)
    std::string folder;
    std::unique_ptr<TestServer> server;
    RunOutcome lost, rerun;
    std::vector<std::string> records;
    std::string store;
};

class LostAfterContent : public QdUploadProgram {
  protected:
    void SetUp() override {
        QdUploadProgram::SetUp();
        signal(SIGPIPE, SIG_IGN);
        unsetenv("QD_IDLE_TIMEOUT");
    }

    // A folder with the tree (www and www.tar): two pages with a link each,
    // one of them its folder's head, and a link to a document, which the
    // passes add as a name.
    std::string treeFolder(const std::string& name) {
        makeDir(name);
        makeDir(name + "/www");
        makeDir(name + "/www/sub");
        writeFile(name + "/www/a.txt", "text\n");
        writeFile(name + "/www/p.html", "<html><body><a href=\"a.txt\">a</a></body></html>\n");
        writeFile(name + "/www/sub/index.html",
                  "<html><title>Head</title><body><a href=\"../a.txt\">a</a></body></html>\n");
        mustRun("cd '" + path(name) + "/www' && ln -s a.txt link.txt && tar -cf ../www.tar .");
        return path(name);
    }

    // The cases of a mode, from its run without a fault: each request from
    // the head step on; the store that run left.
    void casesOf(const Mode& mode, std::vector<Case>& cases, std::string& reference) {
        std::vector<std::string> log;
        {
            TestServer server(uploadmode::serverArguments(mode));
            ASSERT_TRUE(server.ok());
            const RunOutcome run =
                upload(mode, treeFolder(std::string("reference ") + mode.name), server.port(), "");
            ASSERT_EQ(run.status, 0) << run.output;
            ASSERT_NE(run.output.find("HTML document is FullCollectionHead"), std::string::npos)
                << run.output;
            log = server.lines();
            reference = storeText(mode, server.port());
        }
        if (!mode.qdtp) {
            ASSERT_NE(
                reference.find(std::string(kHead) + ": " + kHead + "\n hints FullCollectionHead\n"),
                std::string::npos)
                << reference;
        }
        const HeadStep step = headStepIn(mode, log);
        ASSERT_GT(step.first, 1);
        ASSERT_GE(step.last, step.first);
        ASSERT_GT(step.requests, step.last);
        // Closed at every request; silent, which costs the idle limit, in
        // the head step.
        for (int request = step.first; request <= step.requests; ++request) {
            for (bool silent : {false, true}) {
                if (silent && request > step.last) continue;
                cases.emplace_back();
                Case& c = cases.back();
                c.mode = &mode;
                c.request = request;
                c.headStep = request <= step.last;
                c.silent = silent;
                const std::string fault = silent ? "silent-after=" : "gone-after=";
                c.folder =
                    treeFolder(std::string(mode.name) + " " + fault + std::to_string(request - 1));
                c.server.reset(new TestServer(uploadmode::serverArguments(
                    mode, {"--fault", fault + std::to_string(request - 1)})));
                ASSERT_TRUE(c.server->ok());
            }
        }
    }
};

TEST_F(LostAfterContent, EveryRequestAfterAPagesContentEndsTheRunAndTheRerunCompletesIt) {
    std::vector<Case> cases;
    std::string references[4];
    for (size_t m = 0; m < 4; ++m) casesOf(kModes[m], cases, references[m]);
    if (HasFatalFailure()) return;

    // The lost runs side by side, a few at a time.
    sideBySide(cases, [](Case& c) {
        c.lost = upload(*c.mode, c.folder, c.server->port(), "", c.silent);
        c.records = uploadmode::recordFilesIn(c.folder + "/state/qd-uploads");
    });
    for (Case& c : cases) {
        if (!c.server->heal()) continue;
        c.rerun = upload(*c.mode, c.folder, c.server->port(), "-exist");
        c.store = storeText(*c.mode, c.server->port());
    }

    const std::string completes = "; the same command again with -exist completes it\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode->name) + (c.silent ? ", silent" : ", closed") +
                     " at request " + std::to_string(c.request) +
                     (c.headStep ? " (the head step)" : " (the passes)"));
        expectEndedByTheLoss(c.lost);
        if (c.headStep) {
            // Over QDTP the reply that would tell never came.
            const bool named =
                c.lost.output.find(std::string("; ") + kHead + " is left incomplete" + completes) !=
                    std::string::npos ||
                (c.mode->qdtp &&
                 c.lost.output.find(std::string("; ") + kHead + " may be left incomplete" +
                                    completes) != std::string::npos);
            EXPECT_TRUE(named) << c.lost.output;
            EXPECT_EQ(c.records.size(), 1u);
            EXPECT_NE(c.rerun.output.find(std::string("completing ") + kHead +
                                          ", left incomplete by an earlier run\n"),
                      std::string::npos)
                << c.rerun.output;
        }
        expectRerunCompleted(c.rerun, c.folder, c.store, references[c.mode - kModes]);
    }
}

// The name a fatal error gives as left incomplete ("...; NAME is left
// incomplete; the same command again with -exist completes it"), or "".
std::string leftIncompleteIn(const std::string& output) {
    // A -replace run's line names the same command again, without -exist.
    const std::string tail = " is left incomplete; the same command again ";
    const size_t end = output.find(tail);
    if (end == std::string::npos) return "";
    const size_t begin = output.rfind("; ", end);
    return begin == std::string::npos ? "" : output.substr(begin + 2, end - begin - 2);
}

// A -replace run of the stored tree, the server lost at each unlock that
// ends an object's replacement or its head step (qdwebload locks every
// object it replaces; qdupload a page): the fatal error names the object as
// left incomplete and its record is kept, and the rerun (-replace again) gives
// the lock back, completes the object and leaves the store as an
// uninterrupted -replace does.
TEST_F(LostAfterContent, AReplaceLostAtAnUnlockLeavesItsObjectToTheRerun) {
    struct UnlockCase {
        const Mode* mode;
        int request;  // over the server, the first upload's requests first
        std::string folder;
        std::unique_ptr<TestServer> server;
        RunOutcome first, lost, rerun;
        std::vector<std::string> records;
        std::string store;
    };
    const Mode* modes[] = {&kModes[0], &kModes[2], &kModes[3]};
    std::vector<UnlockCase> cases;
    std::string references[4];
    for (const Mode* mode : modes) {
        TestServer server(uploadmode::serverArguments(*mode));
        ASSERT_TRUE(server.ok());
        const std::string folder = treeFolder(std::string("replaced ") + mode->name);
        ASSERT_EQ(upload(*mode, folder, server.port(), "").status, 0);
        const size_t stored = server.lines().size();
        int requests = 0;
        for (size_t l = 0; l < stored; ++l) requests += isRequest(server.lines()[l]) ? 1 : 0;
        const RunOutcome replaced = upload(*mode, folder, server.port(), "-replace");
        ASSERT_EQ(replaced.status, 0) << replaced.output;
        references[mode - kModes] = storeText(*mode, server.port());
        const std::vector<std::string> log = server.lines();
        int unlocks = 0;
        for (size_t l = stored; l < log.size(); ++l) {
            if (!isRequest(log[l])) continue;
            ++requests;
            if (log[l].find("\"type\": 30}") == std::string::npos) continue;
            ++unlocks;
            cases.emplace_back();
            UnlockCase& c = cases.back();
            c.mode = mode;
            c.request = requests;
            c.folder = treeFolder(std::string(mode->name) + " unlock " + std::to_string(requests));
            c.server.reset(new TestServer(uploadmode::serverArguments(
                *mode, {"--fault", "gone-after=" + std::to_string(requests - 1)})));
            ASSERT_TRUE(c.server->ok());
        }
        // Each page, document and collection, and the head step's.
        EXPECT_GE(unlocks, mode->webload ? 5 : 2) << mode->name;
    }

    sideBySide(cases, [](UnlockCase& c) {
        c.first = upload(*c.mode, c.folder, c.server->port(), "");
        c.lost = upload(*c.mode, c.folder, c.server->port(), "-replace");
        c.records = uploadmode::recordFilesIn(c.folder + "/state/qd-uploads");
    });
    for (UnlockCase& c : cases) {
        if (!c.server->heal()) continue;
        // As the lost run's line says: the same command again.
        c.rerun = upload(*c.mode, c.folder, c.server->port(), "-replace");
        c.store = storeText(*c.mode, c.server->port());
    }

    for (const UnlockCase& c : cases) {
        SCOPED_TRACE(std::string(c.mode->name) + ", lost at request " + std::to_string(c.request));
        EXPECT_EQ(c.first.status, 0) << c.first.output;
        expectEndedByTheLoss(c.lost);
        const std::string name = leftIncompleteIn(c.lost.output);
        EXPECT_NE(name, "") << c.lost.output;
        EXPECT_EQ(c.records.size(), 1u);
        EXPECT_NE(
            c.rerun.output.find("completing " + name + ", left incomplete by an earlier run\n"),
            std::string::npos)
            << c.rerun.output;
        expectRerunCompleted(c.rerun, c.folder, c.store, references[c.mode - kModes]);
    }
}

}  // namespace
