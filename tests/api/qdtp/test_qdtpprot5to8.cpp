// Protocol versions 5 to 8 against a scripted medium: the request bodies of
// every version side by side (the mode, paging and version fields appear
// exactly from their version, and a field a version drops is named in a
// warning), the operations each version lacks, and how the operations that
// versions 5 to 8 add read their replies.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "api/cplusplus/public/qd_api_content.h"
#include "api/qdtp/qdtpprot8.h"
#include "api/qdtp/qdtpproterror.h"
#include "qdtpfirstversions.h"
#include "qdtpresults.h"
#include "qdtpscripted.h"

namespace {

// The quotes of the dropped-field warnings.
Trail dropped(const QD_API_Error& error) {
    // Filters by source and code, so failed reads and server reasons in the same error do not
    // count here. The order is kept: at version 5 find gives startIndex before
    // numberOfObjectsToGet.
    Trail out;
    for (const UniversalErrorEntry& r : error.impl_().reasons())
        if (r.source() == QDTP_SOURCE_CLIENT && r.code() == QDTP_FIELD_DROPPED) {
            EXPECT_EQ(r.type(), UniversalErrorEntry::WARNING);
            out.push_back(str(r.quote()));
        }
    return out;
}

// A reason as a server would send it, and as serverReason() writes it.
UniversalErrorEntry gatewayReason(int code, int type, const char* quote) {
    // type is the number used on the wire: 0 makes an error and 1 a warning, which is how
    // serverReason() is called with the same arguments further down.
    UniversalErrorEntry entry;
    entry.setSource(10002).setSourceName("gateway").setCode(code).setQuote(quote);
    entry.setType(UniversalErrorEntry::Type(type));
    return entry;
}

// The entries keep their order, and setProgress of version 7 writes them to the wire in that
// order.
QD_API_Error errorOf(const std::vector<UniversalErrorEntry>& entries) {
    ErrorPrivate error;
    for (const UniversalErrorEntry& entry : entries) error.add(entry);
    return QD_API_Error::fromPrivate_(error);
}

std::string stringArrayWire() {
    return wire("StringArray");
}

// One medium serves the protocols of all versions a test creates, so its list of requests grows
// across them. A test therefore compares the last request, or the growth of the list, or clears it
// before counting. The reply stays in place until it is set again.
class VersionsTest : public ::testing::Test {
  protected:
    VersionsTest() : medium_(new ScriptedMedium()) {}

    // Goes through the library's own choice of class by number. The result is used at once, so
    // version has to be one that has a protocol, here 3 to 8.
    QDTPProtocolBasePtr protocol(int version) {
        QDTPProtocolBasePtr p = QDTPProtocolBase::protocol(version);
        p->setMedium(QDTPMediumPtr(medium_.get()));
        return p;
    }
    // An empty string stands for no request yet, so a comparison simply fails where back() on an
    // empty vector would be undefined.
    std::string lastSent() const { return medium_->sent.empty() ? "" : medium_->sent.back(); }

    SmartPtr<ScriptedMedium> medium_;
};

}  // namespace

// ------------------------------------------------- requests, version by version

