// Protocol version 3 against a scripted medium: the exact request each
// operation sends, and how it reads its reply (one object, an object array,
// document bytes, the four results of info).

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "api/cplusplus/public/qd_api_content.h"
#include "api/qdtp/qdtpproterror.h"
#include "qdtpresults.h"
#include "qdtpscripted.h"

namespace {

// The text comes out ordered by attribute name, not in the order of the reply: a reply with
// ObjectID before Name is expected back as Name, then ObjectID. Expected records must be written
// in that order.
std::string record(const QD_API_Object& object) {
    return str(object.impl_().attributes().toRecord());
}

// Holds three bytes but reports -1 as its length. This drives the path on which replace stops with
// a reason and sends no request.
class ContentOfUnknownLength : public ContentImpl_RString {
  public:
    ContentOfUnknownLength() : ContentImpl_RString("abc") {}
    int length() override { return -1; }
};

// Fixture and protocol share one medium object: a test sets reply before an operation and reads
// sent after it. Both smart pointers are built from the same raw pointer, so the reference count
// has to live in the object; with a count per pointer it would be deleted twice.
class Protocol3Test : public ::testing::Test {
  protected:
    Protocol3Test() : medium_(new ScriptedMedium()), protocol_(new ProbeProtocol()) {
        protocol_->setMedium(QDTPMediumPtr(medium_.get()));
        // The default reply is a version 3 header that announces no reasons and carries no
        // results. It stays in place until a test assigns another, so one reply can serve several
        // operations in a row.
        medium_->reply = replyHeader(3);
    }
    SmartPtr<ScriptedMedium> medium_;
    SmartPtr<ProbeProtocol> protocol_;
};

// The input values of the golden requests: each field a value of its own,
// so that a field sent in the wrong place shows.
const QD_API_String kId("0x00000010");
const QD_API_String kParent("0x00000001");
const QD_API_String kDestination("0x00000002");
const QD_API_String kVersion("1.2");
// This is a real line break. Wire objects are made of lines, so check-in has to send it escaped,
// as a backslash and an n, to keep the comment on one data line.
const QD_API_String kComment("two\nlines");
const QD_API_String kQuery("Name=a*");
// An array keeps the caller's order, so Title stays ahead of Name. An Object does not: the one
// used in the table below is built with Title first and goes out as Name, then Title.
const std::string kSelectorWire = wire("StringArray", "Title\nName\n");
const std::string kObjectWire = wire("Object", "Name=doc\nTitle=en:Doc\n");
const std::string kParamsWire = wire("Object", "Hint=h\n");

QD_API_StringArray selector() {
    return stringArray({"Title", "Name"});
}

}  // namespace

