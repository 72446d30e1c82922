// The native stub against the loopback test server: handshake, identification,
// the request cycle's states, faults, golden request frames and navigation,
// in text, binary and binary byte-swapped mode.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "api/cplusplus/public/qd_api.h"
#include "common/Dispatch/timermanager.h"
#include "common/communication/nativepeer.h"
#include "common/communication/nativetestenv.h"
#include "common/communication/oderror.h"
#include "common/communication/odstub.h"
#include "common/utils/environ.h"
#include "support/peerprocess.h"
#include "support/stopwhen.h"

namespace {

// One row of the parameter table. The options start the server, while the two flags build the stub
// and the expected frames, so a row is consistent only if flags and options name the same mode and
// byte order. A mismatch would show up mainly in the tests that compare raw bytes.
struct Mode {
    const char* name;
    std::vector<std::string> options;  // the server's mode options
    bool binary;
    bool bigEndian;  // the server's byte order
};

// The names are also data: the server logs the negotiated mode under the same text and the first
// test compares the two. The order counts as well, because OdIdentifyTest picks its mode by index.
const Mode MODES[] = {
    {"text", {"--mode", "F"}, false, false},
    {"binary-l", {"--mode", "T", "--order", "l"}, true, false},
    {"binary-B-swapped", {"--mode", "T", "--order", "B"}, true, true},
};

// Requests reach the server in its own byte order.
WireFrame requestBody(const Mode& mode) {
    // Starts an empty body that callers fill with u32() and str() and close with frame(number,
    // type). For example u32(1).str("stat").frame(2, 26) is the second numbered request, of type
    // 26.
    return WireFrame(WireMode{mode.binary, mode.bigEndian});
}

// The account given here matches the default credentials of OdStubTest::connect. The extra options
// come last and may repeat an option, as the identification tests do to add more users.
std::vector<std::string> serverOptions(const Mode& mode, std::vector<std::string> extra) {
    std::vector<std::string> options = {"native", "--user", "alice:wonder"};
    options.insert(options.end(), mode.options.begin(), mode.options.end());
    options.insert(options.end(), extra.begin(), extra.end());
    return options;
}

// The request lines of the log of one message type.
std::vector<std::string> requestsOfType(const TestServer& server, int type, size_t count) {
    // Polls, because the server runs on its own and may log a request after the stub's call has
    // returned. Up to 100 passes with 20 ms of sleep between them allow about two seconds.
    std::vector<std::string> found;
    for (int attempt = 0; attempt < 100 && found.size() < count; ++attempt) {
        // Each pass collects the matches afresh; without the clear, lines found in an earlier pass
        // would be counted twice.
        found.clear();
        for (const std::string& line : server.events("request", 1))
            if (TestServer::field(line, "type") == std::to_string(type)) found.push_back(line);
        if (found.size() < count) usleep(20000);
    }
    // When the polling runs out this holds just what the last pass found, which can be fewer lines
    // than asked for, so check the size before indexing.
    return found;
}

class OdStubTest : public ::testing::TestWithParam<Mode> {
  protected:
    // As a fixture member it is built before the test body runs and destroyed after it, so it
    // outlives the servers and stubs that are locals of the tests.
    NativeTestEnv env_;

