// The directory client against canned answers (no server): the request
// messages it sends, the checks of an answer's head and error block, the
// result readers, the rules for a failed read, and what reaches the traces.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "api/cplusplus/private/object_private.h"
#include "api/cplusplus/qddap/apitext.h"
#include "api/cplusplus/qddap/cannedapi.h"
#include "api/cplusplus/qddap/qddapaction.h"
#include "api/cplusplus/qddap/qddapapi.h"
#include "common/utils/verbose.h"

namespace {

// "source:code:type" of every reason, in order.
std::vector<std::string> reasons(const QD_API_Error& error) {
    // The order here is source, code, type, unlike the QD_API_Reason constructor, which takes
    // type, source, code. "10005:8:1" is thus a warning with code 8 from source 10005.
    std::vector<std::string> out;
    QD_API_Reason reason;
    for (int i = 0; error.reason(i, reason); ++i)
        out.push_back(std::to_string(reason.source()) + ":" + std::to_string(reason.code()) + ":" +
                      std::to_string(reason.type()));
    return out;
}

// A missing index is recorded as a failure, but the test goes on with a default reason, since a
// fatal assertion can't be used in a function that returns a value.
QD_API_Reason reasonAt(const QD_API_Error& error, int index) {
    QD_API_Reason reason;
    EXPECT_TRUE(error.reason(index, reason));
    return reason;
}

using Reasons = std::vector<std::string>;

// Wire texts of canned answers.
std::string wire(const std::string& type, const std::string& data = "") {
    // An object on the wire is a type line, its data and a blank line that ends it. The data must
    // bring its own final line feed: "ticket=7\n" gives the type line, "ticket=7" and the blank
    // line.
    return "QD_DAP_TYPE=" + type + "\n" + data + "\n";
}
// Type and code are given in the opposite order to that of the fields written. The quote field is
// left out altogether when empty, not sent as an empty value.
std::string serverReason(int type, int code, const std::string& quote = "") {
    return wire("Reason",
                "QD_Reason_source=10005\nQD_Reason_sourcename=qddapd\nQD_Reason_code=" +
                    std::to_string(code) + (quote.empty() ? "" : "\nQD_Reason_quote=" + quote) +
                    "\nQD_Reason_isunrolled=0\nQD_Reason_type=" + std::to_string(type) + "\n");
}
// Each extra field must end with its own CR LF; the last CR LF written here is the empty line that
// closes the head.
std::string head(const std::string& fields = "") {
    return "HTTP/1.0 200 Ok\r\nQDDAP-Version: 1\r\n" + fields + "\r\n";
}
// A head announcing the reasons, the error block, then the results.
std::string answer(const std::vector<std::string>& serverReasons, const std::string& results) {
    // Without reasons there is neither a count field nor an error block, and the results follow
    // the head directly.
    if (serverReasons.empty()) return head() + results;
    // The count goes out twice, in the head and in the Error object, and the client insists that
    // both agree. Tests of a mismatch therefore build their text by hand.
    std::string text = head("QDDAP_ReasonCount: " + std::to_string(serverReasons.size()) + "\r\n") +
                       wire("Error", "Count=" + std::to_string(serverReasons.size()) + "\n");
    for (const std::string& reason : serverReasons) text += reason;
    return text + results;
}
// The user_data object that ends the results. Seeing "7" under "ticket" is how the tests tell that
// the client read that far.
const std::string kUserData = wire("Object", "ticket=7\n");

// The using declaration makes request_ callable from the tests, so that one exchange can be
// checked without a result reader on top.
class OpenDAP : public QD_DAP_API {
  public:
    using QD_DAP_API::QD_DAP_API;
    using QD_DAP_API::request_;
};

// The members are built in the order declared, connection, holder, client, and destroyed in
// reverse, so the client never outlives the connection it uses.
class QDDAPExchange : public ::testing::Test {
  protected:
    CannedAPI api_;
    // With false the holder doesn't delete the connection, which is a member of this fixture and
    // not on the heap.
    QD_APIHolderPtr holder_{new QD_APIHolder(&api_, false)};
    OpenDAP dap_{holder_};