// Each row is compared with the whole request text, so a missing, extra or swapped object fails as
// well as a wrong value. The outputs are dropped: the default reply holds no results, and how
// replies are read is left to the tests below.
TEST_F(Protocol3Test, EveryOperationSendsTheObjectsOfItsRow) {
    const QD_API_info_Out info;
    const std::string id = wireString("0x00000010");
    const std::string query = wireString("Name=a*");
    const std::string version = wireString("1.2");
    const QD_API_Object object = objectOf("Title=en:Doc\nName=doc\n");
    const QD_API_Object params = objectOf("Hint=h\n");
    // The action is what follows QD_API_QDTP_ in the request, and objects is the expected text of
    // the sent objects, joined in sending order.
    struct Case {
        const char* action;
        std::function<void(QDTPProtocol3&)> call;
        std::string objects;
    };
    const std::vector<Case> cases = {
        {"USER",
         [&](QDTPProtocol3& p) {
             QD_API_user_In in;
             in.attributeSelector = selector();
             p.user(in);
         },
         kSelectorWire},
        {"CHILDREN",
         [&](QDTPProtocol3& p) {
             QD_API_children_In in;
             in.objectIdentifier = kId;
             in.attributeSelector = selector();
             in.objectQuery = kQuery;
             in.parameters = params;
             p.children(in, info);
         },
         id + kSelectorWire + query + kParamsWire},
        {"PARENTS",
         [&](QDTPProtocol3& p) {
             QD_API_parents_In in;
             in.objectIdentifier = kId;
             in.attributeSelector = selector();
             in.objectQuery = kQuery;
             p.parents(in, info);
         },
         id + kSelectorWire + query},
        {"OBJECT",
         [&](QDTPProtocol3& p) {
             QD_API_object_In in;
             in.objectIdentifier = kId;
             in.attributeSelector = selector();
             p.object(in);  // an empty version is a String without data lines
         },
         id + wire("String") + kSelectorWire},
        {"MOVE",
         [&](QDTPProtocol3& p) {
             QD_API_move_In in;
             in.objectIdentifier = kId;
             in.sourceParentIdentifier = kParent;
             in.destinationParentIdentifier = kDestination;
             p.move(in);
         },
         id + wireString("0x00000001") + wireString("0x00000002")},
        {"LINK",
         [&](QDTPProtocol3& p) {
             QD_API_link_In in;
             in.objectIdentifier = kId;
             in.destinationParentIdentifier = kDestination;
             p.link(in);
         },
         id + wireString("0x00000002")},
        {"COPY",
         [&](QDTPProtocol3& p) {
             QD_API_copy_In in;
             in.objectIdentifier = kId;
             in.destinationParentIdentifier = kDestination;
             in.attributeSelector = selector();
             p.copy(in);
         },
         id + wireString("0x00000002") + kSelectorWire},
        {"REMOVE",
         [&](QDTPProtocol3& p) {
             // The mode is left unset and an Integer 0 is still expected between the parent and
             // the query. Leaving it out because it is zero would move the query into its place.
             QD_API_remove_In in;
             in.objectIdentifier = kId;
             in.parentIdentifier = kParent;
             in.objectQuery = kQuery;
             p.remove(in);
         },
         id + wireString("0x00000001") + wireInteger(0) + query},
        {"SRCANCHORS",
         [&](QDTPProtocol3& p) {
             QD_API_srcAnchors_In in;
             in.objectIdentifier = kId;
             in.attributeSelector = selector();
             in.mode = 7;  // not sent in this version
             in.objectQuery = kQuery;
             p.srcAnchors(in, info);
         },
         id + kSelectorWire + query},
        {"DSTANCHORS",
         [&](QDTPProtocol3& p) {
             QD_API_dstAnchors_In in;
             in.objectIdentifier = kId;
             in.attributeSelector = selector();
             in.objectQuery = kQuery;
             p.dstAnchors(in, info);
         },
         id + kSelectorWire + query},
        {"REPLACE",
         [&](QDTPProtocol3& p) {
             QD_API_replace_In in;
             in.objectIdentifier = kId;
             in.object = object;
             in.parameters = params;
             in.attributeSelector = selector();
             // The expected objects hold no Integer, so this 5 must not appear in a version 3
             // request.
             in.mode = 5;
             p.replace(in);
         },
         id + kObjectWire + kParamsWire + kSelectorWire},
        {"INSERT",
         [&](QDTPProtocol3& p) {
             QD_API_insert_In in;
             in.object = object;
             in.parameters = params;
             in.attributeSelector = selector();
             p.insert(in);  // without a content: the objects alone
         },
         kObjectWire + kParamsWire + kSelectorWire},
        {"CONTENT",
         [&](QDTPProtocol3& p) {
             QD_API_content_In in;
             in.objectIdentifier = kId;
             in.parameters = params;
             p.content(in);
         },
         id + kParamsWire},
        {"LOCK", [&](QDTPProtocol3& p) { p.lock(QD_API_lock_In()); },
         wire("String") + wireInteger(0) + wire("String")},
        {"UNLOCK",
         [&](QDTPProtocol3& p) {
             QD_API_unlock_In in;
             in.objectIdentifier = kId;
             in.mode = -3;
             in.objectQuery = kQuery;
             p.unlock(in);
         },
         id + wireInteger(-3) + query},
        {"CHECKIN",
         [&](QDTPProtocol3& p) {
             QD_API_checkIn_In in;
             in.objectIdentifier = kId;
             in.version = kVersion;
             in.comment = kComment;
             in.mode = 2;
             in.objectQuery = kQuery;
             p.checkIn(in);
         },
         id + version + wireString("two\\nlines") + wireInteger(2) + query},
        {"CHECKOUT",
         [&](QDTPProtocol3& p) {
             QD_API_checkOut_In in;
             in.objectIdentifier = kId;
             in.version = kVersion;  // not sent in this version
             in.mode = 1;
             in.objectQuery = kQuery;
             p.checkOut(in);
         },
         id + wireInteger(1) + query},
        {"REVERT",
         [&](QDTPProtocol3& p) {
             QD_API_revert_In in;
             in.objectIdentifier = kId;
             in.version = kVersion;
             in.mode = 1;
             in.objectQuery = kQuery;
             p.revert(in);
         },
         id + version + wireInteger(1) + query},
        {"HISTORY",
         [&](QDTPProtocol3& p) {
             QD_API_history_In in;
             in.objectIdentifier = kId;
             in.attributeSelector = selector();
             in.objectQuery = kQuery;
             p.history(in, info);
         },
         id + kSelectorWire + query},
        {"FIND",
         [&](QDTPProtocol3& p) {
             QD_API_find_In in;
             // Six objects are expected in this order: scope, key query, full text query, object
             // query, languages, selector. Three of them are Strings side by side, so only their
             // different texts reveal a mix-up. An array has one data line per entry: two scope
             // identifiers give two lines.
             in.scope = stringArray({"0x00000001", "0x00000002"});
             in.keyQuery = "Name=x";
             in.fullTextQuery = "words";
             in.objectQuery = kQuery;
             in.languages = stringArray({"en", "ge"});
             in.attributeSelector = selector();
             in.startIndex = 10;  // no paging in this version
             in.numberOfObjectsToGet = 20;
             in.exactMatchLimit = 30;
             p.find(in, info);
         },
         wire("StringArray", "0x00000001\n0x00000002\n") + wireString("Name=x") +
             wireString("words") + query + wire("StringArray", "en\nge\n") + kSelectorWire},
        {"INFO", [&](QDTPProtocol3& p) { p.info(QD_API_info_In()); }, wire("StringArray")},
        {"QDSTAT",
         [&](QDTPProtocol3& p) {
             QD_API_qdStat_In in;
             in.attributeSelector = selector();
             p.qdStat(in);
         },
         kSelectorWire},
        {"DCSTAT", [&](QDTPProtocol3& p) { p.dcStat(QD_API_dcStat_In()); }, wire("StringArray")},
        {"DBSTAT", [&](QDTPProtocol3& p) { p.dbStat(QD_API_dbStat_In()); }, wire("StringArray")},
        {"FTSTAT", [&](QDTPProtocol3& p) { p.ftStat(QD_API_ftStat_In()); }, wire("StringArray")},
        {"USERLIST",
         [&](QDTPProtocol3& p) {
             QD_API_userlist_In in;
             in.attributeSelector = selector();
             p.userlist(in, info);
         },
         kSelectorWire},
        {"DSTOFSRCANCHOR",
         [&](QDTPProtocol3& p) {
             QD_API_dstOfSrcAnchor_In in;
             in.objectIdentifier = kId;
             in.attributeSelector = selector();
             p.dstOfSrcAnchor(in);
         },
         id + kSelectorWire},
        {"SRCSOFDST",
         [&](QDTPProtocol3& p) {
             QD_API_srcsOfDst_In in;
             in.objectIdentifier = kId;
             in.attributeSelector = selector();
             in.objectQuery = kQuery;
             p.srcsOfDst(in, info);
         },
         id + kSelectorWire + query},
        {"OBJECTBYANCHOR",
         [&](QDTPProtocol3& p) {
             QD_API_objectByAnchor_In in;
             in.objectIdentifier = kId;
             in.attributeSelector = selector();
             p.objectByAnchor(in);
         },
         id + kSelectorWire},
    };
    ASSERT_EQ(cases.size(), 29u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        // The list of sent requests grows with each call, and the comparison below is with a list
        // of exactly one. Without the clear, the second row would compare two requests with one.
        // The same comparison also fails an operation that sends nothing or sends twice.
        medium_->sent.clear();
        c.call(*protocol_);
        EXPECT_EQ(medium_->sent, std::vector<std::string>{requestBody(
                                     3, std::string("QD_API_QDTP_") + c.action, c.objects)});
    }
}

