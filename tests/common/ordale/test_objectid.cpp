#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "common/ordale/objectid.h"

TEST(ObjectID, ParsesOnlyLowerCaseXAndAtMostEightDigits) {
    struct Case {
        const char* text;
        uint32_t id;
    } cases[] = {
        {"0x00000029", 41},
        {"0xDeadBeef", 0xdeadbeef},
        {"0xdeadbeef", 0xdeadbeef},
        {"0x1g", 1},
        {"0x123456789", 0x12345678},
        {"0x", 0},
        {"0X1", 0},
        {" 0x1", 0},
        {"41", 0},
        {"", 0},
        {nullptr, 0},
        {"0xffffffff", 0xffffffff},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ObjectID(c.text).id(), c.id) << (c.text ? c.text : "null");
}

TEST(ObjectID, TextFormIsTenCharacters) {
    EXPECT_EQ(ObjectID(41u).string(), "0x00000029");
    EXPECT_EQ(ObjectID(0u).string(), "0x00000000");
    EXPECT_EQ(ObjectID(0xffffffffu).string(), "0xffffffff");
    std::ostringstream out;
    out << ObjectID(0xabcu);
    EXPECT_EQ(out.str(), "0x00000abc");

    ObjectID read;
    std::istringstream in("0x1f 017 9");
    in >> read;
    EXPECT_EQ(read.id(), 31u);
    in >> read;
    EXPECT_EQ(read.id(), 15u);
    in >> read;
    EXPECT_EQ(read.id(), 9u);
}

TEST(ObjectID, RecordReaders) {
    ObjectID id(5u);
    EXPECT_TRUE(findObjectID("Name=x ObjectID=0x0000002a\nTitle=y", id));
    EXPECT_EQ(id.id(), 42u);
    EXPECT_TRUE(findObjectID("ObjectID=junk", id));
    EXPECT_EQ(id.id(), 0u);
    id = 7u;
    EXPECT_FALSE(findObjectID("Name=x", id));
    EXPECT_EQ(id.id(), 0u);

    ObjectID a(9u), b(9u);
    EXPECT_TRUE(findGOid("Name=x\nGOid=0x00000001 0x00000002\n", a, b));
    EXPECT_EQ(a.id(), 1u);
    EXPECT_EQ(b.id(), 2u);
    a = b = 9u;
    EXPECT_FALSE(findGOid("GOid=0x00000001", a, b));
    EXPECT_EQ(a.id(), 9u);
    EXPECT_FALSE(findGOid("Name=x", a, b));
    EXPECT_EQ(a.id() + b.id(), 0u);
    EXPECT_TRUE(findGOid("GOid=0x00000001  0x00000002", a, b));  // two blanks
    EXPECT_EQ(b.id(), 0u);
}

TEST(ObjectGOid, TextFormsAndOrder) {
    EXPECT_EQ(ObjectGOid("0x00000001_0x00000002"), ObjectGOid(1u, 2u));
    EXPECT_EQ(ObjectGOid("0x00000001 0x00000002"), ObjectGOid(1u, 2u));
    EXPECT_EQ(ObjectGOid("0x00000001"), ObjectGOid(0u, 0u));
    EXPECT_EQ(ObjectGOid("__0x00000003_0x00000004"), ObjectGOid(3u, 4u));
    EXPECT_EQ(ObjectGOid("0x00000001_0x00000002").string(), "0x00000001 0x00000002");
    EXPECT_EQ(ObjectGOid::fromRecord("GOid=0x0000000a 0x0000000b"), ObjectGOid(10u, 11u));

    EXPECT_TRUE(ObjectGOid(1u, 2u) < ObjectGOid(1u, 3u));
    EXPECT_TRUE(ObjectGOid(1u, 0xffffffffu) < ObjectGOid(2u, 0u));
    EXPECT_TRUE(ObjectGOid(0x80000000u, 0u) > ObjectGOid(5u, 0u));
    EXPECT_TRUE(ObjectGOid(1u, 2u) <= ObjectGOid(1u, 2u));
    EXPECT_TRUE(ObjectGOid(1u, 2u) >= ObjectGOid(1u, 2u));
}

TEST(ObjIdArray, SetOperationsAndPrinting) {
    ObjIdArray ids;
    for (uint32_t id : {5u, 3u, 5u}) ids.append(id);
    ids.sortIfNeeded_();
    ASSERT_EQ(ids.count(), 2);
    EXPECT_EQ(ids[0].id(), 3u);
    EXPECT_EQ(ids[1].id(), 5u);

    ObjIdArray a, b;
    a.insert(1u);
    a.insert(3u);
    b.insert(2u);
    b.insert(3u);
    a.unite(b);
    ASSERT_EQ(a.count(), 3);
    ObjIdArray three;
    three.insert(3u);
    a.subtract(three);
    ASSERT_EQ(a.count(), 2);
    EXPECT_EQ(a[1].id(), 2u);

    std::ostringstream out;
    a.print(out);
    EXPECT_EQ(out.str(), "0x00000001 0x00000002 \n");
}

TEST(GlobalObjectId, StrictReaders) {
    GlobalObjectId g;
    EXPECT_TRUE(g.read("0x0000000a_0x0000000b"));
    EXPECT_EQ(g.high, 10u);
    EXPECT_EQ(g.low, 11u);
    EXPECT_EQ(g.string(), "0x0000000a 0x0000000b");

    std::istringstream in("0x0000000a_0x0000000bREST");
    GlobalObjectId s;
    s.high = s.low = 7;
    in >> s;
    EXPECT_EQ(s.high + s.low, 0u);
    std::string rest;
    in >> rest;
    EXPECT_EQ(rest, "REST");

    std::istringstream good("0x00000001 0x00000002");
    good >> s;
    EXPECT_EQ(s.high, 1u);
    EXPECT_EQ(s.low, 2u);

    GlobalObjectId h;
    EXPECT_FALSE(h.read("0x0000000a_0x0000000"));   // 20 characters
    EXPECT_FALSE(h.read("0x0000000c-0x0000000d"));  // high is stored before the separator fails
    EXPECT_EQ(h.high, 12u);
    EXPECT_EQ(h.low, 0u);
}

// Both ends of each digit range, and the bytes just outside them, in the
// lenient parser (which stops at the first non-digit) and the strict reader.
TEST(ObjectID, HexDigitRangesEndToEnd) {
    struct Case {
        char digit;
        int value;  // -1: not a digit
    };
    const Case cases[] = {{'/', -1}, {'0', 0},  {'9', 9},  {':', -1}, {'@', -1}, {'A', 10},
                          {'F', 15}, {'G', -1}, {'`', -1}, {'a', 10}, {'f', 15}, {'g', -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.digit));
        const std::string text = std::string("0x1000000") + c.digit;
        EXPECT_EQ(ObjectID::parse(text.c_str()),
                  c.value < 0 ? 0x1000000u : 0x10000000u + uint32_t(c.value));
        GlobalObjectId id;
        EXPECT_EQ(id.read(RString((text + "_0x00000002").c_str())), c.value >= 0);
        EXPECT_EQ(id.read(RString(("0x00000002_" + text).c_str())), c.value >= 0);
    }
}