    // CannedAPI picks its answer by the number of requests so far, so each call needs exactly one
    // pushed answer, even a call that is going to fail. deleteUser suits the general checks
    // because user_data is its sole result.
    QD_DAP_deleteUser_Out deleteWith(const std::string& canned) {
        api_.answers.push_back(canned);
        QD_DAP_deleteUser_In in;
        in.uid = "u";
        return dap_.deleteUser(in);
    }
};

}  // namespace

TEST_F(QDDAPExchange, GoldenGetUserRequestAndItsAnswer) {
    api_.answers.push_back(
        answer({serverReason(1, 8, "Fax")}, wire("Object", "Name=Ulla\nuid=u\n") + kUserData));
    QD_DAP_getUser_In in;
    in.uid = "u";
    const QD_DAP_getUser_Out out = dap_.getUser(in);
    ASSERT_EQ(api_.requests.size(), 1u);
    // Content-length counts the body alone: 22 bytes for the String with "u", 25 for the empty
    // StringArray and 20 for the empty Object make 67. The head in front of it is 70 bytes long.
    const std::string golden =
        "POST QD_DAP_GETUSER HTTP/1.0\r\nContent-length: 67\r\nQDDAP-Version: 1\r\n\r\n"
        "QD_DAP_TYPE=String\nu\n\nQD_DAP_TYPE=StringArray\n\nQD_DAP_TYPE=Object\n\n";
    EXPECT_EQ(api_.requests[0], golden);
    EXPECT_EQ(golden.size(), 70u + 67u);
    // A warning alone is success; it passes through unchanged.
    EXPECT_FALSE(out.error.error());
    EXPECT_EQ(reasons(out.error), (Reasons{"10005:8:1"}));
    EXPECT_EQ(s(reasonAt(out.error, 0).quote()), "Fax");
    EXPECT_EQ(std::string(reasonAt(out.error, 0).impl_().sourceName().c_str()), "qddapd");
    EXPECT_EQ(value(out.user, "Name"), "Ulla");
    EXPECT_EQ(value(out.user_data, "ticket"), "7");
}

// Answers are matched to calls by position, so the list follows the order of the three calls. Only
// the first needs a StringArray ahead of user_data.
TEST_F(QDDAPExchange, RequestBodiesSendEveryMemberInOrder) {
    api_.answers = {head() + wire("StringArray") + kUserData, head() + kUserData,
                    head() + kUserData};
    QD_DAP_getParentGroups_In parents;
    parents.gid = "g";
    parents.mode = -3;
    dap_.getParentGroups(parents);
    dap_.stat(QD_DAP_stat_In());
    QD_DAP_changeUser_In change;
    change.uid = "a\\b\nc";
    change.changecommands.insert("rem Mail=x");
    change.changecommands.insert("add Mail=y");
    change.user_data.insert(QD_API_Attribute("k", "v"));
    dap_.changeUser(change);
    ASSERT_EQ(api_.requests.size(), 3u);
    // Cuts the head off behind its empty line, whose "\r\n\r\n" is 4 bytes long.
    auto body = [](const std::string& message) {
        return message.substr(message.find("\r\n\r\n") + 4);
    };
    // The unset uid is still sent, as an empty String, since the body has no member names and the
    // position alone tells the members apart.
    EXPECT_EQ(body(api_.requests[0]),
              "QD_DAP_TYPE=String\n\nQD_DAP_TYPE=String\ng\n\nQD_DAP_TYPE=Integer\n-3\n\n"
              "QD_DAP_TYPE=Object\n\n");
    EXPECT_EQ(api_.requests[1],
              "POST QD_DAP_STAT HTTP/1.0\r\nContent-length: 20\r\nQDDAP-Version: 1\r\n\r\n"
              "QD_DAP_TYPE=Object\n\n");
    // A backslash is doubled and a line feed in the uid becomes a backslash and an n, because a
    // raw one would end the line. The change commands are a set, so "add" goes out before the
    // earlier inserted "rem".
    EXPECT_EQ(
        body(api_.requests[2]),
        "QD_DAP_TYPE=String\na\\\\b\\nc\n\nQD_DAP_TYPE=StringArray\nadd Mail=y\nrem Mail=x\n\n"
        "QD_DAP_TYPE=Object\nk=v\n\n");
}