// A later version's object announces its own number, also for what it
// inherits.
TEST_F(Protocol3Test, InheritedOperationsAnnounceTheObjectsVersion) {
    class Later : public QDTPProtocol3 {
      public:
        int version() const override { return 5; }
    };
    SmartPtr<Later> later(new Later());
    later->setMedium(QDTPMediumPtr(medium_.get()));
    // The version is checked in the reply too: a header with another number gives 10003:4, as the
    // list test below shows for a 4 read by version 3. Lock itself is inherited, so both the 5 it
    // sends and the 5 it accepts come from the overridden version().
    medium_->reply = replyHeader(5);
    const QD_API_lock_Out out = later->lock(QD_API_lock_In());
    EXPECT_EQ(markedTrail(out.error), Trail{});
    EXPECT_EQ(medium_->sent,
              std::vector<std::string>{requestBody(
                  5, "QD_API_QDTP_LOCK", wire("String") + wireInteger(0) + wire("String"))});
}

// The document follows the last object directly, without a type line or length of its own in the
// body. The input sets only the content, so the objects in front are two empty Objects and an
// empty StringArray.
TEST_F(Protocol3Test, InsertAndReplaceSendTheDocumentAfterTheObjects) {
    QD_API_insert_In in;
    in.content = QD_API_Content(QD_API_String("twelve bytes"));
    medium_->reply = replyHeader(3) + wire("Object", "ObjectID=0x00000020\nName=new\n");
    const QD_API_insert_Out out = protocol_->insert(in);
    const std::string objects = wire("Object") + wire("Object") + wire("StringArray");
    EXPECT_EQ(medium_->sent, std::vector<std::string>{
                                 requestBody(3, "QD_API_QDTP_INSERT", objects) + "twelve bytes"});
    EXPECT_EQ(markedTrail(out.error), Trail{});
    EXPECT_EQ(record(out.object), "Name=new\nObjectID=0x00000020\n");

    medium_->sent.clear();
    QD_API_replace_In replace;
    // With a length of -1 the operation must give up before it writes: reason 10003:16, an empty
    // object and an untouched medium. The clear above matters here, since the insert's request
    // would otherwise still count in sent.
    replace.content =
        QD_API_Content(ContentPrivate(ContentImplPtr(new ContentOfUnknownLength()), nullptr));
    const QD_API_replace_Out replaced = protocol_->replace(replace);
    EXPECT_EQ(markedTrail(replaced.error), Trail{"10003:16"});
    EXPECT_EQ(replaced.object.count(), 0);
    EXPECT_EQ(medium_->sent.size(), 0u);
}

