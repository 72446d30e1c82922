#include <gtest/gtest.h>

#include "api/ssp/cplusplus/parsestream.h"
#include "api/ssp/cplusplus/readwrite.h"
#include "api/ssp/cplusplus/ssp_test_util.h"
#include "api/ssp/cplusplus/write_typename.h"

namespace {

TEST(QDParseStream, BoundaryBehaviour) {
    QDParseStream empty{RString("")};
    EXPECT_EQ(-1, empty.peek());
    EXPECT_EQ(-2, empty.unget());
    EXPECT_EQ(-1, empty.position());
    EXPECT_EQ(-1, empty.get());
    EXPECT_EQ(0, empty.position());
    EXPECT_EQ(-1, empty.peek());

    QDParseStream ab{RString("ab")};
    EXPECT_EQ(-2, ab.peekBack());
    EXPECT_EQ('a', ab.get());
    EXPECT_EQ('b', ab.peek());
    EXPECT_EQ('b', ab.get());
    EXPECT_EQ('a', ab.peekBack());
    EXPECT_EQ(-1, ab.get());
    EXPECT_EQ(2, ab.position());
    EXPECT_EQ(-1, ab.get());
    EXPECT_EQ(2, ab.position());
    EXPECT_EQ('b', ab.unget());
    EXPECT_EQ(1, ab.position());
    EXPECT_EQ(-1, ab.get());

    QDParseStream high{RString("\xff")};
    EXPECT_EQ(0xff, high.get());
    EXPECT_EQ(-2, high.unget());
    EXPECT_EQ(-1, high.position());

    QDParseStream saved = ab;
    QDParseStream copy = saved;
    copy.unget();
    copy.unget();
    copy = saved;
    EXPECT_EQ(saved.position(), copy.position());
}

TEST(QDParseStream, ErrorsCarryThePosition) {
    QDParseStream s{RString("xy")};
    ErrorPrivate before = ssp_parse_error(50004, 1, s);
    ASSERT_EQ(1, before.reasons().count());
    EXPECT_EQ(-1, before.reasons()[0].xPos());
    s.get();
    ErrorPrivate after = ssp_parse_error(50004, 2, "q", s);
    EXPECT_EQ(0, after.reasons()[0].xPos());
    EXPECT_STREQ("q", after.reasons()[0].quote().c_str());
    EXPECT_FALSE(ssp_parse_ok().error());
}

TEST(QDWhiteReader, SkipsAndCollectsWhiteSpace) {
    QDParseStream s{RString("  \tx")};
    RString sink;
    EXPECT_FALSE(QDWhiteReader(&sink).read(s).error());
    EXPECT_STREQ("  \t", sink.c_str());
    EXPECT_EQ('x', s.get());
    QDParseStream all{RString("\n\v\f\r ")};
    EXPECT_FALSE(QDWhiteReader().read(all).error());
    EXPECT_EQ(-1, all.peek());
}

TEST(QDTagReader, CharacterClassesAtTheirEnds) {
    const struct {
        const char* text;
        bool ok;
        const char* tag;
    } cases[] = {
        {"_x1 ", true, "_x1"}, {"A", true, "A"},   {"Z9", true, "Z9"}, {"a0", true, "a0"},
        {"z_", true, "z_"},    {"0a", false, ""},  {"9", false, ""},   {"@", false, ""},
        {"[", false, ""},      {"`", false, ""},   {"{", false, ""},   {"", false, ""},
        {"ab:c", true, "ab"},  {"a/b", true, "a"},
    };
    for (const auto& c : cases) {
        QDParseStream s{RString(c.text)};
        RString tag;
        const ErrorPrivate error = QDTagReader(tag).read(s);
        EXPECT_EQ(!c.ok, error.error()) << c.text;
        EXPECT_STREQ(c.tag, tag.c_str()) << c.text;
    }
    QDParseStream digit{RString("1x")};
    RString tag;
    const ErrorPrivate error = QDTagReader(tag).read(digit);
    ASSERT_EQ(1, error.reasons().count());
    EXPECT_EQ(50004, error.reasons()[0].source());
    EXPECT_EQ(2, error.reasons()[0].code());
    EXPECT_EQ(0, error.reasons()[0].xPos());
    QDParseStream blank{RString("_x1 ")};
    RString read;
    ASSERT_FALSE(QDTagReader(read).read(blank).error());
    EXPECT_EQ(' ', blank.peek());
}

TEST(SSPTypeNameWriter, WritesNameAndClass) {
    RString out("<");
    EXPECT_FALSE(SSP_TypeNameWriter(SSP_TypeSpec(2)).write(out).error());
    EXPECT_STREQ("<integer", out.c_str());
    RString pointer;
    EXPECT_FALSE(SSP_TypeNameWriter(SSP_TypeSpec(12, "Collection")).write(pointer).error());
    EXPECT_STREQ("QD_DC_API_Pointer(Collection)", pointer.c_str());
    RString kept("kept");
    EXPECT_TRUE(SSP_TypeNameWriter(SSP_TypeSpec(12, "9bad")).write(kept).error());
    EXPECT_STREQ("kept", kept.c_str());
    EXPECT_TRUE(SSP_TypeNameWriter(SSP_TypeSpec(12, "a b")).write(kept).error());
    EXPECT_STREQ("kept", kept.c_str());
}

TEST(SSPTypeNameWriterDeath, UndefinedIsFatal) {
    RString out;
    EXPECT_DEATH(SSP_TypeNameWriter(SSP_TypeSpec()).write(out),
                 "SSP_TypeNameWriter::write\\(\\): refusing to write type T_UNDEF");
}

}  // namespace
