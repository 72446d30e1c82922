/*
 * Feeds small HTML documents to the tokenizer and compares the events it returns, either field by
 * field or as one rendered string. A document enters through setInput, and getNextEvent is then
 * called until it returns null; each returned event belongs to the caller. Text has no event of
 * its own: it is carried by the tag, comment or end mark that follows it, so the last event holds
 * what is left at the end of the input. The string and stream readers must give identical events,
 * which the rendering helpers make comparable, line numbers included. The parsers start from one
 * shared tag table, which has to outlive them.
 */
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/server/htmltagtable.h"
#include "common/server/parser.h"
#include "support/bytes.h"

namespace {

// The table is built on the first call and then lives until the program ends, so parsers can hold
// its address without owning it.
const HTMLTagTable& table() {
    static const HTMLTagTable instance;
    return instance;
}

// Every event of the document, in order; one of the tests checks its fields.
std::vector<std::unique_ptr<ParserEvent>> readAll(const char* html, int length = -1) {
    // A new parser for each call, so no open element, charset or line count is carried over from
    // an earlier document.
    Parser parser(&table());
    // Without a length the text ends at its first zero byte. A document that contains zero bytes
    // has to pass its size: the six bytes of "a\0b<B>" would otherwise shrink to "a".
    parser.setInput(length < 0 ? RString(html) : RString(html, length));
    std::vector<std::unique_ptr<ParserEvent>> events;
    // The bound turns a parser that never returns null into a failed comparison instead of an
    // endless loop. It also cuts a document off after 1000 events, so a test that expects more
    // needs a loop of its own.
    for (int guard = 0; guard < 1000; ++guard) {
        ParserEvent* event = parser.getNextEvent();
        if (event == nullptr) break;
        // getNextEvent hands over a raw pointer that the caller has to delete; the vector takes it
        // over here.
        events.emplace_back(event);
    }
    // The local parser and its input are destroyed on return, so whatever a test reads from these
    // events must not depend on them.
    return events;
}

// Checks that event i is a tag event before casting it. The check is an EXPECT because the ASSERT
// macros need a function returning void; at() throws if there is no event i. The reference points
// into the vector and is valid only while the vector keeps that event.
const TagEvent& tag(const std::vector<std::unique_ptr<ParserEvent>>& events, size_t i) {
    EXPECT_EQ(events.at(i)->type(), ParserEvent::TAG);
    return static_cast<const TagEvent&>(*events.at(i));
}

// Three events come from five pieces of input: "see " travels with the start tag, "here" with the
// end tag, and "!" with the end mark.
TEST(ParserTest, AnchorWithCapturedLinkAndEndOfInput) {
    const auto events = readAll("see <a href=\"x.html\">here</A>!");
    ASSERT_EQ(events.size(), 3u);
    const TagEvent& start = tag(events, 0);
    EXPECT_EQ(str(start.name), "A");
    EXPECT_EQ(start.kind, 3);
    // The captured link is taken out of this text, which keeps just the bare tag, while sourceText
    // holds the same stretch exactly as written.
    EXPECT_EQ(str(start.text), "see <a>");
    EXPECT_EQ(str(start.sourceText), "see <a href=\"x.html\">");
    EXPECT_EQ(str(start.blindText), "");
    ASSERT_EQ(start.attributeCount(), 1);
    EXPECT_EQ(str(start.attributeAt(0)->name), "href");
    EXPECT_EQ(str(start.attributeAt(0)->value), "x.html");
    // The attribute's name stays "href" as written, yet the lookup matches the upper-case form:
    // "HREF" finds it and "href" does not. Callers must therefore ask in upper case.
    EXPECT_NE(start.findAttribute("HREF"), nullptr);
    EXPECT_EQ(start.findAttribute("href"), nullptr);
    // The offset is that of the '<', not of the text before it: "see " fills positions 0 to 3.
    EXPECT_EQ(start.offset, 4);
    const TagEvent& end = tag(events, 1);
    // End tags get the tag name in upper case with a '~' in front, whatever case the document
    // used.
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
    // The tag is split after the blank that follows its name: the name part goes to text, the
    // attributes to blindText. Put together, the two give the source again, so nothing is lost
    // although no attribute is captured.
    EXPECT_EQ(str(p.text), "<P ");
    EXPECT_EQ(str(p.blindText), "class=x align='left'>");
    EXPECT_EQ(str(p.sourceText), "<P class=x align='left'>");
    EXPECT_EQ(p.attributeCount(), 0);
}

TEST(ParserTest, TitleTextBecomesInfotextWithoutLeadingBlanks) {
    const auto events = readAll("<TITLE>  My page</TITLE>");
    ASSERT_GE(events.size(), 2u);
    // The start event swallows the whole element up to and including its end tag, and the text
    // between the tags becomes an attribute that the document never wrote. The end tag still gets
    // an event, so code that pairs start and end tags keeps working.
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
    // The first "->" closes the comment, although only one dash stands before the '>'. What
    // follows, " y -->b", is ordinary text, and its "-->" has no meaning any more.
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
    // Inside XMP neither "<b>" nor "</B>" is a tag, so they produce no events and arrive as text
    // with the one end tag that closes the element.
    EXPECT_EQ(str(tag(events, 1).sourceText), "<b>x</B></XMP>");
    EXPECT_EQ(str(tag(events, 2).sourceText), "z");
}

// A tag that the input ends in is dropped, the text before it kept, as a
// browser reads it; no error.
TEST(ParserTest, InputEndingInsideATagDropsTheTagAndKeepsTheText) {
    // A tag has begun once a letter or '!' follows the '<', or a letter follows the "</". So "ab
    // <A" loses its last two characters, while "ab <" and "ab </" have not begun one and keep
    // theirs. How far the tag got, within a name, a value or an open quote, makes no difference.
    struct Case {
        const char* html;
        const char* text;  // of the end mark, the only event
    } cases[] = {
        {"ab <A HREF=\"x\nyz", "ab "},
        {"ab <A HREF='x", "ab "},
        {"ab <A HREF=x", "ab "},
        {"ab <A HREF=", "ab "},
        {"ab <A HREF", "ab "},
        {"ab <A ", "ab "},
        {"ab <A", "ab "},
        {"ab <!DOC", "ab "},
        {"ab </A", "ab "},
        {"ab </A x", "ab "},
        {"ab <ZZ y=\"", "ab "},
        {"ab <", "ab <"},
        {"ab </", "ab </"},
        {"<A HREF='x", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.html);
        const auto events = readAll(c.html);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(str(tag(events, 0).name), "IGNORED");
        EXPECT_EQ(str(tag(events, 0).text), c.text);
        EXPECT_EQ(str(tag(events, 0).blindText), "");
    }
}

// The blank before '>' keeps "</B >" from being read as an end tag. It stays in the text, so the
// end mark carries "x</B >y" as one piece.
TEST(ParserTest, EndTagWithBlankMakesNoEvent) {
    const auto events = readAll("<B>x</B >y");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(str(tag(events, 1).name), "IGNORED");
    EXPECT_EQ(str(tag(events, 1).sourceText), "x</B >y");
}

// One line per event: name, offset, text, kept text and source text, and
// the captured attributes.
std::string render(const ParserEvent& event) {
    // Only a tag event has names, texts and attributes; for the other type the offset is the one
    // thing printed.
    if (event.type() != ParserEvent::TAG) return "ERROR@" + std::to_string(event.offset) + "\n";
    const TagEvent& t = static_cast<const TagEvent&>(event);
    std::string out = str(t.name) + "@" + std::to_string(t.offset) + " text[" + str(t.text) +
                      "] blind[" + str(t.blindText) + "] source[" + str(t.sourceText) + "]";
    // Attributes are printed in the order in which the event holds them, so an expected string
    // fixes that order too. The line and kind fields are not printed here; renderWithLines adds
    // them.
    for (int i = 0; i < t.attributeCount(); ++i)
        out += " " + str(t.attributeAt(i)->name) + "=" + str(t.attributeAt(i)->value);
    return out + "\n";
}

std::string render(const std::vector<std::unique_ptr<ParserEvent>>& events) {
    std::string out;
    for (const auto& event : events) out += render(*event);
    return out;
}

struct TokenCase {
    const char* label;
    // A std::string and not a char pointer, so that a case can contain a zero byte and still know
    // its full size.
    std::string html;
    // The exact output of render, one line per event, end mark included. "text" has the captured
    // attributes removed, "blind" holds attributes carried on as text or a whole comment, and
    // "source" is the input as written. For "<AREA HREF=x TARGET=_top>" they are "<AREA ",
    // "TARGET=\"_top\">" and the full tag.
    const char* events;
};

// The offsets are counted by hand from 0 and include every byte, zero bytes too. In the first case
// '<' stands at 3, 7 and 16; the last tag's '<' is at 21, but the '&' before it at 20 dates the
// event; the end mark gets 24, the document's length. If the input ends inside a tag, comment or
// CDATA section, the end mark is dated from where that began: "x<A HREF=y" gives 1, not 10.
const TokenCase kTokenCases[] = {
    {"offsets: a tag after a blank, after a word, after a reference and after a lone '&'",
     "ab <B>c</B>&amp;<I>x&<P>",
     "IGNORED@3 text[ab <B>] blind[] source[ab <B>]\n"
     "IGNORED@7 text[c</B>] blind[] source[c</B>]\n"
     "IGNORED@16 text[&amp;<I>] blind[] source[&amp;<I>]\n"
     // A lone '&' starts a reference that the '<' ends: the tag is dated
     // from the '&'.
     "IGNORED@20 text[x&<P>] blind[] source[x&<P>]\n"
     "IGNORED@24 text[] blind[] source[]\n"},
    {"a literal element's end tag after text is dated from its '/'", "<XMP>ab</XMP>",
     "XMP@0 text[<XMP>] blind[] source[<XMP>]\n"
     "~XMP@8 text[ab</XMP>] blind[] source[ab</XMP>]\n"
     "IGNORED@13 text[] blind[] source[]\n"},
    {"a comment is dated from the character after it", "a<!--c-->bc",
     "!--@9 text[a] blind[<!--c-->] source[a<!--c-->]\n"
     "IGNORED@11 text[bc] blind[] source[bc]\n"},
    {"four dashes form one comment", "<!---->x",
     "!--@7 text[] blind[<!---->] source[<!---->]\n"
     "IGNORED@8 text[x] blind[] source[x]\n"},
    {"a zero byte reaches no buffer but counts in the offsets", std::string("a\0b<B>", 6),
     "IGNORED@3 text[ab<B>] blind[] source[ab<B>]\n"
     "IGNORED@6 text[] blind[] source[]\n"},
    {"the smaller of two values of one captured attribute", "<A HREF=\"b\" HREF=\"a\">",
     "A@0 text[<A>] blind[] source[<A HREF=\"b\" HREF=\"a\">] HREF=a\n"
     "IGNORED@21 text[] blind[] source[]\n"},
    {"names differing in case are two attributes, in byte order", "<A href=b HREF=a>",
     "A@0 text[<A>] blind[] source[<A href=b HREF=a>] HREF=a href=b\n"
     "IGNORED@17 text[] blind[] source[]\n"},
    {"a captured value loses its line breaks", "<A HREF=\"x\r\ny\">",
     "A@0 text[<A>] blind[] source[<A HREF=\"x\r\ny\">] HREF=xy\n"
     "IGNORED@15 text[] blind[] source[]\n"},
    {"an attribute carried as text keeps its single quotes", "<IMG SRC=\"i.gif\" ALT='a b'>",
     "IMG@0 text[<IMG ] blind[ALT='a b'>] source[<IMG SRC=\"i.gif\" ALT='a b'>] SRC=i.gif\n"
     "IGNORED@27 text[] blind[] source[]\n"},
    {"a type-5 attribute is captured and written back in double quotes",
     "<AREA HREF=x TARGET=_top>",
     "AREA@0 text[<AREA ] blind[TARGET=\"_top\">] source[<AREA HREF=x TARGET=_top>] HREF=x "
     "TARGET=_top\n"
     "IGNORED@25 text[] blind[] source[]\n"},
    {"a captured attribute without value is dropped", "<A NAME HREF=x>",
     "A@0 text[<A>] blind[] source[<A NAME HREF=x>] HREF=x\n"
     "IGNORED@15 text[] blind[] source[]\n"},
    {"'<' not followed by a letter, '/', '!' or '?' is text", "a < b>c<>d<1>e<#x><-->",
     "IGNORED@22 text[a < b>c<>d<1>e<#x><-->] blind[] source[a < b>c<>d<1>e<#x><-->]\n"},
    {"a raw '<' before an end tag leaves the end tag whole", "<A HREF=\"#x\"><</A><=</A>",
     "A@0 text[<A>] blind[] source[<A HREF=\"#x\">] HREF=#x\n"
     "~A@13 text[<</A>] blind[] source[<</A>]\n"
     "~A@20 text[<=</A>] blind[] source[<=</A>]\n"
     "IGNORED@24 text[] blind[] source[]\n"},
    {"a '-' within a tag name is part of it", "<my-el x=1>t</my-el>",
     "IGNORED@0 text[<my-el ] blind[x=1>] source[<my-el x=1>]\n"
     "IGNORED@12 text[t</my-el>] blind[] source[t</my-el>]\n"
     "IGNORED@20 text[] blind[] source[]\n"},
    {"an input ending inside a tag gives only the end mark, the tag dropped", "x<A HREF=y",
     "IGNORED@1 text[x] blind[] source[x]\n"},
    {"an input ending in a blank or a '<' ends as written", "a<B> ",
     "IGNORED@1 text[a<B>] blind[] source[a<B>]\n"
     "IGNORED@5 text[ ] blind[] source[ ]\n"},
    {"an XML declaration is a comment up to its '>'", "<?xml version=\"1.0\"?>\n<B>",
     "!--@21 text[] blind[<?xml version=\"1.0\"?>] source[<?xml version=\"1.0\"?>]\n"
     "IGNORED@22 text[\n<B>] blind[] source[\n<B>]\n"
     "IGNORED@25 text[] blind[] source[]\n"},
    {"a '?' after text opens the comment there", "a<?x>b",
     "!--@5 text[a] blind[<?x>] source[a<?x>]\n"
     "IGNORED@6 text[b] blind[] source[b]\n"},
    {"'<!-->' and '<!--->' end at their own '>'", "<!-->a<!--->b<A HREF=x>",
     "!--@5 text[] blind[<!-->] source[<!-->]\n"
     "!--@12 text[a] blind[<!--->] source[a<!--->]\n"
     "A@13 text[b<A>] blind[] source[b<A HREF=x>] HREF=x\n"
     "IGNORED@23 text[] blind[] source[]\n"},
    {"'<!--x->' still ends at the first '->'", "<!--x->a",
     "!--@7 text[] blind[<!--x->] source[<!--x->]\n"
     "IGNORED@8 text[a] blind[] source[a]\n"},
    {"references in a captured value are decoded, the kept tag text keeps them",
     "<AREA HREF=\"b&#46;html?x=1&amp;y=2\" TARGET=\"a&quot;b\">",
     "AREA@0 text[<AREA ] blind[TARGET=\"a&quot;b\">] "
     "source[<AREA HREF=\"b&#46;html?x=1&amp;y=2\" TARGET=\"a&quot;b\">] "
     "HREF=b.html?x=1&y=2 TARGET=a\"b\n"
     "IGNORED@54 text[] blind[] source[]\n"},
    {"a title's text: references decoded, blanks collapsed and trimmed",
     "<TITLE>\n  A &amp; B</TITLE>",
     "TITLE@0 text[<TITLE>\n  A &amp; B</TITLE>] blind[] source[<TITLE>\n  A &amp; B</TITLE>] "
     "INFOTEXT=A & B\n"
     // The end tag of a collected element keeps the start tag's offset.
     "~TITLE@0 text[] blind[] source[]\n"
     "IGNORED@27 text[] blind[] source[]\n"},
    {"in SVG a CDATA section is text up to ']]>', no markup read in it",
     "<svg><![CDATA[<A HREF=x>y</A>]]]></svg>",
     "IGNORED@0 text[<svg>] blind[] source[<svg>]\n"
     "IGNORED@33 text[<![CDATA[<A HREF=x>y</A>]]]></svg>] blind[] "
     "source[<![CDATA[<A HREF=x>y</A>]]]></svg>]\n"
     "IGNORED@39 text[] blind[] source[]\n"},
    {"in MathML too, its name in any case; ']' and '>' alone do not end it",
     "<MaTh><![CDATA[a]>b]c>]]>d</mATH>",
     "IGNORED@0 text[<MaTh>] blind[] source[<MaTh>]\n"
     "IGNORED@26 text[<![CDATA[a]>b]c>]]>d</mATH>] blind[] "
     "source[<![CDATA[a]>b]c>]]>d</mATH>]\n"
     "IGNORED@33 text[] blind[] source[]\n"},
    {"in HTML content '<![CDATA[' opens a comment up to the first '>'", "a<![CDATA[<A HREF=x>]]>b",
     "!--@20 text[a] blind[<![CDATA[<A HREF=x>] source[a<![CDATA[<A HREF=x>]\n"
     "IGNORED@24 text[]]>b] blind[] source[]]>b]\n"},
    {"'<svg/>' opens no SVG content, '</svg>' ends it, an unquoted value's '/' is the value's",
     "<svg/><![CDATA[>]]><svg></svg><![CDATA[>]]><svg a=b/><![CDATA[>]]>",
     "IGNORED@0 text[<svg/>] blind[] source[<svg/>]\n"
     "!--@16 text[] blind[<![CDATA[>] source[<![CDATA[>]\n"
     "IGNORED@19 text[]]><svg>] blind[] source[]]><svg>]\n"
     "IGNORED@24 text[</svg>] blind[] source[</svg>]\n"
     "!--@40 text[] blind[<![CDATA[>] source[<![CDATA[>]\n"
     "IGNORED@43 text[]]><svg ] blind[a=b/>] source[]]><svg a=b/>]\n"
     "IGNORED@66 text[<![CDATA[>]]>] blind[] source[<![CDATA[>]]>]\n"},
    {"'<svg a/>' and '<svg a=\"b\"/>' open none either; '</svg >' ends nothing",
     "<svg a/><svg a=\"b\"/><![CDATA[>]]><svg></svg ><![CDATA[>]]>",
     "IGNORED@0 text[<svg ] blind[a/>] source[<svg a/>]\n"
     // An unlisted tag's kept text has a blank after each value.
     "IGNORED@8 text[<svg ] blind[a=\"b\" />] source[<svg a=\"b\"/>]\n"
     "!--@30 text[] blind[<![CDATA[>] source[<![CDATA[>]\n"
     "IGNORED@33 text[]]><svg>] blind[] source[]]><svg>]\n"
     "IGNORED@58 text[</svg ><![CDATA[>]]>] blind[] source[</svg ><![CDATA[>]]>]\n"},
    {"'<![' and anything but 'CDATA[' is read as an unlisted tag, as always",
     "<![CDAT>x<![endif]>y<![cdata[z]]>",
     "IGNORED@0 text[<![ ] blind[CDAT>] source[<![CDAT>]\n"
     "IGNORED@9 text[x<![ ] blind[endif]>] source[x<![endif]>]\n"
     "IGNORED@20 text[y<![ ] blind[cdata[z]]>] source[y<![cdata[z]]>]\n"
     "IGNORED@33 text[] blind[] source[]\n"},
    {"a comment the input ends in is dropped with its opener", "a<!-- open",
     "IGNORED@1 text[a] blind[] source[a]\n"},
    {"so is a bogus comment", "a<?xml x", "IGNORED@1 text[a] blind[] source[a]\n"},
    {"and a CDATA opener in HTML content", "a<![CDATA[x", "IGNORED@1 text[a] blind[] source[a]\n"},
    {"a CDATA section in SVG that the input ends in is text as written", "<svg><![CDATA[x<b>",
     "IGNORED@0 text[<svg>] blind[] source[<svg>]\n"
     "IGNORED@5 text[<![CDATA[x<b>] blind[] source[<![CDATA[x<b>]\n"},
    {"after a META of a Latin-1 charset a title's references are its bytes, a link's are UTF-8",
     "<META CHARSET=latin1><TITLE>&eacute;&hearts;</TITLE><A HREF=\"&eacute;\" TITLE=\"&eacute;\">",
     "META@0 text[<META>] blind[] source[<META CHARSET=latin1>] CHARSET=latin1\n"
     "TITLE@21 text[<TITLE>&eacute;&hearts;</TITLE>] blind[] "
     "source[<TITLE>&eacute;&hearts;</TITLE>] INFOTEXT=\xe9\xe2\x99\xa5\n"
     "~TITLE@21 text[] blind[] source[]\n"
     "A@52 text[<A>] blind[] source[<A HREF=\"&eacute;\" TITLE=\"&eacute;\">] "
     "HREF=\xc3\xa9 TITLE=\xe9\n"
     "IGNORED@88 text[] blind[] source[]\n"},
    {"the http-equiv form likewise; the first declaration counts",
     "<META HTTP-EQUIV=content-type CONTENT=\"text/html; charset=windows-1252\">"
     "<META CHARSET=utf-8><TITLE>&eacute;</TITLE>",
     "META@0 text[<META>] blind[] "
     "source[<META HTTP-EQUIV=content-type CONTENT=\"text/html; charset=windows-1252\">] "
     "CONTENT=text/html; charset=windows-1252 HTTP-EQUIV=content-type\n"
     "META@72 text[<META>] blind[] source[<META CHARSET=utf-8>] CHARSET=utf-8\n"
     "TITLE@92 text[<TITLE>&eacute;</TITLE>] blind[] source[<TITLE>&eacute;</TITLE>] "
     "INFOTEXT=\xe9\n"
     "~TITLE@92 text[] blind[] source[]\n"
     "IGNORED@115 text[] blind[] source[]\n"},
    {"a title before the declaration, or of another charset, is in UTF-8",
     "<TITLE>&eacute;</TITLE><META CHARSET=latin1>",
     "TITLE@0 text[<TITLE>&eacute;</TITLE>] blind[] source[<TITLE>&eacute;</TITLE>] "
     "INFOTEXT=\xc3\xa9\n"
     "~TITLE@0 text[] blind[] source[]\n"
     "META@23 text[<META>] blind[] source[<META CHARSET=latin1>] CHARSET=latin1\n"
     "IGNORED@44 text[] blind[] source[]\n"},
    {"inside SCRIPT '<' with a letter and other end tags are text",
     "<SCRIPT>if(a<b)x='</B>'</SCRIPT>",
     "SCRIPT@0 text[<SCRIPT>] blind[] source[<SCRIPT>]\n"
     "~SCRIPT@24 text[if(a<b)x='</B>'</SCRIPT>] blind[] source[if(a<b)x='</B>'</SCRIPT>]\n"
     "IGNORED@32 text[] blind[] source[]\n"},
};

// Some cases depend on state that the parser carries through a document. An open svg or math
// element makes "<![CDATA[" start text instead of a comment, and "</svg >" cannot close it because
// of the blank. A Latin-1 charset declaration affects the references after it: "&eacute;" in a
// title becomes the byte E9, while in HREF it is still C3 A9. A character that Latin-1 lacks, such
// as "&hearts;", comes out in UTF-8 even there.
TEST(ParserTest, EventsOfHandComputedDocuments) {
    for (const TokenCase& c : kTokenCases) {
        SCOPED_TRACE(c.label);
        // Passing the size keeps the zero byte in the case that has one. On a mismatch the trace
        // prints the label, which is how a failing row of the table is found.
        EXPECT_EQ(render(readAll(c.html.c_str(), int(c.html.size()))), c.events);
    }
}

TEST(ParserTest, StreamAndStringInputGiveTheSameEvents) {
    const std::string html =
        "<HTML><HEAD><TITLE>t</TITLE></HEAD>\n<BODY BGCOLOR=red>\n<A HREF=\"a.html\">x</A>"
        "<!-- c --><IMG SRC=i ALT='y'>&amp; end";
    Parser parser(&table());
    std::istringstream stream(html);
    // The stream is declared in the same scope as the reading loop, so it is still there while
    // events are fetched.
    parser.setInput(stream);
    std::vector<std::unique_ptr<ParserEvent>> fromStream;
    for (int guard = 0; guard < 100; ++guard) {
        ParserEvent* event = parser.getNextEvent();
        if (event == nullptr) break;
        fromStream.emplace_back(event);
    }
    // Both forms could drop the last character and still agree with each other. The search that
    // follows rules this out: the text after the IMG tag, down to the final 'd', must be in the
    // end mark, dated at the document's full length.
    const std::string expected = render(readAll(html.c_str(), int(html.size())));
    EXPECT_EQ(render(fromStream), expected);
    // The last character is handled in both forms.
    EXPECT_NE(expected.find("IGNORED@" + std::to_string(html.size()) +
                            " text[&amp; end] blind[] "
                            "source[&amp; end]"),
              std::string::npos)
        << expected;
}

TEST(ParserTest, UnfinishedCommentIsDropped) {
    // The comment's own text never reaches an event.
    const auto events = readAll("a<!-- open");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(str(tag(events, 0).name), "IGNORED");
    // Looks at the source text, which elsewhere keeps even what the other texts leave out; here
    // the comment must be missing from it as well.
    EXPECT_EQ(str(tag(events, 0).sourceText).find("open"), std::string::npos);
}

TEST(ParserTest, NothingComesAfterTheEndMark) {
    Parser parser(&table());
    parser.setInput("<A HREF='x");
    std::unique_ptr<ParserEvent> end(parser.getNextEvent());
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->type(), ParserEvent::TAG);
    // Null has to be returned again on later calls, not just once, because the reading loops take
    // null as their only sign to stop.
    EXPECT_EQ(parser.getNextEvent(), nullptr);
    EXPECT_EQ(parser.getNextEvent(), nullptr);
}

