// The directory client end to end: the twenty operations against the test
// server's directory, carried by the native stub's directory request, and
// the server's misbehaviour on demand.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "api/cplusplus/qddap/apitext.h"
#include "api/cplusplus/qddap/qddapapi.h"
#include "api/cplusplus/unimplemented_api.h"
#include "common/communication/nativetestenv.h"
#include "common/communication/odstub.h"
#include "support/bytes.h"
#include "support/peerprocess.h"

namespace {

// The named attribute of every object of the array.
std::vector<std::string> values(const QD_API_ObjectArray& array, const char* key) {
    std::vector<std::string> out;
    QD_API_Object object;
    for (int i = 0; array.object(i, object); ++i) out.push_back(value(object, key));
    return out;
}

std::vector<std::string> reasons(const QD_API_Error& error) {
    std::vector<std::string> out;
    QD_API_Reason reason;
    for (int i = 0; error.reason(i, reason); ++i)
        out.push_back(std::to_string(reason.source()) + ":" + std::to_string(reason.code()) + ":" +
                      std::to_string(reason.type()));
    return out;
}

using Strings = std::vector<std::string>;

QD_API_StringArray strings(std::initializer_list<const char*> texts) {
    QD_API_StringArray array;
    for (const char* text : texts) array.insert(text);
    return array;
}

// The qddap operation over the native stub's directory request.
class StubDirectoryAPI : public UnimplementedAPI {
  public:
    explicit StubDirectoryAPI(const OdStubPtr& stub) : stub_(stub) {}

    QD_API_qddap_Out qddap(const QD_API_qddap_In& in) override {
        calls.push_back("qddap");
        QD_API_Content request(in.content);
        std::string message;
        char buffer[512];
        for (int n; (n = request.read(buffer, int(sizeof buffer))) > 0;) message.append(buffer, n);
        QD_API_qddap_Out out;
        RString answer;
        if (!stub_->executeQDDAP(rs(message), answer)) {
            out.error = QD_API_Error(QD_API_String("directory request failed"));
            return out;
        }
        out.content = QD_API_Content(QD_API_String(answer));
        return out;
    }

  private:
    OdStubPtr stub_;
};

class QDDAPServer : public ::testing::Test {
  protected:
    NativeTestEnv env_;
    std::unique_ptr<TestServer> server_;
    OdStubPtr stub_;
    std::unique_ptr<StubDirectoryAPI> api_;
    std::unique_ptr<QD_DAP_API> dap_;

    void start(const std::vector<std::string>& faults = {}) {
        std::vector<std::string> options = {"native", "--mode", "T", "--user", "alice:wonder"};
        for (const std::string& fault : faults) {
            options.push_back("--fault");
            options.push_back(fault);
        }
        server_ = std::make_unique<TestServer>(options);
        ASSERT_TRUE(server_->ok());
        stub_ = OdStubPtr(new OdStub("alice", "wonder", "127.0.0.1", server_->port(), true, false,
                                     false, OdStub::CLIENT_VERSION, 0));
        ASSERT_EQ(stub_->state(), 0);
        api_ = std::make_unique<StubDirectoryAPI>(stub_);
        dap_ = std::make_unique<QD_DAP_API>(QD_APIHolderPtr(new QD_APIHolder(api_.get(), false)));
    }
    void TearDown() override { dap_.reset(); }

    QD_DAP_getUser_Out getUser(const char* uid, const QD_API_StringArray& selector = {}) {
        QD_DAP_getUser_In in;
        in.uid = uid;
        in.attributeselector = selector;
        in.user_data.insert(QD_API_Attribute("ticket", "7"));
        return dap_->getUser(in);
    }
};

}  // namespace

