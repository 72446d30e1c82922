// Reading the tagged text form: the section reader, its element readers and
// every message it reports.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "common/communication/anchortag.h"
#include "common/communication/taggeddocument.h"
#include "common/communication/taggedfixture.h"
#include "support/bytes.h"

namespace {

// Sinks here say yes to errors and warnings unless told otherwise.
struct AnchorView {
    // Plain copy of a TextAnchor's values, so that whole lists can be compared and printed in one
    // expectation.
    uint32_t id;
    // Holds isSource(): 1 for anchors written with DHINT, 0 for those written with KEY. In both
    // cases text holds the attribute's value.
    int kind;
    std::string text;
    std::string type;
    int start;
    int end;
    bool operator==(const AnchorView& o) const {
        return id == o.id && kind == o.kind && text == o.text && type == o.type &&
               start == o.start && end == o.end;
    }
};

// Found by GoogleTest when a comparison fails; the message then shows the fields instead of raw
// bytes.
std::ostream& operator<<(std::ostream& out, const AnchorView& a) {
    return out << "{" << a.id << "," << a.kind << ",'" << a.text << "','" << a.type << "',"
               << a.start << "," << a.end << "}";
}

std::vector<AnchorView> anchors(const IntrusiveList& list) {
    std::vector<AnchorView> out;
    for (IntrusiveListItem* item = list.first(); item; item = item->next()) {
        // The list knows only its link type, so the cast is right only for lists that hold nothing
        // but TextAnchor items. The items are read and stay in the list.
        const TextAnchor* a = static_cast<const TextAnchor*>(item);
        out.push_back({a->anchorId().id(), a->isSource(), str(a->hint()), str(a->type()),
                       a->start(), a->end()});
    }
    return out;
}

std::vector<std::string> keys(const TaggedDocument& document) {
    // Keeps the order in which the document's own list hands out its keys, which needn't be the
    // order in the text.
    std::vector<std::string> out;
    for (const RString& key : document.keys) out.push_back(str(key));
    return out;
}

TEST(TaggedDocumentTest, ReadsEveryElementOfASection) {
    // Mixes the spellings the reader has to accept: upper and lower case, a tab behind the tag
    // name, hexadecimal and decimal ids, quoted and unquoted end ids, and a line end inside the
    // path.
    const std::string text =
        "<TITLE>Hello\n"
        "<key>\nalpha\n beta \n\ngamma\n</key>\n"
        "Some <as id=\"0x00000010\" key=\"intro\">text<ae id=\"0x00000010\"> and\n"
        "<AS\tid=\"17\" DHINT=\"0x00000002_0x0000002a\" type=\"next\">link<ae id=17 > "
        "<inline id=\"0x12\" dhint=\"img.gif\">.\n"
        "<!--Do-not-edit-ObjectID=\"0x0000ABCD\"-do-not-edit-->\n"
        "<!--Do-not-edit-Path=\"/a/b\nc\"-do-not-edit-->\n"
        "<!--FColl=  coll second-->\n"
        "<!--Sequence=-12 -->\n"
        "<!--PresentationHints=Hidden-->\n"
        "<!--TimeCreated=2026/12/17 08:00:00-->\n"
        "<!--TimeOpen=2026/01/01 00:00:00-->\n"
        "<!--TimeExpire=2027/01/01 00:00:00-->\n"
        "<!--Language=fr-->\n"
        "<!--language=de--><p>para</p><address>x</address><a href=\"y\">z</a>\n"
        "<as id=\"5\" key=\"open\">never closed";
    TaggedDocument document;
    RecordingSink sink(true);
    int pos = 0;
    ASSERT_TRUE(document.readSection(rs(text), pos, sink)) << testing::PrintToString(sink.errors);
    EXPECT_TRUE(sink.errors.empty());
    // pos goes in as the start and comes back as the place where reading stopped, here the end of
    // the text.
    EXPECT_EQ(pos, static_cast<int>(text.size()));

    // The text as kept: anchor tags and the recognised comments are cut out, their line ends stay.
    // Nine comment lines and the line end after the dot leave ten newlines in a row. The title tag
    // comes back in lower case, and the key block stays.
    const std::string stored =
        "<title>Hello\n"
        "<key>\nalpha\n beta \n\ngamma\n</key>\n"
        "Some text and\n"
        "link .\n\n\n\n\n\n\n\n\n\n"
        "<!--language=de--><p>para</p><address>x</address><a href=\"y\">z</a>\n"
        "never closed";
    EXPECT_EQ(str(document.title), "Hello");
    // Keys come out sorted, with the leading blank of " beta " putting it first. Blanks around a
    // key are kept, and the empty line in the block gives no key.
    EXPECT_EQ(keys(document), (std::vector<std::string>{" beta ", "alpha", "gamma"}));
    // The same keys in the order they were read, each with a newline in front.
    EXPECT_EQ(str(document.keywordLines), "\nKeyword=alpha\nKeyword= beta \nKeyword=gamma");
    EXPECT_EQ(document.objectId.id(), 0xabcdu);
    // The line end inside the path value became a blank.
    EXPECT_EQ(str(document.path), "/a/b c");
    // Leading blanks are skipped and the name ends at the next blank, so "second" is dropped.
    EXPECT_EQ(str(document.collectionName), "coll");
    // Unlike the collection name, the sequence keeps its trailing blank.
    EXPECT_EQ(str(document.sequence), "-12 ");
    EXPECT_EQ(str(document.presentationHints), "Hidden");
    EXPECT_EQ(str(document.timeCreated), "2026/12/17 08:00:00");
    EXPECT_EQ(str(document.timeOpen), "2026/01/01 00:00:00");
    EXPECT_EQ(str(document.timeExpire), "2027/01/01 00:00:00");
    // The later "<!--language=de-->" is spelled in lower case, isn't taken as an entry and stays
    // in the text, so "fr" stands.
    EXPECT_EQ(str(document.language), "fr");

    // Anchor positions are offsets into the kept text, after the tags are gone, so they are looked
    // up in stored and not in the input.
    const int text1 = static_cast<int>(stored.find("text"));
    const int link = static_cast<int>(stored.find("link"));
    // The match starts at the blank; one further is the dot, where the inline tag stood. That
    // anchor spans no text, so its start and end are equal.
    const int dot = static_cast<int>(stored.find(" .")) + 1;
    EXPECT_EQ(anchors(document.closedAnchors),
              (std::vector<AnchorView>{{16, 0, "intro", "", text1, text1 + 4},
                                       {17, 1, "0x00000002_0x0000002a", "next", link, link + 4},
                                       {18, 1, "img.gif", "inline", dot, dot}}));
    const int open = static_cast<int>(stored.find("never"));
    // Without an end tag the anchor stays in the open list, and its end is still 0.
    EXPECT_EQ(anchors(document.openAnchors),
              (std::vector<AnchorView>{{5, 0, "open", "", open, 0}}));
    EXPECT_EQ(str(document.text()), stored);
    EXPECT_EQ(document.pieces.count(), 0);
}

// Each text is read from its start; the reading stops with this message.
TEST(TaggedDocumentTest, ErrorTexts) {
    // The length is given because a string built from the bare literal would end at the NUL and be
    // empty.
    const std::string nul("\0", 1);
    // Messages are compared byte for byte, including how much of the tag they quote; a line end
    // inside the tag shows up there as a blank. The ids cover zero, a negative number, text that
    // isn't a number, and 4294967296, the first value that doesn't fit in 32 bits.
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {"</key>", "Error: unexpected </KEY>-Tag"},
        {"<key>\na\n</KEY>\n</key>", "Error: unexpected </KEY>-Tag"},
        {"<key>\na\n<b>c</key>", "Error: unexpected Tag:<b"},
        {"<key>\na\n<b", "Error: unexpected Tag:<b"},
        {"<!--Do-not-edit-ObjectID=\"0x00000000\"-do-not-edit-->",
         "Error: Id of document not readable"},
        {"<!--Do-not-edit-ObjectID=\"12\"-do-not-edit-->", "Error: Id of document not readable"},
        {"<!--Do-not-edit-ObjectID=\"\"-do-not-edit-->", "Error: Id of document not readable"},
        {"<!--Do-not-edit-ObjectID=\"0x1\"-->", "Error: Id of document not readable"},
        {"<!--Do-not-edit-Path=\"/a\"-->", "Error: in path-entry"},
        {"<!--FColl=x->", "Error: in FColl-entry"},
        {"<!--Sequence=5-x-->", "Error: in sequence-entry"},
        {"<!--Sequence=-->", "Error: in sequence-entry"},
        {"<!--PresentationHints=a=b-->", "Error: in PresentationHints-entry"},
        {"<!--TimeCreated=1!-->", "Error: in TimeCreated-entry"},
        {"<!--TimeOpen=-->", "Error: in TimeOpen-entry"},
        {"<!--TimeExpire=1>-->", "Error: in TimeExpire-entry"},
        {"<!--Language=de-->", "Error: in Language-entry"},
        {"<!--Language=EN-->", "Error: in Language-entry"},
        {"<!--Language=en -->", "Error: in Language-entry"},
        {"<as id=\"1\" key=\"a>b\"", "Error: end of anchor missing: <as id=\"1\" key=\"a>b\""},
        {"<as foo>", "Error: anchor start tag without or garbled attributes: <as foo>"},
        {"<as =\"1\">", "Error: anchor start tag without or garbled attributes: <as =\"1\">"},
        {"<as id x=\"1\">",
         "Error: anchor start tag without or garbled attributes: <as id x=\"1\">"},
        {"<as key=\"1\">", "Error: attribute ID expected: <as key=\"1\">"},
        {"<as id=1>", "Error: value of ID attribute expected: <as id=1>"},
        {"<as id=\"1>", "Error: value of ID attribute expected: <as id=\"1>"},
        {"<as id=\"zz\" key=\"k\">",
         "Error: value of ID attribute not valid: <as id=\"zz\" key=\"k\">"},
        {"<as id=\"-1\" key=\"k\">",
         "Error: value of ID attribute not valid: <as id=\"-1\" key=\"k\">"},
        {"<as id=\"4294967296\" key=\"k\">",
         "Error: value of ID attribute not valid: <as id=\"4294967296\" key=\"k\">"},
        {"<as id=\"1\">",
         "Error: anchor start tag with too less or garbled attributes: <as id=\"1\">"},
        {"<as id=\"1\" key=k>", "Error: value of KEY attribute expected: <as id=\"1\" key=k>"},
        {"<as id=\"1\" key=\"a>b",
         "Error: value of KEY attribute expected: <as id=\"1\" key=\"a>b"},
        {"<as id=\"1\" dhint=>", "Error: value of DHINT attribute expected: <as id=\"1\" dhint=>"},
        {"<as id=\"1\" dhint=\"h\" rel=\"x\">",
         "Error: in anchor at 'rel' (type attribute expected): <as id=\"1\" dhint=\"h\" rel=\"x\""},
        {"<as id=\"1\" dhint=\"h\" type=x>",
         "Error: value of TYPE attribute expected: <as id=\"1\" dhint=\"h\" type=x"},
        {"<as id=\"1\" name=\"x\">", "Error: unexpected attribute:name:<as id=\"1\" name=\"x\">"},
        {"<as id=\"1\"\nname=\"x\">", "Error: unexpected attribute:name:<as id=\"1\" name=\"x\">"},
        {"<inline id=\"1\" key=\"x\">",
         "Error: unexpected attribute:key:<inline id=\"1\" key=\"x\">"},
        {"<inline id=\"1\" dhint=x>",
         "Error: value of DHINT attribute expected: <inline id=\"1\" dhint=x>"},
        {"<inline id=\"1\">",
         "Error: anchor start tag with too less or garbled attributes: <inline id=\"1\">"},
        {"<ae foo=1>", "Error: id expected: <ae foo=1"},
        {"<ae id=" + nul + ">", "Error: value of id expected: <ae id=" + nul},
        {"<ae id=\"x1\">", "Error: \"id\" expected: <ae id=\"x1\""},
        {"<ae id=5>", "Error: end of anchor missing: <ae id=5"},
        {"<ae id=\"5\">", "Error: Startanchor 0x00000005not found"},
        {"<as id=\"16\" key=\"k\">a<ae id=\"0x11\">", "Error: Startanchor 0x00000011not found"},
    };
    for (const auto& c : cases) {
        TaggedDocument document;
        RecordingSink sink(true);
        // Record, sink and position are new for each case, so nothing read in one can influence
        // the next.
        int pos = 0;
        EXPECT_FALSE(document.readSection(rs(c.text), pos, sink)) << c.text;
        // Comparing the whole list also proves that no second message followed the first.
        EXPECT_EQ(sink.errors, std::vector<std::string>{c.message}) << c.text;
        EXPECT_TRUE(sink.warnings.empty() && sink.infos.empty()) << c.text;
    }
}