    // The constructor carries out the whole opening, from mode negotiation to identification, so
    // the result can be read from state() as soon as this returns. The caller owns the new stub
    // and should put it into an OdStubPtr at once. A timeout of 0 sets no limit of its own; such
    // waits end at the inactivity limit instead.
    OdStub* connect(TestServer& server, const RString& user = "alice",
                    const RString& password = "wonder", int timeout = 0) {
        return new OdStub(user, password, "127.0.0.1", server.port(), GetParam().binary, false,
                          false, OdStub::CLIENT_VERSION, timeout);
    }
};

TEST_P(OdStubTest, ReadyAtEveryServerVersionNegotiatesTheLowerVersion) {
    // The K-th connection gets the K-th version.
    const std::vector<int> versions = {704, 713, 716, 717, 720, 727, 733, 740, 750, 751, 752, 760};
    std::string list;
    for (int v : versions) list += (list.empty() ? "" : ",") + std::to_string(v);
    // One server serves the whole loop. The joined list reads "704,713,716" and so on, and the
    // stubs connect in the same order, which is what ties versions[k] to the k-th round.
    TestServer server(serverOptions(GetParam(), {"--version", list}));
    ASSERT_TRUE(server.ok());
    for (size_t k = 0; k < versions.size(); ++k) {
        SCOPED_TRACE(versions[k]);
        OdStubPtr stub(connect(server));
        EXPECT_EQ(stub->state(), 0);
        // The stub's own version, 752, is the ceiling: a server at 740 gives 740, one at 760 gives
        // 752.
        EXPECT_EQ(stub->version(), std::min(versions[k], 752));
        EXPECT_EQ(std::string(stub->user().c_str()), "alice");
        EXPECT_EQ(stub->userId().id(), 0x10001u);
        ObjIdArray ids;
        EXPECT_TRUE(stub->children(ObjectID(0x100), ids));
        EXPECT_EQ(ids.count(), 3);
    }
    const auto negotiated = server.events("negotiated", versions.size());
    ASSERT_EQ(negotiated.size(), versions.size());
    for (const std::string& line : negotiated)
        EXPECT_EQ(TestServer::field(line, "mode"), GetParam().name);
    const auto ready = server.events("ready", versions.size());
    ASSERT_EQ(ready.size(), versions.size());
    // The ready word carries the client's own version whatever the server's is, so even the
    // connection to the 704 server logs 752.
    for (const std::string& line : ready) EXPECT_EQ(TestServer::field(line, "client_word"), "752");
}

TEST_P(OdStubTest, ReadyMessagesSetServerStringReorganisationOrAPendingMessage) {
    {
        // The server string is what follows the last separator: "ServerString$$7.52b" yields
        // "7.52b". Such a message is consumed by the stub and does not become a pending one.
        TestServer server(serverOptions(GetParam(), {"--ready-message", "ServerString$$7.52b"}));
        OdStubPtr stub(connect(server));
        EXPECT_EQ(stub->state(), 0);
        EXPECT_EQ(std::string(stub->serverString().c_str()), "7.52b");
        RString message;
        EXPECT_FALSE(stub->takeServerMessage(message));
    }
    {
        // A reorganisation notice ends the opening before identification, so the stub is left with
        // that state and the server logs no identify event.
        TestServer server(serverOptions(GetParam(), {"--ready-message", "Reorganization$now"}));
        OdStubPtr stub(connect(server));
        EXPECT_EQ(stub->state(), OD_REORGANIZATION);
        EXPECT_TRUE(server.events("identify", 0).empty());
    }
    {
        // Text that matches neither keyword is kept for the user and does not disturb the state.
        // Taking it hands it over once; the second call finds nothing.
        TestServer server(serverOptions(GetParam(), {"--ready-message", "Maintenance at six"}));
        OdStubPtr stub(connect(server));
        EXPECT_EQ(stub->state(), 0);
        RString message;
        ASSERT_TRUE(stub->takeServerMessage(message));
        EXPECT_EQ(std::string(message.c_str()), "Maintenance at six");
        EXPECT_FALSE(stub->takeServerMessage(message));
    }
    {
        // An error code in the ready reply becomes the stub's state unchanged, here the one named
        // OD_USER_LIMIT.
        TestServer server(serverOptions(GetParam(), {"--ready-error", "41"}));
        OdStubPtr stub(connect(server));
        EXPECT_EQ(stub->state(), OD_USER_LIMIT);
    }
    {
        // Before 713 the body is the message alone.
        TestServer server(
            serverOptions(GetParam(), {"--version", "704", "--ready-message", "ServerString$old"}));
        OdStubPtr stub(connect(server));
        EXPECT_EQ(stub->state(), 0);
        EXPECT_EQ(std::string(stub->serverString().c_str()), "old");
    }
}

TEST_P(OdStubTest, CompressionFollowsTheServersBitAndTheSetting) {
    TestServer server(serverOptions(GetParam(), {"--compress"}));
    // The setting is read while the stub is being constructed, so it can be removed right after.
    // It belongs to the whole process, and leaving it set would also change the second stub below.
    setenv("ODCOMPRESS", "1", 1);
    OdStubPtr stub(connect(server));
    unsetenv("ODCOMPRESS");
    EXPECT_TRUE(stub->compress());
    const auto ready = server.events("ready");
    ASSERT_EQ(ready.size(), 1u);
    EXPECT_EQ(TestServer::field(ready[0], "compress"), "true");
    // The compression request travels as bit 30 of the word that otherwise holds just the version:
    // 752 + 1073741824 = 1073742576.
    EXPECT_EQ(TestServer::field(requestsOfType(server, 25, 1)[0], "raw"),
              TestServer::hex(requestBody(GetParam()).frame(752u | (1u << 30), 25)));

    TestServer plain(serverOptions(GetParam(), {}));
    OdStubPtr other(connect(plain));
    EXPECT_FALSE(other->compress());
    EXPECT_EQ(TestServer::field(plain.events("ready")[0], "compress"), "false");
}

TEST_P(OdStubTest, GoldenRequestFrames) {
    const Mode& mode = GetParam();
    // Version 751 is one below the level at which srcsOfDst sends its flags, so this test pins the
    // shorter frame and SourcesOfDestinationSendsFlagsFrom752 the longer one.
    TestServer server(serverOptions(mode, {"--version", "751"}));
    OdStubPtr stub(connect(server));
    ASSERT_EQ(stub->state(), 0);
    RString reply;
    // The order of these calls fixes the numbers in the expected frames: identification has taken
    // 1, so this command gets 2, srcsOfDst 3 and commandNoReply 4. Inserting or moving a call
    // means renumbering the frames below.
    stub->command("stat", reply);
    ObjIdArray ids;
    stub->srcsOfDst(ObjectID(0x102), ids, 7);
    stub->commandNoReply("");

    const auto ready = requestsOfType(server, 25, 1);
    ASSERT_EQ(ready.size(), 1u);
    // The ready request is outside the numbering: the place of the request number holds the client
    // version. It is 752 even though this server speaks 751.
    EXPECT_EQ(TestServer::field(ready[0], "raw"),
              TestServer::hex(requestBody(mode).frame(752, 25)));
    const auto identify = requestsOfType(server, 24, 1);
    ASSERT_EQ(identify.size(), 1u);
    const std::string clientText = std::string(QD_API::clientVersion()) + "\n";
    // The identify body is a word, the user joined to the host address, the password, and the
    // client text with its closing newline. The address and version are looked up at run time,
    // since they differ between machines and builds.
    EXPECT_EQ(TestServer::field(identify[0], "raw"),
              TestServer::hex(requestBody(mode)
                                  .u32(1)
                                  .str("alice@" + std::string(Environ::hostAddress().c_str()))
                                  .str("wonder")
                                  .str(clientText)
                                  .frame(1, 24)));
    const auto commands = requestsOfType(server, 26, 2);
    ASSERT_EQ(commands.size(), 2u);
    // The leading word tells the server whether a reply is wanted: 1 for command(), 0 for
    // commandNoReply(), whose body is otherwise the same.
    EXPECT_EQ(TestServer::field(commands[0], "raw"),
              TestServer::hex(requestBody(mode).u32(1).str("stat").frame(2, 26)));
    EXPECT_EQ(TestServer::field(commands[1], "raw"),
              TestServer::hex(requestBody(mode).u32(0).str("").frame(4, 26)));
    // Below 752 the flags word is not sent.
    const auto sources = requestsOfType(server, 19, 1);
    ASSERT_EQ(sources.size(), 1u);
    // The 7 passed to srcsOfDst is dropped without an error, and the body ends after the object
    // id.
    EXPECT_EQ(TestServer::field(sources[0], "raw"),
              TestServer::hex(requestBody(mode).u32(0x102).frame(3, 19)));
}

TEST_P(OdStubTest, SourcesOfDestinationSendsFlagsFrom752) {
    const Mode& mode = GetParam();
    TestServer server(serverOptions(mode, {}));
    OdStubPtr stub(connect(server));
    ObjIdArray ids;
    // The flags value has a last byte that differs from the other three, so a wrong byte order
    // shows up in the raw frame. The call comes straight after identification and therefore has
    // number 2.
    ASSERT_TRUE(stub->srcsOfDst(ObjectID(0x102), ids, 0xfffffffe));
    ASSERT_EQ(ids.count(), 1);
    EXPECT_EQ(ids[0].id(), 0x201u);
    const auto sources = requestsOfType(server, 19, 1);
    ASSERT_EQ(sources.size(), 1u);
    EXPECT_EQ(TestServer::field(sources[0], "raw"),
              TestServer::hex(requestBody(mode).u32(0x102).u32(0xfffffffe).frame(2, 19)));
}

// Plain integers let a whole list be compared in one check, order included, and make a failure
// readable.
std::vector<uint32_t> values(const ObjIdArray& ids) {
    std::vector<uint32_t> out;
    for (const ObjectID& id : ids) out.push_back(id.id());
    return out;
}

TEST_P(OdStubTest, CommandsAndNavigation) {
    TestServer server(serverOptions(GetParam(), {}));
    OdStubPtr stub(connect(server));
    ASSERT_EQ(stub->state(), 0);
    RString reply;
    stub->command("dcstat", reply);
    EXPECT_EQ(std::string(reply.c_str()), "PassivePort=4712\nPassiveAddr=127.0.0.1\n");
    stub->command("stat", reply);
    EXPECT_NE(std::string(reply.c_str()).find("Server statistics"), std::string::npos);

    ObjIdArray ids;
    EXPECT_TRUE(stub->children(ObjectID(0x100), ids));
    EXPECT_EQ(values(ids), (std::vector<uint32_t>{0x101, 0x102, 0x103}));
    // The two partial lists, of 2 and 1 entries, add up to the 3 children that children() returned
    // above.
    EXPECT_EQ(stub->childList3Count(ObjectID(0x100), ids), 2);
    EXPECT_EQ(stub->childList5Count(ObjectID(0x100), ids), 1);
    EXPECT_EQ(stub->parentsCount(ObjectID(0x102), ids), 2);
    EXPECT_EQ(values(ids), (std::vector<uint32_t>{0x100, 0x103}));
    EXPECT_EQ(stub->anchorsCount(ObjectID(0x101), ids), 2);
    EXPECT_EQ(stub->request6(ObjectID(0x103), ids), 2);
    ObjectID document;
    EXPECT_TRUE(stub->docByAnchor(ObjectID(0x201), document));
    EXPECT_EQ(document.id(), 0x101u);
    ObjectID first, second;
    EXPECT_TRUE(stub->idPair(ObjectID(0x201), first, second));
    EXPECT_EQ(first.id(), 0x101u);
    EXPECT_EQ(second.id(), 0x102u);
    ObjectID onlySecond;
    // The shorter overload drops the first id and hands back the second of the pair.
    EXPECT_TRUE(stub->idPair(ObjectID(0x201), onlySecond));
    EXPECT_EQ(onlySecond.id(), 0x102u);

    // Unknown objects: error replies, empty outputs, the code in the state.
    ids.insert(ObjectID(5));
    // The id put in beforehand proves that a failed request empties the list and does not merely
    // leave it as it was. Error handling differs by method: lists are emptied, docByAnchor resets
    // its output to 0, and idPair leaves its outputs alone.
    EXPECT_FALSE(stub->children(ObjectID(0x999), ids));
    EXPECT_EQ(ids.count(), 0);
    EXPECT_EQ(stub->state(), OD_OBJECT_NOT_FOUND);
    EXPECT_EQ(stub->anchorsCount(ObjectID(0x999), ids), 0);
    first = ObjectID(1);
    EXPECT_FALSE(stub->idPair(ObjectID(0x202), first, second));
    EXPECT_EQ(first.id(), 1u);  // untouched
    EXPECT_FALSE(stub->docByAnchor(ObjectID(0x999), document));
    EXPECT_EQ(document.id(), 0u);
    // An error reply is not final: the next good reply brings the state back to 0. Contrast this
    // with a lost connection or a timeout, after which the stub stays unusable.
    EXPECT_TRUE(stub->children(ObjectID(0x103), ids));
    EXPECT_EQ(stub->state(), 0);
    EXPECT_EQ(stub->pendingCount(), 0);
}

TEST_P(OdStubTest, OldServersGetTwoChildListsAndRequestNumberZero) {
    TestServer server(serverOptions(GetParam(), {"--version", "704"}));
    OdStubPtr stub(connect(server));
    ASSERT_EQ(stub->version(), 704);
    ObjIdArray ids;
    // For a 704 server children() sends requests of type 3 and type 5 and joins the two replies,
    // giving the caller the same list as the single request of type 44 used from 705 on.
    EXPECT_TRUE(stub->children(ObjectID(0x100), ids));
    EXPECT_EQ(values(ids), (std::vector<uint32_t>{0x101, 0x102, 0x103}));
    EXPECT_EQ(requestsOfType(server, 3, 1).size(), 1u);
    EXPECT_EQ(requestsOfType(server, 5, 1).size(), 1u);
    // The wire carries the counter; replies are matched by type alone.
    EXPECT_EQ(TestServer::field(requestsOfType(server, 5, 1)[0], "number"), "3");

    TestServer newer(serverOptions(GetParam(), {"--version", "705"}));
    OdStubPtr other(connect(newer));
    EXPECT_TRUE(other->children(ObjectID(0x100), ids));
    EXPECT_EQ(requestsOfType(newer, 44, 1).size(), 1u);
    EXPECT_TRUE(requestsOfType(newer, 3, 0).empty());
}

TEST_P(OdStubTest, StrayDuplicateAndUnknownTypeRepliesAreSkipped) {
    // The number after @ counts the messages the server receives, with ready as 1 and
    // identification as 2. The first three rounds therefore meet one fault each, and the fourth,
    // message 6, shows that nothing left over from them upsets a normal request.
    TestServer server(serverOptions(
        GetParam(), {"--fault", "stray@3", "--fault", "duplicate@4", "--fault", "unknown-type@5"}));
    OdStubPtr stub(connect(server));
    ObjIdArray ids;
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        EXPECT_TRUE(stub->children(ObjectID(0x100), ids));
        EXPECT_EQ(ids.count(), 3);
    }
    EXPECT_EQ(server.events("fault", 3).size(), 3u);
    EXPECT_EQ(stub->pendingCount(), 0);
}