TEST_F(QDDAPExchange, AnswerHeadsAndErrorBlocks) {
    struct Case {
        const char* name;
        std::string canned;
        Reasons expected;
        bool userData;  // the user_data object was read
    };
    const std::string oneReason = serverReason(1, 8);
    // Source 10004 marks reasons from the client's own checks, 10005 those written by
    // serverReason. After a failed check the rest isn't used: "no version" has user_data in its
    // text, yet it is not returned, and "count mismatch" drops both server warnings. A server
    // error is different: results behind it are still read, and their absence adds no further
    // reason.
    const Case cases[] = {
        {"204 accepted", "HTTP/1.0 204 Done\r\nQDDAP-Version: 1\r\n\r\n" + kUserData, {}, true},
        {"reason count 0", head("QDDAP_ReasonCount: 0\r\n") + kUserData, {}, true},
        {"301", "HTTP/1.0 301 Moved Permanently\r\nQDDAP-Version: 1\r\n\r\n", {"10004:3:0"}, false},
        {"no version", "HTTP/1.0 200 Ok\r\n\r\n" + kUserData, {"10004:4:0"}, false},
        {"other version", "HTTP/1.0 200 Ok\r\nQDDAP-Version: 2\r\n\r\n", {"10004:4:0"}, false},
        {"unparsable head", "QDDAP/1.0 200 Ok\r\n\r\n", {"10004:13:0"}, false},
        {"empty answer", "", {"10004:3:0"}, false},
        {"count mismatch",
         head("QDDAP_ReasonCount: 2\r\n") + wire("Error", "Count=3\n") + oneReason + oneReason +
             kUserData,
         {"10004:11:0"},
         false},
        {"header not an Error",
         head("QDDAP_ReasonCount: 1\r\n") + wire("Object") + kUserData,
         {"10004:11:0"},
         false},
        {"header missing", head("QDDAP_ReasonCount: 1\r\n"), {"10004:6:1", "10004:10:0"}, false},
        {"reason of a wrong type",
         head("QDDAP_ReasonCount: 1\r\n") + wire("Error", "Count=1\n") + wire("String", "x\n"),
         {"10004:8:1", "10004:11:0"},
         false},
        {"error and nothing more", answer({serverReason(0, 2, "zed")}, ""), {"10005:2:0"}, false},
        {"error and results", answer({serverReason(0, 2)}, kUserData), {"10005:2:0"}, true},
        {"warning then error",
         answer({oneReason, serverReason(0, 4)}, ""),
         {"10005:8:1", "10005:4:0"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QD_DAP_deleteUser_Out out = deleteWith(c.canned);
        EXPECT_EQ(reasons(out.error), c.expected);
        // The object is looked at even where an error is expected, so a result returned after a
        // failed check shows up as well.
        EXPECT_EQ(value(out.user_data, "ticket"), c.userData ? "7" : "");
    }
}

// A refused status puts its number in file() and its text in quote(), as strings.
TEST_F(QDDAPExchange, ReasonFieldsOfTheHeadChecks) {
    QD_API_Error error =
        deleteWith("HTTP/1.0 301 Moved Permanently\r\nQDDAP-Version: 1\r\n\r\n").error;
    EXPECT_EQ(s(reasonAt(error, 0).file()), "301");
    EXPECT_EQ(s(reasonAt(error, 0).quote()), "Moved Permanently");
    error = deleteWith("HTTP/1.0 200 Ok\r\n\r\n").error;
    EXPECT_EQ(reasonAt(error, 0).xpos(), -1);
    EXPECT_EQ(reasonAt(error, 0).impl_().yPos(), 1);
    // The answer ends right after the Error object, so the single mismatch reason shows that the
    // counts are compared before any reason is read.
    error = deleteWith(head("QDDAP_ReasonCount: 2\r\n") + wire("Error", "Count=3\n")).error;
    EXPECT_EQ(s(reasonAt(error, 0).quote()), "ReasonCount doesn't match Header");
    EXPECT_EQ(s(reasonAt(error, 0).file()), "");
}

TEST_F(QDDAPExchange, WarningsWithoutResultsStillAcceptTheAnswer) {
    api_.answers.push_back(answer({serverReason(1, 8)}, ""));
    ErrorPrivate error;
    ContentPrivate response;
    // A true result means that the answer was accepted, even if nothing follows its warnings:
    // response is then a real stream, already at its end. An empty body is still announced, with
    // length 0.
    EXPECT_TRUE(dap_.request_(QD_DAP_STAT, "", error, response));
    EXPECT_FALSE(error.error());
    ASSERT_NE(response.impl().get(), nullptr);
    EXPECT_TRUE(response.eof());
    EXPECT_EQ(api_.requests[0],
              "POST QD_DAP_STAT HTTP/1.0\r\nContent-length: 0\r\nQDDAP-Version: 1\r\n\r\n");

    // With an error as the last reason and no results behind it, request_ returns false and leaves
    // the response without a stream. Fresh variables keep the first exchange from showing through.
    api_.answers.push_back(answer({serverReason(0, 1)}, ""));
    ErrorPrivate failed;
    ContentPrivate none;
    EXPECT_FALSE(dap_.request_(QD_DAP_STAT, "", failed, none));
    EXPECT_EQ(none.impl().get(), nullptr);
}

TEST_F(QDDAPExchange, CarryingConnectionFailures) {
    api_.failCall = true;
    const QD_DAP_deleteUser_Out lost = deleteWith("");
    // The connection's own reason comes first and the client's is added after it. The order
    // matters because the last reason decides whether the whole is an error.
    EXPECT_EQ(reasons(lost.error), (Reasons{"20021:1:0", "10004:1:0"}));
    EXPECT_EQ(s(reasonAt(lost.error, 0).quote()), "connection lost");
    // CannedAPI looks at failCall before the other flags, so it must be cleared for them to take
    // effect.
    api_.failCall = false;
    api_.brokenContent = true;
    EXPECT_EQ(reasons(deleteWith("").error), (Reasons{"10004:2:0"}));
    // A connection that claims success but hands over no answer stream.
    api_.brokenContent = false;
    api_.noContent = true;
    const QD_DAP_deleteUser_Out unanswered = deleteWith("");
    // An unreadable answer and a missing one share code 2; the quote names the missing stream.
    EXPECT_EQ(reasons(unanswered.error), (Reasons{"10004:2:0"}));
    EXPECT_EQ(s(reasonAt(unanswered.error, 0).quote()), "no answer content");
}

TEST_F(QDDAPExchange, UnknownLengthAnswersReadAlike) {
    // An error reason with results after it on a stream of unknown length:
    // the results are still read.
    api_.piece = 3;
    // Three bytes a read with length() at -1 means the client can't learn from the length whether
    // results follow; it has to try the stream, and must lose none of the bytes it tried.
    const QD_DAP_deleteUser_Out withResults = deleteWith(answer({serverReason(0, 2)}, kUserData));
    EXPECT_EQ(reasons(withResults.error), (Reasons{"10005:2:0"}));
    EXPECT_EQ(value(withResults.user_data, "ticket"), "7");
    // The same stream without results: reaching its end behind a server error is no failure of its
    // own, so no 10004 reason is added.
    const QD_DAP_deleteUser_Out bare = deleteWith(answer({serverReason(0, 2)}, ""));
    EXPECT_EQ(reasons(bare.error), (Reasons{"10005:2:0"}));

    // An ObjectArray is a header with the count followed by that many separate Object texts. The
    // first one ends its lines with CR LF, and its Name must still read as "A" without the CR.
    api_.answers.push_back(head() + wire("ObjectArray", "Count=2\n") +
                           wire("Object", "uid=a\r\nName=A\r\n") + wire("Object", "uid=b\n") +
                           kUserData);
    const QD_DAP_getUsers_Out users = dap_.getUsers(QD_DAP_getUsers_In());
    EXPECT_EQ(reasons(users.error), Reasons{});
    ASSERT_EQ(users.users.count(), 2);
    QD_API_Object first;
    users.users.object(0, first);
    EXPECT_EQ(value(first, "Name"), "A");
    EXPECT_EQ(value(users.user_data, "ticket"), "7");
}

// Every proper prefix of a good answer must fail, whether the stream tells its length or not, and
// the final reason must be the client's own.
TEST_F(QDDAPExchange, TruncatedAnswersFailAtEveryCut) {
    const std::string errorBlockStart = head("QDDAP_ReasonCount: 1\r\n");
    const std::string full = answer({serverReason(1, 8)}, wire("Object", "uid=u\n") + kUserData);
    // The first Object is the start of the results, because the error block ahead of it has only
    // the types Error and Reason.
    const size_t resultsStart = full.find("QD_DAP_TYPE=Object");
    // Piece 0 gives the answer whole with its length known, 4 gives it in small reads of unknown
    // length.
    for (int piece : {0, 4}) {
        api_.piece = piece;
        // The largest cut drops just the last line feed, the one that closes user_data. Even then
        // the object counts as incomplete and its ticket must not be returned.
        for (size_t cut = 0; cut < full.size(); ++cut) {
            SCOPED_TRACE("piece " + std::to_string(piece) + ", cut " + std::to_string(cut));
            api_.answers.push_back(full.substr(0, cut));
            QD_DAP_getUser_In in;
            in.uid = "u";
            const QD_DAP_getUser_Out out = dap_.getUser(in);
            ASSERT_TRUE(out.error.error());
            QD_API_Reason last;
            ASSERT_TRUE(out.error.lastReason(last));
            EXPECT_EQ(last.source(), 10004);
            // The server's warning passes through once its block is whole.
            EXPECT_EQ(reasons(out.error)[0] == "10005:8:1", cut >= resultsStart);
            EXPECT_EQ(value(out.user_data, "ticket"), "");
        }
    }
    // The uncut text succeeds on the same stream, still 4 bytes a read, so the failures above come
    // from the cuts and not from the text.
    api_.answers.push_back(full);
    EXPECT_FALSE(dap_.getUser(QD_DAP_getUser_In()).error.error());
    EXPECT_LT(errorBlockStart.size(), resultsStart);
}

TEST_F(QDDAPExchange, ReadersReportWrongAndCutObjects) {
    // navigate: the uids come as a String, so gid is kept and the rest is
    // neither read nor returned.
    api_.answers.push_back(head() + wire("String", "g\n") + wire("String", "x\n") +
                           wire("StringArray") + kUserData);
    QD_DAP_navigate_Out nav = dap_.navigate(QD_DAP_navigate_In());
    // For an object of the wrong type, file() names the type that was expected and quote() the one
    // that came.
    EXPECT_EQ(reasons(nav.error), (Reasons{"10004:8:0"}));
    EXPECT_EQ(s(reasonAt(nav.error, 0).file()), "StringArray");
    EXPECT_EQ(s(reasonAt(nav.error, 0).quote()), "String");
    EXPECT_EQ(s(nav.gid), "g");
    EXPECT_TRUE(list(nav.uids).empty());
    EXPECT_EQ(value(nav.user_data, "ticket"), "");

    // An answer cut inside a result object: 6, 7, then 8 with no type.
    api_.answers.push_back(head() + wire("String", "g\n") + "QD_DAP_TYPE=StringArray\nalice\n");
    nav = dap_.navigate(QD_DAP_navigate_In());
    EXPECT_EQ(reasons(nav.error), (Reasons{"10004:6:1", "10004:7:0", "10004:8:0"}));
    // The quote is empty because the cut object was never completed, so there is no type found to
    // report.
    EXPECT_EQ(s(reasonAt(nav.error, 2).quote()), "");
    // The position is the size of that read: 24 bytes for the StringArray type line with its line
    // feed and 6 for "alice" with its own make 30. The String read before it doesn't count.
    EXPECT_EQ(reasonAt(nav.error, 0).xpos(), 30);  // the last read, which brought the rest

    // An ObjectArray header without Count= is an empty array, no reason.
    api_.answers.push_back(head() + wire("ObjectArray") + kUserData);
    const QD_DAP_getGroups_Out groups = dap_.getGroups(QD_DAP_getGroups_In());
    EXPECT_EQ(reasons(groups.error), Reasons{});
    EXPECT_EQ(groups.groups.count(), 0);
    EXPECT_EQ(value(groups.user_data, "ticket"), "7");
}

TEST_F(QDDAPExchange, FailedReadRules) {
    // Test A: an error with the user still following: the user is kept,
    // user_data is not read.
    api_.answers.push_back(answer({serverReason(0, 9)}, wire("Object", "uid=u\n") + kUserData));
    const QD_DAP_getUser_Out user = dap_.getUser(QD_DAP_getUser_In());
    EXPECT_EQ(value(user.user, "uid"), "u");
    // Compare the "error and results" case of deleteUser, where user_data is returned despite a
    // server error: there it is the first result, here the user comes before it.
    EXPECT_EQ(value(user.user_data, "ticket"), "");

    // search: users unreadable, groups read all the same, user_data not.
    api_.answers.push_back(head() + wire("Object") + wire("ObjectArray", "Count=1\n") +
                           wire("Object", "gid=g\n") + kUserData);
    const QD_DAP_search_Out found = dap_.search(QD_DAP_search_In());
    EXPECT_EQ(reasons(found.error), (Reasons{"10004:8:0"}));
    // The wrong Object in the place of the users has to be consumed whole, or the groups behind it
    // could not be read as the next object.
    EXPECT_EQ(found.users.count(), 0);
    EXPECT_EQ(found.groups.count(), 1);
    EXPECT_EQ(value(found.user_data, "ticket"), "");

    // Rule B: getParentGroups stops at its failed gids.
    api_.answers.push_back(head() + wire("Integer", "1\n") + kUserData);
    // An Integer stands where the StringArray of gids belongs. The user_data behind it is well
    // formed, so its absence from the result comes from the rule and not from the text.
    const QD_DAP_getParentGroups_Out parents = dap_.getParentGroups(QD_DAP_getParentGroups_In());
    EXPECT_EQ(reasons(parents.error), (Reasons{"10004:8:0"}));
    EXPECT_EQ(value(parents.user_data, "ticket"), "");

    // Rule C: stat returns nothing of what it read before the failure.
    const std::string five = wire("String", "db\n") + wire("StringArray", "uid\n") +
                             wire("StringArray", "gid\n") + wire("String", "%u\n");
    api_.answers.push_back(head() + five + wire("Integer", "0\n") + kUserData);
    QD_DAP_stat_Out stat = dap_.stat(QD_DAP_stat_In());
    EXPECT_EQ(reasons(stat.error), (Reasons{"10004:8:0"}));
    // These three had arrived complete before the failure, so empty values mean that they were
    // held back until all five were read. The second answer differs only in the fifth object and
    // returns them all.
    EXPECT_EQ(s(stat.dbtype), "");
    EXPECT_TRUE(list(stat.usersearchablefields).empty());
    EXPECT_EQ(s(stat.uservisualization), "");
    api_.answers.push_back(head() + five + wire("String", "%g\n") + kUserData);
    stat = dap_.stat(QD_DAP_stat_In());
    EXPECT_EQ(reasons(stat.error), Reasons{});
    EXPECT_EQ(s(stat.dbtype), "db");
    EXPECT_EQ(list(stat.groupsearchablefields), (std::vector<std::string>{"gid"}));
    EXPECT_EQ(s(stat.groupvisualization), "%g");
    EXPECT_EQ(value(stat.user_data, "ticket"), "7");
}

TEST_F(QDDAPExchange, LineFeedInAnAttributeIsRefusedBeforeSending) {
    SortedArray<RString> values;
    // A blank line ends an object on the wire, so sent as it stands this value would close its own
    // object and start a String. Unlike the uid of a request, where a line feed is escaped, an
    // attribute value with one is refused.
    values.insert("x\n\nQD_DAP_TYPE=String");
    QD_Private_Object injected;
    injected.insert(AttributeEntry("Note", values));
    QD_DAP_addUser_In in;
    in.uid = "eve";
    in.userattributes = QD_API_Object(injected);
    const QD_DAP_addUser_Out out = dap_.addUser(in);
    EXPECT_EQ(reasons(out.error), (Reasons{"10004:14:0"}));
    // The quote names the attribute and not its value, so the caller can tell which one to
    // correct.
    EXPECT_EQ(s(reasonAt(out.error, 0).quote()), "Note");
    // CannedAPI notes a call before it does anything else, so an empty list proves that no request
    // was sent.
    EXPECT_TRUE(api_.calls.empty());
}

TEST_F(QDDAPExchange, TracesLeavePasswordsOut) {
    char path[] = "/tmp/qddap-trace-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // mkstemp is used for its unique, newly created file; the descriptor isn't needed, as the
    // trace output is opened by path.
    close(fd);
    // The trace settings belong to one instance for the whole process. A fresh one is set here and
    // another before the file is read, so later tests don't inherit this level and output.
    Verbose::setInstance(new Verbose());
    Verbose::instance().setLevel("QDDAP+QDDAP_OBJECT+DEB");
    ASSERT_TRUE(Verbose::instance().setOutput(path));

    // One answer per call, in the order bind, changeUser, getUser. The three secrets take
    // different ways: a request member, a change command and an object in an answer.
    api_.answers = {head() + kUserData, head() + kUserData,
                    head() + wire("Object", "uid=u\nPassword=answered-secret\n") + kUserData};
    QD_DAP_bind_In bind;
    bind.uid = "u";
    bind.password = "bind-secret";
    dap_.bind(bind);
    QD_DAP_changeUser_In change;
    change.uid = "u";
    change.changecommands.insert("add Password=change-secret");
    dap_.changeUser(change);
    dap_.getUser(QD_DAP_getUser_In());
    Verbose::setInstance(new Verbose());

    std::ifstream in(path);
    std::stringstream trace;
    trace << in.rdbuf();
    std::remove(path);
    // The trace must be shown to hold something first; an empty file would pass the search for
    // secrets below without proving anything.
    EXPECT_NE(trace.str().find("QD_DAP_API::bind()"), std::string::npos);
    EXPECT_NE(trace.str().find("QD_DAP_API::request_(QD_DAP_CHANGEUSER)"), std::string::npos);
    EXPECT_NE(trace.str().find("(left out: carries a password)"), std::string::npos);
    for (const char* secret : {"bind-secret", "change-secret", "answered-secret"})
        EXPECT_EQ(trace.str().find(secret), std::string::npos) << secret;
}

TEST(QDDAPClient, SharedHolderOutlivesEachClient) {
    bool destroyed = false;
    CannedAPI* api = new CannedAPI();
    api->destroyed = &destroyed;
    api->answers = {head() + kUserData};
    // With true the holder owns the connection and deletes it when the last reference goes. There
    // are three at first: this variable and the two clients.
    QD_APIHolderPtr holder(new QD_APIHolder(api, true));
    auto first = std::make_unique<QD_DAP_API>(holder);
    auto second = std::make_unique<QD_DAP_API>(holder);
    EXPECT_EQ(first->version(), 1);
    first.reset();
    EXPECT_FALSE(destroyed);
    // The second client must still be able to make a call after the first is gone, not merely find
    // the connection undeleted.
    EXPECT_FALSE(second->deleteGroup(QD_DAP_deleteGroup_In()).error.error());
    holder = QD_APIHolderPtr();
    EXPECT_FALSE(destroyed);  // the client still holds it
    // Drops the last reference, which deletes the connection; api dangles from here on, and only
    // the flag on the stack may be read.
    second.reset();
    EXPECT_TRUE(destroyed);
}

// The base client has no identify of its own and ends the process when it is called. The suite
// name ends in DeathTest, which googletest runs ahead of the other suites.
TEST(QDDAPClientDeathTest, IdentifyIsNotImplemented) {
    CannedAPI api;
    QD_DAP_API dap(QD_APIHolderPtr(new QD_APIHolder(&api, false)));
    EXPECT_DEATH(dap.identify(), "QD_DAP::identify\\(\\): not implemented in base!");
}
