#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/server/htmltagtable.h"
#include "common/server/parser.h"
#include "support/bytes.h"

namespace {

const HTMLTagTable& table() {
    static const HTMLTagTable instance;
    return instance;
}

// Every event of the document, in order; one of the tests checks its fields.
std::vector<std::unique_ptr<ParserEvent>> readAll(const char* html) {
    Parser parser(&table());
    parser.setInput(html);
    std::vector<std::unique_ptr<ParserEvent>> events;
    for (int guard = 0; guard < 1000; ++guard) {
        ParserEvent* event = parser.getNextEvent();
        if (event == nullptr) break;
        events.emplace_back(event);
    }
    return events;
}

const TagEvent& tag(const std::vector<std::unique_ptr<ParserEvent>>& events, size_t i) {
    EXPECT_EQ(events.at(i)->type(), ParserEvent::TAG);
    return static_cast<const TagEvent&>(*events.at(i));
}

TEST(ParserTest, AnchorWithCapturedLinkAndEndOfInput) {
    const auto events = readAll("see <a href=\"x.html\">here</A>!");
    ASSERT_EQ(events.size(), 3u);
    const TagEvent& start = tag(events, 0);
    EXPECT_EQ(str(start.name), "A");
    EXPECT_EQ(start.kind, 3);
    EXPECT_EQ(str(start.text), "see <a>");
    EXPECT_EQ(str(start.sourceText), "see <a href=\"x.html\">");
    EXPECT_EQ(str(start.blindText), "");
    ASSERT_EQ(start.attributeCount(), 1);
    EXPECT_EQ(str(start.attributeAt(0)->name), "href");
    EXPECT_EQ(str(start.attributeAt(0)->value), "x.html");
    EXPECT_NE(start.findAttribute("HREF"), nullptr);
    EXPECT_EQ(start.findAttribute("href"), nullptr);
    EXPECT_EQ(start.offset, 4);
    const TagEvent& end = tag(events, 1);
    EXPECT_EQ(str(end.name), "~A");
    EXPECT_EQ(str(end.sourceText), "here</A>");
    const TagEvent& last = tag(events, 2);
    EXPECT_EQ(str(last.name), "IGNORED");
    EXPECT_EQ(last.kind, 9);
    EXPECT_EQ(str(last.sourceText), "!");
}

TEST(ParserTest, UnknownTagKeepsItsAttributesAsText) {
    const auto events = readAll("<P class=x align='left'>t");
    ASSERT_EQ(events.size(), 2u);
    const TagEvent& p = tag(events, 0);
    EXPECT_EQ(str(p.name), "IGNORED");
    EXPECT_EQ(str(p.text), "<P ");
    EXPECT_EQ(str(p.blindText), "class=x align='left'>");
    EXPECT_EQ(str(p.sourceText), "<P class=x align='left'>");
    EXPECT_EQ(p.attributeCount(), 0);
}

TEST(ParserTest, TitleTextBecomesInfotextWithoutLeadingBlanks) {
    const auto events = readAll("<TITLE>  My page</TITLE>");
    ASSERT_GE(events.size(), 2u);
    const TagEvent& title = tag(events, 0);
    EXPECT_EQ(str(title.name), "TITLE");
    ASSERT_EQ(title.attributeCount(), 1);
    EXPECT_EQ(str(title.attributeAt(0)->name), "INFOTEXT");
    EXPECT_EQ(str(title.attributeAt(0)->value), "My page");
    EXPECT_EQ(str(title.sourceText), "<TITLE>  My page</TITLE>");
    EXPECT_EQ(str(tag(events, 1).name), "~TITLE");
}

TEST(ParserTest, CommentEndsAtFirstDashBeforeBracket) {
    const auto events = readAll("a<!-- x -> y -->b");
    ASSERT_EQ(events.size(), 2u);
    const TagEvent& comment = tag(events, 0);
    EXPECT_EQ(str(comment.name), "!--");
    EXPECT_EQ(comment.kind, -1);
    EXPECT_EQ(str(comment.blindText), "<!-- x ->");
    EXPECT_EQ(str(comment.sourceText), "a<!-- x ->");
    // The rest is text again and arrives with the end of the input.
    EXPECT_EQ(str(tag(events, 1).sourceText), " y -->b");
}

TEST(ParserTest, LiteralElementEndsOnlyAtItsOwnEndTag) {
    const auto events = readAll("<XMP><b>x</B></XMP>z");
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(str(tag(events, 0).name), "XMP");
    EXPECT_EQ(str(tag(events, 1).name), "~XMP");
    EXPECT_EQ(str(tag(events, 1).sourceText), "<b>x</B></XMP>");
    EXPECT_EQ(str(tag(events, 2).sourceText), "z");
}

TEST(ParserTest, InputEndingInsideQuotedValueGivesOneErrorEvent) {
    const auto events = readAll("<A HREF=\"x\nyz");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(str(tag(events, 0).name), "IGNORED");
    ASSERT_EQ(events[1]->type(), ParserEvent::ERROR);
    const ErrorEvent& error = static_cast<const ErrorEvent&>(*events[1]);
    EXPECT_EQ(str(error.what), "attributes");
    EXPECT_EQ(error.line, 2);
    EXPECT_EQ(error.column, 2);
}

TEST(ParserTest, EndTagWithBlankMakesNoEvent) {
    const auto events = readAll("<B>x</B >y");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(str(tag(events, 1).name), "IGNORED");
    EXPECT_EQ(str(tag(events, 1).sourceText), "x</B >y");
}

}  // namespace