TEST_P(OdStubTest, ErrorCodeFromTheServerFailsTheRequest) {
    TestServer server(serverOptions(GetParam(), {"--fault", "error=19@3"}));
    OdStubPtr stub(connect(server));
    ObjIdArray ids;
    EXPECT_EQ(stub->parentsCount(ObjectID(0x102), ids), 0);
    // The server's code is passed through as the state without translation, and odErrorText()
    // turns it into words.
    EXPECT_EQ(stub->state(), 19);
    EXPECT_EQ(std::string(odErrorText(stub->state()).c_str()), "object locked");
}

TEST_P(OdStubTest, ClosedConnectionIsFinal) {
    // The server closes after message 2, which is the identification, so the opening succeeds and
    // the first real request meets the closed connection.
    TestServer server(serverOptions(GetParam(), {"--fault", "close-after=2"}));
    OdStubPtr stub(connect(server));
    ASSERT_EQ(stub->state(), 0);
    testing::internal::CaptureStderr();
    ObjIdArray ids;
    EXPECT_FALSE(stub->children(ObjectID(0x100), ids));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(stub->state(), OD_SERVER_NOT_RESPONDING);
    EXPECT_NE(err.find("Fatal error: ODReader::connectionClosed by ODServer!"), std::string::npos);
    // A stub that was once connected clears the reply even though it can no longer send. One that
    // never got through its opening leaves it alone, as NoServerMeansState7 shows.
    RString reply = "untouched";
    stub->command("stat", reply);
    EXPECT_EQ(std::string(reply.c_str()), "");
    EXPECT_EQ(stub->state(), OD_SERVER_NOT_RESPONDING);
    EXPECT_EQ(stub->pendingCount(), 0);
}

