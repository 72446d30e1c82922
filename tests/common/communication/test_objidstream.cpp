/*
 * Checks how object ids travel through the binary-capable streams, in text mode as
 * blank-terminated decimals and in binary mode as four-byte integers. A list is a count followed
 * by that many ids. One table of frames is read both into the sorted set and into the plain array,
 * and the two readers must agree on failure. The integer behind the list is read as well, which
 * shows that a reader takes exactly its own bytes. The remaining tests write lists and read them
 * back, and read single ids.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "common/communication/objidstream.h"

namespace {

// Builds the bytes with shifts, lowest first, so the result does not depend on the host: 5 gives
// 05 00 00 00.
std::string le32(uint32_t v) {
    std::string out;
    for (int i = 0; i < 4; ++i) out += char((v >> (8 * i)) & 0xff);
    return out;
}

// A frame of little-endian integers as a binary-mode peer on this host
// sends them.
std::string binary(std::initializer_list<uint32_t> values) {
    std::string out;
    for (uint32_t v : values) out += le32(v);
    return out;
}

// What both readers made of one frame: the set sorts and drops duplicates, the array keeps the
// order of arrival.
struct Reading {
    std::vector<uint32_t> sorted;
    std::vector<uint32_t> arrival;
    bool failed;
    long next;  // the integer after the list, or -1
};

// Works for both containers because it needs only iteration, and gives vectors that the test can
// compare and print.
template <class Ids>
std::vector<uint32_t> values(const Ids& ids) {
    std::vector<uint32_t> out;
    for (const ObjectID& id : ids) out.push_back(id.id());
    return out;
}

// Reads the frame as an id set and, from a fresh stream, as an id array;
// both start out holding ids that must go.
Reading read(const std::string& frame, bool binaryMode) {
    Reading r{};
    {
        std::stringbuf buffer(frame);
        istreamb in(&buffer);
        // The mode is set before the first read, since it decides how the count itself is decoded.
        in.binary(binaryMode);
        ObjIdArray ids;
        ids.insert(ObjectID(99u));
        in >> ids;
        r.sorted = values(ids);
        r.failed = in.fail();
        long next = -1;
        // Only a reader that stopped right behind its list finds the following integer. A failed
        // list and a frame with nothing left both give -1, so the failed flag has to be compared
        // too.
        if (!in.fail() && (in >> next))
            r.next = next;
        else
            r.next = -1;
    }
    {
        std::stringbuf buffer(frame);
        istreamb in(&buffer);
        in.binary(binaryMode);
        Array<ObjectID> ids;
        ids.append(ObjectID(99u));
        in >> ids;
        r.arrival = values(ids);
        EXPECT_EQ(in.fail(), r.failed) << "both readers judge the frame alike";
    }
    return r;
}

TEST(ObjIdStreamTest, ListsFromFrames) {
    // The byte strings are fixed, so on a host with the other order they would decode to different
    // numbers.
    if (hostOrderLetter() != 'l') GTEST_SKIP() << "the binary fixtures are little-endian";
    struct Case {
        const char* why;
        std::string frame;
        bool binaryMode;
        std::vector<uint32_t> sorted, arrival;
        bool failed;
        long next;
    };
    // In the first row the count 3 takes 7 5 7 and leaves 42 for the next read. Ids compare as
    // unsigned, so 0x80000000 sorts after 1. In the failing rows both lists must be empty, without
    // the ids that could still be read or the old 99.
    const Case cases[] = {
        {"text: sorted, once each", "3 7 5 7 42 ", false, {5, 7}, {7, 5, 7}, false, 42},
        {"binary: sorted, once each", binary({3, 7, 5, 7, 42}), true, {5, 7}, {7, 5, 7}, false, 42},
        {"unsigned order",
         binary({2, 0x80000000u, 1}),
         true,
         {1, 0x80000000u},
         {0x80000000u, 1},
         false,
         -1},
        {"text unsigned order",
         "2 4294967295 1 ",
         false,
         {1, 0xffffffffu},
         {0xffffffffu, 1},
         false,
         -1},
        {"empty list reads nothing more", "0 5 ", false, {}, {}, false, 5},
        {"binary empty list", binary({0, 5}), true, {}, {}, false, 5},
        {"negative count", "-1 5 ", false, {}, {}, true, -1},
        {"binary negative count", binary({0xffffffffu, 5}), true, {}, {}, true, -1},
        {"hostile count, binary", binary({0x7fffffffu, 1, 2}), true, {}, {}, true, -1},
        {"hostile count, text", "2147483647 1 2 ", false, {}, {}, true, -1},
        {"count one past the frame", binary({3, 1, 2}), true, {}, {}, true, -1},
        {"list cut inside an id", "2 1 xx", false, {}, {}, true, -1},
        {"no count at all", "", false, {}, {}, true, -1},
    };
    for (const Case& c : cases) {
        const Reading r = read(c.frame, c.binaryMode);
        EXPECT_EQ(r.sorted, c.sorted) << c.why;
        EXPECT_EQ(r.arrival, c.arrival) << c.why;
        EXPECT_EQ(r.failed, c.failed) << c.why;
        EXPECT_EQ(r.next, c.next) << c.why;
    }
}

// The set is written sorted although 2 went in first, while the array keeps its order and its
// repeated 9.
TEST(ObjIdStreamTest, WritingGivesWhatReadingTakes) {
    ObjIdArray set;
    for (uint32_t id : {2u, 1u}) set.insert(ObjectID(id));
    Array<ObjectID> list;
    for (uint32_t id : {9u, 3u, 9u}) list.append(ObjectID(id));

    std::stringbuf text;
    ostreamb out(&text);
    out << set << list << RString("name");
    // The length 19 is given because the string ends with a NUL that belongs to the output: 6
    // bytes for the set, 8 for the array and 5 for the name.
    EXPECT_EQ(text.str(), std::string("2 1 2 3 9 3 9 name\0", 19));

    std::stringbuf bytes;
    ostreamb binaryOut(&bytes);
    binaryOut.binary(true);
    binaryOut << set;
    istreamb in(&bytes);
    in.binary(true);
    ObjIdArray back;
    in >> back;
    EXPECT_FALSE(in.fail());
    // Values are compared here and not bytes, so this part needs no check of the host's byte
    // order.
    EXPECT_EQ(values(back), (std::vector<uint32_t>{1, 2}));
}

TEST(ObjIdStreamTest, SingleIds) {
    std::stringbuf buffer("4660 x");
    istreamb in(&buffer);
    ObjectID id(7u);
    in >> id;
    EXPECT_EQ(id.id(), 4660u);
    in >> id;
    EXPECT_TRUE(in.fail());
    EXPECT_EQ(id.id(), 4660u) << "a failed read keeps the id";
}

}  // namespace
