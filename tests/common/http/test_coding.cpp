/*
 * Checks Base64 and form coding against fixed tables, and Base64 also against the system's own
 * tool. Each Base64 sample is encoded, compared with the tool's output and decoded back to the
 * original bytes. The form tests cover splitting text into named values and the escape and
 * unescape pair, which change their argument in place. Much of the tables concerns malformed
 * input, such as cut-off escapes, bad digits and missing padding, for which the results are fixed
 * too.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "common/http/base64.h"
#include "common/http/formcoding.h"
#include "support/bytes.h"

namespace {

// The output of the system's base64 -w0 for the bytes.
std::string systemBase64(const std::string& bytes) {
    // mkstemp() replaces the X characters in place, so the path has to be a writable array.
    char path[] = "/tmp/qd_base64_XXXXXX";
    const int fd = mkstemp(path);
    // This text contains a blank and so can never equal a Base64 result: the comparison fails and
    // shows the reason.
    if (fd < 0) return "mkstemp failed";
    const bool written =
        write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    close(fd);
    std::string out;
    if (written) {
        // With -w0 the tool does not wrap its output, which would otherwise put line ends into the
        // text.
        const std::string command = std::string("base64 -w0 ") + path;
        FILE* pipe = popen(command.c_str(), "r");
        if (pipe != nullptr) {
            char buffer[4096];
            size_t got;
            while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
            pclose(pipe);
        }
    }
    unlink(path);
    return out;
}

// Repeatable test bytes. The factor 37 is odd, so any 256 consecutive bytes contain every byte
// value once; seed 0 starts 0, 37, 74.
std::string bytesUpTo(int n, int seed) {
    std::string bytes;
    for (int i = 0; i < n; ++i) bytes += static_cast<char>((i * 37 + seed * 11) & 0xff);
    return bytes;
}

TEST(Base64, EncodingEqualsTheSystemToolAndDecodesBack) {
    // The lengths 47 to 50 cover every remainder modulo 3, and so every kind of padding. The
    // sample with a NUL byte needs its explicit length, or the string would end before its first
    // byte.
    const std::string cases[] = {
        "",
        "a",
        "ab",
        "abc",
        "u:p",
        "Aladdin:open sesame",
        std::string("\0\xff\x80", 3),
        bytesUpTo(47, 1),
        bytesUpTo(48, 2),
        bytesUpTo(49, 3),
        bytesUpTo(50, 4),
        bytesUpTo(1000, 5),
        bytesUpTo(70001, 6),
    };
    for (const std::string& input : cases) {
        SCOPED_TRACE("input length " + std::to_string(input.size()));
        const std::string encoded = str(base64Encode(rs(input)));
        EXPECT_EQ(encoded, systemBase64(input));
        EXPECT_EQ(str(base64Decode(rs(encoded))), input);
    }
}

TEST(Base64, EncodedLengthAndPadding) {
    EXPECT_EQ(str(base64Encode("x")), "eA==");
    EXPECT_EQ(str(base64Encode("xy")), "eHk=");
    // Every three bytes become four characters, so 48 bytes give 48 / 3 * 4 = 64, with no padding
    // and no line end added.
    EXPECT_EQ(base64Encode(rs(bytesUpTo(48, 0))).length(), 64);
}

TEST(Base64, DecodingEdgeCases) {
    // The literal holding \x80 is split in two because the 'e' after it would otherwise be read as
    // another hex digit of the escape.
    struct Case {
        const char* input;
        std::string expected;
    } cases[] = {
        {"  \teA==", "x"},  // leading blanks skipped
        {"eA", "x"},        // final group of two without padding
        {"eHk", "xy"},      // final group of three without padding
        {"=eA==", ""},      // starts with '='
        {"eHl6", "xyz"},
        {"eHl6e", "xyz"},      // one character left over is ignored
        {"eHl6 eHl6", "xyz"},  // a blank ends the run
        {"eHl6\x80"
         "eHl6",
         "xyz"},  // so does a byte outside the alphabet
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(str(base64Decode(c.input)), c.expected);
    }
}

// A name runs up to the next '=', so "a&b=1" is one field named "a&b". An entry with an empty name
// is dropped together with its value, and a last entry without '=' gets an empty value. A plus
// sign becomes a blank while %2B stays a plus, names are decoded like values, and the value with
// %00 ends there.
TEST(FormCoding, ParseFormData) {
    struct Case {
        const char* text;
        std::string expected;  // name=value|... in the collection's order
    } cases[] = {
        {"a=1&b=x+y%21&a=2", "a=1|a=2|b=x y!|"},
        {"=x&c", "c=|"},
        {"flag", "flag=|"},
        {"a&b=1", "a&b=1|"},
        {"a=&b=2", "a=|b=2|"},
        {"A=1&a=2", "A=1|A=2|"},
        {"p=%2B+%2b", "p=+ +|"},
        {"n%41me=v", "nAme=v|"},
        {"=only", ""},
        {"k=a%00b", "k=a|"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        HeaderFields fields;
        parseFormData(fields, c.text);
        std::string got;
        for (int i = 0; i < fields.count(); ++i) {
            for (int v = 0; v < fields[i].values().count(); ++v) {
                got += str(fields[i].name()) + "=" + str(fields[i].values()[v]) + "|";
            }
        }
        EXPECT_EQ(got, c.expected);
    }
}

// A blank becomes %20, not a plus, and hex digits are written in upper case. The plus sign passes
// through both directions unchanged, so formUnescape() does not turn it into a blank as
// parseFormData() does.
TEST(FormCoding, EscapeAndUnescape) {
    struct Case {
        std::string plain;
        std::string escaped;
    } cases[] = {
        {"a b/c~", "a%20b/c%7E"},
        {"AZaz09@*_+-./", "AZaz09@*_+-./"},
        {"\r\n\x7f\xff%&=", "%0D%0A%7F%FF%25%26%3D"},
    };
    for (const Case& c : cases) {
        RString text = rs(c.plain);
        formEscape(text);
        EXPECT_EQ(str(text), c.escaped);
        formUnescape(text);
        EXPECT_EQ(str(text), c.plain);
    }
}

// An escape needs two characters after the percent sign; a shorter one at the end stays as it is,
// so "%41%4" gives "A%4".
TEST(FormCoding, UnescapeNeverReadsPastTheText) {
    struct Case {
        std::string text;
        std::string expected;
    } cases[] = {
        {"100%", "100%"},
        {"a%4", "a%4"},
        {"%41%4", "A%4"},
        {"%6a%6A", "jj"},
        // Digits are not validated: 'z' counts as 'Z' - 55 = 35, and
        // 16 * 35 + 35 = 595 is 83 ('S') modulo 256.
        {"%zz", "S"},
        {std::string(100000, 'x') + "%41", std::string(100000, 'x') + "A"},
    };
    for (const Case& c : cases) {
        RString text = rs(c.text);
        formUnescape(text);
        EXPECT_EQ(str(text), c.expected);
    }
}

// Both ends of each digit range give their values; the bytes around them are
// not validated and give the numbers of the same formula.
TEST(FormCoding, UnescapeDigitRangesEndToEnd) {
    // The first digit adds 3 * 16 = 48. '/' counts as 47 - 48 = -1 and gives 47, again '/'. '@'
    // counts as 64 - 48 = 16 and 'G' as 71 - 55 = 16, so both give 64, '@'.
    struct Case {
        char digit;
        char decoded;  // "%3" digit decodes to this byte
    };
    const Case cases[] = {{'0', '0'}, {'9', '9'}, {'A', ':'}, {'F', '?'}, {'a', ':'},
                          {'f', '?'}, {'/', '/'}, {'@', '@'}, {'G', '@'}, {'g', '@'}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.digit));
        RString low = rs(std::string("%3") + c.digit);
        formUnescape(low);
        EXPECT_EQ(str(low), std::string(1, c.decoded));
    }
    // Here the first digit varies, in both letter cases: %F0 and %f0 both give 15 * 16 = 240.
    const struct {
        const char* text;
        const char* decoded;
    } high[] = {{"%09", "\t"},   {"%4A", "J"},    {"%4f", "O"},    {"%7e", "~"},
                {"%A0", "\xa0"}, {"%F0", "\xf0"}, {"%a0", "\xa0"}, {"%f0", "\xf0"}};
    for (const auto& h : high) {
        RString text = h.text;
        formUnescape(text);
        EXPECT_EQ(str(text), h.decoded) << h.text;
    }
}

}  // namespace
