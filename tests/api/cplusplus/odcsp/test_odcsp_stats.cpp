// Server statistics, the connected users and the server pool.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "api/cplusplus/private/objectfield_private.h"
#include "odcsp_fixture.h"
#include "odcsp_userfixture.h"

namespace {

constexpr int kCommand = 26;
constexpr int kServerList = 99;

struct Statistics {
    const char* name;
    const char* command;
    int emptyCode;
    std::function<QD_API_qdStat_Out(QD_API&)> call;
};

// The four statistics operations with their commands and empty-reply codes;
// each result is brought to the one record type for comparison.
const std::vector<Statistics>& statistics() {
    static const std::vector<Statistics> all = {
        {"qdStat", "odstat", 22, [](QD_API& api) { return api.qdStat(QD_API_qdStat_In()); }},
        {"dcStat", "dcstat", 23,
         [](QD_API& api) {
             const QD_API_dcStat_Out out = api.dcStat(QD_API_dcStat_In());
             return QD_API_qdStat_Out{out.error, out.object};
         }},
        {"dbStat", "stat", 25,
         [](QD_API& api) {
             const QD_API_dbStat_Out out = api.dbStat(QD_API_dbStat_In());
             return QD_API_qdStat_Out{out.error, out.object};
         }},
        {"ftStat", "ftstat", 24,
         [](QD_API& api) {
             const QD_API_ftStat_Out out = api.ftStat(QD_API_ftStat_In());
             return QD_API_qdStat_Out{out.error, out.object};
         }},
    };
    return all;
}

class StatsTest : public OdcspTest {
  protected:
    // Connects to a server that answers each of the four statistics
    // commands with reply ("\\n" for a line break).
    QD_API_ODCSP& connectReplying(const std::string& reply, std::vector<std::string> options = {}) {
        for (const Statistics& s : statistics())
            options.insert(options.end(),
                           {"--command-reply", std::string(s.command) + "=" + reply});
        return connect(options);
    }