TEST_F(Protocol3Test, OneObjectAndNoResultReplies) {
    // The server's reason comes first, then the reader's.
    medium_->reply = replyHeader(3, 1) + errorHeader(1) + serverReason(12, 0);
    // An error from the server does not end the reading. The one announced reason, 10002:12, is
    // taken first; then the operation still looks for its Object, finds nothing and adds 10003:8w
    // and 10003:9. The w marks a warning.
    QD_API_object_Out object = protocol_->object(QD_API_object_In());
    EXPECT_EQ(markedTrail(object.error), (Trail{"10002:12", "10003:8w", "10003:9"}));
    EXPECT_EQ(object.object.count(), 0);

    medium_->reply = replyHeader(3) + wire("Object", "ObjectID=0x00000010\nParent=0x1\n");
    object = protocol_->object(QD_API_object_In());
    EXPECT_EQ(markedTrail(object.error), Trail{});
    EXPECT_EQ(record(object.object), "ObjectID=0x00000010\nParent=0x1\n");  // synthetic kept

    medium_->reply = replyHeader(3, 1) + errorHeader(1) + serverReason(12, 0);
    // A move expects no result, so the same reply leaves just the server's reason, and the bare
    // header after it is complete success.
    EXPECT_EQ(markedTrail(protocol_->move(QD_API_move_In()).error), Trail{"10002:12"});
    medium_->reply = replyHeader(3);
    EXPECT_EQ(markedTrail(protocol_->move(QD_API_move_In()).error), Trail{});
}