TEST(ParserTest, ParserReadsOneDocumentAfterAnother) {
    Parser parser(&table());
    for (const char* html : {"<XMP>a<B>", "<P>b"}) {
        // The same parser is given a second document while the first has left an XMP element open,
        // so setInput has to reset the state of the previous run.
        parser.setInput(html);
        std::vector<std::unique_ptr<ParserEvent>> events;
        while (ParserEvent* event = parser.getNextEvent()) events.emplace_back(event);
        // The unclosed XMP of the first document does not make the second
        // one literal.
        if (std::string(html) == "<P>b") {
            // Two events mean that "<P>" was read as a tag and "b" came with the end mark. If the
            // parser were still in literal mode, the whole document would be text and arrive as
            // one event.
            ASSERT_EQ(events.size(), 2u);
            EXPECT_EQ(str(tag(events, 0).sourceText), "<P>");
        }
    }
}

// Every field of every event, the line included.
std::string renderWithLines(const std::vector<std::unique_ptr<ParserEvent>>& events) {
    std::string out;
    for (const auto& event : events) {
        out += "line ";
        if (event->type() == ParserEvent::TAG) {
            const TagEvent& t = static_cast<const TagEvent&>(*event);
            out += std::to_string(t.line) + " kind " + std::to_string(t.kind) + " ";
        }
        std::vector<std::unique_ptr<ParserEvent>> one;
        // This vector only borrows the event so that it can be passed to the vector form of
        // render. For a moment two unique_ptr objects point to the same event.
        one.emplace_back(event.get());
        out += render(one);
        // Gives the pointer up before the borrowing vector is destroyed. Without it the event
        // would be deleted here and a second time by the caller's vector.
        one.front().release();
    }
    return out;
}

