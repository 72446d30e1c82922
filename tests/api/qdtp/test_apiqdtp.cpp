// The client API over QDTP against the test server: the version agreed once
// per medium, the server information kept per object, identification
// without negotiation, and operations a version lacks.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "api/qdtp/apiqdtp.h"
#include "api/qdtp/qdtpmediumunix.h"
#include "api/qdtp/qdtpversionfactory.h"
#include "qdtpscripted.h"
#include "qdtptestutil.h"
#include "support/peerprocess.h"

namespace {

// Gives a medium aimed at the loopback port with no version agreed yet. The result of open() is
// not looked at, so a port without a listener still yields a medium and the failure surfaces in
// the first exchange, which the unreachable-server test relies on.
QDTPMediumPtr mediumTo(int port) {
    QDTPMediumPtr medium(new QDTPMediumUnix());
    medium->open("127.0.0.1", port);
    return medium;
}

// A loopback port that nobody listens on.
int closedPort() {
    // The port is found by letting the system choose one: bind to port 0, read back what was
    // assigned, then close the socket without ever calling listen().
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    // The empty braces zero the whole structure, so sin_port is 0 and bind() picks a free port.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    // getsockname() reads this as the buffer's size and writes back the size used, so it must be
    // set before the call.
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    // sin_port is in network byte order, while the medium's open() takes a plain port number.
    return ntohs(address.sin_port);
}

// The action name the server logs for a version negotiation; most tests here look for it as the
// first entry of the request list.
const char* const kNegotiation = "QD_API_QDTP_VERSIONNEGOTIATION";

// The actions of the first count requests the server answered.
std::vector<std::string> actions(const TestServer& server, size_t count) {
    // The answers are asked for first and dropped, so the request log is read after them. The list
    // returned holds what the request log gives and is not cut to count: a surplus request makes
    // the caller's comparison fail instead of going unnoticed.
    std::vector<std::string> out;
    for (const std::string& line : server.events("answer", count)) (void)line;
    for (const std::string& line : server.events("request", 0))
        out.push_back(TestServer::field(line, "action"));
    return out;
}

// The insertion of a document "page" with the content into the root.
QD_API_insertDocument_In pageInRoot(const QD_API_Content& content) {
    // The record carries just a name. DocumentsTravelThroughTheApi depends on that when it finds a
    // Type on the stored object.
    QD_API_insertDocument_In in;
    in.object = objectOf("Name=page\n");
    in.parentIdentifier = "0x00000001";
    in.content = content;
    return in;
}

// "0x00000001" is the identifier of the store's root, the object named "rootcollection".
QD_API_children_In childrenOfRoot() {
    QD_API_children_In in;
    in.objectIdentifier = "0x00000001";
    return in;
}

// Takes over the fixture that sets QD_IDLE_TIMEOUT around each test, so a silent server cannot
// hold a test up without limit.
class ApiQDTPTest : public QDTPMediumTest {};

}  // namespace

