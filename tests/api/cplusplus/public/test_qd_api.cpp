/*
 * Exercises start-up of the client API, the default insert operations, the connection holder and
 * the initial values of request and result records. The init tests work on process-wide state
 * (verbose flag, program name, message directory, client version), so a test has to set or save
 * what it compares. The insert tests go through a subclass that overrides insert and keeps its
 * request, which shows what insertDocument, insertCollection and insertAnchor build before they
 * delegate to it.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "api/cplusplus/public/qd_api.h"
#include "api/cplusplus/unimplemented_api.h"
#include "common/errorhandler/programerror.h"
#include "common/errorhandler/resourcefile.h"
#include "common/utils/verbose.h"

namespace {

// init takes this string without a warning, and clientVersion() must return it byte for byte, tab
// included.
const char kGoodWhat[] = "@(#)[Quendle] [QD-JS] qdjs\t2.3 [Script runner] [us]";

std::string firstValue(const QD_API_Object& object, const char* name) {
    QD_API_Attribute attribute;
    if (!object.attribute(name, attribute)) return "<none>";
    std::string joined;
    QD_API_String value;
    const QD_API_StringArray values = attribute.values();
    for (int i = 0; values.string(i, value); ++i)
        joined += std::string(i ? "|" : "") + value.string();
    return joined;
}

// Keeps what the default insert operations hand to insert.
class RecordingAPI : public UnimplementedAPI {
  public:
    QD_API_insert_In received;
    QD_API_insert_Out insert(const QD_API_insert_In& in) override {
        received = in;
        QD_API_insert_Out out;
        out.object = in.object;
        // The document test recognises this text-only error as source 20021, code 1, which proves
        // that the result came from here.
        out.error = QD_API_Error(QD_API_String("stored with remark"));
        return out;
    }
};

}  // namespace

TEST(QD_API_init, ProgramPathSetsDirectoryAndProgramName) {
    // No debug level is set below, so init must leave this global as it was.
    const int verboseBefore = verboseFlag;
    QD_API_init_In in;
    const std::string self = std::string(QD_BINARY_DIR) + "/tests/api/cplusplus/public/qdjs";
    in.programPath = QD_API_String(self.c_str());
    in.clientVersion = kGoodWhat;
    const QD_API_Error result = QD_API::init(in);
    EXPECT_EQ(result.count(), 0);
    EXPECT_EQ(verboseFlag, verboseBefore);
    EXPECT_STREQ(QD_API::clientVersion(), kGoodWhat);
    testing::internal::CaptureStderr();
    printMessage("hello");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), self + ": hello\n");

    // Descriptions work from now on (the built-in text without message files).
    const QD_API_String text = QD_API_Reason(0, 50001, 76).description("en");
    EXPECT_GT(text.length(), 0);
}

TEST(QD_API_init, BadWhatStringIsAWarningOnly) {
    QD_API_init_In in;
    // A good string goes in first, so that there is a known version for the rejected one to leave
    // in place.
    in.clientVersion = kGoodWhat;
    QD_API::init(in);
    in.clientVersion = "version 7";
    const QD_API_Error result = QD_API::init(in);
    EXPECT_EQ(result.count(), 1);
    // One reason is recorded, yet error() is false, because the reason is a warning (type 1) and
    // not a failure.
    EXPECT_FALSE(result.error());
    QD_API_Reason reason;
    ASSERT_TRUE(result.reason(0, reason));
    EXPECT_EQ(reason.source(), 50001);
    EXPECT_EQ(reason.code(), 76);
    EXPECT_EQ(reason.type(), 1);
    EXPECT_STREQ(QD_API::clientVersion(), kGoodWhat);
}

TEST(QD_API_init, MessageDirectoryLeavesProgramNameAndDebugLevel) {
    setProgramName("before", nullptr);
    QD_API_init_In in;
    in.programPath = "./qdjs";
    // With this directory given, init does not take the program name from programPath: the message
    // below still starts with "before".
    in.messageDirectory = "/tmp/messages-here";
    in.debugLevel = 3;
    QD_API::init(in);
    EXPECT_EQ(verboseFlag, 3);
    // Reset at once, since the flag is global and later tests would otherwise run at level 3.
    verboseFlag = 0;
    EXPECT_STREQ(ResourceFile::instance().directory().c_str(), "/tmp/messages-here");
    testing::internal::CaptureStderr();
    printMessage("x");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "before: x\n");
}

TEST(QD_API_defaults, InsertDocument) {
    RecordingAPI api;
    QD_API_insertDocument_In in;
    in.parentIdentifier = "0x1 0x2";
    in.mode = 4;
    in.object.insert(QD_API_Attribute("Name", "doc"));
    // parentIdentifier joins a Parent that the caller already supplied instead of replacing it,
    // and comes first.
    in.parameters.insert(QD_API_Attribute("Parent", "0x9 0x9"));
    in.content = QD_API_Content(QD_API_String("body"));
    const QD_API_insertDocument_Out out = api.insertDocument(in);
    EXPECT_EQ(firstValue(api.received.object, "Type"), "Document");
    EXPECT_EQ(firstValue(api.received.parameters, "Parent"), "0x1 0x2|0x9 0x9");
    EXPECT_EQ(api.received.mode, 4);
    EXPECT_EQ(api.received.content.length(), 4);
    EXPECT_TRUE(out.error.isSuchError(20021, 1));  // the insert's own result
    EXPECT_EQ(firstValue(out.object, "Name"), "doc");

    // A Type set by the caller wins over the default "Document", and without a parentIdentifier no
    // Parent is added.
    QD_API_insertDocument_In typed;
    typed.object.insert(QD_API_Attribute("Type", "Group"));
    api.insertDocument(typed);
    EXPECT_EQ(firstValue(api.received.object, "Type"), "Group");
    EXPECT_EQ(firstValue(api.received.parameters, "Parent"), "<none>");
}

TEST(QD_API_defaults, InsertCollection) {
    RecordingAPI api;
    QD_API_insertCollection_In in;
    in.object.insert(QD_API_Attribute("Type", "Document"));
    in.object.insert(QD_API_Attribute("Name", "c"));
    api.insertCollection(in);
    EXPECT_EQ(firstValue(api.received.object, "Type"), "Document");
    EXPECT_EQ(firstValue(api.received.object, "DocumentType"), "collection");
    EXPECT_EQ(api.received.mode, 0);
    EXPECT_FALSE(api.received.content.hasStream_());
}

TEST(QD_API_defaults, InsertAnchor) {
    RecordingAPI api;
    QD_API_insertAnchor_In in;
    in.documentIdentifier = "0x1 0x1";
    in.destinationIdentifier = "0x2 0x2";
    api.insertAnchor(in);
    EXPECT_EQ(firstValue(api.received.object, "Type"), "Anchor");
    EXPECT_EQ(firstValue(api.received.parameters, "Doc"), "0x1 0x1");
    EXPECT_EQ(firstValue(api.received.parameters, "GDest"), "0x2 0x2");
    EXPECT_EQ(firstValue(api.received.parameters, "Hint"), "<none>");
}

TEST(QD_API_defaults, CloneIsRefusedWithAnError) {
    UnimplementedAPI api;
    QD_API_clone_In in;
    in.user = "alice";
    QD_API_clone_Out out = api.clone(in);
    EXPECT_EQ(nullptr, out.api);
    ASSERT_TRUE(out.error.isSuchError(50001, QD_API_ERR_NOT_CLONEABLE));
    QD_API_Reason last;
    ASSERT_TRUE(out.error.lastReason(last));
    EXPECT_STREQ("alice", last.quote().string());
    EXPECT_EQ(1, out.error.count());
}

TEST(QD_APIHolder, DeletesOwnedConnectionWithLastReference) {
    struct Counted : UnimplementedAPI {
        int* deletions;
        explicit Counted(int* d) : deletions(d) {}
        // Counts through a pointer because the counter has to outlive the object being deleted.
        ~Counted() override { ++*deletions; }
    };
    int deletions = 0;
    {
        QD_APIHolderPtr first(new QD_APIHolder(new Counted(&deletions), true));
        QD_APIHolderPtr second(first);
    }
    EXPECT_EQ(deletions, 1);
    // Lives on the stack, so the holder below must not delete it. Its own destructor runs after
    // the last check, so the count is still 1 there.
    Counted kept(&deletions);
    { QD_APIHolderPtr notOwning(new QD_APIHolder(&kept, false)); }
    EXPECT_EQ(deletions, 1);
}

TEST(QD_API_records, Defaults) {
    const QD_API_content_In content;
    EXPECT_EQ(content.mode, 1);
    EXPECT_EQ(content.objectIdentifier.length(), 0);
    EXPECT_EQ(QD_API_remove_In().mode, 0);
    const QD_API_find_In findIn;
    EXPECT_EQ(findIn.startIndex + findIn.numberOfObjectsToGet + findIn.exactMatchLimit, 0);
    const QD_API_find_Out find;
    EXPECT_EQ(find.objects.count(), 0);
    EXPECT_EQ(find.endIndex, 0);
    EXPECT_FALSE(find.haveMore);
    EXPECT_EQ(find.numberOfThingsFound, 0);
    EXPECT_EQ(QD_API_clone_Out().api, nullptr);
}

TEST(QD_API_records, CopiesShareContentButNotObjects) {
    QD_API_content_Out a;
    a.content = QD_API_Content(QD_API_String("abcdef"));
    QD_API_content_Out b(a);
    char buffer[4];
    // The two records share one stream: 2 bytes read through a count as consumed in b as well.
    EXPECT_EQ(a.content.read(buffer, 2), 2);
    EXPECT_EQ(b.content.consumed(), 2);

    QD_API_object_Out o;
    o.object.insert(QD_API_Attribute("Name", "x"));
    QD_API_object_Out p(o);
    p.object.insert(QD_API_Attribute("Other", "y"));
    EXPECT_EQ(o.object.count(), 1);
}