TEST_F(QDDAPServer, ReadingOperations) {
    start();
    QD_DAP_getUser_Out user = getUser("alice");
    EXPECT_EQ(reasons(user.error), Strings{});
    EXPECT_EQ(value(user.user, "Name"), "Alice Liddell");
    EXPECT_EQ(value(user.user, "Password"), "");  // never handed out
    EXPECT_EQ(value(user.user_data, "ticket"), "7");

    // The request as the server received it, byte for byte (JSON-escaped).
    const std::vector<std::string> logged = server_->events("qddap", 1);
    ASSERT_FALSE(logged.empty());
    EXPECT_EQ(
        TestServer::field(logged[0], "message"),
        "POST QD_DAP_GETUSER HTTP/1.0\\r\\nContent-length: 80\\r\\nQDDAP-Version: 1\\r\\n\\r\\n"
        "QD_DAP_TYPE=String\\nalice\\n\\nQD_DAP_TYPE=StringArray\\n\\n"
        "QD_DAP_TYPE=Object\\nticket=7\\n\\n");

    QD_DAP_bind_In bind;
    bind.uid = "alice";
    bind.password = "wonder";
    EXPECT_FALSE(dap_->bind(bind).error.error());

    QD_DAP_search_In search;
    search.searchstring = "Mail=b*";
    search.attributeselector = strings({"Fax", "Mail"});
    QD_DAP_search_Out found = dap_->search(search);
    EXPECT_EQ(values(found.users, "uid"), Strings{"bob"});
    EXPECT_EQ(values(found.users, "Mail"), Strings{"bob@example.org"});
    EXPECT_EQ(found.groups.count(), 0);
    EXPECT_EQ(reasons(found.error), Strings{"10005:8:1"});  // bob has no Fax
    EXPECT_FALSE(found.error.error());

    QD_DAP_getUsers_In users;
    users.searchstring = "Name=*";
    EXPECT_EQ(values(dap_->getUsers(users).users, "uid"), (Strings{"alice", "bob", "carol"}));
    QD_DAP_getGroups_In groups;
    groups.attributeselector = strings({"Description"});
    EXPECT_EQ(values(dap_->getGroups(groups).groups, "gid"),
              (Strings{"admins", "guests", "staff"}));

    QD_DAP_navigate_In navigate;
    navigate.gid = "staff";
    const QD_DAP_navigate_Out tree = dap_->navigate(navigate);
    EXPECT_EQ(s(tree.gid), "staff");
    EXPECT_EQ(list(tree.uids), (Strings{"alice", "bob"}));
    EXPECT_EQ(list(tree.gids), Strings{"admins"});

    QD_DAP_getGroup_In group;
    group.gid = "admins";
    EXPECT_EQ(value(dap_->getGroup(group).group, "Description"), "Administrators");

    QD_DAP_userInGroups_In member;
    member.uid = "bob";
    member.gids = strings({"staff"});
    EXPECT_FALSE(dap_->userInGroups(member).error.error());
    member.uid = "carol";
    EXPECT_EQ(reasons(dap_->userInGroups(member).error), Strings{"10005:3:0"});

    QD_DAP_getParentGroups_In parents;
    parents.uid = "bob";
    EXPECT_EQ(list(dap_->getParentGroups(parents).gids), (Strings{"admins", "staff"}));
    parents.uid = "";
    parents.gid = "admins";
    EXPECT_EQ(list(dap_->getParentGroups(parents).gids), Strings{"staff"});

    const QD_DAP_stat_Out stat = dap_->stat(QD_DAP_stat_In());
    EXPECT_EQ(reasons(stat.error), Strings{});
    EXPECT_EQ(s(stat.dbtype), "loopback");
    EXPECT_EQ(list(stat.usersearchablefields), (Strings{"Mail", "Name", "uid"}));
    EXPECT_EQ(list(stat.groupsearchablefields), (Strings{"Description", "gid"}));
    EXPECT_EQ(s(stat.uservisualization), "%Name% <%Mail%>");
    EXPECT_EQ(s(stat.groupvisualization), "%Description%");
}

