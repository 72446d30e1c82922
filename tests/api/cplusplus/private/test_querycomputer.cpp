// The query computer: the client API's key and object queries translated
// into the server's key-query text, and the texts it refuses.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "api/cplusplus/private/find.h"
#include "support/bytes.h"

namespace {

SortedArray<RString> languages(std::initializer_list<const char*> codes) {
    SortedArray<RString> set;
    for (const char* code : codes) set.insert(RString(code));
    return set;
}

// The table is parsed on the first call and then shared by the tests of the fixture. Its entries
// steer the translation: Title is spread over the languages, and the two time attributes accept
// relative times in key queries.
const Attributes& types() {
    static const Attributes info =
        Attributes::parse("Title=LangKeyword\nTimeCreated=Time\nTimeModified=Time\n");
    return info;
}

// Gives the UTC text that the relative time test expects, whatever the time zone setting. The
// buffer has room to spare: a four-digit year makes 19 characters plus the terminating null.
std::string universal(time_t when) {
    char text[32];
    struct tm parts;
    gmtime_r(&when, &parts);
    std::strftime(text, sizeof text, "%Y/%m/%d %H:%M:%S", &parts);
    return text;
}

class QueryComputerTest : public ::testing::Test {
  protected:
    // GoogleTest calls this after the fixture's members are built, so the settings are in place
    // for the compute calls but not yet for the first construction of computer_. They stay in the
    // process environment after the test.
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        setenv("LC_ALL", "C", 1);
        // Makes the C library take over the changed TZ; localtime_r, for one, is not required to
        // read it again by itself.
        tzset();
    }
    // Languages given out of order: the output lists them sorted.
    QD_QueryComputer computer_{types(), languages({"en", "de"})};
};

// Each condition gets its own parentheses and each operator another pair around both sides, so the
// expected text spells out the grouping. In "a=1||b=2&!c=3&&d=4", c and d are joined first, then b
// is put before them with "&!", and a comes last. A Title condition has double parentheses because
// the language alternatives bring their own pair.
TEST_F(QueryComputerTest, Translations) {
    const struct {
        int mode;
        const char* query;
        const char* result;
    } cases[] = {
        {QD_KEY_QUERY, "Author=smith", "(Author=smith)"},
        {QD_KEY_QUERY, "Title=abc", "((Title=de:abc||Title=en:abc))"},
        {QD_KEY_QUERY, "Author=john smith", "(Author=john&&Author=smith)"},
        {QD_KEY_QUERY, "Author=john   smith  ", "(Author=john&&Author=smith)"},
        {QD_KEY_QUERY, "Author=x&&Title=y", "((Author=x)&&((Title=de:y||Title=en:y)))"},
        // "&&" binds tighter than "&!", "&!" tighter than "||".
        {QD_KEY_QUERY, "a=1||b=2&!c=3&&d=4", "((a=1)||((b=2)&!((c=3)&&(d=4))))"},
        {QD_KEY_QUERY, "a=1&&b=2&!c=3||d=4", "((((a=1)&&(b=2))&!(c=3))||(d=4))"},
        // Left association, and parentheses override.
        {QD_KEY_QUERY, "a=1||b=2||c=3", "(((a=1)||(b=2))||(c=3))"},
        {QD_KEY_QUERY, "a=1&!b=2&!c=3", "(((a=1)&!(b=2))&!(c=3))"},
        {QD_KEY_QUERY, "(a=1||b=2)&&c=3", "(((a=1)||(b=2))&&(c=3))"},
        {QD_KEY_QUERY, "((a=1))", "(a=1)"},
        // Ranges and one-sided comparisons in key queries.
        {QD_KEY_QUERY, "TimeCreated>1999/01/01<1999/12/31", "(TimeCreated>1999/01/01<1999/12/31)"},
        {QD_KEY_QUERY, "Size>5", "(Size>5<)"},
        {QD_KEY_QUERY, "Size<9", "(Size><9)"},
        {QD_KEY_QUERY, "Size>5<9", "(Size>5<9)"},
        {QD_KEY_QUERY, "TimeCreated=1999/01/01 10:00:00", "(TimeCreated=1999/01/01 10:00:00)"},
        // Values: words joined by blanks; "~" is part of words here.
        {QD_KEY_QUERY, "a=b c", "(a=b&&a=c)"},
        {QD_KEY_QUERY, "a=b~c", "(a=b~c)"},
        {QD_KEY_QUERY, "a=b ", "(a=b)"},
        // A "!" inside a value is punctuation unless a word follows it.
        {QD_KEY_QUERY, "Author=Hello!", "(Author=Hello)"},
        {QD_KEY_QUERY, "Author=a!b", "(Author=a&!Author=b)"},
        {QD_KEY_QUERY, "a=b||c=d", "((a=b)||(c=d))"},
        {QD_KEY_QUERY, "(a=b) ", "(a=b)"},
        // Object queries: "=" is a case-blind substring match with "*" as
        // the only wildcard; "~" takes the caller's own pattern.
        {QD_OBJECT_QUERY, "Author=sm*", "(Author~.*[sS][mM].*.*)"},
        {QD_OBJECT_QUERY, "Author=a.b", "(Author~.*[aA]\\.[bB].*)"},
        {QD_OBJECT_QUERY, "Author=1+?", "(Author~.*1[+][?].*)"},
        {QD_OBJECT_QUERY, "Title=ab", "((Title~de:.*[aA][bB].*||Title~en:.*[aA][bB].*))"},
        {QD_OBJECT_QUERY, "Author~^sm", "(Author~^sm)"},
        {QD_OBJECT_QUERY, "Size>5", "(Size>5)"},
        {QD_OBJECT_QUERY, "Size<5&&Author~x", "((Size<5)&&(Author~x))"},
    };
    for (const auto& c : cases) {
        // The starting text differs from all expected results, so a call that reports success
        // without writing its result fails the comparison below.
        RString result("untouched");
        EXPECT_EQ(computer_.compute(c.query, result, c.mode), QD_QUERY_OK) << c.query;
        EXPECT_EQ(str(result), c.result) << c.query;
    }
}

