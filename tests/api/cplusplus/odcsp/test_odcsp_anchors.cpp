// Anchor listings of a document and the navigation between anchors and
// objects, against a staged store of the test server.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "api/cplusplus/private/objectfield_private.h"
#include "common/utils/verbose.h"
#include "odcsp_storetest.h"
#include "support/bytes.h"

namespace {

// Native message types of the listings and of the reads before them.
enum {
    GETOBJECT = 7,
    ANCHORS = 8,
    IDSBYQUERY = 9,
    OBJECTBYIDQUERY = 11,
    SRCSOFDST = 19,
    // Expected where a listing reads the server information on a fresh connection. The fixture's
    // barriers travel as this type too, but they are filtered out before a test sees the types.
    COMMAND = 26,
    RETRIEVE_OBJECT = 79,
    RETRIEVE_OBJECTS = 80,
};

// page    0x600  source anchors 0x601 (Title=x, links to target by global
//                id), 0x602 (Title=y, no GDest but other destination
//                attributes), 0x605 (links to an id no server maps);
//                destination anchors 0x603 (Title=x), 0x604
// bare    0x610  no anchors
// target  0x620  destination of 0x601 and of 0x651
// folder  0x630  a collection
// noid    0x640  a document whose record has no ObjectID line
// other   0x650  source anchor 0x651 (Title=y) to target
const char* const kAnchorStore = R"({
  "records": {
    "0x600": ["Type=Document", "DocumentType=text", "Name=page"],
    "0x601": ["Type=Anchor", "TAnchor=Src", "Title=x", "Name=a1",
              "GDest=0x7f000001 0x00000620"],
    "0x602": ["Type=Anchor", "TAnchor=Src", "Title=y", "Name=a2", "Dest=0x00000620",
              "Hint=target"],
    "0x603": ["Type=Anchor", "TAnchor=Dest", "Title=x", "Name=a3"],
    "0x604": ["Type=Anchor", "TAnchor=Dest", "Name=a4"],
    "0x605": ["Type=Anchor", "TAnchor=Src", "Name=a5", "GDest=0x0a000001 0x00000999"],
    "0x610": ["Type=Document", "DocumentType=text", "Name=bare"],
    "0x620": ["Type=Document", "DocumentType=text", "Name=target", "Author=carol",
              "GOid=0x7f000001 0x00000620"],
    "0x630": ["Type=Document", "DocumentType=collection", "Name=folder"],
    "0x640": ["Type=Document", "DocumentType=text", "Name=noid"],
    "0x650": ["Type=Document", "DocumentType=text", "Name=other"],
    "0x651": ["Type=Anchor", "TAnchor=Src", "Title=y", "Name=a6"]
  },
  "documents": ["0x600", "0x610", "0x620", "0x640", "0x650"],
  "collections": {"0x630": []},
  "anchors": {"0x601": ["0x600", "0x620"], "0x602": ["0x600", null],
              "0x603": ["0x600", null], "0x604": ["0x600", null],
              "0x605": ["0x600", null], "0x651": ["0x650", "0x620"]},
  "id-map": {"0x7f000001 0x620": "0x620"},
  "no-object-id": ["0x640"]
})";

// A document "big" (0x700) with count anchors from 0x10000 on, every second
// one a source anchor; titles t0, t1, ...
std::string bigStore(int count) {
    // The document comes first so that every anchor record can simply be appended behind a comma;
    // the anchors text starts empty and has to test for its first entry.
    std::string records = "\"0x700\": [\"Type=Document\", \"DocumentType=text\", \"Name=big\"]";
    std::string anchors;
    for (int i = 0; i < count; ++i) {
        // The id is written in decimal, 0x10000 becoming "65536", unlike the hex keys of the
        // hand-written store. The same text must serve as key in both maps, or an anchor's record
        // and its document would not meet.
        const std::string id = "\"" + std::to_string(0x10000 + i) + "\"";
        records += ", " + id +
                   ": [\"Type=Anchor\", \"TAnchor=" + std::string(i % 2 == 0 ? "Src" : "Dest") +
                   "\", \"Title=t" + std::to_string(i) + "\"]";
        if (!anchors.empty()) anchors += ", ";
        // Each anchor belongs to 0x700 and has no destination, so this store serves for listings
        // and not for navigation.
        anchors += id + ": [\"0x700\", null]";
    }
    return "{\"records\": {" + records + "}, \"documents\": [\"0x700\"], \"anchors\": {" + anchors +
           "}}";
}