TEST_P(OdStubTest, SilentServerTimesOutToState7) {
    TestServer server(serverOptions(GetParam(), {"--fault", "no-reply@3"}));
    OdStubPtr stub(connect(server, "alice", "wonder", 2));
    ASSERT_EQ(stub->state(), 0);
    ObjIdArray ids;
    EXPECT_FALSE(stub->children(ObjectID(0x100), ids));
    EXPECT_EQ(stub->state(), OD_SERVER_NOT_RESPONDING);
    // The server took the request it did not answer before the wait ended.
    const size_t requests = server.events("request", 0).size();
    // Final: the next request is not sent, its wait gives up at once, and
    // no record is left behind.
    EXPECT_FALSE(stub->children(ObjectID(0x100), ids));
    EXPECT_EQ(stub->state(), OD_SERVER_NOT_RESPONDING);
    EXPECT_EQ(stub->pendingCount(), 0);
    // Dropping the stub closes the connection. Once the server has logged that, no further request
    // can arrive on it, and the count below is final.
    stub = nullptr;
    ASSERT_EQ(server.events("closed").size(), 1u);
    EXPECT_EQ(server.events("request", 0).size(), requests);
}

TEST_P(OdStubTest, WaitWithoutTimeoutEndsAfterTheSharedInactivityLimit) {
    TestServer server(serverOptions(GetParam(), {"--fault", "no-reply@3"}));
    // The limit covers both the opening and the request, so it is removed after the wait has
    // ended. The stub itself was given no timeout and would have no other bound here.
    setenv("QD_IDLE_TIMEOUT", "1", 1);
    OdStubPtr stub(connect(server));
    ObjIdArray ids;
    EXPECT_FALSE(stub->children(ObjectID(0x100), ids));
    unsetenv("QD_IDLE_TIMEOUT");
    EXPECT_EQ(stub->state(), OD_SERVER_NOT_RESPONDING);
}