// A failing reader stops at once, whatever the sink answers, keeping what
// was read before.
TEST(TaggedDocumentTest, StopsAtTheFirstErrorKeepingWhatWasRead) {
    for (bool answer : {true, false}) {
        TaggedDocument document;
        RecordingSink sink(true);
        sink.answer(answer);
        int pos = 0;
        // The text holds two errors, a </key> without a start and an end tag without its anchor.
        // The first one ends the reading, so "cd" and the second error are never reached.
        EXPECT_FALSE(document.readSection(rs("<title>T\nab</key>cd<ae id=\"1\">"), pos, sink));
        EXPECT_EQ(sink.errors.size(), 1u);
        EXPECT_EQ(str(document.text()), "<title>T\nab");
    }
}

TEST(TaggedDocumentTest, AnchorTagDetails) {
    const struct {
        std::string text;
        // Offsets count in the text without the tags. In the overlapping case "x", "y" and "z" lie
        // at 0, 1 and 2, so anchor 1 spans 0 to 2 and anchor 2 spans 1 to 3.
        std::vector<AnchorView> closed;
    } cases[] = {
        // The last value may hold ">": the tag ends after it.
        {"<as id=\"1\" dhint=\"a>b\">x<ae id=\"1\">", {{1, 1, "a>b", "", 0, 1}}},
        {"<as id=\"1\" key=\"a>b\">x<ae id=\"1\">", {{1, 0, "a>b", "", 0, 1}}},
        // Hexadecimal and decimal ids name the same anchor; quotes are
        // optional in the end tag, and a blank before its ">" is fine.
        {"<as id=\"0x10\" key=\"k\">x<ae id=\"16\">", {{16, 0, "k", "", 0, 1}}},
        {"<as id=\"16\" key=\"k\">xy<AE ID=0x10 >", {{16, 0, "k", "", 0, 2}}},
        // An unquoted id directly before ">" finds a later ">" of the piece.
        {"<as id=\"7\" key=\"k\">x<ae id=7> >y", {{7, 0, "k", "", 0, 1}}},
        // Empty values.
        {"<as id=\"2\" dhint=\"\" type=\"\">x<ae id=\"2\">", {{2, 1, "", "", 0, 1}}},
        // An end tag before the start closes nothing; the inline anchor is
        // closed where it stands.
        {"ab<inline id=\"3\" dhint=\"i\">cd", {{3, 1, "i", "inline", 2, 2}}},
        // Nested and overlapping anchors close in the order of their ends.
        {"<as id=\"1\" key=\"a\">x<as id=\"2\" key=\"b\">y<ae id=\"1\">z<ae id=\"2\">",
         {{1, 0, "a", "", 0, 2}, {2, 0, "b", "", 1, 3}}},
    };
    for (const auto& c : cases) {
        TaggedDocument document;
        RecordingSink sink(true);
        int pos = 0;
        EXPECT_TRUE(document.readSection(rs(c.text), pos, sink))
            << c.text << testing::PrintToString(sink.errors);
        EXPECT_EQ(anchors(document.closedAnchors), c.closed) << c.text;
        // An anchor that was closed must have left the open list; it is never in both.
        EXPECT_EQ(document.openAnchors.count(), 0) << c.text;
    }
}

