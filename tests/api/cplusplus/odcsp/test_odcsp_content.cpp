// QD_API_ODCSP::content: which documents give which bytes (stored, rebuilt
// HTML), inline versus streamed, and the refusals with the two kinds of
// failed content (none at all before the document is read, an error stream
// after).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "odcsp_write_fixture.h"

namespace {

const char* const kTree = R"({
  "records": {
    "0x601": ["Type=Document", "DocumentType=text", "MimeType=text/plain", "Name=inline",
              "Path=/d/inline 32768"],
    "0x602": ["Type=Document", "DocumentType=text", "MimeType=text/plain", "Name=streamed",
              "Path=/d/streamed 32769"],
    "0x603": ["Type=Document", "DocumentType=text", "Name=nomime", "Path=/d/nomime 5"],
    "0x604": ["Type=Document", "DocumentType=text", "MimeType=TEXT/PLAIN", "Name=caps",
              "Path=/d/caps 4"],
    "0x605": ["Type=Document", "DocumentType=Image", "MimeType=image/gif", "Name=image",
              "Path=/d/image 3"],
    "0x606": ["Type=Document", "DocumentType=text", "MimeType=text/plain", "Name=nosize",
              "Path=/d/nosize"],
    "0x607": ["Type=Document", "DocumentType=Remote", "Protocol=gopher", "Name=remote"],
    "0x608": ["Type=Document", "DocumentType=CGI", "Name=cgi", "Path=/cgi-bin/x"],
    "0x609": ["Type=Document", "Name=untyped"],
    "0x60a": ["TType=User", "UName=joe", "Name=joe"],
    "0x60b": ["Type=Document", "DocumentType=text", "MimeType=application/x-thing",
              "Name=other", "Path=/d/other 5"],
    "0x60c": ["Type=Document", "DocumentType=Text", "MimeType=text/plain", "Name=capsType",
              "Path=/d/capsType 5"],
    "0x60d": ["Type=Anchor", "Name=anchor", "Position=0x0 0x1"],
    "0x60e": ["Type=Document", "DocumentType=collection", "Name=folder"]
  },
  "collections": {"0x60e": []},
  "documents": ["0x603", "0x604", "0x605", "0x60b", "0x60c"],
  "texts": {"0x603": "plain", "0x604": "caps", "0x605": "GIF", "0x60b": "thing",
            "0x60c": "xtext"}
})";

// The stored text of the test server's HTML page "/pages/a.html" (0x700).
const char* const kStoredPage = "<!--h-->Start: one two three.\n";

class ContentTest : public OdcspTest {
  protected:
    QD_API_ODCSP& connectTree() {
        return connect({"--dcache", "--pages", "--fixture", tree_.path(), "--document",
                        "0x601:32768", "--document", "0x602:32769", "--document", "0x606:10"});
    }

    QD_API_content_Out content(const char* name, int mode = 1) {
        QD_API_content_In in;
        in.objectIdentifier = name;
        in.mode = mode;
        return api_->content(in);
    }

    FixtureFile tree_{kTree};
};

bool heldInMemory(const QD_API_Content& content) {
    return dynamic_cast<ContentImpl_RString*>(content.impl_().impl().get()) != nullptr;
}

TEST_F(ContentTest, StoredBytesInMemoryUpTo32768AndStreamedAbove) {
    connectTree();
    const struct {
        const char* name;
        std::string bytes;
        bool inMemory;
        int request;  // 12 the text in the reply, 36 piped through the cache
    } cases[] = {
        {"inline", patternBytes(32768), true, 12},
        {"streamed", patternBytes(32769), false, 36},
        {"nosize", patternBytes(10), false, 36},  // no size in Path: streamed
        {"nomime", "plain", true, 12},            // text without MimeType: its bytes
        {"caps", "caps", true, 12},               // TEXT/PLAIN: its bytes
        {"other", "thing", true, 12},             // any other MimeType: its bytes
        {"image", "GIF", true, 12},               // the binary types: their bytes
    };
    for (const auto& c : cases) {
        const size_t before = mark();
        const QD_API_content_Out out = content(c.name);
        ASSERT_EQ(reasonList(out.error), "") << c.name;
        EXPECT_EQ(heldInMemory(out.content), c.inMemory) << c.name;
        EXPECT_EQ(out.content.length(), static_cast<int>(c.bytes.size())) << c.name;
        EXPECT_TRUE(readAll(out.content) == c.bytes) << c.name;
        const std::vector<int> types = typesSince(before);
        ASSERT_FALSE(types.empty()) << c.name;
        EXPECT_EQ(types.back(), c.request) << c.name;
    }
}