// The Name of each object, in order.
std::string names(const QD_API_ObjectArray& objects) {
    std::string out;
    for (int i = 0; i < objects.count(); ++i) {
        QD_API_Object object;
        objects.object(i, object);
        // Declared anew for each object, so that a name cannot carry over from the one before.
        QD_API_String name;
        object.value("Name", name);
        if (!out.empty()) out += " ";
        out += str(name.impl_());
    }
    return out;
}

// The caller names the input type, which cannot be deduced from the arguments. It works for any
// input with an objectIdentifier and an objectQuery; other fields, such as the mode, keep their
// defaults unless the test sets them.
template <class In>
In listingOf(const char* name, const char* query = "") {
    In in;
    in.objectIdentifier = name;
    in.objectQuery = query;
    return in;
}

// The counterpart of listingOf for the navigation calls, whose inputs are filled in without a
// query.
template <class In>
In anchorOf(const char* name) {
    In in;
    in.objectIdentifier = name;
    return in;
}

// Holds for an empty array as well: the test of a document without anchors calls it on a result
// with no objects, so the parameters must be set even when nothing is retrieved. For the type
// information it asks just that there is some, not what it contains.
void expectAnchorSortParams(const QD_API_ObjectArray& objects) {
    const QD_Private_SortParams& params = objects.impl_().params;
    EXPECT_EQ(str(params.sortOrder()), "#T");
    EXPECT_FALSE(params.sortOrderStrong());
    EXPECT_TRUE(params.typeInfoStrong());
    EXPECT_GT(params.typeInfo().count(), 0);
    EXPECT_EQ(params.languages().count(), 0);
}

class AnchorsTest : public OdcspStoreTest {
  protected:
    // The key query of each retrieval request the server received.
    std::vector<std::string> retrievalQueries() {
        // Reads the whole log of the present server, not the part after a mark, so a test compares
        // every retrieval since its last connectWith, in the order sent. The events call sends a
        // barrier first and therefore needs a working connection.
        std::vector<std::string> out;
        for (const std::string& line : events("objects"))
            out.push_back(TestServer::field(line, "query"));
        return out;
    }
};

// The page has five anchors, three sources and two destinations, and the two listings must divide
// them without overlap. The queries compared at the end show that the kind is sent with the
// retrieval; with no query from the caller it stands alone, without "&&" or parentheses.
TEST_F(AnchorsTest, EachListingReturnsItsKindOnlyWithTheListSortParams) {
    QD_API_ODCSP& api = connectWith(kAnchorStore);
    const QD_API_srcAnchors_Out sources = api.srcAnchors(listingOf<QD_API_srcAnchors_In>("page"));
    EXPECT_EQ(reasonList(sources.error), "");
    EXPECT_EQ(names(sources.objects), "a1 a2 a5");
    expectAnchorSortParams(sources.objects);
    const QD_API_dstAnchors_Out targets = api.dstAnchors(listingOf<QD_API_dstAnchors_In>("page"));
    EXPECT_EQ(reasonList(targets.error), "");
    EXPECT_EQ(names(targets.objects), "a3 a4");
    expectAnchorSortParams(targets.objects);
    EXPECT_EQ(retrievalQueries(), (std::vector<std::string>{"TAnchor=Src", "TAnchor=Dest"}));
}