TEST(TaggedDocumentTest, SectionsAndTheEndsOfTheText) {
    RecordingSink sink(true);
    {
        // The second title line ends the section after its piece.
        const std::string text = "<title>A\nx<title>B\ny<p>z";
        TaggedDocument document;
        int pos = 0;
        EXPECT_TRUE(document.readSection(rs(text), pos, sink));
        EXPECT_EQ(pos, static_cast<int>(text.find("<p>")));
        EXPECT_EQ(str(document.title), "A");
        EXPECT_EQ(str(document.text()), "<title>A\nx");
    }
    {
        // Positions count from the title line; text before it stays.
        TaggedDocument document;
        int pos = 0;
        EXPECT_TRUE(document.readSection(rs("ab<title>T\n<as id=\"1\" key=\"k\">x<ae id=\"1\">"),
                                         pos, sink));
        EXPECT_EQ(anchors(document.closedAnchors),
                  (std::vector<AnchorView>{{1, 0, "k", "", 9, 10}}));
        EXPECT_EQ(str(document.text()), "ab<title>T\nx");
    }
    {
        // A final lone "<" and a text of one character are not read; an
        // empty text leaves the record alone.
        for (const std::string text : {"<title>A\nx<", "x", ""}) {
            TaggedDocument document;
            int pos = 0;
            EXPECT_TRUE(document.readSection(rs(text), pos, sink));
            EXPECT_EQ(str(document.text()), text.empty() || text == "x" ? "" : "<title>A\nx");
        }
    }
    {
        // A title without a line end is the whole piece; one from a given
        // position on.
        const std::string text = "ignored<title>Head<key>k\n</key>";
        TaggedDocument document;
        // "ignored" is 7 characters, so reading starts exactly at the title tag.
        int pos = 7;
        EXPECT_TRUE(document.readSection(rs(text), pos, sink));
        EXPECT_EQ(str(document.title), "Head");
        EXPECT_EQ(keys(document), std::vector<std::string>{"k"});
        EXPECT_EQ(str(document.text()), "<title>Head<key>k\n</key>");
    }
    // One sink serves all the blocks above, so this covers each of them.
    EXPECT_TRUE(sink.errors.empty()) << testing::PrintToString(sink.errors);
}

