// QD_API_ODCSP::insert, also reached through insertDocument,
// insertCollection and insertAnchor: the round trip of a plain document,
// refusals and warnings of each kind, check-in and check-out of the new
// object, the caller's TimeModified kept on request, and the cache left as
// it was.

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "odcsp_write_fixture.h"

namespace {

const char* const kTree = R"({
  "records": {
    "0x801": ["Type=Document", "DocumentType=text", "MimeType=text/plain", "Name=plain",
              "Path=/w/plain 5", "Title=en:Plain"],
    "0x810": ["Type=Document", "DocumentType=collection", "Name=folder", "Title=en:Folder"]
  },
  "collections": {"0x810": []},
  "documents": ["0x801"],
  "texts": {"0x801": "hello"}
})";

const char* const kDocument =
    "Type=Document\nDocumentType=text\nMimeType=text/plain\nTitle=en:New\nName=new\n";
const char* const kStamp = "2026/12/17 06:00:00";

class InsertTest : public OdcspTest {
  protected:
    QD_API_ODCSP& connectTree(int version = 752) {
        return connect({"--version", std::to_string(version), "--version-codes", "--dcache",
                        "--stamp-time", kStamp, "--fixture", tree_.path()});
    }

    QD_API_insert_Out insert(const std::string& object, const std::string& parameters,
                             const char* content = nullptr, int mode = 0) {
        QD_API_insert_In in;
        in.object = makeObject(object);
        in.parameters = makeObject(parameters);
        if (content != nullptr) in.content = QD_API_Content(QD_API_String(content));
        in.mode = mode;
        return api_->insert(in);
    }

    std::vector<std::string> changes() {
        requests();
        std::vector<std::string> commands;
        for (const std::string& line : peer_->events("change", 0))
            commands.push_back(TestServer::field(line, "command"));
        return commands;
    }

    FixtureFile tree_{kTree};
};

TEST_F(InsertTest, PlainDocumentRoundTrip) {
    QD_API_ODCSP& api = connectTree();
    const size_t before = mark();
    QD_API_insertDocument_In in;
    in.object = makeObject("DocumentType=text\nMimeType=text/plain\nTitle=en:New\nName=new\n");
    in.parentIdentifier = "folder";
    in.content = QD_API_Content(QD_API_String("hello world"));
    const QD_API_insertDocument_Out out = api.insertDocument(in);
    ASSERT_EQ(reasonList(out.error), "");
    const std::vector<int> types = typesSince(before);
    // About five: the Parent resolved by name (a query and its object), the
    // object, the cache's address, the bytes, the read-back.
    EXPECT_LE(types.size(), 6u) << ::testing::PrintToString(types);
    ASSERT_GE(types.size(), 3u);
    EXPECT_EQ(std::vector<int>(types.end() - 3, types.end()), (std::vector<int>{26, 38, 79}))
        << ::testing::PrintToString(types);
    EXPECT_NE(std::find(types.begin(), types.end(), 32), types.end());

    const std::vector<std::string> inserted = peer_->events("insert", 1);
    ASSERT_EQ(inserted.size(), 1u);
    EXPECT_EQ(TestServer::field(inserted[0], "parameters"), "Parent=0x00000810");
    EXPECT_NE(TestServer::field(inserted[0], "record").find("Type=Document"), std::string::npos);
    const std::vector<std::string> upload = peer_->events("upload", 1);
    ASSERT_EQ(upload.size(), 1u);
    EXPECT_EQ(TestServer::field(upload[0], "bytes"), "11");

    // The object as the server holds it, and its content.
    EXPECT_EQ(valueOf(out.object, "Name"), "new");
    EXPECT_EQ(valueOf(out.object, "Type"), "Document");
    QD_API_content_In read;
    read.objectIdentifier = "new";
    EXPECT_EQ(readAll(api.content(read).content), "hello world");
}

TEST_F(InsertTest, OptionBitsAreRefusedBeforeAnythingIsSent) {
    connectTree();
    const size_t before = mark();
    EXPECT_EQ(reasonList(insert(kDocument, "Parent=folder\n", "x", 16).error), "50001:85@4");
    EXPECT_EQ(reasonList(insert(kDocument, "Parent=folder\n", "x", 0x30).error),
              "50001:85@4 50001:85@5");
    EXPECT_EQ(
        reasonList(insert(kDocument, "Parent=folder\n", "x", static_cast<int>(0x80000000u)).error),
        "50001:85@31");
    EXPECT_TRUE(typesSince(before).empty());
}