TEST_F(QDDAPServer, ChangingOperations) {
    start();
    QD_DAP_addGroup_In addGroup;
    addGroup.gid = "ops";
    addGroup.parentgid = "staff";
    addGroup.groupattributes.insert(QD_API_Attribute("Description", "Operations"));
    EXPECT_FALSE(dap_->addGroup(addGroup).error.error());
    QD_DAP_addUser_In addUser;
    addUser.uid = "dave";
    addUser.parentgid = "ops";
    addUser.userattributes.insert(QD_API_Attribute("Name", "Dave \\ D"));
    addUser.userattributes.insert(QD_API_Attribute("Password", "pw"));
    EXPECT_FALSE(dap_->addUser(addUser).error.error());
    EXPECT_EQ(reasons(dap_->addUser(addUser).error), Strings{"10005:4:0"});  // exists
    EXPECT_EQ(value(getUser("dave").user, "Name"), "Dave \\ D");

    QD_DAP_changeUser_In change;
    change.uid = "dave";
    change.changecommands =
        strings({"add Mail=d@example.org", "rem Name=Dave \\ D", "add Password=new\nline"});
    EXPECT_FALSE(dap_->changeUser(change).error.error());
    const QD_DAP_getUser_Out changed = getUser("dave");
    EXPECT_EQ(value(changed.user, "Mail"), "d@example.org");
    EXPECT_EQ(value(changed.user, "Name"), "");
    QD_DAP_bind_In bind;
    bind.uid = "dave";
    bind.password = "new\nline";
    EXPECT_FALSE(dap_->bind(bind).error.error());
    bind.password = "pw";
    EXPECT_EQ(reasons(dap_->bind(bind).error), Strings{"10005:5:0"});

    QD_DAP_changeGroup_In changeGroup;
    changeGroup.gid = "ops";
    changeGroup.changecommands = strings({"add Description=Ops"});
    EXPECT_FALSE(dap_->changeGroup(changeGroup).error.error());

    QD_DAP_addGroupToGroup_In nest;
    nest.gid = "staff";
    nest.parentgid = "ops";
    EXPECT_EQ(reasons(dap_->addGroupToGroup(nest).error), Strings{"10005:7:0"});  // a cycle
    nest.gid = "guests";
    EXPECT_FALSE(dap_->addGroupToGroup(nest).error.error());
    QD_DAP_addUserToGroup_In join;
    join.uid = "carol";
    join.parentgid = "ops";
    EXPECT_FALSE(dap_->addUserToGroup(join).error.error());

    QD_DAP_navigate_In navigate;
    navigate.gid = "ops";
    QD_DAP_navigate_Out ops = dap_->navigate(navigate);
    EXPECT_EQ(list(ops.uids), (Strings{"carol", "dave"}));
    EXPECT_EQ(list(ops.gids), Strings{"guests"});
    QD_DAP_getParentGroups_In ancestors;
    ancestors.uid = "carol";
    ancestors.mode = 1;
    EXPECT_EQ(list(dap_->getParentGroups(ancestors).gids), (Strings{"guests", "ops", "staff"}));

    QD_DAP_removeUserFromGroup_In leave;
    leave.uid = "carol";
    leave.parentgid = "ops";
    EXPECT_FALSE(dap_->removeUserFromGroup(leave).error.error());
    EXPECT_EQ(reasons(dap_->removeUserFromGroup(leave).error), Strings{"10005:3:0"});
    QD_DAP_removeGroupFromGroup_In unnest;
    unnest.gid = "guests";
    unnest.parentgid = "ops";
    EXPECT_FALSE(dap_->removeGroupFromGroup(unnest).error.error());
    QD_DAP_deleteUser_In deleteUser;
    deleteUser.uid = "dave";
    EXPECT_FALSE(dap_->deleteUser(deleteUser).error.error());
    QD_DAP_deleteGroup_In deleteGroup;
    deleteGroup.gid = "ops";
    EXPECT_FALSE(dap_->deleteGroup(deleteGroup).error.error());
    EXPECT_EQ(reasons(dap_->navigate(navigate).error), Strings{"10005:2:0"});
    EXPECT_EQ(reasons(getUser("dave").error), Strings{"10005:1:0"});
}

TEST_F(QDDAPServer, ServerReasonsPassThroughUnchanged) {
    start();
    const QD_DAP_getUser_Out missing = getUser("zed");
    ASSERT_EQ(reasons(missing.error), Strings{"10005:1:0"});
    QD_API_Reason reason;
    missing.error.reason(0, reason);
    EXPECT_EQ(s(reason.quote()), "zed");
    EXPECT_EQ(s(reason.file()), "users");
    EXPECT_EQ(std::string(reason.impl_().sourceName().c_str()), "qddapd");
    EXPECT_EQ(missing.user.count(), 0);
    EXPECT_EQ(missing.user_data.count(), 0);  // an error and nothing more

    // Warnings alone are success, and the answer's objects are read.
    const QD_DAP_getUser_Out partial = getUser("carol", strings({"Mail", "Name"}));
    EXPECT_FALSE(partial.error.error());
    EXPECT_EQ(reasons(partial.error), Strings{"10005:8:1"});
    EXPECT_EQ(value(partial.user, "Name"), "Carol");
    EXPECT_EQ(value(partial.user_data, "ticket"), "7");
}

