/*
 * Checks the IPv4 address class that stands in for a sockaddr_in: how it is built from text or
 * from a system address, which bytes it stores, and how two addresses compare. Several tests look
 * at the raw bytes, since the object has the size of a sockaddr_in and its layout is part of what
 * callers get.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/un.h>

#include <cstring>
#include <string>

#include "common/utils/inetaddr.h"
#include "common/utils/verbose.h"

TEST(INETAddressTest, DefaultIsTheWildcardAddressOfFamilyInet) {
    INETAddress any;
    EXPECT_EQ(any.sockAddrIn().sin_family, AF_INET);
    EXPECT_EQ(std::string(any.host()), "0.0.0.0");
    EXPECT_EQ(any.port(), 0);
    EXPECT_FALSE(any.isSet());
    EXPECT_EQ(sizeof(INETAddress), sizeof(sockaddr_in));
}

TEST(INETAddressTest, DottedTextAndPortAreStoredInNetworkOrder) {
    INETAddress address("10.1.2.3", 80);
    EXPECT_EQ(std::string(address.host()), "10.1.2.3");
    EXPECT_EQ(address.port(), 80);
    EXPECT_TRUE(address.isSet());
    // Bytes 2 and 3 hold the port with the high byte first (80 is 00 50), 4 to 7 the address, and
    // 8 to 15 the padding, which must be zero.
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&address);
    EXPECT_EQ(bytes[2], 0x00);
    EXPECT_EQ(bytes[3], 0x50);
    EXPECT_EQ(bytes[4], 10);
    EXPECT_EQ(bytes[7], 3);
    for (int i = 8; i < 16; ++i) EXPECT_EQ(bytes[i], 0) << i;
}

TEST(INETAddressTest, TextsThatAreNotDottedAddressesLeaveAddressAndPortZero) {
    for (const char* text : {"localhost", "255.255.255.255", "1.2.3.x", ""}) {
        verboseFlag = 1;
        testing::internal::CaptureStderr();
        INETAddress address(text, 80);
        std::string errors = testing::internal::GetCapturedStderr();
        verboseFlag = 0;
        EXPECT_FALSE(address.isSet()) << text;
        EXPECT_EQ(address.port(), 0) << text;
        EXPECT_EQ(errors, "INETAddress::INETAddress(const char*,int): ::inet_addr() failed\n")
            << text;
    }
    testing::internal::CaptureStderr();
    INETAddress quiet("localhost", 80);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(INETAddressTest, CopiesASystemAddress) {
    sockaddr_in raw;
    // The padding has to be zeroed here, because the memcmp below compares the whole structure.
    std::memset(&raw, 0, sizeof raw);
    raw.sin_family = AF_INET;
    raw.sin_port = htons(4711);
    raw.sin_addr.s_addr = inet_addr("127.0.0.1");
    INETAddress address(raw);
    EXPECT_EQ(address, INETAddress("127.0.0.1", 4711));
    INETAddress assigned;
    assigned = raw;
    EXPECT_EQ(std::memcmp(&assigned, &raw, sizeof raw), 0);
}

TEST(INETAddressDeathTest, AnotherFamilyIsFatal) {
    sockaddr_in raw;
    std::memset(&raw, 0, sizeof raw);
    raw.sin_family = AF_UNIX;
    EXPECT_DEATH(INETAddress{raw}, "INETAddress::operator=\\(const sockaddr_in&\\): not AF_INET");
}

TEST(INETAddressTest, OrderReadsTheStoredBytesInHostOrder) {
    struct Case {
        const char* lowHost;
        int lowPort;
        const char* highHost;
        int highPort;
    };
    // On this little-endian machine the last address byte weighs most.
    const Case ordered[] = {
        {"2.0.0.0", 1, "2.0.0.1", 1},
        {"2.0.0.1", 1, "1.0.0.2", 1},
        {"1.2.3.4", 1, "1.2.3.4", 2},
        {"1.2.3.4", 256, "1.2.3.4", 1},  // port bytes 01 00 against 00 01
    };
    for (const Case& c : ordered) {
        INETAddress low(c.lowHost, c.lowPort), high(c.highHost, c.highPort);
        EXPECT_TRUE(low < high) << c.lowHost << ":" << c.lowPort;
        EXPECT_FALSE(high < low) << c.lowHost << ":" << c.lowPort;
        EXPECT_FALSE(low == high);
        EXPECT_TRUE(low != high);
    }
    INETAddress a("1.2.3.4", 80), b("1.2.3.4", 80);
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a < b);
}