// The parentheses matter in the case with "||". Without them, and with "&&" binding tighter,
// "TAnchor=Src&&Title=y||Title=x" would let in a3, a destination anchor that also has Title=x. The
// last case shows that a query matching nothing gives an empty list and no error.
TEST_F(AnchorsTest, CallersQueryIsJoinedToTheKindAsGiven) {
    QD_API_ODCSP& api = connectWith(kAnchorStore);
    const struct {
        bool source;
        const char* query;
        const char* names;
    } cases[] = {
        {true, "Title=x", "a1"},
        {false, "Title=x", "a3"},
        {true, "Title=y||Title=x", "a1 a2"},
        {true, "Title=z", ""},
    };
    // Filled in the order of the calls, since the log is compared as one sequence after the loop.
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        if (c.source) {
            const QD_API_srcAnchors_Out out =
                api.srcAnchors(listingOf<QD_API_srcAnchors_In>("page", c.query));
            EXPECT_EQ(reasonList(out.error), "") << c.query;
            EXPECT_EQ(names(out.objects), c.names) << c.query;
            expected.push_back(std::string("TAnchor=Src&&(") + c.query + ")");
        } else {
            const QD_API_dstAnchors_Out out =
                api.dstAnchors(listingOf<QD_API_dstAnchors_In>("page", c.query));
            EXPECT_EQ(reasonList(out.error), "") << c.query;
            EXPECT_EQ(names(out.objects), c.names) << c.query;
            expected.push_back(std::string("TAnchor=Dest&&(") + c.query + ")");
        }
    }
    EXPECT_EQ(retrievalQueries(), expected);
}

TEST_F(AnchorsTest, DocumentWithoutAnchorsSendsNoRetrieval) {
    QD_API_ODCSP& api = connectWith(kAnchorStore);
    // Gets the reading of the server information out of the way before the mark; otherwise a
    // COMMAND would lead the types compared below.
    api.info(QD_API_info_In());
    const size_t before = mark();
    const QD_API_srcAnchors_Out out = api.srcAnchors(listingOf<QD_API_srcAnchors_In>("bare"));
    EXPECT_EQ(reasonList(out.error), "");
    EXPECT_EQ(out.objects.count(), 0);
    expectAnchorSortParams(out.objects);
    // The sequence stops at ANCHORS: an empty id list leaves nothing to fetch, so RETRIEVE_OBJECTS
    // must not follow.
    EXPECT_EQ(typesSince(before),
              (std::vector<int>{IDSBYQUERY, GETOBJECT, RETRIEVE_OBJECT, ANCHORS}));
}

TEST_F(AnchorsTest, TargetThatIsNoUsableDocumentIsRefusedAfterItsRead) {
    QD_API_ODCSP& api = connectWith(kAnchorStore);
    api.info(QD_API_info_In());
    // The requests that turn a name into an object: its id is looked up, then its record is read.
    // A refusal based on the record, such as a wrong type or a missing ObjectID, can come no
    // earlier than after these three, while an unknown name already ends after the first.
    const std::vector<int> read = {IDSBYQUERY, GETOBJECT, RETRIEVE_OBJECT};
    const struct {
        const char* name;
        const char* reasons;
        std::vector<int> sent;
    } cases[] = {
        {"a1", "50001:9", read},  // an anchor
        {"noid", "50001:7", read},
        {"nosuch", "50001:2:nosuch", {IDSBYQUERY}},
        // A collection passes the type check; this server has no anchor
        // list for it.
        {"folder", "1:8", {IDSBYQUERY, GETOBJECT, RETRIEVE_OBJECT, ANCHORS}},
    };
    for (const auto& c : cases) {
        size_t before = mark();
        const QD_API_srcAnchors_Out sources =
            api.srcAnchors(listingOf<QD_API_srcAnchors_In>(c.name));
        EXPECT_EQ(reasonList(sources.error), c.reasons) << c.name;
        EXPECT_EQ(sources.objects.count(), 0);
        EXPECT_EQ(typesSince(before), c.sent) << c.name;
        // A new mark, because the second listing is expected to send the full sequence again. Both
        // kinds must refuse a target with the same reasons and at the same point.
        before = mark();
        const QD_API_dstAnchors_Out targets =
            api.dstAnchors(listingOf<QD_API_dstAnchors_In>(c.name));
        EXPECT_EQ(reasonList(targets.error), c.reasons) << c.name;
        EXPECT_EQ(typesSince(before), c.sent) << c.name;
    }
}