TEST_F(QDDAPServer, MisbehavingAnswers) {
    // Requests 1 and 2 of the connection are the handshake and the
    // identification; the directory requests follow.
    start({"qddap-status=301@3", "qddap-no-version@4", "qddap-reason=1:40:first@5", "qddap-count@5",
           "qddap-wrong-type=2@6", "qddap-reason=0:41@7"});
    const QD_DAP_getUser_Out moved = getUser("alice");
    ASSERT_EQ(reasons(moved.error), Strings{"10004:3:0"});
    QD_API_Reason reason;
    moved.error.reason(0, reason);
    EXPECT_EQ(s(reason.file()), "301");
    EXPECT_EQ(s(reason.quote()), "Moved Permanently");

    EXPECT_EQ(reasons(getUser("alice").error), Strings{"10004:4:0"});
    EXPECT_EQ(reasons(getUser("alice").error), Strings{"10004:11:0"});

    QD_DAP_navigate_In navigate;
    navigate.gid = "staff";
    const QD_DAP_navigate_Out wrong = dap_->navigate(navigate);
    EXPECT_EQ(reasons(wrong.error), Strings{"10004:8:0"});
    EXPECT_EQ(s(wrong.gid), "staff");
    EXPECT_TRUE(list(wrong.uids).empty());

    // An error reason with the results still following: test A keeps the
    // user and leaves user_data.
    const QD_DAP_getUser_Out late = getUser("alice");
    EXPECT_EQ(reasons(late.error), Strings{"10005:41:0"});
    EXPECT_EQ(value(late.user, "Name"), "Alice Liddell");
    EXPECT_EQ(late.user_data.count(), 0);
}

TEST_F(QDDAPServer, TruncatedAnswers) {
    // The whole answer first (with one warning), from the server's log.
    start();
    ASSERT_FALSE(getUser("carol", strings({"Mail", "Name"})).error.error());
    std::string full;
    const std::string logged = TestServer::field(server_->events("qddap", 1)[0], "answer");
    for (size_t i = 0; i < logged.size(); ++i) {
        if (logged[i] != '\\' || i + 1 == logged.size()) {
            full += logged[i];
            continue;
        }
        const char escaped = logged[++i];
        full += escaped == 'r' ? '\r' : escaped == 'n' ? '\n' : escaped;
    }
    const size_t headEnd = full.find("\r\n\r\n") + 4;
    const size_t error = full.find("QD_DAP_TYPE=Error");
    const size_t reason = full.find("QD_DAP_TYPE=Reason");
    const size_t user = full.find("QD_DAP_TYPE=Object");
    const size_t userData = full.rfind("QD_DAP_TYPE=Object");
    ASSERT_TRUE(headEnd == error && error < reason && reason < user && user < userData);

    // Then cut in the head, the error block and each result object.
    const std::vector<size_t> cuts = {headEnd - 1, error + 5,     reason + 30,
                                      user + 25,   userData + 12, full.size() - 1};
    std::vector<std::string> faults;
    for (size_t i = 0; i < cuts.size(); ++i)
        faults.push_back("qddap-truncate=" + std::to_string(cuts[i]) + "@" + std::to_string(i + 3));
    start(faults);
    for (size_t cut : cuts) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        const QD_DAP_getUser_Out out = getUser("carol", strings({"Mail", "Name"}));
        EXPECT_TRUE(out.error.error());
        QD_API_Reason last;
        ASSERT_TRUE(out.error.lastReason(last));
        EXPECT_EQ(last.source(), 10004);
        EXPECT_EQ(reasons(out.error)[0] == "10005:8:1", cut >= user);
        EXPECT_EQ(value(out.user, "uid") == "carol", cut >= userData);
        EXPECT_EQ(out.user_data.count(), 0);
    }
}
