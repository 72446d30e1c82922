// The identified user through the identification data (servers up to 740)
// or through the directory (later servers), and the directory request.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "odcsp_fixture.h"
#include "odcsp_userfixture.h"

namespace {

// Checks how user() produces the identified user's object and how qddap() carries a directory
// request, against a test server of a chosen protocol version. connectAs connects and identifies
// as editor; the test then makes its call and compares error reasons and objects as text. The
// protocol version picks the path: at 740 the object comes from the identification reply or the
// object it names, at 741 from requests to the directory. Tests that look at the traffic call
// mark() after connecting, so that typesSince() holds just what the call under test sent.
constexpr int kDirectoryRequest = 92;

class UserTest : public OdcspTest {
  protected:
    // Connects to a server of this protocol version and identifies as
    // editor (whose identification reply is identity when given).
    QD_API_ODCSP& connectAs(int version, const std::string& identity,
                            std::vector<std::string> options = {}) {
        api_.reset();  // a connection of an earlier case ends before its server
        options.insert(options.end(),
                       {"--version", std::to_string(version), "--user", "editor:pw"});
        // With an empty identity no --identity option is passed, and the server answers the
        // identification in its own way. Otherwise the reply is tied to the user, as in
        // "editor=0x00000500 editor".
        if (!identity.empty()) options.insert(options.end(), {"--identity", "editor=" + identity});
        QD_API_ODCSP& api = connect(options);
        // Identifying here, before the caller takes its mark(), keeps this request out of the
        // traffic the tests examine.
        api.server()->stub_->identify_("editor", "pw", 0);
        return api;
    }

    // Works on the fixture's current connection, so connectAs must have run first.
    QD_API_user_Out user(const std::vector<const char*>& selector = {}) {
        QD_API_user_In in;
        for (const char* name : selector) in.attributeSelector.insert(name);
        return api_->user(in);
    }

    // A directory request as the directory client writes it.
    static QD_API_qddap_In getUserRequest(const char* uid) {
        // Three typed parts, each closed by an empty line: a String holding the uid, then a
        // StringArray and an Object with nothing in them.
        const std::string body = std::string("QD_DAP_TYPE=String\n") + uid +
                                 "\n\nQD_DAP_TYPE=StringArray\n\nQD_DAP_TYPE=Object\n\n";
        // The length is computed from the body, so a longer uid needs no other change; for "alice"
        // it is 71.
        const std::string message =
            "POST QD_DAP_GETUSER HTTP/1.0\r\nContent-length: " + std::to_string(body.size()) +
            "\r\nQDDAP-Version: 1\r\n\r\n" + body;
        QD_API_qddap_In in;
        in.content = QD_API_Content(QD_API_String(message.c_str()));
        return in;
    }

    static std::string readAll(QD_API_Content content) {
        std::string out;
        char buffer[256];
        // A result of 0 or below ends the loop, so a failed read looks like the end of the data
        // here. A test that has to tell them apart reads the content itself.
        for (int n; (n = content.read(buffer, int(sizeof buffer))) > 0;) out.append(buffer, n);
        return out;
    }
};

// The qualifier "(system)" is split off and becomes QD_IsSystem, leaving "editor" as the name. At
// 741 the same text is kept whole when the directory does not know the user.
TEST_F(UserTest, At740WithoutUserObjectTheObjectIsBuiltWithWarning29) {
    connectAs(740, "0x00000000 editor(system)");
    const size_t before = mark();
    const QD_API_user_Out out = user();
    EXPECT_EQ(reasonList(out.error), "50001:29");
    EXPECT_FALSE(out.error.error());  // a warning only
    EXPECT_EQ(dump(out.object), "QD_IsSystem=true;UName=editor;uid=editor;");
    EXPECT_TRUE(typesSince(before).empty()) << "built from the identification alone";
}

TEST_F(UserTest, At740TheServersUserObjectGetsTheUid) {
    // The record's key 0x500 must match the id in the identity passed below, or user() would not
    // find this object. The record has no uid, so the one in the result is added from the
    // identification.
    FixtureFile fixture(R"({"records": {"0x500": ["TType=User", "UName=editor", "Mail=e@x"]}})");
    connectAs(740, "0x00000500 editor", {"--fixture", fixture.path()});
    const QD_API_user_Out out = user();
    EXPECT_EQ(reasonList(out.error), "");
    EXPECT_EQ(valueOf(out.object, "Mail"), "e@x");
    EXPECT_EQ(valueOf(out.object, "uid"), "editor");
    EXPECT_EQ(valueOf(out.object, "QD_IsSystem"), "");
}

TEST_F(UserTest, At740AnUnreadableUserObjectIsTheError) {
    // The id is not zero, so user() tries to read an object. The failure is returned as it is;
    // there is no fallback to an object built from the identification text.
    connectAs(740, "0x00000600 editor(system)");
    const QD_API_user_Out out = user();
    EXPECT_EQ(reasonList(out.error), "1:8");
    EXPECT_EQ(out.object.count(), 0);
}

TEST_F(UserTest, At741TheDirectoryAnswersDecide) {
    struct Case {
        const char* identity;  // editor's identification reply
        const char* fault;     // directory misbehaviour
        const char* reasons;   // the result's error
        const char* object;    // the result's object
    };
    const Case cases[] = {
        // A user the directory does not know (its own code 5): the whole
        // identification text, qualifier included, is the user.
        {"0x00000000 editor(system)", "qddap-fail=QD_DAP_GETUSER:10006:5", "",
         "QD_IsSystem=true;UName=editor(system);uid=editor(system);"},
        {"0x00000000 editor", "qddap-fail=QD_DAP_GETUSER:10006:5", "", "UName=editor;uid=editor;"},
        // Any other failure of getUser is the error.
        {"0x00000000 editor", "", "10005:1:editor", ""},
        {"0x00000000 editor", "qddap-fail=QD_DAP_GETUSER:10006:4", "10006:4", ""},
        // Membership in "system": code 1 yes, code 2 no, anything else fails.
        {"0x00000000 alice", "qddap-fail=QD_DAP_USERINGROUPS:10006:1", "",
         "Mail=alice@example.org;Name=Alice Liddell;QD_IsSystem=true;uid=alice;"},
        {"0x00000000 alice(system)", "qddap-fail=QD_DAP_USERINGROUPS:10006:2", "",
         "Mail=alice@example.org;Name=Alice Liddell;uid=alice;"},
        {"0x00000000 alice", "", "10005:3:alice", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.identity) + " " + c.fault);
        std::vector<std::string> options;
        if (*c.fault) options = {"--fault", c.fault};
        connectAs(741, c.identity, options);
        // The expected objects hold Mail, Name and uid as well, so selecting QD_IsSystem does not
        // drop the other attributes.
        const QD_API_user_Out out = user({"QD_IsSystem"});
        EXPECT_EQ(reasonList(out.error), c.reasons);
        EXPECT_EQ(dump(out.object), c.object);
        // Both directory requests went through this connection.
        std::vector<std::string> actions;
        // Counting from event 0 is right because every case connects anew and starts with an empty
        // event list.
        for (const std::string& line : peer_->events("qddap", 0))
            actions.push_back(TestServer::field(line, "action"));
        // The membership question follows only when getUser found the user. It is left out when a
        // fault hits GETUSER, even with code 5 where the call succeeds, and when the reasons begin
        // with "10005:1". The last case fails with "10005:3:alice", so there both requests were
        // sent.
        const bool asked = std::string(c.fault).find("GETUSER") == std::string::npos &&
                           std::string(c.reasons).rfind("10005:1", 0) != 0;
        EXPECT_EQ(actions.size(), asked ? 2u : 1u);
        EXPECT_EQ(actions[0], "QD_DAP_GETUSER");
    }
}

