// The uploaders' replace under version control (-checkout -checkin over a
// document an earlier run put under it with -forcedcheckin; qdupload over
// the native protocol, qdwebload from the disk), killed with
// SIGKILL while the server holds each request from the check-out to the
// check-in: the README's rerun (the same command with -exist) completes the
// document from the version state the kill left on the server. The new
// content goes into the working copy that is then checked in, nothing is
// left checked out, no record is left, and the rerun ends 0.
//
// The test server keeps a working copy's text apart from its document (a
// check-in does not carry it over), so what was sent where is read from its
// log: the upload of the content and the check-in, each with the id of the
// object it went to. Over QDTP the check-out, the replace and the check-in
// are one request, so there is nothing between them to kill.
#include <gtest/gtest.h>
#include <signal.h>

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
using interrupttest::occurrences;
using qduploadtest::QdUploadProgram;

constexpr int kCheckIn = 50;
constexpr int kCheckOut = 51;

bool isEvent(const std::string& line, const std::string& event) {
    return line.find("\"event\": \"" + event + "\"") != std::string::npos;
}
int typeOf(const std::string& line) {
    return std::atoi(TestServer::field(line, "type").c_str());
}

// What the server's log says about a.txt's versions, from one line on.
struct VersionTraffic {
    int checkOuts = 0;          // check-out requests
    int checkIns = 0;           // check-ins done
    std::string uploadedTo;     // the object the last content upload went to
    std::string uploadedCrc;    // its content's CRC-32
    std::string lastCheckedIn;  // the object the last check-in went to
    bool checkOutAfterLastCheckIn = false;
};

VersionTraffic versionTraffic(const std::vector<std::string>& lines, size_t from = 0) {
    VersionTraffic traffic;
    for (size_t i = from; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (isEvent(line, "request") && typeOf(line) == kCheckOut) {
            ++traffic.checkOuts;
            traffic.checkOutAfterLastCheckIn = true;
        } else if (isEvent(line, "checkin")) {
            ++traffic.checkIns;
            traffic.lastCheckedIn = TestServer::field(line, "id");
            traffic.checkOutAfterLastCheckIn = false;
        } else if (isEvent(line, "upload")) {
            traffic.uploadedTo = TestServer::field(line, "id");
            traffic.uploadedCrc = TestServer::field(line, "crc32");
        }
    }
    return traffic;
}

class CheckoutKilled : public QdUploadProgram {
  protected:
    void SetUp() override {
        QdUploadProgram::SetUp();
        // A server that the test ends must not end the test with it.
        signal(SIGPIPE, SIG_IGN);
        unsetenv("QD_IDLE_TIMEOUT");
        makeDir("www");
    }

    // The uploader and its way to the server, for the row at hand.
    uploadmode::Mode mode_ = uploadmode::kQduploadNative;