TEST_F(VersionsTest, FieldsAppearExactlyFromTheirVersion) {
    // Each case: the operation called with fields set, the request's
    // objects at a version, and the fields that version drops.
    struct Case {
        const char* name;
        // Returns the error alone because the operations answer with different types. It takes the
        // base class, so one lambda runs against whichever version's class the loop passes in.
        std::function<QD_API_Error(QDTPProtocolBase&)> call;
        std::function<std::string(int)> objects;
        std::function<Trail(int)> drops;
    };
    // The lambdas below that pass type information capture this by reference, so it has to live as
    // long as cases.
    const QD_API_info_Out info;
    const std::vector<Case> cases = {
        {"QD_API_QDTP_SRCANCHORS",
         [&](QDTPProtocolBase& p) {
             QD_API_srcAnchors_In in;
             in.objectIdentifier = "0x00000002";
             // The mode goes last on the wire although it is set before objectQuery: the layout
             // follows the protocol, not the assignments. At version 5 the request ends with "q"
             // and a warning names the mode; at version 6 the Integer 2 follows.
             in.mode = 2;
             in.objectQuery = "q";
             return p.srcAnchors(in, info).error;
         },
         [](int v) {
             return wireString("0x00000002") + stringArrayWire() + wireString("q") +
                    (v >= 6 ? wireInteger(2) : "");
         },
         [](int v) { return v >= 6 ? Trail{} : Trail{"mode"}; }},
        {"QD_API_QDTP_FIND",
         [&](QDTPProtocolBase& p) {
             QD_API_find_In in;
             in.keyQuery = "Name=a";
             in.startIndex = 10;
             in.numberOfObjectsToGet = 20;
             // Set to 0, this goes out as the third number from version 6, yet below that it is
             // not among the fields named as dropped, unlike the 10 and the 20.
             in.exactMatchLimit = 0;
             return p.find(in, info).error;
         },
         [](int v) {
             return stringArrayWire() + wireString("Name=a") + wire("String") + wire("String") +
                    stringArrayWire() + stringArrayWire() +
                    (v >= 6 ? wireInteger(10) + wireInteger(20) + wireInteger(0) : "");
         },
         [](int v) {
             return v >= 6 ? Trail{} : Trail{"startIndex", "numberOfObjectsToGet"};
         }},
        {"QD_API_QDTP_CHECKOUT",
         [](QDTPProtocolBase& p) {
             QD_API_checkOut_In in;
             in.objectIdentifier = "0x00000002";
             // This field is put in the middle, not at the end: up to version 7 the mode is the
             // second object, from version 8 it is the third.
             in.version = "3";
             in.mode = 1;
             return p.checkOut(in).error;
         },
         [](int v) {
             return wireString("0x00000002") + (v >= 8 ? wireString("3") : "") + wireInteger(1) +
                    wire("String");
         },
         [](int v) { return v >= 8 ? Trail{} : Trail{"version"}; }},
        {"QD_API_QDTP_INSERT",
         [](QDTPProtocolBase& p) {
             QD_API_insert_In in;
             in.mode = 1;
             return p.insert(in).error;
         },
         [](int v) {
             return wire("Object") + wire("Object") + stringArrayWire() +
                    (v >= 4 ? wireInteger(1) : "");
         },
         [](int v) { return v >= 4 ? Trail{} : Trail{"mode"}; }},
        {"QD_API_QDTP_CONTENT",
         [](QDTPProtocolBase& p) {
             QD_API_content_In in;  // the mode's default (1) is no choice of the caller's
             return p.content(in).error;
         },
         [](int v) { return wire("String") + wire("Object") + (v >= 4 ? wireInteger(1) : ""); },
         [](int) { return Trail{}; }},
        {"QD_API_QDTP_LOCK",
         [](QDTPProtocolBase& p) {
             // The layout of lock is the same at versions 3 to 8, which makes this the row where
             // nothing may change or be dropped.
             QD_API_lock_In in;
             in.mode = 3;
             return p.lock(in).error;
         },
         [](int) { return wire("String") + wireInteger(3) + wire("String"); },
         [](int) { return Trail{}; }},
    };
    // Six versions times six rows give 36 requests. The reply is a bare header without results, so
    // an operation that reads objects can add failures of its own; a row compares the request and
    // the dropped fields alone.
    for (int version = 3; version <= 8; ++version) {
        QDTPProtocolBasePtr p = protocol(version);
        ASSERT_EQ(p->version(), version);
        medium_->reply = replyHeader(version);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " at version " + std::to_string(version));
            // Measured before the call because sent still holds the requests of earlier rows and
            // versions; exactly one more has to appear.
            const size_t before = medium_->sent.size();
            const QD_API_Error error = c.call(*p);
            ASSERT_EQ(medium_->sent.size(), before + 1);
            EXPECT_EQ(lastSent(), requestBody(version, c.name, c.objects(version)));
            EXPECT_EQ(dropped(error), c.drops(version));
            // The warnings come first: a failure after them still decides.
            if (!c.drops(version).empty()) {
                EXPECT_EQ(markedTrail(error)[0], "10003:19w");
            }
        }
    }
}

