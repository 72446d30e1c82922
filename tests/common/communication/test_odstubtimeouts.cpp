// The native stub's slow time-outs, apart so that each test program stays
// well inside its time limit: the READY timer (20 seconds), a peer that
// never negotiates, one that never answers the identification, and the
// opening's one limit over a peer that is slow in the negotiation.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "common/communication/nativetestenv.h"
#include "common/communication/oderror.h"
#include "common/communication/odstub.h"
#include "support/peerprocess.h"

namespace {

TEST(OdStubTimeouts, ReadyWithoutAnswerTimesOutWith16) {
    NativeTestEnv env;
    TestServer server({"native", "--fault", "stall@1", "--idle-timeout", "40"});
    OdStubPtr stub(
        new OdStub("alice", "wonder", "127.0.0.1", server.port(), true, false, false, 752, 0));
    EXPECT_EQ(stub->state(), OD_CONNECTION_TIMED_OUT);
    EXPECT_TRUE(server.events("identify", 0).empty());
}

TEST(OdStubTimeouts, PeerThatNeverNegotiatesIsGivenUp) {
    NativeTestEnv env;
    // A listener that never accepts: the connection is made by the kernel,
    // but no mode letter ever comes.
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    socklen_t size = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
    setenv("QD_IDLE_TIMEOUT", "1", 1);
    OdStubPtr stub(new OdStub("alice", "wonder", "127.0.0.1", ntohs(address.sin_port), true, false,
                              false, 752, 0));
    unsetenv("QD_IDLE_TIMEOUT");
    // A silence in the opening handshake is its time-out.
    EXPECT_EQ(stub->state(), OD_CONNECTION_TIMED_OUT);
    EXPECT_FALSE(stub->good());
    close(listener);
}

// The opening ends with the identification's answer: a server silent there
// has timed out as one silent before READY, and the stub sends nothing
// more; one that closes the connection there is not responding.
TEST(OdStubTimeouts, AnIdentificationWithoutAnswerTimesOutWith16AndEndsTheStub) {
    NativeTestEnv env;
    for (const char* fault : {"stall@2", "close-after=1"}) {
        SCOPED_TRACE(fault);
        TestServer server({"native", "--fault", fault});
        ASSERT_TRUE(server.ok());
        setenv("QD_IDLE_TIMEOUT", "1", 1);
        OdStubPtr stub(
            new OdStub("alice", "wonder", "127.0.0.1", server.port(), true, false, false, 752, 0));
        unsetenv("QD_IDLE_TIMEOUT");
        const bool silent = std::string(fault) == "stall@2";
        EXPECT_EQ(stub->state(), silent ? OD_CONNECTION_TIMED_OUT : OD_SERVER_NOT_RESPONDING);
        RString reply;
        stub->command("stat", reply);
        EXPECT_EQ(server.events("request", 0).size(), 2u);  // READY and IDENTIFY only
        EXPECT_EQ(stub->state(), silent ? OD_CONNECTION_TIMED_OUT : OD_SERVER_NOT_RESPONDING);
    }
}

// A peer that reads the client's mode letter, waits the seconds of its
// first argument, sends the letters of its second and then nothing more; at
// the client's end it prints how many bytes came after the mode letter.
const char kSlowNegotiator[] =
    "import socket, sys, time\n"
    "s = socket.socket()\n"
    "s.bind(('127.0.0.1', 0))\n"
    "s.listen(1)\n"
    "print(s.getsockname()[1], flush=True)\n"
    "c, _ = s.accept()\n"
    "c.recv(1)\n"
    "time.sleep(float(sys.argv[1]))\n"
    "c.sendall(sys.argv[2].encode())\n"
    "after = 0\n"
    "while True:\n"
    "    got = c.recv(4096)\n"
    "    if not got:\n"
    "        break\n"
    "    after += len(got)\n"
    "print(after, flush=True)\n";

// The opening has one limit from the connection to the READY answer: what
// a peer spends on its letters is taken from the wait that follows them.
// Its letters come 1.5 s into a limit of 2 s; a wait given the whole limit
// again (for READY, or for the byte-order letter read without a wait of
// its own) ends the opening 2 s after them, at 3.5 s.
TEST(OdStubTimeouts, ASlowNegotiationLeavesTheRestOfTheLimitToWhatFollows) {
    NativeTestEnv env;
    const struct {
        const char* letters;
        OdStub::OpeningFault fault;
        bool readySent;
        const char* problem;  // after "... 127.0.0.1 port N "
    } cases[] = {
        // Both letters: READY goes out and is never answered.
        {"Tl", OdStub::READY_UNANSWERED, true,
         "gave no whole answer to the native protocol's READY within 2 s"},
        // The mode letter alone: the byte-order letter never comes, from a
        // peer that speaks the native protocol.
        {"T", OdStub::ORDER_LETTER_LOST, false,
         "sent the native protocol's mode letter but no byte-order letter within 2 s"},
    };
    const long long limitMs = 2000;
    // Above the limit by what a machine loaded at twice its cores may add,
    // below the 3.5 s of a wait given the limit twice.
    const long long boundMs = limitMs + 1200;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.letters);
        PeerProcess peer(PeerProcess::python({"-c", kSlowNegotiator, "1.5", c.letters}));
        const int port = peer.readPort();
        ASSERT_GT(port, 0);
        setenv("QD_IDLE_TIMEOUT", "2", 1);
        const auto start = std::chrono::steady_clock::now();
        OdStubPtr stub(
            new OdStub("alice", "wonder", "127.0.0.1", port, true, false, false, 752, 0));
        const long long tookMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now() - start)
                                     .count();
        // Not given up before the limit (the READY timer runs on the wall
        // clock, which may be slewed against this one by a millisecond or
        // so).
        EXPECT_GE(tookMs, limitMs - 50);
        EXPECT_LT(tookMs, boundMs);
        EXPECT_EQ(stub->state(), OD_CONNECTION_TIMED_OUT);
        EXPECT_EQ(stub->openingFault(), c.fault);
        const std::string at = "127.0.0.1 port " + std::to_string(port) + " ";
        // The line names the limit it was held to.
        const std::string problem = stub->openingProblem().c_str();
        unsetenv("QD_IDLE_TIMEOUT");
        EXPECT_NE(problem.find(at + c.problem), std::string::npos) << problem;
        stub = nullptr;
        // The client's byte-order letter came after the peer's mode letter,
        // and READY after both of the peer's letters only.
        const int after = std::atoi(peer.readLine().c_str());
        EXPECT_EQ(after > 1, c.readySent) << after;
        EXPECT_GE(after, 1);
    }
}

}  // namespace