    // The server answers version questions as a server does for documents
    // outside version control until a check-in puts them under it.
    static std::unique_ptr<TestServer> server() {
        return std::unique_ptr<TestServer>(new TestServer(
            uploadmode::serverArguments(uploadmode::kQduploadNative, {"--version-codes"})));
    }
    std::vector<std::string> argv(const TestServer& server,
                                  const std::vector<std::string>& more) const {
        std::vector<std::string> args = uploadmode::programArguments(mode_, server.port());
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
    int runToEnd(const TestServer& server, const std::vector<std::string>& more,
                 std::string& output) {
        GroupRun run(argv(server, more), dir_);
        const int status = run.wait();
        output = run.out() + run.err();
        return status;
    }
    // a.txt stored under version control and checked in (its version 1.0),
    // then changed on disk.
    void versionedThenChanged(const TestServer& server) {
        mustRun("rm -rf '" + path("state") + "'");
        writeFile("www/a.txt", "text\n");
        std::string output;
        ASSERT_EQ(runToEnd(server, {"-forcedcheckin", "-checkin"}, output), 0) << output;
        ASSERT_EQ(historyOf(server), "1.0\n");
        writeFile("www/a.txt", "new text\n");
    }

    std::vector<std::string> records() const {
        return uploadmode::recordFilesIn(path("state") + "/qd-uploads");
    }

    // The request the server holds: the last request logged before the
    // `held` entry (the document cache's thread may log between them).
    static std::string heldRequest(const TestServer& server) {
        std::string request;
        for (const std::string& line : server.lines()) {
            if (isEvent(line, "held")) return request;
            if (isEvent(line, "request")) request = line;
        }
        return "";
    }

    // The numbers of a.txt's versions, one a line, as the client API's
    // history gives them.
    static std::string historyOf(const TestServer& server) {
        std::unique_ptr<QD_API> api = storeclient::connect(false, server.port());
        QD_API_history_In in;
        in.objectIdentifier = "a.txt";
        const QD_API_history_Out out = api->history(in);
        if (out.error.error()) return "<no history>";
        std::string lines;
        for (int i = 0; i < out.objects.count(); ++i) {
            QD_API_Object version;
            if (out.objects.object(i, version))
                lines += storeclient::attributeLines(version, "QD_Version");
        }
        return lines;
    }
};

const std::vector<std::string> kReplacing = {"-checkout", "-checkin", "-replace"};
const std::vector<std::string> kRerun = {"-checkout", "-checkin", "-exist"};

// The rows: every request from a.txt's check-out to its check-in, taken from
// a run that ends (their numbers counted from the start of the replacing
// run). Killed at each, the rerun replaces the working copy the kill left
// (or, once the check-in has reached the server, checks out anew) and
// checks it in.
TEST_F(CheckoutKilled, KilledBetweenCheckOutAndCheckInTheRerunChecksTheDocumentIn) {
    for (const uploadmode::Mode& mode : {uploadmode::kQduploadNative, uploadmode::kQdwebloadDisk}) {
        SCOPED_TRACE(mode.name);
        mode_ = mode;
        std::vector<std::pair<int, int>> steps;  // the request's number, its type
        std::string newCrc;
        {
            std::unique_ptr<TestServer> reference = server();
            ASSERT_TRUE(reference->ok());
            versionedThenChanged(*reference);
            const size_t before = reference->lines().size();
            std::string output;
            ASSERT_EQ(runToEnd(*reference, kReplacing, output), 0) << output;
            const std::vector<std::string> lines = reference->lines();
            int n = 0;
            for (size_t i = before; i < lines.size(); ++i) {
                if (!isEvent(lines[i], "request")) continue;
                ++n;
                if (typeOf(lines[i]) == kCheckOut || !steps.empty())
                    steps.push_back({n, typeOf(lines[i])});
                if (!steps.empty() && typeOf(lines[i]) == kCheckIn) break;
            }
            ASSERT_GE(steps.size(), 2u);
            ASSERT_EQ(steps.back().second, kCheckIn);
            const VersionTraffic whole = versionTraffic(lines, before);
            EXPECT_EQ(whole.checkOuts, 1);
            EXPECT_EQ(whole.checkIns, 1);
            EXPECT_EQ(whole.uploadedTo, whole.lastCheckedIn);
            newCrc = whole.uploadedCrc;
            ASSERT_FALSE(newCrc.empty());
            EXPECT_EQ(historyOf(*reference), "1.0\n1.1\n");
        }
        for (const auto& step : steps) {
            SCOPED_TRACE("held at request " + std::to_string(step.first) + " (type " +
                         std::to_string(step.second) + ")");
            std::unique_ptr<TestServer> held = server();
            ASSERT_TRUE(held->ok());
            versionedThenChanged(*held);
            ASSERT_TRUE(held->hold("request:" + std::to_string(step.first)));
            {
                GroupRun killed(argv(*held, kReplacing), dir_);
                ASSERT_TRUE(killed.started());
                ASSERT_EQ(held->events("held").size(), 1u) << killed.out() << killed.err();
                EXPECT_EQ(typeOf(heldRequest(*held)), step.second);
                EXPECT_EQ(::killpg(killed.pid(), SIGKILL), 0);
                EXPECT_EQ(killed.waitForItsSignal(), SIGKILL);
            }
            // The held request is served to a client that is gone.
            ASSERT_TRUE(held->release());
            ASSERT_TRUE(everyConnectionClosed(*held));
            EXPECT_EQ(records().size(), 1u);
            const bool checkedInByTheKilledRun = step.second == kCheckIn;
            EXPECT_EQ(versionTraffic(held->lines()).checkOutAfterLastCheckIn,
                      !checkedInByTheKilledRun);

            const size_t before = held->lines().size();
            std::string output;
            ASSERT_EQ(runToEnd(*held, kRerun, output), 0) << output;
            EXPECT_EQ(occurrences(output, "completing a.txt, left incomplete by an earlier run"), 1)
                << output;
            EXPECT_NE(output.find("\nerrors=0\n"), std::string::npos) << output;
            EXPECT_TRUE(records().empty());
            // The new content went to the object the rerun checked in, and no
            // check-out is left open.
            const VersionTraffic rerun = versionTraffic(held->lines(), before);
            EXPECT_EQ(rerun.uploadedCrc, newCrc);
            EXPECT_EQ(rerun.uploadedTo, rerun.lastCheckedIn);
            EXPECT_EQ(rerun.checkIns, 1);
            EXPECT_FALSE(versionTraffic(held->lines()).checkOutAfterLastCheckIn);
            // A working copy the kill left is taken over, not checked out again.
            EXPECT_EQ(rerun.checkOuts, checkedInByTheKilledRun ? 1 : 0);
            EXPECT_EQ(historyOf(*held), checkedInByTheKilledRun ? "1.0\n1.1\n1.2\n" : "1.0\n1.1\n");
        }
    }
}

}  // namespace