TEST(TaggedDocumentTest, AttributeSyntax) {
    // On success the position ends behind the "=": in "  id=\"1\"" that sign is at 4, so end is 5.
    // Blanks before the name and before the "=" are skipped. A name that runs to the end of the
    // text is accepted without "=", but two words in front of it are not.
    const struct {
        std::string text;
        int start;
        bool ok;
        std::string name;
        int end;
    } names[] = {
        {"  id=\"1\"", 0, true, "id", 5}, {"id  =x", 0, true, "id", 5},
        {"=x", 0, false, "", 0},          {"  ", 0, false, "", 0},
        {"a b=x", 0, false, "", 0},       {"type", 0, true, "type", 4},
    };
    for (const auto& c : names) {
        int position = c.start;
        RString name;
        EXPECT_EQ(parseAttributeName(position, rs(c.text), name), c.ok) << c.text;
        // After a refusal, neither the name nor the position is checked; the table's values for
        // those rows are only fillers.
        if (!c.ok) continue;
        EXPECT_EQ(str(name), c.name) << c.text;
        EXPECT_EQ(position, c.end) << c.text;
    }
    // The position ends behind the closing quote: in \" \"abc\" x\" the quotes are at 1 and 5, so
    // end is 6. An empty pair of quotes is a valid empty value, while an unquoted or unclosed one
    // is refused.
    const struct {
        std::string text;
        bool ok;
        std::string value;
        int end;
    } values[] = {
        {" \"abc\" x", true, "abc", 6},
        {"\"\"", true, "", 2},
        {"abc", false, "", 0},
        {"\"abc", false, "", 0},
    };
    for (const auto& c : values) {
        int position = 0;
        RString value;
        EXPECT_EQ(parseQuotedValue(position, rs(c.text), value), c.ok) << c.text;
        if (!c.ok) continue;
        EXPECT_EQ(str(value), c.value) << c.text;
        EXPECT_EQ(position, c.end) << c.text;
    }
}