TEST_F(VersionsTest, DroppedFieldWarningsNeverHideAFailure) {
    QDTPProtocolBasePtr p = protocol(7);
    QD_API_checkOut_In in;
    // checkOut carries this field from version 8 on, so here it is dropped and warned about before
    // the server's reason is read. error() follows the last reason: with the server's error last
    // it is true, with the warning alone it is false.
    in.version = "2";
    medium_->reply = replyHeader(7, 1) + errorHeader(1) + serverReason(4, 0);
    QD_API_checkOut_Out out = p->checkOut(in);
    EXPECT_EQ(markedTrail(out.error), (Trail{"10003:19w", "10002:4"}));
    EXPECT_TRUE(out.error.error());
    medium_->reply = replyHeader(7);
    out = p->checkOut(in);
    EXPECT_EQ(markedTrail(out.error), Trail{"10003:19w"});
    EXPECT_FALSE(out.error.error());

    // setProgress of version 6 drops the message and the error, each named.
    QD_API_setProgress_In progress;
    progress.progressIdentifier = "p1";
    progress.progressMessage = errorOf({gatewayReason(1, 1, "m")});
    progress.progressError = errorOf({gatewayReason(2, 0, "e")});
    medium_->reply = replyHeader(6);
    EXPECT_EQ(dropped(protocol(6)->setProgress(progress).error),
              (Trail{"progressmessage", "progresserror"}));
    EXPECT_EQ(lastSent(),
              requestBody(6, "QD_API_QDTP_SETPROGRESS", wireString("p1") + wire("Object")));
    // A content whose mode was chosen, over version 3.
    QD_API_content_In content;
    // 0 differs from the default of 1, so it counts as the caller's choice and gets a warning,
    // which the untouched default in the table above does not.
    content.mode = 0;
    medium_->reply = replyHeader(3) + "x";
    EXPECT_EQ(dropped(protocol(3)->content(content).error), Trail{"mode"});
}

TEST_F(VersionsTest, OperationsEachVersionLacksSendNothing) {
    const QD_API_info_Out info;
    for (int version = 3; version <= 8; ++version) {
        QDTPProtocolBasePtr p = protocol(version);
        medium_->reply = replyHeader(2);  // every exchange fails on the version
        // The medium outlives the protocol of one round, so the list is emptied to match
        // expectedSent starting from 0.
        medium_->sent.clear();
        size_t expectedSent = 0;
        // The call is an argument, so its exchange is finished when the check starts, and sent has
        // already grown if the version carries the operation. The inputs are default ones, which
        // keeps dropped-field warnings out of the trail.
        auto check = [&](const char* name, const QD_API_Error& error) {
            SCOPED_TRACE(std::string(name) + " at version " + std::to_string(version));
            if (version < firstVersion(name)) {
                EXPECT_EQ(markedTrail(error), Trail{"10003:1"});
                EXPECT_EQ(lastQuote(error), name);
            } else {
                ++expectedSent;
                EXPECT_EQ(markedTrail(error), Trail{"10003:4"});
            }
            EXPECT_EQ(medium_->sent.size(), expectedSent);
        };
// The list of operations takes two macros because some need the type information as a second
// argument. #name gives the text for the check, and ## the input type, as in QD_API_lock_In for
// lock.
#define QDTP_CALL_ONE_(name) check(#name, p->name(QD_API_##name##_In()).error);
#define QDTP_CALL_LIST_(name) check(#name, p->name(QD_API_##name##_In(), info).error);
        QDTP_PROTOCOL_OPERATIONS(QDTP_CALL_ONE_, QDTP_CALL_LIST_)
#undef QDTP_CALL_ONE_
#undef QDTP_CALL_LIST_
        const size_t available[] = {29, 30, 35, 40, 44, 46};
        // The index is the distance from version 3. The steps are 1 operation at version 4, 5 at
        // version 5, 5 at version 6, 4 at version 7 and 2 at version 8: 29 + 1 + 5 + 5 + 4 + 2 =
        // 46.
        EXPECT_EQ(expectedSent, available[version - 3]) << version;
    }
}

