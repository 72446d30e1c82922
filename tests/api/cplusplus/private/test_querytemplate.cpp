// Query templates: the store pass (substitutions, maps, the grammar's
// precedence), the search pass (variables filled in, comparisons without a
// value dropped with their operator), the result codes, and the limits that
// keep a template from recursing without end or adding query structure
// through a variable's value.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "api/cplusplus/private/querytemplate.h"
#include "support/bytes.h"

namespace {

using Computer = QD_PrivateQueryComputer;
using Pairs = std::vector<std::pair<std::string, std::string>>;

RString2RStringMap table(const Pairs& pairs) {
    RString2RStringMap map;
    for (const auto& pair : pairs) map.insert(rs(pair.first), rs(pair.second));
    return map;
}

Computer computer(const Pairs& maps = {}, const Pairs& vars = {}, const Pairs& substs = {}) {
    return Computer(table(maps), table(vars), table(substs));
}

// The stored text of a store pass, or "code N".
std::string store(Computer& c, const std::string& templ, int kind = Computer::KEY_STORE) {
    RString text = rs(templ);
    const int code = c.compute(text, kind);
    if (code != Computer::OK) return "code " + std::to_string(code);
    const RString& stored = kind == Computer::KEY_STORE        ? c.keyQuery()
                            : kind == Computer::FULLTEXT_STORE ? c.fullTextQuery()
                                                               : c.objectQuery();
    return str(stored);
}

// The text of a search pass, or "code N".
std::string search(Computer& c, int kind = Computer::KEY_SEARCH) {
    RString text = "untouched";
    const int code = c.compute(text, kind);
    if (code != Computer::OK) return "code " + std::to_string(code);
    return str(text);
}

TEST(QueryTemplate, StorePassKeepsEveryComparisonWithItsName) {
    const struct {
        const char* templ;
        const char* stored;
    } cases[] = {
        {"a=b", "(a=b)"},
        {"Title = new report", "(Title=newreport)"},  // blanks vanish first
        {"a=b&&c=d", "((a=b)&&(c=d))"},
        {"a=b||c=d&&e=f", "((a=b)||((c=d)&&(e=f)))"},  // && binds tightest
        {"a=b&!c=d&&e=f", "((a=b)&!((c=d)&&(e=f)))"},
        {"a=b||c=d&!e=f", "((a=b)||((c=d)&!(e=f)))"},  // then &!, then ||
        {"a=b||c=d||e=f", "(((a=b)||(c=d))||(e=f))"},  // grouped from the left
        {"(a=b||c=d)&&e=f", "(((a=b)||(c=d))&&(e=f))"},
        {"a&!b=c", "(a&!(b=c))"},  // a bare name stays as text
        {"d>x<y", "(d>x<y)"},      // a range
        {"a<5&&b>6&&c~x*", "(((a<5)&&(b>6))&&(c~x*))"},
        {"a!b=c", "(a!b=c)"},   // "!" is no delimiter
        {"a=b&", "(a=b)"},      // trailing delimiters are no text
        {"a=x\ty", "(a=x y)"},  // a tab stays in the word, which the leaf writes with a blank
    };
    for (const auto& c : cases) {
        Computer q = computer();
        EXPECT_EQ(store(q, c.templ), c.stored) << c.templ;
    }
}

TEST(QueryTemplate, ResultCodes) {
    const struct {
        const char* templ;
        int kind;
        int code;
    } cases[] = {
        {"", Computer::KEY_STORE, Computer::NO_TERM},
        {"&&a=b", Computer::KEY_STORE, Computer::NO_TERM},
        {"(a=b&&", Computer::KEY_STORE, Computer::NO_TERM},  // a term is still due
        {"(a=b", Computer::KEY_STORE, Computer::UNCLOSED},   // the expression is complete
        {"((a=b)", Computer::KEY_STORE, Computer::UNCLOSED},
        {"a=", Computer::KEY_STORE, Computer::NO_VALUE},
        {"a=(", Computer::KEY_STORE, Computer::NO_VALUE},
        {"d>1<", Computer::KEY_STORE, Computer::NO_VALUE},
        {"d>1<", Computer::FULLTEXT_STORE, Computer::NO_VALUE},
        {"d>1<", Computer::OBJECT_STORE, Computer::NO_VALUE},
        {"d>x<y", Computer::FULLTEXT_STORE, Computer::NO_RANGE},
        {"d>x<y", Computer::OBJECT_STORE, Computer::NO_RANGE},
        {"a=b)", Computer::KEY_STORE, Computer::TRAILING_TEXT},
        {"a=b)||c=d", Computer::KEY_STORE, Computer::TRAILING_TEXT},
        {"a&b", Computer::KEY_STORE, Computer::TRAILING_TEXT},  // "&" goes with the word b
        {"a~[", Computer::KEY_STORE, Computer::BAD_PATTERN},
    };
    for (const auto& c : cases) {
        Computer q = computer();
        EXPECT_EQ(store(q, c.templ, c.kind), "code " + std::to_string(c.code))
            << c.templ << " kind " << c.kind;
    }
}

TEST(QueryTemplate, FailedStoreKeepsTheStoredQueryAndSuccessReplacesIt) {
    Computer q = computer({{"e", ""}});
    EXPECT_EQ(store(q, "a=b"), "(a=b)");
    EXPECT_EQ(store(q, "(c=d"), "code 1");
    EXPECT_EQ(str(q.keyQuery()), "(a=b)");
    EXPECT_EQ(store(q, "e"), "");  // an empty translation replaces too
    EXPECT_EQ(store(q, "x=y", Computer::OBJECT_STORE), "(x=y)");
    EXPECT_EQ(str(q.keyQuery()), "");
    EXPECT_EQ(str(q.fullTextQuery()), "");
}

TEST(QueryTemplate, SearchPassFillsVariablesAndDropsTheRest) {
    const Pairs vars = {{"x", "1"}, {"y", "2"}, {"e", ""}, {"q", "Title=abc"}, {"w", "new report"}};
    const struct {
        const char* templ;
        const char* result;
    } cases[] = {
        {"a=x&&b=y", "((a=1)&&(b=2))"},
        {"a=x&&b=z", "(a=1)"},  // z has no variable
        {"a=x&&b=e", "(a=1)"},  // e has an empty one
        {"a=z||b=e", ""},       // nothing left: empty, still a success
        {"a=x&!b=z", "(a=1)"},
        {"a=z&!b=x", ""},  // and-not without its left side
        {"a=z||b=y", "(b=2)"},
        {"d>x<y", "(d>1<2)"},
        {"d>x<z", "(d>1)"},  // one-sided ranges keep their bound
        {"d>z<y", "(d<2)"},
        {"d>z<e", ""},
        {"q", "Title=abc"},  // a bare variable goes in as text
        {"q&&a=x", "(Title=abc&&(a=1))"},
        {"nothing&&a=x", "(a=1)"},
        {"a=w", "(a=new report)"},
    };
    for (const auto& c : cases) {
        Computer q = computer({}, vars);
        const std::string stored = store(q, c.templ);
        ASSERT_NE(stored.rfind("code", 0), 0u) << c.templ;
        EXPECT_EQ(search(q), c.result) << c.templ;
        EXPECT_EQ(str(q.keyQuery()), stored) << "a search pass changes nothing";
    }
}

TEST(QueryTemplate, SearchPassOfEachKindReadsItsOwnStoredQuery) {
    Computer q = computer({}, {{"x", "1"}, {"y", "2"}});
    EXPECT_EQ(search(q), "code 4");  // nothing stored yet
    EXPECT_EQ(store(q, "k=x"), "(k=x)");
    EXPECT_EQ(store(q, "f=y", Computer::FULLTEXT_STORE), "(f=y)");
    EXPECT_EQ(store(q, "o=x&&p=y", Computer::OBJECT_STORE), "((o=x)&&(p=y))");
    EXPECT_EQ(search(q, Computer::KEY_SEARCH), "(k=1)");
    EXPECT_EQ(search(q, Computer::FULLTEXT_SEARCH), "(f=2)");
    EXPECT_EQ(search(q, Computer::OBJECT_SEARCH), "((o=1)&&(p=2))");

    // "<" and ">" are no full-text comparisons; ranges no object ones.
    EXPECT_EQ(store(q, "f<y", Computer::FULLTEXT_STORE), "(f<y)");
    EXPECT_EQ(search(q, Computer::FULLTEXT_SEARCH), "code 5");
    EXPECT_EQ(store(q, "f>y", Computer::FULLTEXT_STORE), "(f>y)");
    EXPECT_EQ(search(q, Computer::FULLTEXT_SEARCH), "code 5");
    EXPECT_EQ(store(q, "d>x<y"), "(d>x<y)");
    EXPECT_EQ(search(q, Computer::KEY_SEARCH), "(d>1<2)");
}

TEST(QueryTemplate, MapsExpandAndSubstitutionsRewriteWithoutRegardToCase) {
    // The worked example: maps and vars through both passes.
    Computer q = computer({{"m", "a=x||b=y"}}, {{"x", "1"}});
    EXPECT_EQ(store(q, "m && c=z"), "(((a=x)||(b=y))&&(c=z))");
    EXPECT_EQ(search(q), "(a=1)");

    Computer s = computer({{"t", "title=x"}}, {}, {{"Title", "Name"}});
    EXPECT_EQ(store(s, "TITLE=x"), "(Name=x)");
    EXPECT_EQ(store(s, "t"), "(Name=x)");  // map values are rewritten too

    Computer nested = computer({{"m", "n&&c=d"}, {"n", "a=b||(e)"}, {"e", ""}});
    EXPECT_EQ(store(nested, "m"), "((a=b)&&(c=d))");
    // Names are exact: a map name in another case is a bare name.
    EXPECT_EQ(store(nested, "M"), "M");

    Computer bad = computer({{"m", "a=b)"}, {"n", "(a=b"}});
    EXPECT_EQ(store(bad, "m"), "code 10");
    EXPECT_EQ(store(bad, "c=d||n"), "code 1");
}

TEST(QueryTemplate, MapReachingItselfAgainEndsWithItsOwnCode) {
    const std::vector<Pairs> cycles = {
        {{"m", "m"}},
        {{"m", "a=b||m"}},
        {{"m", "n"}, {"n", "a=b&&(c=d||m)"}},
        {{"a", "b"}, {"b", "c"}, {"c", "a"}},
    };
    for (const Pairs& maps : cycles) {
        Computer q = computer(maps);
        const std::string name = maps[0].first;
        EXPECT_EQ(store(q, name), "code 7") << name;
        EXPECT_FALSE(q.offendingName().isEmpty());
    }
    // A map used twice side by side is no cycle.
    Computer twice = computer({{"m", "a=b"}, {"n", "m||m"}});
    EXPECT_EQ(store(twice, "n&&m"), "(((a=b)||(a=b))&&(a=b))");
}

TEST(QueryTemplate, NestingAndTermsAreBounded) {
    auto parenthesised = [](int depth) {
        return std::string(size_t(depth), '(') + "a=b" + std::string(size_t(depth), ')');
    };
    Computer q = computer();
    EXPECT_EQ(store(q, parenthesised(Computer::MAX_NESTING)), "(a=b)");
    EXPECT_EQ(store(q, parenthesised(Computer::MAX_NESTING + 1)), "code 9");
    EXPECT_EQ(store(q, parenthesised(100000)), "code 9");

    auto chain = [](int terms) {
        std::string text = "a=b";
        for (int i = 1; i < terms; ++i) text += "||a=b";
        return text;
    };
    EXPECT_EQ(store(q, chain(Computer::MAX_TERMS)).substr(0, 3), "(((");
    EXPECT_EQ(store(q, chain(Computer::MAX_TERMS + 1)), "code 9");

    // A chain of maps counts as nesting.
    auto mapChain = [](int length) {
        Pairs maps;
        for (int i = 0; i < length; ++i)
            maps.push_back({"m" + std::to_string(i), "m" + std::to_string(i + 1)});
        maps.push_back({"m" + std::to_string(length), "a=b"});
        return maps;
    };
    Computer shortChain = computer(mapChain(Computer::MAX_NESTING - 1));
    EXPECT_EQ(store(shortChain, "m0"), "(a=b)");
    Computer longChain = computer(mapChain(Computer::MAX_NESTING));
    EXPECT_EQ(store(longChain, "m0"), "code 9");

    // Maps that double at every level stop at the term limit.
    Pairs doubling = {{"d0", "a=b||a=b"}};
    for (int i = 1; i <= 40; ++i)
        doubling.push_back(
            {"d" + std::to_string(i), "d" + std::to_string(i - 1) + "||d" + std::to_string(i - 1)});
    Computer blowUp = computer(doubling);
    EXPECT_EQ(store(blowUp, "d40"), "code 9");
}

TEST(QueryTemplate, VariableValuesCannotAddQueryStructure) {
    const char* const refused[] = {
        "1)||(Secret=1", "1&&2",    "1||2",   "1&!2",         "(", ")", "a&b", "a|b", "a AND b",
        "a or b",        "a not b", "&#40;x", "x&amp;&amp;y",
    };
    for (const char* value : refused) {
        EXPECT_TRUE(Computer::addsQueryStructure(value)) << value;
        Computer q = computer({}, {{"x", value}});
        store(q, "a=x&&b=c");
        EXPECT_EQ(search(q), "code 8") << value;
        EXPECT_EQ(str(q.offendingName()), "x");
        // Bare, in a range, and as the range's upper end alike.
        for (const char* templ : {"x", "d>x<y", "d>y<x"}) {
            Computer r = computer({}, {{"x", value}, {"y", "1"}});
            store(r, templ);
            EXPECT_EQ(search(r), "code 8") << templ << " " << value;
        }
    }
    EXPECT_TRUE(Computer::addsQueryStructure(RString("x\0y", 3)));

    const char* const accepted[] = {"1", "new report", "Hello!", "a-b", "50%", "a=b", "not a"};
    for (const char* value : accepted) {
        EXPECT_FALSE(Computer::addsQueryStructure(value)) << value;
        Computer q = computer({}, {{"x", value}});
        store(q, "a=x");
        EXPECT_EQ(search(q).rfind("(a=", 0), 0u) << value;
    }
    // The check is the search pass's: a value never filled in is harmless.
    Computer unused = computer({}, {{"x", "1||2"}});
    store(unused, "a=y");
    EXPECT_EQ(search(unused), "");
}

}  // namespace