TEST_F(ContentTest, HtmlModes) {
    connectTree();
    const std::string withIds = "HREF=\"/b.html;id=00000711\"";
    const std::string withoutIds = "HREF=\"/b.html\"";
    // The record's constructor asks for mode 1.
    EXPECT_EQ(QD_API_content_In().mode, 1);
    for (int mode : {0, 1, 3}) {
        const QD_API_content_Out out = content("/pages/a.html", mode);
        ASSERT_EQ(reasonList(out.error), "") << mode;
        const std::string page = readAll(out.content);
        EXPECT_EQ(page.rfind("<!DOCTYPE", 0), 0u) << mode;
        EXPECT_NE(page.find(mode == 0 ? withIds : withoutIds), std::string::npos) << page;
    }
    // Mode 2: the stored text (Path has no size: streamed from the cache).
    const QD_API_content_Out stored = content("/pages/a.html", 2);
    ASSERT_EQ(reasonList(stored.error), "");
    EXPECT_EQ(readAll(stored.content), kStoredPage);
}

TEST_F(ContentTest, RefusedOptionsAndParametersLeaveNoStreamAndSendNothing) {
    connectTree();
    const size_t before = mark();
    QD_API_content_Out out = content("inline", 4);
    EXPECT_EQ(reasonList(out.error), "50001:85@2");
    EXPECT_FALSE(out.content.hasStream_());

    QD_API_content_In in;
    in.objectIdentifier = "inline";
    in.parameters = makeObject("strictreplace=false\nParent=x\n");
    out = api_->content(in);
    // One reason per attribute, in name order.
    EXPECT_EQ(reasonList(out.error), "50001:86:Parent 50001:86:strictreplace");
    EXPECT_FALSE(out.content.hasStream_());
    EXPECT_TRUE(typesSince(before).empty());
}

TEST_F(ContentTest, ObjectsWithoutContentGiveAnErrorStream) {
    connectTree();
    const struct {
        const char* name;
        const char* reasons;
    } cases[] = {
        {"folder", "50001:1:get content of document with DocumentType=collection"},
        {"cgi", "50001:1:get content of document with DocumentType=CGI"},
        {"untyped", "50001:1:get content of document with DocumentType="},
        // Type names compare exactly.
        {"capsType", "50001:1:get content of document with DocumentType=Text"},
        {"remote", "50001:4:gopher"},
        {"joe", "50001:9"},  // a user: no Type at all
        {"anchor", "50001:9:Anchor"},
        {"no such name", "50001:2:no such name"},
    };
    for (const auto& c : cases) {
        const QD_API_content_Out out = content(c.name);
        EXPECT_EQ(reasonList(out.error), c.reasons) << c.name;
        ASSERT_TRUE(out.content.hasStream_()) << c.name;
        EXPECT_FALSE(out.content.ok()) << c.name;
        // The stream's own error, not the operation's.
        EXPECT_EQ(reasonList(out.content.error()), "50002:2") << c.name;
    }
}

TEST_F(ContentTest, FailedFetchGivesItsReasonAndAnErrorStream) {
    // GETTEXT refused by the server: the native reason.
    connect({"--fixture", tree_.path(), "--type-error", "12=8"});
    const QD_API_content_Out out = content("nomime");
    EXPECT_EQ(reasonList(out.error), "1:8");
    ASSERT_TRUE(out.content.hasStream_());
    EXPECT_FALSE(out.content.ok());
}

TEST_F(ContentTest, FailedConnectGivesAnErrorStream) {
    connectFailing(5);
    const QD_API_content_Out out = content("inline");
    EXPECT_EQ(reasonList(out.error), "1:5");
    ASSERT_TRUE(out.content.hasStream_());
    EXPECT_FALSE(out.content.ok());
}

}  // namespace
