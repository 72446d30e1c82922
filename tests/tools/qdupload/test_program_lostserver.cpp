// A server lost at a point of the run, for every uploader and mode (qdupload
// over the native protocol and over QDTP, qdwebload from the disk and from a
// tar archive): the server closes (gone-after) or falls silent
// (silent-after, with a short idle limit) once it has answered N requests,
// N chosen from a run without a fault so that the loss comes at a
// collection, a document, an anchor of a page or the passes after the walk.
// Every run ends with the fatal error and 241, sends nothing after the loss,
// counts no error, and what was stored before is there when read back.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "api/cplusplus/odcsp/apiodcsp.h"
#include "api/qdtp/apiqdtp.h"
#include "support/peerprocess.h"
#include "tools/qdupload/programfixture.h"
#include "tools/upload/interruptedrun.h"
#include "tools/upload/uploadmode.h"

namespace {

using interrupttest::kBigLinks;
using interrupttest::pagesMissingAnchors;
using interrupttest::readBack;
using interrupttest::StoredObject;
using interrupttest::treeObjects;
using qduploadtest::QdUploadProgram;

using uploadmode::kModes;
using uploadmode::Mode;

// Where the loss comes: the request that carries it, found in the log of a
// run without a fault.
enum Point { kDocument, kContent, kCollection, kAnchor, kPasses };
const char* const kPointNames[] = {"the document a.txt", "the request after a.txt's insertion",
                                   "the collection sub", "an anchor of big.html",
                                   "the passes after the walk"};

struct Case {
    const Mode* mode;
    Point point;
    bool silent;  // silent-after, else gone-after
};

struct Outcome {
    std::unique_ptr<TestServer> server;
    int status = -1;
    std::string output;
    std::vector<std::string> log;
    std::map<std::string, StoredObject> stored;
    bool serverOk = false;
};

StoredObject storedObject(const Outcome& outcome, const std::string& name) {
    const auto found = outcome.stored.find(name);
    return found == outcome.stored.end() ? StoredObject() : found->second;
}

size_t countOf(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

std::vector<std::string> serverArguments(const Mode& mode, const std::string& fault) {
    if (fault.empty()) return uploadmode::serverArguments(mode);
    return uploadmode::serverArguments(mode, {"--fault", fault});
}

// Runs the mode's program in folder (which holds www and www.tar) against
// the server; both output streams together.
int runProgram(const Mode& mode, const TestServer& server, const std::string& folder,
               bool shortIdleLimit, std::string& output) {
    std::string command = "cd '" + folder + "' && " + (shortIdleLimit ? "QD_IDLE_TIMEOUT=1 " : "") +
                          "timeout -s KILL 120";
    for (const std::string& arg : uploadmode::programArguments(mode, server.port()))
        command += " '" + arg + "'";
    command += " < /dev/null > output.txt 2>&1; echo $? > status.txt";
    std::system(command.c_str());
    auto read = [&](const char* name) {
        std::ifstream in(folder + "/" + name, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    };
    output = read("output.txt");
    const std::string status = read("status.txt");
    return status.empty() ? -1 : std::atoi(status.c_str());
}

// Whether a log line carries the request that stores the object named so
// (native: the insert entry after its request; QDTP: the request itself).
bool stores(const Mode& mode, const std::string& line, const std::string& name) {
    if (mode.qdtp)
        return line.find("\"event\": \"request\"") != std::string::npos &&
               line.find(TestServer::hex("Name=" + name + "\n")) != std::string::npos;
    return line.find("\"event\": \"insert\"") != std::string::npos &&
           line.find("Name=" + name + "\\n") != std::string::npos;
}

bool isRequest(const std::string& line) {
    return line.find("\"event\": \"request\"") != std::string::npos;
}

// The number of the request (counted over the whole server, from 1) at
// which the point comes in a run without a fault.
int requestAt(const Mode& mode, const std::vector<std::string>& log, Point point) {
    int requests = 0, anchors = 0, last = 0;
    for (const std::string& line : log) {
        if (isRequest(line)) ++requests;
        const bool anchor = !mode.qdtp && line.find("\"event\": \"insert\"") != std::string::npos &&
                            line.find("\"parameters\": \"Doc=") != std::string::npos;
        anchors += anchor ? 1 : 0;
        bool object = anchor;
        for (const auto& one : treeObjects()) object = object || stores(mode, line, one.name);
        switch (point) {
            case kDocument:
                if (stores(mode, line, "a.txt")) return requests;
                break;
            case kContent:
                // After the native insertion come the requests that hand
                // the content over through the document cache.
                if (stores(mode, line, "a.txt")) return requests + 1;
                break;
            case kCollection:
                if (stores(mode, line, "sub")) return requests;
                break;
            case kAnchor:
                // Over QDTP the server makes the anchors of the page it takes.
                if (mode.qdtp ? stores(mode, line, "big.html") : anchors == kBigLinks / 2)
                    return requests;
                break;
            case kPasses:
                if (object) last = requests;
                break;
        }
    }
    // The first request after the walk's last object, when the run made one.
    return point == kPasses && last > 0 && last < requests ? last + 1 : -1;
}

class LostServer : public QdUploadProgram {
  protected:
    void SetUp() override {
        QdUploadProgram::SetUp();
        signal(SIGPIPE, SIG_IGN);
        unsetenv("QD_IDLE_TIMEOUT");
    }

    // A folder of its own for one run, with the tree: the interrupt tests'
    // tree and a link to a file, which makes the passes add a name.
    std::string treeFolder(const std::string& name) {
        makeDir(name);
        const std::string folder = path(name);
        interrupttest::writeTree(folder + "/www");
        mustRun("cd '" + folder + "/www' && ln -s a.txt link.txt && tar -cf ../www.tar .");
        return folder;
    }

    static std::map<std::string, StoredObject> storedIn(const Mode& mode,
                                                        const TestServer& server) {
        std::unique_ptr<QD_API> api;
        if (mode.qdtp)
            api.reset(new QD_API_QDTP("127.0.0.1", server.port()));
        else
            api.reset(new QD_API_ODCSP("127.0.0.1", server.port()));
        return readBack(*api);
    }

    // The server of a case, losing itself after that many answers.
    static void serve(const Case& c, int answered, Outcome& outcome) {
        outcome.server.reset(new TestServer(serverArguments(
            *c.mode, (c.silent ? "silent-after=" : "gone-after=") + std::to_string(answered))));
        outcome.serverOk = outcome.server->ok();
    }
    // The run against it (on a thread of its own: nothing of the client
    // library is used).
    static void lose(const Case& c, const std::string& folder, Outcome& outcome) {
        if (!outcome.serverOk) return;
        outcome.status = runProgram(*c.mode, *outcome.server, folder, c.silent, outcome.output);
        outcome.log = outcome.server->lines();
    }
    // What the store holds once the server is healed (on the test's thread:
    // the client library has one dispatcher).
    static void readStore(const Case& c, Outcome& outcome) {
        if (outcome.serverOk && outcome.server->heal())
            outcome.stored = storedIn(*c.mode, *outcome.server);
    }
};

// The runs side by side, a few at a time: each case takes a second or two,
// most of it the idle limit or the sanitizers' start.
void inParallel(const std::vector<std::function<void()>>& jobs, size_t width = 6) {
    for (size_t first = 0; first < jobs.size(); first += width) {
        std::vector<std::thread> threads;
        for (size_t i = first; i < jobs.size() && i < first + width; ++i)
            threads.emplace_back(jobs[i]);
        for (std::thread& thread : threads) thread.join();
    }
}

TEST_F(LostServer, EndsEveryRunWithTheFatalErrorAndSendsNothingMore) {
    // The points of each mode, from a run without a fault.
    std::map<const Mode*, std::vector<std::string>> reference;
    for (const Mode& mode : kModes) {
        TestServer server(serverArguments(mode, ""));
        ASSERT_TRUE(server.ok());
        std::string output;
        ASSERT_EQ(
            runProgram(mode, server, treeFolder(std::string("ref-") + mode.name), false, output), 0)
            << mode.name << "\n"
            << output;
        reference[&mode] = server.lines();
    }

    std::vector<Case> cases;
    for (const Mode& mode : kModes)
        for (Point point : {kDocument, kContent, kCollection, kAnchor, kPasses})
            for (bool silent : {false, true})
                if (point != kContent || !mode.qdtp) cases.push_back({&mode, point, silent});
    std::vector<int> answered(cases.size());
    std::vector<std::string> folders(cases.size());
    std::vector<Outcome> outcomes(cases.size());
    std::vector<std::function<void()>> jobs;
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const int at = requestAt(*c.mode, reference[c.mode], c.point);
        ASSERT_GT(at, 1) << c.mode->name << ": " << kPointNames[c.point];
        answered[i] = at - 1;
        folders[i] = treeFolder("case" + std::to_string(i));
        serve(c, answered[i], outcomes[i]);
        jobs.push_back([&, i] { lose(cases[i], folders[i], outcomes[i]); });
    }
    inParallel(jobs);
    for (size_t i = 0; i < cases.size(); ++i) readStore(cases[i], outcomes[i]);

    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const Outcome& o = outcomes[i];
        SCOPED_TRACE(std::string(c.mode->name) + ", " + (c.silent ? "silent" : "gone") + " at " +
                     kPointNames[c.point] + " (after " + std::to_string(answered[i]) +
                     " requests)");
        ASSERT_TRUE(o.serverOk);
        EXPECT_EQ(o.status, 241) << o.output;
        EXPECT_EQ(countOf(o.output, ". Fatal error: "), 1u) << o.output;
        // Nothing the server refused: no error line, no question.
        EXPECT_EQ(countOf("\n" + o.output, "\nError: "), 0u) << o.output;
        EXPECT_EQ(o.output.find("gnore or"), std::string::npos) << o.output;

        // Nothing was sent after the request that found the server lost:
        // no request, no new connection.
        size_t fault = 0;
        while (fault < o.log.size() &&
               o.log[fault].find("\"event\": \"fault\"") == std::string::npos)
            ++fault;
        ASSERT_LT(fault, o.log.size()) << "the fault never came";
        std::string later;
        for (size_t l = fault + 1; l < o.log.size(); ++l)
            if (isRequest(o.log[l]) ||
                o.log[l].find("\"event\": \"accepted\"") != std::string::npos)
                later += o.log[l].substr(0, 200) + "\n";
        EXPECT_EQ(later, "");

        // What was stored before the loss is there; a page is whole unless
        // the loss came among its anchors.
        for (const auto& object : treeObjects()) {
            bool before = false;
            for (size_t l = 0; l < fault; ++l)
                before = before || stores(*c.mode, o.log[l], object.name);
            if (before) {
                EXPECT_TRUE(storedObject(o, object.name).found) << object.name;
            }
        }
        // Over QDTP the server makes a page's anchors, which the test
        // server does not: there only the objects are read back.
        if (c.mode->qdtp) continue;
        if (c.point == kAnchor) {
            EXPECT_LT(storedObject(o, "big.html").anchors, kBigLinks);
        } else {
            EXPECT_EQ(pagesMissingAnchors(o.stored), "");
        }
    }
}

}  // namespace
