// The native connection object: a failed connection's one reason, the
// server information read once from "stat" (custom index types, the fixed
// types and system indexes), the "ftstat" reply asked for once, a
// connection whose stub is set afterwards, and the author and title
// helpers of the insert operations.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "api/cplusplus/private/author_title.h"
#include "api/cplusplus/private/server_private.h"
#include "common/communication/nativetestenv.h"
#include "support/bytes.h"
#include "support/peerprocess.h"

namespace {

std::vector<std::string> list(const SortedArray<RString>& set) {
    std::vector<std::string> out;
    for (const RString& text : set) out.push_back(str(text));
    return out;
}

std::vector<std::string> values(const Attributes& attributes, const char* name) {
    AttributeEntry entry;
    if (!attributes.lookup(RString(name), entry)) return {};
    return list(entry.values());
}

// A port on 127.0.0.1 where nothing listens (bound, never listening).
class DeadPort {
  public:
    DeadPort() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t size = sizeof address;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
    }
    ~DeadPort() { close(fd_); }
    int port() const { return port_; }

  private:
    int fd_ = -1;
    int port_ = 0;
};

const std::vector<std::string> SYSTEM_INDEXES = {"Author",
                                                 "Group",
                                                 "Hint",
                                                 "Host",
                                                 "Keyword",
                                                 "Name",
                                                 "ObjectID",
                                                 "QD_BirthPlaceHint",
                                                 "QD_BirthPlaceID",
                                                 "QD_BirthTimeCreated",
                                                 "QD_DC_ClassName",
                                                 "QD_DC_InstanceOf",
                                                 "QD_LockedObject",
                                                 "QD_Subscriber",
                                                 "ROid",
                                                 "RemoteID",
                                                 "Repl",
                                                 "TimeCreated",
                                                 "TimeModified",
                                                 "Title",
                                                 "UGroup",
                                                 "UName",
                                                 "UServer"};

class QDServerTest : public ::testing::Test {
  protected:
    NativeTestEnv env_;

    // The commands a connection sent, after a "dcstat" as a barrier.
    static std::vector<std::string> commands(QD_Server& server, TestServer& peer) {
        RString reply;
        server.stub_->command("dcstat", reply);
        std::vector<std::string> texts;
        for (int attempt = 0; attempt < 200; ++attempt) {
            texts.clear();
            for (const std::string& line : peer.events("command", 0))
                texts.push_back(TestServer::field(line, "text"));
            if (!texts.empty() && texts.back() == "dcstat") break;
            usleep(10000);
        }
        EXPECT_FALSE(texts.empty());
        if (!texts.empty()) texts.pop_back();
        return texts;
    }
};

TEST_F(QDServerTest, FailedConnectionGivesOneReasonAndFixedInformation) {
    DeadPort dead;
    QD_Server server("127.0.0.1", dead.port());
    ASSERT_TRUE(server.error_.error());
    ASSERT_EQ(server.error_.reasons().count(), 1);
    const UniversalErrorEntry& reason = server.error_.reasons()[0];
    EXPECT_EQ(reason.source(), 1);
    EXPECT_EQ(str(reason.sourceName()), "Quendle Interface");
    EXPECT_EQ(reason.code(), server.stub_->state());
    EXPECT_EQ(reason.code(), 7);
    EXPECT_EQ(list(server.languages()), std::vector<std::string>{"en"});
    EXPECT_TRUE(list(server.customIdx()).empty());
    EXPECT_EQ(list(server.systemIdx()), SYSTEM_INDEXES);
    EXPECT_EQ(server.systemIdx().count(), 23);
    EXPECT_EQ(values(server.typeInfo(), "Title"), std::vector<std::string>{"LangKeyword"});
    EXPECT_EQ(values(server.typeInfo(), "QD_Version"), std::vector<std::string>{"Float"});
    EXPECT_EQ(values(server.typeInfo(), "Sequence"), std::vector<std::string>{"Integer"});
    EXPECT_EQ(values(server.typeInfo(), "Name"), std::vector<std::string>{"NameKey"});
    EXPECT_EQ(server.typeInfo().count(), 10);
    EXPECT_TRUE(server.ftstat().isEmpty());
}

TEST_F(QDServerTest, StatReadOnceWithCustomIndexTypes) {
    TestServer peer({"native", "--stat-extra",
                     "CustomIndex=Price:Integer\\nCustomIndex=Title:Text\\n"
                     "CustomIndex=Price:Integer\\nCustomIndex=::Lead::Float\\nCustomIndex=Odd\\n",
                     "--ftstat", "FTEngine=loopback 1.0\\n"});
    ASSERT_TRUE(peer.ok());
    QD_Server server("127.0.0.1", peer.port());
    ASSERT_FALSE(server.error_.error());
    EXPECT_EQ(values(server.typeInfo(), "Price"), std::vector<std::string>{"Integer"});
    EXPECT_EQ(values(server.typeInfo(), "Title"),
              (std::vector<std::string>{"LangKeyword", "Text"}));
    EXPECT_EQ(str(server.attributeType(RString("Title"))), "Text") << "the custom type counts";
    EXPECT_EQ(str(server.attributeType(RString("Keyword"))), "LangKeyword");
    EXPECT_EQ(str(server.attributeType(RString("Lead"))), "Float");
    EXPECT_EQ(str(server.attributeType(RString("Nothing"))), "");
    EXPECT_EQ(values(server.typeInfo(), "Odd"), std::vector<std::string>{""});
    EXPECT_EQ(list(server.customIdx()),
              (std::vector<std::string>{"Lead", "Odd", "Price", "Title"}));
    EXPECT_EQ(list(server.languages()), std::vector<std::string>{"en"});
    EXPECT_EQ(server.systemIdx().count(), 23);
    server.languages();
    server.getinfos();
    EXPECT_EQ(str(server.ftstat()), "FTEngine=loopback 1.0\n");
    EXPECT_EQ(str(server.ftstat()), "FTEngine=loopback 1.0\n");
    EXPECT_EQ(commands(server, peer), (std::vector<std::string>{"stat", "ftstat"}));
}

