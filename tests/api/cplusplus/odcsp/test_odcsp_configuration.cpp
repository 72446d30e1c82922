// Configurations: history, save (read back or a progress id), restore,
// merge and remove.

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "api/cplusplus/private/object_cache.h"
#include "api/cplusplus/private/objectfield_private.h"
#include "odcsp_fixture.h"
#include "odcsp_userfixture.h"

namespace {

constexpr int kRemove = 71;
constexpr int kHistory = 72;
constexpr int kSave = 76;
constexpr int kMerge = 77;
constexpr int kRestore = 78;

class ConfigurationTest : public OdcspTest {
  protected:
    QD_API_saveConfiguration_Out save(const char* identifier, const char* version, int mode = 0,
                                      const char* comment = "") {
        QD_API_saveConfiguration_In in;
        in.objectIdentifier = identifier;
        in.version = version;
        in.comment = comment;
        in.mode = mode;
        return api_->saveConfiguration(in);
    }
    QD_API_restoreConfiguration_Out restore(const char* identifier, const char* version,
                                            int mode = 0) {
        QD_API_restoreConfiguration_In in;
        in.objectIdentifier = identifier;
        in.version = version;
        in.mode = mode;
        return api_->restoreConfiguration(in);
    }
    QD_API_mergeConfiguration_Out merge(const char* identifier, const char* version, int mode = 0) {
        QD_API_mergeConfiguration_In in;
        in.objectIdentifier = identifier;
        in.version = version;
        in.mode = mode;
        return api_->mergeConfiguration(in);
    }
    QD_API_Error remove(const char* identifier, const char* version) {
        QD_API_removeConfiguration_In in;
        in.objectIdentifier = identifier;
        in.version = version;
        return api_->removeConfiguration(in).error;
    }
    QD_API_configurationHistory_Out history(const char* identifier) {
        QD_API_configurationHistory_In in;
        in.objectIdentifier = identifier;
        return api_->configurationHistory(in);
    }

    // The bodies of the requests of one type since before.
    std::vector<std::string> bodiesSince(size_t before, int type) {
        std::vector<std::string> out;
        for (const OdcspRequest& request : requestsSince(before))
            if (request.type == type) out.push_back(request.arguments);
        return out;
    }

    void fillCache() {
        api_->server()->cache_->insert(0x104, QD_Private_Object("Name=c\n"),
                                       SortedArray<RString>());
    }
    bool cached() { return api_->server()->cache_->contains(0x104, SortedArray<RString>()); }
};

// Little-endian words as the log shows them.
std::string word(uint32_t value) {
    char text[9];
    snprintf(text, sizeof text, "%02x%02x%02x%02x", value & 0xff, (value >> 8) & 0xff,
             (value >> 16) & 0xff, value >> 24);
    return text;
}

TEST_F(ConfigurationTest, TheTargetResolvesBeforeTheVersionIsLookedAt) {
    connect();
    EXPECT_EQ(reasonList(save("nothing", "").error), "50001:2:nothing");
    EXPECT_EQ(reasonList(restore("nothing", "").error), "50001:2:nothing");
    EXPECT_EQ(reasonList(merge("nothing", "").error), "50001:2:nothing");
    EXPECT_EQ(reasonList(remove("nothing", "")), "50001:2:nothing");

    const size_t before = mark();
    EXPECT_EQ(reasonList(save("a", "").error), "50001:28");
    EXPECT_EQ(reasonList(restore("a", "").error), "50001:28");
    EXPECT_EQ(reasonList(merge("a", "").error), "50001:28");
    EXPECT_EQ(reasonList(remove("a", "")), "50001:28");
    for (int type : {kRemove, kSave, kMerge, kRestore})
        EXPECT_TRUE(bodiesSince(before, type).empty()) << type;
}

TEST_F(ConfigurationTest, SaveReadsTheConfigurationBackByGlobalId) {
    FixtureFile fixture(R"({"records": {"0x400": ["Type=Document", "DocumentType=text",
        "Name=held", "GOid=0x7f000001 0x00000444"]}, "documents": ["0x400"]})");
    connect({"--fixture", fixture.path()});
    const size_t before = mark();
    const QD_API_saveConfiguration_Out out = save("held", "1.2", 0, "note");
    EXPECT_EQ(reasonList(out.error), "");
    EXPECT_EQ(str(out.progressIdentifier), "");
    EXPECT_EQ(dump(out.object),
              "ConfigurationOf=0x00000400;QD_ConfigurationComment=note;Type=Configuration;"
              "Version=1.2;");
    const std::string comment = "QD_ConfigurationComment=note";
    EXPECT_EQ(bodiesSince(before, kSave),
              std::vector<std::string>{word(0x400) + word(1) + word(1) + word(2) +
                                       word(uint32_t(comment.size() + 1)) +
                                       TestServer::hex(comment) + "00"});
    // The reply's id and the low half of the object's global id.
    const std::vector<std::string> mapped = peer_->events("mapid", 1);
    ASSERT_EQ(mapped.size(), 1u);
    EXPECT_EQ(TestServer::field(mapped[0], "first"), std::to_string(0x1000));
    EXPECT_EQ(TestServer::field(mapped[0], "second"), std::to_string(0x444));
}