// The counterpart of readAll for stream input, with the same event limit, so that a long document
// is cut at the same place in both and the results stay comparable.
std::vector<std::unique_ptr<ParserEvent>> readStream(const std::string& html) {
    Parser parser(&table());
    std::istringstream stream(html);
    parser.setInput(stream);
    std::vector<std::unique_ptr<ParserEvent>> events;
    for (int guard = 0; guard < 1000; ++guard) {
        ParserEvent* event = parser.getNextEvent();
        if (event == nullptr) break;
        events.emplace_back(event);
    }
    return events;
}

// A string is read in runs (words, blanks, names, values), a stream one
// character at a time: both must give the same events, lines included.
TEST(ParserTest, RunsGiveTheEventsOfCharacterByCharacterReading) {
    // Documents with zero bytes are built with their exact length (31 and 17), since a plain
    // literal would end at the first zero. The count has to be adjusted when such a document is
    // edited.
    const std::string documents[] = {
        "one  two\n\n three\t<B>x</B>\n \n<P>\r\n\r\nend \n",
        "<a HrEf=x.html  name = 'n m' target=\"_top\"><IMG\nSRC=i.gif ALT=a=b>t</a >",
        std::string("<A HR\0EF=v\0al NAME='q\0'>a \0 b\0c", 31),
        "<PRE>a  b\n c\t d</PRE> <XMP>x <B> y\n</XMP>\n<SCRIPT>if (a < b) x</SCRIPT>",
        "<zz>a</zz><_x><1a><Q>w<#p><:b>",
        "a&amp;b &#38; c&x y",
        "<TITLE>  The  title </TITLE>\n<BASE HREF=\"file:/x\">",
        "<A HREF='multi\nline\nvalue' NAME=\"x\r\ny\">z</A>",
        "<A HREF=unterminated",
        "<A HREF='unterminated\n",
        // Names opened by '=', a quote or after line breaks; blanks before
        // '>' and a NUL; quoted values of captured and uncaptured names.
        "<A  =x HREF = 'v' NAME=\"n\"\n\tTARGET='t' \r\n>a</A><IMG \"q=1 ALT=\"a b\"  >",
        std::string("<A \0HREF=x>y<B \0>", 17),
        "<A HREF=\"\">e</A><A HREF=''  >f</A><IMG ALT= \"s\" SRC=''>",
        // Blanks that are no word break in text: CR, vertical tab, form feed,
        // and blanks inside PRE and after a word at the end.
        "a\rb c\vd e\ff g \r h\t\ni <PRE> j  k</PRE> l   ",
        "w1 w2\n\nw3 &amp; w4 <!-- c --> w5",
        // CDATA sections in SVG and in HTML content, and "<![" otherwise.
        "<svg a='1'><text><![CDATA[<a href=x>y</a>]]]></text></svg>\n<![CDATA[<b>]]> <![CDA x>",
        "<math><![CDATA[a\nb]]></math><![endif]><svg/><![CDATA[z",
    };
    for (const std::string& html : documents) {
        SCOPED_TRACE(html);
        // The string reading serves as the reference, and any difference in a text, offset, line,
        // kind or attribute shows up in the one comparison. The document itself is the trace, as
        // the entries have no labels.
        const std::string fromString = renderWithLines(readAll(html.c_str(), int(html.size())));
        EXPECT_EQ(fromString, renderWithLines(readStream(html)));
    }
    // The lines themselves, for the first document.
    const auto events = readAll(documents[0].c_str(), int(documents[0].size()));
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(tag(events, 0).line, 3);  // <B> after two line breaks
    EXPECT_EQ(tag(events, 2).line, 5);  // <P>
    EXPECT_EQ(tag(events, 3).line, 8);  // the end, after "\r\n\r\nend \n"
}