// ------------------------------------------------------------------ version 5

TEST_F(VersionsTest, VersionInsertionSendsSevenObjectsThenTheDocument) {
    QDTPProtocolBasePtr p = protocol(5);
    QD_API_insertVersion_In in;
    // The inputs left unset below keep their places as empty objects: the second, fourth and fifth
    // of the seven.
    in.objectIdentifier = "0x00000002";
    in.object = objectOf("Title=t\n");
    in.attributeSelector = stringArray({"Name"});
    in.mode = 0;
    medium_->reply = replyHeader(5) + wire("Object", "Version=2\n");
    EXPECT_EQ(value(p->insertVersion(in).object, "Version"), "2");
    const std::string objects = wireString("0x00000002") + wire("String") +
                                wire("Object", "Title=t\n") + wire("Object") + wire("String") +
                                wire("StringArray", "Name\n") + wireInteger(0);
    EXPECT_EQ(lastSent(), requestBody(5, "QD_API_QDTP_INSERTVERSION", objects));

    const std::string document(40, 'd');
    // The document follows as raw bytes and is not counted by the header, so the expected text is
    // the former body with 40 letters added. The reply set above is used again.
    in.content = QD_API_Content(QD_API_String(document.c_str()));
    p->insertVersion(in);
    EXPECT_EQ(lastSent(), requestBody(5, "QD_API_QDTP_INSERTVERSION", objects) + document);

    // The mode is not set, and the body still matches with the Integer 0, so 0 is what
    // replaceVersion sends by default.
    QD_API_replaceVersion_In same;
    same.objectIdentifier = in.objectIdentifier;
    same.object = in.object;
    same.attributeSelector = in.attributeSelector;
    same.content = QD_API_Content(QD_API_String(document.c_str()));
    p->replaceVersion(same);
    EXPECT_EQ(lastSent(), requestBody(5, "QD_API_QDTP_REPLACEVERSION", objects) + document);
}

TEST_F(VersionsTest, Version5ReadersAndRequests) {
    QDTPProtocolBasePtr p = protocol(5);
    QD_API_removeVersion_In remove;
    remove.version = "1";
    // Anything after the reasons is not read.
    medium_->reply = replyHeader(5) + wire("Nonsense");
    EXPECT_EQ(markedTrail(p->removeVersion(remove).error), Trail{});
    EXPECT_EQ(lastSent(), requestBody(5, "QD_API_QDTP_REMOVEVERSION",
                                      wire("String") + wireString("1") + wireInteger(0)));

    medium_->reply = replyHeader(5) + wire("Object", "Free=1\n");
    EXPECT_EQ(value(p->freeVersion(QD_API_freeVersion_In()).object, "Free"), "1");
    EXPECT_EQ(lastSent(), requestBody(5, "QD_API_QDTP_FREEVERSION",
                                      wire("String") + wire("String") + wire("StringArray")));

    QD_API_info_Out info;
    // Two sources meet in the result: the sort order comes from the ObjectArray in the reply, the
    // type information from the info the caller passes in. The array's Count of 1 tells the reader
    // to take one Object after it.
    info.typeinfo = objectOf("Title=text\n");
    medium_->reply = replyHeader(5) + wire("ObjectArray", "Count=1\nSortOrder=Version\n") +
                     wire("Object", "Version=c1\n");
    const QD_API_configurationHistory_Out history =
        p->configurationHistory(QD_API_configurationHistory_In(), info);
    EXPECT_EQ(history.objects.count(), 1);
    EXPECT_EQ(str(history.objects.impl_().params.sortOrder()), "Version");
    EXPECT_EQ(str(history.objects.impl_().params.typeInfo().toRecord()), "Title=text\n");
    EXPECT_EQ(lastSent(), requestBody(5, "QD_API_QDTP_CONFIGURATIONHISTORY", wire("String")));
}

