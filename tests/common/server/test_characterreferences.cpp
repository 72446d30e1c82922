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

TEST(CharacterReferencesTest, OnlyTextWithAnAmpersandMayHoldOne) {
    EXPECT_FALSE(characterreferences::mayHoldOne("b.html"));
    EXPECT_TRUE(characterreferences::mayHoldOne("a&b"));
}

}  // namespace
