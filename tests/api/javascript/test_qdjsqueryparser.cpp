// QD_API_QueryParser: its tables from the argument object, the store pass
// with its error object, the stored texts and the search pass, and the
// refusals of arguments, of values that would change a query, and of a
// map that reaches itself.

#include <string>

#include "valueclass_fixture.h"

namespace {

// Builds QD_API_QueryParser objects in script and follows a query through two passes. The add
// methods expand map names, replace field names by the subst table and keep the resulting text,
// one for each of the three query kinds; the search methods then fill in the variables and return
// the final query. Failures of the first pass come back in an error object, while wrong arguments
// and unacceptable variable values are reported as script errors. Each test keeps its parser in
// the script global p, so a stored query stays in force until a later add call succeeds.
class QueryParserTest : public qdtest::ValueClassTest {};

// Closing part of both constructor messages, kept in one place because the expected texts have to
// match it to the letter.
const char USAGE[] = "QD_API_QueryParser({maps:Object maps, vars:Object vars, subst:Object subst})";

TEST_F(QueryParserTest, ConstructorNeedsThreeTables) {
    const std::string missingObject =
        std::string("QD_API_QueryParser.constructor(): missing parameter object: ") + USAGE;
    expectOneReport("new QD_API_QueryParser()", missingObject);
    expectOneReport("new QD_API_QueryParser(null)", missingObject);
    // A surplus argument is answered with the same message as a missing or null one, even though
    // the object itself is complete.
    expectOneReport("new QD_API_QueryParser({maps: {}, vars: {}, subst: {}}, 1)", missingObject);
    // A table that is absent, null or a string counts as missing alike, and the message names the
    // one concerned.
    const struct {
        const char* argument;
        const char* property;
    } cases[] = {
        {"{vars: {}, subst: {}}", "maps"},
        {"{maps: {}, vars: null, subst: {}}", "vars"},
        {"{maps: {}, vars: {}}", "subst"},
        {"{maps: 'a=b', vars: {}, subst: {}}", "maps"},
    };
    for (const auto& c : cases)
        expectOneReport(std::string("new QD_API_QueryParser(") + c.argument + ")",
                        std::string("QD_API_QueryParser.constructor(): missing argument \"") +
                            c.property + "\": " + USAGE);
    // Called as a function it makes a working parser too.
    EXPECT_EQ(evalBytes("var p = QD_API_QueryParser({maps: {}, vars: {x: 1}, subst: {}});"
                        "p instanceof QD_API_QueryParser && p.addkeyquery('a=x').error.length"),
              "0");
    // Uses the p left by the evaluation above: x is a variable with the value 1, so the stored
    // (a=x) becomes (a=1).
    EXPECT_EQ(evalBytes("p.keyquerysearch()"), "(a=1)");
}

TEST_F(QueryParserTest, StoreAndSearchPasses) {
    ASSERT_TRUE(
        run("var p = new QD_API_QueryParser({maps: {m: 'a=x||b=y'}, vars: {x: 1, n: 5},"
            " subst: {Title: 'Name'}});"))
        << reportTexts();
    // Nothing stored yet: the empty text, and no search.
    EXPECT_EQ(evalBytes("p.keyqueryobject()"), "");
    EXPECT_EQ(evalBytes("typeof p.keyquerysearch()"), "undefined");

    // The map m is expanded as a parenthesized unit, so its || stays grouped when && follows:
    // a=x||b=y and c=z become (((a=x)||(b=y))&&(c=z)).
    EXPECT_EQ(evalBytes("p.addkeyquery('m && c=z').error.length"), "0");
    EXPECT_EQ(evalBytes("p.keyqueryobject()"), "(((a=x)||(b=y))&&(c=z))");
    // Only x has a value. The conditions on y and z, which are no variables, are dropped together
    // with their operators, and (a=1) remains.
    EXPECT_EQ(evalBytes("p.keyquerysearch()"), "(a=1)");

    // The subst key is Title, yet TITLE is replaced by Name, so the case of field names does not
    // matter. The variable n is filled in only by the search pass.
    EXPECT_EQ(evalBytes("p.addftquery('TITLE=n').error.length"), "0");
    EXPECT_EQ(evalBytes("p.ftqueryobject() + ' ' + p.ftquerysearch()"), "(Name=n) (Name=5)");
    EXPECT_EQ(evalBytes("p.addobjquery('a=n&&b=q').error.length"), "0");
    EXPECT_EQ(evalBytes("p.objqueryobject() + ' ' + p.objquerysearch()"), "((a=n)&&(b=q)) (a=5)");
    // The three queries are kept apart.
    EXPECT_EQ(evalBytes("p.keyqueryobject()"), "(((a=x)||(b=y))&&(c=z))");

    // A full-text query with "<" is stored, but does not translate.
    EXPECT_EQ(evalBytes("p.addftquery('a<x').error.length"), "0");
    EXPECT_EQ(evalBytes("typeof p.ftquerysearch()"), "undefined");
}

TEST_F(QueryParserTest, FailedStoreReturnsItsReasonAndKeepsTheStoredText) {
    // The two maps form a loop: m leads to n, and n contains m again. Building the parser succeeds
    // all the same; the loop is noticed only when a query uses one of them.
    ASSERT_TRUE(
        run("var p = new QD_API_QueryParser({maps: {m: 'n', n: 'a=b||m'}, vars: {},"
            " subst: {}}); p.addkeyquery('a=b');"));
    const struct {
        const char* method;
        const char* templ;
        int code;
    } cases[] = {
        {"addkeyquery", "(a=b", 1},  {"addkeyquery", "a=", 2},    {"addkeyquery", "", 4},
        {"addftquery", "d>x<y", 6},  {"addobjquery", "d>x<y", 6}, {"addkeyquery", "m", 7},
        {"addkeyquery", "a=b)", 10},
    };
    // A failed add call does not throw. It returns an object with exactly one error, and source
    // 40020 and type 0 are the same in each row; only the code tells the reasons apart, such as 1
    // for the unclosed parenthesis and 10 for the surplus one.
    for (const auto& c : cases) {
        const std::string call = std::string("var r = p.") + c.method + "('" + c.templ + "');";
        EXPECT_EQ(evalBytes(call + "[r.error.length, r.error.error(), r.error[0].source,"
                                   " r.error[0].code, r.error[0].type].join(' ')"),
                  "1 true 40020 " + std::to_string(c.code) + " 0")
            << call;
    }
    // After seven failed calls, five of them on the key query, the text stored by the set-up is
    // still there.
    EXPECT_EQ(evalBytes("p.keyqueryobject()"), "(a=b)");
    // The map that reached itself again is named.
    EXPECT_EQ(evalBytes("p.addkeyquery('m').error[0].quote"), "m");
}

TEST_F(QueryParserTest, VariableValueWithOperatorsIsRefused) {
    // Put into (a=x) as it stands, the value of x would give (a=1)||(Secret=1), a query with a
    // second condition that the template never had. The value of y would bring in an operator in
    // the same way.
    ASSERT_TRUE(
        run("var p = new QD_API_QueryParser({maps: {}, vars: {x: '1)||(Secret=1',"
            " y: 'a && b', z: 'fine'}, subst: {}});"));
    const struct {
        const char* templ;
        const char* variable;
    } cases[] = {{"a=x", "x"}, {"a=z&&b=y", "y"}, {"y", "y"}};
    // Storing works in each case because values are looked at only in the search pass. One bad
    // value refuses the whole query, even when z beside it is harmless, and the rule also holds
    // for a variable standing alone as the query.
    for (const auto& c : cases) {
        ASSERT_TRUE(run(std::string("p.addkeyquery('") + c.templ + "')"));
        expectOneReport("p.keyquerysearch()",
                        std::string("QD_API_QueryParser::keyquerysearch() the value of variable ") +
                            c.variable + " holds query operators or parentheses");
    }
    // A refusal does not spoil the parser: the next stored query replaces the old one and
    // translates normally.
    ASSERT_TRUE(run("p.addkeyquery('a=z')"));
    EXPECT_EQ(evalBytes("p.keyquerysearch()"), "(a=fine)");
}

TEST_F(QueryParserTest, MethodArgumentsAndThis) {
    ASSERT_TRUE(run("var p = new QD_API_QueryParser({maps: {}, vars: {}, subst: {}});"));
    // The three add methods share their wording apart from the name, so the expected texts are put
    // together from it. The count is checked for too few and too many arguments, the type only
    // with exactly one.
    for (const char* method : {"addkeyquery", "addftquery", "addobjquery"}) {
        const std::string m = method;
        const std::string wrongNumber =
            "QD_API_QueryParser::" + m + "() wrong number of arguments: " + m + "(String keyquery)";
        expectOneReport("p." + m + "()", wrongNumber);
        expectOneReport("p." + m + "('a=b', 'c=d')", wrongNumber);
        expectOneReport("p." + m + "(5)", "QD_API_QueryParser::" + m +
                                              "() wrong type of argument #1: " + m +
                                              "(String keyquery)");
    }
    for (const char* method : {"keyqueryobject", "ftqueryobject", "objqueryobject",
                               "keyquerysearch", "ftquerysearch", "objquerysearch"}) {
        const std::string m = method;
        expectOneReport("p." + m + "(1)",
                        "QD_API_QueryParser::" + m + "() must not have parameters");
    }
    // The prototype and a plain object both lack a parser behind them, and the methods report this
    // instead of running.
    expectOneReport("QD_API_QueryParser.prototype.keyqueryobject()",
                    "QD_API_QueryParser.keyqueryobject: this is no QD_API_QueryParser");
    expectOneReport("p.keyquerysearch.call({})",
                    "QD_API_QueryParser.keyquerysearch: this is no QD_API_QueryParser");
    expectOneReport("String(p)", "QD_API_QueryParser.convert: can not convert to type string");
}

}  // namespace