// A read-back that fails reports its error with an empty object, though
// the configuration has been saved all the same.
TEST_F(ConfigurationTest, AFailedReadBackIsReportedAfterTheSave) {
    FixtureFile fixture(R"({"records": {"0x400": ["Type=Document", "DocumentType=text",
        "Name=held", "GOid=0x7f000001 0x00000444"]}, "documents": ["0x400"]})");
    connect({"--fixture", fixture.path(), "--type-error", "43=8"});
    const size_t before = mark();
    const QD_API_saveConfiguration_Out out = save("held", "1.2");
    // The mapping refused, the reply's id reads as a server the client
    // cannot reach (its high half written as an address).
    EXPECT_EQ(reasonList(out.error), "50001:90:0.0.16.0");
    EXPECT_EQ(dump(out.object), "");
    EXPECT_EQ(str(out.progressIdentifier), "");
    EXPECT_EQ(bodiesSince(before, kSave).size(), 1u) << "the save itself went out";
    EXPECT_EQ(peer_->events("mapid", 1).size(), 1u);
}

TEST_F(ConfigurationTest, SaveWithTheProgressFlagHandsOutAProgressId) {
    connect();
    fillCache();
    const size_t before = mark();
    const QD_API_saveConfiguration_Out out = save("a", "3.0", 1);
    EXPECT_EQ(reasonList(out.error), "");
    EXPECT_EQ(out.object.count(), 0);
    EXPECT_TRUE(std::regex_match(str(out.progressIdentifier), std::regex("0x[0-9a-f]{8}")))
        << str(out.progressIdentifier);
    EXPECT_EQ(str(out.progressIdentifier), "0x00001000");
    // Not waiting; an empty comment is the length 1 and a NUL.
    EXPECT_EQ(bodiesSince(before, kSave),
              std::vector<std::string>{word(0x101) + word(0) + word(3) + word(0) + word(1) + "00"});
    EXPECT_FALSE(cached());
}

TEST_F(ConfigurationTest, ProgressFlagIsTheOnlyOption) {
    connect();
    const size_t before = mark();
    EXPECT_EQ(reasonList(save("a", "1.0", 2).error), "50001:85@1");
    EXPECT_EQ(reasonList(restore("a", "1.0", 3).error), "50001:85@1");
    EXPECT_EQ(reasonList(merge("a", "1.0", 0x80000000).error), "50001:85@31");
    EXPECT_TRUE(typesSince(before).empty());
}

TEST_F(ConfigurationTest, RestoreAndMergeSendTheSameBodyAndMayHandOutAProgressId) {
    connect();
    EXPECT_EQ(reasonList(save("a", "1.2").error), "");
    size_t before = mark();
    const QD_API_restoreConfiguration_Out restored = restore("a", "1.2");
    EXPECT_EQ(reasonList(restored.error), "");
    EXPECT_EQ(str(restored.progressIdentifier), "");
    const QD_API_mergeConfiguration_Out merged = merge("a", "1.2");
    EXPECT_EQ(reasonList(merged.error), "");
    EXPECT_EQ(str(merged.progressIdentifier), "");
    const std::string waiting = word(0x101) + word(1) + word(1) + word(2);
    EXPECT_EQ(bodiesSince(before, kRestore), std::vector<std::string>{waiting});
    EXPECT_EQ(bodiesSince(before, kMerge), std::vector<std::string>{waiting});

    before = mark();
    EXPECT_EQ(str(restore("a", "1.2", 1).progressIdentifier), "0x00000101");
    EXPECT_EQ(str(merge("a", "1.2", 1).progressIdentifier), "0x00000101");
    const std::string notWaiting = word(0x101) + word(0) + word(1) + word(2);
    EXPECT_EQ(bodiesSince(before, kRestore), std::vector<std::string>{notWaiting});
    EXPECT_EQ(bodiesSince(before, kMerge), std::vector<std::string>{notWaiting});
}