// Documents pieced together at random from the bytes and words that steer
// the tokenizer: runs and single characters must still agree.
TEST(ParserTest, RunsAgreeWithCharacterByCharacterReadingOnRandomDocuments) {
    // Besides whole tokens the list has halves such as "<![CD" and single quotes, so tags and
    // sections are often left open or closed in odd places. The zero byte is built by count,
    // because the literal "\0" would turn into an empty string.
    const std::string pieces[] = {"<",
                                  ">",
                                  "/",
                                  "=",
                                  "'",
                                  "\"",
                                  " ",
                                  "\n",
                                  "\t",
                                  "\r",
                                  "\v",
                                  "\f",
                                  std::string(1, '\0'),
                                  "&",
                                  "&amp;",
                                  ";",
                                  "#",
                                  "-",
                                  "!",
                                  "<!--",
                                  "-->",
                                  "<![CDATA[",
                                  "<![CD",
                                  "]]>",
                                  "[",
                                  "svg",
                                  "math",
                                  "A",
                                  "a",
                                  "HREF",
                                  "href",
                                  "NAME",
                                  "x",
                                  "word",
                                  "PRE",
                                  "XMP",
                                  "SCRIPT",
                                  "TITLE",
                                  "IMG",
                                  "SRC",
                                  "ALT",
                                  "TARGET",
                                  "BODY",
                                  "FRAME",
                                  "zz",
                                  ".",
                                  ":",
                                  "_",
                                  "1",
                                  "\xe9"};
    const size_t count = sizeof(pieces) / sizeof(pieces[0]);
    // The seed is fixed and the generator's sequence is laid down by the C++ standard, so each run
    // tests the same documents and a failure can be repeated. Taking the numbers with '%' keeps
    // this true across libraries, which a standard distribution would not promise. Changing the
    // order or number of pieces changes the documents.
    std::mt19937 random(20261217);
    int disagreements = 0;
    // Stops after three disagreements, since one fault would usually show up in a great many
    // documents and flood the output.
    for (int round = 0; round < 20000 && disagreements < 3; ++round) {
        std::string html;
        // Gives 0 to 39 pieces, so the empty document is tested as well, and the number of events
        // stays far below the limit of 1000 in the readers.
        const int length = static_cast<int>(random() % 40);
        for (int i = 0; i < length; ++i) html += pieces[random() % count];
        const std::string fromString = renderWithLines(readAll(html.c_str(), int(html.size())));
        const std::string fromStream = renderWithLines(readStream(html));
        if (fromString != fromStream) {
            ++disagreements;
            // Reports without ending the test, so that up to three examples are printed; comparing
            // them often shows what they have in common.
            ADD_FAILURE() << "document [" << html << "]\nruns:\n"
                          << fromString << "characters:\n"
                          << fromStream;
        }
    }
}