TEST_F(AnchorsTest, SourceModeBitOneReachesTheRetrievalAndOthersAreRefused) {
    QD_API_ODCSP& api = connectWith(kAnchorStore);
    const size_t before = mark();
    QD_API_srcAnchors_In in = listingOf<QD_API_srcAnchors_In>("page");
    in.mode = 2;
    EXPECT_EQ(reasonList(api.srcAnchors(in).error), "50001:85@1");
    // Mode 3 contains the permitted bit 1 and is still refused, so the check is on the whole value
    // and does not mask the other bits away.
    in.mode = 3;
    EXPECT_EQ(reasonList(api.srcAnchors(in).error), "50001:85@1");
    // The refusal comes before anything is sent, even before the server information is read, which
    // this fresh connection has not done yet.
    EXPECT_TRUE(typesSince(before).empty());
    in.mode = 1;
    EXPECT_EQ(names(api.srcAnchors(in).objects), "a1 a2 a5");
    in.mode = 0;
    EXPECT_EQ(names(api.srcAnchors(in).objects), "a1 a2 a5");
    std::vector<std::string> flags;
    for (const std::string& line : events("objects"))
        flags.push_back(TestServer::field(line, "flag"));
    // Two retrievals for four calls, as the refused modes sent none. The order follows the calls:
    // mode 1 came first, then mode 0.
    EXPECT_EQ(flags, (std::vector<std::string>{"1", "0"}));
}

TEST_F(AnchorsTest, OldServersGetTheQueryRequestWithoutTheFlag) {
    QD_API_ODCSP& api = connectWith(kAnchorStore, {"--version", "729"});
    QD_API_srcAnchors_In in = listingOf<QD_API_srcAnchors_In>("page");
    // The mode is set although this request has no place for it: the call must still succeed and
    // list the same anchors.
    in.mode = 1;
    const size_t before = mark();
    EXPECT_EQ(names(api.srcAnchors(in).objects), "a1 a2 a5");
    const std::vector<int> types = typesSince(before);
    // The last two types are compared and not the whole sequence, so this test leaves open which
    // reads come before the anchor ids.
    EXPECT_EQ(types.back(), OBJECTBYIDQUERY);
    EXPECT_EQ(types[types.size() - 2], ANCHORS);
}

// The parameter is the number of anchors that bigStore gives its one document.
class AnchorCountTest : public OdcspStoreTest, public ::testing::WithParamInterface<int> {};

TEST_P(AnchorCountTest, ListingsTakeTwoRequestsAfterTheTargetIsRead) {
    const int count = GetParam();
    QD_API_ODCSP& api = connectWith(bigStore(count));
    // A fresh connection: the server information is read first, then the
    // target, then the anchor ids and all wanted anchors at once.
    size_t before = mark();
    const QD_API_srcAnchors_Out sources = api.srcAnchors(listingOf<QD_API_srcAnchors_In>("big"));
    EXPECT_EQ(reasonList(sources.error), "");
    // Even indexes are sources and counting starts at 0, so an odd count would have one source
    // more than destinations; 10 anchors give 5.
    EXPECT_EQ(sources.objects.count(), (count + 1) / 2);
    EXPECT_EQ(typesSince(before), (std::vector<int>{COMMAND, IDSBYQUERY, GETOBJECT, RETRIEVE_OBJECT,
                                                    ANCHORS, RETRIEVE_OBJECTS}));
    // The second listing runs on the same connection, so its expected types are the first's
    // without the leading COMMAND.
    before = mark();
    const QD_API_dstAnchors_Out targets =
        api.dstAnchors(listingOf<QD_API_dstAnchors_In>("big", "Title~t1.*"));
    EXPECT_EQ(reasonList(targets.error), "");
    int expected = 0;
    // Walks the odd indexes, which are the destinations, and counts those whose title begins with
    // t1. For 10 anchors that is t1 alone; for 1000 it is 1 + 5 + 50 = 56 (t1, t11 to t19, t101 to
    // t199); for 10000 another 500 from t1001 to t1999 make 556.
    for (int i = 1; i < count; i += 2) expected += std::to_string(i)[0] == '1' ? 1 : 0;
    EXPECT_EQ(targets.objects.count(), expected);
    EXPECT_EQ(typesSince(before), (std::vector<int>{IDSBYQUERY, GETOBJECT, RETRIEVE_OBJECT, ANCHORS,
                                                    RETRIEVE_OBJECTS}));
}