// ------------------------------------------------------------------ version 6

TEST_F(VersionsTest, FindReadsItsThreeNumbersAllOrNone) {
    QDTPProtocolBasePtr p = protocol(6);
    const std::string array = wire("ObjectArray", "Count=3\nSortOrder=Name\n") +
                              wire("Object", "Name=a\n") + wire("Object", "Name=b\n") +
                              wire("Object", "Name=c\n");
    struct Case {
        std::string reply;
        int objects, endIndex;
        bool more;
        int found;
        Trail trail;
        std::string quote;
    };
    const std::vector<Case> cases = {
        {array + wireInteger(3) + wireInteger(1) + wireInteger(57), 3, 3, true, 57, {}, ""},
        {array + wireInteger(3) + wireInteger(0) + wireInteger(57), 3, 3, false, 57, {}, ""},
        {array, 3, 0, false, 0, {"10003:8w", "10003:9", "10003:10"}, "object endIndex has type "},
        {array + wireInteger(3) + wireString("x") + wireInteger(57),
         3,
         0,
         false,
         0,
         {"10003:10"},
         "object haveMore has type String"},
        {array + wireInteger(3) + wireInteger(1) + wire("Object"),
         3,
         0,
         false,
         0,
         {"10003:10"},
         "object numberOfThingsFound has type Object"},
    };
    // The numbers are read in the order endIndex, haveMore, numberOfThingsFound, and the first bad
    // one ends the reading: a missing endIndex leaves one set of reasons, not three. They are
    // handed out together, so in the fourth row the endIndex of 3 was readable and still comes
    // back as 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quote);
        medium_->reply = replyHeader(6) + c.reply;
        const QD_API_find_Out out = p->find(QD_API_find_In(), QD_API_info_Out());
        EXPECT_EQ(out.objects.count(), c.objects);
        EXPECT_EQ(out.endIndex, c.endIndex);
        EXPECT_EQ(out.haveMore, c.more);
        EXPECT_EQ(out.numberOfThingsFound, c.found);
        EXPECT_EQ(markedTrail(out.error), c.trail);
        EXPECT_EQ(lastQuote(out.error), c.quote);
    }
    // A reply whose reasons end in an error: the array as read, no numbers,
    // and no reason of find's own.
    medium_->reply = replyHeader(6, 1) + errorHeader(1) + serverReason(2, 0) + array +
                     wireInteger(3) + wireInteger(1) + wireInteger(57);
    const QD_API_find_Out failed = p->find(QD_API_find_In(), QD_API_info_Out());
    EXPECT_EQ(failed.objects.count(), 3);
    EXPECT_EQ(failed.endIndex, 0);
    EXPECT_FALSE(failed.haveMore);
    EXPECT_EQ(failed.numberOfThingsFound, 0);
    EXPECT_EQ(markedTrail(failed.error), Trail{"10002:2"});
}