TEST_F(InsertTest, RefusalsAndWarningsOfEachKind) {
    QD_API_ODCSP& api = connectTree();
    const struct {
        const char* object;
        const char* parameters;
        const char* content;
        const char* reasons;
    } cases[] = {
        // Refused.
        {kDocument, "", "x", "50001:49"},
        {"Type=Collection\nTitle=en:x\n", "Parent=folder\n", nullptr,
         "50001:1:insert Type=Collection"},
        {"Title=en:x\n", "", nullptr,
         "50001:1:insert that kind of object (neither Type nor TType)"},
        {"TType=Robot\n", "", nullptr, "50001:68"},
        {"Type=Document\nTitle=en:x\n", "Parent=folder\n", "x", "50001:46"},
        {"Type=Document\nDocumentType=text\nMimeType=Application/PDF\nTitle=en:x\n",
         "Parent=folder\n", "x", "50001:59:application/pdf"},
        {"Type=Document\nDocumentType=text\nTitle=en:x\n", "Parent=folder\n", "x", "50001:38"},
        {kDocument, "Parent=folder\n", nullptr, "50001:77:new"},  // a document needs bytes, named
        {kDocument, "Parent=nowhere\n", "x", "50001:2:nowhere"},
        {"Type=Document\nDocumentType=Movie2\nTitle=en:x\n", "Parent=folder\n", "x",
         "50001:1:insert DocumentType=Movie2"},
        {"Type=Document\nDocumentType=Remote\nProtocol=http\nTitle=en:x\n", "Parent=folder\n",
         nullptr, "50001:31"},
        {"Type=Anchor\nTAnchor=Src\n", "Doc=plain\n", nullptr, "50001:43"},
        // Inserted, with warnings.
        {"Type=Document\nDocumentType=text\nMimeType=text/plain\nName=d1\n", "Parent=folder\n", "x",
         "50001:39"},
        {"Type=Document\nDocumentType=Image\nName=d2\nTitle=Picture\n", "Parent=folder\n", "x",
         "50001:40:Picture"},
        {"Type=Document\nDocumentType=collection\nName=c3\nTitle=en:x\n", "Parent=folder\n", "x",
         "50001:53"},
        {"Type=Document\nDocumentType=Remote\nHost=h\nProtocol=http\nTitle=en:x\nName=r\n",
         "Parent=folder\n", "x", "50001:44"},
        {"Type=Document\nDocumentType=CGI\nPath=/cgi-bin/x\nTitle=en:x\nName=g\n",
         "Parent=folder\n", "x", "50001:45"},
        {"Type=Anchor\nTAnchor=Src\nPosition=0x0 0x1\n", "Doc=plain\n", "x", "50001:56"},
        {"TType=User\nUName=joe\n", "", "x", "50001:66"},
        {"TType=Group\nUGroup=staff\n", "", "x", "50001:67"},
        // Parameters no step reads are ignored.
        {"Type=Document\nDocumentType=collection\nName=c4\nTitle=en:x\n",
         "Parent=folder\nstrictreplace=false\n", nullptr, ""},
    };
    for (const auto& c : cases) {
        const QD_API_insert_Out out = insert(c.object, c.parameters, c.content);
        EXPECT_EQ(reasonList(out.error), c.reasons) << c.object;
        EXPECT_EQ(out.error.error(), out.object.count() == 0) << c.object;
    }
    // insertCollection fills in the kind.
    QD_API_insertCollection_In collection;
    collection.object = makeObject("Name=c5\nTitle=en:x\n");
    collection.parentIdentifier = "folder";
    const QD_API_insertCollection_Out made = api.insertCollection(collection);
    ASSERT_EQ(reasonList(made.error), "");
    EXPECT_EQ(valueOf(made.object, "DocumentType"), "collection");
}

TEST_F(InsertTest, HtmlIsParsedForLinksUnlessPlain) {
    connectTree();
    const std::string page =
        "Type=Document\nDocumentType=text\nMimeType=TEXT/HTML\nTitle=en:Page\nName=page";
    const char* const html =
        "<HTML><HEAD><TITLE>T</TITLE></HEAD><BODY>see <A HREF=\"http://example.org/\">x</A>"
        "</BODY></HTML>";
    for (int mode : {0, 4}) {
        const size_t before = mark();
        const QD_API_insert_Out out =
            insert(page + std::to_string(mode) + "\n", "Parent=folder\n", html, mode);
        ASSERT_EQ(reasonList(out.error), "") << mode;
        const std::vector<int> types = typesSince(before);
        // As sent, the bytes go to the document cache; parsed, they go
        // inside the insert request and no upload follows.
        EXPECT_EQ(std::count(types.begin(), types.end(), 38), mode == 4 ? 1 : 0)
            << ::testing::PrintToString(types);
    }
}

TEST_F(InsertTest, AnchorThroughInsertAnchor) {
    QD_API_ODCSP& api = connectTree();
    QD_API_insertAnchor_In in;
    in.object = makeObject("TAnchor=Src\nPosition=0x0 0x5\n");
    in.documentIdentifier = "plain";
    in.hint = "URL:http://example.org/";
    const QD_API_insertAnchor_Out out = api.insertAnchor(in);
    ASSERT_EQ(reasonList(out.error), "");
    EXPECT_EQ(valueOf(out.object, "Type"), "Anchor");
    const std::vector<std::string> inserted = peer_->events("insert", 1);
    ASSERT_EQ(inserted.size(), 1u);
    const std::string parameters = TestServer::field(inserted[0], "parameters");
    EXPECT_NE(parameters.find("Doc=0x00000801"), std::string::npos) << parameters;
    EXPECT_NE(parameters.find("Hint=URL:http://example.org/"), std::string::npos) << parameters;

    // Without a document: refused by the anchor insertion.
    in.documentIdentifier = "";
    EXPECT_EQ(reasonList(api.insertAnchor(in).error), "50001:50");
}