// Both listings of the page report 5 ids, not 3 and 2: the message counts what the anchor request
// returned, before the retrieval picks out the kind. The failing cases pair each message with a
// target whose reasons are checked in the test of unusable targets.
TEST_F(AnchorsTest, VerboseMessagesNameTheListingAndCountEveryAnchor) {
    QD_API_ODCSP& api = connectWith(kAnchorStore);
    api.info(QD_API_info_In());
    const struct {
        bool source;
        const char* name;
        const char* message;
    } cases[] = {
        {true, "page", "QD_API_ODCSP::srcAnchors(): found 5 ids\n"},
        {false, "page", "QD_API_ODCSP::dstAnchors(): found 5 ids\n"},
        {true, "a1", "QD_API_ODCSP::srcAnchors(): type != \"Document\"\n"},
        {false, "noid", "QD_API_ODCSP::dstAnchors(): got null object id\n"},
        {true, "nosuch", "QD_API_ODCSP::srcAnchors(): could not get object: \"nosuch\"\n"},
        {false, "folder", "QD_API_ODCSP::dstAnchors(): OdStub::anchors() failed, error 8\n"},
    };
    for (const auto& c : cases) {
        ::testing::internal::CaptureStderr();
        // The flag is global, so it is on just around the one call. The connection and the info
        // call above ran without it and add nothing to the captured text.
        verboseFlag = 1;
        if (c.source)
            api.srcAnchors(listingOf<QD_API_srcAnchors_In>(c.name));
        else
            api.dstAnchors(listingOf<QD_API_dstAnchors_In>(c.name));
        // Switched off before the text is checked, so that neither the next round nor a later test
        // inherits it.
        verboseFlag = 0;
        const std::string written = ::testing::internal::GetCapturedStderr();
        // Searched for and not compared whole, since other verbose lines may be written by the
        // same call.
        EXPECT_NE(written.find(c.message), std::string::npos) << c.message << written;
    }
}

// The expected request lists do not depend on the count, so splitting the retrieval into batches
// at one of the larger sizes would make the test fail.
INSTANTIATE_TEST_SUITE_P(Counts, AnchorCountTest, ::testing::Values(10, 1000, 10000));

// Derived from AnchorsTest for the staged store's helpers, chiefly retrievalQueries; the tests
// here follow single anchors and their links instead of listing a document.
class AnchorNavigationTest : public AnchorsTest {};

// The anchor a1 carries the global id 0x7f000001 0x00000620, which the store's id-map leads to
// 0x620, the document named target.
TEST_F(AnchorNavigationTest, DestinationOfASourceAnchorFollowsItsGDest) {
    QD_API_ODCSP& api = connectWith(kAnchorStore);
    QD_API_dstOfSrcAnchor_In in = anchorOf<QD_API_dstOfSrcAnchor_In>("a1");
    // The null pointer ends the list, as the array is handed over without a length.
    const char* const selector[] = {"ObjectID", nullptr};
    in.attributeSelector = QD_API_StringArray(selector);
    const QD_API_dstOfSrcAnchor_Out out = api.dstOfSrcAnchor(in);
    EXPECT_EQ(reasonList(out.error), "");
    EXPECT_EQ(valueOf(out.object, "Name"), "target");
    EXPECT_EQ(valueOf(out.object, "ObjectID"), "0x00000620") << "the target with the selector";
}

