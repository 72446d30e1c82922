/*
 * Checks the string class, its constants and constant tables through their public calls, with
 * results compared as bytes and storage compared by the address c_str() returns. Equal addresses
 * show that two strings share one representation, and unchanged originals show that a change first
 * made a private copy. Many tests run a table of rows through one loop, with the row printed on
 * failure. The constants at namespace scope also serve the final death test, which depends on the
 * order in which static objects are made and destroyed.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "common/utils/constinit.h"
#include "common/utils/str.h"
#include "support/bytes.h"

TEST(RString, EmptyStringsShareOneRepresentation) {
    // A null text gives an empty string whatever count comes with it, so the count of 4 is not
    // used to read from it.
    RString byDefault, fromNull(static_cast<const char*>(nullptr)), fromEmpty(""),
        fromZeroCount("abc", 0), fromNullCount(nullptr, 4);
    const char* shared = byDefault.c_str();
    for (const RString* s :
         std::vector<const RString*>{&fromNull, &fromEmpty, &fromZeroCount, &fromNullCount}) {
        EXPECT_EQ(s->length(), 0);
        EXPECT_EQ(s->c_str(), shared);
    }
    // The append has to leave the shared representation first. Written in place, the 'x' would
    // appear in the other empty strings, which the next checks rule out.
    fromEmpty += 'x';
    EXPECT_EQ(str(fromEmpty), "x");
    EXPECT_EQ(byDefault.length(), 0);
    EXPECT_EQ(fromNull.length(), 0);
    EXPECT_STREQ(shared, "");

    // A negative count also gives an empty, terminated string, but with storage of its own, so an
    // address comparison with the shared one is no test for emptiness.
    RString negative("abc", -3);
    EXPECT_EQ(negative.length(), 0);
    EXPECT_STREQ(negative.c_str(), "");
    EXPECT_NE(negative.c_str(), shared);

    RString reset("text");
    // Assigning an empty text gives up the string's own buffer and returns to the shared
    // representation.
    reset = "";
    EXPECT_EQ(reset.c_str(), shared);
}

TEST(RString, ConstructionKeepsEveryByte) {
    // The explicit count is what carries the bytes past the NUL. Built from the text alone, the
    // string would end at "a".
    const RString withNul("a\0b", 3);
    EXPECT_EQ(withNul.length(), 3);
    EXPECT_EQ(withNul[1], '\0');
    EXPECT_EQ(withNul.c_str()[3], '\0');
    EXPECT_EQ(str(RString("plain")), "plain");
    EXPECT_EQ(str(RString(RString::OwnedAlt, "alt", 2)), "al");
}

TEST(RString, AdoptsATerminatedBuffer) {
    // The count passed with an adopted buffer includes the terminator: 4 bytes give a string of
    // length 3. The string takes ownership, so the test doesn't delete the buffer, which must come
    // from new[].
    char* buffer = new char[4]{'a', 'b', 'c', '\0'};
    RString adopted(RString::EAT, buffer, 4);
    EXPECT_EQ(adopted.c_str(), buffer);
    EXPECT_EQ(str(adopted), "abc");
    adopted += "def";  // the adopted storage is full and must grow
    EXPECT_EQ(str(adopted), "abcdef");

    // This array lives on the stack. With a count of 0 the string must not take it over, since it
    // would later free memory that was never allocated.
    char keep[2] = {'z', '\0'};
    EXPECT_EQ(RString(RString::EAT, keep, 0).length(), 0);  // not adopted
    EXPECT_EQ(RString(RString::EAT, nullptr, 5).length(), 0);
}

TEST(RStringDeathTest, AdoptionChecksItsArguments) {
    // With a count of 2 the last byte is 'b' where a terminator is required, and the process ends
    // with the message. The pattern is a regular expression, hence the escaped parentheses.
    EXPECT_DEATH(RString(RString::EAT, new char[2]{'a', 'b'}, 2),
                 "StringRepBase::StringRepBase\\(EAT\\) string is not 0 terminated!");
    EXPECT_DEATH(RString(static_cast<RString::OPER>(3), nullptr, 0),
                 "RString::init_\\(Kind,OPER,char\\*,int\\): enum OPER is not set properly");
}

// Runs each change on a string in four states: copied from another, assigned from another and then
// copied, alone, and built from counted bytes. The first two must leave the other holders of the
// text untouched; the last two must give the same result without sharing.
TEST(RString, CopiesShareUntilOneChanges) {
    using Change = std::function<void(RString&)>;
    struct Case {
        const char* name;
        Change change;
        std::string expected;
    };
    // The expected texts start from the nine bytes "Hello\r\nab". The count of 1 makes append take
    // "!" from "!?", and addCR puts a CR before the newline although one is there already. Two
    // invertBytes calls cancel out, so that row checks that the passes leave the original alone,
    // not that the text changes.
    std::vector<Case> cases = {
        {"+= string", [](RString& s) { s += RString("!"); }, "Hello\r\nab!"},
        {"+= text", [](RString& s) { s += "!"; }, "Hello\r\nab!"},
        {"+= byte", [](RString& s) { s += '!'; }, "Hello\r\nab!"},
        {"append", [](RString& s) { s.append("!?", 1); }, "Hello\r\nab!"},
        {"toLower", [](RString& s) { s.toLower(); }, "hello\r\nab"},
        {"toUpper", [](RString& s) { s.toUpper(); }, "HELLO\r\nAB"},
        {"replace byte", [](RString& s) { s.replace('l', 'L'); }, "HeLLo\r\nab"},
        {"squeeze", [](RString& s) { s.squeeze('l'); }, "Helo\r\nab"},
        {"invertBytes", [](RString& s) { s.invertBytes().invertBytes(); }, "Hello\r\nab"},
        {"stripCR", [](RString& s) { s.stripCR(); }, "Hello\nab"},
        {"addCR", [](RString& s) { s.addCR(); }, "Hello\r\r\nab"},
        {"assign text", [](RString& s) { s = "other"; }, "other"},
        {"replace text", [](RString& s) { s.replace("ll", "LL"); }, "HeLLo\r\nab"},
        {"replace words", [](RString& s) { s.replaceWords("ab", "x", "\n"); }, "Hello\r\nx"},
        {"getline",
         [](RString& s) {
             // The stream ends with the lambda, so the line read has to be held in the string's
             // own storage.
             std::istringstream in("line\n");
             s.getline(in);
         },
         "line"},
    };
    for (const Case& c : cases) {
        const RString original("Hello\r\nab");
        RString copy(original);
        // Establishes that the two really share storage before the change. Without it, the check
        // that the original survives would prove nothing about copying on change.
        EXPECT_EQ(copy.c_str(), original.c_str()) << c.name;
        c.change(copy);
        EXPECT_EQ(str(original), "Hello\r\nab") << c.name;
        EXPECT_EQ(str(copy), c.expected) << c.name;

        // Here the string that changes is the one that was copied from, and a third holder, other,
        // must keep the old text.
        RString assigned;
        assigned = original;
        RString other(assigned);
        c.change(assigned);
        EXPECT_EQ(str(other), "Hello\r\nab") << c.name;

        // An unshared string changes in place, inside the block it was
        // made in, or moves out of it when it grows.
        RString alone("Hello\r\nab");
        c.change(alone);
        EXPECT_EQ(str(alone), c.expected) << c.name;
        // The source has ten bytes and the count takes nine, leaving out the "!", so the text is
        // the same as in the other states.
        RString fromBytes("Hello\r\nab!", 9);
        c.change(fromBytes);
        EXPECT_EQ(str(fromBytes), c.expected) << c.name;
    }
}

TEST(RString, ConstantKindIsNeverChangedInPlace) {
    static const RString constant(RString::Constant, "fixed");
    RString copy(constant);
    EXPECT_EQ(copy.c_str(), constant.c_str());
    copy += "!";
    copy = "again";
    EXPECT_EQ(str(constant), "fixed");
    EXPECT_EQ(str(copy), "again");
}

TEST(RString, AssigningTextReusesAnUnsharedBuffer) {
    RString s("a longer text to start with");
    // The address is kept to show that a shorter text is written into the same buffer instead of a
    // new one.
    const char* storage = s.c_str();
    s = "short";
    EXPECT_EQ(s.c_str(), storage);
    EXPECT_EQ(str(s), "short");
    s = "0123456789";
    // Source and destination overlap: "456789" moves from offset 4 to the start of the same
    // buffer. The assignment must neither free the buffer before reading it nor copy in a way that
    // overlap would spoil.
    s = s.c_str() + 4;  // a text inside the string's own buffer
    EXPECT_EQ(str(s), "456789");
    EXPECT_EQ(s.c_str(), storage);
}

// The private copy made when a shared string is appended to has the room a
// growing buffer would have: the appends that follow stay in it.
TEST(RString, ACopyMadeForAnAppendHasRoomToGrow) {
    const RString original("0123456789");
    RString copy(original);
    copy += "ab";
    // Taken after the first append, because that one moves the text to the private copy. The later
    // appends add 1, 2 and 3 bytes, going from 12 to 18 without another move.
    const char* storage = copy.c_str();
    copy += 'c';
    copy.append("de", 2);
    copy += RString("fgh");
    EXPECT_EQ(copy.c_str(), storage);
    EXPECT_EQ(str(copy), "0123456789abcdefgh");
    EXPECT_EQ(str(original), "0123456789");

    // An append to an empty string must not write into the shared empty representation. The fresh
    // default string below would show it if it did.
    RString empty;
    empty.append("xyz", 3);
    EXPECT_EQ(str(empty), "xyz");
    EXPECT_EQ(str(RString()), "");
}

TEST(RString, AppendingToItself) {
    RString s("ab", 2);  // storage exactly full: appending must grow
    // The source is the very buffer that growing replaces, so its bytes must be copied before the
    // old storage is released.
    s += s;
    EXPECT_EQ(str(s), "abab");
    // The source now points into the middle of the string: offset 1 of "abab" gives "ba", hence
    // "ababba".
    s.append(s.c_str() + 1, 2);
    EXPECT_EQ(str(s), "ababba");
    // A second holder makes the self-append go through the private copy as well as the growth, and
    // must keep its six bytes.
    RString shared(s);
    s += s;
    EXPECT_EQ(str(s), "ababbaababba");
    EXPECT_EQ(str(shared), "ababba");
    RString big(std::string(1000, 'x').c_str());
    // Five doublings take 1000 bytes to 32000, so the self-append is also checked over repeated
    // growth.
    for (int i = 0; i < 5; ++i) big += big;
    EXPECT_EQ(str(big), std::string(32000, 'x'));
    // A zero count, a negative count and a null text each add nothing and leave the string as it
    // was.
    s.append("zz", 0);
    s.append("zz", -1);
    s += static_cast<const char*>(nullptr);
    EXPECT_EQ(str(s), "ababbaababba");
    EXPECT_EQ(str(RString("ab") + RString("c\0d", 3)), std::string("abc\0d", 5));
}

TEST(RString, Equality) {
    struct Case {
        RString a;
        RString b;
        bool equal;
    };
    // Two strings are compared over their full lengths: "a\0b" and "a\0c" differ though they agree
    // up to the NUL.
    for (const Case& c :
         {Case{"abc", "abc", true}, Case{"abc", "abd", false}, Case{"ab", "abc", false},
          Case{RString("a\0b", 3), RString("a\0c", 3), false},
          Case{RString("a\0b", 3), RString("a\0b", 3), true}, Case{"", RString(), true}}) {
        EXPECT_EQ(c.a == c.b, c.equal) << str(c.a) << " vs " << str(c.b);
        EXPECT_EQ(c.a != c.b, !c.equal);
    }
    const RString empty, text("abc"), withNul("ab\0x", 4);
    // A null text compares as an empty one, on either side of the operator.
    EXPECT_TRUE(empty == static_cast<const char*>(nullptr));
    EXPECT_FALSE(text == static_cast<const char*>(nullptr));
    EXPECT_TRUE(static_cast<const char*>(nullptr) == empty);
    EXPECT_TRUE(text == "abc");
    EXPECT_TRUE("abc" == text);
    EXPECT_TRUE(text != "abcd");
    EXPECT_TRUE(withNul == "ab");  // texts are read up to their first NUL
}

TEST(RString, OrderOnUnsignedBytes) {
    struct Case {
        RString a;
        RString b;
        bool less;
    };
    // The byte 0xE4 is 228 unsigned and so sorts after 'z' (122). As a signed char it would be
    // negative and sort before it.
    for (const Case& c :
         {Case{"abc", "abd", true}, Case{"abd", "abc", false}, Case{"ab", "abc", true},
          Case{"abc", "ab", false}, Case{"abc", "abc", false}, Case{"z", "\xE4", true},
          Case{"\xE4", "z", false}, Case{"", "a", true}, Case{"", "", false},
          Case{RString("a\0", 2), "a", false}}) {
        EXPECT_EQ(c.a < c.b, c.less) << str(c.a) << " < " << str(c.b);
        // Passing a string as a text cuts it at its first NUL. The row's answer is therefore
        // expected to be true only where the lengths show that nothing was cut off.
        EXPECT_EQ(c.a < c.b.c_str(),
                  c.less && c.b.length() == static_cast<int>(strlen(c.b.c_str())))
            << str(c.a) << " < text " << str(c.b);
        EXPECT_EQ(c.a.c_str() < c.b,
                  c.less && c.a.length() == static_cast<int>(strlen(c.a.c_str())));
    }
    // A proper prefix is less also when a NUL follows it in the longer
    // text, so that sorted containers keep such keys apart.
    const RString a("a"), aNul("a\0", 2), aNulB("a\0b", 3);
    EXPECT_TRUE(a < aNul);
    EXPECT_TRUE(aNul < aNulB);
    EXPECT_FALSE(aNulB < aNul);
    EXPECT_FALSE(aNul < a);
    const char* none = nullptr;
    // Null again stands for the empty text: no string is less than it, and it is less than a
    // string with content.
    EXPECT_FALSE(RString("abc") < none);
    EXPECT_FALSE(RString() < none);
    EXPECT_TRUE(none < RString("abc"));
    EXPECT_FALSE(none < RString());
    EXPECT_GT(strCompare("\xE4", "z"), 0);
    EXPECT_EQ(strCompare("ab", "ab"), 0);
    // The result is the difference of the first unequal bytes, not just a sign: the terminator of
    // "ab" against 'c' gives 0 - 99.
    EXPECT_EQ(strCompare("ab", "abc"), -'c');
}

TEST(RString, DecimalTextWritesTheWholeLong) {
    EXPECT_EQ(decimal_text(0), "0");
    EXPECT_EQ(decimal_text(-1), "-1");
    EXPECT_EQ(decimal_text(2147483647L), "2147483647");
    // Past 32 bits the value is not wrapped.
    EXPECT_EQ(decimal_text(2147483648L), "2147483648");
    EXPECT_EQ(decimal_text(-2147483649L), "-2147483649");
    EXPECT_EQ(decimal_text(LONG_MAX), std::to_string(LONG_MAX).c_str());
    // The smallest long has no positive counterpart, so a conversion that first negates the value
    // would overflow here.
    EXPECT_EQ(decimal_text(LONG_MIN), std::to_string(LONG_MIN).c_str());
    EXPECT_EQ(decimal_text(LONG_MIN).length(), int(std::to_string(LONG_MIN).size()));
}

TEST(RString, StartsWith) {
    const RString hello("hello");
    EXPECT_TRUE(hello.startsWith(""));
    EXPECT_TRUE(hello.startsWith("he"));
    EXPECT_TRUE(hello.startsWith("hello"));
    EXPECT_FALSE(hello.startsWith("hello!"));
    EXPECT_FALSE(hello.startsWith("el"));
    EXPECT_TRUE(RString().startsWith(""));
}

TEST(RString, FindEndReturnsTheIndexPastTheMatch) {
    struct Case {
        RString text;
        int start;
        const char* pattern;
        int end;
    };
    // The result is the match's start plus its length: "lo" is found at 3 and gives 5. An empty or
    // null pattern gives -1, and a negative start counts as 0. In "aaab" the attempt at 0 fails on
    // the third byte, and the search must go on from 1, not past the bytes already compared, to
    // find "aab".
    for (const Case& c :
         {Case{"hello", 0, "lo", 5}, Case{"hello", 0, "he", 2}, Case{"hello", 0, "x", -1},
          Case{"hello", 0, "", -1}, Case{"hello", 0, nullptr, -1}, Case{"hello", 7, "o", -1},
          Case{"hello", 5, "o", -1}, Case{"hello", 4, "o", 5}, Case{"hello", -4, "h", 1},
          Case{"hello", 1, "h", -1}, Case{"hello", 0, "l", 3}, Case{"hello", 3, "l", 4},
          Case{"hello", 0, "hello!", -1}, Case{"hello", 0, "llx", -1}, Case{"aaab", 0, "aab", 4},
          Case{"abcabd", 0, "abd", 6}, Case{"", 0, "a", -1}, Case{"", 0, "", -1}}) {
        EXPECT_EQ(c.text.findEnd(c.start, c.pattern), c.end)
            << str(c.text) << " from " << c.start << " for " << (c.pattern ? c.pattern : "null");
        EXPECT_EQ(c.text.findEnd(c.start, RString(c.pattern)), c.end);
        // The overloads without a start search from 0, so the rows with another start don't apply
        // to them.
        if (c.start == 0) {
            EXPECT_EQ(c.text.findEnd(c.pattern), c.end);
            EXPECT_EQ(c.text.findEnd(RString(c.pattern)), c.end);
        }
    }
    const RString binary("x\0y\0z", 5);
    // Patterns given as strings are matched by length: the NUL and 'z' are found at 3 and end at
    // 5, where a text pattern would be empty.
    EXPECT_EQ(binary.findEnd(RString("\0z", 2)), 5);
    EXPECT_EQ(binary.findEnd(2, RString("y\0", 2)), 4);
    // The prefix test callers build on the result.
    EXPECT_EQ(RString("prefix-rest").findEnd("prefix"), 6);
}

TEST(RString, IndexOfAByte) {
    struct Case {
        int start;
        char byte;
        int index;
    };
    const RString hello("hello");
    // The terminator is not part of the string: looking for NUL in "hello" gives -1, while a NUL
    // inside the counted bytes is found below.
    for (Case c : {Case{0, 'l', 2}, Case{3, 'l', 3}, Case{4, 'l', -1}, Case{10, 'o', -1},
                   Case{-1, 'h', 0}, Case{0, 'z', -1}, Case{0, '\0', -1}}) {
        EXPECT_EQ(hello.index(c.start, c.byte), c.index) << c.start << " " << c.byte;
    }
    EXPECT_EQ(hello.index('o'), 4);
    EXPECT_EQ(RString("a\0b", 3).index('\0'), 1);
}

TEST(RString, Substrings) {
    const RString hello("hello");
    struct Range {
        int from, to;
        const char* result;
    };
    // Both ends are inclusive, so 1 to 3 gives three bytes. Ends outside the text are cut to it,
    // and a range whose end lies before its start is empty.
    for (Range r : {Range{1, 3, "ell"}, Range{3, 99, "lo"}, Range{-5, 1, "he"}, Range{3, 2, ""},
                    Range{5, 9, ""}, Range{0, -1, ""}, Range{4, 4, "o"}}) {
        EXPECT_EQ(str(hello.substring(r.from, r.to)), r.result) << r.from << ".." << r.to;
    }
    struct Tail {
        int from;
        const char* result;
    };
    for (Tail t : {Tail{2, "llo"}, Tail{0, "hello"}, Tail{-3, "hello"}, Tail{5, ""}, Tail{9, ""}}) {
        EXPECT_EQ(str(hello.substring(t.from)), t.result) << t.from;
    }
    EXPECT_EQ(str(RString().substring(0, 3)), "");
    struct Until {
        int start;
        char stop;
        const char* result;
    };
    // The stop byte is left out of the result. From 3 the first byte read is already 'l', so
    // nothing remains; with no 'x' in the text the result runs to its end.
    for (Until u : {Until{0, 'l', "he"}, Until{2, 'x', "llo"}, Until{5, 'l', ""}, Until{6, 'l', ""},
                    Until{-2, 'e', "h"}, Until{3, 'l', ""}}) {
        EXPECT_EQ(str(hello.substringUntil(u.start, u.stop)), u.result) << u.start << u.stop;
    }
    // Without a stop byte the text ends at the next NUL.
    EXPECT_EQ(str(RString("ab\0cd", 5).substringUntil(0, 'x')), "ab");
}

TEST(RString, InPlaceByteOperations) {
    struct Case {
        const char* name;
        std::string in;
        std::function<void(RString&)> op;
        std::string out;
    };
    // invertBytes negates each byte modulo 256: 1 becomes 255 and 255 becomes 1, while 0 and 128
    // stay as they are. The case changes stop at a NUL, but replacing a byte goes on past it.
    std::vector<Case> cases = {
        {"squeeze", "a//b///c", [](RString& s) { s.squeeze('/'); }, "a/b/c"},
        {"squeeze edges", "//a//", [](RString& s) { s.squeeze('/'); }, "/a/"},
        {"squeeze empty", "", [](RString& s) { s.squeeze('/'); }, ""},
        {"addCR", "a\nb", [](RString& s) { s.addCR(); }, "a\r\nb"},
        {"addCR after CR", "a\r\n", [](RString& s) { s.addCR(); }, "a\r\r\n"},
        {"stripCR", "a\r\nb\r", [](RString& s) { s.stripCR(); }, "a\nb"},
        {"stripCR all", "\r\r", [](RString& s) { s.stripCR(); }, ""},
        {"toUpper stops at NUL", std::string("abc\0def", 7), [](RString& s) { s.toUpper(); },
         std::string("ABC\0def", 7)},
        {"toLower ASCII only", "A\xC4Z", [](RString& s) { s.toLower(); }, "a\xC4z"},
        {"replace byte", std::string("a\0a", 3), [](RString& s) { s.replace('a', 'b'); },
         std::string("b\0b", 3)},
        {"invertBytes", std::string("\x00\x01\x80\xFF", 4), [](RString& s) { s.invertBytes(); },
         std::string("\x00\xFF\x80\x01", 4)},
    };
    for (const Case& c : cases) {
        RString s = rs(c.in);
        c.op(s);
        EXPECT_EQ(str(s), c.out) << c.name;
        // Operations that shorten or lengthen the text must put the terminator at the new end.
        EXPECT_EQ(s.c_str()[s.length()], '\0') << c.name;
    }
    RString untouched("no breaks");
    const char* before = untouched.c_str();
    // With no CR and no newline to act on, both calls leave the text in its buffer instead of
    // building a new one.
    untouched.stripCR().addCR();
    EXPECT_EQ(untouched.c_str(), before);
}

TEST(RString, SqueezeKeepsCapacity) {
    RString s("a////b");
    s += "";
    // The length falls from 6 to 3, and the append that follows brings it to 11. The capacity on
    // record must still match the real storage, or the append would write past it.
    s.squeeze('/');
    s += "cdefghij";  // the storage given back must still be usable
    EXPECT_EQ(str(s), "a/bcdefghij");
}

TEST(RString, GetlineReadsLines) {
    std::istringstream in("one\ntwo");
    RString line("previous");
    EXPECT_EQ(str(line.getline(in)), "one");
    // The last line has no newline, and the end of the input closes it without losing its text.
    EXPECT_EQ(str(line.getline(in)), "two");
    EXPECT_TRUE(in.eof());

    const std::string longLine(1200, 'L');
    const std::string exact(511, 'E');
    // With ';' as the delimiter a newline would be ordinary text. The one after the long run of
    // 'E' doesn't turn up in "last" because the call before has consumed it.
    std::istringstream many(longLine + "\n\n" + exact + "\nlast;x");
    EXPECT_EQ(str(line.getline(many)), longLine);
    EXPECT_EQ(str(line.getline(many)), "");  // an empty line does not end the input
    EXPECT_FALSE(many.fail());
    EXPECT_EQ(str(line.getline(many)), exact);
    EXPECT_EQ(str(line.getline(many, ';')), "last");
    EXPECT_EQ(str(line.getline(many, ';')), "x");

    std::istringstream failed("text");
    failed.setstate(std::ios::failbit);
    // A stream that has already failed gives an empty string, so a caller doesn't mistake the
    // previous line for a new one.
    line = "kept?";
    EXPECT_EQ(str(line.getline(failed)), "");
}

TEST(RString, MovingLeavesAnEmptyString) {
    RString a("moved");
    RString b(std::move(a));
    EXPECT_EQ(str(b), "moved");
    EXPECT_EQ(a.length(), 0);  // NOLINT: a moved-from string is empty and usable
    a += "again";
    EXPECT_EQ(str(a), "again");
    b = std::move(a);
    EXPECT_EQ(str(b), "again");
    std::ostringstream out;
    // Output goes by length, so the NUL and the byte after it are written too.
    out << RString("x\0y", 3);
    EXPECT_EQ(out.str(), std::string("x\0y", 3));
}

namespace {
const RStringConstant kConstantText("constant text");
const RStringConstant kEmptyConstant("");
}  // namespace

TEST(RStringConstant, IsAStringOverItsLiteral) {
    EXPECT_EQ(kConstantText.length(), 13);
    EXPECT_STREQ(kConstantText.c_str(), "constant text");
    EXPECT_EQ(kConstantText, RString("constant text"));
    // The texts have equal length and differ in the last byte, where 't' is less than 'u'.
    EXPECT_LT(kConstantText, RString("constant texu"));
    EXPECT_EQ(kEmptyConstant.length(), 0);
    EXPECT_TRUE(kEmptyConstant.isEmpty());
    EXPECT_EQ(kEmptyConstant, RString());
}

TEST(RStringConstant, CopiesShareItAndAChangeCopiesFirst) {
    RString copy = kConstantText;
    EXPECT_EQ(copy.c_str(), kConstantText.c_str());  // shared, not copied
    copy += '!';
    EXPECT_EQ(copy, "constant text!");
    EXPECT_EQ(kConstantText, "constant text");
    RString other = kConstantText;
    // toUpper works on bytes in place, unlike an append, which may need new storage anyway. It too
    // must copy first, or it would write to the literal.
    other.toUpper();
    EXPECT_EQ(other, "CONSTANT TEXT");
    EXPECT_EQ(kConstantText, "constant text");
    RString assigned("x");
    // The target already holds a text of its own here, which must be given up before it shares the
    // constant.
    assigned = kConstantText;
    EXPECT_EQ(assigned, kConstantText);
}

namespace {
constexpr const char* kTableTexts[] = {"first", "", "third row"};
QD_CONSTINIT const RStringConstants<3> kTable(kTableTexts);
}  // namespace

TEST(RStringConstants, RowsAreStringsOverTheirTexts) {
    EXPECT_EQ(kTable.at<0>(), "first");
    EXPECT_EQ(kTable.at<0>().length(), 5);
    EXPECT_EQ(kTable.at<0>().c_str(), kTableTexts[0]);  // the literal itself
    EXPECT_TRUE(kTable.at<1>().isEmpty());
    EXPECT_EQ(kTable.at<2>(), "third row");
    EXPECT_EQ(kTable.at<2>().length(), 9);
    RString copy = kTable.at<2>();
    // The row's bytes are those of a literal, so the change must happen in a private copy.
    copy.replace('r', 'R');
    EXPECT_EQ(copy, "thiRd Row");
    EXPECT_EQ(kTable.at<2>(), "third row");
}

// A table that ends frees nothing: a free of a constant is caught by the
// sanitizer build. (Copies share a row's representation, which lives in the
// table: tables belong in static storage, where nothing outlives them.)
TEST(RStringConstants, ATableThatEndsFreesNothing) {
    {
        const RStringConstants<3> table(kTableTexts);
        // Declared after the table, the copy is destroyed before it. The append has by then moved
        // it to storage of its own, which it frees itself.
        RString copy = table.at<0>();
        copy += "!";
        EXPECT_EQ(copy, "first!");
        EXPECT_EQ(table.at<2>(), "third row");
    }
    EXPECT_EQ(kTable.at<0>(), "first");
}

namespace {
// Made before the constant below, so its destructor runs after the
// constant's at the process's end: armed, it reads its copies then and ends
// the process with 3 if they lost their texts. The representations of the
// constants and of the empty string are never destroyed.
struct ReadsStringsAtExit {
    // Stays false in an ordinary run, where the destructor then does nothing. The death test sets
    // it in its child process.
    bool armed = false;
    RString copy;
    // Never assigned, so at exit it shows whether the shared empty representation is still
    // readable.
    RString empty;
    ~ReadsStringsAtExit() {
        if (!armed) return;
        // Runs during static destruction, when a failed expectation could no longer be reported
        // and calling exit again is not allowed. _exit ends the process at once with a status the
        // parent can tell from 0.
        if (copy != "kept" || copy.length() != 4 || empty.length() != 0 || *empty.c_str() != 0)
            _exit(3);
    }
} readsStringsAtExit;
const RStringConstant kKept("kept");
}  // namespace

TEST(RStringConstantDeathTest, CopiesAreReadableToTheProcesssEnd) {
    // std::exit runs the destructors of static objects, which is where the check sits. Status 0
    // means the armed destructor found both strings intact.
    EXPECT_EXIT(
        {
            readsStringsAtExit.copy = kKept;
            readsStringsAtExit.armed = true;
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