TEST_P(OdStubTest, SilentServerIsGivenUpAfterTheInactivityLimitNotBefore) {
    // The wait for the reply is the read itself (nothing else is served):
    // its limit must still hold to the second.
    TestServer server(serverOptions(GetParam(), {"--fault", "no-reply@3"}));
    setenv("QD_IDLE_TIMEOUT", "1", 1);
    OdStubPtr stub(connect(server));
    ASSERT_EQ(stub->state(), 0);
    ObjIdArray ids;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(stub->children(ObjectID(0x100), ids));
    const double waited =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    unsetenv("QD_IDLE_TIMEOUT");
    EXPECT_EQ(stub->state(), OD_SERVER_NOT_RESPONDING);
    // The lower bound catches a limit cut short by rounding, the upper one a wait that overruns it
    // by several seconds. The steady clock keeps changes of the system time out of the
    // measurement.
    EXPECT_GE(waited, 1.0);
    EXPECT_LT(waited, 5.0);
}

TEST_P(OdStubTest, ReorganisationNoticeFailsLaterRequestsAfterOnePass) {
    TestServer server(serverOptions(GetParam(), {"--ready-message", "Reorganization"}));
    OdStubPtr stub(connect(server));
    // The notice counts without any text after it, just as it does with "$now" above. The state
    // then survives a request: children() fails, empties its list and reports the same code again.
    ASSERT_EQ(stub->state(), OD_REORGANIZATION);
    ObjIdArray ids;
    EXPECT_FALSE(stub->children(ObjectID(0x100), ids));
    EXPECT_EQ(ids.count(), 0);
    EXPECT_EQ(stub->state(), OD_REORGANIZATION);
    EXPECT_EQ(stub->pendingCount(), 0);
}

TEST_P(OdStubTest, RefusedVersionTestSendsNothingAndKeepsTheCounter) {
    // Versions are hundredths, as the error text shows: 5 means 0.05, which is below the 0.06 that
    // srcsOfDst demands.
    TestServer server(serverOptions(GetParam(), {"--version", "5"}));
    OdStubPtr stub(connect(server));
    ASSERT_EQ(stub->version(), 5);
    // The refusal comes before a request number is taken and before the output list is cleared, so
    // both must be unchanged afterwards. A request that the server rejects does empty its list.
    const int counter = stub->requestCounter();
    ObjIdArray ids;
    ids.insert(ObjectID(9));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(stub->srcsOfDst(ObjectID(0x102), ids, 0));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: CSP version less than 0.06\n");
    EXPECT_EQ(stub->state(), OD_WRONG_VERSION);
    EXPECT_EQ(stub->requestCounter(), counter);
    EXPECT_EQ(ids.count(), 1);  // untouched
    EXPECT_TRUE(requestsOfType(server, 19, 0).empty());
}

