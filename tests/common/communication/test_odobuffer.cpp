// The native request encoder's value forms and growth.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "common/Dispatch/iostreamb.h"
#include "common/Dispatch/tiorpcbuf.h"
#include "common/communication/odobuffer.h"

namespace {

// The length is passed along because the encoded bytes may contain NULs, where a C string would
// end early.
std::string bytes(const OdOBuffer& b) {
    return std::string(b.data(), size_t(b.length()));
}

// This host announces 'l'; a swapped encoder writes for a 'B' peer.
TEST(OdOBuffer, BinaryIntegersGoInThePeersOrder) {
    // The expected bytes below hold only on a little-endian host, where unswapped output has the
    // low byte first.
    ASSERT_EQ(hostOrderLetter(), 'l');
    OdOBuffer little(0);
    little.binary(true);
    little << OD_UL32(1) << OD_L32(-2);
    EXPECT_EQ(bytes(little), std::string("\x01\0\0\0\xfe\xff\xff\xff", 8));
    OdOBuffer big(0);
    big.binary(true);
    // Only the byte order changes: -2 is 0xfffffffe, written as fe ff ff ff above and as ff ff ff
    // fe here.
    big.swapped(true);
    big << OD_UL32(1) << OD_L32(-2);
    EXPECT_EQ(bytes(big), std::string("\0\0\0\x01\xff\xff\xff\xfe", 8));
}

// The blank follows the last number as well, so values can be written one after another without a
// separator. An object id is written in decimal, so 0x10 becomes "16 ".
TEST(OdOBuffer, TextIntegersAreDecimalWithOneBlank) {
    struct Case {
        std::function<void(OdOBuffer&)> write;
        const char* text;
    };
    const Case cases[] = {
        {[](OdOBuffer& b) { b << OD_L32(-5); }, "-5 "},
        {[](OdOBuffer& b) { b << OD_L32(INT32_MIN); }, "-2147483648 "},
        {[](OdOBuffer& b) { b << OD_L32(INT32_MAX); }, "2147483647 "},
        {[](OdOBuffer& b) { b << OD_UL32(0); }, "0 "},
        {[](OdOBuffer& b) { b << OD_UL32(4294967295u); }, "4294967295 "},
        {[](OdOBuffer& b) { b << ObjectID(0x10); }, "16 "},
    };
    for (const Case& c : cases) {
        OdOBuffer b(0);
        c.write(b);
        EXPECT_EQ(bytes(b), c.text);
    }
}

TEST(OdOBuffer, StringsIdListsAndRawBytesInBothModes) {
    for (bool binary : {false, true}) {
        SCOPED_TRACE(binary);
        OdOBuffer b(0);
        b.binary(binary);
        // A string takes its full length plus a NUL in either mode: one byte for the empty one,
        // three for "ab" and four for the last, whose inner NUL is kept.
        b << RString() << "ab" << RString("x\0y", 3);
        EXPECT_EQ(bytes(b), std::string("\0ab\0x\0y\0", 8));
        OdOBuffer empty(0);
        empty.binary(binary);
        empty << ObjIdArray();
        // An empty list is still announced by its count of 0.
        EXPECT_EQ(bytes(empty), binary ? std::string(4, '\0') : std::string("0 "));
        OdOBuffer raw(0);
        // Raw bytes get no terminator, and a length of 0 writes nothing whatever the pointer
        // refers to.
        raw.write("\0\xff", 2);
        raw.write("z", 0);
        EXPECT_EQ(bytes(raw), std::string("\0\xff", 2));
    }
    OdOBuffer ids(0);
    ObjIdArray list;
    list.insert(ObjectID(7));
    list.insert(ObjectID(3));
    ids << list;
    EXPECT_EQ(bytes(ids), "2 3 7 ");
}

// The block grows by doubling: 5 bytes need 8, and 5 + 9 = 14 need 16. A starting size of 0 or
// less counts as 1, as doubling could never leave 0.
TEST(OdOBuffer, StartResetsAndKeepsTheBlock) {
    OdOBuffer b(0);
    EXPECT_EQ(b.capacity(), 1);
    b.write("12345", 5);
    EXPECT_EQ(b.capacity(), 8);
    b.write("123456789", 9);
    EXPECT_EQ(b.capacity(), 16);
    const char* block = b.data();
    // start() drops the old content and writes its two numbers into the existing block, so an
    // encoder used again does not allocate anew.
    b.start(7, 26);
    EXPECT_EQ(bytes(b), "7 26 ");
    EXPECT_EQ(b.data(), block);
    EXPECT_EQ(b.capacity(), 16);
    EXPECT_EQ(OdOBuffer(-3).capacity(), 1);
}

TEST(OdOBuffer, SendOnAFailedStreamWritesNothing) {
    TIOrpcstream stream;  // no channel: begin_request fails
    OdOBuffer b(0);
    b.start(1, 26);
    b.send(stream);
    EXPECT_TRUE(stream.fail());
    // clear() with an argument replaces the state, so the second send() meets a stream that is
    // already bad and must leave it so.
    stream.clear(std::ios::badbit);
    b.send(stream);
    EXPECT_TRUE(stream.bad());
}

}  // namespace