TEST_F(AnchorNavigationTest, ObjectsWithoutGDestGive27AndNothingMoreIsRead) {
    QD_API_ODCSP& api = connectWith(kAnchorStore);
    // Has no COMMAND although no info call precedes the loop: even the first name, on a fresh
    // connection, must be refused from the object's record without asking for server information.
    const std::vector<int> read = {IDSBYQUERY, GETOBJECT, RETRIEVE_OBJECT};
    // Three ways of lacking a GDest: a source anchor that has Dest and Hint instead, a destination
    // anchor, and a document. They share one reason, so the call looks for the attribute and does
    // not report the kind of object.
    for (const char* name : {"a2", "a3", "page"}) {
        const size_t before = mark();
        const QD_API_dstOfSrcAnchor_Out out =
            api.dstOfSrcAnchor(anchorOf<QD_API_dstOfSrcAnchor_In>(name));
        EXPECT_EQ(reasonList(out.error), "50001:27") << name;
        EXPECT_EQ(out.object.count(), 0);
        EXPECT_EQ(typesSince(before), read) << name;
    }
}

TEST_F(AnchorNavigationTest, UnmappableGDestGivesTheResolutionError) {
    QD_API_ODCSP& api = connectWith(kAnchorStore);
    const QD_API_dstOfSrcAnchor_Out out =
        api.dstOfSrcAnchor(anchorOf<QD_API_dstOfSrcAnchor_In>("a5"));
    EXPECT_TRUE(out.error.error());
    // The quote is the host part of the GDest written as an address: 0x0a000001 read byte by byte
    // is 10.0.0.1.
    EXPECT_EQ(reasonList(out.error), "50001:90:10.0.0.1");
    EXPECT_EQ(out.object.count(), 0);
    // Here the anchor itself is missing, so the call fails at the name and never gets to a GDest.
    EXPECT_EQ(reasonList(api.dstOfSrcAnchor(anchorOf<QD_API_dstOfSrcAnchor_In>("nosuch")).error),
              "50001:2:nosuch");
}

TEST_F(AnchorNavigationTest, SourcesOfADestinationWithTheCallersQueryAsGiven) {
    QD_API_ODCSP& api = connectWith(kAnchorStore);
    const QD_API_srcsOfDst_Out all = api.srcsOfDst(listingOf<QD_API_srcsOfDst_In>("target"));
    EXPECT_EQ(reasonList(all.error), "");
    // a6 has no GDest in its record and is found all the same: the sources come from the store's
    // anchors entries, where 0x601 and 0x651 both name 0x620.
    EXPECT_EQ(names(all.objects), "a1 a6");
    expectAnchorSortParams(all.objects);
    const QD_API_srcsOfDst_Out some =
        api.srcsOfDst(listingOf<QD_API_srcsOfDst_In>("target", "Title=x"));
    EXPECT_EQ(names(some.objects), "a1");
    // In contrast to the listings, no TAnchor term and no parentheses are added, and without a
    // caller's query the text is empty.
    EXPECT_EQ(retrievalQueries(), (std::vector<std::string>{"", "Title=x"}));
    // The second number of the request is 0.
    std::vector<std::string> numbers;
    for (const std::string& line : events("flags"))
        numbers.push_back(TestServer::field(line, "value"));
    EXPECT_EQ(numbers, (std::vector<std::string>{"0", "0"}));
}