// Waits are counted in whole seconds: a pass that ends with less than one
// second left counts as timed out, even when the reply came in it.
TEST_P(OdStubTest, AReplyInTheLastSecondOfAWaitCountsAsTimedOut) {
    // The reply arrives after 1.3 s of a 2 s wait. The remaining 0.7 s is less than a whole
    // second, so the request fails with its answer already there.
    TestServer server(serverOptions(GetParam(), {"--fault", "delay=1300@3"}));
    OdStubPtr stub(connect(server, "alice", "wonder", 2));
    ASSERT_EQ(stub->state(), 0);
    ObjIdArray ids;
    EXPECT_FALSE(stub->children(ObjectID(0x100), ids));
    EXPECT_EQ(stub->state(), OD_SERVER_NOT_RESPONDING);
    EXPECT_EQ(stub->pendingCount(), 0);
}

// Sends a command from inside another request's wait.
class NestedCommand : public TimerUser {
  public:
    // The stub is borrowed and must outlive this object. The object in turn must be taken off the
    // timer manager before it is destroyed, since the manager holds a plain pointer to it.
    explicit NestedCommand(OdStub* stub) : stub_(stub) {}
    // Runs from within the outer request's wait, on the same stack. The nested command must come
    // back at once, because the outer wait cannot go on until this returns.
    void timerExpired(long, long) override {
        stub_->command("stat", reply);
        fired = true;
    }
    RString reply;
    bool fired = false;

  private:
    OdStub* stub_;
};

TEST_P(OdStubTest, RequestInsideAWaitIsRefusedWithState15) {
    TestServer server(serverOptions(GetParam(), {"--fault", "delay=400@3"}));
    OdStubPtr stub(connect(server));
    NestedCommand nested(stub.get());
    // The timer is due after 50 ms and the server holds the reply back for 400 ms, so the timer
    // fires while the outer request is still waiting.
    TimerManager::instance()->startTimer(0, 50000, &nested);
    ObjIdArray ids;
    const bool ok = stub->children(ObjectID(0x100), ids);
    TimerManager::instance()->stopTimer(&nested);
    ASSERT_TRUE(nested.fired);
    EXPECT_EQ(std::string(nested.reply.c_str()), "ERROR:Request pending");
    // The outer request still gets its reply.
    EXPECT_TRUE(ok);
    EXPECT_EQ(ids.count(), 3);
    EXPECT_TRUE(requestsOfType(server, 26, 0).empty());
}

// Googletest allows only letters, digits and underscores in these names, so "binary-B-swapped"
// becomes "binary_B_swapped". The names in the table keep their hyphens for the comparison with
// the server's log.
INSTANTIATE_TEST_SUITE_P(Modes, OdStubTest, ::testing::ValuesIn(MODES), [](const auto& info) {
    std::string name = info.param.name;
    for (char& c : name)
        if (c == '-') c = '_';
    return name;
});

// A stop now ends every wait of the stub as a server that does not answer
// does: state 7, nothing left pending. Each stop is requested once the
// server has the request it stays silent on.
class OdStubStopTest : public OdStubTest {
  protected:
    // A requested stop holds for the whole process and would make the next test's stub give up at
    // once. Withdrawing it on both sides protects these tests from earlier ones and later tests
    // from these.
    void SetUp() override { withdrawStop(); }
    void TearDown() override { withdrawStop(); }
};

// Requests a stop now once the server logged a fault.
std::thread stopAfterFault(const TestServer& server) {
    // The thread refers to the caller's server, so it must be joined before that server goes out
    // of scope. Joining is required in any case: destroying a joinable std::thread ends the
    // process.
    return std::thread([&server] {
        server.events("fault");
        requestStop(true);
    });
}

TEST_P(OdStubStopTest, AStopNowEndsTheWaitForAReplyWithState7) {
    TestServer server(serverOptions(GetParam(), {"--fault", "no-reply@3"}));
    OdStubPtr stub(connect(server));
    ASSERT_EQ(stub->state(), 0);
    // Started before the request, because children() blocks this thread until the stop arrives.
    std::thread stopper = stopAfterFault(server);
    ObjIdArray ids;
    EXPECT_FALSE(stub->children(ObjectID(0x100), ids));
    stopper.join();
    EXPECT_EQ(stub->state(), OD_SERVER_NOT_RESPONDING);
    EXPECT_EQ(stub->pendingCount(), 0);
    // Later waits give up at once.
    EXPECT_FALSE(stub->children(ObjectID(0x100), ids));
}

TEST_P(OdStubStopTest, AStopNowEndsTheReadyWaitWithState7) {
    // Message 1 is the ready request, so here the constructor itself is what waits. The stopper
    // has to be running before the stub is created, and no identification may follow.
    TestServer server(serverOptions(GetParam(), {"--fault", "stall@1"}));
    std::thread stopper = stopAfterFault(server);
    OdStubPtr stub(connect(server));
    stopper.join();
    EXPECT_EQ(stub->state(), OD_SERVER_NOT_RESPONDING);
    EXPECT_TRUE(server.events("identify", 0).empty());
}

