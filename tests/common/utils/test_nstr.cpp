/*
 * Fixes the behaviour of NString: how it formats numbers and characters with printf-like patterns,
 * and how it parses text back into numbers. The formatting tests compare with literal text and not
 * with printf, because some results differ from it. The parsing tests cover prefixes, trailing
 * text and clamping to 32 bits, and the death test covers a base outside the permitted range.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "common/utils/nstr.h"
#include "support/bytes.h"

namespace {}  // namespace

TEST(NString, FormatsIntegersByteForByte) {
    struct Case {
        // A long, so that a value above 32 bits can be written in the table; that row needs a
        // platform with a 64-bit long.
        long value;
        const char* format;
        const char* text;
    };
    for (const Case& c : {
             // Zero padding goes in front of the sign, so -5 with %08ld is 000000-5, where printf
             // gives -0000005. The width does not count the 0x prefix: %#08x of 255 is 0x followed
             // by eight digits.
             Case{42, "%ld", "42"},
             Case{42, "%ld\n", "42\n"},
             Case{42, "%5ld", "   42"},
             Case{42, "%-5ld|", "42   |"},
             Case{42, "%+ld", "+42"},
             Case{42, "%.3ld", "042"},
             Case{42, "a%ldb", "a42b"},
             Case{42, "%ld-%ld", "42-42"},
             Case{42, "100%%", "100%"},
             Case{42, "%d", "42"},
             Case{42, "%i", "42"},
             Case{42, "%hd", "42"},
             Case{42, "%lld", "42"},
             Case{1234, "%08ld", "00001234"},
             Case{-5, "%08ld", "000000-5"},
             Case{5, "%+08ld", "000000+5"},
             Case{-5, "%-4ld|", "-5  |"},
             Case{-5, "%4ld", "  -5"},
             Case{42, "% ld", " 42"},
             Case{42, "% 05ld", "00042"},
             Case{42, "%- 5ld|", " 42  |"},
             Case{-42, "% ld", "-42"},
             Case{-42, "%+ld", "-42"},
             Case{0, "%ld", "0"},
             Case{0, "%.0ld", "0"},
             Case{7, "%6.3ld", "   007"},
             Case{-7, "%.3ld", "-007"},
             Case{171, "%04X", "00AB"},
             Case{-1, "%08X", "FFFFFFFF"},
             Case{255, "%x", "ff"},
             Case{255, "%#x", "0xff"},
             Case{255, "%#X", "0XFF"},
             Case{255, "%#8x", "0x      ff"},
             Case{255, "%#08x", "0x000000ff"},
             Case{255, "%-#6x|", "0xff    |"},
             Case{0, "%#x", "0x0"},
             Case{8, "%o", "10"},
             Case{8, "%#o", "010"},
             Case{-1, "%u", "4294967295"},
             Case{-1, "%+u", "4294967295"},
             Case{-1, "%o", "37777777777"},
             Case{INT_MIN, "%ld", "-2147483648"},
             Case{INT_MAX, "%ld", "2147483647"},
             Case{4294967296L + 5, "%ld", "5"},  // the value is kept in 32 bits
             Case{42, "%c", "42"},
             Case{42, "%s", "42"},  // an integer stays an integer
             Case{42, "%-", ""},
             Case{42, "x%08", "x"},
             Case{42, "%.3", ""},
             Case{42, "%.d", "42"},
             Case{42, "%5.d", "   42"},
             Case{42, "", ""},
             Case{42, "%x,%d", "2a,42"},  // the base is reset between conversions
         }) {
        // One value serves every conversion in its format, so "%ld-%ld" prints 42 twice. An
        // unfinished conversion prints nothing: "x%08" leaves just the x.
        EXPECT_EQ(str(NString(c.value, c.format)), c.text) << c.format << " of " << c.value;
    }
}

TEST(NString, FormatsCharacters) {
    struct Case {
        char value;
        const char* format;
        const char* text;
    };
    // A character stays a character under %ld too, and the zero flag pads it with spaces.
    for (const Case& c : {Case{',', "%c", ","}, Case{',', "%3c", "  ,"}, Case{',', "%-3c|", ",  |"},
                          Case{',', "%03c", "  ,"}, Case{',', "%.5c", ","}, Case{',', "%ld", ","},
                          Case{',', "[%c%c]", "[,,]"}, Case{',', "%%c", "%c"}}) {
        NString s;
        s.append(c.value, c.format);
        EXPECT_EQ(str(s), c.text) << c.format;
    }
    NString nul;
    nul.append('\0', "<%c>");
    // The length 3 is needed, since the literal alone would end at the zero byte.
    EXPECT_EQ(str(nul), std::string("<\0>", 3));
}

TEST(NString, AppendingBuildsOnTheText) {
    NString s(3, "%ld");
    // The argument's type selects the overload: ',' is added as a character, 7 and 9L as numbers.
    s.append(',', "%c").append(7, "%ld").append(',', "%c").append(9L, "%ld");
    EXPECT_EQ(str(s), "3,7,9");
    NString wide;
    wide.append(4294967295u, "%u").append(' ', "%c").append(uint32_t(171), "%04X");
    EXPECT_EQ(str(wide), "4294967295 00AB");
    // Changing the copy must leave the original as it was.
    NString copy(s);
    copy.append(1L, "%ld");
    EXPECT_EQ(str(s), "3,7,9");
    EXPECT_EQ(str(copy), "3,7,91");
    s.append("!?", 1);  // the plain string operations remain
    EXPECT_EQ(str(s), "3,7,9!");
}

TEST(NString, ParsesNumbers) {
    struct Case {
        const char* text;
        int base;
        int32_t value;
    };
    // Base 0 reads the base from the prefix, so "010" is 8 there and 10 in base 10. In base 36,
    // "zz" is 35 * 36 + 35 = 1295. Values out of range stop at the 32-bit limits, for toLong() as
    // well.
    for (const Case& c :
         {Case{"  12abc", 10, 12}, Case{"0x1A", 0, 26}, Case{"0x1A", 16, 26}, Case{"010", 0, 8},
          Case{"010", 10, 10}, Case{"", 10, 0}, Case{"abc", 10, 0}, Case{"-7", 10, -7},
          Case{"+7", 10, 7}, Case{"zz", 36, 1295}, Case{"99999999999", 10, INT32_MAX},
          Case{"-99999999999", 10, INT32_MIN}}) {
        EXPECT_EQ(NString(c.text).toInt(c.base), c.value) << c.text;
        EXPECT_EQ(NString(c.text).toLong(c.base), c.value) << c.text;
    }
    struct UnsignedCase {
        const char* text;
        uint32_t value;
    };
    // A minus sign wraps within 32 bits, so -4294967295 becomes 1, while a number that is too
    // large stops at 4294967295.
    for (UnsignedCase c :
         {UnsignedCase{"4294967295", 4294967295u}, UnsignedCase{"-1", 4294967295u},
          UnsignedCase{"4294967296", 4294967295u},
          UnsignedCase{"99999999999999999999", 4294967295u}, UnsignedCase{" 17x", 17u},
          UnsignedCase{"-4294967295", 1u}, UnsignedCase{"--1", 0u}, UnsignedCase{"", 0u}}) {
        EXPECT_EQ(NString(c.text).toUnsigned(10), c.value) << c.text;
    }
    EXPECT_EQ(NString("ff").toUnsigned(16), 255u);
    EXPECT_DOUBLE_EQ(NString("1.5e3").toDouble(), 1500.0);
    EXPECT_DOUBLE_EQ(NString("x").toDouble(), 0.0);
    EXPECT_EQ(NString(RString("123")).toInt(10), 123);
}

TEST(NStringDeathTest, BaseOutOfRangeIsFatal) {
    // The text is matched as a regular expression, so its parentheses are escaped. EXPECT_DEATH
    // runs the call in a child process, and the test itself goes on.
    const char* text = "NString::toInt\\(base\\): Invalid base value specified. Must be 0-36\\)";
    EXPECT_DEATH(NString("1").toInt(40), text);
    EXPECT_DEATH(NString("1").toLong(-1), text);
    EXPECT_DEATH(NString("1").toUnsigned(37), text);
}
