/*
 * Tests counted regular expression matching on two levels: the functions regncomp and regnexec,
 * which take pattern and subject with a byte count, and the classes POSIXRegexp and
 * POSIXRegMatches. For the functions, one helper runs the C library and another the counted pair,
 * and both return the same kind of record, so that a whole table of inputs can be compared by
 * equality. Hand-written answers then pin cases such as NUL bytes, which a C string pattern cannot
 * carry. The class tests follow compile errors, the state a match object keeps between matches,
 * and the agreement of the overloads.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/utils/posixregexp.h"
#include "common/utils/verbose.h"
#include "support/bytes.h"

namespace {

// Slot 0 is the whole match and the rest are subexpressions. The table's patterns have at most
// three groups, so at least one slot is left to show what is written beyond them.
const int kSlots = 5;

// What one compile and search gave. A refused pattern leaves result at -1 and positions empty, so
// it cannot be taken for a search that found nothing.
struct Outcome {
    int code = 0;
    int result = -1;
    std::vector<std::pair<long, long>> positions;

    bool operator==(const Outcome& other) const {
        return code == other.code && result == other.result && positions == other.positions;
    }
};

// Found by GoogleTest when a comparison fails, so that the message shows codes and offsets instead
// of raw bytes.
std::ostream& operator<<(std::ostream& out, const Outcome& o) {
    out << "code " << o.code << " result " << o.result << " positions";
    for (auto& p : o.positions) out << " " << p.first << "-" << p.second;
    return out;
}

// The reference answer. The pattern goes in as a C string, so callers may only pass patterns
// without a NUL byte; the subject may hold them.
Outcome runGlibc(const std::string& pattern, const std::string& subject, int cflags, int eflags) {
    Outcome o;
    regex_t compiled;
    o.code = ::regcomp(&compiled, pattern.c_str(), cflags);
    if (o.code != 0) return o;
    regmatch_t slots[kSlots];
    // The library writes offsets from 0 up, or -1 for an unset group. A slot still at -7 was
    // therefore never written.
    for (auto& s : slots) s.rm_so = s.rm_eo = -7;
    // REG_STARTEND searches the whole subject, NUL bytes included.
    slots[0].rm_so = 0;
    slots[0].rm_eo = regoff_t(subject.size());
    // REG_STARTEND makes regexec read the range to search from slot 0, so that slot is input here
    // as well as output.
    o.result = ::regexec(&compiled, subject.data(), kSlots, slots, eflags | REG_STARTEND);
    // Slot 0 held the range; without a match or positions it tells nothing.
    if (o.result != 0 || (cflags & REG_NOSUB)) slots[0].rm_so = slots[0].rm_eo = -7;
    for (auto& s : slots) o.positions.emplace_back(long(s.rm_so), long(s.rm_eo));
    ::regfree(&compiled);
    return o;
}

// The same steps through the counted functions. Slot 0 carries no range here, so after a failed
// search it must still hold -7, which is the value runGlibc puts back for the comparison.
Outcome runCounted(const std::string& pattern, const std::string& subject, int cflags, int eflags) {
    Outcome o;
    regex_t compiled;
    o.code = regncomp(&compiled, pattern.data(), int(pattern.size()), cflags);
    if (o.code != 0) {
        ::regfree(&compiled);
        return o;
    }
    regmatch_t slots[kSlots];
    for (auto& s : slots) s.rm_so = s.rm_eo = -7;
    o.result = regnexec(&compiled, subject.data(), int(subject.size()), kSlots, slots, eflags);
    for (auto& s : slots) o.positions.emplace_back(long(s.rm_so), long(s.rm_eo));
    ::regfree(&compiled);
    return o;
}

}  // namespace

// Each pattern is run with 5 compile flag sets, 18 subjects and 4 search flag sets, which is 360
// comparisons; the 34 patterns make 12240.
TEST(RegnTest, AgreesWithTheLibraryOnATableOfPatternsAndSubjects) {
    const std::vector<std::string> basic = {
        "a\\(b\\)*c",
        "^abc$",
        "x*",
        "[[:digit:]]\\+",
        "\\(a\\|b\\)\\{2,3\\}",
        "a.c",
        "[^a]",
        "\\(foo\\)\\1",
        "^$",
        "[a-z]*$",
        "a\\{2\\}",
        "\\)",
        "\\(",
        "[",
        "a\\{2",
        "*a",
        "\\<word\\>",
        "^line2",
        "line1$",
        "\\(x\\)\\(y\\)\\?\\(z\\)*",
        "B",
        "[B-D]\\+",
        "a\\?b\\+",
        ".*",
    };
    // Kept apart from the basic list because the syntaxes differ: a bare "(" is an ordinary
    // character in basic syntax but an unclosed group here.
    const std::vector<std::string> extended = {
        "(a|b)+c",      "a{2,}", "(",           ")",      "^(x|y)?z$",
        "[[:alpha:]]+", "a|",    "(a)(b)?(c)*", "a{3,2}", "line1$|^line2",
    };
    const std::vector<std::string> subjects = {
        "",       "ac",  "abbc", "abc",       "xabcx",  "line1\nline2",
        "foofoo", "aab", "ABC",  "Word word", "123abc", "z",
        "yz",     "xz",  "aaab", "a\nc",      "bBcCdD", "abababc",
    };
    const int cflagSets[] = {0, REG_ICASE, REG_NEWLINE, REG_NOSUB, REG_ICASE | REG_NEWLINE};
    // These flags say that the subject's start or end is not a line's. "^abc$" matches "abc" with
    // 0 but not with either flag set.
    const int eflagSets[] = {0, REG_NOTBOL, REG_NOTEOL, REG_NOTBOL | REG_NOTEOL};
    // The library decides; the tally shows the table reaches every kind of
    // outcome, so agreement is not agreement on one answer.
    int matched = 0, unmatched = 0, refused = 0;
    for (int extendedFlag : {0, REG_EXTENDED}) {
        for (const std::string& pattern : extendedFlag ? extended : basic) {
            for (int cflags : cflagSets) {
                for (const std::string& subject : subjects) {
                    for (int eflags : eflagSets) {
                        Outcome expected =
                            runGlibc(pattern, subject, cflags | extendedFlag, eflags);
                        Outcome got = runCounted(pattern, subject, cflags | extendedFlag, eflags);
                        EXPECT_EQ(got, expected)
                            << "pattern '" << pattern << "' subject '" << subject << "' cflags "
                            << (cflags | extendedFlag) << " eflags " << eflags;
                        // Counted by the library's answer, not by the one under test, so a wrong
                        // answer cannot shift the tally.
                        if (expected.code != 0) {
                            ++refused;
                        } else if (expected.result == 0) {
                            ++matched;
                        } else {
                            ++unmatched;
                        }
                    }
                }
            }
        }
    }
    EXPECT_GT(matched, 0);
    EXPECT_GT(unmatched, 0);
    EXPECT_GT(refused, 0);
}

// Answers written by hand, so this test does not lean on runGlibc. In the first case "xabbcx"
// matches at 1 to 5, and the repeated group keeps its last round, the second b at 3 to 4.
TEST(RegnTest, KnownOutcomes) {
    using Positions = std::vector<std::pair<long, long>>;
    struct Case {
        const char* pattern;
        const char* subject;
        int cflags;
        int code;
        // Stays -1 where the pattern is refused, since no search is run.
        int result;
        Positions first;  // the first three slots
    };
    const Case cases[] = {
        {"a\\(b\\)*c", "xabbcx", 0, 0, 0, {{1, 5}, {3, 4}, {-1, -1}}},
        {"(a)(b)?(c)*", "ac", REG_EXTENDED, 0, 0, {{0, 2}, {0, 1}, {-1, -1}}},
        {"^line2", "line1\nline2", REG_NEWLINE, 0, 0, {{6, 11}, {-1, -1}, {-1, -1}}},
        {"^line2", "line1\nline2", 0, 0, REG_NOMATCH, {{-7, -7}, {-7, -7}, {-7, -7}}},
        {"B", "abc", REG_ICASE, 0, 0, {{1, 2}, {-1, -1}, {-1, -1}}},
        {"\\(", "", 0, REG_EPAREN, -1, {}},
        {"[", "", 0, REG_BADPAT, -1, {}},  // glibc: the pattern ends inside the list
        {"a{3,2}", "", REG_EXTENDED, REG_BADBR, -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        const Outcome got = runCounted(c.pattern, c.subject, c.cflags, 0);
        EXPECT_EQ(got.code, c.code);
        EXPECT_EQ(got.result, c.result);
        // A refused pattern has no positions, and taking the first three of an empty vector would
        // run past its end.
        if (c.code == 0) {
            ASSERT_EQ(got.positions.size(), size_t(kSlots));
            EXPECT_EQ(Positions(got.positions.begin(), got.positions.begin() + 3), c.first);
        }
    }
}

// The s suffix keeps the literal's full length; built from a plain literal, the strings would end
// at their first NUL.
TEST(RegnTest, EmbeddedNulBytesAreOrdinaryBytes) {
    using namespace std::string_literals;
    struct Case {
        std::string pattern, subject;
        int result;
        long start, end;
    };
    const Case cases[] = {
        {"b"s, "a\0b"s, 0, 2, 3},                // the search goes past the NUL
        {"a.b"s, "a\0b"s, REG_NOMATCH, -7, -7},  // POSIX syntax: a dot never matches a NUL
        {"a[^x]b"s, "a\0b"s, 0, 0, 3},           // a non-matching list does
        {"a\0b"s, "xa\0by"s, 0, 1, 4},           // a NUL in the pattern matches a NUL
        {"a\0b"s, "ab"s, REG_NOMATCH, -7, -7},
        {"^\0*$"s, "\0\0\0"s, 0, 0, 3},
        {"c$"s, "ab\0c"s, 0, 3, 4},
    };
    for (const Case& c : cases) {
        Outcome got = runCounted(c.pattern, c.subject, 0, 0);
        EXPECT_EQ(got.code, 0);
        EXPECT_EQ(got.result, c.result) << c.subject.size();
        EXPECT_EQ(got.positions[0], std::make_pair(c.start, c.end)) << c.subject.size();
        // The library agrees where its pattern can be written as C text.
        if (c.pattern.find('\0') == std::string::npos) {
            // runGlibc passes the pattern as a C string, which a NUL would cut short, so such
            // patterns are checked only against the table.
            EXPECT_EQ(got, runGlibc(c.pattern, c.subject, 0, 0));
        }
    }
}

TEST(RegnTest, PositionsBeyondTheSubexpressionsAreUnset) {
    regex_t compiled;
    ASSERT_EQ(regncomp(&compiled, "\\(a\\)b", 6, 0), 0);
    regmatch_t slots[4];
    // In "xab" the match is 1 to 3 and the group 1 to 2. Slots 2 and 3 have no group and must be
    // set to -1, not left as they were.
    ASSERT_EQ(regnexec(&compiled, "xab", 3, 4, slots, 0), 0);
    EXPECT_EQ(slots[0].rm_so, 1);
    EXPECT_EQ(slots[1].rm_eo, 2);
    EXPECT_EQ(slots[2].rm_so, -1);
    EXPECT_EQ(slots[3].rm_eo, -1);
    // Fewer slots than subexpressions: only those are filled.
    regmatch_t one[1] = {{-7, -7}};
    ASSERT_EQ(regnexec(&compiled, "xab", 3, 1, one, 0), 0);
    EXPECT_EQ(one[0].rm_so, 1);
    // With a count of 2 only "xa" is seen, so the b is missing. No slots are asked for, and the
    // slot pointer may then be null.
    EXPECT_EQ(regnexec(&compiled, "xab", 2, 0, nullptr, 0), REG_NOMATCH)
        << "only the counted bytes";
    ::regfree(&compiled);
}

// regcomp has one code for unmatched parentheses, whether the opening or the closing one is left
// over.
TEST(POSIXRegexpTest, UnmatchedClosingParenthesisIsCode8) {
    for (POSIXRegexp* expression :
         {new POSIXRegexp("a\\)"), new POSIXRegexp("a\\)", 3), new POSIXRegexp(RString("a\\)"))}) {
        // Takes ownership of the raw pointer, so each expression is freed at the end of its round.
        POSIXRegexpPtr held(expression);
        EXPECT_FALSE(held->ok());
        EXPECT_EQ(held->code(), REG_EPAREN);
        RString message;
        EXPECT_EQ(held->compileError(message), REG_EPAREN);
        char expected[128];
        ::regerror(REG_EPAREN, nullptr, expected, sizeof expected);
        EXPECT_EQ(str(message), expected);
    }
}

TEST(POSIXRegexpTest, CompiledAndDefaultExpressions) {
    POSIXRegexp good("a*b");
    EXPECT_TRUE(good.ok());
    // The starting text shows that compileError leaves the message alone when there is no error.
    RString message("untouched");
    EXPECT_EQ(good.compileError(message), 0);
    EXPECT_EQ(str(message), "untouched");

    // An expression without a pattern reports -1, which tells it apart from both success (0) and
    // the library's positive error codes.
    POSIXRegexp none;
    EXPECT_FALSE(none.ok());
    EXPECT_EQ(none.code(), -1);
    EXPECT_EQ(none.compileError(message), -1);
    EXPECT_DEATH(none.match("x"), "POSIXRegexp::exec_\\(\\): expression not compiled");
}

TEST(POSIXRegexpTest, VerboseCompilationErrorLine) {
    // Set before the constructors, which are what writes the line, and cleared again before the
    // checks so that later tests stay quiet.
    verboseFlag = 1;
    testing::internal::CaptureStderr();
    POSIXRegexp bad("x\\{");
    POSIXRegexp fine("x");
    std::string errors = testing::internal::GetCapturedStderr();
    verboseFlag = 0;
    // Comparing the whole output also proves that the valid pattern printed nothing.
    EXPECT_EQ(errors, "POSIXRegexp::POSIXRegexp(x\\{): compilation error (" +
                          std::to_string(bad.code()) + ")\n");
    EXPECT_NE(bad.code(), 0);
}

TEST(POSIXRegexpTest, MatchObjectReportsSubexpressions) {
    POSIXRegexp expression("a\\(b\\)*c");
    POSIXRegMatches matches(1);
    // The constructor's argument counts subexpressions only; the whole match adds one.
    EXPECT_EQ(matches.count(), 2);
    ASSERT_EQ(expression.match("ac", matches), 0);
    int start = 99, end = 99;
    EXPECT_TRUE(matches.range(0, start, end));
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 2);
    // Group 1 exists but took no part in matching "ac", so the call succeeds with -1 and -1, and
    // its text is empty. Index 2 does not exist, and the call fails.
    EXPECT_TRUE(matches.range(1, start, end));
    EXPECT_EQ(start, -1);
    EXPECT_EQ(end, -1);
    RString part("x");
    EXPECT_TRUE(matches.match(1, part));
    EXPECT_EQ(str(part), "");
    EXPECT_FALSE(matches.match(2, part));
    start = end = 42;
    EXPECT_FALSE(matches.range(2, start, end));
    EXPECT_FALSE(matches.range(-1, start, end));
    // A failed range call must leave its output arguments as they were.
    EXPECT_EQ(start, 42);
    EXPECT_EQ(str(matches.match(-1)), "");

    ASSERT_EQ(expression.match(RString("xxabbbcyy"), matches), 0);
    EXPECT_EQ(str(matches.match(0)), "abbbc");
    EXPECT_EQ(str(matches.match(1)), "b");

    // A failed match takes the new subject but keeps the old positions.
    RString error;
    EXPECT_EQ(expression.match("nothing here", matches, error), REG_NOMATCH);
    EXPECT_EQ(str(matches.subject()), "nothing here");
    EXPECT_TRUE(matches.range(0, start, end));
    EXPECT_EQ(start, 2);
    EXPECT_EQ(end, 7);
    char nomatch[128];
    ::regerror(REG_NOMATCH, nullptr, nomatch, sizeof nomatch);
    EXPECT_EQ(str(error), nomatch);
}

TEST(POSIXRegexpTest, CountedSubjectsAndPatternsKeepTheirNulBytes) {
    using namespace std::string_literals;
    const std::string subject = "key\0value=42"s;
    POSIXRegexp expression("value=\\([0-9]*\\)");
    POSIXRegMatches matches(1);
    // The search sees only "key". Giving the length, as below, lets it reach "value=42" behind the
    // NUL.
    EXPECT_EQ(expression.match(subject.c_str(), matches), REG_NOMATCH)
        << "a C string ends at the NUL";
    ASSERT_EQ(expression.match(subject.data(), int(subject.size()), matches), 0);
    EXPECT_EQ(str(matches.match(1)), "42");
    EXPECT_EQ(matches.subject().length(), int(subject.size()));
    RString counted(subject.data(), int(subject.size()));
    EXPECT_EQ(expression.match(counted), 0);
    EXPECT_EQ(expression.match(counted.c_str()), REG_NOMATCH);

    const std::string withNul = "y\0v"s;
    POSIXRegexp nulPattern(RString(withNul.data(), int(withNul.size())));
    ASSERT_TRUE(nulPattern.ok());
    // The three bytes are found across the NUL in "key\0value"; "yv" without it must not match.
    EXPECT_EQ(nulPattern.match(counted), 0);
    EXPECT_EQ(nulPattern.match("yv", 2), REG_NOMATCH);
    POSIXRegexp sameByLength(withNul.data(), int(withNul.size()));
    EXPECT_EQ(sameByLength.match(counted, matches), 0);
    EXPECT_EQ(str(matches.match(0)), withNul);
}

TEST(POSIXRegexpTest, EveryMatchFormGivesTheSameAnswer) {
    POSIXRegexp expression("\\([a-z]*\\)=\\([0-9]*\\)");
    const char* subject = "  name=123  ";
    const int length = int(std::strlen(subject));
    RString rsubject(subject);
    RString error;
    POSIXRegMatches m(2);
    regmatch_t slots[3];
    // A braced list is evaluated from left to right, and the calls share m and slots. The checks
    // on their contents therefore see what the last form to fill each one left.
    std::vector<int> results = {
        expression.match(subject),
        expression.match(subject, error),
        expression.match(subject, m),
        expression.match(subject, m, error),
        expression.match(subject, slots, 3, error),
        expression.match(subject, length),
        expression.match(subject, length, error),
        expression.match(subject, length, m),
        expression.match(subject, length, m, error),
        expression.match(subject, length, slots, 3),
        expression.match(subject, length, slots, 3, error),
        expression.match(rsubject),
        expression.match(rsubject, error),
        expression.match(rsubject, m),
        expression.match(rsubject, m, error),
        expression.match_(subject),
        expression.match_(subject, error),
        expression.match_(subject, m),
        expression.match_(subject, m, error),
        expression.match_(subject, slots, 3),
        expression.match_(subject, slots, 3, error),
        expression.match_(subject, length),
        expression.match_(subject, length, error),
        expression.match_(subject, length, m),
        expression.match_(subject, length, m, error),
        expression.match_(subject, length, slots, 3, error),
        expression.match_(rsubject),
        expression.match_(rsubject, error),
        expression.match_(rsubject, m),
        expression.match_(rsubject, m, error),
    };
    for (size_t i = 0; i < results.size(); ++i) EXPECT_EQ(results[i], 0) << "form " << i;
    EXPECT_EQ(str(m.match(1)), "name");
    EXPECT_EQ(str(m.match(2)), "123");
    // Two spaces, "name" and "=" take up bytes 0 to 6, so "123" spans 7 to 10.
    EXPECT_EQ(slots[2].rm_so, 7);
    EXPECT_EQ(slots[2].rm_eo, 10);
    EXPECT_EQ(expression.match("no equals sign", 5, slots, 3), REG_NOMATCH);
}

TEST(POSIXRegexpTest, MatchingIntoTheMatchObjectsOwnSubject) {
    POSIXRegexp expression("b\\(.*\\)");
    POSIXRegMatches matches(1);
    ASSERT_EQ(expression.match("abcdef", matches), 0);
    // The argument points into the subject that matches itself holds and is about to replace. The
    // new text "bcdef" must be taken before the old one is let go.
    ASSERT_EQ(expression.match(matches.subject().c_str() + 1, matches), 0);
    EXPECT_EQ(str(matches.match(1)), "cdef");
    ASSERT_EQ(expression.match(matches.subject(), matches), 0);
    EXPECT_EQ(str(matches.match(0)), "bcdef");
}

TEST(POSIXRegexpTest, ExpressionsAreSharedThroughSmartPointers) {
    POSIXRegexpPtr first(new POSIXRegexp("x"));
    POSIXRegexpPtr second = first;
    EXPECT_EQ(first->refcount(), 2);
    // Dropping one of two references must leave the expression alive for the other.
    first = nullptr;
    EXPECT_EQ(second->match("axb"), 0);
}

TEST(POSIXRegMatchesDeathTest, NegativeCountIsFatal) {
    EXPECT_DEATH(POSIXRegMatches(-1),
                 "POSIXRegMatches::POSIXRegMatches\\(\\): negative subexpression count");
}