TEST_F(VersionsTest, ProgressRecordsOfVersion6) {
    QDTPProtocolBasePtr p = protocol(6);
    medium_->reply = replyHeader(6) + wireString("abc");
    QD_API_startProgress_Out started = p->startProgress(QD_API_startProgress_In());
    EXPECT_EQ(str(started.progressIdentifier.impl_()), "abc");
    EXPECT_EQ(markedTrail(started.error), Trail{});
    EXPECT_EQ(lastSent(), requestBody(6, "QD_API_QDTP_STARTPROGRESS", ""));

    // The reply holds an object of the wrong type, so the read itself succeeds: one reason about
    // the type, without the 10003:8w and 10003:9 of a reply that has ended.
    medium_->reply = replyHeader(6) + wireInteger(5);
    started = p->startProgress(QD_API_startProgress_In());
    EXPECT_EQ(str(started.progressIdentifier.impl_()), "");
    EXPECT_EQ(markedTrail(started.error), Trail{"10003:10"});
    EXPECT_EQ(lastQuote(started.error), "object progressidentifier has type Integer");

    // Server reasons and no object: the reasons, the failed read, the type.
    medium_->reply = replyHeader(6, 1) + errorHeader(1) + serverReason(3, 0);
    started = p->startProgress(QD_API_startProgress_In());
    EXPECT_EQ(markedTrail(started.error), (Trail{"10002:3", "10003:8w", "10003:9", "10003:10"}));

    QD_API_getProgress_In get;
    get.progressIdentifier = "abc";
    medium_->reply = replyHeader(6) + wire("Object", "Percent=5\n") + errorHeader(1) +
                     serverReason(1, 1, "never read");
    // Version 6 stops after the Object. The Error behind it stays unread, so it shows up neither
    // in progressMessage nor in error; version 7 reads it.
    const QD_API_getProgress_Out got = p->getProgress(get);
    EXPECT_EQ(value(got.progress, "Percent"), "5");
    EXPECT_EQ(got.progressMessage.count(), 0);
    EXPECT_EQ(markedTrail(got.error), Trail{});
    EXPECT_EQ(lastSent(), requestBody(6, "QD_API_QDTP_GETPROGRESS", wireString("abc")));

    QD_API_endProgress_In end;  // an empty identifier goes as it is
    medium_->reply = replyHeader(6);
    EXPECT_EQ(markedTrail(p->endProgress(end).error), Trail{});
    EXPECT_EQ(lastSent(), requestBody(6, "QD_API_QDTP_ENDPROGRESS", wire("String")));
}

TEST_F(VersionsTest, DirectoryRequestsTravelAsTheWholeBody) {
    QDTPProtocolBasePtr p = protocol(6);
    std::string request;
    // Running letters instead of one repeated letter make a lost, doubled or shifted piece visible
    // in the comparison.
    for (int i = 0; i < 120; ++i) request += char('a' + i % 26);
    const std::string answer = "HTTP/1.0 200 Ok\r\nQDDAP-Version: 1\r\n\r\nQD_DAP_TYPE=Object\n\n";
    // The answer has header lines and an empty line of its own, which must come through untouched:
    // after the last reason nothing is parsed any more.
    medium_->reply = replyHeader(6, 1) + errorHeader(1) + serverReason(3, 1) + answer;
    QD_API_qddap_In in;
    in.content = QD_API_Content(QD_API_String(request.c_str()));
    const QD_API_qddap_Out out = p->qddap(in);
    EXPECT_EQ(lastSent(), requestBody(6, "QD_API_QDTP_QDDAP", "") + request);
    EXPECT_EQ(markedTrail(out.error), Trail{"10002:3w"});
    ASSERT_TRUE(out.content.hasStream_());
    EXPECT_EQ(out.content.length(), int(answer.size()));
    EXPECT_EQ(readAll(out.content), answer);

    medium_->reply = replyHeader(5);  // the wrong version
    const QD_API_qddap_Out failed = p->qddap(in);
    EXPECT_FALSE(failed.content.hasStream_());
    EXPECT_EQ(markedTrail(failed.error), Trail{"10003:4"});
}

// ------------------------------------------------------------------ version 7

