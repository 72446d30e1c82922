// The native stub's slow time-outs, apart so that each test program stays
// well inside its time limit: the READY timer (20 seconds) and a peer that
// never negotiates.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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
    EXPECT_EQ(stub->state(), OD_SERVER_NOT_RESPONDING);
    EXPECT_FALSE(stub->good());
    close(listener);
}

}  // namespace