// Table test of the negotiation by itself, without a client object. Each row starts its own
// server, negotiates once and checks four results: the protocol object, the version left on the
// medium, the reasons, and whether they count as an error.
TEST_F(ApiQDTPTest, NegotiationOutcomes) {
    struct Case {
        std::vector<std::string> server;
        int protocol;  // version of the object handed out
        int agreed;    // version the medium keeps
        Trail trail;
        bool error;
    };
    // Reason 10003:4 alone makes error() true, but followed by 10003:17 it does not: the pair says
    // an older version was settled on. Against a version 5 server the request goes out as 8, the
    // reasons are 4 and 17, and both the protocol and the medium end at 5. Where no version is
    // usable, both stay at 0.
    const std::vector<Case> cases = {
        {{"--server-version", "8"}, 8, 8, {}, false},
        {{"--server-version", "7"}, 7, 7, {"10003:4", "10003:17"}, false},
        {{"--server-version", "6"}, 6, 6, {"10003:4", "10003:17"}, false},
        {{"--server-version", "5"}, 5, 5, {"10003:4", "10003:17"}, false},
        {{"--server-version", "4"}, 4, 4, {"10003:4", "10003:17"}, false},
        {{"--server-version", "3"}, 3, 3, {"10003:4", "10003:17"}, false},
        // A server from before negotiation refuses the action under version 8.
        {{"--reason", "5"}, 3, 3, {"10002:5", "10003:17"}, false},
        // The same refusal under another version is an ordinary older server.
        {{"--reason", "5", "--server-version", "6"}, 6, 6, {"10003:4", "10003:17"}, false},
        // Any other server error under version 8: version 8 is agreed, and
        // the error goes to the caller.
        {{"--reason", "7"}, 8, 8, {"10002:7"}, true},
        {{"--server-version", "2"}, 0, 0, {"10003:4"}, true},
        {{"--server-version", "1"}, 0, 0, {"10003:4"}, true},
        {{"--fault", "wrong-version=0"}, 0, 0, {"10003:4"}, true},
        {{"--fault", "wrong-version=9"}, 0, 0, {"10003:4"}, true},
    };
    for (const Case& c : cases) {
        std::vector<std::string> options = {"qdtp"};
        options.insert(options.end(), c.server.begin(), c.server.end());
        SCOPED_TRACE(testing::PrintToString(options));
        // A fresh server per row keeps the request log to this row's exchange, which the count of
        // one below needs.
        TestServer server(options);
        ASSERT_TRUE(server.ok());
        QDTPMediumPtr medium = mediumTo(server.port());
        ErrorPrivate error;
        QDTPProtocolBasePtr protocol = QDTPVersionFactory::instance().negotiate(error, medium);
        // The pointer is set even when negotiation fails; the caller then gets a protocol object
        // of version 0 instead of null, so version() can be called on it in all rows.
        ASSERT_TRUE(protocol.ok());
        EXPECT_EQ(protocol->version(), c.protocol);
        EXPECT_EQ(protocol->medium().get(), medium.get());
        EXPECT_EQ(medium->negotiatedVersion(), c.agreed);
        EXPECT_EQ(reasons(error), c.trail);
        EXPECT_EQ(error.error(), c.error);
        // The fallback reason carries both versions: xPos is the 8 that was asked for, yPos the
        // version used instead. For the row with server reason 5 under version 8 that is 8 and 3.
        if (c.trail.size() == 2 && c.trail[1] == "10003:17") {
            EXPECT_EQ(lastReason(error).xPos(), 8);
            EXPECT_EQ(lastReason(error).yPos(), c.protocol);
        }
        // With the mismatch as the sole reason there is no agreed version to report, and yPos
        // holds the 8 the client asked for.
        if (c.trail == Trail{"10003:4"}) {
            EXPECT_EQ(lastReason(error).yPos(), 8);
        }

        // One request in the log shows that the fallback to an older version is decided from the
        // first answer, without asking again under a lower number.
        const std::vector<std::string> sent = server.events("request", 1);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(TestServer::field(sent[0], "action"), kNegotiation);
        EXPECT_EQ(TestServer::field(sent[0], "qdtp_version"), "8");
        EXPECT_EQ(TestServer::field(sent[0], "objects"), "");
    }
}

TEST_F(ApiQDTPTest, AgreedVersionIsReusedWithoutAnExchange) {
    TestServer server({"qdtp", "--server-version", "5"});
    ASSERT_TRUE(server.ok());
    QDTPMediumPtr medium = mediumTo(server.port());
    // Setting the version by hand stands for an earlier negotiation. The factory must take a
    // nonzero value from the medium and build the protocol from it.
    medium->setNegotiatedVersion(5);
    ErrorPrivate error;
    QDTPProtocolBasePtr protocol = QDTPVersionFactory::instance().negotiate(error, medium);
    EXPECT_EQ(protocol->version(), 5);
    EXPECT_EQ(reasons(error), Trail{});
    EXPECT_TRUE(server.events("request", 0).empty());  // nothing was sent at all

    // Numbers outside 3 to 8 give a protocol object of version 0, whose operations answer 10003:1
    // instead of crashing the caller.
    for (int version : {0, 1, 2, 9, -1}) {
        EXPECT_EQ(QDTPProtocolBase::protocol(version)->version(), 0) << version;
        EXPECT_EQ(trail(QDTPProtocolBase::protocol(version)->user(QD_API_user_In()).error),
                  Trail{"10003:1"});
    }
    for (int version = 3; version <= 8; ++version)
        EXPECT_EQ(QDTPProtocolBase::protocol(version)->version(), version);
}