TEST_F(VersionsTest, ConfigurationsOfVersion7) {
    QDTPProtocolBasePtr p = protocol(7);
    QD_API_saveConfiguration_In save;
    save.objectIdentifier = "0x00000002";
    save.version = "c1";
    // Two results follow the header, read in this order: the Object, then the String with the
    // identifier.
    medium_->reply = replyHeader(7) + wire("Object", "Version=c1\n") + wireString("p9");
    QD_API_saveConfiguration_Out saved = p->saveConfiguration(save);
    EXPECT_EQ(lastSent(), requestBody(7, "QD_API_QDTP_SAVECONFIGURATION",
                                      wireString("0x00000002") + wireString("c1") + wire("String") +
                                          wire("StringArray") + wireInteger(0)));
    EXPECT_EQ(value(saved.object, "Version"), "c1");
    EXPECT_EQ(str(saved.progressIdentifier.impl_()), "p9");
    EXPECT_EQ(markedTrail(saved.error), Trail{});

    // An error before the identifier: the object is kept, the String not read.
    medium_->reply = replyHeader(7, 1) + errorHeader(1) + serverReason(2, 0) +
                     wire("Object", "Version=c1\n") + wireString("p9");
    saved = p->saveConfiguration(save);
    EXPECT_EQ(value(saved.object, "Version"), "c1");
    EXPECT_EQ(str(saved.progressIdentifier.impl_()), "");
    EXPECT_EQ(markedTrail(saved.error), Trail{"10002:2"});

    QD_API_restoreConfiguration_In restore;
    restore.mode = 1;
    // The reply contains a backslash and the letter n, two characters; the String reader turns
    // them into one line feed.
    medium_->reply = replyHeader(7) + wireString("line\\nbreak");
    EXPECT_EQ(str(p->restoreConfiguration(restore).progressIdentifier.impl_()), "line\nbreak");
    const std::string restoreObjects = wire("String") + wire("String") + wireInteger(1);
    EXPECT_EQ(lastSent(), requestBody(7, "QD_API_QDTP_RESTORECONFIGURATION", restoreObjects));
    // merge writes the same objects as restore under another action and reads the same String, so
    // the reply above still fits.
    QD_API_mergeConfiguration_In merge;
    merge.mode = 1;
    p->mergeConfiguration(merge);
    EXPECT_EQ(lastSent(), requestBody(7, "QD_API_QDTP_MERGECONFIGURATION", restoreObjects));

    // A server error without the String: restore reads it all the same.
    medium_->reply = replyHeader(7, 1) + errorHeader(1) + serverReason(2, 0);
    // saveConfiguration skips the String after a server error; this one tries it and adds the
    // reasons of the failed read. There is no 10003:10 among them, as there is after
    // startProgress.
    EXPECT_EQ(markedTrail(p->mergeConfiguration(merge).error),
              (Trail{"10002:2", "10003:8w", "10003:9"}));

    medium_->reply = replyHeader(7);
    EXPECT_EQ(markedTrail(p->removeConfiguration(QD_API_removeConfiguration_In()).error), Trail{});
    EXPECT_EQ(lastSent(),
              requestBody(7, "QD_API_QDTP_REMOVECONFIGURATION", wire("String") + wire("String")));
}

TEST_F(VersionsTest, ProgressMessagesOfVersion7) {
    QDTPProtocolBasePtr p = protocol(7);
    QD_API_setProgress_In set;
    set.progressIdentifier = "p1";
    medium_->reply = replyHeader(7);
    EXPECT_EQ(markedTrail(p->setProgress(set).error), Trail{});
    EXPECT_EQ(lastSent(),
              requestBody(7, "QD_API_QDTP_SETPROGRESS",
                          wireString("p1") + wire("Object") + errorHeader(0) + errorHeader(0)));
    // The message announces 2 and is followed by its two reasons, then the error announces 1 and
    // is followed by its one; the counts are what lets a reader tell where the first ends.
    set.progressMessage = errorOf({gatewayReason(11, 1, "one"), gatewayReason(12, 2, "two")});
    set.progressError = errorOf({gatewayReason(13, 0, "bad")});
    p->setProgress(set);
    EXPECT_EQ(lastSent(), requestBody(7, "QD_API_QDTP_SETPROGRESS",
                                      wireString("p1") + wire("Object") + errorHeader(2) +
                                          serverReason(11, 1, "one") + serverReason(12, 2, "two") +
                                          errorHeader(1) + serverReason(13, 0, "bad")));

    QD_API_getProgress_In get;
    medium_->reply = replyHeader(7) + wire("Object", "Percent=5\n") + errorHeader(1) +
                     serverReason(1, 0, "stuck");
    // The Error behind the Object is a result here: its reason goes to progressMessage, even one
    // of type 0, and the operation's own error stays empty.
    QD_API_getProgress_Out got = p->getProgress(get);
    EXPECT_EQ(value(got.progress, "Percent"), "5");
    EXPECT_EQ(markedTrail(got.progressMessage), Trail{"10002:1"});
    EXPECT_EQ(lastQuote(got.progressMessage), "stuck");
    EXPECT_EQ(markedTrail(got.error), Trail{});

    medium_->reply = replyHeader(7) + wire("Object", "Percent=5\n");
    got = p->getProgress(get);
    EXPECT_EQ(value(got.progress, "Percent"), "5");
    EXPECT_EQ(got.progressMessage.count(), 0);
    EXPECT_EQ(markedTrail(got.error), (Trail{"10003:8w", "10003:5"}));

    medium_->reply = replyHeader(7) + wire("Object", "Percent=5\n") + errorHeader(2) +
                     serverReason(1, 1, "only one");
    // Two reasons are announced and one arrives. The one that was read is not lost but stands in
    // the operation's error, ahead of the failure, while progressMessage stays empty instead of
    // half filled.
    got = p->getProgress(get);
    EXPECT_EQ(got.progressMessage.count(), 0);
    EXPECT_EQ(markedTrail(got.error), (Trail{"10002:1w", "10003:8w", "10003:6"}));
    EXPECT_EQ(lastQuote(got.error), "couldn't read reason objects");

    // An error after the object: the message is not read.
    medium_->reply =
        replyHeader(7, 1) + errorHeader(1) + serverReason(2, 0) + wire("Object") + errorHeader(0);
    got = p->getProgress(get);
    EXPECT_EQ(got.progressMessage.count(), 0);
    EXPECT_EQ(markedTrail(got.error), Trail{"10002:2"});
}

