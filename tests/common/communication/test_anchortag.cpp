// The markup each anchor tag kind writes in both forms, the hooks that
// decorate link and name tags, and the order in which tags are spliced.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/communication/anchortag.h"
#include "support/bytes.h"

namespace {

// Shared by most tags here; the tagged form prints it as eight hex digits, 0x0000002a, while the
// HTML form leaves it out.
const ObjectID kAnchor(0x2a);

// The last constructor argument picks the form, true for HTML and false for tagged text. An applet
// without a class name splits its path at the last slash: "/dir/sub/A.class" gives CODEBASE
// "/dir/sub" and CODE "A.class", "/A.class" has an empty directory and gets no CODEBASE, and
// "dir/" leaves CODE empty. An attribute tag without a name falls back to SRC.
TEST(AnchorTagText, EveryKindInBothForms) {
    // Each row owns its tag through the base class, so the checks below go through the common
    // interface. The kind numbers 1 to 6 are also the order of tags at one position in the HTML
    // form, so renumbering a kind would change the splicing.
    const struct {
        std::unique_ptr<AnchorTag> tag;
        int kind;
        const char* text;
    } cases[] = {
        {std::make_unique<AnchorEndTag>(1, kAnchor, true), 3, "</A>"},
        {std::make_unique<AnchorEndTag>(1, kAnchor, false), 3, "<ae id=\"0x0000002a\">"},
        {std::make_unique<LinkStartTag>(1, kAnchor, rs("/a/b"), "", true), 5, "<A HREF=\"/a/b\">"},
        {std::make_unique<LinkStartTag>(1, kAnchor, rs("/a"), "TARGET=\"x\" ", true), 5,
         "<A TARGET=\"x\" HREF=\"/a\">"},
        {std::make_unique<LinkStartTag>(1, kAnchor, rs("/a"), "", false), 5,
         "<as id=\"0x0000002a\" dhint=\"/a\">"},
        {std::make_unique<LinkStartTag>(1, kAnchor, rs("/a"), "X ", "next", true), 5,
         "<A X REL=\"next\" HREF=\"/a\">"},
        {std::make_unique<LinkStartTag>(1, kAnchor, rs("/a"), "", "next", false), 5,
         "<as id=\"0x0000002a\" dhint=\"/a\" type=\"next\">"},
        {std::make_unique<LinkStartTag>(1, kAnchor, ObjectID(0x99), "", true), 5,
         "<A HREF=\"0x00000099\">"},
        {std::make_unique<LinkStartTag>(1, kAnchor, ObjectID(0x99), "", "up", false), 5,
         "<as id=\"0x0000002a\" dhint=\"0x00000099\" type=\"up\">"},
        {std::make_unique<NameStartTag>(1, kAnchor, "top", true), 4, "<A Name=\"top\">"},
        {std::make_unique<NameStartTag>(1, kAnchor, "top", false), 4,
         "<as id=\"0x0000002a\" key=\"top\">"},
        {std::make_unique<ImageTag>(1, kAnchor, "/i.gif", "ALT=\"x\" ", true), 6,
         "<IMG ALT=\"x\" SRC=\"/i.gif\">"},
        {std::make_unique<ImageTag>(1, kAnchor, "/i.gif", "", false), 6,
         "<inline id=\"0x0000002a\" dhint=\"/i.gif\">"},
        {std::make_unique<TagAttributeTag>(1, kAnchor, "/m", "", " X", true), 1, " SRC=\"/m\""},
        {std::make_unique<TagAttributeTag>(1, kAnchor, "/m", "HREF", " USEMAP=\"#a\"", false), 1,
         " HREF=\"/m\" USEMAP=\"#a\""},
        {std::make_unique<AppletTag>(1, kAnchor, "/x/y", "/base", "C.class", true), 2,
         " CODEBASE=\"/base\" CODE=\"C.class\""},
        {std::make_unique<AppletTag>(1, kAnchor, "/x/y", "", "C.class", true), 2,
         " CODE=\"C.class\""},
        {std::make_unique<AppletTag>(1, kAnchor, "/dir/sub/A.class", "", "", true), 2,
         " CODEBASE=\"/dir/sub\" CODE=\"A.class\""},
        {std::make_unique<AppletTag>(1, kAnchor, "/A.class", "", "", false), 2,
         " CODE=\"A.class\""},
        {std::make_unique<AppletTag>(1, kAnchor, "A.class", "", "", true), 2, " CODE=\"A.class\""},
        {std::make_unique<AppletTag>(1, kAnchor, "dir/", "", "", true), 2,
         " CODEBASE=\"dir\" CODE=\"\""},
    };
    // The id and position are the same for all rows, which lets one loop check that each
    // constructor passes them on to the base.
    for (const auto& c : cases) {
        EXPECT_EQ(str(c.tag->html()), c.text);
        EXPECT_EQ(c.tag->kind(), c.kind) << c.text;
        EXPECT_EQ(c.tag->anchorId().id(), 0x2au);
        EXPECT_EQ(c.tag->position(), 1u);
    }
}

// A name and a link both count as anchor starts but exclude each other; an image is neither a
// start nor an end.
TEST(AnchorTagText, KindTests) {
    AnchorEndTag end(0, kAnchor, true);
    NameStartTag name(0, kAnchor, "n", true);
    LinkStartTag link(0, kAnchor, rs("/"), "", true);
    ImageTag image(0, kAnchor, "/", "", true);
    EXPECT_TRUE(end.isAnchorEnd() && !end.isAnchorStart());
    EXPECT_TRUE(name.isAnchorStart() && name.isName() && !name.isLink());
    EXPECT_TRUE(link.isAnchorStart() && link.isLink() && !link.isName());
    EXPECT_TRUE(image.isImage() && !image.isAnchorStart());
}

// Each hook wraps the record it receives in its own mark, so the output shows which hook ran,
// where its text went and what it was given. The two attribute hooks supply their own leading
// blank, because the tag puts their text straight after the last attribute.
class RecordingHooks : public AnchorTagHooks {
  public:
    RString afterLinkEnd(const RString& r) override { return rs("[LE:") + r + "]"; }
    RString linkAttributes(const RString& r) override { return rs(" [LA:") + r + "]"; }
    RString beforeLink(const RString& r) override { return rs("[BL:") + r + "]"; }
    RString afterNameEnd(const RString& r) override { return rs("[NE:") + r + "]"; }
    RString nameAttributes(const RString& r) override { return rs(" [NA:") + r + "]"; }
    RString beforeName(const RString& r) override { return rs("[BN:") + r + "]"; }
};

TEST(AnchorTagText, HooksDecorateRecordForms) {
    RecordingHooks hooks;
    const RString source("TAnchor=Src");
    const RString other("TAnchor=Dest");
    // An end tag looks the same for links and names, so the record decides: a TAnchor value of
    // exactly "Src" calls the link hook, and the other records tried here call the name hook.
    EXPECT_EQ(str(AnchorEndTag(0, source, kAnchor, true, &hooks).html()), "</A>[LE:TAnchor=Src]");
    EXPECT_EQ(str(AnchorEndTag(0, other, kAnchor, true, &hooks).html()), "</A>[NE:TAnchor=Dest]");
    // Without the key, or with a value that is only like "Src", no link end.
    EXPECT_EQ(str(AnchorEndTag(0, RString("x=1"), kAnchor, true, &hooks).html()), "</A>[NE:x=1]");
    EXPECT_EQ(str(AnchorEndTag(0, RString("TAnchor=Srcs"), kAnchor, true, &hooks).html()),
              "</A>[NE:TAnchor=Srcs]");
    // The text of beforeLink goes in front of the tag, and that of linkAttributes behind HREF,
    // just before the closing bracket.
    EXPECT_EQ(str(LinkStartTag(0, kAnchor, source, "/a", "", true, &hooks).html()),
              "[BL:TAnchor=Src]<A HREF=\"/a\" [LA:TAnchor=Src]>");
    EXPECT_EQ(str(LinkStartTag(0, kAnchor, source, "/a", "", "next", true, &hooks).html()),
              "[BL:TAnchor=Src]<A REL=\"next\" HREF=\"/a\" [LA:TAnchor=Src]>");
    EXPECT_EQ(str(NameStartTag(0, kAnchor, other, "n", true, &hooks).html()),
              "[BN:TAnchor=Dest]<A Name=\"n\" [NA:TAnchor=Dest]>");
    // Without hooks the record forms write the plain texts.
    EXPECT_EQ(str(AnchorEndTag(0, source, kAnchor, true, nullptr).html()), "</A>");
    EXPECT_EQ(str(LinkStartTag(0, kAnchor, source, "/a", "", true, nullptr).html()),
              "<A HREF=\"/a\">");
    EXPECT_EQ(str(NameStartTag(0, kAnchor, other, "n", true, nullptr).html()), "<A Name=\"n\">");
}

// Tags at different positions are ordered by position alone; the kind number breaks a tie.
TEST(AnchorTagOrder, HtmlFormByPositionThenKind) {
    AnchorEndTag end(5, kAnchor, true);
    LinkStartTag link(5, kAnchor, rs("/"), "", true);
    LinkStartTag link2(5, ObjectID(1), rs("/"), "", true);
    NameStartTag name(5, kAnchor, "n", true);
    ImageTag image(5, kAnchor, "/", "", true);
    TagAttributeTag attribute(5, kAnchor, "/", "", "", true);
    AppletTag applet(5, kAnchor, "/", "", "", true);
    ImageTag earlyImage(4, kAnchor, "/", "", true);
    // An end comes before a start at the same position, so that an anchor ending at 5 is closed
    // before the next one opens there. The reverse order would nest them.
    EXPECT_TRUE(end.lessThan(link));
    EXPECT_FALSE(link.lessThan(end));
    EXPECT_TRUE(attribute.lessThan(applet));
    EXPECT_TRUE(applet.lessThan(end));
    EXPECT_TRUE(end.lessThan(name));
    EXPECT_TRUE(name.lessThan(link));
    EXPECT_TRUE(link.lessThan(image));
    // Same position and same kind: neither is less, and the differing ids do not matter.
    EXPECT_FALSE(link.lessThan(link2));
    EXPECT_FALSE(link2.lessThan(link));
    // Kind 6 at position 4 still goes before kind 1 at position 5.
    EXPECT_TRUE(earlyImage.lessThan(attribute));
    EXPECT_FALSE(attribute.lessThan(earlyImage));
    // Positions compare unsigned: the largest position sorts last.
    AnchorEndTag far(0xFFFFFFFFu, kAnchor, true);
    EXPECT_TRUE(image.lessThan(far));
    EXPECT_FALSE(far.lessThan(image));
}

// At one position the tagged form puts starts and inline images before ends, the reverse of the
// HTML form, where an end precedes a start.
TEST(AnchorTagOrder, TaggedFormStartsFirst) {
    LinkStartTag a(5, kAnchor, rs("/"), "", false);
    LinkStartTag b(5, ObjectID(1), rs("/"), "", false);
    NameStartTag name(5, kAnchor, "n", false);
    AnchorEndTag end(5, kAnchor, false);
    ImageTag image(5, kAnchor, "/", "", false);
    ImageTag image2(5, kAnchor, "/", "", false);
    // A start tag answers true against another start at the same position, whichever of the two is
    // asked, so the result depends on the side the question comes from. Two images, in contrast,
    // answer false.
    EXPECT_TRUE(a.lessThan(b));
    EXPECT_TRUE(b.lessThan(a));
    EXPECT_TRUE(name.lessThan(end));
    EXPECT_TRUE(image.lessThan(end));
    // An end tag answers true even against itself.
    EXPECT_TRUE(end.lessThan(end));
    EXPECT_FALSE(image.lessThan(image2));
    EXPECT_FALSE(end.lessThan(a));
    // The position outweighs these rules: the image at 4 goes before a start at 5, and the start
    // at 6 does not go before an end at 5.
    EXPECT_TRUE(ImageTag(4, kAnchor, "/", "", false).lessThan(a));
    EXPECT_FALSE(LinkStartTag(6, kAnchor, rs("/"), "", false).lessThan(end));
}

}  // namespace