TEST_P(OdStubStopTest, AStopBeforeTheConnectSendsNothing) {
    TestServer server(serverOptions(GetParam(), {}));
    // The stop is already in force when the constructor runs, so it fails with the usual state
    // before any ready request is sent.
    requestStop(true);
    OdStubPtr stub(connect(server));
    EXPECT_EQ(stub->state(), OD_SERVER_NOT_RESPONDING);
    EXPECT_TRUE(server.events("ready", 0).empty());
}

// A listener that never accepts: the stub waits for the first mode letter.
TEST_P(OdStubStopTest, AStopNowEndsTheNegotiation) {
    int port = 0;
    // The system completes connections to a listening socket without an accept, so the connect
    // succeeds and the stub blocks on the read that follows. No test server is involved, hence no
    // fault event to wait for.
    const int listener = listenLoopback(port);
    ASSERT_GE(listener, 0);
    OdStubPtr stub;
    {
        // Set up before the blocking constructor and gone before the checks. The stub is declared
        // outside this block so that its state can be read afterwards.
        WhenAsleep stopper(stopNowAction());
        stub = new OdStub("alice", "wonder", "127.0.0.1", port, GetParam().binary, false, false,
                          OdStub::CLIENT_VERSION, 0);
    }
    EXPECT_EQ(stub->state(), OD_SERVER_NOT_RESPONDING);
    close(listener);
}

TEST_P(OdStubStopTest, AStopBetweenTasksLetsTheReplyCome) {
    TestServer server(serverOptions(GetParam(), {"--fault", "delay=300@3"}));
    OdStubPtr stub(connect(server));
    ASSERT_EQ(stub->state(), 0);
    // The argument false asks for a stop between tasks, not a stop now: a wait already under way
    // or begun later still gets its reply, here after 300 ms.
    requestStop(false);
    ObjIdArray ids;
    EXPECT_TRUE(stub->children(ObjectID(0x100), ids));
    EXPECT_EQ(stub->state(), 0);
}

// Parameterised tests are instantiated per fixture class, so the derived fixture needs its own
// line although it shares the table. It does not run the base fixture's tests again.
INSTANTIATE_TEST_SUITE_P(Modes, OdStubStopTest, ::testing::ValuesIn(MODES), [](const auto& info) {
    std::string name = info.param.name;
    for (char& c : name)
        if (c == '-') c = '_';
    return name;
});

// Identification needs only one mode.
class OdIdentifyTest : public ::testing::Test {
  protected:
    NativeTestEnv env_;
    // The tests below pass true for the stub's binary argument directly, so this must stay a
    // binary entry of the table.
    const Mode& mode_ = MODES[1];
};

TEST_F(OdIdentifyTest, EmptyPasswordWithAUserSendsThePlaceholder) {
    // Each account's password on the server equals one placeholder: carol's the built-in one,
    // dave's the one set through the environment variable below. Each login thus succeeds only if
    // the stub sent the right substitute for its empty password.
    TestServer server(serverOptions(mode_, {"--user", "carol:ZKVB", "--user", "dave:QRST"}));
    OdStubPtr stub(new OdStub("carol", "", "127.0.0.1", server.port(), true, false, false, 752, 0));
    EXPECT_EQ(std::string(stub->user().c_str()), "carol");
    setenv("QD_PLACEHOLDER_PASSWORD", "QRST", 1);
    OdStubPtr other(new OdStub("dave", "", "127.0.0.1", server.port(), true, false, false, 752, 0));
    unsetenv("QD_PLACEHOLDER_PASSWORD");
    EXPECT_EQ(std::string(other->user().c_str()), "dave");
}

TEST_F(OdIdentifyTest, SystemUserWithTrustedFileIdentifiesOnceBySetuid) {
    // The file has to exist before the stub is made, since the constructor identifies straight
    // away, and its content must match the secret the server was started with.
    env_.writeTrusted("s3cret");
    TestServer server(serverOptions(mode_, {"--trusted-secret", "s3cret"}));
    OdStubPtr stub(new OdStub("127.0.0.1", server.port(), true, false, false, 752, 0));
    RString login, field;
    ASSERT_TRUE(Environ::getpw(login, field));
    EXPECT_EQ(std::string(stub->user().c_str()), std::string(login.c_str()) + "(setuid)");
    const auto identify = server.events("identify");
    // A single event means that the setuid form was accepted and no plain identification followed
    // it.
    ASSERT_EQ(identify.size(), 1u);
    EXPECT_EQ(TestServer::field(identify[0], "how"), "setuid");
    EXPECT_EQ(TestServer::field(identify[0], "flag"), "0");
    // The password database's field never travels: the credential does.
    const auto raw = requestsOfType(server, 24, 1);
    ASSERT_EQ(raw.size(), 1u);
    EXPECT_NE(TestServer::field(raw[0], "raw").find(TestServer::hex("Value=s3cret\n")),
              std::string::npos);
}