TEST(ParserTest, CapturedAttributeNamesAreKeptAsWrittenBeyondSharedNames) {
    // The anchor captures every attribute; each name stays as written, also
    // when the same name comes in another case.
    std::string html = "<A";
    // Name and value carry the same number, " n12=12" for example, so a pair can be checked below
    // without knowing its position. The position is not the number: in byte order "n10" comes
    // before "n2".
    for (int i = 0; i < 70; ++i) html += " n" + std::to_string(i) + "=" + std::to_string(i);
    html += "><A N5=x n5=y n69=z>";
    const auto events = readAll(html.c_str(), int(html.size()));
    ASSERT_GE(events.size(), 2u);
    const TagEvent& first = tag(events, 0);
    ASSERT_EQ(first.attributeCount(), 70);
    std::set<std::string> seen;
    for (int i = 0; i < first.attributeCount(); ++i) {
        const std::string name = str(first.attributeAt(i)->name);
        EXPECT_EQ("n" + str(first.attributeAt(i)->value), name);
        seen.insert(name);
    }
    // The count of 70 alone would not show a name that came twice in place of another; the set
    // does.
    EXPECT_EQ(seen.size(), 70u);
    const TagEvent& second = tag(events, 1);
    ASSERT_EQ(second.attributeCount(), 3);
    // Capital letters sort before small ones in byte order, so "N5" comes first. It has its own
    // entry beside "n5", although the first tag already used "n5" in small letters.
    EXPECT_EQ(str(second.attributeAt(0)->name) + "=" + str(second.attributeAt(0)->value), "N5=x");
    EXPECT_EQ(str(second.attributeAt(1)->name) + "=" + str(second.attributeAt(1)->value), "n5=y");
    EXPECT_EQ(str(second.attributeAt(2)->name) + "=" + str(second.attributeAt(2)->value), "n69=z");
}

