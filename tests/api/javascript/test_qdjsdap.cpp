// The directory script class over the recording stand-ins: its argument
// kinds and their texts, the conversions of what it reads, what it sends
// and the results it builds.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "api/javascript/qdjsdap.h"
#include "server_fixture.h"

namespace {

using qdtest::bytes;
using qdtest::joined;
using qdtest::valueOf;

// `s` is a server over the recording client API, `d` a QD_DAP object over
// the recording directory client `dap`.
class DapTest : public qdtest::ServerTest {
  protected:
    void SetUp() override {
        qdtest::ServerTest::SetUp();
        dap = new RecordingDAP;
        JS::RootedObject object(cx, QDJS_DAP::newDapObject(cx, std::unique_ptr<QD_DAP>(dap)));
        ASSERT_NE(object, nullptr);
        JS::RootedValue value(cx, JS::ObjectValue(*object));
        ASSERT_TRUE(JS_SetProperty(cx, *global, "d", value));
    }

    RecordingDAP* dap = nullptr;  // owned by `d`
};

constexpr const char GET_USER_USAGE[] =
    "getUser({uid:string [,attributeselector:string[]] [,user_data:QD_API_Object]})";

std::string badProperty(const char* method, const char* name, const char* usage) {
    return std::string("QDDAP.") + method + "(): missing or wrongly typed argument \"" + name +
           "\": " + usage;
}

TEST_F(DapTest, ArgumentErrorsOfEveryKind) {
    const std::string getUserBad = badProperty("getUser", "uid", GET_USER_USAGE);
    const std::string getUserNoObject =
        std::string("QDDAP.getUser(): missing parameter object: ") + GET_USER_USAGE;
    const struct {
        const char* call;
        std::string message;
    } cases[] = {
        // kind 1: not exactly one argument object
        {"d.getUser()", getUserNoObject},
        {"d.getUser(null)", getUserNoObject},
        {"d.getUser('alice')", getUserNoObject},
        {"d.getUser({uid: 'a'}, {})", getUserNoObject},
        {"d.stat(5)", "QDDAP.stat(): missing parameter object: stat({[user_data:QD_API_Object]})"},
        // kind 2: a property missing or of the wrong kind
        {"d.getUser({})", getUserBad},
        {"d.getUser({uid: undefined})", getUserBad},
        {"d.getUser({uid: Symbol('x')})", getUserBad},
        {"d.getUser({uid: {toString: function () { throw 1; }}})", getUserBad},
        {"d.getUser({get uid() { throw 1; }})", getUserBad},
        {"d.getUsers({})",
         badProperty("getUsers", "searchstring",
                     "getUsers({[attributeselector:string[]] [,user_data:QD_API_Object]})")},
        {"d.changeUser({uid: 'u'})",
         badProperty("changeUser", "changecommands",
                     "changeUser({uid:string, [user_data:QD_API_Object]})")},
        {"d.changeGroup({gid: 'g', changecommands: 'add x'})",
         badProperty("changeGroup", "changecommands",
                     "changeGroup({gid:string, [user_data:QD_API_Object]})")},
        {"d.getUser({uid: 'a', attributeselector: 'cn'})",
         badProperty("getUser", "attributeselector", GET_USER_USAGE)},
        {"d.getUser({uid: 'a', attributeselector: null})",
         badProperty("getUser", "attributeselector", GET_USER_USAGE)},
        {"d.getUser({uid: 'a', attributeselector: {length: 1, 0: 'cn'}})",
         badProperty("getUser", "attributeselector", GET_USER_USAGE)},
        {"d.getUser({uid: 'a', user_data: {}})",
         badProperty("getUser", "user_data", GET_USER_USAGE)},
        {"d.getUser({uid: 'a', user_data: null})",
         badProperty("getUser", "user_data", GET_USER_USAGE)},
        {"d.userInGroups({uid: 'a'})",
         badProperty("userInGroups", "gids",
                     "userInGroups({uid:string, gids:string[], [user_data:QD_API_Object]})")},
        {"d.addUser({uid: 'a', parentgid: 'g'})",
         badProperty("addUser", "userattributes",
                     "addUser({uid:string, parentgid:string, userattributes:QD_API_Object, "
                     "[user_data:QD_API_Object]})")},
        {"d.addUser({uid: 'a', parentgid: 'g', userattributes: null})",
         badProperty("addUser", "userattributes",
                     "addUser({uid:string, parentgid:string, userattributes:QD_API_Object, "
                     "[user_data:QD_API_Object]})")},
        {"d.addGroup({gid: 'g', parentgid: 'p', groupattributes: new QD_API_Content('x')})",
         badProperty("addGroup", "groupattributes",
                     "addGroup({gid:string, parentgid:string, groupattributes:QD_API_Object, "
                     "[user_data:QD_API_Object]})")},
        {"d.removeGroupFromGroup({gid: 'g'})",
         badProperty("removeGroupFromGroup", "parentgid",
                     "removeGroupFromGroup({gid:string, parentgid:string, "
                     "[user_data:QD_API_Object]})")},
        {"d.bind({password: 'p'})",
         badProperty("bind", "uid",
                     "bind({uid:string, password:string, [user_data:QD_API_Object]})")},
        // uid and gid of getParentGroups: exactly one; mode strictly an integer
        {"d.getParentGroups({uid: 'u', gid: 'g'})",
         badProperty("getParentGroups", "uid",
                     "getParentGroups({uid|gid:string, [mode:integer], "
                     "[user_data:QD_API_Object]})")},
        {"d.getParentGroups({})", badProperty("getParentGroups", "uid",
                                              "getParentGroups({uid|gid:string, [mode:integer], "
                                              "[user_data:QD_API_Object]})")},
        {"d.getParentGroups({gid: 'g', mode: 2.5})",
         badProperty("getParentGroups", "mode",
                     "getParentGroups({uid|gid:string, [mode:integer], "
                     "[user_data:QD_API_Object]})")},
        {"d.getParentGroups({gid: 'g', mode: '1'})",
         badProperty("getParentGroups", "mode",
                     "getParentGroups({uid|gid:string, [mode:integer], "
                     "[user_data:QD_API_Object]})")},
        {"d.getParentGroups({gid: 'g', mode: 2147483648})",
         badProperty("getParentGroups", "mode",
                     "getParentGroups({uid|gid:string, [mode:integer], "
                     "[user_data:QD_API_Object]})")},
        // the constructor: kinds 4 and 2
        {"new QD_DAP()",
         "QDDAP.QD_DAP.contructor(): wrong number of arguments: QD_DAP(QD_API_Server api)"},
        {"new QD_DAP(s, s)",
         "QDDAP.QD_DAP.contructor(): wrong number of arguments: QD_DAP(QD_API_Server api)"},
        {"new QD_DAP('host')",
         "QDDAP.QD_DAP.contructor(): missing or wrongly typed argument \"api\": "
         "QD_DAP(QD_API_Server api)"},
        {"QD_DAP(null)",
         "QDDAP.QD_DAP.contructor(): missing or wrongly typed argument \"api\": "
         "QD_DAP(QD_API_Server api)"},
        {"new QD_DAP({})",
         "QDDAP.QD_DAP.contructor(): missing or wrongly typed argument \"api\": "
         "QD_DAP(QD_API_Server api)"},
        {"new QD_DAP(QD_API_Server.prototype)",
         "QDDAP.QD_DAP.contructor(): missing or wrongly typed argument \"api\": "
         "QD_DAP(QD_API_Server api)"},
        // the class of `this`, and the conversion refusal
        {"d.getUser.call({}, {uid: 'a'})", "QD_DAP.getUser: this is no QD_DAP"},
        {"QD_DAP.prototype.stat({})", "QD_DAP.stat: this is no QD_DAP"},
        {"String(d)", "QD_DAP.convert: can not convert to type string"},
        {"d * 2", "QD_DAP.convert: can not convert to type number"},
        {"d + ''", "QD_DAP.convert: can not convert to type undefined"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(thrown(c.call), c.message) << c.call;
        EXPECT_TRUE(dap->names().empty()) << c.call;
        dap->clearCalls();
    }
    EXPECT_TRUE(api.calls().empty());
}

// Required strings take any defined value as String() gives it, also in the
// calls that change or remove entries.
TEST_F(DapTest, StringsAreConverted) {
    ASSERT_TRUE(
        run("d.getUser({uid: 42}); d.getUser({uid: null}); d.getGroup({gid: true});"
            "d.deleteUser({uid: 42}); d.removeUserFromGroup({uid: null, parentgid: 7});"
            "d.addUser({uid: 1.5, parentgid: {toString: function () { return 'grp'; }},"
            " userattributes: o}); d.deleteGroup({gid: 'a\\0b'});"));
    EXPECT_EQ(bytes(dap->input<QD_DAP_getUser_In>("getUser", 0).uid), "42");
    EXPECT_EQ(bytes(dap->input<QD_DAP_getUser_In>("getUser", 1).uid), "null");
    EXPECT_EQ(bytes(dap->input<QD_DAP_getGroup_In>("getGroup").gid), "true");
    EXPECT_EQ(bytes(dap->input<QD_DAP_deleteUser_In>("deleteUser").uid), "42");
    const auto& removed = dap->input<QD_DAP_removeUserFromGroup_In>("removeUserFromGroup");
    EXPECT_EQ(bytes(removed.uid) + "/" + bytes(removed.parentgid), "null/7");
    const auto& added = dap->input<QD_DAP_addUser_In>("addUser");
    EXPECT_EQ(bytes(added.uid) + "/" + bytes(added.parentgid), "1.5/grp");
    EXPECT_EQ(valueOf(added.userattributes, "Title"), "T");
    EXPECT_EQ(bytes(dap->input<QD_DAP_deleteGroup_In>("deleteGroup").gid), std::string("a\0b", 3));
}

TEST_F(DapTest, ArraysObjectsAndTheUidGidPair) {
    ASSERT_TRUE(
        run("d.getUser({uid: 'a', attributeselector: ['b', 'a', 'b'], user_data: p});"
            "d.search({searchstring: 's', attributeselector: [1]});"
            "d.changeUser({uid: 'u', changecommands: ['set cn=x', 2]});"
            "d.userInGroups({uid: 'u', gids: []});"
            "d.getParentGroups({gid: 'g'});"
            "d.getParentGroups({uid: 'u', mode: -1, gid: undefined});"));
    const auto& user = dap->input<QD_DAP_getUser_In>("getUser");
    EXPECT_EQ(joined(user.attributeselector), "a,b");
    EXPECT_EQ(valueOf(user.user_data, "Hint"), "H");
    const auto& search = dap->input<QD_DAP_search_In>("search");
    EXPECT_EQ(joined(search.attributeselector), "1");
    EXPECT_EQ(search.user_data.count(), 0);  // an absent user_data sends an empty object
    EXPECT_EQ(joined(dap->input<QD_DAP_changeUser_In>("changeUser").changecommands), "2,set cn=x");
    EXPECT_EQ(dap->input<QD_DAP_userInGroups_In>("userInGroups").gids.count(), 0);
    const auto& byGroup = dap->input<QD_DAP_getParentGroups_In>("getParentGroups", 0);
    EXPECT_EQ(bytes(byGroup.uid) + "|" + bytes(byGroup.gid), "|g");
    EXPECT_EQ(byGroup.mode, 0);
    const auto& byUser = dap->input<QD_DAP_getParentGroups_In>("getParentGroups", 1);
    EXPECT_EQ(bytes(byUser.uid) + "|" + bytes(byUser.gid), "u|");
    EXPECT_EQ(byUser.mode, -1);
}

TEST_F(DapTest, ResultsInTheirOrder) {
    QD_DAP_stat_Out stat;
    stat.dbtype = QD_API_String("memory");
    stat.usersearchablefields.insert(QD_API_String("uid"));
    stat.usersearchablefields.insert(QD_API_String("cn"));
    stat.groupvisualization = QD_API_String("gid");
    stat.user_data.insert(QD_API_Attribute(QD_API_String("Back"), QD_API_String("1")));
    dap->respond("stat", stat);
    EXPECT_EQ(evalBytes("var r = d.stat({}); [Object.keys(r).join(), r.dbtype,"
                        " r.usersearchablefields.join('|'), r.groupsearchablefields.length,"
                        " r.uservisualization, r.groupvisualization, r.user_data.Back].join(' ')"),
              "error,dbtype,usersearchablefields,groupsearchablefields,uservisualization,"
              "groupvisualization,user_data memory cn|uid 0  gid 1");

    QD_DAP_navigate_Out tree;
    tree.gid = QD_API_String("staff");
    tree.uids.insert(QD_API_String("bob"));
    tree.gids.insert(QD_API_String("admins"));
    dap->respond("navigate", tree);
    EXPECT_EQ(evalBytes("var n = d.navigate({gid: 'staff'}); [Object.keys(n).join(), n.gid,"
                        " Array.isArray(n.uids), n.uids[0], n.gids[0]].join(' ')"),
              "error,gid,uids,gids,user_data staff true bob admins");

    QD_DAP_getUser_Out refused;
    refused.error = RecordingAPI::reason(10005, 3);
    dap->respond("getUser", refused);
    EXPECT_EQ(evalBytes("var u = d.getUser({uid: 'nobody'}); Object.keys(u).join() + ' ' +"
                        " u.error.isSuchError(10005, 3) + ' ' + (u.user instanceof QD_API_Object)"),
              "error,user,user_data true true");
    EXPECT_EQ(evalBytes("[Object.keys(d.search({searchstring: 'x'})),"
                        " Object.keys(d.getGroups({searchstring: 'x'})),"
                        " Object.keys(d.getParentGroups({uid: 'x'})),"
                        " Object.keys(d.bind({uid: 'x', password: ''}))].join(' ')"),
              "error,users,groups,user_data error,groups,user_data error,gids,user_data "
              "error,user_data");
}

// Kind 3: the result cannot be built (a setter on Object.prototype throws
// for one of its properties).
TEST_F(DapTest, ResultsThatCannotBeBuilt) {
    ASSERT_TRUE(
        run("Object.defineProperty(Object.prototype, 'user_data',"
            " {set: function () { throw 'no'; }, configurable: true}); 0"));
    EXPECT_EQ(thrown("d.stat({})"), "QDDAP.stat(): could not create response object");
    EXPECT_EQ(thrown("d.deleteUser({uid: 'x'})"),
              "QDDAP.deleteUser(): could not create response object");
    EXPECT_EQ(dap->names(), (std::vector<std::string>{"stat", "deleteUser"}));
}

// A QD_DAP made from a server, with and without `new`, works on the
// server's connection (whose answer here is no directory answer at all).
TEST_F(DapTest, MadeFromAServer) {
    QD_API_qddap_Out empty;
    empty.content = QD_API_Content(QD_API_String(""));
    api.respondAlways<QD_API_Operation::qddap>(empty);
    EXPECT_EQ(evalBytes("var a = new QD_DAP(s), b = QD_DAP(s);"
                        "[a instanceof QD_DAP, b instanceof QD_DAP,"
                        " Object.keys(a.getUser({uid: 'x'})).join(),"
                        " Object.keys(b.stat({})).join(), b.stat({}).error.error()].join(' ')"),
              "true true error,user,user_data "
              "error,dbtype,usersearchablefields,groupsearchablefields,uservisualization,"
              "groupvisualization,user_data true");
    EXPECT_EQ(api.names(), (std::vector<std::string>{"qddap", "qddap", "qddap"}));
    EXPECT_TRUE(dap->names().empty());
}

// A connection that reports success without any answer content: every
// method gives a result whose error says so, and the script goes on.
TEST_F(DapTest, AnAnswerWithoutContentIsAnError) {
    api.respondAlways<QD_API_Operation::qddap>(QD_API_qddap_Out());
    EXPECT_EQ(evalBytes("var a = new QD_DAP(s), r = a.stat({}), u = a.getUser({uid: 'x'});"
                        "[r.error.error(), r.error[0].code, r.error[0].quote,"
                        " u.error.error(), u.error[0].quote].join(' ')"),
              "true 2 no answer content true no answer content");
    EXPECT_EQ(api.names(), (std::vector<std::string>{"qddap", "qddap"}));
}

}  // namespace
