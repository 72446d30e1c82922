/*
 * Feeds whole HTML pages to the parser and compares what it leaves behind: the body text, the
 * anchors taken out of it, the slots filled from the head, and the errors and warnings filed. Most
 * checks run through a Collector, whose base address is set on construction because relative links
 * are resolved against it while the page is read. A large table covers body and anchors together,
 * since anchor positions are offsets into the body that remains. Smaller tests cover where the
 * body begins, how BASE moves the base, how a link address is cleaned and what a bad address does.
 * Reasons are recorded in one process-wide handler, so they are cleared before and after each
 * recorded parse.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "anchorlist.h"
#include "common/errorhandler/universalerrorhandler.h"
#include "common/server/htmltageventhandler.h"
#include "common/server/htmltagtable.h"
#include "common/server/newhtmlparser.h"
#include "support/bytes.h"

namespace {

// The parser as the document insertion uses it, minus the storing.
class Collector : public NewHTMLParser {
  public:
    Collector() { EXPECT_TRUE(setBase("http://www.example.org/dir/page.html")); }
    // Only counts the call and reports success, so a failing parse in these tests comes from the
    // parser itself and not from this hook.
    bool complete() override {
        ++completions;
        return true;
    }
    // One line per anchor.
    std::string anchorList() const { return ::anchorList(anchors_); }
    // Nothing in this class sets it back to 0, so a test that expects 1 needs a parser that has
    // read one page only.
    int completions = 0;
};

// One page with both of its results. Each anchor in the expected list ends with "|", and its
// positions are a start and an exclusive end in the remaining body: in "xlinky</BODY>" the word
// "link" is [1,5]. An inline anchor has equal positions directly behind the name of its kept tag:
// in "ab<IMG WIDTH=5>c" that is 2 for "ab" plus 4 for "<IMG", so [6,6].
struct AnchorCase {
    const char* label;
    // Passed on as a C string, so a page in the table cannot contain a NUL byte.
    const char* html;
    // Holds everything that stays as text, which can include comments and scripts from the head,
    // and links that were not turned into anchors.
    const char* body;
    // Empty when the page yields no anchor. Bytes are counted, not characters, and each attribute
    // line ends with a line break before the closing "|".
    const char* anchors;
};

// When adding a row, count positions in the expected body, not in the page. In the row with
// comments and a script in the head, the kept text up to and including "</P>" is 65 bytes and "y"
// one more, so the link on "b" is [66,67], while the LINK from that head stays at [0,0]. When one
// end tag closes several A elements, the latest opened is listed first: [1,2] comes before [0,2].
const AnchorCase kAnchorCases[] = {
    {"an A element leaves the body, its text spans the anchor, TARGET goes with the link",
     "<BODY>x<A HREF=\"a.html\" TARGET=\"_top\">link</A>y</BODY>", "xlinky</BODY>",
     "src http://www.example.org/dir/a.html type= [1,5] attrs=HtmlAttr=TARGET=_top\n|"},
    {"a link to another server stays HTML", "<BODY><A HREF=\"http://other.org/x\">t</A></BODY>",
     "<A HREF=\"http://other.org/x\">t</A></BODY>", ""},
    {"a link within the page stays HTML", "<A HREF=\"#part\">t</A>", "<A HREF=\"#part\">t</A>", ""},
    {"an annotation to another server becomes an anchor",
     "<A REL=\"Annotation\" HREF=\"http://other.org/x\">t</A>", "t",
     "src http://other.org/x type=Annotation [0,1]|"},
    {"NAME and HREF: the destination comes first, both span the text",
     "p<A NAME=\"n;id=1a2b\" HREF=\"a.html\">t</A>", "pt",
     "dest n [1,2] id=0x00001a2b|src http://www.example.org/dir/a.html type= [1,2]|"},
    {"a destination name that begins with a semicolon has no name", "<A NAME=\";;id=7\">t</A>", "t",
     "dest  [0,1] id=0x00000007|"},
    {"unclosed A elements all end at the next end tag", "<A HREF=a>x<A HREF=b>y</A>z", "xyz",
     "src http://www.example.org/dir/b type= [1,2]|src http://www.example.org/dir/a type= [0,2]|"},
    {"IMG: the kept tag follows the anchor position, other attributes stay",
     "<BODY>ab<IMG SRC=\"i.gif\" USEMAP=\"#m\" WIDTH=5>c", "ab<IMG WIDTH=5>c",
     "src http://www.example.org/dir/i.gif type=intag [6,6] attrs=TagAttr=SRC\n|"
     "src http://www.example.org/dir/page.html#m type=intag [6,6] attrs=TagAttr=USEMAP\n|"},
    {"an image map's AREA keeps its TARGET in the tag and in the link lines",
     "<MAP NAME=\"m\"><AREA HREF=\"a.html\" TARGET=\"_top\" SHAPE=rect></MAP>",
     "<MAP NAME=\"m\"><AREA TARGET=\"_top\" SHAPE=rect></MAP>",
     "src http://www.example.org/dir/a.html type=intag [19,19] attrs=HtmlAttr=TARGET=_top\n"
     "TagAttr=HREF\n|"},
    {"BODY: background link at 0, the tag and the text before it leave the body",
     "<HTML>\n<BODY BGCOLOR=\"#fff\" BACKGROUND=\"bg.gif\">x", "x",
     "src http://www.example.org/dir/bg.gif type=background [0,0]|"},
    {"frames: the frameset stays, FRAME links are inline anchors",
     "<HTML><HEAD><TITLE>T</TITLE></HEAD><FRAMESET COLS=\"50%,50%\"><FRAME "
     "SRC=\"a.html\"><NOFRAMES>no<BODY>b</BODY></NOFRAMES></FRAMESET></HTML>",
     "<FRAMESET COLS=\"50%,50%\"><FRAME><NOFRAMES>no<BODY>b</BODY></NOFRAMES></FRAMESET></HTML>",
     "src http://www.example.org/dir/a.html type=intag [31,31] attrs=TagAttr=SRC\n|"},
    {"head tags after the body began are copied like unknown tags, but LINK, a document link "
     "wherever it stands, leaves the body where its anchor stands",
     "<BODY>a<META NAME=x CONTENT=y><TITLE>t</TITLE><BASE HREF=\"http://b.org/\"><LINK "
     "HREF=s.css><HEAD>",
     "a<META><TITLE>t</TITLE><BASE><HEAD>",
     "src http://www.example.org/dir/s.css type=htmllink [29,29]|"},
    {"LINK before the body is a document link at 0", "<HEAD><LINK REL=style HREF=s.css></HEAD>", "",
     "src http://www.example.org/dir/s.css type=htmllink [0,0] attrs=HtmlAttr=REL=style\n|"},
    {"line breaks that open the body fold into one", "<HTML>\r\n<BODY>\r\n\n\r<P>x", "\r\n<P>x",
     ""},
    {"the end mark brings the last text", "<BODY>a<B>b", "a<B>b", ""},
    {"an A in the head ends it and begins the body: a BASE after it is text",
     "<HEAD><A HREF=\"a.html\">t<BASE HREF=\"http://www.example.org/b/\"></A>"
     "<A HREF=\"c.html\">u</A></HEAD>",
     "t<BASE>u</HEAD>",
     "src http://www.example.org/dir/a.html type= [0,7]|"
     "src http://www.example.org/dir/c.html type= [7,8]|"},
    {"a page that never closes its HEAD and has no BODY: a P begins the body",
     "<html><head><title>T</title>\n<p>Text <a href=\"b.html\">b</a></p></html>",
     "\n<p>Text b</p></html>", "src http://www.example.org/dir/b.html type= [9,10]|"},
    {"an unlisted tag begins the body as a P does",
     "<head><title>T</title><foo>x</foo><a href=\"b.html\">b</a>", "<foo>x</foo>b",
     "src http://www.example.org/dir/b.html type= [12,13]|"},
    {"text in the head begins the body: a META after it is text",
     "<HEAD><TITLE>T</TITLE>Hello <META NAME=a CONTENT=b><A HREF=b.html>b</A>", "Hello <META>b",
     "src http://www.example.org/dir/b.html type= [12,13]|"},
    {"the head's own elements, blanks, comments and end tags keep the head",
     "<HEAD>\n<TITLE>T</TITLE>\n<META NAME=a CONTENT=b>\n<!-- <p> -->"
     "<SCRIPT>if (a<b) x</SCRIPT><NOSCRIPT><LINK HREF=s.css></NOSCRIPT></P>\n<BASE HREF=\"x/\">"
     "</HEAD>\n<BODY>y<A HREF=b.html>b</A>",
     "\n<!-- <p> --><SCRIPT>if (a<b) x</SCRIPT><NOSCRIPT></NOSCRIPT></P>yb",
     "src http://www.example.org/dir/s.css type=htmllink [0,0]|"
     "src http://www.example.org/dir/x/b.html type= [66,67]|"},
    {"what follows a '<' in the TITLE up to its end tag keeps the head",
     "<HTML><HEAD><TITLE><STRONG>s</STRONG></title>\n<LINK REL=made HREF=\"a.html\"></HEAD>"
     "<BODY>x",
     "s</STRONG>x",
     "src http://www.example.org/dir/a.html type=htmllink [0,0] attrs=HtmlAttr=REL=made\n|"},
    {"a TITLE never ended keeps the head to the end", "<HEAD><TITLE><B>t</B> <A HREF=b.html>b</A>",
     "t</B> b", "src http://www.example.org/dir/b.html type= [6,7]|"},
    {"text before the HEAD (a byte order mark) leaves the head to come as it was",
     "\xef\xbb\xbf<HTML><HEAD><TITLE>T</TITLE><LINK HREF=s.css></HEAD><BODY>x", "x",
     "src http://www.example.org/dir/s.css type=htmllink [0,0]|"},
    {"a LINK in the body is a document link where it stands",
     "<BODY><P>x</P>\n<LINK REL=\"stylesheet\" HREF=\"late.css\">\n</BODY>", "<P>x</P>\n\n</BODY>",
     "src http://www.example.org/dir/late.css type=htmllink [9,9] "
     "attrs=HtmlAttr=REL=stylesheet\n|"},
    {"the first BASE with an HREF is the base",
     "<HEAD><BASE TARGET=t><BASE HREF=\"sub/\"><BASE HREF=\"other/\"></HEAD><A HREF=b.html>b</A>",
     "b", "src http://www.example.org/dir/sub/b.html type= [0,1]|"},
    {"an SVG link written XLINK:HREF is a link; beside an HREF, the HREF is",
     "<BODY><svg><a xlink:href=\"h.html\" title=x><text>h</text></a>"
     "<a href=\"i.html\" xlink:href=\"j.html\">i</a></svg>",
     "<svg><text>h</text>i</svg>",
     "src http://www.example.org/dir/h.html type= [5,19] attrs=HtmlAttr=title=x\n|"
     "src http://www.example.org/dir/i.html type= [19,20]|"},
    {"an SVG link to another server stays as written",
     "<BODY><svg><a xlink:href=\"http://other.org/x\">o</a></svg>",
     "<svg><a xlink:href=\"http://other.org/x\">o</A></svg>", ""},
    {"addresses as a browser reads them: controls and blanks at the ends go, tabs and line "
     "ends inside go, a backslash in a relative or http path is a slash, a host in capitals is "
     "this server",
     "<BODY><A HREF=\" \x01\tsu\tb\\c.html\x0c \">c</A><IMG SRC=\"\x1f i\\m.gif?a\\b#c\\d\">"
     "<A HREF=\"http://WWW.Example.ORG/d\\e.html\">d</A><A "
     "HREF=\"HTTP:\\\\www.example.org\\f.html\">f</A>",
     "c<IMG>df",
     "src http://www.example.org/dir/sub/c.html type= [0,1]|"
     "src http://www.example.org/dir/i/m.gif?a\\b#c\\d type=intag [5,5] attrs=TagAttr=SRC\n|"
     "src http://WWW.Example.ORG/d/e.html type= [6,7]|"
     "src http://www.example.org/f.html type= [7,8]|"},
    // Read as a browser reads them.
    {"an XML declaration before the page is a comment, the head is read, the declaration is "
     "no part of the text",
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html><html><head><title>T</title>"
     "<link rel=\"stylesheet\" href=\"s.css\"></head><body>x</body></html>",
     "x</body></html>",
     "src http://www.example.org/dir/s.css type=htmllink [0,0] attrs=HtmlAttr=rel=stylesheet\n|"},
    {"references in an address are decoded before it is read",
     "<BODY><A HREF=\"b&#46;html\">1</A><A HREF=\"&#x64;.html\">2</A>"
     "<A HREF=\"c.html?x=1&amp;y=2\">3</A><A HREF=\"git-web&#45;&#45;browse.html\">4</A>"
     "<A HREF=\"e&eacute;.html\">5</A>",
     "12345",
     "src http://www.example.org/dir/b.html type= [0,1]|"
     "src http://www.example.org/dir/d.html type= [1,2]|"
     "src http://www.example.org/dir/c.html?x=1&y=2 type= [2,3]|"
     "src http://www.example.org/dir/git-web--browse.html type= [3,4]|"
     // The same as the character written as it is.
     "src http://www.example.org/dir/e\xc3\xa9.html type= [4,5]|"},
    {"a reference in a link that stays HTML stays as written in the text",
     "<BODY><A HREF=\"#sec&#64;1\">s</A>", "<A HREF=\"#sec&#64;1\">s</A>", ""},
    {"a raw '<' before an end tag leaves the end tag whole",
     "<BODY><A HREF=\"#x\"><</A> <A HREF=\"#y\"><=</A>",
     "<A HREF=\"#x\"><</A> <A HREF=\"#y\"><=</A>", ""},
    {"a raw '<' in text is text, the link after it closes", "<BODY>a < b <A HREF=\"b.html\">b</A>c",
     "a < b bc", "src http://www.example.org/dir/b.html type= [6,7]|"},
    {"markup inside TEXTAREA, IFRAME, NOEMBED and TEMPLATE is text",
     "<BODY><TEXTAREA><A HREF=\"t.html\">t</A></TEXTAREA><IFRAME><A HREF=\"i.html\">i</A></IFRAME>"
     "<NOEMBED><A HREF=\"n.html\">n</A></NOEMBED><TEMPLATE><A HREF=\"p.html\">p</A></TEMPLATE>",
     "<TEXTAREA><A HREF=\"t.html\">t</A></TEXTAREA><IFRAME><A HREF=\"i.html\">i</A></IFRAME>"
     "<NOEMBED><A HREF=\"n.html\">n</A></NOEMBED><TEMPLATE><A HREF=\"p.html\">p</A></TEMPLATE>",
     ""},
    {"a page ending in a blank ends as written", "<BODY><A HREF=\"b.html\">b</A> ", "b ",
     "src http://www.example.org/dir/b.html type= [0,1]|"},
    {"a page ending in '<' ends as written", "<BODY>a<", "a<", ""},
    {"'<!-->' ends at its own '>': the link after it is read",
     "<BODY><!-->x<A HREF=\"b.html\">b</A><!-- y -> <A HREF=\"c.html\">c</A>", "<!-->xb<!-- y -> c",
     "src http://www.example.org/dir/b.html type= [6,7]|"
     "src http://www.example.org/dir/c.html type= [17,18]|"},
    {"a quote left open to the end drops the tag and keeps the page",
     "<BODY><A HREF=\"b.html\">b</A> and <A HREF=\"c.html>c", "b and ",
     "src http://www.example.org/dir/b.html type= [0,1]|"},
};

// Rows are independent, because each gets a parser of its own; their order in the table carries no
// meaning.
TEST(NewHTMLParserTest, BodiesAndAnchors) {
    for (const AnchorCase& c : kAnchorCases) {
        SCOPED_TRACE(c.label);
        Collector parser;
        // A page that fails to parse ends the test here, so the rows after it are not run. The
        // comparisons below only record a failure and go on.
        ASSERT_TRUE(parser.parse(c.html));
        // The completion hook has to run exactly once per page, also for pages that end inside an
        // open quote or an unclosed element.
        EXPECT_EQ(parser.completions, 1);
        EXPECT_EQ(str(parser.body()), c.body);
        EXPECT_EQ(parser.anchorList(), c.anchors);
        // The copy is an array the caller owns and must release with delete[]. The check before
        // the release is an EXPECT, so a mismatch does not skip it.
        char* copy = parser.bodyCopy();
        EXPECT_STREQ(copy, c.body);
        delete[] copy;
    }
}

// One page fills the slots that are kept apart from the body, then reset has to empty the parser
// again.
TEST(NewHTMLParserTest, DocumentSlots) {
    Collector parser;
    // The title holds a tab and a line break, one META has no CONTENT, and the BODY attributes are
    // given out of alphabetical order; each of these shows up in an expectation below.
    ASSERT_TRUE(parser.parse(
        "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\">\n<HTML><HEAD><TITLE>a\tb\nc"
        "</TITLE><META NAME=\"author\" CONTENT=\"me\"><META HTTP-EQUIV=\"refresh\" CONTENT=\"5\">"
        "<META NAME=\"empty\"><BASE TARGET=\"main\"></HEAD><BODY TEXT=black BGCOLOR=white>x"));
    // The tab and the line break each become one blank, which keeps the title on a single line.
    EXPECT_EQ(str(parser.title_), "a b c");
    // Each entry begins with a line break instead of ending with one. A NAME is written as it is,
    // an HTTP-EQUIV gets the prefix "HTTPEquiv=", and the META without CONTENT adds no entry.
    EXPECT_EQ(str(parser.meta_), "\nauthor=me\nHTTPEquiv=refresh=5");
    // Only the quoted identifier is kept text; the captured HTML is not.
    EXPECT_EQ(str(parser.doctype_), "-//W3C//DTD 4.01//EN");
    // A BASE that has a TARGET but no HREF still fills this slot.
    EXPECT_EQ(str(parser.target_), "main");
    // The page writes TEXT before BGCOLOR and the slot lists BGCOLOR first, so the expected string
    // must not follow the order of the page.
    EXPECT_EQ(str(parser.bodyAttrs_), "Body=BGCOLOR=white\nBody=TEXT=black\n");
    EXPECT_EQ(str(parser.body()), "x");
    EXPECT_TRUE(parser.inBody_);
    // The value is 1 once the body has begun and goes back to 0 with the reset below.
    EXPECT_EQ(parser.state_, 1);

    parser.reset();
    EXPECT_TRUE(parser.title_.isEmpty() && parser.meta_.isEmpty() && parser.body().isEmpty());
    EXPECT_EQ(parser.anchors().count(), 0);
    EXPECT_EQ(parser.state_, 0);
}

// Bytes from 0 to 0x20 are cut from both ends, tabs and line ends are removed inside as well, and
// a backslash becomes a slash only in the path. In "sub\c.html?x\y#z\w" just the first one
// changes, since the others stand after "?". The change applies to relative, http, https and file
// addresses, while "mailto:" and "ordale:" keep theirs. "1http:" begins with a digit, so it is no
// scheme and is read as a relative path.
TEST(HTMLTagEventHandlerTest, LinkAddressesAsABrowserReadsThem) {
    using namespace std::string_literals;
    // Some literals are split after a hex escape because the escape takes in every hex digit that
    // follows: "\x21a" would be read as one number and not as "!" and "a".
    const struct {
        // A std::string and not a C string, because one row has NUL bytes at both ends; its "s"
        // suffix keeps the full length.
        std::string written;
        std::string read;
    } cases[] = {
        {"a.html", "a.html"},
        {"", ""},
        {" \x01\x1f\x20", ""},
        {"\0a.html\0"s, "a.html"},
        {"\x21"
         "a.html",
         "!a.html"},
        {" a b.html\x0c", "a b.html"},
        {"a\tb\nc\rd.html", "abcd.html"},
        {"\x7f"
         "a.html\x7f",
         "\x7f"
         "a.html\x7f"},
        {"\xc2\xa0"
         "a.html",
         "\xc2\xa0"
         "a.html"},
        {"sub\\c.html?x\\y#z\\w", "sub/c.html?x\\y#z\\w"},
        {"a#b\\c?d", "a#b\\c?d"},
        {"HTTP:\\\\h\\p", "HTTP://h/p"},
        {"https://h\\p", "https://h/p"},
        {"file:\\x", "file:/x"},
        {"mailto:a\\b@h", "mailto:a\\b@h"},
        {"ordale:\\x", "ordale:\\x"},
        {"1http:\\x", "1http:/x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        EXPECT_EQ(str(linkAddress(c.written)), c.read);
    }
}

// A charset attribute is stored in the same form as an HTTP-EQUIV Content-Type, so a reader of the
// slot finds both declarations in one notation.
TEST(NewHTMLParserTest, MetaCharsetIsKeptAsTheContentTypeItStandsFor) {
    Collector parser;
    ASSERT_TRUE(parser.parse(
        "<HEAD><meta charset=\"iso-8859-1\"><META HTTP-EQUIV=\"Content-Type\" "
        "CONTENT=\"text/html; charset=utf-8\"><META NAME=a CONTENT=b CHARSET=x></HEAD><BODY>y"));
    // Entries stay in page order and a later declaration does not replace an earlier one. The
    // third META has both a NAME and a CHARSET and so gives two entries, the named one first.
    EXPECT_EQ(str(parser.meta_),
              "\nHTTPEquiv=Content-Type=text/html; charset=iso-8859-1"
              "\nHTTPEquiv=Content-Type=text/html; charset=utf-8"
              "\na=b\nHTTPEquiv=Content-Type=text/html; charset=x");
    // In the body a META is text, its encoding no declaration of the page.
    Collector late;
    ASSERT_TRUE(late.parse("<BODY>y<meta charset=\"utf-8\">"));
    EXPECT_EQ(str(late.meta_), "");
    // The tag stays in the text with its name in the case it was written in, but without its
    // attributes.
    EXPECT_EQ(str(late.body()), "y<meta>");
}

// Tells apart the two ways text can remain: as part of a body that has begun, or as head text in
// front of one.
TEST(NewHTMLParserTest, WhereTheBodyBegins) {
    // A head alone, and a head whose only text is blanks, begin no body.
    for (const char* html :
         {"<HTML><HEAD><TITLE>T</TITLE></HEAD></HTML>", "<HEAD><TITLE>T</TITLE>\n \t\n", ""}) {
        SCOPED_TRACE(html);
        Collector parser;
        ASSERT_TRUE(parser.parse(html));
        // Neither the end tag of the head nor that of the page counts as a beginning, and the
        // empty page has none either.
        EXPECT_FALSE(parser.inBody_);
    }
    // Text after the head begins the body, with nothing else.
    Collector parser;
    ASSERT_TRUE(parser.parse("<HEAD><TITLE>T</TITLE>\nHello"));
    EXPECT_TRUE(parser.inBody_);
    // The line break alone would not begin the body. The "H" does, and the break in front of it is
    // kept as part of that body.
    EXPECT_EQ(str(parser.body()), "\nHello");
    EXPECT_EQ(parser.bodyoffs_, 0);
    // So does a tag that cannot stand in a head, and what follows it is
    // body, not head counted in the body offset.
    for (const char* html :
         {"<html><head><title>T</title>\n<p>Text</p></html>",
          "<head><meta name=a content=b><title>T</title><foo>x</foo>",
          "<HEAD><TITLE>T</TITLE><A HREF=b.html>b</A>", "<HEAD><TITLE>T</TITLE><IMG SRC=i.gif>"}) {
        SCOPED_TRACE(html);
        Collector begun;
        ASSERT_TRUE(begun.parse(html));
        EXPECT_TRUE(begun.inBody_);
        // An offset of 0 means that no head text lies in front of the body. The line break before
        // the P in the first page is body too, or the offset would be 1.
        EXPECT_EQ(begun.bodyoffs_, 0);
        EXPECT_EQ(begun.state_, 1);
    }
}

// Comments and scripts in the head are kept as text without beginning the body, so the body text
// can be non-empty while inBody_ is still false.
TEST(NewHTMLParserTest, HeadTextCountsInTheBodyOffset) {
    Collector parser;
    ASSERT_TRUE(parser.parse("<HEAD><!-- c --><SCRIPT>s</SCRIPT></HEAD>"));
    EXPECT_FALSE(parser.inBody_);
    EXPECT_EQ(str(parser.body()), "<!-- c --><SCRIPT>s</SCRIPT>");
    // Here all of the kept text is head text: 10 bytes of comment, 8 for "<SCRIPT>", 1 for "s" and
    // 9 for "</SCRIPT>", so the offset, the total and the length are all 28.
    EXPECT_EQ(parser.bodyoffs_, parser.body().length());
    EXPECT_EQ(parser.total_, parser.body().length());
    // A parser that has read nothing gives an empty string and not a null pointer. The temporary
    // parser is gone after this statement, so the copy must not point into it.
    char* copy = Collector().bodyCopy();
    EXPECT_EQ(copy[0], '\0');
    delete[] copy;
}

// The base moves while the page is read, so it affects the links that follow the BASE tag.
TEST(NewHTMLParserTest, BaseHrefMovesTheBase) {
    Collector parser;
    // The new base also changes which server counts as the page's own: the link now leads to b.org
    // and still becomes an anchor instead of staying in the text.
    ASSERT_TRUE(parser.parse("<BASE HREF=\"http://b.org/x/\"><A HREF=\"y.html\">t</A>"));
    EXPECT_EQ(parser.anchorList(), "src http://b.org/x/y.html type= [0,1]|");

    // A local file base stands for the local root.
    Collector local;
    // Has to be set before the parse, because the BASE tag is handled during it. The path in
    // "file:/home/me/" is dropped; the host comes from the constructor's base and the folder from
    // "root/sub/".
    local.setLocalFileBase(true, "root/sub/");
    ASSERT_TRUE(local.parse("<BASE HREF=\"file:/home/me/\"><A HREF=\"y.html\">t</A>"));
    EXPECT_EQ(local.anchorList(), "src http://www.example.org/root/sub/y.html type= [0,1]|");
    Collector bare;
    // With an empty root the links start at the top of the server; the "dir/" of the page's own
    // address is not used either.
    bare.setLocalFileBase(true, "");
    ASSERT_TRUE(bare.parse("<BASE HREF=\"file:x\"><A HREF=\"y.html\">t</A>"));
    EXPECT_EQ(bare.anchorList(), "src http://www.example.org/y.html type= [0,1]|");
}

// The reasons filed while parsing html; the result of parse in ok.
std::vector<std::string> reasonsOf(Collector& parser, const char* html, bool& ok) {
    // The handler is a single shared object, so anything filed earlier in the process would
    // otherwise mix with the reasons of this page.
    UniversalErrorHandler& recorder = UniversalErrorHandler::instance();
    // Both switches stay on after the function returns; only the recorded entries are cleared.
    recorder.keepWarnings = true;
    recorder.keepErrors = true;
    recorder.clear();
    ok = parser.parse(html);
    std::vector<std::string> reasons;
    // Errors are listed before warnings whatever order they were filed in, so the expected lists
    // show order only within each kind. Entries of other sources are left out.
    for (const UniversalErrorEntry& e : recorder.errors)
        if (e.source() == 30000)
            reasons.push_back("error " + std::to_string(e.code()) + " " + str(e.quote()));
    // Only warnings are given with their line, as "@2"; the expected strings for errors end with
    // the quote.
    for (const UniversalErrorEntry& w : recorder.warnings)
        if (w.source() == 30000)
            reasons.push_back("warning " + std::to_string(w.code()) + " " + str(w.quote()) + " @" +
                              std::to_string(w.line()));
    // The texts have been copied into strings by now, so clearing does not affect the result, and
    // the next call starts empty.
    recorder.clear();
    return reasons;
}

// A bad BASE fails the whole parse, while a bad link costs only that link and leaves warnings.
TEST(NewHTMLParserTest, FailuresAndWarnings) {
    bool ok = false;
    {
        // A quote left open to the end: the tag is dropped, the page kept.
        Collector parser;
        EXPECT_EQ(reasonsOf(parser, "<BODY>\nkept <A HREF=\"open.html>x</A>", ok),
                  std::vector<std::string>{});
        EXPECT_TRUE(ok);
        EXPECT_EQ(parser.completions, 1);
        // The text is kept up to the "<" of the dropped tag, with the blank before it.
        EXPECT_EQ(str(parser.body()), "\nkept ");
        EXPECT_EQ(parser.anchors().count(), 0);
    }
    {
        Collector parser;
        // Every later relative link depends on the base, and the link after the bad BASE gives no
        // anchor.
        EXPECT_EQ(reasonsOf(parser, "<BASE HREF=\"http:g\"><A HREF=x>t</A>", ok),
                  std::vector<std::string>{"error 15 http:g"});
        EXPECT_FALSE(ok);
        EXPECT_EQ(parser.anchors().count(), 0);
    }
    {
        // A bad inline link is skipped with a warning, and one that names
        // its page; parsing goes on.
        Collector parser;
        EXPECT_EQ(reasonsOf(parser, "<BODY>\n<IMG SRC=\"http:g\">\n<IMG SRC=ok.gif>", ok),
                  (std::vector<std::string>{"warning 2 http:g @2",
                                            "warning 16 page dir/page.html, link http:g @0"}));
        EXPECT_TRUE(ok);
        // The one anchor belongs to ok.gif, which shows that the bad image did not end the
        // reading.
        EXPECT_EQ(parser.anchors().count(), 1);
    }
    {
        // A bad A link is named with its page at its tag, then left out with
        // warnings 12 and 13, both naming it; the flush goes on to the
        // records before it, which end here.
        Collector parser;
        EXPECT_EQ(reasonsOf(parser, "<A HREF=a>x<A REL=annotation HREF=\"http:g\">y</A>", ok),
                  (std::vector<std::string>{"warning 16 page dir/page.html, link http:g @0",
                                            "warning 12 http:g @0", "warning 13 http:g @0"}));
        EXPECT_TRUE(ok);
        // A elements wait here until an end tag gives them their end position. The bad one must
        // not remain, or a later flush would meet it again.
        EXPECT_EQ(parser.pending_.count(), 0);
        // With nothing waiting, a flush succeeds and adds no anchor; the list compared next still
        // has one entry.
        EXPECT_TRUE(parser.flushPending());
        // The good link spans both "x" and "y": the second link was left out, but its text stayed
        // in the body.
        EXPECT_EQ(parser.anchorList(), "src http://www.example.org/dir/a type= [0,2]|");
    }
    {
        Collector parser;
        // A refused address does not spoil the parser, which accepts a good one right afterwards.
        EXPECT_FALSE(parser.setBase("http:g"));
        EXPECT_TRUE(parser.setBase("http://c.org/"));
    }
}

// Builds the event by hand and calls the handler directly, since a parsed page could not bring
// line breaks this far.
TEST(HTMLTagEventHandlerTest, ExtraValuesBecomeOneLine) {
    // The tokenizer already drops line breaks from captured values; an event
    // made otherwise still gives one line per value.
    Collector parser;
    TagEvent event(0, "A", 1);
    event.kind = 3;
    // The attribute descriptions come from the shared tag table's entry for A, so the handler
    // treats HREF as the link and TITLE as an extra value, as it would for a parsed tag. The
    // result of the lookup is used at once, so the table must list A.
    event.attrInfos = HTMLTagTable::shared().find("A")->attrInfos;
    event.addAttribute(new TagEventAttribute("HREF", "a.html"));
    event.addAttribute(new TagEventAttribute("TITLE", "x\r\ny\rz\nw"));
    // The handler is given the address of the event, which therefore has to live as long as the
    // handler is used.
    HTMLTagEventHandler handler(&event, false);
    int position = 0;
    EXPECT_TRUE(handler.processAttrs(parser, position, 1));
    // "\r\n" becomes one blank and a lone "\r" or "\n" one each, so "x\r\ny\rz\nw" gives "x y z
    // w". A raw line break would split the value into a second attribute line.
    EXPECT_EQ(
        parser.anchorList(),
        "src http://www.example.org/dir/a.html type=src [0,0] attrs=HtmlAttr=TITLE=x y z w\n|");
}

// The page mixes text, a spanning link and an inline image, so a difference in how the stream is
// read would show in the text or in the positions.
TEST(NewHTMLParserTest, StreamInputGivesTheSameResult) {
    const char* html = "<BODY>x<A HREF=\"a.html\">link</A><IMG SRC=i.gif ALT=y>";
    Collector fromString;
    ASSERT_TRUE(fromString.parse(html));
    std::istringstream stream(html);
    Collector fromStream;
    ASSERT_TRUE(fromStream.parse(stream));
    // The string parse is the reference here; fixed expected texts are left to the table test.
    EXPECT_EQ(str(fromStream.body()), str(fromString.body()));
    EXPECT_EQ(fromStream.anchorList(), fromString.anchorList());
}

}  // namespace
