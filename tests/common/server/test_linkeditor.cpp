/*
 * Checks the two steps of LinkEditor: parse() searches a document for a selection and fills two
 * parallel arrays with start and end offsets, and writeForm() takes the same document with those
 * arrays and writes a form with a button before each occurrence. The offsets travel as ObjIds and
 * count bytes of the original document, also when it is HTML and tags lie between the letters
 * found. The remaining tests cover the search pattern, the reasons filed with the shared error
 * handler and the filter for selection attributes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/errorhandler/universalerrorhandler.h"
#include "common/server/linkeditor.h"
#include "support/bytes.h"

namespace {

// Turns the ObjIds back into plain numbers, so that a table can list offsets and a failed
// comparison prints them.
std::vector<uint32_t> ids(const ObjIdArray& array) {
    std::vector<uint32_t> out;
    for (int i = 0; i < array.count(); ++i) out.push_back(array[i].id());
    return out;
}

// starts[i] and ends[i] describe one occurrence, and the end is the offset just past its last
// byte.
struct SearchCase {
    const char* label;
    std::string document;
    const char* selection;
    bool isHTML;
    std::vector<uint32_t> starts;
    std::vector<uint32_t> ends;
};

// In "a&nbsp;b a\nb" the reference fills bytes 1 to 6, so the first match is 0 to 8 and the second
// 9 to 12: two blanks in the selection match a single white space of either form. In "<P>foo
// <B>bar</B></P>" the text starts at 3, "bar" fills 10 to 12, and the end 13 lies before "</B>".
const SearchCase kSearchCases[] = {
    {"plain text, occurrences do not overlap",
     "one two one two",
     "one two",
     false,
     {0, 8},
     {7, 15}},
    {"blanks in the selection match white space and &nbsp;",
     "a&nbsp;b a\nb",
     "a  b",
     false,
     {0, 9},
     {8, 12}},
    {"a dot matches only a dot", "xzy x.y", "x.y", false, {4}, {7}},
    {"an ampersand matches itself or its reference",
     "R&amp;D and R&D",
     "R&D",
     false,
     {0, 12},
     {7, 15}},
    {"a Latin-1 letter matches itself or its reference",
     "caf\xe9 caf&#233;",
     "caf\xe9",
     false,
     {0, 5},
     {4, 14}},
    {"a reference in the selection stands for its character, escaped like any other",
     "aab a*b",
     "a&#42;b",
     false,
     {4},
     {7}},
    {"a bracket that comes from a reference cannot break the pattern",
     "a[b",
     "a&#91;b",
     false,
     {0},
     {3}},
    {"a selection that never occurs", "abc", "x", false, {}, {}},
    {"HTML: positions are document positions, the end inside the B element",
     "<P>foo <B>bar</B></P>",
     "foo bar",
     true,
     {3},
     {13}},
    {"HTML: scripts and comments are not searched",
     "<SCRIPT>foo</SCRIPT>x<!-- foo -->foo<STYLE>foo</STYLE>",
     "foo",
     true,
     {33},
     {36}},
    {"HTML: references in the text", "<P>R&amp;D</P>", "R&D", true, {3}, {10}},
};

TEST(LinkEditorTest, FindsOccurrences) {
    for (const SearchCase& c : kSearchCases) {
        SCOPED_TRACE(c.label);
        LinkEditor editor("0x00000001", "0x00000002");
        ObjIdArray starts, ends;
        // A search that finds nothing still succeeds, with empty arrays. The document goes in with
        // its length. A failed ASSERT leaves the test, so later cases are then not run.
        ASSERT_TRUE(editor.parse(RString(c.document.c_str(), int(c.document.size())), c.selection,
                                 starts, ends, c.isHTML));
        EXPECT_EQ(ids(starts), c.starts);
        EXPECT_EQ(ids(ends), c.ends);
    }
}

TEST(LinkEditorTest, PlainTextOfHTML) {
    LinkEditor editor("", "");
    ObjIdArray starts, ends;
    ASSERT_TRUE(editor.parse("<P>foo <B>bar</B></P>", "foo", starts, ends, true));
    // The plain text belongs to the last parse(), which drops the tags without putting a blank in
    // their place.
    EXPECT_EQ(str(editor.plainText()), "foo bar");
}

TEST(LinkEditorTest, SearchPattern) {
    // The pattern is a basic regular expression, in which \( \| \) and \{ \} are the operators. A
    // run of blanks becomes one group repeated once or more, so the number of blanks in the
    // selection does not matter.
    EXPECT_EQ(str(LinkEditor::searchPattern("a  b")), "a\\([\t\n\r\f ]\\|&nbsp;\\)\\{1,\\}b");
    EXPECT_EQ(str(LinkEditor::searchPattern("x.y\\")), "x\\.y\\\\");
    EXPECT_EQ(str(LinkEditor::searchPattern("&")), "\\(&\\|&amp;\\)");
    // Blanks alone leave no pattern. An unrestricted search with it would be meaningless, and
    // parse() answers such a selection with an error, as the Reasons test shows.
    EXPECT_EQ(str(LinkEditor::searchPattern("  ")), "");
}

// The reasons of source 30004 filed by one search.
std::vector<std::string> reasonsOf(const char* document, const char* selection, bool isHTML,
                                   bool& ok) {
    // The handler is shared by the whole program and the keep flags stay on after this function.
    // Clearing before the search removes entries of earlier tests, and clearing after it leaves
    // none for later ones.
    UniversalErrorHandler& recorder = UniversalErrorHandler::instance();
    recorder.keepWarnings = recorder.keepErrors = true;
    recorder.clear();
    LinkEditor editor("", "");
    ObjIdArray starts, ends;
    ok = editor.parse(document, selection, starts, ends, isHTML);
    std::vector<std::string> reasons;
    // Entries of other sources are passed over. Errors are listed before warnings, whatever the
    // order in which they were filed, and only warnings carry their line.
    for (const UniversalErrorEntry& e : recorder.errors)
        if (e.source() == 30004) reasons.push_back("error " + std::to_string(e.code()));
    for (const UniversalErrorEntry& w : recorder.warnings)
        if (w.source() == 30004)
            reasons.push_back("warning " + std::to_string(w.code()) + " @" +
                              std::to_string(w.line()));
    recorder.clear();
    return reasons;
}

TEST(LinkEditorTest, Reasons) {
    bool ok = true;
    // Blanks alone and no text at all give the same single error and a false result.
    EXPECT_EQ(reasonsOf("a b", "   ", false, ok), std::vector<std::string>{"error 1"});
    EXPECT_FALSE(ok);
    EXPECT_EQ(reasonsOf("a b", "", false, ok), std::vector<std::string>{"error 1"});
    EXPECT_FALSE(ok);
    // A tag that the page ends in is dropped without a word.
    EXPECT_EQ(reasonsOf("x\n<A HREF=\"y", "x", true, ok), std::vector<std::string>{});
    EXPECT_TRUE(ok);
}

TEST(LinkEditorTest, AttributesWithoutSelection) {
    AttributesArray lists;
    EXPECT_EQ(LinkEditor::attributesWithoutSelection(lists).count(), 0);
    // SelPos and SelText describe one selection and are removed; Title has to survive. The count
    // is asserted first because kept[0] needs an element.
    Attributes a;
    a.add("SelPos", "0x00000001 0x00000002");
    a.add("SelText", "t");
    a.add("Title", "en:T");
    lists.insert(a);
    const Attributes kept = LinkEditor::attributesWithoutSelection(lists);
    ASSERT_EQ(kept.count(), 1);
    EXPECT_EQ(str(kept[0].name()), "Title");
}

// pos holds two ids with a blank between them, start and end. A null text leaves SelText out
// altogether, which is different from an empty one.
Attributes selection(const char* pos, const char* text) {
    Attributes a;
    a.add("SelPos", pos);
    if (text) a.add("SelText", text);
    return a;
}

TEST(LinkEditorTest, SourceForm) {
    LinkEditor editor("0x0000000a", "0x0000000b");
    ObjIdArray starts, ends;
    // Not HTML, so '<' is ordinary text at offset 2. The form writes it as "&lt;", yet the second
    // occurrence keeps the value 3 to 5, since values refer to the document and not to the output.
    ASSERT_TRUE(editor.parse("ab<ab", "ab", starts, ends, false));
    AttributesArray other;
    other.insert(selection("0x00000003 0x00000005", "x\"y"));
    Attributes source;
    source.add("Title", "en:<b>");
    // The text already in out must still be there at the end: writeForm() appends.
    RString out("head:");
    // The last two arguments are true and false here, and false and true in the destination form.
    // Here the occurrences become checkboxes for the source position, and the selection in other
    // supplies the hidden destination fields.
    ASSERT_TRUE(editor.writeForm("ab<ab", out, starts, ends, other, AttributesArray(), source,
                                 Attributes(), true, false));
    EXPECT_EQ(
        str(out),
        "head:"
        "<INPUT TYPE=HIDDEN NAME=\"TORVE_INSERT_LINK_SRC_ID\" VALUE=\"0x0000000a\">\n"
        "<INPUT TYPE=HIDDEN NAME=\"TORVE_INSERT_LINK_DEST_ID\" VALUE=\"0x0000000b\">\n\n"
        "<INPUT TYPE=HIDDEN NAME=\"TORVE_INSERT_LINK_SRC_ATTRS=Title\" VALUE=\"en:&lt;b>\">\n\n"
        "\n"
        "<INPUT TYPE=HIDDEN NAME=\"TORVE_INSERT_LINK_DEST_TEXT\" VALUE=\"x&quot;y\">\n"
        "<INPUT TYPE=HIDDEN NAME=\"TORVE_INSERT_LINK_DEST_POS\" "
        "VALUE=\"0x00000003 0x00000005\">\n"
        "<INPUT TYPE=\"CHECKBOX\" NAME=\"TORVE_INSERT_LINK_SRC_POS\" VALUE=\"0x00000000 "
        "0x00000002\"><U><FONT CLASS=qd-found-src-anchor>ab</FONT></U>&lt;"
        "<INPUT TYPE=\"CHECKBOX\" NAME=\"TORVE_INSERT_LINK_SRC_POS\" VALUE=\"0x00000003 "
        "0x00000005\"><U><FONT CLASS=qd-found-src-anchor>ab</FONT></U>");
}

TEST(LinkEditorTest, AdjacentOccurrencesEachGetABoxAndTagsStayBalanced) {
    LinkEditor editor("1", "2");
    ObjIdArray starts, ends;
    // The first occurrence ends at 2, where the second starts. At that offset the closing tags
    // must be written before the next box, or the elements would overlap.
    ASSERT_TRUE(editor.parse("abab", "ab", starts, ends, false));
    RString out;
    editor.writeForm("abab", out, starts, ends, AttributesArray(), AttributesArray(), Attributes(),
                     Attributes(), true, false);
    const std::string form = str(out);
    // The hidden fields end in newlines and "abab" has none, so the text after the last newline is
    // the marked document.
    const std::string body = form.substr(form.rfind("\n") + 1);
    EXPECT_EQ(body,
              "<INPUT TYPE=\"CHECKBOX\" NAME=\"TORVE_INSERT_LINK_SRC_POS\" VALUE=\"0x00000000 "
              "0x00000002\"><U><FONT CLASS=qd-found-src-anchor>ab</FONT></U>"
              "<INPUT TYPE=\"CHECKBOX\" NAME=\"TORVE_INSERT_LINK_SRC_POS\" VALUE=\"0x00000002 "
              "0x00000004\"><U><FONT CLASS=qd-found-src-anchor>ab</FONT></U>");
}

TEST(LinkEditorTest, DestinationFormWithExistingAnchors) {
    const char* html = "<P>x <A>y</A> x</P>";
    LinkEditor editor("1", "2");
    ObjIdArray starts, ends;
    ASSERT_TRUE(editor.parse(html, "x", starts, ends, true));
    // The tags count as bytes: the first x follows the three of "<P>", and the second comes after
    // "<A>y</A>" and its blanks.
    ASSERT_EQ(ids(starts), (std::vector<uint32_t>{3, 14}));

    AttributesArray sources;
    sources.insert(selection("0x00000001 0x00000002", nullptr));
    sources.insert(selection("0x00000005 0x00000006", nullptr));
    // Existing links, ordered by where they start: one to an object, one
    // with a URL hint, and one that writes nothing.
    AttributesArray anchors;
    // Offset 2 is the '>' of "<P>", so the HREF is written inside that tag, just before it closes.
    // The two ids of GDest become the path "/0x0000000c_0x0000000d".
    Attributes toObject = selection("0x00000002 0x00000000", nullptr);
    toObject.add("GDest", "0x0000000c 0x0000000d");
    toObject.add("TagAttr", "HREF");
    anchors.insert(toObject);
    // Offset 7 is likewise the '>' of "<A>". The "URL:" in front of the hint is not written, and
    // the ampersand and the quotes are escaped for use in an attribute.
    Attributes toURL = selection("0x00000007 0x00000000", nullptr);
    toURL.add("Hint", "URL:http://x.org/?a=1&b=\"2\"");
    toURL.add("TagAttr", "HREF");
    anchors.insert(toURL);

    RString out;
    ASSERT_TRUE(editor.writeForm(html, out, starts, ends, sources, anchors, Attributes(),
                                 Attributes(), false, true));
    const std::string form = str(out);
    // Each source selection becomes one hidden field, in the order of the array.
    EXPECT_NE(form.find("<INPUT TYPE=HIDDEN NAME=\"TORVE_INSERT_LINK_SRC_POS\" "
                        "VALUE=\"0x00000001 0x00000002\">\n<INPUT TYPE=HIDDEN "
                        "NAME=\"TORVE_INSERT_LINK_SRC_POS\" VALUE=\"0x00000005 0x00000006\">\n"),
              std::string::npos);
    // An anchor starts before the first occurrence, so no button is CHECKED.
    EXPECT_EQ(form.find("CHECKED"), std::string::npos);
    // The button still says 3 to 4 although an HREF was inserted before it.
    EXPECT_NE(form.find("<P HREF=\"/0x0000000c_0x0000000d\">"
                        "<INPUT TYPE=\"RADIO\" NAME=\"TORVE_INSERT_LINK_DEST_POS\" "
                        "VALUE=\"0x00000003 0x00000004\"><U><FONT CLASS=qd-found-dst-anchor>x"
                        "</FONT></U> <A HREF=\"http://x.org/?a=1&amp;b=&quot;2&quot;\">y</A> "),
              std::string::npos)
        << form;

    // Without anchors the first occurrence is CHECKED.
    RString plain;
    editor.writeForm(html, plain, starts, ends, sources, AttributesArray(), Attributes(),
                     Attributes(), false, true);
    EXPECT_NE(
        str(plain).find("<P><INPUT TYPE=\"RADIO\" CHECKED NAME=\"TORVE_INSERT_LINK_DEST_POS\" "
                        "VALUE=\"0x00000003 0x00000004\">"),
        std::string::npos);
}

}  // namespace