TEST(TaggedDocumentTest, ClearEmptiesEverything) {
    TaggedDocument document;
    RecordingSink sink(true);
    int pos = 0;
    // Fills the record with a title, a key, a collection name, one closed anchor and one that
    // stays open.
    ASSERT_TRUE(document.readSection(
        rs("<title>T\n<key>k\n</key><!--FColl=c--><as id=\"1\" key=\"a\">x<ae id=\"1\">"
           "<as id=\"2\" key=\"b\">"),
        pos, sink));
    document.clear();
    // Counts can't be negative, so a sum of 0 means that each of the four lists is empty.
    EXPECT_EQ(document.closedAnchors.count() + document.openAnchors.count() +
                  document.pieces.count() + document.keys.count(),
              0);
    EXPECT_TRUE(document.title.isEmpty() && document.collectionName.isEmpty() &&
                document.keywordLines.isEmpty());
    // Anchor 2 was open before clear(), so closing it would have worked then; now there is nothing
    // left to close.
    EXPECT_FALSE(document.closeAnchor(2, 5));
}

// What the tag writers may write reads back unchanged; what the form
// cannot hold is refused before writing.
TEST(TaggedDocumentTest, WritableValuesReadBack) {
    const std::string nul("\0", 1);
    const struct {
        std::string value;
        bool value_ok;
        // Stricter than value_ok: "a>b" may be a hint or a key but not a type.
        bool type_ok;
    } cases[] = {
        {"plain", true, true},           {"", true, true},
        {" blanks around ", true, true}, {"a>b", true, false},
        {"cr\rhere", true, true},        {"\x7f\xff bytes", true, true},
        {"a\"b", false, false},          {"a<b", false, false},
        {"a\nb", false, false},          {"a\tb", false, false},
        {"a" + nul + "b", false, false},
    };
    for (const auto& c : cases) {
        // Built with an explicit length, so the NUL in the last case reaches the check instead of
        // ending the value.
        const RString value(c.value.data(), int(c.value.size()));
        EXPECT_EQ(taggedValueWritable(value), c.value_ok) << c.value;
        EXPECT_EQ(taggedTypeWritable(value), c.type_ok) << c.value;
        // Refused values get no round trip, as they are never to be written.
        if (!c.value_ok) continue;
        // Nine characters including the line end, which is why the first tags below are given
        // position 9 and those behind "ab" position 11.
        RString text("<title>T\n");
        // The value under test serves as the hint of anchor 1 and as the key of anchor 2, so both
        // attribute readers get it.
        text += LinkStartTag(9, ObjectID(1), value, RString(), rs("t"), false).html();
        text += NameStartTag(9, ObjectID(2), value, false).html();
        text += "ab";
        text += AnchorEndTag(11, ObjectID(2), false).html();
        text += AnchorEndTag(11, ObjectID(1), false).html();
        if (c.type_ok) {
            // Here the value is the type. No text lies between the start and end tag, so this
            // anchor runs from 11 to 11.
            text += LinkStartTag(11, ObjectID(3), rs("h"), RString(), value, false).html();
            text += AnchorEndTag(11, ObjectID(3), false).html();
        }
        TaggedDocument document;
        RecordingSink sink(true);
        int pos = 0;
        ASSERT_TRUE(document.readSection(text, pos, sink)) << c.value << str(text);
        // Anchor 2 comes first because its end tag is written first, and closed anchors are listed
        // in the order of their ends.
        std::vector<AnchorView> expected = {{2, 0, c.value, "", 9, 11},
                                            {1, 1, c.value, "t", 9, 11}};
        if (c.type_ok) expected.push_back({3, 1, "h", c.value, 11, 11});
        EXPECT_EQ(anchors(document.closedAnchors), expected) << c.value;
    }
}

}  // namespace

