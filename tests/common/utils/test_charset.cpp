/*
 * Checks CharSet, the tokenizer forms of RString that use it, and RString's replace functions. The
 * tokenizer tests step through a text by calling nextToken until it returns false, recording each
 * token with the position left behind, so both the split and the resume point are compared. The
 * replace tests run tables of text, pattern and replacement, then cover arguments that are the
 * string being changed.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "common/utils/charset.h"
#include "common/utils/str.h"
#include "support/bytes.h"

namespace {

// Every token with the position the tokenizer left behind it.
using Walk = std::vector<std::pair<std::string, int>>;

// The position is the only state carried from call to call. The loop ends when next returns false,
// so next must move forward whenever it returns true.
template <class Next>
Walk walk(Next next) {
    Walk tokens;
    int position = 0;
    RString token;
    while (next(position, token)) tokens.emplace_back(str(token), position);
    return tokens;
}

}  // namespace

TEST(CharSet, LoadingReplacesTheMembers) {
    CharSet set;
    for (int b = 0; b < 256; ++b) ASSERT_EQ(set.table()[b], 0);
    EXPECT_EQ(set.characters().length(), 0);
    set.set("ab", 2);
    EXPECT_TRUE(set.contains('a'));
    EXPECT_TRUE(set.contains('b'));
    set.set("a", 1);
    EXPECT_TRUE(set.contains('a'));
    EXPECT_FALSE(set.contains('b'));
    // Loading the same members again must not list them twice.
    set.set("a", 1);
    EXPECT_EQ(str(set.characters()), "a");
    set.set("\xFF", 1);  // indexed by the unsigned byte
    EXPECT_TRUE(set.contains('\xFF'));
    EXPECT_FALSE(set.contains('a'));
    // Adding up the whole table shows that earlier loads left nothing behind: one entry of 1
    // remains, for byte 0xFF.
    int members = 0;
    for (int b = 0; b < 256; ++b) members += set.table()[b];
    EXPECT_EQ(members, 1);
}

TEST(Tokenizer, AllFormsWalkTheSameWay) {
    const RString text("  a b  c ");
    // Each position is just past its token: "a" is at index 2, so the walk resumes at 3.
    const Walk expected = {{"a", 3}, {"b", 5}, {"c", 8}};
    // The scratch set is filled by the calls that are given delimiters as text; the prepared one
    // is loaded once beforehand and only read.
    CharSet scratch, prepared;
    prepared.set(" ", 1);
    EXPECT_EQ(walk([&](int& p, RString& t) { return text.nextToken(p, RString(" "), scratch, t); }),
              expected);
    EXPECT_EQ(walk([&](int& p, RString& t) { return text.nextToken(p, " ", scratch, t); }),
              expected);
    EXPECT_EQ(walk([&](int& p, RString& t) { return text.nextToken(p, prepared, t); }), expected);
    EXPECT_EQ(walk([&](int& p, RString& t) { return text.nextToken(p, ' ', t); }), expected);
}

TEST(Tokenizer, NoTokenLeftChangesNothing) {
    struct Case {
        RString text;
        int position;
    };
    // Position 8 has only the trailing space after it, 9 is the end, and 12 and -1 lie outside the
    // text. In the last case the NUL stops the search before it gets to the x.
    for (const Case& c :
         {Case{"  a b  c ", 8}, Case{"  a b  c ", 9}, Case{"  a b  c ", 12}, Case{"  a b  c ", -1},
          Case{"", 0}, Case{"   ", 0}, Case{RString(" \0x", 3), 0}}) {
        int position = c.position;
        RString token("untouched");
        EXPECT_FALSE(c.text.nextToken(position, ' ', token)) << c.position;
        EXPECT_EQ(position, c.position);
        EXPECT_EQ(str(token), "untouched");
    }
}

TEST(Tokenizer, SeveralDelimitersAndEmbeddedNul) {
    CharSet scratch;
    EXPECT_EQ(walk([&](int& p, RString& t) {
                  return RString("DEB|QDTP\tX").nextToken(p, " \t|", scratch, t);
              }),
              (Walk{{"DEB", 3}, {"QDTP", 8}, {"X", 10}}));
    // A NUL ends the token and the walk.
    const RString withNul("ab\0cd", 5);
    // The walk stops at index 2, on the NUL, so "cd" is never returned although it is within the
    // length.
    EXPECT_EQ(walk([&](int& p, RString& t) { return withNul.nextToken(p, ' ', t); }),
              (Walk{{"ab", 2}}));
}

TEST(Replace, EveryOccurrence) {
    struct Case {
        const char* text;
        const char* what;
        const char* with;
        bool ignoreCase;
        const char* result;
    };
    // Matches are taken from the left and do not overlap, so "aaa" with "aa" gives "ba". Inserted
    // text is not searched again; otherwise replacing "a" with "aa" would never end. An empty
    // pattern changes nothing.
    for (const Case& c :
         {Case{"banana", "a", "aa", false, "baanaanaa"}, Case{"Banana", "AN", "x", true, "Bxxa"},
          Case{"Banana", "AN", "x", false, "Banana"}, Case{"BANANA", "an", "-", true, "B--A"},
          Case{"", "a", "b", false, ""}, Case{"abc", "", "x", false, "abc"},
          Case{"aaaa", "aa", "b", false, "bb"}, Case{"aaa", "aa", "b", false, "ba"},
          Case{"abab", "ab", "", false, ""}, Case{"xyz", "xyz", "12345", false, "12345"}}) {
        RString s(c.text);
        s.replace(RString(c.what), RString(c.with), c.ignoreCase);
        EXPECT_EQ(str(s), c.result) << c.text << " / " << c.what;
    }
}

TEST(Replace, WholeWordsOnly) {
    struct Case {
        const char* text;
        const char* what;
        const char* with;
        const char* delimiters;
        bool ignoreCase;
        const char* result;
    };
    // A match counts only with a delimiter or an end of the text on both sides, so "cats" and
    // "concat" stay, and "catcat" has no whole word to replace.
    for (const Case& c :
         {Case{"cat concat cat", "cat", "dog", " ", false, "dog concat dog"},
          Case{"cat,cats;cat", "cat", "dog", ",;", false, "dog,cats;dog"},
          Case{"Cat CAT cat", "cat", "dog", " ", true, "dog dog dog"},
          Case{"Cat CAT cat", "cat", "dog", " ", false, "Cat CAT dog"},
          Case{"catcat", "cat", "dog", " ", false, "catcat"},
          Case{"", "cat", "dog", " ", false, ""}, Case{"cat", "", "dog", " ", false, "cat"}}) {
        RString s(c.text);
        s.replaceWords(RString(c.what), RString(c.with), RString(c.delimiters), c.ignoreCase);
        EXPECT_EQ(str(s), c.result) << c.text << " / " << c.what;
    }
}

TEST(Replace, ArgumentsMayBeTheStringItself) {
    RString s("ab");
    // The pattern is the string being rewritten, so it must stay readable until the search is
    // done.
    s.replace(s, RString("x"));
    EXPECT_EQ(str(s), "x");
    RString t("ab");
    // The replacement is the old value "ab", not the half-built result: "a" followed by "ab" gives
    // "aab".
    t.replace(RString("b"), t);
    EXPECT_EQ(str(t), "aab");
}
