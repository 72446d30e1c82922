// Identification and clone of the native client API against the loopback
// test server: when nothing is sent, what is sent (the flag, the
// placeholder password), how the outcome is judged, and the object cache.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "odcsp_fixture.h"

namespace {

class IdentifyTest : public OdcspTest {
  protected:
    QD_API_Error identify(const char* user, const char* password) {
        QD_API_identify_In in;
        in.userName = user;
        in.password = password;
        return api_->identify(in).error;
    }
    // Reads a document twice with the cache switched on (the second read is
    // served from it) and tells whether a third read, after the call, went
    // to the server.
    template <class Call>
    bool cacheEmptiedBy(Call call) {
        api_->server()->cacheEnabled_ = true;
        QD_API_object_In root;
        root.objectIdentifier = "a";
        EXPECT_FALSE(api_->object(root).error.error());
        const size_t cached = mark();
        EXPECT_FALSE(api_->object(root).error.error());
        EXPECT_TRUE(typesSince(cached).empty()) << "the cache does not serve the object";
        call();
        const size_t after = mark();
        EXPECT_FALSE(api_->object(root).error.error());
        return !typesSince(after).empty();
    }
    std::vector<std::string> identifications() { return peer_->events("identify", 0); }
};

TEST_F(IdentifyTest, AsTheCurrentUserSendsNothing) {
    QD_API_ODCSP& api = connect({"--system-user", "root:pw"});
    // A new connection is identified as the server's anonymous user; an
    // empty name on a connection without a user text is the same case.
    EXPECT_EQ(std::string(api.server()->stub_->user().c_str()), "anonymous");
    size_t before = mark();
    EXPECT_EQ(reasonList(identify("anonymous", "")), "");
    EXPECT_TRUE(typesSince(before).empty());

    // A system user's text carries "(system)": the bare name is the same user.
    EXPECT_EQ(reasonList(identify("root", "pw")), "");
    EXPECT_EQ(std::string(api.server()->stub_->user().c_str()), "root(system)");
    before = mark();
    EXPECT_EQ(reasonList(identify("root", "other")), "");
    EXPECT_EQ(reasonList(identify("root(system)", "")), "");
    EXPECT_TRUE(typesSince(before).empty());
}

TEST_F(IdentifyTest, SuccessSendsFlagZeroAndEmptiesTheCache) {
    connect({"--user", "alice:secret"});
    bool emptied = cacheEmptiedBy([&] { EXPECT_EQ(reasonList(identify("alice", "secret")), ""); });
    EXPECT_TRUE(emptied);
    const std::vector<std::string> seen = identifications();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(TestServer::field(seen.back(), "user"), "alice");
    EXPECT_EQ(TestServer::field(seen.back(), "flag"), "0");
    EXPECT_EQ(TestServer::field(seen.back(), "accepted"), "true");
}

TEST_F(IdentifyTest, RefusedIdentificationIsReason18AndKeepsTheCache) {
    connect({"--user", "alice:secret"});
    bool emptied = cacheEmptiedBy([&] {
        const QD_API_Error error = identify("alice", "wrong");
        EXPECT_EQ(reasonList(error), "50001:18");
        EXPECT_TRUE(error.isSuchError(50001, 18));
    });
    EXPECT_FALSE(emptied);
    // Judged by the user text alone: an unknown user is the same failure.
    EXPECT_EQ(reasonList(identify("nobody", "x")), "50001:18");
}

TEST_F(IdentifyTest, EmptyPasswordSendsThePlaceholderFromTheSetting) {
    connect({"--user", "alice:ZKVB", "--user", "bob:QRST"});
    size_t before = mark();
    EXPECT_EQ(reasonList(identify("alice", "")), "");
    std::vector<OdcspRequest> sent = requestsSince(before);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, 24);
    // Flag word 0, then the user and the placeholder.
    EXPECT_EQ(sent[0].arguments.substr(0, 8), "00000000");
    EXPECT_NE(sent[0].arguments.find(TestServer::hex("ZKVB")), std::string::npos);

    setenv("QD_PLACEHOLDER_PASSWORD", "QRST", 1);
    before = mark();
    EXPECT_EQ(reasonList(identify("bob", "")), "");
    sent = requestsSince(before);
    unsetenv("QD_PLACEHOLDER_PASSWORD");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(sent[0].arguments.find(TestServer::hex("QRST")), std::string::npos);
    EXPECT_EQ(sent[0].arguments.find(TestServer::hex("ZKVB")), std::string::npos);
}