TEST_F(Protocol3Test, ObjectListsCarrySortOrderAndTypeInformation) {
    // Type information does not come with the list: the caller passes in the result of info, and
    // the operation puts it beside the SortOrder and SortOrderStrong it reads from the
    // ObjectArray. Count=2 matches the two Objects that follow.
    QD_API_info_Out info;
    info.typeinfo = objectOf("Title=text\n");
    medium_->reply = replyHeader(3) +
                     wire("ObjectArray", "Count=2\nSortOrder=-Title\nSortOrderStrong=1\n") +
                     wire("Object", "Name=a\n") + wire("Object", "Name=b\n");
    const QD_API_children_Out out = protocol_->children(QD_API_children_In(), info);
    EXPECT_EQ(markedTrail(out.error), Trail{});
    ASSERT_EQ(out.objects.count(), 2);
    QD_API_Object second;
    ASSERT_TRUE(out.objects.object(1, second));
    EXPECT_EQ(record(second), "Name=b\n");
    const QD_Private_SortParams& params = out.objects.impl_().params;
    EXPECT_EQ(str(params.sortOrder()), "-Title");
    EXPECT_TRUE(params.sortOrderStrong());
    EXPECT_EQ(str(params.typeInfo().toRecord()), "Title=text\n");

    // find of version 3 has no paging: the numbers keep their defaults.
    const QD_API_find_Out found = protocol_->find(QD_API_find_In(), info);
    EXPECT_EQ(found.objects.count(), 2);
    EXPECT_EQ(found.endIndex, 0);
    EXPECT_FALSE(found.haveMore);
    EXPECT_EQ(found.numberOfThingsFound, 0);

    // A header of the wrong version gives one reason and an empty list.
    medium_->reply = replyHeader(4);
    const QD_API_userlist_Out failed = protocol_->userlist(QD_API_userlist_In(), info);
    EXPECT_EQ(markedTrail(failed.error), Trail{"10003:4"});
    EXPECT_EQ(failed.objects.count(), 0);
}

