// The exchange of one QDTP message and the readers of a reply, against a
// scripted medium: what a failure leaves in the operation's error, the
// server's reasons, the limit on their number, objects larger than one read
// and replies that arrive a byte at a time, and the operations a version
// does not carry.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "api/cplusplus/private/error_private.h"
#include "api/qdtp/qdtpproterror.h"
#include "qdtpresults.h"
#include "qdtpscripted.h"

namespace {

// A content of unknown length.
class UnknownLength : public ContentImpl_RString {
  public:
    UnknownLength() : ContentImpl_RString("document") {}
    // The text is there, but its length is not known in advance; request_ wants it before sending
    // and reports this -1 in its reason.
    int length() override { return -1; }
};

// ProbeProtocol speaks version 3 and lets the tests call the steps below the operations directly:
// request_ for the exchange, read_object_ and the response readers for what follows. A test
// scripts the whole reply first, runs the exchange, then reads results from where the reasons
// ended.
class ProtocolBaseTest : public ::testing::Test {
  protected:
    ProtocolBaseTest() : medium_(new ScriptedMedium()), protocol_(new ProbeProtocol()) {
        protocol_->setMedium(QDTPMediumPtr(medium_.get()));
    }

    // What request_ left behind. response stays null if nothing was sent; header stays null until
    // a header block has been read whole, and is set even if its version then turns out wrong.
    struct Exchange {
        bool ok = false;
        ErrorPrivate error;
        QDTPResponsePtr response;
        QDTPHeaderPtr header;
    };
    // objects goes into the request as finished wire text, and a null content means a request
    // without a document. The reply is set anew by the call, but medium_->failure, warnings and
    // oneByteReads stay as the test left them.
    Exchange exchange(const std::string& reply, const std::string& objects = "",
                      ContentPrivate* content = nullptr) {
        medium_->reply = reply;
        Exchange x;
        x.ok = protocol_->request_(QD_API_QDTP_Action::OBJECT, rs(objects), x.error, x.response,
                                   x.header, content);
        return x;
    }
    // The rest of the reply's stream after an exchange.
    static std::string rest(QDTPResponsePtr& response) {
        std::string bytes;
        // The bound ends the loop even if a stream kept giving bytes forever. At 100 bytes a read
        // it covers 10,000,000 bytes, at one byte a read 100,000.
        for (int i = 0; i < 100000; ++i) {
            char piece[100];
            const int n = response->content.read(piece, int(sizeof piece));
            if (n <= 0) break;
            bytes.append(piece, size_t(n));
        }
        return bytes;
    }

    SmartPtr<ScriptedMedium> medium_;
    SmartPtr<ProbeProtocol> protocol_;
};

}  // namespace

// ------------------------------------------------------------ the exchange

TEST_F(ProtocolBaseTest, RequestBodyIsHeaderObjectsThenDocument) {
    const std::string objects = wireString("0x00000010") + wireInteger(0);
    ContentPrivate document(ContentImplPtr(new ContentImpl_RString(std::string(1000, 'd').c_str())),
                            nullptr);
    const Exchange x = exchange(replyHeader(3), objects, &document);
    EXPECT_TRUE(x.ok);
    ASSERT_EQ(medium_->sent.size(), 1u);
    // ContentLength counts the objects alone.
    EXPECT_EQ(medium_->sent[0],
              requestBody(3, "QD_API_QDTP_OBJECT", objects) + std::string(1000, 'd'));

    medium_->sent.clear();
    exchange(replyHeader(3));
    EXPECT_EQ(medium_->sent, std::vector<std::string>{requestBody(3, "QD_API_QDTP_OBJECT", "")});
}