// The texts of an event point into the document and into blocks the parser
// shares among events: they stay valid while the event lives, after the
// parser and the document are gone and across many blocks.
TEST(ParserTest, KeptEventsOutliveTheParserAndTheDocument) {
    std::string html;
    for (int i = 0; i < 4000; ++i) {
        const std::string n = std::to_string(i);
        // The line break inside the value is removed on capture, so "l0\nx" in the document
        // becomes "l0x". The value can then not be a plain view of the document's bytes and has to
        // be stored elsewhere, which brings the parser's blocks into play. 4000 such links fill
        // many of them.
        html += "<A HREF='l" + n + "\nx' class=c" + n + ">w " + n + "</A><!-- " + n + " -->\r\n";
    }
    Parser reader(&table());
    reader.setInput(rs(html));
    std::string atOnce;
    while (ParserEvent* event = reader.getNextEvent()) {
        // In this first pass every event is rendered before the next one is fetched and then
        // deleted. The result is what the events say when nothing has yet been moved on or freed,
        // and the kept events are measured against it.
        atOnce += render(*event);
        delete event;
    }
    std::vector<std::unique_ptr<ParserEvent>> kept;
    {
        // Parser and document are held by pointer so that both can be destroyed before the events
        // are looked at: the document before the first event is read, the parser at the end of
        // this block.
        auto parser = std::make_unique<Parser>(&table());
        auto document = std::make_unique<RString>(rs(html));
        parser->setInput(*document);
        // From here on the parser has to rely on its own hold on the text, taken in setInput.
        document.reset();
        while (ParserEvent* event = parser->getNextEvent()) kept.emplace_back(event);
    }
    EXPECT_EQ(kept.size(), 3u * 4000 + 1);  // start, end, comment; the end mark
    EXPECT_EQ(render(kept), atOnce);
    // A copy of an event holds what its views point into as well.
    const TagEvent copy(tag(kept, 0));
    // Destroys the originals, so the checks that follow can only succeed if the copy itself keeps
    // the shared text alive.
    kept.clear();
    EXPECT_EQ(str(copy.name), "A");
    EXPECT_EQ(str(copy.attributeAt(0)->value), "l0x");
}

