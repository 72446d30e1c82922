/*
 * Checks the text readers and writers for integers, floats, booleans, C strings, plain strings and
 * language strings. The reader tests are mostly tables: a row's text goes through readChain, then
 * the resulting error chain, the target value and, in several tests, the unread remainder are
 * compared with the row. An empty chain means the read succeeded. The writer tests pass a
 * temporary writer to written(), which checks that no error came back and returns the text. Some
 * tests go round both ways, feeding written text to a reader, so a change in one direction's
 * format must be matched in the other.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <string>

#include "api/ssp/cplusplus/deftext_util.h"
#include "api/ssp/cplusplus/read_scalars.h"
#include "api/ssp/cplusplus/write_scalars.h"

namespace {

// One row of the integer table: chain is the expected error text, empty on success, and rest is
// what must still be unread afterwards. Rows that fail expect an empty rest.
struct IntegerCase {
    const char* text;
    const char* chain;
    int32_t value;
    const char* rest;
};

TEST(QDIntegerReader, ReadsWhatStrtolReadsClampedTo32Bits) {
    // Parsing is decimal, so "0x1f" yields 0 and stops at the x. One past either limit is clamped
    // without an error: 2147483648 becomes INT32_MAX and -2147483649 becomes INT32_MIN. Leading
    // blanks, tabs and a plus sign are accepted, but a lone "-" is an error.
    const IntegerCase cases[] = {
        {"12abc", "", 12, "abc"},
        {"-12", "", -12, ""},
        {" \t+7)", "", 7, ")"},
        {"0x1f", "", 0, "x1f"},
        {"2147483647", "", INT32_MAX, ""},
        {"2147483648", "", INT32_MAX, ""},
        {"99999999999", "", INT32_MAX, ""},
        {"-2147483648", "", INT32_MIN, ""},
        {"-2147483649", "", INT32_MIN, ""},
        {"abc", "50021/2@-1", 77, ""},
        {"-", "50021/2@-1", 77, ""},
        {"", "50021/1@0", 77, ""},
    };
    for (const IntegerCase& c : cases) {
        // 77 is a marker that no successful row expects. Failing rows list 77 as their value,
        // which proves that a failed read leaves the target alone.
        int32_t value = 77;
        QDIntegerReader reader(value);
        QDParseStream left;
        EXPECT_EQ(c.chain, readChain(reader, c.text, &left)) << c.text;
        EXPECT_EQ(c.value, value) << c.text;
        EXPECT_EQ(c.rest, restOf(left)) << c.text;
    }
}

TEST(QDIntegerReader, StopsAtANulByte) {
    int32_t value = 0;
    QDIntegerReader reader(value);
    QDParseStream left;
    // The octal escape takes at most three digits, so "12\0003" is the four bytes 1, 2, NUL, 3.
    // The explicit length is needed because construction from a bare pointer would stop at the
    // NUL.
    EXPECT_EQ("", readChain(reader, std::string("12\0003", 4), &left));
    EXPECT_EQ(12, value);
    EXPECT_EQ(std::string("\0003", 2), restOf(left));
    // A NUL in front of the digit is not skipped like a blank: the read fails even though a 1
    // follows.
    EXPECT_EQ("50021/1@2", readChain(reader, std::string("\0001", 2)));
}

// Each read looks only at the bytes its number can span: reading many
// numbers from one long text stays linear (the ctest time-out guards it).
TEST(QDIntegerReader, ManyNumbersInOneLongText) {
    std::string text;
    for (int i = 0; i < 200000; ++i) text += " 7";
    QDParseStream stream(RString(text.data(), static_cast<int>(text.size())));
    int read = 0;
    for (;; ++read) {
        int32_t value = 0;
        // The error at the end of the text is the only normal way out of this loop. The count and
        // the final position checked below then show that it ended there, after 200000 numbers and
        // 400000 bytes, and not at an earlier fault.
        if (QDIntegerReader(value).read(stream).error()) break;
        ASSERT_EQ(7, value);
    }
    EXPECT_EQ(200000, read);
    EXPECT_EQ(static_cast<int32_t>(text.size()), stream.position());
}

TEST(QDFloatReader, ReadsDecimalNumbersOnly) {
    struct Case {
        const char* text;
        const char* chain;
        double value;
        const char* rest;
    };
    // An exponent counts only when digits follow it, so "1e+" gives 1 and leaves "e+" unread. A
    // digit on one side of the point is enough (".5", "7."), but "." alone fails. Hex floats stop
    // at the x, and the words inf and nan are refused.
    const Case cases[] = {
        {"1.5e3", "", 1500, ""},
        {".5", "", 0.5, ""},
        {"1.5-2.5", "", 1.5, "-2.5"},
        {"1e", "", 1, "e"},
        {"1e+", "", 1, "e+"},
        {" -2.25x", "", -2.25, "x"},
        {"7.", "", 7, ""},
        {"0x1p3", "", 0, "x1p3"},
        {"inf", "50023/2@-1", 9, ""},
        {"nan", "50023/2@-1", 9, ""},
        {".", "50023/2@-1", 9, ""},
        {"", "50023/1@0", 9, ""},
    };
    for (const Case& c : cases) {
        double value = 9;
        QDFloatReader reader(value);
        QDParseStream left;
        EXPECT_EQ(c.chain, readChain(reader, c.text, &left)) << c.text;
        EXPECT_DOUBLE_EQ(c.value, value) << c.text;
        EXPECT_EQ(c.rest, restOf(left)) << c.text;
    }
}

TEST(QDFloatReader, OutOfRangeIsClampedSoThatTheWriterCanWriteItBack) {
    for (const char* text : {"1e999", "-1e999"}) {
        double value = 0;
        QDFloatReader reader(value);
        EXPECT_EQ("", readChain(reader, text));
        // Overflow must give the largest finite double with the sign of the text, not infinity.
        // The reader refuses "inf", so an infinite value would have no readable text form.
        EXPECT_EQ(text[0] == '-' ? -DBL_MAX : DBL_MAX, value) << text;
        RString written;
        QDFloatWriter(value).write(written);
        double back = 0;
        QDFloatReader again(back);
        EXPECT_EQ("", readChain(again, str(written)));
        // Compared exactly, not within a tolerance: the digits written for DBL_MAX must read back
        // as the very same double.
        EXPECT_EQ(value, back) << text;
    }
}

TEST(QDBooleanReader, NumbersAndTheTwoWords) {
    struct Case {
        const char* text;
        const char* chain;
        bool value;
        const char* rest;
    };
    // A blank may precede a number (" 7") but not a word (" true" fails), and the words are
    // case-sensitive. Any nonzero number is true, including -3.
    const Case cases[] = {
        {"1", "", true, ""},
        {"-3", "", true, ""},
        {"0", "", false, ""},
        {" 7", "", true, ""},
        {"true", "", true, ""},
        {"false)", "", false, ")"},
        {"1x", "", true, "x"},
        {"True", "50025/1@4", false, ""},
        {" true", "50004/2@0", false, " true"},
        {"", "50004/1@0", false, ""},
        {"yes)", "50025/1@2", false, ""},
    };
    for (const Case& c : cases) {
        // Starting from the opposite of the expected value makes a successful read prove that it
        // stored something. For failing rows the value column only picks the start value, which
        // must survive.
        bool value = !c.value;
        const bool untouched = value;
        QDBooleanReader reader(value);
        QDParseStream left;
        EXPECT_EQ(c.chain, readChain(reader, c.text, &left)) << c.text;
        EXPECT_EQ(std::string(c.chain).empty() ? c.value : untouched, value) << c.text;
        if (std::string(c.chain).empty()) {
            EXPECT_EQ(c.rest, restOf(left)) << c.text;
        }
    }
}

// The fields are std::string and not char pointers because one expected value ends in a NUL byte,
// which a pointer comparison would lose.
struct CStringCase {
    std::string text;
    bool enclosed;
    // The number after the @ is a byte offset into the text, counting the opening quote. In "\q"
    // with its quotes, the q is at offset 2, hence "50002/6@2".
    std::string chain;
    // This is checked for failing rows too: characters decoded before the fault stay in the
    // target, while an incomplete escape adds nothing. An opening quote, a, and the cut-off \x4
    // leave just "a".
    std::string value;
    std::string rest;
};

TEST(QDCStringReader, DecodesEscapesAndReportsEachFault) {
    // Hex escapes take exactly two digits and octal ones exactly three, so \x41b is A followed by
    // b. Octal values keep only their low eight bits: \400 is 256 and becomes byte 0. Without
    // enclosing quotes the string runs to the end of the text, newlines included, empty text is
    // valid, and a bare quote is an error.
    const CStringCase cases[] = {
        {"\"a\\x41b\"", true, "", "aAb", ""},
        {"\"\\101\\x2d\"", true, "", "A-", ""},
        {"\"\\\"\\\\\\a\\b\\f\\n\\r\\t\\v\"", true, "", "\"\\\a\b\f\n\r\t\v", ""},
        {"\"\\xfF\\377\\400\"", true, "", std::string("\xff\xff\0", 3), ""},
        {"\"ab\"cd", true, "", "ab", "cd"},
        {"\"\"", true, "", "", ""},
        {"\"\\7\"", true, "50002/4@3", "", ""},
        {"\"\\17\"", true, "50002/4@4", "", ""},
        {"\"\\x\"", true, "50002/4@3", "", ""},
        {"\"\\x4\"", true, "50002/4@4", "", ""},
        {"\"\\1x\"", true, "50002/8@3", "", ""},
        {"\"\\18\"", true, "50002/8@3", "", ""},
        {"\"\\xg0\"", true, "50002/7@3", "", ""},
        {"\"\\x4g\"", true, "50002/7@4", "", ""},
        {"\"\\q\"", true, "50002/6@2", "", ""},
        {"\"\\'\"", true, "50002/6@2", "", ""},
        {"\"ab", true, "50002/3@3", "ab", ""},
        {"\"a\\", true, "50002/3@3", "a", ""},
        {"\"a\\x4", true, "50002/3@5", "a", ""},
        {"ab\"", true, "50002/5@0", "", ""},
        {"", true, "50002/1@0", "", ""},
        {"", false, "", "", ""},
        {"a)b\nc", false, "", "a)b\nc", ""},
        {"\"x", false, "50002/2@0", "", ""},
        {"ab\"", false, "50002/2@2", "ab", ""},
        {"\\x\"", false, "50002/7@2", "", ""},
        {"\\x4\"", false, "50002/7@3", "", ""},
        {"\\1\"", false, "50002/8@2", "", ""},
        {"\\12", false, "50002/3@3", "", ""},
    };
    for (const CStringCase& c : cases) {
        RString value;
        QDCStringReader reader(value, c.enclosed);
        QDParseStream left;
        EXPECT_EQ(c.chain, readChain(reader, c.text, &left)) << c.text;
        EXPECT_EQ(c.value, str(value)) << c.text;
        if (c.chain.empty()) {
            EXPECT_EQ(c.rest, restOf(left)) << c.text;
        }
    }
}

// The reader does not clear its target, so a caller reusing a string must empty it first.
TEST(QDCStringReader, AppendsToTheTarget) {
    RString value("x");
    QDCStringReader reader(value, true);
    EXPECT_EQ("", readChain(reader, "\"y\""));
    EXPECT_EQ("xy", str(value));
}

TEST(QDStringReader, QuotedOrBehindTheCFormat) {
    struct Case {
        const char* text;
        const char* chain;
        const char* value;
    };
    // The prefix is c or C, then a colon, then directly the opening quote; a blank at either place
    // fails. For "c:x" the error carries the C string reader's code 50002, with its offset 2 still
    // counted from the start of the whole text.
    const Case cases[] = {
        {"\"a b\"", "", "a b"},        {"c:\"a b\"", "", "a b"},     {"C:\"a b\"", "", "a b"},
        {"d:\"a\"", "50003/2@1", ""},  {"c \"a\"", "50003/1@1", ""}, {"c", "50003/3@1", ""},
        {"", "50003/3@0", ""},         {"1", "50004/2@0", ""},       {"c:x", "50002/5@2", ""},
        {"c: \"a\"", "50002/5@2", ""}, {"abc", "50003/3@3", ""},
    };
    for (const Case& c : cases) {
        RString value;
        QDStringReader reader(value);
        EXPECT_EQ(c.chain, readChain(reader, c.text)) << c.text;
        EXPECT_EQ(c.value, str(value)) << c.text;
    }
}

TEST(QDLanguageStringReader, CodeColonText) {
    struct Case {
        const char* text;
        bool enclosed;
        const char* chain;
        const char* language;
        const char* string;
    };
    // Escapes are decoded before the split at the colon, so e\x6e is read as the language en. The
    // text after the colon may be empty, the colon itself may not be missing. The language de
    // comes out as ge.
    const Case cases[] = {
        {"\"en:Hi\"", true, "", "en", "Hi"},     {"\"de:\"", true, "", "ge", ""},
        {"\"e\\x6e:H\"", true, "", "en", "H"},   {"fr:a\"", false, "50002/2@4", "", "x"},
        {"fr:a b", false, "", "fr", "a b"},      {"\"en\"", true, "70021/1@0", "", "x"},
        {"\"enx\"", true, "70021/2@0", "", "x"}, {"en:Hi", true, "50002/5@0", "", "x"},
    };
    for (const Case& c : cases) {
        // The target starts as en and x. Failing rows expect x afterwards, even for fr:a followed
        // by a stray quote: unlike the plain C string reader, this one hands over no partial text.
        QD_API_LanguageString value(QD_API_String("en"), QD_API_String("x"));
        QDLanguageStringReader reader(value, c.enclosed);
        EXPECT_EQ(c.chain, readChain(reader, c.text)) << c.text;
        if (*c.chain == '\0') {
            EXPECT_STREQ(c.language, value.language().impl_().c_str()) << c.text;
        }
        EXPECT_STREQ(c.string, value.string().impl_().c_str()) << c.text;
    }
}

// The before text is already in the output when the writer runs, so a result such as "x42" shows
// that writers append and do not overwrite.
std::string written(QDWriterBase&& writer, const char* before = "") {
    RString out(before);
    EXPECT_FALSE(writer.write(out).error());
    return str(out);
}

TEST(ScalarWriters, NumbersAndBooleans) {
    EXPECT_EQ("-2147483648", written(QDIntegerWriter(INT32_MIN)));
    EXPECT_EQ("0", written(QDIntegerWriter(0)));
    EXPECT_EQ("x42", written(QDIntegerWriter(42), "x"));
    // Floats are written in fixed notation with six decimals, never with an exponent. Values that
    // round to zero lose their digits but keep their sign, as in "-0.000000".
    EXPECT_EQ("1.500000", written(QDFloatWriter(1.5)));
    EXPECT_EQ("-2.250000", written(QDFloatWriter(-2.25)));
    EXPECT_EQ("0.000000", written(QDFloatWriter(0.0000001)));
    EXPECT_EQ("-0.000000", written(QDFloatWriter(-0.0000001)));
    EXPECT_EQ("100000000000000000000.000000", written(QDFloatWriter(1e20)));
    EXPECT_EQ("true", written(QDBooleanWriter(true)));
    EXPECT_EQ("false", written(QDBooleanWriter(false)));
}

// The escape table: which bytes are written as they are, which as a letter
// escape, which in the \x form.
std::string expectedEscape(int byte) {
    // Printable characters absent from this list, such as + - = [ ] _ and the braces, are written
    // in the \x form, apart from the quote and the backslash, which have short escapes.
    static const std::string plain = " !#$%&'()*,./:;<>?@^~";
    const bool alnum = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                       (byte >= '0' && byte <= '9');
    if (alnum || (byte != 0 && plain.find(static_cast<char>(byte)) != std::string::npos))
        return std::string(1, static_cast<char>(byte));
    switch (byte) {
        case 7:
            return "\\a";
        case 8:
            return "\\b";
        case 9:
            return "\\t";
        case 10:
            return "\\n";
        case 11:
            return "\\v";
        case 12:
            return "\\f";
        case 13:
            return "\\r";
        case '"':
            return "\\\"";
        case '\\':
            return "\\\\";
    }
    static const char hex[] = "0123456789abcdef";
    // Needs byte in 0 to 255: a negative value from a signed char would index outside the digit
    // table. For 228 the high half is 14 and the low half 4, giving \xe4.
    return std::string("\\x") + hex[byte >> 4] + hex[byte & 15];
}

TEST(QDCStringWriter, EscapeTableBothWays) {
    // These literal expectations do not depend on expectedEscape, so an error shared by that
    // helper and the writer would still show here for the listed bytes, many of which sit at the
    // edges of a range.
    const struct {
        int byte;
        const char* text;
    } pinned[] = {{0, "\\x00"},   {6, "\\x06"},  {7, "\\a"},     {13, "\\r"},    {14, "\\x0e"},
                  {31, "\\x1f"},  {32, " "},     {43, "\\x2b"},  {45, "\\x2d"},  {47, "/"},
                  {48, "0"},      {57, "9"},     {64, "@"},      {65, "A"},      {90, "Z"},
                  {91, "\\x5b"},  {95, "\\x5f"}, {96, "\\x60"},  {97, "a"},      {122, "z"},
                  {123, "\\x7b"}, {126, "~"},    {127, "\\x7f"}, {228, "\\xe4"}, {255, "\\xff"}};
    for (const auto& p : pinned) {
        const char byte = static_cast<char>(p.byte);
        EXPECT_EQ(p.text, written(QDCStringWriter(RString(&byte, 1), false))) << p.byte;
    }
    std::string all;
    std::string expected = "\"";
    for (int b = 0; b < 256; ++b) {
        all += static_cast<char>(b);
        expected += expectedEscape(b);
    }
    expected += "\"";
    const std::string text =
        written(QDCStringWriter(RString(all.data(), static_cast<int>(all.size())), true));
    EXPECT_EQ(expected, text);

    RString back;
    QDCStringReader reader(back, true);
    EXPECT_EQ("", readChain(reader, text));
    EXPECT_EQ(all, str(back));
    RString bare;
    QDCStringReader bareReader(bare, false);
    // Dropping the outer quotes leaves text the unenclosed reader accepts, since a quote inside
    // the data was written with a backslash.
    EXPECT_EQ("", readChain(bareReader, text.substr(1, text.size() - 2)));
    EXPECT_EQ(all, str(bare));
}

TEST(QDCStringWriter, QuotingAndAppending) {
    EXPECT_EQ("\"\"", written(QDCStringWriter("", true)));
    EXPECT_EQ("", written(QDCStringWriter("", false)));
    EXPECT_EQ("a\\x5fb", written(QDCStringWriter("a_b", false)));
    // The fixed two-digit form matters here: a literal 1 follows \x2b, and the reader can tell
    // them apart only because it stops after two hex digits.
    EXPECT_EQ("1\\x2b1\\x3d2", written(QDCStringWriter("1+1=2", false)));
    EXPECT_EQ("\"\\\"hi\\\"\"", written(QDCStringWriter("\"hi\"", true)));
    EXPECT_EQ("x\"a\\x00b\"", written(QDCStringWriter(RString("a\0b", 3), true), "x"));
}

// Language, colon and text form a single C string, so one pair of quotes surrounds them all and
// the escape table applies to the text. As in the reader test, de appears as ge.
TEST(QDLanguageStringWriter, OneCString) {
    QD_API_LanguageString hi(QD_API_String("en"), QD_API_String("Hi"));
    EXPECT_EQ("\"en:Hi\"", written(QDLanguageStringWriter(hi, true)));
    QD_API_LanguageString german(QD_API_String("de"), QD_API_String("a-b"));
    EXPECT_EQ("ge:a\\x2db", written(QDLanguageStringWriter(german, false)));
}

}  // namespace