namespace {

// The pieces a stream gives, one readPiece call each.
std::vector<std::string> streamPieces(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> pieces;
    // One RString is reused for all the calls, so each piece is copied out before the next call
    // refills it.
    RString piece;
    while (TaggedTextScanner::readPiece(in, piece)) pieces.push_back(str(piece));
    return pieces;
}

TEST(TaggedStreamPieces, OneCharacterAndTheTextUpToTheNextTag) {
    // Taken from the scanner, so the sizes below stay at the edge if the read size changes.
    const int n = TaggedTextScanner::kStreamRead;
    struct Case {
        std::string text;
        // A piece is its first character, whatever that is, and then everything before the next
        // "<". So "<<a" splits into "<" and "<a", and a final "<" stands alone.
        std::vector<std::string> pieces;
    };
    // The length of 3 keeps the NUL and the "b" behind it; a piece must not end at a NUL.
    const std::string nul("a\0b", 3);
    const Case cases[] = {
        {"", {}},
        {"x", {"x"}},
        {"<title>T\nbody<as id=\"1\">x", {"<title>T\nbody", "<as id=\"1\">x"}},
        {"<<a", {"<", "<a"}},
        {"text<", {"text", "<"}},
        {nul + "<b>", {nul, "<b>"}},
        // A piece longer than one read is taken in several: the limit, one
        // below and one above it, a piece of two whole reads and one more.
        {std::string(n, 'a'), {std::string(n, 'a')}},
        {std::string(n + 1, 'a'), {std::string(n + 1, 'a')}},
        {std::string(n + 2, 'a') + "<b", {std::string(n + 2, 'a'), "<b"}},
        {"<" + std::string(2 * n, 'c') + "<d", {"<" + std::string(2 * n, 'c'), "<d"}},
        {std::string(2 * n + 1, 'e'), {std::string(2 * n + 1, 'e')}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(streamPieces(c.text), c.pieces)
            << c.text.substr(0, 40) << " (" << c.text.size() << " bytes)";
}

}  // namespace