// A failed connection must leave the medium's version at 0. The second round of the loop then
// starts from the same state and has to give the same single reason.
TEST_F(ApiQDTPTest, UnreachableServerNegotiatesAgainOnEveryCall) {
    QDTPMediumPtr medium = mediumTo(closedPort());
    QD_API_QDTP api(medium);
    for (int call = 0; call < 2; ++call) {
        QD_API_find_In in;
        const QD_API_find_Out out = api.find(in);
        EXPECT_EQ(trail(out.error), Trail{"10003:11"});  // no version mismatch added
        // On failure the output fields stay at their empty values, so a caller that reads them
        // before the error finds no objects and no promise of more.
        EXPECT_EQ(out.objects.count(), 0);
        EXPECT_EQ(out.endIndex, 0);
        EXPECT_FALSE(out.haveMore);
        EXPECT_EQ(out.numberOfThingsFound, 0);
        EXPECT_EQ(medium->negotiatedVersion(), 0);
    }
}

// Counts requests over four calls. The first children() costs three: negotiation, info, children.
// The second costs one, info() none, and object() one, which makes the five in the final list.
TEST_F(ApiQDTPTest, FirstListOperationNegotiatesAndFetchesInfoOnce) {
    TestServer server({"qdtp", "--store", "--server-version", "3"});
    ASSERT_TRUE(server.ok());
    QD_API_QDTP api(QD_API_String("127.0.0.1"), server.port());

    QD_API_children_Out listed = api.children(childrenOfRoot());
    EXPECT_EQ(trail(listed.error), Trail{});  // the older server's warning is not passed on
    EXPECT_EQ(str(listed.objects.impl_().params.typeInfo().toRecord()),
              "Size=number\nTimeCreated=time\nTitle=text\n");
    EXPECT_EQ(actions(server, 3),
              (std::vector<std::string>{kNegotiation, "QD_API_QDTP_INFO", "QD_API_QDTP_CHILDREN"}));
    // The client's own info request is second in the log, after the negotiation. It selects no
    // attributes, hence the empty StringArray, which the log holds as hex.
    const std::vector<std::string> sent = server.events("request", 0);
    EXPECT_EQ(TestServer::field(sent[1], "objects"),
              TestServer::hex("QD_API_QDTP_TYPE=StringArray\n\n"));

    listed = api.children(childrenOfRoot());
    EXPECT_EQ(trail(listed.error), Trail{});
    QD_API_info_In other;
    // This selector differs from the empty one of the first fetch, so a store that took the
    // selector into account would have to send another request here.
    other.attributeSelector = stringArray({"Title"});
    const QD_API_info_Out info = api.info(other);  // from the store, whatever the selector
    EXPECT_EQ(info.languages, stringArray({"en", "ge"}));
    QD_API_object_In objectIn;
    objectIn.objectIdentifier = "0x00000001";
    EXPECT_EQ(value(api.object(objectIn).object, "Name"), "rootcollection");
    EXPECT_EQ(actions(server, 5),
              (std::vector<std::string>{kNegotiation, "QD_API_QDTP_INFO", "QD_API_QDTP_CHILDREN",
                                        "QD_API_QDTP_CHILDREN", "QD_API_QDTP_OBJECT"}));
}

TEST_F(ApiQDTPTest, FailedInfoIsAskedForAgain) {
    // Every answer carries a server error: info is returned but never kept.
    TestServer server({"qdtp", "--store", "--server-version", "3", "--fault", "reason-count=1"});
    ASSERT_TRUE(server.ok());
    QD_API_QDTP api(QD_API_String("127.0.0.1"), server.port());
    // Both rounds must reach the server, which is why the list below has two info entries. The
    // negotiation still appears once, since a server error does not undo the agreed version.
    for (int call = 0; call < 2; ++call) {
        const QD_API_info_Out info = api.info(QD_API_info_In());
        EXPECT_TRUE(info.error.error());
    }
    QD_API_object_In objectIn;
    objectIn.objectIdentifier = "0x00000001";
    // The result is dropped; the call is there for its place in the log. It follows the second
    // info directly, so object() does not fetch the information itself.
    api.object(objectIn);
    EXPECT_EQ(actions(server, 4),
              (std::vector<std::string>{kNegotiation, "QD_API_QDTP_INFO", "QD_API_QDTP_INFO",
                                        "QD_API_QDTP_OBJECT"}));
}

