// Anchor record lists: lookups and the text forms of text and HTML anchors,
// written and read back.

#include <gtest/gtest.h>

#include <string>

#include "common/communication/anchorrecordlist.h"

namespace {

// Takes the length from the RString instead of stopping at a zero byte, so the comparisons cover
// the whole text.
std::string str(const RString& s) {
    return std::string(s.c_str(), static_cast<size_t>(s.length()));
}

// Makes a heap record for the caller to append to a list; the tests never delete a record once it
// is in one. The constructor takes no end position, so that is set separately.
TextAnchor* textAnchor(uint32_t id, bool source, const char* attributes, const char* text,
                       int start, int end) {
    TextAnchor* anchor = new TextAnchor(id, source ? 1 : 0, attributes, text, start);
    anchor->setEnd(end);
    return anchor;
}

// Uses EXPECT rather than ASSERT because a gtest ASSERT returns without a value, which a function
// returning a URI cannot do.
URI uri(const char* text) {
    URI u;
    EXPECT_TRUE(u.load(text));
    return u;
}

TEST(AnchorRecordList, TextAnchorWritesSixLinesAndReadsBack) {
    IntrusiveList list;
    // The six lines are id, s or d, hint, start, end and type. The second record has the top bit
    // of its id set, so the id must stay unsigned on the way out and back. Its empty hint and type
    // still take a line each, because the reader finds fields by counting lines.
    list.append(textAnchor(42, true, "Hint=x", "annotation", 5, 9));
    list.append(textAnchor(0xfffffffe, false, "", "", 0, 0));
    RString text;
    AnchorRecordList::toText(list, text);
    EXPECT_EQ(str(text),
              "0x0000002a\ns\nHint=x\n0x00000005\n0x00000009\nannotation\n"
              "0xfffffffe\nd\n\n0x00000000\n0x00000000\n\n");

    IntrusiveList back;
    AnchorRecordList::textAnchorsFromText(back, text);
    ASSERT_EQ(back.count(), 2);
    // The list hands out its base element type, and the cast is unchecked; it holds because this
    // reader fills the list with TextAnchor records. The count is asserted first so that first()
    // and last() have something to return.
    auto* first = static_cast<TextAnchor*>(back.first());
    EXPECT_EQ(first->anchorId(), 42u);
    EXPECT_EQ(first->isSource(), 1);
    EXPECT_EQ(str(first->hint()), "Hint=x");
    EXPECT_EQ(str(first->type()), "annotation");
    EXPECT_EQ(first->start(), 5);
    EXPECT_EQ(first->end(), 9);
    auto* second = static_cast<TextAnchor*>(back.last());
    EXPECT_EQ(second->anchorId(), 0xfffffffeu);
    EXPECT_EQ(second->isSource(), 0);
    // Writing the read list once more also covers the fields not compared one by one, such as the
    // second record's positions.
    RString again;
    AnchorRecordList::toText(back, again);
    EXPECT_EQ(str(again), str(text));
}

TEST(AnchorRecordList, TextAnchorReaderEdges) {
    // The position goes in as the offset to read from and comes out as the offset reached, so it
    // has to be reset to 0 before each new text.
    int position = 0;
    // An end below the start reads back as the start; ids in upper case.
    TextAnchor* anchor = AnchorRecordList::textAnchorFromText(
        "0x0000002A\nsource\nh\n0x00000009\n0x00000005\nt\n", position);
    ASSERT_NE(anchor, nullptr);
    EXPECT_EQ(anchor->anchorId(), 42u);
    // The second line is the word "source" here, not the single letter the writer uses, and is
    // still taken as a source.
    EXPECT_EQ(anchor->isSource(), 1);
    EXPECT_EQ(anchor->end(), 9);
    // A record returned by the reader belongs to the caller as long as it is in no list.
    delete anchor;
    // A line that is not "0x..." reads as 0.
    position = 0;
    anchor = AnchorRecordList::textAnchorFromText("12\nd\nh\n0x1\nzz\nt\n", position);
    ASSERT_NE(anchor, nullptr);
    // "12" lacks the prefix and gives id 0, while the short "0x1" is accepted as 1. "zz" gives an
    // end of 0, which is below the start and is therefore raised to 1.
    EXPECT_EQ(anchor->anchorId(), 0u);
    EXPECT_EQ(anchor->start(), 1);
    EXPECT_EQ(anchor->end(), 1);
    delete anchor;
    // The last line without its line feed: no record; position after the
    // last complete line.
    position = 0;
    EXPECT_EQ(AnchorRecordList::textAnchorFromText("0x1\ns\nh\n0x1\n0x2\nt", position), nullptr);
    // The five complete lines take 4 + 2 + 2 + 4 + 4 = 16 characters; the unfinished "t" is not
    // consumed.
    EXPECT_EQ(position, 16);
}

TEST(AnchorRecordList, FieldWithALineFeedShiftsTheFollowingFields) {
    IntrusiveList list;
    // The hint's line feed makes seven lines out of six. The reader takes "two" as the hint,
    // "lines" as the start (0), the real start 3 as the end and the real end as the type. The
    // left-over "text" line is too short for a second record, so the count stays 1.
    list.append(textAnchor(1, true, "two\nlines", "text", 3, 4));
    RString text;
    AnchorRecordList::toText(list, text);
    IntrusiveList back;
    AnchorRecordList::textAnchorsFromText(back, text);
    ASSERT_EQ(back.count(), 1);
    auto* anchor = static_cast<TextAnchor*>(back.first());
    EXPECT_EQ(str(anchor->hint()), "two");
    EXPECT_EQ(anchor->start(), 0);  // "lines" took the start's line
    EXPECT_EQ(anchor->end(), 3);
    EXPECT_EQ(str(anchor->type()), "0x00000004");
}

// The nine lines are id, s or d, name, destination, start, end, attributes, link text and a line
// of dashes. A relative destination carries the prefix "R:", which is how the flag survives the
// round trip.
TEST(AnchorRecordList, HtmlAnchorWritesNineLinesAndReadsBack) {
    URI relative = uri("http://example.org/dir/page.html");
    relative.setRelative(true);
    HtmlAnchor source(7, relative, "annotation", "HtmlAttr=x", 10);
    source.setEnd(20);
    RString text;
    AnchorRecordList::toText(source, text);
    EXPECT_EQ(str(text), "0x00000007\ns\n\nR:" + str(relative.toString()) +
                             "\n0x0000000a\n0x00000014\nHtmlAttr=x\nannotation\n"
                             "--------------------\n");
    int position = 0;
    HtmlAnchor* back = AnchorRecordList::htmlAnchorFromText(text, position);
    ASSERT_NE(back, nullptr);
    // The position must land behind the dashes, since the next record of a list would start there.
    EXPECT_EQ(position, text.length());
    EXPECT_EQ(back->anchorId(), 7u);
    EXPECT_TRUE(back->isSource());
    EXPECT_TRUE(back->uri().valid());
    EXPECT_TRUE(back->uri().isRelative());
    EXPECT_EQ(str(back->uri().toString()), str(relative.toString()));
    EXPECT_EQ(back->start(), 10);
    EXPECT_EQ(back->end(), 20);
    EXPECT_EQ(str(back->attributes()), "HtmlAttr=x");
    // A one-line link text comes back with a line feed, and stays so.
    EXPECT_EQ(str(back->linkType()), "annotation\n");
    // The link text now ends in a line feed of its own. A second round trip must not add another,
    // or the text would grow each time it is stored.
    RString again;
    AnchorRecordList::toText(*back, again);
    position = 0;
    HtmlAnchor* twice = AnchorRecordList::htmlAnchorFromText(again, position);
    ASSERT_NE(twice, nullptr);
    EXPECT_EQ(str(twice->linkType()), "annotation\n");
    delete back;
    delete twice;
}

TEST(AnchorRecordList, HtmlAnchorEdges) {
    // No destination: an empty fourth line, and none read back.
    HtmlAnchor destination(3, "here", 4);
    RString text;
    AnchorRecordList::toText(destination, text);
    EXPECT_EQ(str(text),
              "0x00000003\nd\nhere\n\n0x00000004\n0x00000000\n\n\n"
              "--------------------\n");
    int position = 0;
    HtmlAnchor* back = AnchorRecordList::htmlAnchorFromText(text, position);
    ASSERT_NE(back, nullptr);
    EXPECT_FALSE(back->uri().valid());
    EXPECT_FALSE(back->isSource());
    EXPECT_EQ(str(back->name()), "here");
    EXPECT_EQ(str(back->linkType()), "");
    delete back;

    // Two attribute lines: the second becomes the link text's first line.
    HtmlAnchor source(5, uri("http://h/p"), "intag", "TagAttr=SRC\nHtmlAttr=y\n", 0);
    // The same string is used again: the writer replaces what it held, otherwise reading from 0
    // would find the record named "here" once more.
    AnchorRecordList::toText(source, text);
    position = 0;
    back = AnchorRecordList::htmlAnchorFromText(text, position);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(str(back->attributes()), "TagAttr=SRC");
    EXPECT_EQ(str(back->linkType()), "HtmlAttr=y\nintag\n");  // the empty line is skipped
    EXPECT_FALSE(back->uri().isRelative());
    delete back;
}

TEST(AnchorRecordList, HtmlListKeepsRecordsBeforeOneWithoutSeparator) {
    HtmlAnchor first(1, "a", 0), second(2, "b", 0);
    RString one, two;
    AnchorRecordList::toText(first, one);
    AnchorRecordList::toText(second, two);
    // The separator is 20 dashes and a line feed, 21 characters; the 22nd is the line feed before
    // them, so the last text line is cut short too.
    const RString cut = one + two.substring(0, two.length() - 22);  // no separator line
    IntrusiveList list;
    // This old record must be gone afterwards: the reader empties the list before filling it, and
    // does so for an empty text as well.
    list.append(new HtmlAnchor(9, "old", 0));
    AnchorRecordList::htmlAnchorsFromText(list, cut);
    ASSERT_EQ(list.count(), 1);
    EXPECT_EQ(static_cast<HtmlAnchor*>(list.first())->anchorId(), 1u);
    AnchorRecordList::htmlAnchorsFromText(list, RString());
    EXPECT_EQ(list.count(), 0);
}

TEST(AnchorRecordList, LookupsFindTheRecordNearestTheFront) {
    IntrusiveList texts;
    // The two records with id 5 differ in their hints, which is how the result shows that the
    // search runs from the front.
    texts.append(textAnchor(5, true, "first", "", 0, 0));
    texts.append(textAnchor(6, true, "other", "", 0, 0));
    texts.append(textAnchor(5, true, "second", "", 0, 0));
    ASSERT_NE(AnchorRecordList::findById(texts, 5), nullptr);
    EXPECT_EQ(str(AnchorRecordList::findById(texts, 5)->hint()), "first");
    EXPECT_EQ(AnchorRecordList::findById(texts, 7), nullptr);
    IntrusiveList empty;
    EXPECT_EQ(AnchorRecordList::findById(empty, 0u), nullptr);

    IntrusiveList html;
    html.append(new HtmlAnchor(8, "x", 0));
    html.append(new HtmlAnchor(8, "y", 0));
    ASSERT_NE(AnchorRecordList::findByObject(html, 8), nullptr);
    EXPECT_EQ(str(AnchorRecordList::findByObject(html, 8)->name()), "x");
    EXPECT_EQ(AnchorRecordList::findByObject(html, 9), nullptr);
}

}  // namespace