TEST_F(IdentifyTest, UserNameWithLineBreakIsRefusedBeforeSending) {
    connect({"--user", "alice:secret"});
    const size_t before = mark();
    for (const char* user : {"alice\nUName=root", "alice\r", "\n"}) {
        const QD_API_Error error = identify(user, "secret");
        EXPECT_TRUE(error.isSuchError(50001, 18)) << reasonList(error);
    }
    EXPECT_TRUE(typesSince(before).empty());
}

class CloneTest : public OdcspTest {
  protected:
    std::unique_ptr<QD_API> clone(const char* user, QD_API_Error& error) {
        QD_API_clone_In in;
        in.user = user;
        QD_API_clone_Out out = api_->clone(in);
        error = out.error;
        return std::unique_ptr<QD_API>(out.api);
    }
    static const RString& userOf(const QD_API* api) {
        return static_cast<const QD_API_ODCSP*>(api)->server()->stub_->user();
    }
};

TEST_F(CloneTest, WithoutUserOpensAnUnidentifiedSecondConnection) {
    connect({"--trusted-secret", "s3cret"});
    env_.writeTrusted("s3cret");
    QD_API_Error error;
    std::unique_ptr<QD_API> copy = clone("", error);
    EXPECT_EQ(reasonList(error), "");
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(static_cast<QD_API_ODCSP*>(copy.get())->server()->error_.error());
    // It works on its own; its answered request shows that the server has
    // logged what came before on that connection.
    QD_API_object_In document;
    document.objectIdentifier = "a";
    EXPECT_FALSE(copy->object(document).error.error());
    barrier();
    // The new connection identified itself as a connect does, nothing more.
    size_t perConnection[3] = {0, 0, 0};
    for (const std::string& line : peer_->events("identify", 0))
        ++perConnection[std::stoi(TestServer::field(line, "conn")) % 3];
    EXPECT_GT(perConnection[1], 0u);
    EXPECT_EQ(perConnection[2], perConnection[1]);
}

TEST_F(CloneTest, WithUserIdentifiesBySetuidCredential) {
    const struct {
        const char* text;  // the server's user text for the credential
        bool accepted;
    } cases[] = {{"plain", true}, {"system", true}, {"qualified", false}};
    for (const auto& c : cases) {
        connect({"--trusted-secret", "s3cret", "--setuid-text", c.text});
        env_.writeTrusted("s3cret");
        QD_API_Error error;
        std::unique_ptr<QD_API> copy = clone("alice", error);
        if (c.accepted) {
            EXPECT_EQ(reasonList(error), "") << c.text;
            ASSERT_NE(copy, nullptr) << c.text;
            EXPECT_TRUE(userOf(copy.get()).startsWith("alice")) << c.text;
        } else {
            EXPECT_EQ(reasonList(error), "50001:80") << c.text;
            EXPECT_EQ(copy, nullptr) << c.text;
        }
        // The credential went out on the second connection, flag 0, no user.
        const std::vector<std::string> seen = peer_->events("identify", 2);
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(TestServer::field(seen.back(), "how"), "setuid") << c.text;
        EXPECT_EQ(TestServer::field(seen.back(), "flag"), "0") << c.text;
        EXPECT_EQ(TestServer::field(seen.back(), "user"), "") << c.text;
        const std::vector<OdcspRequest> second = logged(2);
        ASSERT_FALSE(second.empty());
        EXPECT_EQ(second.back().type, 24);
        EXPECT_NE(second.back().arguments.find(TestServer::hex("AuthType=setuid\nUName=alice\n")),
                  std::string::npos);
    }
}

TEST_F(CloneTest, RefusedCredentialOrUnsafeNameGivesReason80) {
    connect({"--trusted-secret", "s3cret", "--setuid-text", "plain"});
    env_.writeTrusted("not the secret");
    QD_API_Error error;
    EXPECT_EQ(clone("alice", error), nullptr);
    EXPECT_EQ(reasonList(error), "50001:80");

    env_.writeTrusted("s3cret");
    const size_t accepted = peer_->events("accepted", 0).size();
    EXPECT_EQ(clone("alice\nUName=root", error), nullptr);
    EXPECT_TRUE(error.isSuchError(50001, 80));
    // No connection was opened for it: a later clone is the next one.
    std::unique_ptr<QD_API> copy = clone("alice", error);
    EXPECT_NE(copy, nullptr);
    const std::vector<std::string> all = peer_->events("accepted", accepted + 1);
    EXPECT_EQ(all.size(), accepted + 1);
}

}  // namespace