// Tag names are looked up among the rows of their first byte; a name begins
// with a letter, and runs from "A" to "Z_" after upper-casing.
TEST(ParserTest, TagNamesAreFoundAtBothEndsOfTheTableAndAfterATableChange) {
    // Declared before the rows because they are given its address; locals are destroyed in reverse
    // order, so it outlives them. The parser comes after both for the same reason.
    AttrInfoArray noAttributes;
    TagInfoArray rows;
    for (const char* name : {"A", "A#X", "A.A", "A1", "AB", "Z", "ZZ", "Z_"})
        rows.add(name, &noAttributes, 5, 0, false);
    Parser parser(&table());
    // Reads each document with the same parser, so a table set between two calls is the one the
    // next call uses. The names are copied into the result before the event is freed at the end of
    // each pass.
    const auto names = [&parser](const char* html) {
        parser.setInput(html);
        std::string out;
        for (int guard = 0; guard < 100; ++guard) {
            std::unique_ptr<ParserEvent> event(parser.getNextEvent());
            if (event == nullptr) break;
            out += str(static_cast<const TagEvent&>(*event).name) + " ";
        }
        return out;
    };
    EXPECT_EQ(names("<ZZ><a>"), "IGNORED A IGNORED ");
    parser.setTagTable(&rows);
    // The rows stand in byte order, '#' before '.', digits, letters and '_', with a short name
    // before the longer ones it begins. The eight tags ask for each row once, in small letters,
    // and the last IGNORED is the end mark.
    EXPECT_EQ(names("<a#x><a.a><a1><a><ab><z><zz><z_>"), "A#X A.A A1 A AB Z ZZ Z_ IGNORED ");
    // Names that fall just beside the rows must not match: "AA" lies between "A1" and "AB", "A#"
    // is only the beginning of "A#X", "ZZZ" and "Z__" run past a row, and "Y" has no row with its
    // first byte. Seven tags and the end mark make eight IGNORED.
    EXPECT_EQ(names("<AA><Y><ZZZ><A#><A0><Z__><A.>"),
              "IGNORED IGNORED IGNORED IGNORED IGNORED IGNORED IGNORED IGNORED ");
    // Going back must also undo whatever was prepared for the other table: "ZZ", which was just
    // found, is unknown again.
    parser.setTagTable(&table());
    EXPECT_EQ(names("<ZZ><a>"), "IGNORED A IGNORED ");
}

}  // namespace

