// qdupload over QDTP against a server whose reply breaks off inside its
// body: the head arrives whole, then the server closes the connection,
// resets it, or stays silent past the idle limit. Whichever reply it is (a
// look-up, an insertion, the last reply of the run), the run ends there as
// one whose server is lost: status 241, one fatal error that says what
// happened, no question, no counted error, nothing sent after; what the
// server stored before is there when read back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "api/qdtp/apiqdtp.h"
#include "support/peerprocess.h"
#include "tools/qdupload/programfixture.h"

namespace {

using qduploadtest::QdUploadProgram;

// The tree's objects by their names on the server.
const char* const kObjects[] = {"a.txt", "sub", "sub/b.txt"};
// The idle limit of the stalled runs, in seconds.
const int kIdleLimit = 2;

size_t countOf(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

bool isRequest(const std::string& line) {
    return line.find("\"event\": \"request\"") != std::string::npos;
}

// Whether the logged request carries that text among its objects.
bool carries(const std::string& line, const std::string& text) {
    return isRequest(line) && line.find(TestServer::hex(text)) != std::string::npos;
}

// The replies of a run without a fault, numbered from 1 as the server counts
// them: which look-up or insertion each answers.
struct Reference {
    std::vector<std::string> requests;
    // The number of the request that inserts each object.
    std::map<std::string, int> insertedAt;
    int parentLookUpOfB = -1;  // the last look-up of "sub" before sub/b.txt's own
    int lookUpOfB = -1;        // the look-up of sub/b.txt itself
    int last = -1;
};

Reference referenceOf(const std::vector<std::string>& log) {
    Reference reference;
    for (const std::string& line : log) {
        if (!isRequest(line)) continue;
        reference.requests.push_back(line);
        const int number = int(reference.requests.size());
        for (const char* name : kObjects)
            if (carries(line, "QD_API_QDTP_INSERT") &&
                carries(line, std::string("Name=") + name + "\n"))
                reference.insertedAt[name] = number;
        if (carries(line, "QD_API_QDTP_OBJECT") && carries(line, "String\nsub\n\n") &&
            reference.insertedAt.count("sub") > 0)
            reference.parentLookUpOfB = number;
        if (carries(line, "QD_API_QDTP_OBJECT") && carries(line, "String\nsub/b.txt\n\n"))
            reference.lookUpOfB = number;
    }
    reference.last = int(reference.requests.size());
    return reference;
}

enum Break { kClose, kReset, kStall };
const char* const kFaultNames[] = {"cut-body", "reset-body", "stall-body"};

struct Case {
    int reply;  // the broken reply's number
    const char* which;
    int bodyBytes;  // sent of its body before the break
    Break how;
};

struct Outcome {
    std::unique_ptr<TestServer> server;
    std::string folder;
    int status = -1;
    std::string output;
    std::vector<std::string> log;
    std::map<std::string, bool> stored;
};

class QdtpBrokenReply : public QdUploadProgram {
  protected:
    void SetUp() override {
        QdUploadProgram::SetUp();
        unsetenv("QD_IDLE_TIMEOUT");
    }

    std::string treeFolder(const std::string& name) {
        makeDir(name);
        makeDir(name + "/www");
        makeDir(name + "/www/sub");
        writeFile(name + "/www/a.txt", "text a\n");
        writeFile(name + "/www/sub/b.txt", "text b\n");
        return path(name);
    }

    // One run in folder against the server (both output streams together).
    static int upload(const TestServer& server, const std::string& folder, std::string& output,
                      const std::string& more = "") {
        const std::string command =
            "cd '" + folder + "' && QD_IDLE_TIMEOUT=" + std::to_string(kIdleLimit) +
            " timeout -s KILL 120 '" + qduploadtest::kProgram + "' -qdtp -qdport " +
            std::to_string(server.port()) + " -statistics -basedir www" + more +
            " < /dev/null > output.txt 2>&1;"
            " echo $? > status.txt";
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

    static std::map<std::string, bool> storedIn(const TestServer& server) {
        QD_API_QDTP api("127.0.0.1", server.port());
        std::map<std::string, bool> stored;
        for (const char* name : kObjects) {
            QD_API_object_In find;
            find.objectIdentifier = name;
            stored[name] = !api.object(find).error.error();
        }
        return stored;
    }
};

TEST_F(QdtpBrokenReply, EndsTheRunAsALostServerWhicheverReplyBreaks) {
    Reference reference;
    {
        TestServer server({"qdtp", "--shared-store"});
        ASSERT_TRUE(server.ok());
        std::string output;
        ASSERT_EQ(upload(server, treeFolder("reference"), output), 0) << output;
        reference = referenceOf(server.lines());
    }
    ASSERT_EQ(reference.insertedAt.size(), 3u);
    ASSERT_GT(reference.parentLookUpOfB, reference.insertedAt["sub"]);
    ASSERT_LT(reference.parentLookUpOfB, reference.lookUpOfB);
    ASSERT_LT(reference.lookUpOfB, reference.insertedAt["sub/b.txt"]);
    ASSERT_EQ(reference.last, reference.insertedAt["sub/b.txt"]);

    std::vector<Case> cases;
    const std::pair<int, const char*> replies[] = {
        {reference.insertedAt["a.txt"], "a.txt's insertion"},
        {reference.parentLookUpOfB, "the look-up of sub/b.txt's folder"},
        {reference.lookUpOfB, "the look-up of sub/b.txt"},
        {reference.last, "the last reply"}};
    for (const auto& reply : replies)
        // In the reply's header block, and in its result objects.
        for (int bodyBytes : {10, 120})
            for (Break how : {kClose, kReset, kStall})
                cases.push_back({reply.first, reply.second, bodyBytes, how});

    std::vector<Outcome> outcomes(cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        outcomes[i].folder = treeFolder("case" + std::to_string(i));
        outcomes[i].server.reset(
            new TestServer({"qdtp", "--shared-store", "--fault",
                            std::string(kFaultNames[c.how]) + "=" + std::to_string(c.reply) + ":" +
                                std::to_string(c.bodyBytes)}));
        ASSERT_TRUE(outcomes[i].server->ok());
    }
    // A few runs at a time, each on a thread of its own; the client library
    // is used on the test's thread only, for the read-backs.
    auto inParallel = [&outcomes](const std::function<void(Outcome&)>& job) {
        const size_t width = 6;
        for (size_t first = 0; first < outcomes.size(); first += width) {
            std::vector<std::thread> threads;
            for (size_t i = first; i < outcomes.size() && i < first + width; ++i)
                threads.emplace_back([&job, &outcomes, i] { job(outcomes[i]); });
            for (std::thread& thread : threads) thread.join();
        }
    };
    inParallel([](Outcome& o) {
        o.status = upload(*o.server, o.folder, o.output);
        o.log = o.server->lines();
    });

    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        Outcome& o = outcomes[i];
        SCOPED_TRACE(std::string(kFaultNames[c.how]) + " in " + c.which + " (reply " +
                     std::to_string(c.reply) + ") after " + std::to_string(c.bodyBytes) +
                     " body bytes");
        EXPECT_EQ(o.status, 241) << o.output;
        EXPECT_EQ(countOf(o.output, ". Fatal error: "), 1u) << o.output;
        EXPECT_EQ(countOf(o.output, "Fatal"), 1u) << o.output;
        const std::string said[] = {
            "Fatal error: The HTTP reply broke off before its end: the server at localhost "
            "port " +
                std::to_string(o.server->port()) + " closed the connection after " +
                std::to_string(c.bodyBytes) + " of ",
            "Fatal error: The HTTP reply broke off before its end: Connection reset by peer, "
            "after " +
                std::to_string(c.bodyBytes) + " of ",
            "Fatal error: The server's reply timed out: nothing came for " +
                std::to_string(kIdleLimit) + " s (QD_IDLE_TIMEOUT) after " +
                std::to_string(c.bodyBytes) + " of "};
        EXPECT_EQ(countOf(o.output, said[c.how]), 1u) << o.output;
        // No question, no error of an object, no statistics of a run that
        // went on, no parent taken for missing.
        EXPECT_EQ(o.output.find("gnore or"), std::string::npos) << o.output;
        EXPECT_EQ(countOf("\n" + o.output, "\nError: "), 0u) << o.output;
        EXPECT_EQ(o.output.find("Errors"), std::string::npos) << o.output;
        EXPECT_EQ(o.output.find("parent collection was not found"), std::string::npos) << o.output;

        // The broken reply was the last thing of the run: no request and no
        // connection after it.
        size_t fault = 0;
        while (fault < o.log.size() &&
               o.log[fault].find("\"event\": \"fault\"") == std::string::npos)
            ++fault;
        ASSERT_LT(fault, o.log.size()) << "the fault never came";
        size_t requestsBefore = 0;
        for (size_t l = 0; l < fault; ++l) requestsBefore += isRequest(o.log[l]) ? 1 : 0;
        EXPECT_EQ(requestsBefore, size_t(c.reply));
        std::string later;
        for (size_t l = fault + 1; l < o.log.size(); ++l)
            if (isRequest(o.log[l]) ||
                o.log[l].find("\"event\": \"accepted\"") != std::string::npos)
                later += o.log[l].substr(0, 160) + "\n";
        EXPECT_EQ(later, "");
        // A stall is waited out once: the client leaves the silent
        // connection after one idle limit, not after two or three.
        if (c.how == kStall) {
            const std::vector<std::string> stalled = o.server->events("stalled");
            ASSERT_EQ(stalled.size(), 1u);
            const double seconds = std::atof(TestServer::field(stalled[0], "seconds").c_str());
            EXPECT_GE(seconds, kIdleLimit - 0.1);
            EXPECT_LT(seconds, kIdleLimit * 1.5);
        }

        // The server stored what it was asked to up to the broken reply,
        // that one's request included.
        o.stored = storedIn(*o.server);
        for (const char* name : kObjects)
            EXPECT_EQ(o.stored[name], reference.insertedAt[name] <= c.reply) << name;
    }

    // The README's rerun, the same command with -exist, completes the tree.
    inParallel([](Outcome& o) { o.status = upload(*o.server, o.folder, o.output, " -exist"); });
    for (size_t i = 0; i < cases.size(); ++i) {
        Outcome& o = outcomes[i];
        SCOPED_TRACE(std::string("the rerun after ") + kFaultNames[cases[i].how] + " in " +
                     cases[i].which + " after " + std::to_string(cases[i].bodyBytes) +
                     " body bytes");
        EXPECT_EQ(o.status, 0) << o.output;
        EXPECT_NE(o.output.find("\nerrors=0\n"), std::string::npos) << o.output;
        for (const auto& stored : storedIn(*o.server)) EXPECT_TRUE(stored.second) << stored.first;
    }
}

}  // namespace
