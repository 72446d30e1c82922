/*
 * Checks the entity table, the decoding and folding of references built on it, and the functions
 * that escape text for HTML. The inputs are Latin-1 bytes, one byte to a character, so expected
 * values are written as bytes such as \xe4. The small helpers turn a std::string into an RString
 * and the result back, which lets the tables of cases hold plain strings. The table tests matter
 * to the others: a lookup by name relies on the strcmp order that they prove.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "common/utils/htmlescape.h"
#include "support/bytes.h"

namespace {

std::string decoded(const std::string& text) {
    RString s = rs(text);
    return str(s.decodeEntities());
}

std::string folded(const std::string& text) {
    RString s = rs(text);
    return str(s.transliterate());
}

struct Case {
    std::string input;
    std::string expected;
};

}  // namespace

TEST(HtmlEntities, TableIsSortedAndCoversLatin1Once) {
    // insert() tells whether a code is new, so a code listed under two names fails at its second
    // row. The lookup of each row's own name must lead back to that same row.
    std::set<int> codes;
    for (int i = 0; i < HTML_ENTITY_COUNT; ++i) {
        if (i > 0) {
            EXPECT_LT(std::strcmp(htmlEntities[i - 1].name, htmlEntities[i].name), 0)
                << htmlEntities[i].name;
        }
        EXPECT_TRUE(codes.insert(htmlEntities[i].code).second) << htmlEntities[i].name;
        int index = -1;
        EXPECT_TRUE(RString::findEntity_(htmlEntities[i].name, index));
        EXPECT_EQ(i, index);
    }
    // The quote, the ampersand and the two angle brackets, then the 96 codes from 160 to 255: 100
    // codes in all, with none missing and none besides.
    std::set<int> expected = {34, 38, 60, 62};
    for (int code = 160; code <= 255; ++code) expected.insert(code);
    EXPECT_EQ(expected, codes);

    // As a code occurs once in the table, these are the only names their codes have there: 166 is
    // found as "brkbar" and under no second spelling.
    for (auto [name, code] :
         {std::pair{"brkbar", 166}, {"hibar", 175}, {"Dstrok", 208}, {"nbsp", 160}}) {
        int index = -1;
        ASSERT_TRUE(RString::findEntity_(name, index)) << name;
        EXPECT_EQ(code, htmlEntities[index].code) << name;
    }
}

// A failed lookup still sets the index, to the place where the name would keep the table sorted.
// That may be 0 or HTML_ENTITY_COUNT, so each neighbour is compared only where it exists.
TEST(HtmlEntities, MissingNameGivesItsInsertionPoint) {
    for (const char* name : {"AUML", "Zzz", "auml2", "", "a", "zz"}) {
        int index = -1;
        EXPECT_FALSE(RString::findEntity_(name, index)) << name;
        ASSERT_GE(index, 0);
        ASSERT_LE(index, HTML_ENTITY_COUNT);
        if (index > 0) {
            EXPECT_LT(std::strcmp(htmlEntities[index - 1].name, name), 0) << name;
        }
        if (index < HTML_ENTITY_COUNT) {
            EXPECT_GT(std::strcmp(htmlEntities[index].name, name), 0) << name;
        }
    }
}

TEST(HtmlEntities, EveryRowDecodesAndFolds) {
    for (const HtmlEntity& entity : htmlEntities) {
        const std::string reference = std::string("&") + entity.name + ";";
        EXPECT_EQ(std::string(1, static_cast<char>(entity.code)), decoded(reference))
            << entity.name;
        // The "x" shows that folding takes the whole reference, semicolon included, and leaves
        // what follows, even where the row's ascii text is empty.
        EXPECT_EQ(std::string(entity.ascii) + "x", folded(reference + "x")) << entity.name;
    }
}

TEST(HtmlEntities, DecodesReferences) {
    // A named reference may end without its semicolon, at the end of the text or before a blank or
    // tab. Numbers outside the accepted ones, such as 0, 10, 128 and 256, leave the reference as
    // it stood. The last case has a zero byte inside: 7 bytes become 4.
    const Case cases[] = {
        {"&auml;", "\xe4"},
        {"&Auml", "\xc4"},
        {"&auml x", "\xe4 x"},
        {"x&auml\ty", "x\xe4\ty"},
        {"&AUML;", "&AUML;"},
        {"&#65;&#065;", "AA"},
        {"&#9;", "\t"},
        {"&#160;&#255;", "\xa0\xff"},
        {"&#0;", "&#0;"},
        {"&#10;", "&#10;"},
        {"&#128;", "&#128;"},
        {"&#256;", "&#256;"},
        {"&#-5;", "&#-5;"},
        {"&#;", "&#;"},
        {"&#99999999999999999999;", "&#99999999999999999999;"},
        {"&#TAB;&#SPACE;", "\t "},
        {"&#tab;", "&#tab;"},
        {"a & b", "a & b"},
        {"&&amp;", "&&"},
        {"&;", "&;"},
        {"&amp\r;", "&amp\r;"},
        {"no reference", "no reference"},
        {"", ""},
        {std::string("a\0&lt;b", 7), std::string("a\0<b", 4)},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, decoded(c.input)) << c.input;
}

TEST(HtmlEntities, FoldsIntoKeys) {
    // Folding is stricter than decoding: "&Auml" without a semicolon is only lowercased here. A
    // raw tab is dropped and so is "&#9;", while "&#TAB;" yields a tab.
    const Case cases[] = {
        {"M\xfcller", "mueller"},
        {"&Uuml;ber", "ueber"},
        {"&Auml", "&auml"},
        {"&Auml;", "ae"},
        {"\xa9\xd7", ""},
        {"\xa0", " "},
        {"&#65;", "a"},
        {"ABC", "abc"},
        {"&#9;&#169;&#38;", "&"},
        {"&#TAB;x&#SPACE;", "\tx "},
        {"\"<>", "\"<>"},
        {"a\tb\x01\x7f", "ab"},
        {"&copy; 2000", " 2000"},
        {"&nosuch;", "&nosuch;"},
        {"&#300;", "&#300;"},
        {"\xc6sop \xd0\xf0\xde\xfe", "aesop d"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, folded(c.input)) << c.input;
}

TEST(HtmlEscaping, EscapesSpecialCharacters) {
    const Case cases[] = {
        {"\"a & b\" <c> \xe4", "&quot;a &amp; b&quot; &lt;c&gt; \xe4"},
        {"plain", "plain"},
        {"&&", "&amp;&amp;"},
        {"", ""},
    };
    for (const Case& c : cases) {
        RString text = rs(c.input);
        EXPECT_EQ(c.expected, str(htmlEscape(text))) << c.input;
        // The argument itself is changed too, so a caller that needs the raw text must keep a
        // copy.
        EXPECT_EQ(c.expected, str(text)) << c.input;
    }
}

TEST(HtmlEscaping, EscapesLatin1Letters) {
    // Seven German letters get names, other letters get numbers (\xe9 gives &#233;), and bytes
    // that are not letters pass unchanged.
    const Case cases[] = {
        {"\xe4\xf6\xfc\xc4\xd6\xdc\xdf", "&auml;&ouml;&uuml;&Auml;&Ouml;&Uuml;&szlig;"},
        {"caf\xe9 <b>", "caf&#233; &lt;b&gt;"},
        {"\xc0\xff\xd8\xf8", "&#192;&#255;&#216;&#248;"},
        {"\xa9 \xd7 \xf7 \xbf \x80", "\xa9 \xd7 \xf7 \xbf \x80"},
        {"", ""},
    };
    for (const Case& c : cases) {
        RString text = rs(c.input);
        EXPECT_EQ(c.expected, str(htmlEscapeLatin1(text))) << c.input;
    }
}

TEST(HtmlEscaping, ReplacesMapKeysOverTheWholeLength) {
    HtmlEscapeMap map;
    map.insert(0, "<NUL>");
    map.insert('x', "[x]");
    map.insert('x', "ignored: a key is inserted once");
    RString text = rs(std::string("ax\0b", 4));
    EXPECT_EQ("a[x]<NUL>b", str(htmlReplaceChars_(text, map)));
    EXPECT_EQ(2, map.count());
}

TEST(HtmlEscaping, Latin1Letters) {
    for (int c = 0; c < 256; ++c) {
        // The gaps are 215 and 247, the multiplication and division signs, which lie among the
        // letters.
        bool letter = (c >= 192 && c <= 214) || (c >= 216 && c <= 246) || c >= 248;
        EXPECT_EQ(letter, isLatin1Letter(static_cast<unsigned char>(c))) << c;
    }
}