namespace {

// An attribute written twice whose two values do not fit in one text block:
// the event keeps the smaller value and its name, both readable after the
// parser has moved on to other blocks (the sanitizers check every read).
TEST(ParserTest, AnAttributeWrittenTwiceAcrossTextBlocksKeepsTheSmallerValue) {
    const std::string longHref(65536, 'a');
    const std::string longTitle(70000, 'z');
    // Smaller means first in byte order, not shorter: the long run of 'a' beats "b.html", while
    // the single "a" beats the long run of 'z'. Each pair comes in both orders, so the value to
    // keep is once the one already stored and once the one that arrives later.
    struct Case {
        std::string html;
        const char* name;
        std::string value;
    } cases[] = {
        {"<a href=\"b.html\" href=\"" + longHref + ".html\">x</a>", "href", longHref + ".html"},
        {"<a href=\"" + longHref + ".html\" href=\"b.html\">x</a>", "href", longHref + ".html"},
        {"<a title=\"" + longTitle + "\" title=\"a\">x</a>", "title", "a"},
        {"<a title=\"a\" title=\"" + longTitle + "\">x</a>", "title", "a"},
    };
    for (const Case& c : cases) {
        // Only the first 30 characters are traced, as the documents are far longer than 64K.
        SCOPED_TRACE(c.html.substr(0, 30));
        // More text after the tag moves the parser on to new blocks.
        const std::string html = c.html + std::string(3 * 65536, 'y') + "<b>";
        const auto events = readAll(html.c_str(), int(html.size()));
        ASSERT_GE(events.size(), 1u);
        const TagEvent& a = tag(events, 0);
        // The second writing must replace or lose to the first, not add another entry.
        ASSERT_EQ(a.attributeCount(), 1);
        EXPECT_EQ(str(a.attributeAt(0)->name), c.name);
        EXPECT_EQ(str(a.attributeAt(0)->value), c.value);
    }
}

// Of many attributes of one tag, each name once in byte order, the smaller
// value of a name written twice.
TEST(ParserTest, ManyCapturedAttributesAreSortedWithTheSmallerValueOfEach) {
    std::string html = "<a";
    // The names are written from n2999 down to n0, against the order expected in the result. Each
    // is written twice, with a value beginning with 'v' and then with "w"; the 'v' is smaller, so
    // it has to stay.
    for (int i = 2999; i >= 0; --i)
        html += " n" + std::to_string(i) + "=\"v" + std::to_string(i % 7) + "\" n" +
                std::to_string(i) + "=\"w\"";
    html += ">";
    const auto events = readAll(html.c_str(), int(html.size()));
    const TagEvent& a = tag(events, 0);
    // 6000 attributes are written and half of them remain, one for each name.
    ASSERT_EQ(a.attributeCount(), 3000);
    for (int i = 1; i < a.attributeCount(); ++i)
        EXPECT_LT(str(a.attributeAt(i - 1)->name), str(a.attributeAt(i)->name));
    EXPECT_EQ(str(a.attributeAt(0)->name), "n0");
    EXPECT_EQ(str(a.attributeAt(0)->value), "v0");
    EXPECT_EQ(str(a.attributeAt(1)->name), "n1");
    // In byte order n1 follows n0 directly and n10 comes next, so index and number agree only at
    // the start. The value is the number modulo 7, here 1.
    EXPECT_EQ(str(a.attributeAt(1)->value), "v1");
}

// The TITLE's text as a browser's document title reads it.
TEST(ParserTest, TheTitleIsDecodedAndItsBlanksCollapsed) {
    // References are decoded before blanks are collapsed: "a&#32;&#32;b" first becomes an 'a' and
    // a 'b' with two blanks between them, then "a b". A no-break space from "&nbsp;" does not
    // count as a blank and stays at the end as C2 A0. With no charset declared, the decoded
    // characters are in UTF-8.
    struct Case {
        const char* html;
        const char* title;
    } cases[] = {
        {"<TITLE> A &amp; B  &#233;\t&eacute; </TITLE>", "A & B \xc3\xa9 \xc3\xa9"},
        {"<TITLE>String (Java SE 17 &amp; JDK 17)</TITLE>", "String (Java SE 17 & JDK 17)"},
        {"<TITLE>a &#8212; b</TITLE>", "a \xe2\x80\x94 b"},
        {"<TITLE>\r\n\f a\n\nb \f</TITLE>", "a b"},
        {"<TITLE>a&#32;&#32;b&nbsp;</TITLE>", "a b\xc2\xa0"},
        {"<TITLE>  </TITLE>", ""},
        {"<TITLE>T</TITLE>", "T"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.html);
        const auto events = readAll(c.html);
        const TagEvent& title = tag(events, 0);
        // A title of nothing but blanks still gets its attribute, with an empty value, so a reader
        // can count on finding it for each title tested here.
        ASSERT_EQ(title.attributeCount(), 1);
        EXPECT_EQ(str(title.attributeAt(0)->value), c.title);
        // The raw text keeps the references as written.
        EXPECT_EQ(str(title.text), c.html);
    }
}

}  // namespace
