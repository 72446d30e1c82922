// Page rebuild without a server: nesting of anchors that meet at one
// position, splicing into the stored text with the body offset kept in step,
// the page around it, plain text with anchors, image-map geometry and picture
// sizes from header bytes.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "common/communication/anchortag.h"
#include "common/communication/htmlassembly.h"
#include "support/bytes.h"

namespace {

// Sorts, repairs and merges the tags as a page rebuild does.
std::string anchored(const std::string& stored, IntrusiveList& tags, uint32_t& bodyOffset) {
    // Sorting has to come first, since the helpers below prepend start tags and append end tags,
    // so the list arrives out of position order.
    tags.sort();
    IntrusiveList ordered;
    // The merge writes the repaired list. Merging the sorted list directly would leave anchors
    // that share a position nested in one another, which HTML does not allow.
    repairAnchorNesting(tags, ordered);
    return str(mergeAnchoredText(RString(), rs(stored), ordered, bodyOffset));
}

// For tests that do not look at the body offset: it starts at 0 and its new value is dropped.
std::string anchored(const std::string& stored, IntrusiveList& tags) {
    uint32_t offset = 0;
    return anchored(stored, tags, offset);
}

// Both tags carry the same id, and the range is half open: start 2 and end 6 put "cdef" of
// "abcdefgh" inside the link.
void link(IntrusiveList& tags, uint32_t id, uint32_t start, uint32_t end, const char* href) {
    tags.prepend(new LinkStartTag(start, ObjectID(id), rs(href), RString(), true));
    tags.append(new AnchorEndTag(end, ObjectID(id), true));
}

// The end tag has the same type as a link's, so names and links both close with a plain </A>.
void name(IntrusiveList& tags, uint32_t id, uint32_t start, uint32_t end, const char* text) {
    tags.prepend(new NameStartTag(start, ObjectID(id), rs(text), true));
    tags.append(new AnchorEndTag(end, ObjectID(id), true));
}

// An image has a position but no extent, so a single tag without an end is enough.
void image(IntrusiveList& tags, uint32_t id, uint32_t at, const char* src) {
    tags.prepend(new ImageTag(at, ObjectID(id), rs(src), RString(), true));
}

TEST(AnchorNesting, NameLinkAndImageAtOnePosition) {
    IntrusiveList tags;
    // Positions count characters of the stored text, not of the output: the ends at 4 and 6 fall
    // after "cd" and "ef" however much markup was written before them.
    name(tags, 1, 2, 4, "n");
    link(tags, 2, 2, 6, "/l");
    image(tags, 3, 2, "/i.gif");
    // The name closes at once, the link opens, the image stands inside it;
    // the name's own end later stands alone and is still written.
    EXPECT_EQ(anchored("abcdefgh", tags),
              "ab<A Name=\"n\"></A><A HREF=\"/l\"><IMG SRC=\"/i.gif\">cd</A>ef</A>gh\n");

    // Where that end meets the link's end, only the open anchor is closed.
    IntrusiveList shared;
    name(shared, 1, 2, 6, "n");
    link(shared, 2, 2, 6, "/l");
    image(shared, 3, 2, "/i.gif");
    EXPECT_EQ(anchored("abcdefgh", shared),
              "ab<A Name=\"n\"></A><A HREF=\"/l\"><IMG SRC=\"/i.gif\">cdef</A>gh\n");
}

// The anchor that comes first is closed at once so that the other can open. Both end tags are
// still written at their own positions, so "</A>" follows "012" (end 3) and "34" (end 5) in either
// order.
TEST(AnchorNesting, TwoLinksAtOnePosition) {
    IntrusiveList tags;
    link(tags, 1, 0, 3, "/a");
    link(tags, 2, 0, 5, "/b");
    const std::string out = anchored("0123456", tags);
    // Equal tags keep no particular order, so either link may come first.
    EXPECT_TRUE(out == "<A HREF=\"/a\"></A><A HREF=\"/b\">012</A>34</A>56\n" ||
                out == "<A HREF=\"/b\"></A><A HREF=\"/a\">012</A>34</A>56\n")
        << out;
}

// With start equal to end, position alone cannot order the two tags. Were the end written first, a
// stray </A> would precede an anchor that stays open.
TEST(AnchorNesting, EmptyAnchorsKeepStartBeforeEnd) {
    IntrusiveList named;
    name(named, 1, 3, 3, "here");
    EXPECT_EQ(anchored("abcdef", named), "abc<A Name=\"here\"></A>def\n");

    IntrusiveList links;
    // Three things meet at position 3: the name's start, the link's start and the link's end. The
    // name is closed at once, the link opens and closes empty, and the name's own end follows at
    // 5, after "de".
    link(links, 1, 3, 3, "/x");
    name(links, 2, 3, 5, "n");
    EXPECT_EQ(anchored("abcdef", links), "abc<A Name=\"n\"></A><A HREF=\"/x\"></A>de</A>f\n");

    IntrusiveList wrapped;
    link(wrapped, 1, 3, 3, "/x");
    // The empty link still encloses the image at its position, so its end has to sort behind the
    // image and not only behind its own start.
    image(wrapped, 2, 3, "/i");
    EXPECT_EQ(anchored("abcdef", wrapped), "abc<A HREF=\"/x\"><IMG SRC=\"/i\"></A>def\n");
}

// This is the opposite case to an empty anchor: at position 2 the end belongs to a link opened
// earlier, so it goes before the new start. The order of an end and a start at one position thus
// depends on whose end it is.
TEST(AnchorNesting, EndOfAnOpenLinkBeforeAStartAtItsPosition) {
    IntrusiveList tags;
    link(tags, 1, 0, 2, "/a");
    link(tags, 2, 2, 4, "/b");
    EXPECT_EQ(anchored("abcdef", tags), "<A HREF=\"/a\">ab</A><A HREF=\"/b\">cd</A>ef\n");
}

// A newline is added when non-empty text lacks one at its end, and "x\n" gets no second one. Empty
// text stays without a newline, even when a tag is written into it.
TEST(AnchorMerge, TextEndsAndPositionsBeyondIt) {
    IntrusiveList none;
    EXPECT_EQ(anchored("", none), "");
    EXPECT_EQ(anchored("x\n", none), "x\n");
    IntrusiveList beyond;
    image(beyond, 1, 2, "/a");
    // Position 99 lies far beyond the two characters of "ab". The tag is kept and written at the
    // end of the text, before the added newline, just like the one at position 2.
    image(beyond, 2, 99, "/b");
    EXPECT_EQ(anchored("ab", beyond), "ab<IMG SRC=\"/a\"><IMG SRC=\"/b\">\n");
    IntrusiveList onEmpty;
    image(onEmpty, 1, 0, "/a");
    EXPECT_EQ(anchored("", onEmpty), "<IMG SRC=\"/a\">");
}

TEST(AnchorMerge, BodyOffsetGrowsByTagsBeforeIt) {
    IntrusiveList tags;
    // <A HREF="/h"> is 13 characters long, which is the amount added to the offset below.
    link(tags, 1, 1, 4, "/h");  // start in the head, end at the body offset
    link(tags, 2, 6, 7, "/b");
    uint32_t offset = 4;
    const std::string out = anchored("H123BODYx", tags, offset);
    EXPECT_EQ(out, "H<A HREF=\"/h\">123</A>BO<A HREF=\"/b\">D</A>Yx\n");
    // Only the start before the offset counts; the end at it does not.
    EXPECT_EQ(offset, 4u + 13u);
    // Cutting the output at the new offset shows that it still marks the same place: 1 character
    // "H", 13 of markup and 3 of "123" make 17, so the body part begins with the </A> that stood
    // at the old offset.
    EXPECT_EQ(out.substr(offset), "</A>BO<A HREF=\"/b\">D</A>Yx\n");
}

// The first argument is copied ahead of the text as it is. The other tests here pass an empty
// string for it.
TEST(AnchorMerge, MapsStandFirst) {
    IntrusiveList tags;
    uint32_t offset = 0;
    EXPECT_EQ(str(mergeAnchoredText(rs("<MAP></MAP>\n"), rs("t"), tags, offset)),
              "<MAP></MAP>\nt\n");
}

// Text between the tags is escaped while the tags are written as markup. Positions count unescaped
// characters: the link over 0 to 3 covers the three characters "x" with their quotes, although
// they become 13 in the output.
TEST(PlainText, EscapesTextNotMarkup) {
    IntrusiveList none;
    EXPECT_EQ(str(mergePlainText(rs("a<b"), none)), "a&lt;b\n");
    EXPECT_EQ(str(mergePlainText(rs(""), none)), "");
    IntrusiveList tags;
    link(tags, 1, 0, 3, "/a&b");
    image(tags, 2, 3, "/i");
    // Position 40 is beyond the six characters of the text, so this image ends up behind the last
    // one, before the added newline.
    image(tags, 3, 40, "/z");
    // mergePlainText gets the list without the nesting repair here, so the sort is the only
    // preparation.
    tags.sort();
    EXPECT_EQ(str(mergePlainText(rs("\"x\">&y"), tags)),
              "<A HREF=\"/a&b\">&quot;x&quot;</A><IMG SRC=\"/i\">&gt;&amp;y<IMG SRC=\"/z\">\n");
}

// Leading equal signs are skipped and the first one after the name separates it from the content:
// "==a=b=c" gives "a" and "b=c". The equals flag tells "a=" from "Refresh", which both have empty
// content.
TEST(RecordValues, NameAndContent) {
    const struct {
        const char* value;
        bool ok;
        const char* name;
        const char* content;
        bool equals;
    } cases[] = {
        {"Refresh=5", true, "Refresh", "5", true},
        {"Refresh", true, "Refresh", "", false},
        {"==a=b=c", true, "a", "b=c", true},
        {"a=", true, "a", "", true},
        {"", false, "", "", false},
        {"===", false, "", "", false},
    };
    for (const auto& c : cases) {
        // The preset text shows that the call really clears the content: for "Refresh" it must
        // come back empty, not "unset".
        RString name("unset");
        RString content("unset");
        bool equals = false;
        EXPECT_EQ(splitNameContent(rs(c.value), name, content, equals), c.ok) << c.value;
        // On failure only the return value is pinned; the outputs are left unspecified.
        if (!c.ok) continue;
        EXPECT_EQ(str(name), c.name) << c.value;
        EXPECT_EQ(str(content), c.content) << c.value;
        EXPECT_EQ(equals, c.equals) << c.value;
    }
    // Inside a double-quoted value the quote, "&" and "<" are replaced, while ">" and the
    // apostrophe stay as they are.
    EXPECT_EQ(str(escapeAttributeValue(rs("a\"b&c<d>e'"))), "a&quot;b&amp;c&lt;d>e'");
    // In an address "&" separates query arguments and is kept; a quote, which would end the
    // attribute, becomes its percent form %22.
    EXPECT_EQ(str(addressAttributeValue(rs("/a?x=1&y=\"2\""))), "/a?x=1&y=%222%22");
    // A name is refused if it is empty or holds a character that would end or split an unquoted
    // name in a tag, and also for control characters such as tab and 0x7f.
    for (const char* bad : {"", "a b", "a\"", "a=b", "a>", "a/", "a'", "a\tb", "a\x7f"})
        EXPECT_FALSE(isPlainAttributeName(rs(bad))) << bad;
    for (const char* good : {"ALT", "http-equiv", "x:y", "a.b", "~!"})
        EXPECT_TRUE(isPlainAttributeName(rs(good))) << good;
}

// Wraps writeHTMLPage for std::string. The offset is the number of leading text bytes that belong
// in the head.
std::string page(const std::string& record, const std::string& text, uint32_t offset = 0,
                 const std::string& links = "", const std::string& background = "") {
    return str(writeHTMLPage(rs(record), rs(text), offset, rs(links), rs(background)));
}

// The output order is fixed and does not follow the record: HTTPEquiv lines come before Meta
// although Meta is stored first. The repeated HTTPEquiv=Refresh appears once, the body attributes
// are sorted, and the title loses its "en:" prefix.
TEST(HtmlPage, HeadElementsInTheirOrder) {
    const std::string record =
        "MimeType=text/html\nMeta=keywords=a,b\nHTTPEquiv=Refresh\nTitle=en:Welcome\n"
        "HTTPEquiv=Content-Type=text/html\nVhtml=-//W3C//DTD HTML 3.2//EN\n"
        "HTTPEquiv=Refresh\nFrameTarget=main\nBody=bgcolor=white\nBody=alink=red\n";
    // The offset 8 is the length of "<!--h-->", so the comment goes into the head and "body" into
    // the body. The background passed as an argument follows the attributes from the record.
    EXPECT_EQ(page(record, "<!--h-->body\n", 8, "<LINK HREF=\"/s\">\n", "/bg.gif"),
              "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 3.2//EN\">\n"
              "<HTML>\n<HEAD>\n"
              "<META HTTP-EQUIV=Content-Type CONTENT=\"text/html\">\n"
              "<META HTTP-EQUIV=Refresh CONTENT=\"\">\n"
              "<META NAME=keywords CONTENT=\"a,b\">\n"
              "<BASE TARGET=\"main\">\n"
              "<TITLE>Welcome</TITLE>\n"
              "<LINK HREF=\"/s\">\n"
              "<!--h-->"
              "</HEAD>\n"
              "<BODY alink=\"red\" bgcolor=\"white\" background=\"/bg.gif\">\n"
              "body\n");
}

// A missing title still gives an empty TITLE element. FrameTarget=_self writes no BASE, but an
// empty target does. BodyType=FrameSet drops the BODY tag together with the stored Body
// attributes.
TEST(HtmlPage, OptionalPieces) {
    const struct {
        const char* record;
        // An offset of 2 or 99 puts the whole two-byte text "t\n" in the head, so values past the
        // end act like the length. With 1 the text is split between "t" and its newline.
        uint32_t offset;
        const char* expected;
    } cases[] = {
        {"", 0, "<HTML>\n<HEAD>\n<TITLE></TITLE>\n</HEAD>\n<BODY>\nt\n"},
        {"FrameTarget=_self\nTitle=en", 0, "<HTML>\n<HEAD>\n<TITLE></TITLE>\n</HEAD>\n<BODY>\nt\n"},
        {"FrameTarget=\n", 0,
         "<HTML>\n<HEAD>\n<BASE TARGET=\"\">\n<TITLE></TITLE>\n</HEAD>\n<BODY>\nt\n"},
        {"BodyType=FrameSet\nBody=x=1", 0, "<HTML>\n<HEAD>\n<TITLE></TITLE>\n</HEAD>\nt\n"},
        {"BodyType=Body\n", 0, "<HTML>\n<HEAD>\n<TITLE></TITLE>\n</HEAD>\n<BODY>\nt\n"},
        {"", 2, "<HTML>\n<HEAD>\n<TITLE></TITLE>\nt\n</HEAD>\n<BODY>\n"},
        {"", 99, "<HTML>\n<HEAD>\n<TITLE></TITLE>\nt\n</HEAD>\n<BODY>\n"},
        {"", 1, "<HTML>\n<HEAD>\n<TITLE></TITLE>\nt</HEAD>\n<BODY>\n\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(page(c.record, "t\n", c.offset), c.expected) << c.record;
}

// Each value is escaped for the place it goes to. A Meta name that is not plain ("a b") is written
// in quotes, whereas a Body attribute with such a name is left out altogether.
TEST(HtmlPage, StoredValuesCannotInjectMarkup) {
    const std::string record =
        "Title=en:a</TITLE><SCRIPT>&\nFrameTarget=x\"><SCRIPT>\n"
        "Meta=a b=c\"><SCRIPT>\nBody=onload=\"x\"\nBody=a b=c\nVhtml=\"><X>\n";
    EXPECT_EQ(page(record, "", 0, "", "/b\"g"),
              "<!DOCTYPE HTML PUBLIC \"&quot;>&lt;X>\">\n<HTML>\n<HEAD>\n"
              "<META NAME=\"a b\" CONTENT=\"c&quot;>&lt;SCRIPT>\">\n"
              "<BASE TARGET=\"x&quot;>&lt;SCRIPT>\">\n"
              "<TITLE>a&lt;/TITLE>&lt;SCRIPT>&amp;</TITLE>\n</HEAD>\n"
              "<BODY onload=\"&quot;x&quot;\" background=\"/b%22g\">\n");
}

// Only the form of a reference counts: there is no list of known names, so "&a1;" is kept, and no
// limit on the number, so "&#0123456789;" is kept too.
TEST(HtmlEscape, WellFormedReferencesKept) {
    // An "&" that begins a well-formed reference stays as written; every
    // other "&" is escaped. Each character range is pinned at both ends and
    // just outside them.
    const struct {
        const char* value;
        const char* expected;
    } cases[] = {
        {"&amp;&lt;&#8212;&#x2014;&#X2014;", "&amp;&lt;&#8212;&#x2014;&#X2014;"},
        {"&;", "&amp;;"},
        {"&#;", "&amp;#;"},
        {"&#x;", "&amp;#x;"},
        {"&#X;", "&amp;#X;"},
        {"&a", "&amp;a"},
        {"&a1;", "&a1;"},
        {"&1a;", "&amp;1a;"},
        {"&#12a;", "&amp;#12a;"},
        {"&#x1g;", "&amp;#x1g;"},
        {"A &#8212", "A &amp;#8212"},  // at the end without ";"
        {"A &mdash", "A &amp;mdash"},
        {"A &#x2014", "A &amp;#x2014"},
        {"&", "&amp;"},
        {"&&amp;", "&amp;&amp;"},
        {"&a b;", "&amp;a b;"},
        // Name start: A-Z and a-z, not the bytes beside them or a digit.
        {"&A;&Z;&a;&z;", "&A;&Z;&a;&z;"},
        {"&@;", "&amp;@;"},
        {"&[;", "&amp;[;"},
        {"&`;", "&amp;`;"},
        {"&{;", "&amp;{;"},
        {"&\xe9;", "&amp;\xe9;"},
        // Name continuation: letters and 0-9.
        {"&a0;&a9;&aZz;", "&a0;&a9;&aZz;"},
        {"&a/;", "&amp;a/;"},
        {"&a:;", "&amp;a:;"},
        {"&a-b;", "&amp;a-b;"},
        // Decimal: 0-9 only.
        {"&#0;&#9;&#0123456789;", "&#0;&#9;&#0123456789;"},
        {"&#/;", "&amp;#/;"},
        {"&#:;", "&amp;#:;"},
        {"&#a;", "&amp;#a;"},
        // Hex: 0-9, A-F, a-f.
        {"&#x0;&#x9;&#xA;&#xF;&#xa;&#xf;", "&#x0;&#x9;&#xA;&#xF;&#xa;&#xf;"},
        {"&#x/;", "&amp;#x/;"},
        {"&#x:;", "&amp;#x:;"},
        {"&#x@;", "&amp;#x@;"},
        {"&#xG;", "&amp;#xG;"},
        {"&#x`;", "&amp;#x`;"},
        {"&#xg;", "&amp;#xg;"},
        // The quote and "<" are escaped whatever surrounds them.
        {"\"&quot;<&lt;", "&quot;&quot;&lt;&lt;"},
        {"&#34\";", "&amp;#34&quot;;"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(str(escapeAttributeValue(rs(c.value))), c.expected) << c.value;
}

// The same rule holds in the title, the frame target and the Meta content. The title ends in
// "&amp" without a semicolon, which is no complete reference, so its "&" is escaped and gives
// "&amp;amp".
TEST(HtmlPage, StoredReferencesNotEscapedTwice) {
    const std::string record =
        "Title=en:A &#8212; B & C &amp\nFrameTarget=a&amp;b&c\nMeta=k=x &eacute; &#xE9;&\n";
    EXPECT_EQ(page(record, ""),
              "<HTML>\n<HEAD>\n"
              "<META NAME=k CONTENT=\"x &eacute; &#xE9;&amp;\">\n"
              "<BASE TARGET=\"a&amp;b&amp;c\">\n"
              "<TITLE>A &#8212; B &amp; C &amp;amp</TITLE>\n</HEAD>\n<BODY>\n");
}

TEST(ShortestString, FirstOfTheShortest) {
    SortedArray<RString> names;
    RString result("unset");
    // An empty array has no shortest string, so the call returns false and leaves the result
    // untouched.
    EXPECT_FALSE(shortestString(names, result));
    EXPECT_EQ(str(result), "unset");
    // "bb" is inserted before "ab", but the array is sorted, so "ab" is the first of the two
    // shortest.
    for (const char* n : {"/long/name", "bb", "ab", "abc"}) names.insert(rs(n));
    EXPECT_TRUE(shortestString(names, result));
    EXPECT_EQ(str(result), "ab");
}

// Positions are fractions of the picture with y counted from the bottom, while the output counts
// pixels from the top: y = 0 becomes 100. The circle's radius scales with the width, so 0.25 gives
// 50. Rectangle corners are put in order after the flip, and an ellipse becomes its bounding
// rectangle. Shape words are case-sensitive.
TEST(ImageMapArea, ShapesOnA200By100Picture) {
    const struct {
        const char* position;
        bool ok;
        const char* shape;
        const char* coords;
    } cases[] = {
        {"Circle 0.5 0.5 0.25", true, "circle", "100,50,50"},
        {"Rect 0 0 1 1", true, "rect", "0,0,200,100"},
        {"Ellipse 0 0 1 1", true, "rect", "0,0,200,100"},
        {"Polygon 0 0 1 0 1 1", true, "poly", "0,100,200,100,200,0"},
        {"Polygon 0 0 1", true, "poly", "0,100,200,0"},  // odd count: last number as y
        {"Rect 0.5", true, "rect", "100,50,100,50"},     // missing numbers repeat the last
        {"Circle ", true, "circle", "0,100,0"},
        {"Circle", false, "", ""},  // without a blank there is no shape word
        {"Circle x 0.5 0.333", true, "circle", "0,50,66"},  // unreadable is 0; truncation
        {"Rect 0 0 nan 1e300", true, "rect", "0,-2147483648,0,100"},
        {"Point 0.1 0.1", false, "", ""},
        {"circle 0.5 0.5 0.25", false, "", ""},
        {"", false, "", ""},
    };
    for (const auto& c : cases) {
        RString shape;
        RString coords;
        EXPECT_EQ(imageMapArea(rs(c.position), 200, 100, shape, coords), c.ok) << c.position;
        if (!c.ok) continue;
        EXPECT_EQ(str(shape), c.shape) << c.position;
        EXPECT_EQ(str(coords), c.coords) << c.position;
    }
}

std::string fixture(const char* name) {
    // Binary mode keeps the picture bytes unchanged. A file that cannot be opened gives an empty
    // string.
    std::ifstream in(std::string(QD_SOURCE_DIR "/tests/common/communication/data/") + name,
                     std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(ImageSize, RealPictures) {
    const struct {
        const char* file;
        int32_t width;
        int32_t height;
    } cases[] = {{"picture87a.gif", 37, 21}, {"picture89a.gif", 300, 2}, {"picture.jpg", 57, 33}};
    for (const auto& c : cases) {
        const std::string bytes = fixture(c.file);
        // Stops the test with the file's name when the fixture is missing, before a failed size
        // lookup could be taken for a parser error.
        ASSERT_GT(bytes.size(), 20u) << c.file;
        int32_t width = 0;
        int32_t height = 0;
        EXPECT_TRUE(
            imageSizeFromHeader(bytes.data(), static_cast<int>(bytes.size()), width, height))
            << c.file;
        EXPECT_EQ(width, c.width) << c.file;
        EXPECT_EQ(height, c.height) << c.file;
    }
}

TEST(ImageSize, HuffmanTableBeforeFrameAndCutHeaders) {
    // SOI, APP0 "JFIF", DHT (skipped), SOF0 with height 0x0102, width 0x0304.
    std::string jpeg("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 20);
    // The marker 0xC4 lies in the range of the frame markers 0xC0 to 0xCF but introduces a Huffman
    // table. Reading it as a frame would give a wrong size. Its length 4 includes the two length
    // bytes, so only 0xAA 0xBB follow.
    jpeg += std::string("\xFF\xC4\x00\x04\xAA\xBB", 6);
    // JPEG stores the height before the width, each with the high byte first.
    jpeg += std::string("\xFF\xC0\x00\x11\x08\x01\x02\x03\x04\x03", 10);
    jpeg += std::string(12, '\0');
    int32_t width = 0;
    int32_t height = 0;
    ASSERT_TRUE(imageSizeFromHeader(jpeg.data(), static_cast<int>(jpeg.size()), width, height));
    EXPECT_EQ(width, 0x0304);
    EXPECT_EQ(height, 0x0102);
    // The frame fields end at byte 34: 35 bytes hold them, 34 do not.
    EXPECT_TRUE(imageSizeFromHeader(jpeg.data(), 35, width, height));
    EXPECT_FALSE(imageSizeFromHeader(jpeg.data(), 34, width, height));

    // GIF keeps width and height in bytes 6 to 9, low byte first, so 10 bytes are just enough and
    // 9 are not. The explicit length is needed because the literal contains NUL bytes.
    const std::string gif("GIF89a\x05\x00\x07\x00", 10);
    EXPECT_TRUE(imageSizeFromHeader(gif.data(), 10, width, height));
    EXPECT_EQ(width, 5);
    EXPECT_EQ(height, 7);
    EXPECT_FALSE(imageSizeFromHeader(gif.data(), 9, width, height));
}

TEST(ImageSize, NegativePictures) {
    // The scan begins right after the APP0 segment, so no frame header was seen before the image
    // data and there is no size to report.
    std::string startOfScan(
        "\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00"
        "\xFF\xDA\x00\x08",
        24);
    startOfScan += std::string(16, '\0');
    std::string noMarker = startOfScan;
    // Index 20 is where the segment after APP0 must begin: 4 bytes of markers plus its length of
    // 16. Without 0xFF there, the walk has lost the segment boundary.
    noMarker[20] = 0x00;
    // This file opens with a quantization table in place of APP0, and its length 0x43 (67) runs
    // past the 52 bytes given.
    std::string rawJpeg("\xFF\xD8\xFF\xDB\x00\x43\x00\x00\x00\x00\x00\x00", 12);
    rawJpeg += std::string(40, '\0');
    const std::string png("\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR\x00\x00\x00\x10", 20);
    const std::string gif86("GIF86a\x05\x00\x07\x00", 10);
    for (const std::string& bytes : {startOfScan, noMarker, rawJpeg, png, gif86}) {
        int32_t width = -1;
        int32_t height = -1;
        EXPECT_FALSE(
            imageSizeFromHeader(bytes.data(), static_cast<int>(bytes.size()), width, height));
    }
}

}  // namespace
