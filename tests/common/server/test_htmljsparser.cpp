/*
 * Feeds HTMLJavaScriptParser with short texts and whole pages and compares the pieces it hands to
 * a SplitLog, each with a kind, a text and a line. The table tests go through split(), which runs
 * one parser over several add() calls, so they also show what is kept when a text stops in the
 * middle of something. The line and reset tests call the parser directly, because they need a line
 * argument or a look at its state. The page tests take one split of the whole page as the
 * reference and require the same pieces when the page arrives in slices.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/server/htmljsparser.h"
#include "support/htmlpages.h"
#include "support/splitterlog.h"

namespace {

using qdtest::SplitLog;
using qdtest::SplitPiece;

// Feeds each text with its own add() (line 0) and returns what came out.
std::vector<SplitPiece> split(const std::vector<std::string>& adds) {
    // One parser lives across the texts of a case, so a piece begun in one can end in a later one;
    // a new one per case keeps leftover state out of the next.
    HTMLJavaScriptParser splitter;
    SplitLog log;
    for (const std::string& text : adds)
        splitter.add(&log, RString(text.data(), int(text.size())), 0);
    return log.pieces;
}

// Serves failure messages, but the mixed page test also compares this string exactly, with the
// blank after each piece, so a change to how a SplitPiece prints changes that expectation too.
std::string show(const std::vector<SplitPiece>& pieces) {
    std::ostringstream out;
    for (const SplitPiece& piece : pieces) out << piece << " ";
    return out.str();
}

// The cut between two strings of adds is the cut between two add() calls. For an error piece the
// text is the error's number.
struct Case {
    std::vector<std::string> adds;
    std::vector<SplitPiece> expected;
};

void expectSplits(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        std::vector<SplitPiece> got = split(c.adds);
        EXPECT_EQ(got, c.expected) << "input: " << ::testing::PrintToString(c.adds)
                                   << "\n got: " << show(got) << "\nwant: " << show(c.expected);
    }
}

// In "<server >x</server>" the opening tag is dropped without opening a block. The closing tag
// then has nothing to close, so it gives error 1 and stays in the HTML. The error comes first
// because HTML is held back until its piece ends.
TEST(HTMLJavaScriptParserTest, ScriptBlocksAndClosingTags) {
    expectSplits({
        {{"a<server>x=1;</server>\nb"}, {{"html", "a", 1}, {"js", "x=1;", 1}, {"html", "b", 1}}},
        // Blanks and one line end after the closing tag are dropped, no more.
        {{"<server>x</server> \t\n\nb"}, {{"js", "x", 1}, {"html", "\nb", 1}}},
        {{"<server>x</server> y"}, {{"js", "x", 1}, {"html", "y", 1}}},
        {{"<SERVER>x</Server>"}, {{"js", "x", 1}}},
        {{"<serverx>"}, {{"html", "<serverx>", 1}}},
        {{"</server>"}, {{"error", "1", 1}, {"html", "</server>", 1}}},
        {{"<server >x</server>"}, {{"error", "1", 1}, {"html", "x</server>", 1}}},
        // Inside a block only "</server>" is a tag.
        {{"<server>a<x<y></server>"}, {{"js", "a<x<y>", 1}}},
        {{"<server>if (a < b) c();</server>"}, {{"js", "if (a < b) c();", 1}}},
        {{"<server>s = '</serv' + 'er>';</server>"}, {{"js", "s = '</serv' + 'er>';", 1}}},
        {{"<server>a</ server>b</server>"}, {{"js", "a</ server>b", 1}}},
        // Bytes above 127 are neither blanks nor letters.
        {{"<server\xa0>\xc0</server>"},
         {{"error", "1", 1}, {"html", "<server\xa0>\xc0</server>", 1}}},
        {{"<server>\xe9<\xc9/server></server>"}, {{"js", "\xe9<\xc9/server>", 1}}},
    });
}

// Error 2 stands for something in the tag other than a usable src, and does not stop the include.
// The pieces follow the order in the tag: "foo src='a'" gives the error first, "src='a' bc" gives
// it last. The include carries the line of the value, not of the tag, so "<server\nsrc='a'>"
// reports 2.
TEST(HTMLJavaScriptParserTest, ServerTagIncludesAndTheirErrors) {
    expectSplits({
        {{"<server src='lib.js'>"}, {{"include", "lib.js", 1}}},
        {{"<server src=\"lib.js\">x"}, {{"include", "lib.js", 1}, {"html", "x", 1}}},
        {{"<server SRC=lib.js >"}, {{"include", "lib.js ", 1}}},
        {{"<server src='lib.js' >"}, {{"include", "lib.js", 1}, {"error", "2", 1}}},
        {{"<server src='a' bc>"}, {{"include", "a", 1}, {"error", "2", 1}}},
        {{"<server foo=bar src='a'>"}, {{"error", "2", 1}, {"include", "a", 1}}},
        {{"<server foo src='a'>"}, {{"error", "2", 1}, {"include", "a", 1}}},
        {{"<server foo>x"}, {{"error", "2", 1}, {"html", "x", 1}}},
        // The quote of the other kind is part of the value.
        {{"<server src='a\"b'>"}, {{"include", "a\"b", 1}}},
        // An unclosed quote before '>' is reported; the value still comes.
        {{"<server src='ab>"}, {{"error", "5", 1}, {"include", "ab", 1}}},
        {{"<server src='>x"}, {{"error", "5", 1}, {"html", "x", 1}}},
        // An unquoted value ends at '>' without dropping what follows.
        {{"<server src=a>\nb"}, {{"include", "a", 1}, {"html", "\nb", 1}}},
        {{"<server\nsrc='a'>\nb"}, {{"include", "a", 2}, {"html", "b", 2}}},
    });
}

TEST(HTMLJavaScriptParserTest, BackquotedScriptsInTags) {
    expectSplits({
        {{"<a href=`u()`>t"}, {{"html", "<a href=", 1}, {"value", "u()", 1}, {"html", ">t", 1}}},
        {{"<td `attrs()`>"}, {{"html", "<td ", 1}, {"attr", "attrs()", 1}, {"html", ">", 1}}},
        // A blank after '=' puts the script in attribute position.
        {{"<a href= `u()`>"}, {{"html", "<a href= ", 1}, {"attr", "u()", 1}, {"html", ">", 1}}},
        {{"<a title='`'>"}, {{"html", "<a title='`'>", 1}}},
        {{"<a title=\"`\">"}, {{"html", "<a title=\"`\">", 1}}},
        // Quotes inside the script hide backquotes; an escaped quote does not count.
        {{"<td `a(\"x\\\"`\")`>"},
         {{"html", "<td ", 1}, {"attr", "a(\"x\\\"`\")", 1}, {"html", ">", 1}}},
        {{"<a\nx=`1`\ny=`2`>"},
         {{"html", "<a\nx=", 1},
          {"value", "1", 2},
          {"html", "\ny=", 2},
          {"value", "2", 3},
          {"html", ">", 3}}},
        // '<' inside a tag starts a new tag; the partial one stays as text.
        {{"<a b<td `x`>"}, {{"html", "<a b<td ", 1}, {"attr", "x", 1}, {"html", ">", 1}}},
        // A backquote outside tags is text.
        {{"a `b` c"}, {{"html", "a `b` c", 1}}},
    });
}

// An error at the end of a call is only a report: the state stays, and the next call completes the
// piece, so "<server>x" gives error 4 at once and the full "x" later. In "<a hr" the tag name is
// already complete, so that text goes out and the rest of the tag becomes a second HTML piece.
TEST(HTMLJavaScriptParserTest, TextEndingInsideAPieceIsReportedAndContinued) {
    expectSplits({
        {{"<server>x", "</server>"}, {{"error", "4", 1}, {"js", "x", 1}}},
        {{"<server>", "x</server>"}, {{"error", "4", 1}, {"js", "x", 1}}},
        {{"<server>x</ser", "ver>"}, {{"error", "4", 1}, {"js", "x", 1}}},
        {{"<server foo", ">"}, {{"error", "2", 1}, {"error", "2", 1}}},
        {{"<server foo=b", "ar>"}, {{"error", "2", 1}, {"error", "2", 1}}},
        {{"<server src='a", "b'>"}, {{"error", "3", 1}, {"include", "ab", 1}}},
        {{"<server src='a'", ">"}, {{"include", "a", 1}, {"error", "3", 1}}},
        {{"<a `x", "y`>"},
         {{"html", "<a ", 1}, {"error", "5", 1}, {"attr", "xy", 1}, {"html", ">", 1}}},
        // Plain HTML is handed out at the end of every call, a started tag name kept.
        {{"ab<serv", "er>x</server>"}, {{"html", "ab", 1}, {"js", "x", 1}}},
        {{"<a hr", "ef=`v`>"},
         {{"html", "<a hr", 1}, {"html", "ef=", 1}, {"value", "v", 1}, {"html", ">", 1}}},
        {{""}, {}},
    });
}

TEST(HTMLJavaScriptParserTest, LineNumbersFollowTheText) {
    expectSplits({
        {{"x\ny\n", "<server>s</server>"}, {{"html", "x\ny\n", 1}, {"js", "s", 3}}},
        {{"a\n\n<server>\nb\n</server>c</server>"},
         {{"html", "a\n\n", 1}, {"js", "\nb\n", 3}, {"error", "1", 5}, {"html", "c</server>", 5}}},
    });
    expectSplits({{{"a\n\n<server>\nb\n</server>c"},
                   {{"html", "a\n\n", 1}, {"js", "\nb\n", 3}, {"html", "c", 5}}}});

    // A line above 0 sets the current and the start line before the first byte.
    HTMLJavaScriptParser splitter;
    SplitLog log;
    splitter.add(&log, "a\n", 0);
    splitter.add(&log, "b\n<server>c</server>", 10);
    splitter.add(&log, "</server>", 0);
    std::vector<SplitPiece> expected = {{"html", "a\n", 1},
                                        {"html", "b\n", 10},
                                        {"js", "c", 11},
                                        {"error", "1", 11},
                                        {"html", "</server>", 11}};
    EXPECT_EQ(log.pieces, expected) << show(log.pieces);
}

TEST(HTMLJavaScriptParserTest, ResetDropsPendingTextAndStartsAtLineOne) {
    HTMLJavaScriptParser splitter;
    SplitLog log;
    // Stops inside an open block, so the parser holds both script text and a line count above 1
    // for reset() to discard.
    splitter.add(&log, "a\n<server>dropped\n", 0);
    EXPECT_EQ(splitter.state(), HTMLJavaScriptParser::SCRIPT);
    splitter.reset();
    EXPECT_EQ(splitter.state(), HTMLJavaScriptParser::HTML);
    // The first call has already logged its HTML and the error for the open block; only what
    // follows the reset may count below.
    log.pieces.clear();
    splitter.add(&log, "x</server>\n<server>y</server>", 0);
    std::vector<SplitPiece> expected = {
        {"error", "1", 1}, {"html", "x</server>\n", 1}, {"js", "y", 2}};
    EXPECT_EQ(log.pieces, expected) << show(log.pieces);
}

TEST(HTMLJavaScriptParserDeathTest, ANilUserIsFatal) {
    HTMLJavaScriptParser splitter;
    // The expected message is a regular expression, hence the escaped parentheses. The call runs
    // in a child process, so the abort does not end the test program.
    EXPECT_DEATH(splitter.add(nullptr, "x", 0), "HTMLJavaScriptParser::add\\(\\): user is nil!");
}

// A page with every kind of piece, every state and several lines.
const char* const MIXED_PAGE =
    "<html><head><title>t</title></head>\n"
    "<body bgcolor=\"#fff\" `bodyAttrs()`>\n"
    "<server src=\"lib/common.js\">\n"
    "<server>\n  var a = 1 < 2 ? '<b>' : \"</i>\";\n  out(a);\n</server>\n"
    "<a href=`link(\"x y\")` title='`'>text</a>\n"
    "<server src=plain.js >\n<server foo=bar>\n</server>\n"
    "<td\n`cell('\\'')`\n>\xe4\xff</td>\n"
    "<server>unclosed\n";

// Slices of random lengths from 1 to maxLength, from a fixed seed.
std::vector<size_t> randomSlices(std::mt19937& random, size_t total, size_t maxLength) {
    std::vector<size_t> lengths;
    // The distribution needs maxLength to be at least 1.
    std::uniform_int_distribution<size_t> length(1, maxLength);
    // The last length may run past the end by up to maxLength - 1: for a total of 10, lengths 7
    // and 5 add up to 12. The lengths thus cover the text, and whoever uses them must cut the last
    // one.
    for (size_t sum = 0; sum < total;) {
        lengths.push_back(length(random));
        sum += lengths.back();
    }
    return lengths;
}

void expectSlicesGiveTheWholeSplit(const std::string& page, std::mt19937& random,
                                   size_t maxLength) {
    const std::vector<SplitPiece> whole = qdtest::splitWhole(page);
    // Starts as false, so the check below passes only if splitInSlices() sets it.
    bool consistent = false;
    const std::vector<SplitPiece> sliced =
        qdtest::splitInSlices(page, randomSlices(random, page.size(), maxLength), consistent);
    EXPECT_TRUE(consistent);
    EXPECT_EQ(sliced, whole);
}

TEST(HTMLJavaScriptParserTest, SlicesOfAMixedPageGiveTheSamePieces) {
    const std::string page = MIXED_PAGE;
    const std::vector<SplitPiece> whole = qdtest::splitWhole(page);
    EXPECT_EQ(show(whole),
              "html@1[<html><head><title>t</title></head>\n<body bgcolor=\"#fff\" ] "
              "attr@2[bodyAttrs()] html@2[>\n] include@3[lib/common.js] "
              "js@4[\n  var a = 1 < 2 ? '<b>' : \"</i>\";\n  out(a);\n] "
              "html@7[<a href=] value@8[link(\"x y\")] html@8[ title='`'>text</a>\n] "
              "include@9[plain.js ] error@10[2] error@11[1] html@9[\n</server>\n<td\n] "
              "attr@13[cell('\\'')] error@16[4] html@13[\n>\xe4\xff</td>\n] ");

    bool consistent = false;
    // One slice per byte puts a cut at every position of the page.
    std::vector<size_t> bytes(page.size(), 1);
    EXPECT_EQ(qdtest::splitInSlices(page, bytes, consistent), whole);
    EXPECT_TRUE(consistent);
    std::mt19937 random(52);
    // The limit runs through 1 to 17 again and again, so each limit gets at least 11 different
    // sets of slices.
    for (int round = 0; round < 200; ++round)
        expectSlicesGiveTheWholeSplit(page, random, 1 + round % 17);
}

TEST(HTMLJavaScriptParserTest, InstalledHTMLPagesFedInRandomSlicesGiveTheSamePieces) {
    const std::vector<std::string> pages = qdtest::htmlPages();
    if (pages.empty()) GTEST_SKIP() << qdtest::HTML_CORPUS << " holds no pages";
    std::mt19937 random(2026);
    int read = 0;
    // Every 25th page in name order keeps the run short under the sanitizers.
    for (size_t i = 0; i < pages.size(); i += 25, ++read) {
        SCOPED_TRACE(pages[i]);
        std::ifstream in(pages[i], std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        const std::string page = bytes.str();
        const std::vector<SplitPiece> whole = qdtest::splitWhole(page);
        ASSERT_FALSE(whole.empty());
        // A page with n newlines has at most n + 1 lines, so with two of them no piece may report
        // a line above 3.
        int lines = int(std::count(page.begin(), page.end(), '\n'));
        EXPECT_LE(whole.back().line, lines + 1);
        expectSlicesGiveTheWholeSplit(page, random, 1 + random() % 4096);
        // At most 7 bytes is less than the 8 of "<server>", so that tag can never arrive in one
        // slice.
        expectSlicesGiveTheWholeSplit(page, random, 7);
    }
    // Ten pages at a step of 25 need at least 226 in the list. A smaller corpus fails here, and
    // only an empty one is skipped.
    EXPECT_GE(read, 10);
}

}  // namespace