// The code tells where reading stopped. In "a=b|| c=d" the blank stands where a condition must
// begin, which gives QD_QUERY_NO_CONDITION. In "a=b || c=d" the first condition is complete and
// the operator after the blank is left over, which gives QD_QUERY_TRAILING_TEXT.
TEST_F(QueryComputerTest, RefusedTexts) {
    const struct {
        int mode;
        const char* query;
        int result;
    } cases[] = {
        {QD_KEY_QUERY, "(a=b", QD_QUERY_UNCLOSED},
        {QD_KEY_QUERY, "(a=b||(c=d)", QD_QUERY_UNCLOSED},
        {QD_KEY_QUERY, "a=", QD_QUERY_NO_VALUE},
        {QD_KEY_QUERY, "a=  ", QD_QUERY_NO_VALUE},
        {QD_KEY_QUERY, "a=&&b=c", QD_QUERY_NO_VALUE},
        {QD_KEY_QUERY, "Size>5<", QD_QUERY_NO_VALUE},
        {QD_KEY_QUERY, "a = b", QD_QUERY_NO_CONDITION},
        {QD_KEY_QUERY, " a=b", QD_QUERY_NO_CONDITION},
        {QD_KEY_QUERY, "abc", QD_QUERY_NO_CONDITION},
        {QD_KEY_QUERY, "", QD_QUERY_NO_CONDITION},
        {QD_KEY_QUERY, "a=b|| c=d", QD_QUERY_NO_CONDITION},
        {QD_KEY_QUERY, "a=b||", QD_QUERY_NO_CONDITION},
        {QD_KEY_QUERY, "a~b", QD_QUERY_NO_CONDITION},  // no "~" in key queries
        {1, "a>1", QD_QUERY_BAD_COMPARISON},
        {1, "a<1", QD_QUERY_BAD_COMPARISON},
        {QD_OBJECT_QUERY, "a>1<2", QD_QUERY_BAD_RANGE},
        // Nothing may be left unread, and a value never takes in operators.
        {QD_KEY_QUERY, "a=b)x", QD_QUERY_TRAILING_TEXT},
        {QD_KEY_QUERY, "a=b || c=d", QD_QUERY_TRAILING_TEXT},
        {QD_KEY_QUERY, "a=b && c=d", QD_QUERY_TRAILING_TEXT},
        {QD_KEY_QUERY, "a=b=c", QD_QUERY_TRAILING_TEXT},
        {QD_KEY_QUERY, "a=b (c)", QD_QUERY_TRAILING_TEXT},
        {QD_KEY_QUERY, "(a=b) x", QD_QUERY_TRAILING_TEXT},
        {QD_OBJECT_QUERY, "a=b~c", QD_QUERY_TRAILING_TEXT},
        // Conditions that cannot be written.
        {QD_KEY_QUERY, "TimeCreated>minus 1e300 days", QD_QUERY_UNWRITABLE},
        {QD_KEY_QUERY, "TimeCreated=minus inf days", QD_QUERY_UNWRITABLE},
        {QD_OBJECT_QUERY, "Author~a[", QD_QUERY_UNWRITABLE},
    };
    for (const auto& c : cases) {
        RString result("untouched");
        EXPECT_EQ(computer_.compute(c.query, result, c.mode), c.result) << c.query;
        // A refused query must leave the caller's result as it was, with no half-written
        // translation in it. This is checked for each code in the table.
        EXPECT_EQ(str(result), "untouched") << c.query;
    }
}