TEST_F(OdIdentifyTest, SystemUserWithoutTrustedFileFallsBackToPlainIdentification) {
    TestServer server(serverOptions(mode_, {"--trusted-secret", "s3cret"}));
    // No trusted file is written in this test, so the constructor goes on to the plain form: the
    // name carries the host address and the flag is 1, where the setuid form had 0. The extra
    // string argument is the client string looked for below.
    OdStubPtr stub(
        new OdStub("127.0.0.1", server.port(), RString("client-x"), true, false, false, 752, 0));
    const auto identify = server.events("identify");
    ASSERT_EQ(identify.size(), 1u);
    RString login, field;
    ASSERT_TRUE(Environ::getpw(login, field));
    EXPECT_EQ(TestServer::field(identify[0], "user"),
              std::string(login.c_str()) + "@" + Environ::hostAddress().c_str());
    EXPECT_EQ(TestServer::field(identify[0], "flag"), "1");
    // The first identification carries the client text and string.
    EXPECT_NE(TestServer::field(identify[0], "client").find("client-x"), std::string::npos);
    // Guards the search that follows: an empty search string is found at position 0 of any text,
    // which would make that check pass for nothing.
    EXPECT_NE(TestServer::hex("ZKVB"), "");
    // The trailing zero byte is part of the search because strings in the request are
    // zero-terminated. It makes sure that the placeholder is the end of a field and not the start
    // of a longer one.
    EXPECT_NE(TestServer::field(requestsOfType(server, 24, 1)[0], "raw")
                  .find(TestServer::hex(std::string("ZKVB") + '\0')),
              std::string::npos);
}

TEST_F(OdIdentifyTest, TrustedIdentifyCarriesGroupsAndOnlyTheFirstCarriesClientText) {
    env_.writeTrusted("s3cret");
    TestServer server(serverOptions(mode_, {"--trusted-secret", "s3cret"}));
    OdStubPtr stub(
        new OdStub("alice", "wonder", "127.0.0.1", server.port(), true, false, false, 752, 0));
    Array<RString> groups;
    groups.append("staff");
    groups.append("web");
    // This is the second identification on the connection, after alice's in the constructor, which
    // is why the first event has client text and the second has null.
    ASSERT_TRUE(stub->trustedIdentify("bob", groups));
    EXPECT_EQ(std::string(stub->user().c_str()), "bob(trusted:staff,web)");
    const auto identify = server.events("identify", 2);
    ASSERT_EQ(identify.size(), 2u);
    EXPECT_NE(TestServer::field(identify[0], "client"), "null");
    EXPECT_EQ(TestServer::field(identify[1], "client"), "null");
    // An empty name falls back to the system user, and with no groups the colon and list disappear
    // from the displayed name.
    ASSERT_TRUE(stub->trustedIdentify("", Array<RString>()));
    EXPECT_EQ(std::string(stub->user().c_str()), "odsystem(trusted)");
}

TEST_F(OdIdentifyTest, NothingIsSentWithoutCredentialOrTerminal) {
    TestServer server(serverOptions(mode_, {}));
    OdStubPtr stub(
        new OdStub("alice", "wonder", "127.0.0.1", server.port(), true, false, false, 752, 0));
    // Each refused attempt below must leave this number as it is, which shows that the refusal
    // comes before a request is built.
    const int counter = stub->requestCounter();
    EXPECT_FALSE(stub->setuidIdentify(""));
    EXPECT_FALSE(stub->setuidIdentify("bob"));  // no trusted file
    EXPECT_FALSE(stub->trustedIdentify("bob", Array<RString>()));
    // Standard input that is no terminal: no prompt, no request.
    const int saved = dup(0);
    const int null = open("/dev/null", O_RDONLY);
    // Replaces standard input for the whole process, so the saved descriptor is put back before
    // the checks run and later tests keep the real one.
    dup2(null, 0);
    testing::internal::CaptureStderr();
    const bool sent = stub->identify_("bob", "", 1);
    const std::string err = testing::internal::GetCapturedStderr();
    dup2(saved, 0);
    close(saved);
    close(null);
    EXPECT_FALSE(sent);
    EXPECT_NE(err.find("not a terminal"), std::string::npos);
    EXPECT_EQ(stub->requestCounter(), counter);
    // The one event is the constructor's own identification as alice.
    EXPECT_EQ(server.events("identify").size(), 1u);
}

TEST_F(OdIdentifyTest, NoServerMeansState7) {
    // The server does listen, so the port is valid, but it drops the connection on accepting it
    // and the opening fails.
    TestServer server(serverOptions(mode_, {"--fault", "close-on-accept"}));
    // The failed connection may write to standard error; the text is captured and dropped, as the
    // state is what counts here.
    testing::internal::CaptureStderr();
    OdStubPtr stub(
        new OdStub("alice", "wonder", "127.0.0.1", server.port(), true, false, false, 752, 0));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(stub->state(), OD_SERVER_NOT_RESPONDING);
    RString reply = "kept";
    stub->command("stat", reply);
    EXPECT_EQ(std::string(reply.c_str()), "kept");
}

}  // namespace
