// Character references as a browser reads them, in attribute values and in
// text.

#include <gtest/gtest.h>

#include <string>

#include "common/server/characterreferences.h"

namespace {

using characterreferences::decoded;

TEST(CharacterReferencesTest, NumericNamedAndNone) {
    struct Case {
        const char* written;
        const char* attribute;  // as read in an attribute's value
        const char* text;       // as read in text
    } cases[] = {
        {"b&#46;html", "b.html", "b.html"},
        {"&#100;.html", "d.html", "d.html"},
        {"&#x2E;&#X2e;", "..", ".."},
        {"x=1&amp;y=2", "x=1&y=2", "x=1&y=2"},
        {"&AMP;&lt;&gt;&quot;&apos;", "&<>\"'", "&<>\"'"},
        {"info&#64;example&#46;org", "info@example.org", "info@example.org"},
        {"&eacute;&Eacute;", "\xc3\xa9\xc3\x89", "\xc3\xa9\xc3\x89"},
        // No ";": a numeric reference ends at its last digit.
        {"&#46html", ".html", ".html"},
        {"&#x41g", "Ag", "Ag"},
        // An older name goes without its ";", except in a value before a
        // letter, a digit or "=".
        {"&copy 1", "\xc2\xa9 1", "\xc2\xa9 1"},
        {"?a=1&copy=2", "?a=1&copy=2", "?a=1\xc2\xa9=2"},
        {"&copyx", "&copyx", "\xc2\xa9x"},
        {"&amp", "&", "&"},
        // The longest name the text begins with.
        {"&notin;", "\xe2\x88\x89", "\xe2\x88\x89"},
        {"&notit;", "&notit;", "\xc2\xacit;"},
        // What is no reference stays.
        {"&", "&", "&"},
        {"a & b", "a & b", "a & b"},
        {"&#;", "&#;", "&#;"},
        {"&#x;", "&#x;", "&#x;"},
        {"&nosuchname;", "&nosuchname;", "&nosuchname;"},
        {"&;", "&;", "&;"},
        {"plain", "plain", "plain"},
        // Values a character cannot have.
        {"&#0;", "\xef\xbf\xbd", "\xef\xbf\xbd"},
        {"&#xD800;", "\xef\xbf\xbd", "\xef\xbf\xbd"},
        {"&#x10FFFF;", "\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},
        {"&#x110000;", "\xef\xbf\xbd", "\xef\xbf\xbd"},
        {"&#99999999999999999999;", "\xef\xbf\xbd", "\xef\xbf\xbd"},
        {"&#x7F;&#x80;&#x81;&#x9F;&#xA0;", "\x7f\xe2\x82\xac\xc2\x81\xc5\xb8\xc2\xa0",
         "\x7f\xe2\x82\xac\xc2\x81\xc5\xb8\xc2\xa0"},
        {"&#127;&#128;&#2047;&#2048;&#65535;&#65536;",
         "\x7f\xe2\x82\xac\xdf\xbf\xe0\xa0\x80\xef\xbf\xbf\xf0\x90\x80\x80",
         "\x7f\xe2\x82\xac\xdf\xbf\xe0\xa0\x80\xef\xbf\xbf\xf0\x90\x80\x80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        EXPECT_EQ(decoded(c.written, true), c.attribute);
        EXPECT_EQ(decoded(c.written, false), c.text);
    }
}

TEST(CharacterReferencesTest, FirstAndLastNamesOfTheListAndTheLongestOne) {
    EXPECT_EQ(decoded("&AElig;", true), "\xc3\x86");
    EXPECT_EQ(decoded("&AElig", false), "\xc3\x86");
    EXPECT_EQ(decoded("&zwnj;", true), "\xe2\x80\x8c");
    EXPECT_EQ(decoded("&zwnj", true), "&zwnj");
    // 31 letters and ";", the longest name there is.
    EXPECT_EQ(decoded("&CounterClockwiseContourIntegral;", true), "\xe2\x88\xb3");
    EXPECT_EQ(decoded("&CounterClockwiseContourIntegralX;", true),
              "&CounterClockwiseContourIntegralX;");
}

// In a Windows-1252 page a reference is written as the byte of its
// character where the encoding holds it (every one of a name's characters),
// else in UTF-8 as in any other page.
TEST(CharacterReferencesTest, InWindows1252TheCharactersItHoldsAreItsBytes) {
    using characterreferences::Charset;
    const struct {
        const char* written;
        const char* bytes;
    } cases[] = {
        {"Caf&eacute; &#233;&#xE9;", "Caf\xe9 \xe9\xe9"},
        {"&amp;&lt;&#65;", "&<A"},
        // Both ends of the upper half, and the byte before it.
        {"&#160;&yuml;&#127;", "\xa0\xff\x7f"},
        // Windows-1252's own characters from 0x80 to 0x9F, by value, by name
        // and by the C1 value a browser reads as them.
        {"&#8364;&euro;&#128;&mdash;&#150;&Yuml;&#159;", "\x80\x80\x80\x97\x96\x9f\x9f"},
        // The five bytes that hold no character stand for the C1 controls.
        {"&#129;&#x8D;&#143;&#144;&#157;", "\x81\x8d\x8f\x90\x9d"},
        // What it does not hold: U+0100 and past, and a name of two
        // characters one of which it lacks.
        {"&#256;&hearts;", "\xc4\x80\xe2\x99\xa5"},
        {"&NotEqualTilde;", "\xe2\x89\x82\xcc\xb8"},
        {"&#0;", "\xef\xbf\xbd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        EXPECT_EQ(decoded(c.written, false, Charset::windows1252), c.bytes);
        EXPECT_EQ(decoded(c.written, true, Charset::windows1252), c.bytes);
    }
    EXPECT_EQ(decoded("Caf&eacute;", false, Charset::utf8), "Caf\xc3\xa9");
}

TEST(CharacterReferencesTest, TheLatin1LabelsAreWindows1252) {
    using characterreferences::Charset;
    using characterreferences::charsetOfLabel;
    for (const char* label : {"iso-8859-1", "ISO-8859-1", " latin1 ", "windows-1252", "cp1252",
                              "us-ascii", "ascii", "l1", "x-cp1252", "iso_8859-1:1987"}) {
        SCOPED_TRACE(label);
        EXPECT_EQ(charsetOfLabel(label), Charset::windows1252);
    }
    for (const char* label : {"utf-8", "iso-8859-15", "iso-8859-2", "windows-1251", "latin2",
                              "shift_jis", "", "latin1x"}) {
        SCOPED_TRACE(label);
        EXPECT_EQ(charsetOfLabel(label), Charset::utf8);
    }
}

TEST(CharacterReferencesTest, TheCharsetOfAContentType) {
    using characterreferences::Charset;
    const struct {
        const char* content;
        bool names;
        Charset charset;
    } cases[] = {
        {"text/html; charset=iso-8859-1", true, Charset::windows1252},
        {"text/html;charset=\"Windows-1252\"", true, Charset::windows1252},
        {"text/html; CHARSET = 'latin1' ; x=y", true, Charset::windows1252},
        {"text/html; charset=utf-8", true, Charset::utf8},
        {"text/html; charset=", false, Charset::utf8},
        {"text/html", false, Charset::utf8},
        {"charset", false, Charset::utf8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        Charset charset = Charset::utf8;
        EXPECT_EQ(characterreferences::charsetOfContentType(c.content, charset), c.names);
        EXPECT_EQ(charset, c.charset);
    }
}

TEST(CharacterReferencesTest, OnlyTextWithAnAmpersandMayHoldOne) {
    EXPECT_FALSE(characterreferences::mayHoldOne("b.html"));
    EXPECT_TRUE(characterreferences::mayHoldOne("a&b"));
}

}  // namespace