// The seconds column is the distance from now to the first time in the result: "-1h 30min" is 3600
// + 1800 = 5400. In "-1d<-1m" only the lower bound is compared, hence the empty suffix. Anything
// has no entry in types(), yet its relative time is translated in an object query.
TEST_F(QueryComputerTest, RelativeTimesCountBackFromNow) {
    const struct {
        int mode;
        const char* query;
        const char* prefix;
        const char* suffix;
        long seconds;
    } cases[] = {
        {QD_KEY_QUERY, "TimeCreated>minus 2 days", "(TimeCreated>", "<)", 2 * 86400},
        {QD_KEY_QUERY, "TimeModified<-1h 30min", "(TimeModified><", ")", 5400},
        {QD_KEY_QUERY, "TimeCreated>-1d<-1m", "(TimeCreated>", "", 86400},
        {QD_OBJECT_QUERY, "Anything<minus 10 minutes", "(Anything<", ")", 600},
    };
    for (const auto& c : cases) {
        // compute reads the clock itself, so the exact second it used is unknown. Taking the time
        // before and after the call brackets it.
        const time_t before = std::time(nullptr);
        RString result;
        // An assertion that ends the test is used here because the text compared below means
        // nothing after a refusal.
        ASSERT_EQ(computer_.compute(c.query, result, c.mode), QD_QUERY_OK) << c.query;
        const time_t after = std::time(nullptr);
        const std::string text = str(result);
        bool matched = false;
        // Tries each second of the bracket, both ends included. If the clock moves from 100 to 101
        // during the call, the texts for 100 and 101 are both accepted.
        for (time_t now = before; now <= after; ++now) {
            const std::string expected = c.prefix + universal(now - c.seconds) + c.suffix;
            // Only the beginning of the result is compared, over the length of the expected text.
            // That lets the case with the empty suffix pass whatever its upper bound reads.
            matched = matched || text.compare(0, expected.size(), expected) == 0;
        }
        EXPECT_TRUE(matched) << c.query << " gave " << text;
    }
}

// Works on a table and computer of its own, outside the fixture, so Stamp is a time here only
// because this table says so. A name with no entry, such as Other, is simply no time, and a name
// has one type at most in these checks: Title is a language keyword and not a time.
TEST(QueryComputerTypes, FirstValueOfAnEntryCounts) {
    const Attributes info = Attributes::parse("Title=LangKeyword\nStamp=Time\n");
    const QD_QueryComputer computer(info, languages({"en"}));
    EXPECT_TRUE(computer.isLangKeyword("Title"));
    EXPECT_FALSE(computer.isTime("Title"));
    EXPECT_TRUE(computer.isTime("Stamp"));
    EXPECT_FALSE(computer.isLangKeyword("title"));  // names compare exactly
    EXPECT_FALSE(computer.isTime("Other"));
}

}  // namespace
