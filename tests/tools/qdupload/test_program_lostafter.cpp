// The server lost at each request that follows a page's content over the
// native protocol: the head step that makes sub/index.html its folder's head
// (the look-up of the page, the id mapping and version query of its
// replacement, the change, the read-back) and the passes after the walk
// (a name added, a document linked). Each run ends with the fatal error and
// 241; a loss in the head step names the page as left incomplete and keeps
// its record; the rerun with -exist ends 0 without an error (completing the
// page where it was named), and the store then equals an uninterrupted
// upload's, the page's presentation hints with it.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "api/cplusplus/public/qd_api.h"
#include "support/peerprocess.h"
#include "tools/qdupload/programfixture.h"
#include "tools/upload/storeclient.h"
#include "tools/upload/uploadmode.h"

namespace {

using qduploadtest::QdUploadProgram;
using uploadmode::kQduploadNative;

const char* const kHead = "sub/index.html";
const char* const kNames[] = {"a.txt", "p.html", "sub", "sub/index.html", "link.txt"};

size_t countOf(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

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
// anchors' targets and content.
std::string storeText(int port) {
    const std::unique_ptr<QD_API> api = storeclient::connect(false, port);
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

struct RunOutcome {
    int status = -1;
    std::string output;
};

// One run of the tree in folder (its own state folder there), both output
// streams together.
RunOutcome upload(const std::string& folder, int port, const std::string& option) {
    std::string command =
        "cd '" + folder + "' && XDG_STATE_HOME='" + folder + "/state' timeout -s KILL 60";
    for (const std::string& arg : uploadmode::programArguments(kQduploadNative, port))
        command += " '" + arg + "'";
    command += " " + option + " < /dev/null > output.txt 2>&1; echo $? > status.txt";
    std::system(command.c_str());
    RunOutcome run;
    run.output = readFile(folder + "/output.txt");
    const std::string status = readFile(folder + "/status.txt");
    run.status = status.empty() ? -1 : std::atoi(status.c_str());
    return run;
}

struct Case {
    int request;    // the request (counted over the server, from 1) the server is lost at
    bool headStep;  // at or before the change that makes the page its folder's head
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

    // A folder with the tree: two pages with a link each, one of them its
    // folder's head, and a link to a document, which the passes add as a
    // name.
    std::string treeFolder(const std::string& name) {
        makeDir(name);
        makeDir(name + "/www");
        makeDir(name + "/www/sub");
        writeFile(name + "/www/a.txt", "text\n");
        writeFile(name + "/www/p.html", "<html><body><a href=\"a.txt\">a</a></body></html>\n");
        writeFile(name + "/www/sub/index.html",
                  "<html><title>Head</title><body><a href=\"../a.txt\">a</a></body></html>\n");
        mustRun("cd '" + path(name) + "/www' && ln -s a.txt link.txt");
        return path(name);
    }
};

TEST_F(LostAfterContent, EveryRequestAfterThePagesContentEndsTheRunAndTheRerunCompletesIt) {
    // The requests after the head page's content, from a run without a fault.
    std::vector<std::string> log;
    std::string reference;
    {
        TestServer server(uploadmode::serverArguments(kQduploadNative));
        ASSERT_TRUE(server.ok());
        const RunOutcome run = upload(treeFolder("reference"), server.port(), "");
        ASSERT_EQ(run.status, 0) << run.output;
        ASSERT_NE(run.output.find("HTML document is FullCollectionHead"), std::string::npos);
        log = server.lines();
        reference = storeText(server.port());
    }
    ASSERT_NE(reference.find("sub/index.html: sub/index.html\n hints FullCollectionHead\n"),
              std::string::npos)
        << reference;
    int requests = 0, afterContent = 0, change = 0;
    bool page = false;
    for (const std::string& line : log) {
        if (isRequest(line)) ++requests;
        // The page's one anchor goes in just before its head step.
        const bool insert = line.find("\"event\": \"insert\"") != std::string::npos;
        if (insert && line.find("Name=sub/index.html\\n") != std::string::npos) page = true;
        if (insert && page && afterContent == 0 &&
            line.find("\"parameters\": \"Doc=") != std::string::npos)
            afterContent = requests + 1;
        if (line.find("\"event\": \"change\"") != std::string::npos &&
            line.find("FullCollectionHead") != std::string::npos)
            change = requests;
    }
    ASSERT_GT(afterContent, 1);
    ASSERT_GT(change, afterContent);
    ASSERT_GT(requests, change);

    std::vector<Case> cases(size_t(requests - afterContent + 1));
    for (size_t i = 0; i < cases.size(); ++i) {
        Case& c = cases[i];
        c.request = afterContent + int(i);
        c.headStep = c.request <= change;
        c.folder = treeFolder("case" + std::to_string(c.request));
        c.server.reset(new TestServer(uploadmode::serverArguments(
            kQduploadNative, {"--fault", "gone-after=" + std::to_string(c.request - 1)})));
        ASSERT_TRUE(c.server->ok());
    }
    // The lost runs side by side, a few at a time.
    for (size_t first = 0; first < cases.size(); first += 6) {
        std::vector<std::thread> threads;
        for (size_t i = first; i < cases.size() && i < first + 6; ++i)
            threads.emplace_back([&cases, i] {
                Case& c = cases[i];
                c.lost = upload(c.folder, c.server->port(), "");
                c.records = uploadmode::recordFilesIn(c.folder + "/state/qd-uploads");
            });
        for (std::thread& thread : threads) thread.join();
    }
    for (Case& c : cases) {
        if (!c.server->heal()) continue;
        c.rerun = upload(c.folder, c.server->port(), "-exist");
        c.store = storeText(c.server->port());
    }

    const std::string incomplete = std::string("; ") + kHead +
                                   " is left incomplete; the same command again with -exist "
                                   "completes it\n";
    for (const Case& c : cases) {
        SCOPED_TRACE("lost at request " + std::to_string(c.request) +
                     (c.headStep ? " (the head step)" : " (after it)"));
        EXPECT_EQ(c.lost.status, 241) << c.lost.output;
        EXPECT_EQ(countOf(c.lost.output, ". Fatal error: "), 1u) << c.lost.output;
        EXPECT_EQ(countOf("\n" + c.lost.output, "\nError: "), 0u) << c.lost.output;
        if (c.headStep) {
            EXPECT_NE(c.lost.output.find(incomplete), std::string::npos) << c.lost.output;
            EXPECT_EQ(c.records.size(), 1u);
            EXPECT_NE(c.rerun.output.find(std::string("completing ") + kHead +
                                          ", left incomplete by an earlier run\n"),
                      std::string::npos)
                << c.rerun.output;
        }
        EXPECT_EQ(c.rerun.status, 0) << c.rerun.output;
        EXPECT_EQ(c.rerun.output.find("rror:"), std::string::npos) << c.rerun.output;
        EXPECT_EQ(uploadmode::recordFilesIn(c.folder + "/state/qd-uploads").size(), 0u);
        EXPECT_EQ(c.store, reference);
    }
}

}  // namespace