TEST_F(ConfigurationTest, FailedChangesStillEmptyTheCache) {
    connect();
    fillCache();
    const QD_API_restoreConfiguration_Out out = restore("c", "9.9", 1);
    EXPECT_EQ(reasonList(out.error), "1:8");  // c has no configuration
    EXPECT_EQ(str(out.progressIdentifier), "");
    EXPECT_FALSE(cached());
    fillCache();
    EXPECT_EQ(reasonList(merge("c", "9.9").error), "1:8");
    EXPECT_FALSE(cached());
    fillCache();
    EXPECT_EQ(reasonList(remove("c", "9.9")), "1:8");
    EXPECT_FALSE(cached());
}

TEST_F(ConfigurationTest, HistoryListsSavedConfigurationsAndRemoveDeletesOne) {
    connect();
    QD_API_configurationHistory_Out listed = history("a");
    EXPECT_EQ(reasonList(listed.error), "1:8");  // never saved: the server's answer
    EXPECT_EQ(reasonList(save("a", "1.0", 0, "first").error), "");
    EXPECT_EQ(reasonList(save("a", "2.5").error), "");
    listed = history("a");
    EXPECT_EQ(reasonList(listed.error), "");
    EXPECT_EQ(
        dumpAll(listed.objects),
        (std::vector<std::string>{"QD_ConfigurationComment=first;Version=1.0;", "Version=2.5;"}));
    const QD_Private_SortParams& params = listed.objects.impl_().params;
    EXPECT_TRUE(params.typeInfoStrong());
    EXPECT_FALSE(params.sortOrderStrong());

    const size_t before = mark();
    EXPECT_EQ(reasonList(remove("a", "1.0")), "");
    EXPECT_EQ(bodiesSince(before, kRemove),
              std::vector<std::string>{word(0x101) + word(1) + word(0)});
    EXPECT_EQ(reasonList(remove("a", "1.0")), "1:8");
    EXPECT_EQ(dumpAll(history("a").objects), std::vector<std::string>{"Version=2.5;"});
}

TEST_F(ConfigurationTest, HistoryOfAnObjectWhoseConfigurationsWereAllRemovedIsEmpty) {
    connect();
    EXPECT_EQ(reasonList(save("a", "1.0").error), "");
    EXPECT_EQ(reasonList(remove("a", "1.0")), "");
    const QD_API_configurationHistory_Out listed = history("a");
    EXPECT_EQ(reasonList(listed.error), "");
    EXPECT_EQ(listed.objects.count(), 0);
}

TEST_F(ConfigurationTest, VersionGatesRefuseBeforeSending) {
    struct Case {
        int version;
        const char* history;
        const char* others;  // save, restore, merge
        const char* remove;
    };
    for (const Case& c : {Case{725, "1:37", "1:37", "1:37"}, Case{726, "1:8", "1:37", "1:8"},
                          Case{727, "1:8", "1:37", "1:8"}, Case{728, "1:8", "", "1:8"}}) {
        SCOPED_TRACE(c.version);
        api_.reset();
        connect({"--version", std::to_string(c.version)});
        EXPECT_EQ(reasonList(history("c").error), c.history);
        EXPECT_EQ(reasonList(save("c", "1.0").error), c.others);
        EXPECT_EQ(reasonList(restore("c", "1.0", 1).error), *c.others ? c.others : "");
        EXPECT_EQ(reasonList(merge("c", "1.0", 1).error), *c.others ? c.others : "");
        EXPECT_EQ(reasonList(remove("c", "7.0")), c.remove);
        closeAndWait();
        std::vector<int> sent;
        for (const OdcspRequest& request : logged(1))
            if (request.type >= kRemove && request.type <= kRestore) sent.push_back(request.type);
        std::vector<int> expected;
        if (c.version > 725) expected.push_back(kHistory);
        if (c.version > 727) expected.insert(expected.end(), {kSave, kRestore, kMerge});
        if (c.version > 725) expected.push_back(kRemove);
        EXPECT_EQ(sent, expected);
    }
}

}  // namespace
