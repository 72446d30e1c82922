/*
 * Runs short HTML strings through HTMLBody::getBody and checks the returned page text together
 * with the head, body, doctype and body attributes that the extractor holds afterwards. A table
 * covers inputs that need one call on a new extractor. The separate tests cover doctype
 * rebuilding, a page cut off inside a tag, a repeated call and attribute quoting. The accessors
 * are read after getBody, because that call fills them.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/server/htmlbody.h"

namespace {

// html is the input and all the text expected in getBody's output argument; the later fields are
// expected accessor results, where "" means the part must be empty.
struct BodyCase {
    const char* label;
    const char* html;
    const char* all;
    const char* head;
    const char* body;
    const char* doctype;
    const char* bodyAttributes;
};

// End tags of the body and page are cut, but text between them stays. In the lower-case row the
// body ends in two line breaks, one from before </body> and one from before </html>; the one after
// </html> is dropped.
const BodyCase kCases[] = {
    {"plain page", "<HTML><HEAD><TITLE>T</TITLE></HEAD><BODY>text</BODY></HTML>",
     "<HTML><HEAD><TITLE>T</TITLE></HEAD><BODY>text", "<TITLE>T</TITLE>", "text", "", ""},
    {"lower-case tags and text around them",
     "<html>\n<head><title>T</title>\n</head>\n<body>\n<p>Hi &amp; "
     "<b>x</b></p>\n</body>\n</html>\n",
     "<html>\n<head><title>T</title>\n</head>\n<body>\n<p>Hi &amp; <b>x</b></p>\n\n",
     "<title>T</title>\n", "\n<p>Hi &amp; <b>x</b></p>\n\n", "", ""},
    {"body attributes in name order, each quoted and followed by a blank",
     "<BODY text=\"#000000\" bgcolor=white>x</BODY>", "<BODY text=\"#000000\" bgcolor=white>x", "",
     "x", "", "bgcolor=\"white\" text=\"#000000\" "},
    {"no end tags: everything is kept, the trailing text included", "<HTML><BODY>a<P>b",
     "<HTML><BODY>a<P>b", "", "a<P>b", "", ""},
    {"body end tag right after the previous tag appends nothing", "<BODY><P></BODY>after",
     "<BODY><P>", "", "<P>", "", ""},
    {"text between the body and html end tags still reaches the body",
     "<BODY>a</BODY>mid</HTML>tail", "<BODY>amid", "", "amid", "", ""},
    {"end tags inside NOFRAMES do not end the body", "<BODY><NOFRAMES>n</BODY>m</NOFRAMES>z</BODY>",
     "<BODY><NOFRAMES>n</BODY>m</NOFRAMES>z", "", "<NOFRAMES>n</BODY>m</NOFRAMES>z", "", ""},
    {"unclosed head collects the rest of the document", "<HEAD><TITLE>T</TITLE><BODY>b</BODY>",
     "<HEAD><TITLE>T</TITLE><BODY>b", "<TITLE>T</TITLE><BODY>", "b", "", ""},
    {"an end tag with a blank before its bracket is no end tag", "<BODY>abc</BODY >rest",
     "<BODY>abc</BODY >rest", "", "abc</BODY >rest", "", ""},
    {"comments are copied", "<BODY>a<!-- c -->b</BODY>", "<BODY>a<!-- c -->b", "", "a<!-- c -->b",
     "", ""},
};

TEST(HTMLBodyTest, CutsDocumentIntoParts) {
    for (const BodyCase& c : kCases) {
        SCOPED_TRACE(c.label);
        // Each row needs its own extractor, since text from an earlier getBody call would carry
        // over.
        HTMLBody extractor;
        // The starting text must be gone afterwards, which shows that getBody replaces the string
        // instead of appending to it.
        RString out("unchanged");
        ASSERT_TRUE(extractor.getBody(c.html, out));
        // Wrapping in std::string compares characters; two plain char pointers would be compared
        // by address.
        EXPECT_EQ(std::string(out.c_str()), c.all);
        EXPECT_EQ(std::string(extractor.head().c_str()), c.head);
        EXPECT_EQ(std::string(extractor.body().c_str()), c.body);
        EXPECT_EQ(std::string(extractor.doctype().c_str()), c.doctype);
        EXPECT_EQ(std::string(extractor.bodyAttributes().c_str()), c.bodyAttributes);
    }
}

TEST(HTMLBodyTest, DoctypeIsRebuiltFromTheKeptTagText) {
    HTMLBody extractor;
    RString out;
    ASSERT_TRUE(extractor.getBody(
        "<!DOCTYPE HTML PUBLIC \"-//IETF//DTD LEVEL2//EN\">\n<HTML><BODY>x</BODY></HTML>", out));
    // The line break after the doctype belongs to the page text only, so it shows up in out but
    // not here.
    EXPECT_STREQ(extractor.doctype().c_str(), "<!DOCTYPE HTML PUBLIC \"-//IETF//DTD LEVEL2//EN\">");
    EXPECT_STREQ(out.c_str(), "<!DOCTYPE HTML PUBLIC \"-//IETF//DTD LEVEL2//EN\">\n<HTML><BODY>x");
}

TEST(HTMLBodyTest, LastDoctypeWithKeptTextWins) {
    HTMLBody extractor;
    RString out;
    ASSERT_TRUE(extractor.getBody("<!DOCTYPE \"one\"><!DOCTYPE><!DOCTYPE \"two\"><BODY>x", out));
    // The empty second doctype does not matter here: "two" replaces "one", and HTML PUBLIC is
    // supplied although the input lacks it.
    EXPECT_STREQ(extractor.doctype().c_str(), "<!DOCTYPE HTML PUBLIC \"two\">");
}

// A tag that the page ends in before its ">" is dropped, the rest kept, as a
// browser reads it.
TEST(HTMLBodyTest, AnUnterminatedTagAtTheEndIsDroppedAndTheRestKept) {
    HTMLBody extractor;
    RString out;
    EXPECT_TRUE(extractor.getBody("<HTML><HEAD>h</HEAD><BODY>kept<A HREF=\"open", out));
    EXPECT_STREQ(out.c_str(), "<HTML><HEAD>h</HEAD><BODY>kept");
    EXPECT_STREQ(extractor.body().c_str(), "kept");
    EXPECT_STREQ(extractor.head().c_str(), "h");
}

TEST(HTMLBodyTest, SecondCallContinuesFromTheFirstState) {
    HTMLBody extractor;
    RString out;
    ASSERT_TRUE(extractor.getBody("<BODY>one</BODY>", out));
    ASSERT_TRUE(extractor.getBody("<BODY>two</BODY>", out));
    // The second body is appended by its end tag although the first ended.
    EXPECT_STREQ(out.c_str(), "<BODY>onetwo");
    EXPECT_STREQ(extractor.body().c_str(), "onetwo");
}

TEST(HTMLBodyTest, BodyAttributesCannotLeaveTheirQuotes) {
    HTMLBody extractor;
    RString out;
    ASSERT_TRUE(extractor.getBody("<BODY onload=\"a&amp;b\" title='x\"y<z'>t</BODY>", out));
    // Single quotes become double ones, so the inner quote must turn into &quot; or it would end
    // the value early.
    EXPECT_STREQ(extractor.bodyAttributes().c_str(), "onload=\"a&amp;b\" title=\"x&quot;y&lt;z\" ");
}

}  // namespace