TEST_F(ProtocolBaseTest, FailuresOfTheExchange) {
    const std::string reason = serverReason(7, 0);
    struct Case {
        const char* what;
        std::string reply;
        Trail reasons;
        bool headerSet;
        std::string quote;  // of the last reason
    };
    // The rows follow the steps of the exchange: body, header block, version, error header, count,
    // reasons. A step that fails ends it, so the row where the counts are 2 and 3 keeps neither of
    // the reasons behind them, while a list that breaks at its second reason keeps the first,
    // 10002:7.
    const std::vector<Case> cases = {
        {"empty body", "", {"10003:2"}, false, ""},
        {"header block cut", "Version=3\nAction=X\n", {"10003:8w", "10003:3"}, false, ""},
        {"header block too large",
         "Version=3\nX=" + std::string(70000, 'x') + "\n\n",
         {"10003:3"},
         false,
         ""},
        {"no Version", "Action=QD_API_QDTP_OBJECT\n\n", {"10003:4"}, true, ""},
        {"other Version", replyHeader(4), {"10003:4"}, true, ""},
        {"error header missing", replyHeader(3, 1), {"10003:8w", "10003:5"}, true, ""},
        {"error header not an Error",
         replyHeader(3, 1) + wire("Object", "Name=x\n"),
         {"10003:6"},
         true,
         "couldn't parse ReasonHeader"},
        {"count differs",
         replyHeader(3, 2) + errorHeader(3) + reason + reason,
         {"10003:6"},
         true,
         "ReasonCount doesn't match Header"},
        {"error header without Count",
         replyHeader(3, 1) + wire("Error") + reason,
         {"10003:6"},
         true,
         "ReasonCount doesn't match Header"},
        {"an Object among the reasons",
         replyHeader(3, 2) + errorHeader(2) + reason + wire("Object", "Name=x\n"),
         {"10002:7", "10003:6"},
         true,
         "couldn't read reason objects"},
        {"reasons cut",
         replyHeader(3, 2) + errorHeader(2) + reason + "QD_API_QDTP_TYPE=Reason\n",
         {"10002:7", "10003:8w", "10003:6"},
         true,
         "couldn't read reason objects"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Exchange x = exchange(c.reply);
        EXPECT_FALSE(x.ok);
        EXPECT_EQ(markedTrail(x.error), c.reasons);
        EXPECT_EQ(x.header.ok(), c.headerSet);
        EXPECT_TRUE(x.response.ok());
        EXPECT_EQ(str(lastReason(x.error).quote()), c.quote);
    }
}

TEST_F(ProtocolBaseTest, VersionMismatchCarriesBothVersionsAndKeepsTheHeader) {
    // 0 stands for a header without a Version line. The last value does not fit into 32 bits: the
    // reason's xPos is cut to INT32_MAX, 2147483647, while the header keeps 99999999999.
    for (long answered : {0L, 8L, 99999999999L}) {
        SCOPED_TRACE(answered);
        const Exchange x = exchange(answered ? "Version=" + std::to_string(answered) + "\n\n"
                                             : std::string("ReasonCount=0\n\n"));
        ASSERT_EQ(markedTrail(x.error), Trail{"10003:4"});
        EXPECT_EQ(lastReason(x.error).xPos(), answered > INT32_MAX ? INT32_MAX : answered);
        EXPECT_EQ(lastReason(x.error).yPos(), 3);
        ASSERT_TRUE(x.header.ok());
        EXPECT_EQ(x.header->version(), answered);
    }
}

TEST_F(ProtocolBaseTest, MediumFailureIsCopiedAndItsWarningsIgnored) {
    // The failure of the medium counts before the body: the reply is well formed, yet no header is
    // read from it and the medium's reason is the operation's single one.
    medium_->failure = makeQDTPError(QDTP_HTTP_STATUS, RString("500"));
    Exchange x = exchange(replyHeader(3));
    EXPECT_FALSE(x.ok);
    EXPECT_EQ(markedTrail(x.error), Trail{"10003:14"});
    EXPECT_FALSE(x.header.ok());

    // A reply whose medium error holds only warnings has a body to read.
    medium_->failure = ErrorPrivate();
    medium_->warnings = makeQDTPWarning(QDTP_OBJECT_DATA_ENDED, 0, 0);
    // The warning stays with the medium: the exchange succeeds, the trail remains empty and the
    // Object behind the header can be read.
    x = exchange(replyHeader(3) + wire("Object", "Name=x\n"));
    ASSERT_TRUE(x.ok);
    EXPECT_EQ(markedTrail(x.error), Trail{});
    EXPECT_EQ(protocol_->responseObject(x.error, x.response).count(), 1);
}

TEST_F(ProtocolBaseTest, ServerReasonsInWireOrderAndTheLastOneDecides) {
    const std::string warning = serverReason(2, 1, "soft");
    const std::string error = serverReason(9, 0, "line\\nbreak");
    // ok tells whether the exchange worked, not what the server thought of the request, so it is
    // true with an error among the reasons. error() looks at the last reason: error then warning
    // gives false, warning then error gives true.
    Exchange x = exchange(replyHeader(3, 2) + errorHeader(2) + error + warning);
    EXPECT_TRUE(x.ok);
    EXPECT_EQ(markedTrail(x.error), (Trail{"10002:9", "10002:2w"}));
    EXPECT_FALSE(x.error.error());  // a warning sent last
    // The wire text has a backslash and an n here; the quote comes back with a real line feed.
    EXPECT_EQ(str(x.error.reasons()[0].quote()), "line\nbreak");
    EXPECT_EQ(str(x.error.reasons()[0].sourceName()), "gateway");

    x = exchange(replyHeader(3, 2) + errorHeader(2) + warning + error);
    EXPECT_TRUE(x.ok);
    EXPECT_TRUE(x.error.error());

    // No ReasonCount, or 0: nothing more is read, the results follow.
    for (int count : {-1, 0}) {
        x = exchange(replyHeader(3, count) + wireString("abc"));
        EXPECT_TRUE(x.ok);
        EXPECT_EQ(markedTrail(x.error), Trail{});
        EXPECT_EQ(rest(x.response), wireString("abc"));
    }
}

TEST_F(ProtocolBaseTest, ReasonCountLimitIs10000) {
    const std::string reason = serverReason(1, 1);
    std::string reasons;
    // The limit is met exactly first and passed by one after that. At 10001 the count is refused
    // before a reason is taken, so the trail holds the client's reason and none of the server's.
    for (int i = 0; i < 10000; ++i) reasons += reason;
    Exchange x = exchange(replyHeader(3, 10000) + errorHeader(10000) + reasons);
    EXPECT_TRUE(x.ok);
    EXPECT_EQ(x.error.reasons().count(), 10000);

    x = exchange(replyHeader(3, 10001) + errorHeader(10001) + reasons + reason);
    EXPECT_FALSE(x.ok);
    EXPECT_EQ(markedTrail(x.error), Trail{"10003:6"});
    EXPECT_EQ(str(lastReason(x.error).quote()), "ReasonCount exceeds 10000");
}

TEST_F(ProtocolBaseTest, RefusedBeforeAnythingIsSent) {
    ContentPrivate unknown(ContentImplPtr(new UnknownLength()), nullptr);
    // The length is checked before the medium is used, so the scripted reply plays no part and
    // response stays null.
    Exchange x = exchange(replyHeader(3), "", &unknown);
    EXPECT_FALSE(x.ok);
    EXPECT_EQ(markedTrail(x.error), Trail{"10003:16"});
    EXPECT_EQ(lastReason(x.error).xPos(), -1);
    EXPECT_FALSE(x.response.ok());

    // A value written verbatim with a line feed would forge lines of its own.
    QD_API_children_In children;
    children.parameters = objectOf("Title=en:one\n");
    // In the text objectOf() takes, a line feed ends an attribute, so this value is put into the
    // object directly. The refusal names the attribute, Hint, in its quote.
    SortedArray<RString> forged;
    forged.append("a\nQD_API_QDTP_TYPE=Object");
    children.parameters.impl_().insert(AttributeEntry("Hint", forged));
    const QD_API_children_Out out = protocol_->children(children, QD_API_info_Out());
    EXPECT_EQ(markedTrail(out.error.impl_()), Trail{"10003:18"});
    EXPECT_EQ(str(lastReason(out.error.impl_()).quote()), "Hint");
    EXPECT_EQ(medium_->sent.size(), 0u);
}

// ------------------------------------------------------ reading the results

TEST_F(ProtocolBaseTest, ObjectsLargerThanOneReadAndOneByteReads) {
    // The Object is longer than one read of 1024 bytes, so the reader has to join pieces. The
    // value includes "en:", hence 5003 characters for 5000 letters.
    const std::string big = "Title=en:" + std::string(5000, 't') + "\n";
    const std::string objects = replyHeader(3, 1) + errorHeader(1) + serverReason(3, 1) +
                                wire("ObjectArray", "Count=2\nSortOrder=Title\n") +
                                wire("Object", big) + wire("Object", "Name=small\n");
    std::string crlf;  // the same with every line ending in CR LF
    for (char c : objects) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    // Bit 0 of run chooses one-byte reads and bit 1 CR LF, so runs 0 to 3 cover the four
    // combinations. With both set, a CR and its LF arrive in separate reads.
    for (int run = 0; run < 4; ++run) {
        const bool oneByte = run & 1;
        SCOPED_TRACE(std::string(oneByte ? "one byte a read" : "1024 bytes a read") +
                     (run & 2 ? ", CR LF" : ", LF"));
        medium_->oneByteReads = oneByte;
        Exchange x = exchange((run & 2 ? crlf : objects) + "document bytes");
        ASSERT_TRUE(x.ok);
        EXPECT_EQ(markedTrail(x.error), Trail{"10002:3w"});
        const QD_Private_ObjectField field =
            protocol_->responseObjects(x.error, x.response, QD_API_info_Out());
        EXPECT_EQ(markedTrail(x.error), Trail{"10002:3w"});
        ASSERT_EQ(field.objects.count(), 2);
        RString title, name;
        EXPECT_TRUE(field.objects[0].value("Title", title));
        EXPECT_EQ(title.length(), 5003);
        EXPECT_TRUE(field.objects[1].value("Name", name));
        EXPECT_EQ(str(name), "small");
        EXPECT_EQ(str(field.params.sortOrder()), "Title");
        // A read of up to 1024 bytes can fetch part of the document together with the last object.
        // Those bytes must still come out of the stream here, with nothing of the objects before
        // them.
        EXPECT_EQ(rest(x.response), "document bytes");
    }
}

// The protocol reads each reply's header block into the object of the last
// one once nobody holds that: a header the caller still holds keeps its own
// lines, and a header read after a failed, oversized or CR LF one, whole or
// a byte a read, holds only its own lines.
TEST_F(ProtocolBaseTest, ReplyHeaderIsReadAfreshForEveryReply) {
    // Stays alive to the end of the test, so its header is in use while the later replies are
    // read.
    const Exchange held = exchange(replyHeader(3, 1) + errorHeader(1) + serverReason(7, 1));
    ASSERT_TRUE(held.ok);
    ASSERT_TRUE(held.header.ok());
    // The replies read before leave something that could leak into the next header: a reason count
    // such as 3 or 5, the state of an oversized block, half a line, or a CR still waiting for its
    // LF.
    const struct {
        const char* what;
        std::string before;  // a reply read and dropped before the checked one
        bool oneByte;
    } cases[] = {
        {"after a whole one", replyHeader(3, 1) + errorHeader(1) + serverReason(2, 1), false},
        {"after another version", "Version=4\nReasonCount=3\nExtra=1\n\n", false},
        {"after an oversized one", "Version=3\nX=" + std::string(70000, 'x') + "\n\n", false},
        {"after a cut one", "Version=3\nReasonCount=2\nActi", false},
        {"after a CR LF one, a byte a read", "Version=3\r\nReasonCount=0\r\nX=\r", true},
        {"after one without its type, a byte a read", "ReasonCount=5\n\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        medium_->oneByteReads = c.oneByte;
        // The result is dropped at once, which releases its header and leaves that object free for
        // the next reply.
        exchange(c.before);
        Exchange x = exchange(replyHeader(3) + wire("Object", "Name=x\n"));
        ASSERT_TRUE(x.ok);
        EXPECT_EQ(markedTrail(x.error), Trail{});
        ASSERT_TRUE(x.header.ok());
        EXPECT_NE(x.header.get(), held.header.get());
        EXPECT_FALSE(x.header->tooLarge());
        // Compares the complete text, so a line left over from the former reply would show. The
        // reason count of 0 below comes from a header that has no such line.
        EXPECT_EQ(str(x.header->data()), "Version=3\nAction=QD_API_QDTP_OBJECT\nContentLength=0\n");
        EXPECT_EQ(x.header->version(), 3);
        EXPECT_EQ(x.header->reasonCount(), 0);
        EXPECT_EQ(protocol_->responseObject(x.error, x.response).count(), 1);
    }
    medium_->oneByteReads = false;
    EXPECT_EQ(held.header->reasonCount(), 1);
    EXPECT_EQ(str(held.header->data()),
              "Version=3\nAction=QD_API_QDTP_OBJECT\nContentLength=0\nReasonCount=1\n");
}

TEST_F(ProtocolBaseTest, ReplyHeaderActionAndContentLengthAreNotChecked) {
    // The request was for OBJECT and one short String follows, but the reply claims FIND and 999
    // bytes. The action is just reported through the header, and the results end where the
    // medium's bytes end.
    Exchange x =
        exchange("Version=3\nAction=QD_API_QDTP_FIND\nContentLength=999\n\n" + wireString("abc"));
    EXPECT_TRUE(x.ok);
    EXPECT_EQ(markedTrail(x.error), Trail{});
    EXPECT_EQ(x.header->action(), int(QD_API_QDTP_Action::FIND));
    EXPECT_EQ(rest(x.response), wireString("abc"));
}

TEST_F(ProtocolBaseTest, StreamLengthCountsFromAfterTheLastReason) {
    Exchange x = exchange(replyHeader(3, 1) + errorHeader(1) + serverReason(3, 1) + "0123456789");
    ASSERT_TRUE(x.ok);
    EXPECT_EQ(x.response->content.length(), 10);
    // Header and reasons came out of the same stream, yet length and position start at 10 and 0,
    // so a caller sees the document alone.
    EXPECT_EQ(x.response->content.consumed(), 0);
    EXPECT_EQ(rest(x.response), "0123456789");
}

TEST_F(ProtocolBaseTest, ReadObjectOfACompleteObjectReadsNothing) {
    Exchange x = exchange(replyHeader(3) + wireString("abc"));
    ASSERT_TRUE(x.ok);
    // An object built from a value counts as complete from the start. read_object_ answers true
    // with a warning and leaves the String of the reply in the stream.
    QDTPObject complete(QD_API_String("x"));
    EXPECT_TRUE(protocol_->read_object_(x.error, &complete, &x.response->content));
    EXPECT_EQ(markedTrail(x.error), Trail{"10003:7w"});
    EXPECT_EQ(str(lastReason(x.error).quote()),
              "QDTPProtocolBase::read_object_(): object already complete!");
    EXPECT_EQ(rest(x.response), wireString("abc"));
}

// The readers' failures: reasons appended and the result given.
TEST_F(ProtocolBaseTest, ReadersReportMissingAndMistypedResults) {
    const std::string head = replyHeader(3);
    using Read = std::function<std::string(ProbeProtocol&, ErrorPrivate&, QDTPResponsePtr)>;
    // The readers' results are turned into text, so that one table can hold readers with different
    // result types.
    const Read object = [](ProbeProtocol& p, ErrorPrivate& e, QDTPResponsePtr r) {
        return std::to_string(p.responseObject(e, r).count()) + " attributes";
    };
    const Read objects = [](ProbeProtocol& p, ErrorPrivate& e, QDTPResponsePtr r) {
        const QD_Private_ObjectField f = p.responseObjects(e, r, QD_API_info_Out());
        return std::to_string(f.objects.count()) + " objects" +
               (f.params.sortOrderStrong() ? " strong" : "");
    };
    const Read string = [](ProbeProtocol& p, ErrorPrivate& e, QDTPResponsePtr r) {
        // The starting value shows whether a failed read touches the caller's string; it must not.
        QD_API_String s("unchanged");
        const bool ok = p.responseString(e, r, s);
        return std::string(ok ? "true " : "false ") + s.string();
    };
    struct Case {
        const char* what;
        Read read;
        std::string results;
        std::string value;
        Trail reasons;
        std::string quote;
    };
    // A reply that has ended gives 10003:8w and 10003:9; responseObjects adds a 10003:10 with an
    // empty type name, the other two readers stop there. Count decides how many objects are taken:
    // none without it, and with 3 announced and 2 sent those 2 are kept. SortOrderStrong counts as
    // set by being there, even as 0. The elements' own type is not checked: in that row a String
    // is taken as an object.
    const std::vector<Case> cases = {
        {"object: a String",
         object,
         wireString("s"),
         "0 attributes",
         {"10003:10"},
         "expected type is Object, type was String"},
        {"object: nothing", object, "", "0 attributes", {"10003:8w", "10003:9"}, ""},
        {"object: found", object, wire("Object", "ObjectID=0x1\nName=n\n"), "2 attributes", {}, ""},
        {"objects: nothing",
         objects,
         "",
         "0 objects",
         {"10003:8w", "10003:9", "10003:10"},
         "expected type is ObjectArray, type was "},
        {"objects: an Object",
         objects,
         wire("Object", "Name=n\n"),
         "0 objects",
         {"10003:10"},
         "expected type is ObjectArray, type was Object"},
        {"objects: no Count",
         objects,
         wire("ObjectArray") + wire("Object", "Name=n\n"),
         "0 objects",
         {},
         ""},
        {"objects: fewer than Count",
         objects,
         wire("ObjectArray", "Count=3\n") + wire("Object", "Name=a\n") + wire("Object", "Name=b\n"),
         "2 objects",
         {"10003:8w", "10003:9"},
         ""},
        {"objects: strong with 0",
         objects,
         wire("ObjectArray", "Count=1\nSortOrderStrong=0\n") + wire("String", "x\n"),
         "1 objects strong",
         {},
         ""},
        {"string: an Object",
         string,
         wire("Object"),
         "false unchanged",
         {"10003:10"},
         "expected type is String, type was Object"},
        {"string: nothing", string, "", "false unchanged", {"10003:8w", "10003:9"}, ""},
        {"string: found", string, wireString("a\\\\b"), "true a\\b", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Exchange x = exchange(head + c.results);
        ASSERT_TRUE(x.ok);
        EXPECT_EQ(c.read(*protocol_, x.error, x.response), c.value);
        EXPECT_EQ(markedTrail(x.error), c.reasons);
        if (!c.reasons.empty()) {
            EXPECT_EQ(str(lastReason(x.error).quote()), c.quote);
        }
    }
}

TEST_F(ProtocolBaseTest, ObjectArrayCarriesTheServersTypeInformation) {
    Exchange x = exchange(replyHeader(3) + wire("ObjectArray", "Count=0\nSortOrder=-Name\n"));
    ASSERT_TRUE(x.ok);
    QD_API_info_Out info;
    // The sort order is the reply's, the type information the caller's, and both are set although
    // the array is empty. toRecord() gives Size before Title, not the order of this text.
    info.typeinfo = objectOf("Title=text\nSize=number\n");
    const QD_Private_ObjectField field = protocol_->responseObjects(x.error, x.response, info);
    EXPECT_EQ(str(field.params.sortOrder()), "-Name");
    EXPECT_FALSE(field.params.sortOrderStrong());
    EXPECT_EQ(str(field.params.typeInfo().toRecord()), "Size=number\nTitle=text\n");
    EXPECT_FALSE(field.params.typeInfoStrong());
}

TEST_F(ProtocolBaseTest, ErrorAsAResult) {
    const std::string reason = serverReason(4, 0);
    struct Case {
        const char* what;
        std::string results;
        bool ok;
        Trail error;  // the operation's
        Trail reasons;
    };
    // An Error read as a result has no header count to match, so a missing Count means 0 reasons
    // and success. If the list breaks off, what was read stands in both places: with 3 announced
    // and 2 sent, reasons has the two and the end-of-data warning, and the operation's error has
    // these plus the failure 10003:6.
    const std::vector<Case> cases = {
        {"two reasons",
         errorHeader(2) + reason + serverReason(5, 1),
         true,
         {},
         {"10002:4", "10002:5w"}},
        {"no Count", wire("Error"), true, {}, {}},
        {"nothing", "", false, {"10003:8w", "10003:5"}, {}},
        {"not an Error", wire("Object"), false, {"10003:6"}, {}},
        {"third reason missing",
         errorHeader(3) + reason + reason,
         false,
         {"10002:4", "10002:4", "10003:8w", "10003:6"},
         {"10002:4", "10002:4", "10003:8w"}},
        {"count over the limit", errorHeader(10001) + reason, false, {"10003:6"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Exchange x = exchange(replyHeader(3) + c.results);
        ASSERT_TRUE(x.ok);
        ErrorPrivate reasons;
        EXPECT_EQ(protocol_->responseError(x.error, x.response, reasons), c.ok);
        EXPECT_EQ(markedTrail(x.error), c.error);
        EXPECT_EQ(markedTrail(reasons), c.reasons);
    }
}

// --------------------------------------------------------- default answers

namespace {

// One operation's outcome: its name, the trail of its error, and the quote of the last reason,
// empty if there is none.
struct Answer {
    std::string name;
    Trail reasons;
    std::string quote;
};

// Calls every operation with empty input: the name and reasons of each.
std::vector<Answer> answers(QDTPProtocolBase& protocol) {
    std::vector<Answer> out;
    const QD_API_info_Out info;
    auto note = [&out](const char* name, const QD_API_Error& error) {
        Answer a{name, markedTrail(error.impl_()), ""};
        if (error.count() > 0) a.quote = str(lastReason(error.impl_()).quote());
        out.push_back(a);
    };
#define QDTP_CALL_ONE_(name) note(#name, protocol.name(QD_API_##name##_In()).error);
#define QDTP_CALL_LIST_(name) note(#name, protocol.name(QD_API_##name##_In(), info).error);
    QDTP_PROTOCOL_OPERATIONS(QDTP_CALL_ONE_, QDTP_CALL_LIST_)
#undef QDTP_CALL_ONE_
#undef QDTP_CALL_LIST_
    return out;
}

}  // namespace

TEST_F(ProtocolBaseTest, OperationsAVersionLacksAnswerCode1AndSendNothing) {
    // The base class itself is used here: it answers with code 1 and the operation's name as the
    // quote. It has the medium too, so that an empty list of requests means that nothing was sent,
    // not that nothing could be.
    SmartPtr<QDTPProtocolBase> bare(new QDTPProtocolBase());
    bare->setMedium(QDTPMediumPtr(medium_.get()));
    const std::vector<Answer> base = answers(*bare);
    ASSERT_EQ(base.size(), 46u);
    for (const Answer& a : base) {
        SCOPED_TRACE(a.name);
        EXPECT_EQ(a.reasons, Trail{"10003:1"});
        EXPECT_EQ(a.quote, a.name);
    }
    EXPECT_EQ(medium_->sent.size(), 0u);

    // Version 3 carries 29 of them; the others still answer code 1.
    const std::vector<std::string> missing = {"linkVersion",
                                              "insertVersion",
                                              "replaceVersion",
                                              "removeVersion",
                                              "freeVersion",
                                              "setCommittedVersion",
                                              "configurationHistory",
                                              "saveConfiguration",
                                              "restoreConfiguration",
                                              "mergeConfiguration",
                                              "removeConfiguration",
                                              "startProgress",
                                              "endProgress",
                                              "setProgress",
                                              "getProgress",
                                              "qddap",
                                              "serverList"};
    medium_->reply = replyHeader(2);  // every exchange fails on the version
    size_t sent = 0;
    for (const Answer& a : answers(*protocol_)) {
        SCOPED_TRACE(a.name);
        // The 17 names and the 29 carried operations make up the 46 of the list. A carried
        // operation fails on the reply's version 2 after its request went out, so code 4 goes with
        // one request sent.
        const bool lacks = std::find(missing.begin(), missing.end(), a.name) != missing.end();
        EXPECT_EQ(a.reasons, lacks ? Trail{"10003:1"} : Trail{"10003:4"});
        if (!lacks) ++sent;
    }
    EXPECT_EQ(sent, 29u);
    EXPECT_EQ(medium_->sent.size(), 29u);
}

TEST_F(ProtocolBaseTest, DefaultAnswersHaveEmptyResults) {
    SmartPtr<QDTPProtocolBase> bare(new QDTPProtocolBase());
    // No medium is set here, since these answers do not need one. The outputs have to be plain
    // empty values, because a caller may look at them without asking for the error first.
    const QD_API_find_Out found = bare->find(QD_API_find_In(), QD_API_info_Out());
    EXPECT_EQ(found.objects.count(), 0);
    EXPECT_EQ(found.endIndex, 0);
    EXPECT_FALSE(found.haveMore);
    EXPECT_EQ(found.numberOfThingsFound, 0);
    EXPECT_FALSE(bare->content(QD_API_content_In()).content.hasStream_());
    EXPECT_EQ(bare->info(QD_API_info_In()).languages.count(), 0);
    EXPECT_EQ(bare->getProgress(QD_API_getProgress_In()).progressMessage.count(), 0);
}