// ------------------------------------------------------------------ version 8

TEST_F(VersionsTest, CommittedVersionAndServerList) {
    QDTPProtocolBasePtr p = protocol(8);
    QD_API_setCommittedVersion_In committed;
    committed.objectIdentifier = "0x00000002";
    committed.version = "2";
    medium_->reply = replyHeader(8) + wire("Object", "CommittedVersion=2\n");
    const QD_API_setCommittedVersion_Out out = p->setCommittedVersion(committed);
    EXPECT_EQ(value(out.object, "CommittedVersion"), "2");
    EXPECT_EQ(lastSent(),
              requestBody(8, "QD_API_QDTP_SETCOMMITTEDVERSION",
                          wireString("0x00000002") + wireString("2") + wire("StringArray")));

    QD_API_info_Out info;
    info.typeinfo = objectOf("Host=text\n");
    QD_API_serverList_In list;
    list.attributeSelector = stringArray({"Name"});
    // The names arrive as z, a although the array gives Name as its sort order: the reader keeps
    // the server's order and does not sort, so object 0 is z.
    medium_->reply = replyHeader(8) +
                     wire("ObjectArray", "Count=2\nSortOrder=Name\nSortOrderStrong=1\n") +
                     wire("Object", "Name=z\n") + wire("Object", "Name=a\n");
    const QD_API_serverList_Out servers = p->serverList(list, info);
    EXPECT_EQ(lastSent(), requestBody(8, "QD_API_QDTP_SERVER_LIST", wire("StringArray", "Name\n")));
    ASSERT_EQ(servers.objects.count(), 2);
    QD_API_Object first;
    ASSERT_TRUE(servers.objects.object(0, first));
    EXPECT_EQ(value(first, "Name"), "z");
    const QD_Private_SortParams& params = servers.objects.impl_().params;
    EXPECT_EQ(str(params.sortOrder()), "Name");
    EXPECT_TRUE(params.sortOrderStrong());
    EXPECT_EQ(str(params.typeInfo().toRecord()), "Host=text\n");

    medium_->reply = replyHeader(8) + wire("String");  // not an object
    const QD_API_setCommittedVersion_Out wrong = p->setCommittedVersion(committed);
    EXPECT_EQ(markedTrail(wrong.error), Trail{"10003:10"});
    // value() gives this text for an attribute that is not there, so nothing of the mistyped reply
    // reached the object.
    EXPECT_EQ(value(wrong.object, "CommittedVersion"), "<none>");
}
