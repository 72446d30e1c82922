// The native stub's slow time-outs, apart so that each test program stays
// well inside its time limit: the READY timer (20 seconds), a peer that
// never negotiates, and one that never answers the identification.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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

}  // namespace