    // The command texts the fixture connection sent since before.
    std::vector<std::string> commandsSince(size_t before) {
        std::vector<std::string> out;
        for (const OdcspRequest& request : requestsSince(before))
            if (request.type == kCommand) out.push_back(request.arguments);
        return out;
    }
};

TEST_F(StatsTest, ReplyLinesWithEqualsBecomeAttributes) {
    connectReplying("Load=3\\nno equals sign\\nUp=since 07:00=x\\nLoad=4\\n");
    for (const Statistics& s : statistics()) {
        SCOPED_TRACE(s.name);
        const size_t before = mark();
        const QD_API_qdStat_Out out = s.call(*api_);
        EXPECT_EQ(reasonList(out.error), "");
        EXPECT_EQ(dump(out.object), "Load=3|4;Up=since 07:00=x;");
        // Asked anew on every call, with exactly its command text.
        s.call(*api_);
        const std::string sent = "01000000" + TestServer::hex(s.command) + "00";
        EXPECT_EQ(commandsSince(before), (std::vector<std::string>{sent, sent}));
    }
}

TEST_F(StatsTest, EmptyReplyIsTheOperationsError) {
    connectReplying("");
    for (const Statistics& s : statistics()) {
        SCOPED_TRACE(s.name);
        const QD_API_qdStat_Out out = s.call(*api_);
        EXPECT_EQ(reasonList(out.error), "50001:" + std::to_string(s.emptyCode));
        EXPECT_EQ(out.object.count(), 0);
    }
}

TEST_F(StatsTest, RequestPendingIsAnErrorNotAnEmptySuccess) {
    connectReplying("ERROR:Request pending");
    for (const Statistics& s : statistics()) {
        SCOPED_TRACE(s.name);
        const QD_API_qdStat_Out out = s.call(*api_);
        EXPECT_EQ(reasonList(out.error), "1:15");
        EXPECT_EQ(out.object.count(), 0);
    }
}

TEST_F(StatsTest, UserListHasOneObjectPerLineAndItsSortParameters) {
    connect({"--command-reply",
             "who l=Id User Host\\n\\n1 alice h1 12/17 07:00 3:00 qdjs 1.0\\n"
             "*2 bob h2\\n\\n\\n"});
    const QD_API_userlist_Out out = api_->userlist(QD_API_userlist_In());
    EXPECT_EQ(reasonList(out.error), "");
    EXPECT_EQ(dumpAll(out.objects),
              (std::vector<std::string>{
                  "Client=qdjs;ClientVersion=1.0;Hostname=h1;Id=1;Idletime=3:00;"
                  "Logintime=12/17 07:00;Username=alice;",
                  "Client=;ClientVersion=;Hostname=h2;Id=2;Idletime=;Logintime= ;Self=true;"
                  "Username=bob;"}));
    const QD_Private_SortParams& params = out.objects.impl_().params;
    EXPECT_EQ(std::string(params.sortOrder().c_str()), "");
    EXPECT_TRUE(params.sortOrderStrong());
    EXPECT_TRUE(params.typeInfoStrong());
    EXPECT_GT(params.typeInfo().count(), 0);
}

TEST_F(StatsTest, UserListEmptyIsError26) {
    connect({"--command-reply", "who l="});
    const QD_API_userlist_Out out = api_->userlist(QD_API_userlist_In());
    EXPECT_EQ(reasonList(out.error), "50001:26");
    EXPECT_EQ(out.objects.count(), 0);
}

TEST_F(StatsTest, UserListPendingIsAnError) {
    connect({"--command-reply", "who l=ERROR:Request pending"});
    const QD_API_userlist_Out out = api_->userlist(QD_API_userlist_In());
    EXPECT_EQ(reasonList(out.error), "1:15");
    EXPECT_EQ(out.objects.count(), 0) << "no bogus user";
}

TEST_F(StatsTest, ServerListReturnsThePoolUnsorted) {
    FixtureFile fixture(
        R"({"servers": ["Name=zeta\nHost=10.0.0.9\n", "Name=alpha\nHost=10.0.0.1\n"]})");
    connect({"--fixture", fixture.path()});
    const size_t before = mark();
    const QD_API_serverList_Out out = api_->serverList(QD_API_serverList_In());
    EXPECT_EQ(reasonList(out.error), "");
    EXPECT_EQ(dumpAll(out.objects),
              (std::vector<std::string>{"Host=10.0.0.9;Name=zeta;", "Host=10.0.0.1;Name=alpha;"}));
    const QD_Private_SortParams& params = out.objects.impl_().params;
    EXPECT_EQ(std::string(params.sortOrder().c_str()), "#T");
    EXPECT_FALSE(params.sortOrderStrong());
    EXPECT_TRUE(params.typeInfoStrong());
    EXPECT_EQ(typesSince(before).front(), kServerList);
}

TEST_F(StatsTest, ServerListOfAnEmptyPoolIsNoFailure) {
    FixtureFile fixture(R"({"servers": []})");
    connect({"--fixture", fixture.path()});
    const QD_API_serverList_Out out = api_->serverList(QD_API_serverList_In());
    EXPECT_EQ(reasonList(out.error), "");
    EXPECT_EQ(out.objects.count(), 0);
}

TEST_F(StatsTest, ServerListFailingAtTheServerIsItsNativeError) {
    connect({"--type-error", "99=5"});
    const QD_API_serverList_Out out = api_->serverList(QD_API_serverList_In());
    EXPECT_EQ(reasonList(out.error), "1:5");
    EXPECT_EQ(out.objects.count(), 0);
}

TEST_F(StatsTest, ServerListOnAServerBefore750SendsNothing) {
    connect({"--version", "749"});
    const size_t before = mark();
    const QD_API_serverList_Out out = api_->serverList(QD_API_serverList_In());
    EXPECT_EQ(reasonList(out.error), "1:37");
    EXPECT_TRUE(typesSince(before).empty());
}

}  // namespace