TEST_F(AnchorNavigationTest, SourcesOfADestinationWithoutSourcesAndItsFailures) {
    QD_API_ODCSP& api = connectWith(kAnchorStore);
    api.info(QD_API_info_In());
    const size_t before = mark();
    const QD_API_srcsOfDst_Out none = api.srcsOfDst(listingOf<QD_API_srcsOfDst_In>("bare"));
    EXPECT_EQ(reasonList(none.error), "");
    EXPECT_EQ(none.objects.count(), 0);
    const std::vector<int> types = typesSince(before);
    // The last request is the one for the source ids; an empty answer must not be followed by a
    // retrieval.
    EXPECT_EQ(types.back(), SRCSOFDST) << "no retrieval";
    EXPECT_EQ(reasonList(api.srcsOfDst(listingOf<QD_API_srcsOfDst_In>("nosuch")).error),
              "50001:2:nosuch");

    // This closes the first connection and destroys its client object, so the reference api must
    // not be used from here on. The option makes the server answer type 19, SRCSOFDST, with error
    // 8, which appears below as the native reason 1:8.
    QD_API_ODCSP& failing = connectWith(kAnchorStore, {"--type-error", "19=8"});
    const QD_API_srcsOfDst_Out refused =
        failing.srcsOfDst(listingOf<QD_API_srcsOfDst_In>("target"));
    EXPECT_EQ(reasonList(refused.error), "1:8");
    EXPECT_EQ(refused.objects.count(), 0);
}

// The store's entry for a3, 0x603, names 0x600 as its document, so the call must return page with
// the selected ObjectID, and not the anchor.
TEST_F(AnchorNavigationTest, ObjectByAnchorReadsTheAnchorsDocument) {
    QD_API_ODCSP& api = connectWith(kAnchorStore);
    QD_API_objectByAnchor_In in = anchorOf<QD_API_objectByAnchor_In>("a3");
    const char* const selector[] = {"ObjectID", nullptr};
    in.attributeSelector = QD_API_StringArray(selector);
    const QD_API_objectByAnchor_Out out = api.objectByAnchor(in);
    EXPECT_EQ(reasonList(out.error), "");
    EXPECT_EQ(valueOf(out.object, "Name"), "page");
    EXPECT_EQ(valueOf(out.object, "ObjectID"), "0x00000600");

    const struct {
        const char* name;
        const char* reasons;
    } failures[] = {
        {"nosuch", "50001:2:nosuch"},
        {"bare", "1:8"},  // a document is no anchor: the server names no document
    };
    // The two failures arise at different places, as the sources of the reasons show: 50001 for a
    // name that is not found, 1 for the server's own error answer.
    for (const auto& c : failures) {
        const QD_API_objectByAnchor_Out failed =
            api.objectByAnchor(anchorOf<QD_API_objectByAnchor_In>(c.name));
        EXPECT_EQ(reasonList(failed.error), c.reasons) << c.name;
        EXPECT_EQ(failed.object.count(), 0) << c.name;
    }
}

TEST_F(AnchorNavigationTest, ReadsUseTheObjectCacheAndLeaveItFilled) {
    QD_API_ODCSP& api = connectWith(kAnchorStore);
    // Has to be on before the first read, or that read would leave nothing for the second to find.
    api.server()->cacheEnabled_ = true;
    ASSERT_FALSE(api.dstOfSrcAnchor(anchorOf<QD_API_dstOfSrcAnchor_In>("a1")).error.error());
    const int cached = api.server()->cache_->count();
    // A lower bound, because other objects may be cached along the way.
    EXPECT_GE(cached, 2) << "the anchor and its destination";
    // Read again: both come from the cache, nothing is sent.
    const size_t before = mark();
    const QD_API_dstOfSrcAnchor_Out again =
        api.dstOfSrcAnchor(anchorOf<QD_API_dstOfSrcAnchor_In>("a1"));
    EXPECT_EQ(valueOf(again.object, "Name"), "target");
    // No request at all is allowed, so looking up the name and mapping the GDest must also do
    // without the server.
    EXPECT_TRUE(typesSince(before).empty());
    // The results of these three calls do not matter here; they run so that the last check can
    // show that none of them shrinks the cache.
    api.srcAnchors(listingOf<QD_API_srcAnchors_In>("page"));
    api.srcsOfDst(listingOf<QD_API_srcsOfDst_In>("target"));
    api.objectByAnchor(anchorOf<QD_API_objectByAnchor_In>("a3"));
    EXPECT_GE(api.server()->cache_->count(), cached);
}

}  // namespace