TEST_F(InsertTest, CheckInAndCheckOutOfTheNewDocument) {
    const struct {
        int mode;
        size_t checkins;
        size_t checkouts;
        const char* version;  // QD_Version of the returned object
    } cases[] = {
        {0, 0, 0, ""},
        {2, 0, 0, ""},  // check-out alone: nothing
        {1, 1, 0, ""},  // the document itself, now under version control
        {3, 1, 1, "experimental"},
        {15, 1, 1, "experimental"},  // every known bit
    };
    connectTree();
    int call = 0;
    size_t checkins = 0;
    for (const auto& c : cases) {
        const size_t before = mark();
        const std::string object = std::string(kDocument) + "Keyword=k" + std::to_string(++call);
        const QD_API_insert_Out out = insert(object, "Parent=folder\n", "bytes", c.mode);
        ASSERT_EQ(reasonList(out.error), "") << c.mode;
        const std::vector<int> types = typesSince(before);
        EXPECT_EQ(static_cast<size_t>(std::count(types.begin(), types.end(), 50)), c.checkins)
            << c.mode;
        EXPECT_EQ(static_cast<size_t>(std::count(types.begin(), types.end(), 51)), c.checkouts)
            << c.mode;
        EXPECT_EQ(valueOf(out.object, "QD_Version"), c.version) << c.mode;
        checkins += c.checkins;
    }
    EXPECT_EQ(peer_->events("checkin", 0).size(), checkins);
}

// keep-TimeModified: the server stamps new objects with kStamp; the
// template's time is written back after the read-back, with the request
// that keeps the time when the object was checked in.
struct KeepTimeCase {
    int version;
    int mode;
    int request;  // 0: not sent
    const char* reasons;
};

std::ostream& operator<<(std::ostream& out, const KeepTimeCase& c) {
    return out << "protocol " << c.version << " mode " << c.mode;
}

class InsertKeepTimeTest : public InsertTest, public ::testing::WithParamInterface<KeepTimeCase> {};

TEST_P(InsertKeepTimeTest, TemplateTimeWrittenBack) {
    const KeepTimeCase& c = GetParam();
    const std::string timed = std::string(kDocument) + "TimeModified=1999/12/31 23:59:59\n";
    connectTree(c.version);
    const size_t before = mark();
    const QD_API_insert_Out out = insert(timed, "Parent=folder\n", "bytes", c.mode);
    EXPECT_EQ(reasonList(out.error), c.reasons);
    const std::vector<int> types = typesSince(before);
    const std::vector<std::string> commands = changes();
    if (c.request == 0) {
        EXPECT_TRUE(commands.empty());
        EXPECT_EQ(out.object.count(), 0);
        // The new object stays on the server.
        EXPECT_EQ(peer_->events("insert", 0).size(), 1u);
        return;
    }
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_NE(commands[0].find("add TimeModified=1999/12/31 23:59:59"), std::string::npos)
        << commands[0];
    EXPECT_EQ(types.back(), c.request);
    // The object as read back before the change: the server's time.
    EXPECT_EQ(valueOf(out.object, "TimeModified"), kStamp);
}

INSTANTIATE_TEST_SUITE_P(Insert, InsertKeepTimeTest,
                         ::testing::Values(KeepTimeCase{752, 8, 59, ""},
                                           KeepTimeCase{752, 9, 74, ""},
                                           KeepTimeCase{728, 9, 74, ""},
                                           KeepTimeCase{727, 9, 0, "1:37"}));

TEST_F(InsertTest, KeepTimeModifiedWithoutATimeChangesNothing) {
    connectTree();
    ASSERT_EQ(reasonList(insert(kDocument, "Parent=folder\n", "bytes", 8).error), "");
    EXPECT_TRUE(changes().empty());
}

TEST_F(InsertTest, CacheIsLeftAsItWas) {
    QD_API_ODCSP& api = connectTree();
    QD_Server& server = *api.server();
    server.cacheEnabled_ = true;
    QD_API_object_In in;
    in.objectIdentifier = "plain";
    ASSERT_FALSE(api.object(in).error.error());
    ASSERT_EQ(server.cache_->count(), 1);
    ASSERT_EQ(reasonList(insert(kDocument, "Parent=folder\n", "bytes").error), "");
    // The object read before, and the new one read back.
    EXPECT_TRUE(server.cache_->contains(ObjectID(0x801), SortedArray<RString>()));
    EXPECT_EQ(server.cache_->count(), 2);
}

}  // namespace