// The membership fault with code 2 is a plain "no". Without it that question would fail with
// 10005:3, as in the table above, and hide the warning. The warning given to the server as 1:8:Fax
// arrives with source 10005.
TEST_F(UserTest, At741WarningsOfTheDirectoryArePassedOn) {
    connectAs(
        741, "0x00000000 alice",
        {"--fault", "qddap-reason=1:8:Fax", "--fault", "qddap-fail=QD_DAP_USERINGROUPS:10006:2"});
    const QD_API_user_Out out = user();
    EXPECT_EQ(reasonList(out.error), "10005:8:Fax");
    EXPECT_FALSE(out.error.error());
    EXPECT_EQ(valueOf(out.object, "Name"), "Alice Liddell");
}

TEST_F(UserTest, QddapNeedsAServerAbove740) {
    connectAs(740, "");
    const size_t before = mark();
    const QD_API_qddap_Out out = api_->qddap(getUserRequest("alice"));
    EXPECT_EQ(reasonList(out.error), "50001:1:server does not know qddap()");
    EXPECT_FALSE(out.content.hasStream_());
    EXPECT_TRUE(typesSince(before).empty());
}

TEST_F(UserTest, QddapCarriesTheRequestAndTheAnswer) {
    connectAs(741, "");
    const size_t before = mark();
    const QD_API_qddap_Out out = api_->qddap(getUserRequest("alice"));
    EXPECT_EQ(reasonList(out.error), "");
    const std::string answer = readAll(out.content);
    EXPECT_EQ(answer.rfind("HTTP/1.0 200", 0), 0u) << answer;
    EXPECT_NE(answer.find("Name=Alice Liddell"), std::string::npos) << answer;
    // Exactly one request: qddap() passes the caller's message on without asking the server
    // anything else.
    EXPECT_EQ(typesSince(before), std::vector<int>{kDirectoryRequest});
}

TEST_F(UserTest, QddapFailingAtTheServerGives84AndAnErrorContent) {
    connectAs(741, "", {"--type-error", "92=17"});
    // Two reasons in this order: the server's native error 17, then the client's own 84. Unlike
    // the refusal at 740, the content does have a stream, and reading it fails with a reason of
    // its own.
    const QD_API_qddap_Out out = api_->qddap(getUserRequest("alice"));
    EXPECT_EQ(reasonList(out.error), "1:17 50001:84");
    ASSERT_TRUE(out.content.hasStream_());
    QD_API_Content content(out.content);
    char byte;
    EXPECT_EQ(content.read(&byte, 1), -1);
    EXPECT_FALSE(content.ok());
    EXPECT_EQ(reasonList(content.error()), "50002:2");
}

TEST_F(UserTest, QddapWithoutARequestIsRefused) {
    // Version 741 knows the request, so the refusal can come only from the missing stream.
    connectAs(741, "");
    const size_t before = mark();
    QD_API_qddap_In in;  // a content without a stream
    const QD_API_qddap_Out out = api_->qddap(in);
    EXPECT_TRUE(out.error.error());
    EXPECT_TRUE(typesSince(before).empty());
}

}  // namespace