// Separates what belongs to the medium (the user and the agreed version) from what belongs to a
// client object (the server information).
TEST_F(ApiQDTPTest, SharedMediumIdentifiesAndAgreesOnceButKeepsSeparateInfo) {
    TestServer server({"qdtp", "--store", "--server-version", "3", "--user", "alice:pw"});
    ASSERT_TRUE(server.ok());
    QDTPMediumPtr medium = mediumTo(server.port());
    QD_API_QDTP first(medium);
    QD_API_QDTP second(medium);

    QD_API_identify_In who;
    who.userName = "alice";
    who.password = "pw";
    EXPECT_EQ(trail(first.identify(who).error), Trail{});
    // The number of exchanges an identification takes is not assumed; it is measured here and used
    // as the offset at which the later requests begin.
    const size_t afterIdentify = server.events("answer", 1).size();
    for (const std::string& line : server.events("request", 0))
        EXPECT_NE(TestServer::field(line, "action"), kNegotiation);
    // Identifying leaves the version open, so the negotiation has to come with the first
    // children() call.
    EXPECT_EQ(medium->negotiatedVersion(), 0);

    // These three calls make six requests: negotiation, info and children for the first client,
    // info and children for the second, and children alone when the first asks again.
    EXPECT_EQ(trail(first.children(childrenOfRoot()).error), Trail{});
    EXPECT_EQ(trail(second.children(childrenOfRoot()).error), Trail{});
    EXPECT_EQ(trail(first.children(childrenOfRoot()).error), Trail{});
    const std::vector<std::string> all = actions(server, afterIdentify + 6);
    const std::vector<std::string> after(all.begin() + long(afterIdentify), all.end());
    EXPECT_EQ(after, (std::vector<std::string>{kNegotiation, "QD_API_QDTP_INFO",
                                               "QD_API_QDTP_CHILDREN", "QD_API_QDTP_INFO",
                                               "QD_API_QDTP_CHILDREN", "QD_API_QDTP_CHILDREN"}));
    // The second client did not identify itself, yet its request must carry "alice" too, because
    // the user goes with the shared medium.
    for (const std::string& line : server.events("request", 0)) {
        if (TestServer::field(line, "action") == "QD_API_QDTP_CHILDREN") {
            EXPECT_EQ(TestServer::field(line, "user"), "alice");
        }
    }
}

