// The server of the record's key, which a command line writes in many ways,
// by the addresses its name reaches.
#include <gtest/gtest.h>

#include <string>

#include "support/isolatednames.h"
#include "tools/upload/uploadkey.h"

namespace {

// The names are looked up in a hosts file of the test's own
// (kIsolatedHosts), never in the machine's files or a resolver.
TEST(UploadServerKey, Names) {
    EXPECT_EQ(runWithIsolatedNames("UploadServerKeyNamesChild.*"), 0);
}

TEST(UploadServerKeyNamesChild, OneAddressWrittenAnyWayIsOneServer) {
    if (!inIsolatedNamesChild()) GTEST_SKIP() << "run by UploadServerKey.Names";
    const std::string loopback = uploadServerKey("127.0.0.1", 418, false);
    EXPECT_EQ(loopback, "127.0.0.1:418");
    for (const char* host : {"localhost", "LocalHost", "127.1", "127.0.0.1"})
        EXPECT_EQ(uploadServerKey(host, 418, false), loopback) << host;
    // Two names of one machine, whatever their letter case.
    for (const char* host : {"qd-test-host", "qd-test-alias", "QD-Test-Host", "10.11.12.13"})
        EXPECT_EQ(uploadServerKey(host, 418, false), "10.11.12.13:418") << host;
    // A name of two addresses is the two in one order, whichever order the
    // resolver gives them in.
    for (const char* host : {"qd-test-pair", "qd-test-pair-reversed", "QD-Test-Pair"})
        EXPECT_EQ(uploadServerKey(host, 418, false), "10.20.30.1,10.20.30.2:418") << host;
    // A name that reaches nothing stands for itself.
    EXPECT_EQ(uploadServerKey("QD-No-Such-Host", 418, false), "qd-no-such-host:418");
}

TEST(UploadServerKey, AnotherAddressOrPortIsAnotherServer) {
    const std::string loopback = uploadServerKey("127.0.0.1", 418, false);
    EXPECT_NE(uploadServerKey("127.0.0.2", 418, false), loopback);
    EXPECT_NE(uploadServerKey("127.0.0.1", 419, false), loopback);
    EXPECT_NE(uploadServerKey("localhost", 417, false), loopback);
    EXPECT_EQ(uploadServerKey("127.0.0.1", 65535, false), "127.0.0.1:65535");
    // The connection reaches IPv4 addresses alone; the IPv6 loopback is
    // another address, never 127.0.0.1.
    EXPECT_NE(uploadServerKey("::1", 418, false), loopback);
    EXPECT_EQ(uploadServerKey("::1", 418, false), "::1:418");
}

TEST(UploadServerKey, ANameWithoutAddressOrThroughAProxyIsTheNameInLowerCase) {
    // A name the connection refuses reaches no address.
    EXPECT_EQ(uploadServerKey("No Such Host", 418, false), "no such host:418");
    EXPECT_EQ(uploadServerKey("WWW.Example.ORG", 80, true), "www.example.org:80 through a proxy");
    EXPECT_EQ(uploadServerKey("www.example.org", 80, true),
              uploadServerKey("WWW.EXAMPLE.ORG", 80, true));
    // The proxy's loopback is another machine's: never the server reached
    // directly.
    EXPECT_NE(uploadServerKey("127.0.0.1", 80, true), uploadServerKey("127.0.0.1", 80, false));
    EXPECT_NE(uploadServerKey("www.example.org", 81, true),
              uploadServerKey("www.example.org", 80, true));
}

}  // namespace
