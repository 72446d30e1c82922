/*
 * Runs small HTML inputs through HTMLAnchorScanner and compares its messages, the text it leaves
 * and the anchors it collects. A subclass supplies the end() hook that flushes what is open, and a
 * capture object takes over the receivers of the shared parser message sink for the length of a
 * test. The capture is declared before the scanner, so it is in place for the scanner's first
 * message and outlives it. Anchors are compared as one string, where the brackets hold a start and
 * an exclusive end in the remaining text. The last test holds the scanner against NewHTMLParser.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "anchorlist.h"
#include "common/communication/messagesink.h"
#include "common/server/htmlanchorscanner.h"
#include "common/server/newhtmlparser.h"
#include "support/bytes.h"

namespace {

// Every line the scanner reports, prefixed with its channel.
class Reports : public MessageReceiver {
  public:
    explicit Reports(const char* channel) : channel_(channel) {}
    bool receive(const RString& message) override {
        (*lines_).push_back(std::string(channel_) + str(message));
        return true;
    }
    // Must be called before the first message, because receive() writes through lines_, which
    // starts as null.
    void into(std::vector<std::string>* lines) { lines_ = lines; }

  private:
    const char* channel_;
    std::vector<std::string>* lines_ = nullptr;
};

// The three receivers write into the same vector, which keeps the order of messages across
// channels. They point to that vector and the sink points to them, so a capture must stay where it
// was made and must not be copied.
class ReportCapture {
  public:
    ReportCapture() {
        error_.into(&lines);
        warning_.into(&lines);
        info_.into(&lines);
        MessageSink& sink = parserMessageSink();
        oldError_ = sink.setErrorReceiver(&error_);
        oldWarning_ = sink.setWarningReceiver(&warning_);
        oldInfo_ = sink.setInfoReceiver(&info_);
    }
    // The receivers die with this object, so the old ones must be back in the sink first.
    // Otherwise the next message would go to a destroyed receiver.
    ~ReportCapture() {
        MessageSink& sink = parserMessageSink();
        sink.setErrorReceiver(oldError_);
        sink.setWarningReceiver(oldWarning_);
        sink.setInfoReceiver(oldInfo_);
    }
    std::vector<std::string> lines;

  private:
    Reports error_{"E "};
    Reports warning_{"W "};
    Reports info_{"I "};
    MessageReceiver* oldError_ = nullptr;
    MessageReceiver* oldWarning_ = nullptr;
    MessageReceiver* oldInfo_ = nullptr;
};

// The owner the scanner expects: closes what is open when the input ends.
class Scanner : public HTMLAnchorScanner {
  public:
    // Relative links are resolved against this address: a.html becomes /dir/a.html on the same
    // host.
    explicit Scanner(const char* address = "http://www.example.org/dir/page.html") {
        init();
        EXPECT_TRUE(setBase(address));
    }
    // Called at several points of a parse, not just at the end of the input. Until ended() is true
    // it closes nothing and returns true; after that the result of flush() is passed on.
    bool end() override {
        ++finishCalls;
        return ended() ? flush() : true;
    }
    // The caller owns the array that takeText() returns, so it is copied and then released with
    // delete[].
    std::string takeAll() {
        char* joined = takeText();
        std::string out(joined);
        delete[] joined;
        return out;
    }
    std::string anchorList() const { return ::anchorList(anchors); }
    int finishCalls = 0;
};

// The reports are listed in the order they arrive, with the channel letter in front. The result is
// what parse() returns: in these cases false where an E line is expected and true otherwise.
struct ReportCase {
    const char* html;
    bool result;
    std::vector<std::string> reports;
};

// Every report of the frame and the tag handlers, exactly as written.
TEST(HTMLAnchorScannerTest, ReportTexts) {
    // The number in a report is the input line, so "\n</head" is reported at 2. A tag cut off by
    // the end of the input is quoted with a newline added. One bad anchor can give several
    // reports: <a target="t">x</a> fails for want of an HREF, then in flush, then at </a>. A bare
    // word on its own line brings a warning after the title, but none after <p>, where it is body
    // text.
    const ReportCase cases[] = {
        {"<a href=\"x\"", false, {"E Error:1:no end of anchor: <a href=\"x\"\n"}},
        {"</a", false, {"E Error:1:no end of anchor: </a\n"}},
        {"<a>t", false, {"E Error:1:anchor without attributes: <a>t"}},
        {"<a =\"x\">t", false, {"E Error:1:anchor without attributes: <a =\"x\">t"}},
        {"<a href=>x", false, {"E Error:1:value of 'href' expected: <a href=>x"}},
        {"<a href=\"x>", false, {"E Error:1:value of 'href' expected: <a href=\"x>"}},
        {"<a href>x=\"y\">", false, {"E Error:1:anchor with garbled attributes: <a href>x=\"y\">"}},
        {"<a target=\"t\">x</a>",
         false,
         {"E Error: anchor without HREF: \n\ttarget=t", "E Error: flush: cannot close anchor",
          "E Error:1:cannot close anchor: </a>"}},
        {"<a target=\"t\" id=\"i\">x<a href=\"y\">",
         false,
         {"E Error: anchor without HREF: \n\ttarget=t\n\tid=i",
          "E Error: flush: cannot close anchor"}},
        {"<a href=\"http://a..b/\">x</a>",
         false,
         {"E Error: URL http://a..b/", "E Error: flush: cannot close anchor",
          "E Error:1:cannot close anchor: </a>"}},
        {"<!-- a -- b -->", false, {"E Error:1:incorrect character in markup: <!-- a -- b -->\n"}},
        {"<p>\nword", true, {}},
        {"<title>T</title>\nword\n<p>", true, {"W Warning:2:line without tag: word\n\n"}},
        {"<body", false, {"E Error:1:no end of tag: <body\n"}},
        {"<html", false, {"E Error:1:no end of tag: <html\n"}},
        {"</title", false, {"E Error:1:no end of tag: </title\n"}},
        {"\n</head", false, {"E Error:2:no end of tag: </head\n"}},
        {"<title", false, {"E Error:1:no end of title: <title\n"}},
        {"<body></head>", false, {"E Error:1:unexpected end of header: </head>\n"}},
        {"<!DOCTYPE html", false, {"E Error:1:no end of DOCTYPE: <!DOCTYPE html\n"}},
        {"<!DOCTYPE svg PUBLIC \"x\">",
         false,
         {"E Error:1:document type svg not supported: <!DOCTYPE svg PUBLIC \"x\">"}},
        {"<!DOCTYPE html>", false, {"E Error:1:can't process DOCTYPE: <!DOCTYPE html>"}},
        {"<meta", false, {"E Error:1:no end of meta: <meta\n"}},
        {"<meta name>x=\"y\">",
         false,
         {"E Error:1:meta with garbled attributes: <meta name>x=\"y\">"}},
        {"<meta content=\"c\">",
         false,
         {"E Error:1:meta: content without attribute: <meta content=\"c\">"}},
        {"<meta lang=\"de\">", false, {"E Error:1:meta: unknown or garbled attributes: lang"}},
        {"<meta name=\"n\" lang=\"de\">",
         false,
         {"E Error:1:meta: unknown or garbled attributes: <meta name=\"n\" lang=\"de\">"}},
        {"<meta name=\"n\">", false, {"E Error:1:meta without attributes: <meta name=\"n\">"}},
        {"<meta name=>", false, {"E Error:1:value of 'name' expected: <meta name=>"}},
        {"<link", false, {"E Error:1:no end of link: <link\n"}},
        {"<link rel>x=\"y\">",
         false,
         {"E Error:1:link with garbled attributes: <link rel>x=\"y\">"}},
        {"<link>", false, {"E Error:1:link without attributes: <link>"}},
        {"<link rel=\"x\">", false, {"E Error:1:link without HREF attribute: <link rel=\"x\">"}},
        {"<link href=\"http://a..b/\">", false, {"E Error:1:URL http://a..b/"}},
        {"<base", false, {"E Error:1:no end of base: <base\n"}},
        {"<base href>x=\"y\">",
         false,
         {"E Error:1:BASE with garbled attributes: <base href>x=\"y\">"}},
        {"<base href=\"http://a..b/\">",
         false,
         {"I BASE: http://a..b/", "E Error:1:set local base"}},
        {"<base href=\"http://h/\" lang=\"x\">",
         true,
         {"I BASE: http://h/",
          "W Warning:1:unknown attribute 'lang': <base href=\"http://h/\" lang=\"x\">"}},
        {"<base target=\"_top\">", true, {"I BASE: TARGET _top"}},
        {"<base>", false, {"E Error:1:BASE without attributes: <base>"}},
        {"<body><body>", false, {"E Error:1:two BODY-Tags or mixed with FRAMESET-tag: <body>\n"}},
        {"<frameset><body>",
         false,
         {"E Error:1:two BODY-Tags or mixed with FRAMESET-tag: <body>\n"}},
        {"<body bg>x=\"y\">",
         false,
         {"E Error:1:BODY tag with garbled attributes: <body bg>x=\"y\">"}},
        {"<body background=\"http://a..b/\">", false, {"E Error:1:URL http://a..b/"}},
        {"<body><frameset>", false, {"E Error:1:mixed tags FRAMESET and BODY <frameset>\n"}},
        {"<frameset><frameset>", true, {}},
        {"<frameset", false, {"E Error:1:no end of tag: <frameset\n"}},
        {"<script><script>", false, {"E Error:1:SCRIPT nested: <script>\n"}},
        {"</script>", false, {"E Error:1:unexpected end of SCRIPT: </script>\n"}},
        {"<hr \">x>", false, {"E Error:1:tag with garbled attributes: <hr \">x>"}},
        {"<hr src=>", false, {"E Error:1:value of 'src' expected: <hr src=>"}},
        {"<hr src=a src=b>",
         false,
         {"E Error:1:tag with multiple SRC attributes: <hr src=a src=b>"}},
        {"<area href=a href=b>",
         false,
         {"E Error:1:tag with multiple HREF attributes: <area href=a href=b>"}},
        {"<hr src=\"http://a..b/\">", false, {"E Error:1:URL http://a..b/"}},
        {"<img src=a SRC=b>",
         false,
         {"E Error:1:tag with multiple SRC attributes: <img src=a SRC=b>"}},
        {"<img usemap=a usemap=b>",
         false,
         {"E Error:1:tag with multiple USEMAP attributes: <img usemap=a usemap=b>"}},
        {"<fig imagemap=a imagemap=b>",
         false,
         {"E Error:1:tag with multiple IMAGEMAP attributes: <fig imagemap=a imagemap=b>"}},
        {"<overlay src=a src=b>",
         false,
         {"E Error:1:tag with multiple SRC attributes: <overlay src=a src=b>"}},
        {"<form action=a action=b>",
         false,
         {"E Error:1:tag with multiple ACTION attributes: <form action=a action=b>"}},
        {"<form script=a script=b>",
         false,
         {"E Error:1:tag with multiple SCRIPT attributes: <form script=a script=b>"}},
        {"<img", false, {"E Error:1:no end of tag: <img\n"}},
        {"<applet code=a code=b>",
         false,
         {"E Error:1:tag with multiple CODE attributes: <applet code=a code=b>"}},
        {"<applet codebase=a codebase=b>",
         false,
         {"E Error:1:tag with multiple CODEBASE attributes: <applet codebase=a codebase=b>"}},
        {"<applet\nwidth=1>", false, {"E Error:1:APPLET without CODE:<applet\nwidth=1>"}},
        {"<applet code=A codebase=\"http://a..b/\">", false, {"E Error:1:URL http://a..b/A.class"}},
        {"<applet", false, {"E Error:1:no end of tag: <applet\n"}},
    };
    for (const ReportCase& c : cases) {
        // Both objects are made anew for each case, because an open BODY or SCRIPT left by one
        // input would change the reports of the next.
        ReportCapture capture;
        Scanner scanner;
        EXPECT_EQ(scanner.parse(RString(c.html)), c.result) << c.html;
        EXPECT_EQ(capture.lines, c.reports) << c.html;
    }
}

TEST(HTMLAnchorScannerTest, UnknownTagsAreReportedOnlyWhenNotTolerant) {
    ReportCapture capture;
    Scanner scanner;
    EXPECT_TRUE(scanner.parse(RString("<blah>x<p>y<!x>")));
    EXPECT_TRUE(capture.lines.empty());
    EXPECT_EQ(scanner.takeAll(), "<blah>x<p>y<!x>");

    // The flag is static, so it acts on every scanner and must be true again before later tests
    // run. The checks in between are EXPECT and not ASSERT, because a failing ASSERT would leave
    // the test before the flag is restored.
    HTMLAnchorScanner::tolerantTags = false;
    scanner.reset();
    EXPECT_TRUE(scanner.parse(RString("<p>y<!x><var>z</var>")));
    EXPECT_FALSE(scanner.parse(RString("<p>\n<blah>x")));
    HTMLAnchorScanner::tolerantTags = true;
    // The capture was not emptied in between, so this single line also shows that <p>, <var> and
    // <!x> pass in strict mode. The message comes over the warning channel although its text says
    // Error, and it goes with a failed parse.
    EXPECT_EQ(capture.lines, std::vector<std::string>{"W Error:2:tag not found: blah\n"});
}

TEST(HTMLAnchorScannerTest, AnchorsAndText) {
    ReportCapture capture;
    Scanner scanner;
    ASSERT_TRUE(scanner.parse(RString(
        "\n  <html><head><title>\n  Two\tlines\n here </title></head>\n"
        "<body bgcolor=\"white\"><p>x <a href=\"a.html\">one <a HREF=\"http://other.org/b\" "
        "rel=\"Annotation\" target=\"t\">two</a> "
        "<a name=\"dest;;id=0000abcd\" href=\"#top\" rel=\"next\">three</a>"
        "<a name=\"id=00000001\">four</A></body>")));
    EXPECT_TRUE(capture.lines.empty());
    // Blanks at both ends are dropped, and the tab and the inner newline each become a space. Runs
    // are not joined, so the newline and the blank before "here" give two spaces.
    EXPECT_EQ(scanner.title, "Two lines  here");
    EXPECT_EQ(scanner.bodyAttributes, "\nBody=bgcolor=white");
    EXPECT_EQ(scanner.takeAll(), "<p>x one two threefour</body>");
    // In the text above, "one" and its blank fill 5 to 8, giving [5,9]; no </a> closes that
    // anchor, the next <a does. An anchor with both a name and an HREF is listed twice over the
    // same range, as source and as destination. An id is split off the name after ";;", while
    // id=00000001 alone remains a name. The rel value Annotation becomes the type in lower case,
    // but next is kept as an HtmlAttr.
    EXPECT_EQ(scanner.anchorList(),
              "src http://www.example.org/dir/a.html type= [5,9]|"
              "src http://other.org/b type=annotation [9,12] attrs=HtmlAttr=target=t\n|"
              "src http://www.example.org/dir/page.html#top type= [13,18] "
              "attrs=HtmlAttr=rel=next\n|"
              "dest dest [13,18] id=0x0000abcd|"
              "dest id=00000001 [18,22]|");
    const HtmlAnchor* first = static_cast<const HtmlAnchor*>(scanner.anchors.first());
    const HtmlAnchor* second = static_cast<const HtmlAnchor*>(first->next());
    EXPECT_TRUE(first->uri().isRelative()) << "same scheme, host and port as the base";
    EXPECT_FALSE(second->uri().isRelative());
    EXPECT_EQ(scanner.finishCalls, 4) << "HTML, HEAD, TITLE and the end of the input";
}

TEST(HTMLAnchorScannerTest, HeadInformation) {
    ReportCapture capture;
    Scanner scanner;
    // With this set, the file: base below is turned into the special base "/", so p.html lands at
    // the root of the scanner's own host and not under dir.
    scanner.setLocalFileBase(true);
    ASSERT_TRUE(scanner.parse(
        RString("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 3.2//EN\">\n"
                "<meta name=\"author\" content=\"me\"><meta http-equiv=\"refresh\" context=\"5\">\n"
                "<link rel=\"rel\" title=\"t\" href=\"style.css\">\n"
                "<base href=\"file:/home/x/\" target=\"main\">\n<a href=\"p.html\">p</a>")));
    EXPECT_EQ(scanner.doctypePublicId, "-//W3C//DTD HTML 3.2//EN");
    EXPECT_EQ(scanner.meta, "\nauthor=me\nHTTPEquiv=refresh=5");
    EXPECT_EQ(scanner.baseTarget, "main");
    // The link stands before BASE and still resolves under dir, while the anchor after it uses the
    // new base. A link has no text, hence [0,0]. An attribute whose value equals its name is
    // written once, so rel="rel" gives HtmlAttr=rel.
    EXPECT_EQ(scanner.anchorList(),
              "src http://www.example.org/dir/style.css type=htmllink [0,0] "
              "attrs=HtmlAttr=rel\nHtmlAttr=title=t\n|"
              "src http://www.example.org/p.html type= [0,1]|");
    EXPECT_EQ(capture.lines, (std::vector<std::string>{"I BASE: file:/home/x/", "I SPECIAL BASE: /",
                                                       "I BASE: TARGET main"}));

    const char* const forms[][2] = {
        {"<!DOCTYPE html SYSTEM \"about:legacy-compat\">", ""},
        {"<!DOCTYPE html PUBLIC \"-//A//EN\" \"http://h/a.dtd\">", ""},
        {"<!DOCTYPE html \"x\">", ""},
    };
    for (const auto& form : forms) {
        scanner.reset();
        EXPECT_TRUE(scanner.parse(RString(form[0]))) << form[0];
        EXPECT_EQ(scanner.doctypePublicId, form[1]) << form[0];
    }
}

TEST(HTMLAnchorScannerTest, LinkAttributesInTags) {
    ReportCapture capture;
    Scanner scanner;
    ASSERT_TRUE(scanner.parse(
        RString("<p>ab<img alt=\"x\" usemap=\"#m\" src=\"i.gif\" width=1>c<h1 src=h.gif>H</h1>"
                "<hr size=2><applet code=\"pkg.Main\" codebase=\"http://h/cls\" width=5></applet>"
                "<area href=\"z.html\">")));
    EXPECT_TRUE(capture.lines.empty());
    EXPECT_EQ(scanner.takeAll(),
              "<p>ab<img alt=\"x\" width=1>c<h1>H</h1><hr size=2><applet width=5></applet><area>");
    // A link from an attribute is an empty range at the point where the attribute was cut out.
    // "<p>ab" is 5 long and the kept <img alt="x" another 12, so both links of the image stand at
    // 17. SRC is listed before USEMAP although the tag has them the other way round. For the
    // applet, the dots of CODE become slashes and .class is added, giving pkg/Main.class below the
    // CODEBASE.
    EXPECT_EQ(scanner.anchorList(),
              "src http://www.example.org/dir/i.gif type=intag [17,17] attrs=TagAttr=SRC\n|"
              "src http://www.example.org/dir/page.html#m type=intag [17,17] "
              "attrs=TagAttr=USEMAP\n|"
              "src http://www.example.org/dir/h.gif type=intag [30,30] attrs=TagAttr=SRC\n|"
              "src http://h/cls/pkg/Main.class type=applet [55,55] "
              "attrs=CodeBase=http://h/cls\nCode=pkg.Main.class\n|"
              "src http://www.example.org/dir/z.html type=intag [78,78] attrs=TagAttr=HREF\n|");
}

TEST(HTMLAnchorScannerTest, CommentsScriptsAndLiteralText) {
    ReportCapture capture;
    Scanner scanner;
    // Pairs of "--" may follow each other with a blank between them, and a newline may stand
    // before the ">". A letter in that place is an error, as <!-- a -- b --> shows in the report
    // cases.
    ASSERT_TRUE(
        scanner.parse(RString("<!-- one -- -- two --\n>< !-- a < b -->"
                              "<script>if (a <b) x();</script><xmp><a href=\"x\">y</a></xmp><p>")));
    EXPECT_TRUE(capture.lines.empty());
    // Inside <xmp> a link is literal text and makes no anchor.
    EXPECT_EQ(scanner.anchors.count(), 0);
    // The comments take 23 and 15 characters, <script> takes 8 and the text before <b takes 6,
    // which makes 52.
    EXPECT_EQ(scanner.bodyOffset, 52) << "the comments and the script up to the tag <b in it";
    EXPECT_EQ(scanner.takeAll(),
              "<!-- one -- -- two --\n>< !-- a < b --><script>if (a <b) x();</script>"
              "<xmp><a href=\"x\">y</a></xmp><p>");
}

// The collecting parser as the document insertion uses it.
struct Collector : NewHTMLParser {
    // Plays the part that end() plays in Scanner, but flushes on each call without asking ended().
    bool complete() override { return flushPending(); }
};

// On documents both readers understand, they find the same anchors at the
// same places of the same text. (The collecting parser leaves links to other
// servers and to the page itself in the body; the scanner takes them out.)
TEST(HTMLAnchorScannerTest, AgreesWithTheCollectingParserOnSimpleDocuments) {
    const char* const documents[] = {
        "<p>See <a href=\"a.html\">one</a> and <a href=\"sub/b.html\">two</a>.</p>",
        "<a name=\"top\">Top</a><p>text <a href=\"other.html#top\">up</a> more",
        // One document, written on two lines.
        ("<h2>Head</h2><ul><li><a href=\"../x/y.html\">y</a></li><li><a href=\"z.html\">z</a>"
         "</li></ul>"),
    };
    for (const char* html : documents) {
        SCOPED_TRACE(html);
        ReportCapture capture;
        Scanner scanner;
        Collector collector;
        // Must be the address Scanner uses by default, or relative links would resolve differently
        // in the two readers.
        ASSERT_TRUE(collector.setBase("http://www.example.org/dir/page.html"));
        ASSERT_TRUE(scanner.parse(RString(html)));
        ASSERT_TRUE(collector.parse(RString(html)));
        // Anchor positions are offsets into this text, so comparing them below means something
        // only if the texts agree. In the first document "one" and "two" lie at [7,10] and
        // [15,18].
        EXPECT_EQ(scanner.takeAll(), str(collector.body()));
        IntrusiveListItem* ours = scanner.anchors.first();
        IntrusiveListItem* theirs = collector.anchors().first();
        EXPECT_EQ(scanner.anchors.count(), collector.anchors().count());
        // Stopping at the end of the shorter list lets a difference in count show as the failed
        // check above and not as a null dereference. Anchors are paired by their place in the
        // list, so both readers must also find them in the same order.
        for (; ours && theirs; ours = ours->next(), theirs = theirs->next()) {
            const HtmlAnchor& a = static_cast<const HtmlAnchor&>(*ours);
            const HtmlAnchor& b = static_cast<const HtmlAnchor&>(*theirs);
            EXPECT_EQ(a.isSource(), b.isSource());
            EXPECT_EQ(str(a.uri().toString()), str(b.uri().toString()));
            EXPECT_EQ(str(a.name()), str(b.name()));
            EXPECT_EQ(a.start(), b.start());
            EXPECT_EQ(a.end(), b.end());
        }
    }
}

}  // namespace