TEST_F(ApiQDTPTest, OperationsMissingFromVersion3SendNothing) {
    TestServer server({"qdtp", "--store", "--server-version", "3"});
    ASSERT_TRUE(server.ok());
    QD_API_QDTP api(QD_API_String("127.0.0.1"), server.port());
    // Getting the negotiation and the info request out of the way first means that anything else
    // in the log would come from the calls below.
    EXPECT_EQ(trail(api.children(childrenOfRoot()).error), Trail{});  // agree, fetch info

    // The calls run while this list is built, in the order written, and their errors are kept for
    // the loop.
    const std::vector<std::pair<std::string, QD_API_Error>> missing = {
        {"linkVersion", api.linkVersion(QD_API_linkVersion_In()).error},
        {"insertVersion", api.insertVersion(QD_API_insertVersion_In()).error},
        {"replaceVersion", api.replaceVersion(QD_API_replaceVersion_In()).error},
        {"removeVersion", api.removeVersion(QD_API_removeVersion_In()).error},
        {"freeVersion", api.freeVersion(QD_API_freeVersion_In()).error},
        {"setCommittedVersion", api.setCommittedVersion(QD_API_setCommittedVersion_In()).error},
        {"configurationHistory", api.configurationHistory(QD_API_configurationHistory_In()).error},
        {"saveConfiguration", api.saveConfiguration(QD_API_saveConfiguration_In()).error},
        {"restoreConfiguration", api.restoreConfiguration(QD_API_restoreConfiguration_In()).error},
        {"mergeConfiguration", api.mergeConfiguration(QD_API_mergeConfiguration_In()).error},
        {"removeConfiguration", api.removeConfiguration(QD_API_removeConfiguration_In()).error},
        {"startProgress", api.startProgress(QD_API_startProgress_In()).error},
        {"endProgress", api.endProgress(QD_API_endProgress_In()).error},
        {"setProgress", api.setProgress(QD_API_setProgress_In()).error},
        {"getProgress", api.getProgress(QD_API_getProgress_In()).error},
        {"qddap", api.qddap(QD_API_qddap_In()).error},
        {"serverList", api.serverList(QD_API_serverList_In()).error},
    };
    for (const auto& entry : missing) {
        EXPECT_EQ(trail(entry.second), Trail{"10003:1"}) << entry.first;
        // The reason quotes the operation's name, so a caller can tell which one the version
        // lacks.
        EXPECT_EQ(std::string(entry.second.impl_().reasons()[0].quote().c_str()), entry.first);
    }
    QD_API_object_In objectIn;
    objectIn.objectIdentifier = "0x00000001";
    api.object(objectIn);  // the barrier: it must be the very next request
    EXPECT_EQ(actions(server, 4),
              (std::vector<std::string>{kNegotiation, "QD_API_QDTP_INFO", "QD_API_QDTP_CHILDREN",
                                        "QD_API_QDTP_OBJECT"}));
}

// A file content that cannot be opened is never sent as an empty document:
// the insertion fails with the content's reason and no request leaves.
TEST_F(ApiQDTPTest, AFileContentThatCannotBeOpenedIsNotSent) {
    TestServer server({"qdtp", "--store", "--server-version", "3"});
    ASSERT_TRUE(server.ok());
    QD_API_QDTP api(QD_API_String("127.0.0.1"), server.port());
    // Building the content does not report the missing file; the failure comes out of
    // insertDocument().
    const QD_API_Content missing(QD_API_Content::File(), "/nonexistent/page.html");
    EXPECT_EQ(trail(api.insertDocument(pageInRoot(missing)).error), Trail{"50002:1"});
    QD_API_object_In objectIn;
    objectIn.objectIdentifier = "0x00000001";
    api.object(objectIn);  // the barrier: the next request after the negotiation
    // The negotiation did take place, so the client was ready to send; what is absent between the
    // two entries is the insertion.
    EXPECT_EQ(actions(server, 2), (std::vector<std::string>{kNegotiation, "QD_API_QDTP_OBJECT"}));
}

TEST_F(ApiQDTPTest, DocumentsTravelThroughTheApi) {
    TestServer server({"qdtp", "--store", "--server-version", "3"});
    ASSERT_TRUE(server.ok());
    QD_API_QDTP api(QD_API_String("127.0.0.1"), server.port());
    const QD_API_insertDocument_Out inserted =
        api.insertDocument(pageInRoot(QD_API_Content(QD_API_String("hello"))));
    // Stops here on failure, because the identifier used by the rest of the test comes from this
    // answer.
    ASSERT_EQ(trail(inserted.error), Trail{});
    QD_API_content_In contentIn;
    contentIn.objectIdentifier = QD_API_String(value(inserted.object, "ObjectID").c_str());
    QD_API_Content content = api.content(contentIn).content;
    // The zeroed buffer is longer than the five bytes expected, so the text is terminated when it
    // is turned into a string below.
    char bytes[16] = {};
    EXPECT_EQ(content.read(bytes, int(sizeof bytes)), 5);
    EXPECT_EQ(std::string(bytes), "hello");
    QD_API_object_In objectIn;
    objectIn.objectIdentifier = contentIn.objectIdentifier;
    // The record sent in held just "Name=page"; the type is added on the way into the store.
    EXPECT_EQ(value(api.object(objectIn).object, "Type"), "Document");
}