TEST_F(QDServerTest, SilentServerEndsTheWaitAfterTheInactivityLimit) {
    setenv("QD_IDLE_TIMEOUT", "1", 1);
    // Request 3, after READY and IDENTIFY, is the "stat" command.
    TestServer peer({"native", "--fault", "stall@3"});
    ASSERT_TRUE(peer.ok());
    QD_Server server("127.0.0.1", peer.port());
    // Answers within the one-second limit are no time-out.
    ASSERT_FALSE(server.error_.error()) << server.stub_->state();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(list(server.customIdx()).empty());
    EXPECT_EQ(list(server.languages()), std::vector<std::string>{"en"});
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
    EXPECT_EQ(server.stub_->state(), 7);
    EXPECT_EQ(peer.events("fault", 1).size(), 1u);
    unsetenv("QD_IDLE_TIMEOUT");
}

TEST_F(QDServerTest, StubSetAfterConstructionIsUsedOnFirstUse) {
    TestServer peer({"native", "--stat-extra", "CustomIndex=Price:Integer\\n"});
    ASSERT_TRUE(peer.ok());
    QD_Server server;
    EXPECT_FALSE(server.error_.error());
    EXPECT_FALSE(server.stub_.ok());
    EXPECT_FALSE(server.cacheEnabled_);
    ASSERT_TRUE(server.cache_.ok());
    server.stub_ = new EditStub("127.0.0.1", peer.port(), true, true, false);
    EXPECT_EQ(list(server.customIdx()), std::vector<std::string>{"Price"});
    EXPECT_EQ(commands(server, peer), std::vector<std::string>{"stat"});
}

TEST_F(QDServerTest, AuthorFromAQualifiedUser) {
    env_.writeTrusted("s3cret");
    TestServer peer({"native", "--trusted-secret", "s3cret", "--user", "jane:pw"});
    ASSERT_TRUE(peer.ok());
    EditStubPtr plain(new EditStub("jane", "pw", "127.0.0.1", peer.port(), true, false, false));
    ASSERT_EQ(str(plain->user()), "jane");
    EditStubPtr qualified(new EditStub("127.0.0.1", peer.port(), true, false, false));
    ASSERT_TRUE(qualified->trustedIdentify(RString("jane"), Array<RString>()));
    ASSERT_EQ(str(qualified->user()), "jane(trusted)");

    Attributes templ;
    EXPECT_FALSE(author_bug(*qualified, templ).error());
    EXPECT_EQ(str(templ.value(RString("Author"))), "jane");
    Attributes unqualified;
    EXPECT_EQ(author_bug(*plain, unqualified).reasons().count(), 0);
    EXPECT_FALSE(unqualified.contains(RString("Author")));
    Attributes named = Attributes::parse(RString("Author=someone\n"));
    author_bug(*qualified, named);
    EXPECT_EQ(values(named, "Author"), std::vector<std::string>{"someone"});
}

TEST_F(QDServerTest, TitleChecksAndNameQualifier) {
    TestServer peer({"native"});
    ASSERT_TRUE(peer.ok());
    EditStubPtr stub(new EditStub("127.0.0.1", peer.port(), true, false, false));
    const struct {
        const char* record;
        std::vector<std::string> warnings;  // code:quote
    } cases[] = {
        {"Title=en:Report\nTitle=de:Bericht\n", {}},
        {"Title=Report\n", {"40:Report"}},
        {"Title=english:Report\nTitle=en:Report\n", {"40:english:Report"}},
        {"Title=e:x\n", {"40:e:x"}},
        {"Title=en:\n", {}},
        {"Name=x\n", {"39:"}},
    };
    for (const auto& c : cases) {
        const Attributes templ = Attributes::parse(RString(c.record));
        const ErrorPrivate result = make_title(*stub, templ);
        EXPECT_FALSE(result.error()) << c.record;
        std::vector<std::string> got;
        for (const UniversalErrorEntry& entry : result.reasons()) {
            EXPECT_EQ(entry.type(), UniversalErrorEntry::WARNING);
            EXPECT_EQ(entry.source(), 50001);
            got.push_back(std::to_string(entry.code()) + ":" + str(entry.quote()));
        }
        EXPECT_EQ(got, c.warnings) << c.record;
    }
    const struct {
        const char* text;
        const char* head;
        bool qualified;
    } names[] = {{"jane", "jane", false},
                 {"jane(lab)", "jane", true},
                 {"(x)", "", true},
                 {"", "", false},
                 {"a(b)(c)", "a", true}};
    for (const auto& n : names) {
        bool qualified = !n.qualified;
        EXPECT_EQ(str(split_name_qualifier(RString(n.text), qualified)), n.head) << n.text;
        EXPECT_EQ(qualified, n.qualified) << n.text;
    }
}

}  // namespace
