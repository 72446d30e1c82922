// The version history of a document (the committed version last and
// marked) and version links, against a staged store of the test server.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "api/cplusplus/private/objectfield_private.h"
#include "odcsp_versionstore.h"
#include "support/bytes.h"

namespace {

enum { GETVERSIONHISTORY = 56, MAPID = 43, LINKDOCUMENTVERSION = 63 };

QD_API_history_In historyOf(const char* name, const char* query = "") {
    QD_API_history_In in;
    in.objectIdentifier = name;
    in.objectQuery = query;
    return in;
}

// "number(status)" per object, in the array's order.
std::string versions(const QD_API_ObjectArray& objects) {
    std::string out;
    for (int i = 0; i < objects.count(); ++i) {
        QD_API_Object object;
        objects.object(i, object);
        QD_API_String number;
        object.value("QD_Version", number);
        QD_API_String status;
        object.value("QD_VersionStatus", status);
        if (!out.empty()) out += " ";
        out += number.impl_().c_str();
        if (status.impl_().length() > 0) out += std::string("(") + status.impl_().c_str() + ")";
    }
    return out;
}

size_t count(const std::vector<int>& types, int type) {
    return size_t(std::count(types.begin(), types.end(), type));
}

class HistoryTest : public VersionStoreTest {};

TEST_F(HistoryTest, CommittedVersionComesLastAndMarked) {
    QD_API_ODCSP& api = connectStore();
    const size_t before = mark();
    const QD_API_history_Out out = api.history(historyOf("vdoc"));
    EXPECT_EQ(reasonList(out.error), "");
    EXPECT_EQ(versions(out.objects), "1.0 2.0 1.1(committed)");
    // One MAPID per object up to the committed one (1.0, then 1.1).
    EXPECT_EQ(count(typesSince(before), MAPID), 2u);

    const QD_Private_SortParams& params = out.objects.impl_().params;
    EXPECT_EQ(str(params.sortOrder()), "-$");
    EXPECT_TRUE(params.sortOrderStrong());
    EXPECT_TRUE(params.typeInfoStrong());
    EXPECT_GT(params.typeInfo().count(), 0);
    // Sorted with the array's own parameters: the highest version first.
    QD_API_ObjectArray sorted = out.objects;
    sorted.sort(QD_API_SortParams());
    EXPECT_EQ(versions(sorted), "2.0 1.1(committed) 1.0");
}

TEST_F(HistoryTest, QueryDecidesWhichVersionsComeAndWhetherOneIsMarked) {
    QD_API_ODCSP& api = connectStore();
    const struct {
        const char* query;
        const char* versions;
    } cases[] = {
        {"QD_Version=2.0", "2.0"},
        {"QD_Version=1.1", "1.1(committed)"},
        {"QD_Version=9.9", ""},
    };
    for (const auto& c : cases) {
        const QD_API_history_Out out = api.history(historyOf("vdoc", c.query));
        EXPECT_EQ(reasonList(out.error), "") << c.query;
        EXPECT_EQ(versions(out.objects), c.versions) << c.query;
    }
}

TEST_F(HistoryTest, SelectorDecidesTheSyntheticAttributes) {
    QD_API_ODCSP& api = connectStore();
    QD_API_history_In in = historyOf("vdoc");
    const char* const selector[] = {"ObjectID", nullptr};
    in.attributeSelector = QD_API_StringArray(selector);
    const QD_API_history_Out out = api.history(in);
    ASSERT_EQ(out.objects.count(), 3);
    QD_API_Object last;
    out.objects.object(2, last);
    QD_API_String id;
    EXPECT_TRUE(last.value("ObjectID", id));
    EXPECT_EQ(str(id.impl_()), "0x00000511");
}

TEST_F(HistoryTest, FailuresGiveTheirErrorAndAnEmptyArray) {
    QD_API_ODCSP& api = connectStore();
    const struct {
        const char* name;
        const char* reasons;
    } cases[] = {
        {"plain", "1:44"},  // versions read, but none is committed
        {"nosuch", "50001:2:nosuch"},
        {"a&&b", "50001:94:a&&b"},
    };
    for (const auto& c : cases) {
        const QD_API_history_Out out = api.history(historyOf(c.name));
        EXPECT_EQ(reasonList(out.error), c.reasons) << c.name;
        EXPECT_EQ(out.objects.count(), 0) << c.name;
    }
}

TEST_F(HistoryTest, ServersUpTo717Get37WithoutTheRequest) {
    for (const char* server : {"717", "718"}) {
        QD_API_ODCSP& api = connectStore({"--version", server});
        const size_t before = mark();
        const QD_API_history_Out out = api.history(historyOf("vdoc"));
        const bool old = std::string(server) == "717";
        EXPECT_EQ(reasonList(out.error), old ? "1:37" : "") << server;
        EXPECT_EQ(count(typesSince(before), GETVERSIONHISTORY), old ? 0u : 1u) << server;
    }
}

QD_API_linkVersion_In linkOf(const char* name, const char* collection, const char* version) {
    QD_API_linkVersion_In in;
    in.objectIdentifier = name;
    in.destinationParentIdentifier = collection;
    in.version = version;
    return in;
}

TEST_F(HistoryTest, LinkVersionSendsDocumentNumberAndCollection) {
    QD_API_ODCSP& api = connectStore();
    const struct {
        const char* collection;
        const char* version;
        const char* sent;  // number, then the collection's id
        const char* reasons;
    } cases[] = {
        {"tree", "1.1", "[1, 1] 1344", ""},
        {"tree", "2.1", "[2, 1] 1344", "1:8"},  // no such version on the server
        {"tree", "3", "[3, 0] 1344", "1:8"},
        {"tree", "QD_VERSION_EXPERIMENTAL", "[0, 0] 1344", "1:8"},
        {"", "2.0", "[2, 0] 256", ""},  // the root collection
    };
    for (const auto& c : cases)
        EXPECT_EQ(reasonList(api.linkVersion(linkOf("vdoc", c.collection, c.version)).error),
                  c.reasons)
            << c.version;
    std::vector<std::string> sent;
    for (const std::string& line : events("version")) {
        EXPECT_EQ(TestServer::field(line, "id"), "1280");
        sent.push_back(listField(line, "number") + " " + TestServer::field(line, "other"));
    }
    std::vector<std::string> expected;
    for (const auto& c : cases) expected.push_back(c.sent);
    EXPECT_EQ(sent, expected);
}

TEST_F(HistoryTest, LinkVersionWithoutNumberFailsAfterBothIdentifiersResolve) {
    QD_API_ODCSP& api = connectStore();
    EXPECT_EQ(reasonList(api.linkVersion(linkOf("nosuch", "tree", "")).error), "50001:2:nosuch");
    EXPECT_EQ(reasonList(api.linkVersion(linkOf("vdoc", "nosuch", "")).error), "50001:2:nosuch");
    const size_t before = mark();
    EXPECT_EQ(reasonList(api.linkVersion(linkOf("vdoc", "tree", "")).error), "50001:28");
    const std::vector<int> types = typesSince(before);
    EXPECT_EQ(count(types, 9), 2u) << "both names were looked up";
    EXPECT_EQ(count(types, LINKDOCUMENTVERSION), 0u);
}

}  // namespace
