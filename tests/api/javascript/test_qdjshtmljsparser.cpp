#include <gtest/gtest.h>

#include <string>

#include "api/javascript/qdjshtmljsparser.h"
#include "api/javascript/qdjsregistry.h"
#include "support/engine_fixture.h"

namespace {

class HTMLParserTest : public qdtest::EngineFixture {
  protected:
    void SetUp() override {
        EngineFixture::SetUp();
        const char* failed = "none";
        ASSERT_TRUE(QDJS_Registry::install(cx, *global, QDJS_Registry::EVERY_GLOBAL, failed));
        // Every callback writes what it got to `log`.
        ASSERT_TRUE(
            run("var log = [];\n"
                "function html(s) { log.push('html[' + s + ']'); }\n"
                "function js(s) { log.push('js[' + s + ']'); }\n"
                "function attr(s) { log.push('attr[' + s + ']'); }\n"
                "function value(s) { log.push('value[' + s + ']'); }\n"
                "function inc(s) { log.push('include[' + s + ']'); }\n"
                "function err(c) { log.push('error ' + typeof c + ' ' + c); }\n"
                "function all(p) {\n"
                "  p.htmlCB = html; p.javascriptCB = js; p.javascriptToAttributeCB = attr;\n"
                "  p.javascriptToValueCB = value; p.includeCB = inc; p.errorCB = err;\n"
                "  return p;\n"
                "}"));
    }
};

TEST_F(HTMLParserTest, EachPieceGoesToTheFunctionOfItsKind) {
    EXPECT_EQ(evalBytes("var p = all(new HTMLJavaScriptParser());\n"
                        "p.parse('<p>a<server src=\"l.js\"><a href=`u()` `at()`>');\n"
                        "p.parse('<server>x < y</server>\\n</server>');\n"
                        "log.join(' ')"),
              "html[<p>a] include[l.js] html[<a href=] value[u()] html[ ] attr[at()] html[>] "
              "js[x < y] error number 1 html[</server>]");
    // A page may come in several calls; the open block is reported, then completed.
    EXPECT_EQ(evalBytes("log = []; p.parse('<server>'); p.parse('x</server>'); log.join(' ')"),
              "error number 4 js[x]");
    // Only kinds with a function are handed out.
    EXPECT_EQ(evalBytes("log = []; var h = new HTMLJavaScriptParser(); h.htmlCB = html;\n"
                        "h.parse('a<server>x</server>b'); log.join(' ')"),
              "html[a] html[b]");
}

TEST_F(HTMLParserTest, FunctionsAreFoundByNameOnTheGlobalAtEachCall) {
    EXPECT_EQ(evalBytes("var p = new HTMLJavaScriptParser(); p.htmlCB = html;\n"
                        "var seen = [];\n"
                        "html = function (s) { seen.push(this === globalThis, s); };\n"
                        "p.parse('a'); seen.join()"),
              "true,a");
    // Deleting the property keeps the stored name until reset().
    EXPECT_EQ(evalBytes("delete p.htmlCB; seen = []; p.parse('b'); p.reset(); p.parse('c');\n"
                        "seen.join()"),
              "true,b");
}

TEST_F(HTMLParserTest, CallbackErrorsAreKeptAndTheSplitGoesOn) {
    // A function that the global does not hold under its name.
    expectOneReport(
        "log = []; var p = new HTMLJavaScriptParser();\n"
        "p.htmlCB = function hidden() {}; p.javascriptCB = js;\n"
        "p.parse('a<server>x</server>');",
        "HTMLJavaScriptParser.parse: callback hidden not found");
    EXPECT_EQ(evalBytes("log.join()"), "js[x]");

    // The first failure is thrown, later ones follow it, successes do not hide it.
    EXPECT_EQ(evalBytes("function bad(s) { throw new Error('bad ' + s); }\n"
                        "var q = new HTMLJavaScriptParser(); q.htmlCB = bad; q.javascriptCB = js;\n"
                        "log = [];\n"
                        "try { q.parse('a<server>x</server>'); 'no exception' }\n"
                        "catch (e) { e.message + ' / ' + log.join() }"),
              "bad a / js[x]");
    reports.clear();
    EXPECT_FALSE(run("q.parse('one<server>x</server>two');"));
    ASSERT_EQ(reports.size(), 2u) << reportTexts();
    EXPECT_EQ(reports[0].message, "Error: bad one");
    EXPECT_EQ(reports[1].message, "Error: bad two");
    // A parse without a failure succeeds again.
    EXPECT_EQ(evalBytes("q.htmlCB = html; typeof q.parse('fine')"), "undefined");

    // A property that holds no function fails the parse with the engine's report.
    reports.clear();
    EXPECT_FALSE(run("var r = new HTMLJavaScriptParser(); r.htmlCB = 5; r.parse('a');"));
    ASSERT_EQ(reports.size(), 1u) << reportTexts();
}

TEST_F(HTMLParserTest, ArgumentsAndReentryAreChecked) {
    struct Case {
        const char* call;
        const char* message;
    } cases[] = {
        {"new HTMLJavaScriptParser().parse(5)",
         "HTMLJavaScriptParser.constructor: missing or invalid argument"},
        {"new HTMLJavaScriptParser().parse()",
         "HTMLJavaScriptParser.constructor: missing or invalid argument"},
        {"new HTMLJavaScriptParser().parse('a', 'b')",
         "HTMLJavaScriptParser.constructor: missing or invalid argument"},
        {"new HTMLJavaScriptParser().reset(1)", "HTMLJavaScriptParser.reset: too many arguments"},
        {"new HTMLJavaScriptParser(1)", "HTMLJavaScriptParser.constructor: too many arguments"},
        {"HTMLJavaScriptParser.prototype.parse('a')",
         "HTMLJavaScriptParser.parse: not an HTMLJavaScriptParser object"},
        {"var self = new HTMLJavaScriptParser(); self.htmlCB = again;\n"
         "function again(s) { self.parse(s); } self.parse('x')",
         "HTMLJavaScriptParser.constructor: parse called from one of its own callbacks"},
    };
    for (const Case& c : cases) expectOneReport(c.call, c.message);
    EXPECT_EQ(evalBytes("var f = HTMLJavaScriptParser(); f instanceof HTMLJavaScriptParser"),
              "true");
    // A callback may reset its parser; the rest of the text goes on from plain HTML.
    EXPECT_EQ(evalBytes("log = []; var z = all(new HTMLJavaScriptParser());\n"
                        "z.javascriptCB = function restart(s) { z.reset(); };\n"
                        "restart = z.javascriptCB;\n"
                        "z.parse('<server>a</server>b'); log.join()"),
              "");
}

}  // namespace
