/*
 * Checks the code that turns search requests into the query text a server reads. Leaves built from
 * an attribute name, an operator and a value are evaluated alone and inside trees, and the
 * resulting text is compared character by character. The helpers beneath that path are then called
 * directly: query words to operators, wildcards to patterns, and relative times to dates. Most
 * tests walk a table of cases in which the expected text states the rule.
 */
#include <gtest/gtest.h>
#include <regex.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "common/server/searchtools.h"
#include "common/utils/environ.h"
#include "common/utils/posixregexp.h"
#include "support/bytes.h"

namespace {

// The codes are inserted one at a time. Callers list them in the order in which the expected text
// names them, so these cases do not show how the set would order mixed input.
SortedArray<RString> languages(std::initializer_list<const char*> codes) {
    SortedArray<RString> set;
    for (const char* c : codes) set.insert(c);
    return set;
}

// The new node goes straight into a SearchNodePtr and no operator is set. The tree tests expect
// "(Title=a)" from such a leaf, which shows that a fresh leaf compares with "=".
SearchNodePtr leaf(const char* key, const char* value, bool multilingual = false) {
    return SearchNodePtr(new SearchAttributes(key, value, multilingual));
}

TEST(SearchToolsTest, LeavesEvaluate) {
    struct Case {
        const char* why;
        const char* op;
        const char* value;
        // With regexp set the value is a wildcard text and is escaped into a pattern, without it
        // the value is the pattern itself. With phrase set the value is not split into words.
        bool multilingual, regexp, phrase;
        SortedArray<RString> langs;
        const char* result;
    };
    // The value is first converted as a query, then each word gets the attribute name. "a b"
    // becomes "a && b" and ends as "(Title=a&&Title=b)". With languages en and ge each word turns
    // into its own OR group, "(Title=en:a||Title=ge:a)", and the groups are joined by AND, so the
    // two words may match in different languages.
    const Case cases[] = {
        {"words joined by AND", "=", "a b", false, false, false, {}, "(Title=a&&Title=b)"},
        {"per language", "=", "a b", true, false, false, languages({"en", "ge"}),
         "((Title=en:a||Title=ge:a)&&(Title=en:b||Title=ge:b))"},
        {"phrase kept whole", "=", "a b", false, false, true, {}, "(Title=a b)"},
        {"OR word", "=", "a OR b", false, false, false, {}, "(Title=a||Title=b)"},
        {"quotes dropped, no phrase",
         "=",
         "\"a b\"",
         false,
         false,
         false,
         {},
         "(Title=a&&Title=b)"},
        {"wildcard", "~", "do*", false, true, false, {}, "(Title~.*[dD][oO].*.*)"},
        {"pattern used as given", "~", "^do", false, false, false, {}, "(Title~^do)"},
        {"wildcard text never a broken pattern",
         "~",
         "a[",
         false,
         true,
         false,
         {},
         "(Title~.*[aA]\\[.*)"},
        {"empty value", "=", "", false, false, false, {}, ""},
        {"no languages", "=", "a", true, false, false, {}, "(())"},
        {"words inside words",
         "=",
         "ANDROID NOTE",
         false,
         false,
         false,
         {},
         "(Title=ANDROID&&Title=NOTE)"},
        {"entities decoded", "=", "caf&eacute;", false, false, false, {}, "(Title=caf\xe9)"},
        {"parentheses and NOT",
         "=",
         "a and (b OR c) not d",
         false,
         false,
         false,
         {},
         "(Title=a&&(Title=b||Title=c)&!Title=d)"},
        {"exclamation ends a word", "=", "Hello!", false, false, false, {}, "(Title=Hello)"},
    };
    for (const Case& c : cases) {
        SearchAttributes node("Title", c.value, c.multilingual);
        node.setOperator(c.op);
        node.regexp = c.regexp;
        node.phrase = c.phrase;
        // The result starts as "stale" so that the case expecting empty text passes only if
        // evaluate overwrites what the caller handed in.
        RString result("stale"), error;
        // An empty value yields empty text but still returns true: nothing to search for is not an
        // error, unlike a bad operator.
        EXPECT_TRUE(node.evaluate(c.langs, result, error)) << c.why << ": " << str(error);
        EXPECT_EQ(str(result), c.result) << c.why;
    }
}

TEST(SearchToolsTest, Ranges) {
    // The longer constructor makes a range: an operator and value for the lower bound, then the
    // same for the upper one. The attribute name is written once, in front of both bounds.
    SearchAttributes plain("Title", ">", "1998/01/01", "<", "1999/01/01", false);
    EXPECT_EQ(str(plain.evaluate(SortedArray<RString>())), "(Title>1998/01/01<1999/01/01)");
    // The language prefix has to stand on both bounds, and the ranges of the languages are
    // alternatives, so they are joined by "||".
    SearchAttributes perLanguage("Title", ">", "a", "<", "b", true);
    EXPECT_EQ(str(perLanguage.evaluate(languages({"de", "en"}))),
              "(Title>de:a<de:b||Title>en:a<en:b)");
    // One open end still restricts: only a range without both bounds is empty.
    SearchAttributes upperOnly("Size", ">", "", "<", "9", false);
    // The operator of the open end is still written, with nothing after it. Leaving it out would
    // change the shape of the text from two bounds to one.
    EXPECT_EQ(str(upperOnly.evaluate(SortedArray<RString>())), "(Size><9)");
    SearchAttributes lowerOnly("Size", ">", "5", "<", "", false);
    EXPECT_EQ(str(lowerOnly.evaluate(SortedArray<RString>())), "(Size>5<)");
    SearchAttributes neither("Size", ">", "", "<", "", false);
    EXPECT_EQ(str(neither.evaluate(SortedArray<RString>())), "");
}

TEST(SearchToolsTest, BadLeavesAreErrors) {
    struct Case {
        const char* op;
        // The range operator is checked even on a leaf that has a single value: "=" with the range
        // operator "<>" is refused.
        const char* rangeOp;
        const char* value;
        bool regexp;
        const char* errorHas;
    };
    const Case cases[] = {
        {"", "", "a", false, "no operator"},          {"==", "", "a", false, "unknown operator"},
        {"=", "<>", "a", false, "unknown operator"},  {"~", "", "a[", false, "does not compile"},
        {"~", "", "\\(x", false, "does not compile"},
    };
    for (const Case& c : cases) {
        SearchAttributes node("Title", c.value, false);
        node.setOperator(c.op).setRangeOperator(c.rangeOp);
        // The flag is false in these cases, so "a[" reaches the pattern check unescaped and fails
        // to compile. With the flag set the same text is escaped and accepted, as LeavesEvaluate
        // shows.
        node.regexp = c.regexp;
        RString result, error;
        EXPECT_FALSE(node.evaluate(SortedArray<RString>(), result, error)) << c.op << c.value;
        EXPECT_NE(str(error).find(c.errorHas), std::string::npos) << str(error);
        // The short form of evaluate has no way to report an error and gives empty text, the same
        // as for an empty value. A caller that must tell the two apart needs the form with the
        // error argument.
        EXPECT_EQ(str(node.evaluate(SortedArray<RString>())), "");
        // The error passes up through the tree.
        SearchAnd tree(leaf("Author", "x"), SearchNodePtr(new SearchAttributes(node)));
        // The left side is a good leaf, so the failure can come only from the right one. The tree
        // holds a copy of node, which leaves the local one out of its ownership.
        EXPECT_FALSE(tree.evaluate(SortedArray<RString>(), result, error));
    }
}

// AND and OR with one empty side give the other side as it is, without another pair of
// parentheses. AND NOT is not symmetrical: an empty left side leaves nothing to take away from and
// empties the whole, while an empty right side excludes nothing and leaves the left.
TEST(SearchToolsTest, TreesDropEmptySides) {
    const SortedArray<RString> none;
    const SearchNodePtr a = leaf("Title", "a");
    const SearchNodePtr empty = leaf("Title", "");
    struct Case {
        SearchNodePtr node;
        const char* result;
    };
    const Case cases[] = {
        {new SearchAnd(empty, a), "(Title=a)"},
        {new SearchAnd(a, empty), "(Title=a)"},
        {new SearchAnd(a, leaf("Name", "b")), "((Title=a)&&(Name=b))"},
        {new SearchOr(a, leaf("Name", "b")), "((Title=a)||(Name=b))"},
        {new SearchOr(empty, a), "(Title=a)"},
        {new SearchAndNot(a, leaf("Name", "b")), "((Title=a)&!(Name=b))"},
        {new SearchAndNot(empty, a), ""},
        {new SearchAndNot(a, empty), "(Title=a)"},
        {new SearchAnd(empty, empty), ""},
        {new SearchOr(new SearchText("raw"), a), "(raw||(Title=a))"},
    };
    for (const Case& c : cases) EXPECT_EQ(str(c.node->evaluate(none)), c.result);
}

TEST(SearchToolsTest, ConvertQuery) {
    struct Case {
        const char* text;
        // With this flag neighbouring words are joined by "&&"; without it they stay side by side,
        // separated by one blank.
        bool implicitAnd;
        const char* result;
    };
    // Operators may be words in either case or single or double signs, and come out in one
    // spelling: "a&b|c!d" gives "a && b || c &! d". A word counts as an operator only as a whole,
    // so ANDROID is not read as AND followed by ROID.
    const Case cases[] = {
        {"a and (b OR c) not d", false, "a && ( b || c ) &! d"},
        {"x y", true, "x && y"},
        {"x y", false, "x y"},
        {"  x   y  ", true, "x && y"},
        {"a ANDNOT b", true, "a &! b"},
        {"a&b|c!d", true, "a && b || c &! d"},
        {"a||b&&c&!d", true, "a || b && c &! d"},
        {"ANDROID NOTE", true, "ANDROID && NOTE"},
        {"(a)(b)", true, "( a ) ( b )"},
        {"", true, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(str(SearchAttributes::convertQuery(c.text, false, c.implicitAnd)), c.result)
            << c.text;
    }
}

// Punctuation in free text ("Hello!", "a & ", "x ||") must not leave an
// operator without an operand: the server refuses such a query outright.
TEST(SearchToolsTest, ConvertQueryDropsOperatorsWithoutOperands) {
    struct Case {
        const char* text;
        const char* result;
    };
    // In a run of operators the last one stands: "a & | b" gives "a || b" and "a ! & b" gives "a
    // && b". Operators at the start, at the end or next to the inside of a parenthesis have no
    // operand on one side and are dropped, so "a! b!" keeps just its first one.
    const Case cases[] = {
        {"Hello!", "Hello"},    {"Hello !", "Hello"}, {"!Hello", "Hello"},
        {"NOT Hello", "Hello"}, {"a !!", "a"},        {"a & | b", "a || b"},
        {"a ! & b", "a && b"},  {"a & !b", "a &! b"}, {"(a !) b", "( a ) b"},
        {"(! a)", "( a )"},     {"a! b!", "a &! b"},  {"!", ""},
        {"& | !", ""},          {"a !b", "a &! b"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(str(SearchAttributes::convertQuery(c.text, false, true)), c.result) << c.text;
    }
}

TEST(SearchToolsTest, ShiftJisQueriesBecomeEuc) {
    // "nihon" in Shift-JIS and in EUC.
    const RString shiftJis("\x93\xfa\x96\x7b");
    const RString euc("\xc6\xfc\xcb\xdc");
    // The flag asks for the conversion, but text that is already EUC must pass through unchanged,
    // so the encoding has to be recognised and not assumed.
    EXPECT_EQ(str(SearchAttributes::convertQuery(shiftJis, true, true)), str(euc));
    EXPECT_EQ(str(SearchAttributes::convertQuery(shiftJis, false, true)), str(shiftJis));
    EXPECT_EQ(str(SearchAttributes::convertQuery(euc, true, true)), str(euc));
}

TEST(SearchToolsTest, WildcardToRegexp) {
    // A letter becomes a bracket with the given case first and the other second, and "*" becomes
    // ".*". The outer ".*" on both sides lets the text match anywhere, which is why an ending "*"
    // shows up as ".*.*".
    EXPECT_EQ(str(SearchAttributes::wildcardToRegexp("Ab*")), ".*[Aa][bB].*.*");
    EXPECT_EQ(str(SearchAttributes::wildcardToRegexp("1-?")), ".*1-[?].*");
    // Pattern characters match themselves: only "*" is a wildcard.
    EXPECT_EQ(str(SearchAttributes::wildcardToRegexp("a.b")), ".*[aA]\\.[bB].*");
    EXPECT_EQ(str(SearchAttributes::wildcardToRegexp(".*")), ".*\\..*.*");
    // Characters such as "+" and "(" go into a bracket because a backslash before them can turn
    // them into operators in a basic pattern, while a bracket is literal in both dialects.
    EXPECT_EQ(str(SearchAttributes::wildcardToRegexp("[]^$\\+{}|()")),
              ".*\\[[]]\\^\\$\\\\[+][{][}][|][(][)].*");
    // Each escaped form matches exactly its character, read as a basic
    // pattern (as the leaf checks them) and as an extended one.
    const char* const specials[] = {".", "[", "]", "^", "$", "\\", "+",
                                    "?", "{", "}", "|", "(", ")"};
    for (const char* special : specials) {
        // Since the pattern already begins and ends with ".*", the anchors merely ask that the
        // character occurs somewhere. An unescaped "." would wrongly accept "x".
        const RString pattern = "^" + SearchAttributes::wildcardToRegexp(special) + "$";
        POSIXRegexp basic(pattern);
        ASSERT_TRUE(basic.ok()) << str(pattern);
        // A match is reported as 0, as regexec does, so these comparisons read the other way round
        // from a truth value.
        EXPECT_EQ(basic.match(special), 0) << special;
        EXPECT_NE(basic.match("x"), 0) << special;
        EXPECT_NE(basic.match("xx"), 0) << special;
        regex_t extended;
        ASSERT_EQ(regcomp(&extended, pattern.c_str(), REG_EXTENDED | REG_NOSUB), 0) << str(pattern);
        EXPECT_EQ(regexec(&extended, special, 0, nullptr, 0), 0) << special;
        EXPECT_NE(regexec(&extended, "x", 0, nullptr, 0), 0) << special;
        regfree(&extended);
    }
    EXPECT_EQ(str(SearchAttributes::wildcardToRegexp("")), ".*.*");
}

TEST(SearchToolsTest, ConvertTime) {
    EXPECT_EQ(str(SearchAttributes::convertTime("", false, true)), "");
    EXPECT_EQ(str(SearchAttributes::convertTime("1999/01/01 00:00:00", false, true)),
              "1999/01/01 00:00:00");
    struct Case {
        const char* text;
        long secondsAgo;
    };
    // Amounts add up: "-1h30m" is 3600 + 1800 = 5400 seconds. A comma serves as the decimal sign,
    // so "-1,5d" is 1.5 * 86400 = 129600. Text without an amount and a unit, such as "-5", gives
    // the present time.
    const Case cases[] = {
        {"minus 2 days", 172800}, {"-2d", 172800},   {"-1h30m", 5400},  {"-1,5d", 129600},
        {"- 3 Hours", 10800},     {"-10 mins", 600}, {"1999-01-01", 0}, {"-5", 0},
    };
    for (const Case& c : cases) {
        // The time may tick between the call and the expectation: accept
        // the second before and after.
        const time_t before = std::time(nullptr) - c.secondsAgo;
        const std::string got = str(SearchAttributes::convertTime(c.text, false, true));
        const time_t after = std::time(nullptr) - c.secondsAgo;
        EXPECT_TRUE(got == str(Environ::timeString(before, false)) ||
                    got == str(Environ::timeString(after, false)))
            << c.text << " gave " << got;
    }
}

TEST(SearchToolsTest, ConvertTimeRefusesSpansBeyondTheEarliestTime) {
    // Amounts that are no finite number, or reach far outside any time.
    for (const char* text :
         {"-1e30h", "-1e30d", "-9.3e18m", "-infd", "-nanh", "-1e308d1e308d", "minus 1e20 days"}) {
        // A refused span gives empty text. "-9.3e18m" is beyond a signed 64-bit count even before
        // it is turned into seconds, and 1e308 days is a finite number that overflows a double
        // once multiplied by 86400.
        EXPECT_EQ(str(SearchAttributes::convertTime(text, false, true)), "") << text;
    }
    // The earliest time is 0001/01/01 00:00:00 UTC: the whole minutes from
    // then to now reach it, one minute more is refused. A minute boundary
    // passing between the reading of the clock and the calls moves the
    // limit, so that case is tried again.
    const long long earliest = -62135596800LL;
    // Becomes true once an attempt ran inside a single minute. Without the check after the loop,
    // three discarded attempts would pass having compared nothing.
    bool pinned = false;
    for (int attempt = 0; attempt < 3 && !pinned; ++attempt) {
        // The division rounds down, so this many minutes still reaches no further than the
        // earliest time. With 150 seconds to spare it gives 2, which leaves 30 seconds, and a
        // third minute would go 30 seconds too far.
        const long long minutes = (static_cast<long long>(std::time(nullptr)) - earliest) / 60;
        const std::string at = "-" + std::to_string(minutes) + "m";
        const std::string beyond = "-" + std::to_string(minutes + 1) + "m";
        const std::string gotAt = str(SearchAttributes::convertTime(at.c_str(), false, true));
        const std::string gotBeyond =
            str(SearchAttributes::convertTime(beyond.c_str(), false, true));
        if ((static_cast<long long>(std::time(nullptr)) - earliest) / 60 != minutes) continue;
        pinned = true;
        // The seconds are left out of the comparison because they are the remainder of that
        // division and depend on when the test runs.
        EXPECT_EQ(gotAt.substr(0, 17), "0001/01/01 00:00:") << at << " gave " << gotAt;
        EXPECT_EQ(gotBeyond, "") << beyond;
    }
    EXPECT_TRUE(pinned);
}

}  // namespace