// Once the announced reasons have been read, the rest of the reply is the document, whatever it
// looks like. Here that is 39 bytes with a blank line and a type line inside, and the length must
// count all of them. The server's warning stays in the error and does not keep the content from
// being read.
TEST_F(Protocol3Test, ContentIsTheBytesAfterTheLastReason) {
    // A document that looks like wire objects is taken as bytes.
    const std::string document = "<html>\n\nQD_API_QDTP_TYPE=String\n</html>";
    for (bool oneByte : {false, true}) {
        SCOPED_TRACE(oneByte);
        // Reading byte by byte and in larger pieces has to give the same result: document bytes
        // that arrive together with the reason must not be lost, and a short read must not be
        // taken for the end.
        medium_->oneByteReads = oneByte;
        medium_->reply = replyHeader(3, 1) + errorHeader(1) + serverReason(2, 1) + document;
        QD_API_content_Out out = protocol_->content(QD_API_content_In());
        EXPECT_EQ(markedTrail(out.error), Trail{"10002:2w"});
        EXPECT_EQ(out.content.length(), int(document.size()));
        EXPECT_EQ(readAll(out.content), document);
    }

    medium_->reply = "";
    const QD_API_content_Out failed = protocol_->content(QD_API_content_In());
    EXPECT_EQ(markedTrail(failed.error), Trail{"10003:2"});
    // A failed operation still hands out a content with a stream. Reading it returns a negative
    // number instead of 0, so a caller who looks only at the content does not take the failure for
    // an empty document, and finds the reason 10003:2 there as well. The read goes through a copy
    // because failed is const.
    ASSERT_TRUE(failed.content.hasStream_());
    char byte;
    EXPECT_LT(QD_API_Content(failed.content).read(&byte, 1), 0);
    EXPECT_EQ(markedTrail(failed.content.error()), Trail{"10003:2"});
}

// The four results have fixed places: languages, typeinfo, customidx, fixedidx. The last two have
// the same type, so only their order tells them apart, and their different entries would show a
// swap.
TEST_F(Protocol3Test, InfoReadsFourTypedResults) {
    const std::string languages = wire("StringArray", "en\nge\n");
    const std::string typeinfo = wire("Object", "Title=text\n");
    const std::string custom = wire("StringArray", "Keyword\n");
    const std::string fixed = wire("StringArray", "Name\nTitle\n");
    medium_->reply = replyHeader(3, 1) + errorHeader(1) + serverReason(1, 1) + languages +
                     typeinfo + custom + fixed;
    const QD_API_info_Out out = protocol_->info(QD_API_info_In());
    EXPECT_EQ(markedTrail(out.error), Trail{"10002:1w"});
    EXPECT_EQ(out.languages, stringArray({"en", "ge"}));
    EXPECT_EQ(record(out.typeinfo), "Title=text\n");
    EXPECT_EQ(out.customidx, stringArray({"Keyword"}));
    EXPECT_EQ(out.fixedidx, stringArray({"Name", "Title"}));

    struct Case {
        std::string results;
        Trail reasons;
        std::string quote;
    };
    // A wrong type gives 10003:10 alone, while a missing object gives three reasons and a quote
    // that ends in an empty type. For example, languages sent twice passes the first place and
    // fails at typeinfo with StringArray. The last row breaks off after three good results, so a
    // late failure is covered too.
    const std::vector<Case> cases = {
        {"", {"10003:8w", "10003:9", "10003:10"}, "object languages has type "},
        {typeinfo, {"10003:10"}, "object languages has type Object"},
        {languages + languages, {"10003:10"}, "object typeinfo has type StringArray"},
        {languages + typeinfo + wireString("x"), {"10003:10"}, "object customidx has type String"},
        {languages + typeinfo + custom + typeinfo, {"10003:10"}, "object fixedidx has type Object"},
        {languages + typeinfo + custom,
         {"10003:8w", "10003:9", "10003:10"},
         "object fixedidx has type "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quote);
        medium_->reply = replyHeader(3) + c.results;
        const QD_API_info_Out bad = protocol_->info(QD_API_info_In());
        EXPECT_EQ(markedTrail(bad.error), c.reasons);
        EXPECT_EQ(lastQuote(bad.error), c.quote);
        // All or nothing: what was read before is dropped.
        EXPECT_EQ(bad.languages.count(), 0);
        EXPECT_EQ(bad.typeinfo.count(), 0);
        EXPECT_EQ(bad.customidx.count(), 0);
        EXPECT_EQ(bad.fixedidx.count(), 0);
    }
}
