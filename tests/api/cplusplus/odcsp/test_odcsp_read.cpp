// object, info and find of the native client API against the loopback test
// server's pool and find fixtures.

#include <gtest/gtest.h>

#include "api/cplusplus/private/objectfield_private.h"
#include "odcsp_fixture.h"

namespace {

class ReadTest : public OdcspTest {};

TEST_F(ReadTest, ObjectByRootNameGlobalIdAndVersion) {
    QD_API_ODCSP& api = connect({"--pool"});
    const struct {
        const char* identifier;
        const char* version;
        const char* name;       // the Name value wanted ("" for a failure)
        const char* qdVersion;  // the QD_Version value wanted
        const char* reasons;
    } cases[] = {
        {"", "", "/", "", ""},  // the root (its first Name is "/")
        {"a", "", "a", "", ""},
        {"0xabcdef01 0x00000002", "", "c", "", ""},
        {"0xabcdef01_0x00000002", "", "c", "", ""},
        {"a", "1.8", "a", "1.8", ""},
        {"a", "1.1", "a", "1.1", ""},
        {"nosuchname", "", "", "", "50001:2:nosuchname"},
        {"a", "7.7", "", "", ""},  // any error: the version does not exist
    };
    for (const auto& c : cases) {
        QD_API_object_In in;
        in.objectIdentifier = c.identifier;
        in.version = c.version;
        const QD_API_object_Out out = api.object(in);
        if (*c.name == '\0') {
            EXPECT_TRUE(out.error.error()) << c.identifier << " " << c.version;
            if (*c.reasons != '\0') {
                EXPECT_EQ(reasonList(out.error), c.reasons);
            }
            EXPECT_EQ(out.object.count(), 0);
            continue;
        }
        EXPECT_EQ(reasonList(out.error), "") << c.identifier << " " << c.version;
        QD_API_Attribute names;
        ASSERT_TRUE(out.object.attribute("Name", names)) << c.identifier;
        EXPECT_EQ(valueOf(out.object, "Name"), c.name) << c.identifier;
        EXPECT_EQ(valueOf(out.object, "QD_Version"), c.qdVersion) << c.identifier << c.version;
    }
}

TEST_F(ReadTest, ObjectByNameTakesThreeRequestsAndKeepsSelectedSyntheticAttributes) {
    QD_API_ODCSP& api = connect({"--pool"});
    QD_API_object_In in;
    in.objectIdentifier = "a";
    size_t before = mark();
    QD_API_object_Out out = api.object(in);
    EXPECT_EQ(reasonList(out.error), "");
    EXPECT_EQ(typesSince(before).size(), 3u);
    EXPECT_EQ(valueOf(out.object, "ObjectID"), "");  // synthetic: dropped unless named

    in.attributeSelector.insert("ObjectID");
    in.attributeSelector.insert("QD_EffectiveAccess");
    out = api.object(in);
    EXPECT_EQ(valueOf(out.object, "ObjectID"), "0x00000101");
    EXPECT_EQ(valueOf(out.object, "QD_EffectiveAccess"), "rw");
}

TEST_F(ReadTest, InfoAsksForStatOnceAndIgnoresItsSelector) {
    QD_API_ODCSP& api = connect({"--stat-extra", "CustomIndex=Price:Integer\\n"});
    QD_API_info_In in;
    in.attributeSelector.insert("Title");
    const QD_API_info_Out first = api.info(in);
    const QD_API_info_Out second = api.info(QD_API_info_In());
    EXPECT_EQ(reasonList(first.error), "");
    EXPECT_EQ(reasonList(second.error), "");
    size_t stats = 0;
    barrier();
    for (const std::string& line : peer_->events("command", 0))
        if (TestServer::field(line, "text") == "stat") ++stats;
    EXPECT_EQ(stats, 1u);

    QD_API_String text;
    ASSERT_TRUE(first.customidx.string(0, text));
    EXPECT_STREQ(text.string(), "Price");
    EXPECT_EQ(valueOf(first.typeinfo, "Price"), "Integer");
    EXPECT_EQ(valueOf(first.typeinfo, "Title"), "LangKeyword");
    EXPECT_EQ(valueOf(first.typeinfo, "TimeCreated"), "Time");
    EXPECT_GT(first.languages.count(), 0);
    EXPECT_GT(first.fixedidx.count(), 0);
    EXPECT_TRUE(second.customidx == first.customidx);
}

TEST_F(ReadTest, FindRefusesBeforeSearchingAndSetsSortParameters) {
    QD_API_ODCSP& api = connect({"--find"});
    QD_API_find_In in;
    in.keyQuery = "Keyword=alpha";
    in.startIndex = 0;

    // No languages: reason 20, nothing searched.
    size_t before = mark();
    QD_API_find_Out out = api.find(in);
    EXPECT_EQ(reasonList(out.error), "50001:20");
    EXPECT_EQ(out.objects.count(), 0);
    EXPECT_EQ(out.endIndex, 0);
    EXPECT_FALSE(out.haveMore);
    EXPECT_EQ(out.numberOfThingsFound, 0);

    in.languages.insert("en");
    for (const char* query : {"(Keyword=alpha", "Keyword=", "Keyword=alpha junk("}) {
        QD_API_find_In bad = in;
        bad.keyQuery = query;
        out = api.find(bad);
        EXPECT_TRUE(out.error.isSuchError(50001, 75)) << query << " " << reasonList(out.error);
        EXPECT_EQ(out.objects.count(), 0);
    }
    QD_API_find_In badObjectQuery = in;
    badObjectQuery.objectQuery = "Author<";
    EXPECT_TRUE(api.find(badObjectQuery).error.isSuchError(50001, 75));
    for (const OdcspRequest& request : requestsSince(before))
        EXPECT_TRUE(request.type == 26) << "a search went out: type " << request.type;

    out = api.find(in);
    EXPECT_EQ(reasonList(out.error), "");
    EXPECT_EQ(out.objects.count(), 3);
    EXPECT_EQ(out.numberOfThingsFound, 3);
    EXPECT_FALSE(out.haveMore);
    const QD_Private_SortParams& params = out.objects.impl_().params;
    EXPECT_STREQ(params.sortOrder().c_str(), "-ST");
    EXPECT_TRUE(params.sortOrderStrong());
    EXPECT_TRUE(params.typeInfoStrong());
    EXPECT_GT(params.typeInfo().count(), 0);
    EXPECT_EQ(params.languages().count(), 0);
}

}  // namespace
