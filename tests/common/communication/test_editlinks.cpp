// Links made from selections, against the test server: positions given,
// texts that occur once or several times (choice forms), overlaps with
// stored anchors, and swapping an annotation link.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/communication/taggedfixture.h"
#include "common/errorhandler/universalerrorhandler.h"
#include "common/ordale/objrecord.h"
#include "support/bytes.h"

namespace {

// Builds one selection list, keeping the order of the pairs. SelPos or SelText says where the
// anchor goes; other pairs, such as Color or Kind, end up in the stored anchor record.
Attributes selection(const std::vector<std::pair<const char*, const char*>>& pairs) {
    Attributes list;
    for (const auto& p : pairs) list.add(rs(p.first), rs(p.second));
    return list;
}

// Offsets count from 0 and the end is exclusive: "one" lies at 0 to 3, 8 to 11 and 18 to 21, the
// last written as 0x12 to 0x15.
const uint32_t kSource = 0x950;       // "one two one three one", plain text
// Offsets count the markup as well: "gamma" starts at 20 (0x14), after the three characters of
// "<p>" and the words before it.
const uint32_t kDestination = 0x951;  // "<p>alpha beta alpha gamma</p>", HTML
const uint32_t kAnnotated = 0x952;    // two annotation links

// Starts a fresh server with the link fixture for each test and records errors and warnings while
// the test runs, so that tests can compare both the inserts the server logged and the reasons
// filed.
class EditLinksTest : public EditServerTest {
  protected:
    UniversalErrorHandler& recorder_ = UniversalErrorHandler::instance();

    void SetUp() override {
        startServer({"native", "--dcache", "--fixture",
                     QD_SOURCE_DIR "/tests/common/communication/data/links.json"});
        // A fatal failure inside startServer returns only from that function, so it has to be
        // checked here before going on.
        if (HasFatalFailure()) return;
        // Cleared after the server start, so that only reasons from the test itself are counted.
        recorder_.clear();
        recorder_.keepErrors = true;
        recorder_.keepWarnings = true;
    }
    // Runs even when SetUp failed. Recording stops before the clear, so nothing is carried into
    // the next test through the shared recorder.
    void TearDown() override {
        recorder_.keepErrors = false;
        recorder_.keepWarnings = false;
        recorder_.clear();
    }

    // Codes in the order they were filed; the sources are dropped, so tests that care about a
    // source check it separately.
    std::vector<int> codes(const UniversalError& reasons) const {
        std::vector<int> out;
        for (int i = 0; i < reasons.count(); ++i) out.push_back(reasons[i].code());
        return out;
    }
};

TEST_F(EditLinksTest, PositionsGiven) {
    AttributesArray sources;
    sources.insert(selection({{"SelPos", "0x00000001 0x00000002"}, {"Color", "red"}}));
    sources.insert(selection({{"SelPos", "0x00000004 0x00000007"}}));
    AttributesArray destinations;
    destinations.insert(selection({{"SelPos", "0x00000003 0x00000008"}, {"Kind", "x"}}));
    RString form("kept");
    EXPECT_EQ(stub_->createLinks(ObjectID(kSource), sources, ObjectID(kDestination), destinations,
                                 form, false),
              EditStub::LINK_INSERTED);
    // With positions given there is nothing to choose, and the form is left as it was.
    EXPECT_EQ(str(form), "kept");
    const auto sent = inserts();
    // One destination anchor and two source anchors. The destination goes first, because the
    // source anchors need its id for their Dest parameter.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(logText(sent[0], "parameters"), "Doc=0x00000951\n");
    // SelPos is stored as Position, and the caller's Kind is carried over.
    EXPECT_EQ(logText(sent[0], "record"),
              "Kind=x\nPosition=0x00000003 0x00000008\nTAnchor=Dest\nType=Anchor\n");
    const std::string destinationId = TestServer::field(sent[0], "id");
    // The id of the new anchor is read back from the server, to show that the links point at the
    // anchor and not at the document.
    ObjIdArray anchors;
    ASSERT_TRUE(stub_->anchors(ObjectID(kDestination), anchors));
    ASSERT_EQ(anchors.count(), 1);
    const std::string parameters = "Doc=0x00000950\nDest=" + str(anchors[0].string()) + "\n";
    // Every source list gives one anchor with the first list's attributes.
    EXPECT_EQ(logText(sent[1], "parameters"), parameters);
    EXPECT_EQ(logText(sent[1], "record"),
              "Color=red\nPosition=0x00000001 0x00000002\nTAnchor=Src\nType=Anchor\n");
    EXPECT_EQ(logText(sent[2], "record"),
              "Color=red\nPosition=0x00000004 0x00000007\nTAnchor=Src\nType=Anchor\n");
    EXPECT_EQ(recorder_.errors.count(), 0);
}

TEST_F(EditLinksTest, NoDestinationAnchorAndInlineLinks) {
    AttributesArray sources;
    sources.insert(selection({{"SelPos", "0x00000010 0x00000020"}, {"LinkType", "inline"}}));
    AttributesArray destinations;
    RString form;
    // An empty destination array means a link to the whole document: no destination anchor is
    // inserted, and Dest names the document itself.
    EXPECT_EQ(stub_->createLinks(ObjectID(kSource), sources, ObjectID(kDestination), destinations,
                                 form, false),
              EditStub::LINK_INSERTED);
    const auto sent = inserts();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(logText(sent[0], "parameters"), "Doc=0x00000950\nDest=0x00000951\n");
    // An inline link marks a point, so the end collapses onto the start: 0x10 to 0x20 is stored as
    // 0x10 to 0x10.
    EXPECT_EQ(logText(sent[0], "record"),
              "LinkType=inline\nPosition=0x00000010 0x00000010\nTAnchor=Src\nType=Anchor\n");
}

TEST_F(EditLinksTest, OverlapsWithStoredAnchors) {
    // Stored: 0x30 to 0x40, and an in-tag anchor over everything.
    AttributesArray sources;
    // Against 0x30 to 0x40, the first selection starts inside, the second ends inside and the
    // fourth starts exactly on the end; these three are dropped. The third encloses the stored
    // anchor and the fifth lies apart, so both are kept.
    for (const char* position :
         {"0x00000035 0x00000050", "0x00000025 0x00000038", "0x00000025 0x00000050",
          "0x00000040 0x00000050", "0x00000010 0x00000020"})
        sources.insert(selection({{"SelPos", position}}));
    AttributesArray destinations;
    RString form;
    // Dropped selections do not make the call fail as long as others are inserted.
    EXPECT_EQ(stub_->createLinks(ObjectID(kSource), sources, ObjectID(kDestination), destinations,
                                 form, false),
              EditStub::LINK_INSERTED);
    const auto sent = inserts();
    ASSERT_EQ(sent.size(), 2u);
    // The lower position is sent first although it was given last.
    EXPECT_NE(logText(sent[0], "record").find("Position=0x00000010 0x00000020\n"),
              std::string::npos);
    EXPECT_NE(logText(sent[1], "record").find("Position=0x00000025 0x00000050\n"),
              std::string::npos);
    // One warning for each dropped selection; the in-tag anchor that spans everything causes none.
    EXPECT_EQ(codes(recorder_.warnings), (std::vector<int>{20, 20, 20}));
    ASSERT_GT(recorder_.warnings.count(), 0);
    EXPECT_EQ(recorder_.warnings[0].source(), 30005);
}

TEST_F(EditLinksTest, SelectedTexts) {
    AttributesArray sources;
    sources.insert(selection({{"SelText", "one"}, {"Color", "red"}}));
    AttributesArray destinations;
    destinations.insert(selection({{"SelText", "gamma"}}));
    RString form("before ");
    // Three occurrences: the choice form, nothing inserted, nothing changed.
    EXPECT_EQ(stub_->createLinks(ObjectID(kSource), sources, ObjectID(kDestination), destinations,
                                 form, false),
              EditStub::LINK_SOURCE_CHOICE);
    // rfind with position 0 tests only the start of the string: the choice form is appended to
    // what the caller already had.
    EXPECT_EQ(str(form).rfind("before ", 0), 0u);
    EXPECT_NE(str(form).find("TORVE_INSERT_LINK_"), std::string::npos);
    EXPECT_TRUE(inserts().empty());
    ASSERT_EQ(sources.count(), 1);
    EXPECT_EQ(str(sources[0].value(rs("SelText"))), "one");
    EXPECT_EQ(destinations.count(), 1);

    // All matches: one source anchor per occurrence, to the destination
    // anchor on "gamma" (found in the page's text).
    form = "stale";
    // The last argument accepts all matches, so the three occurrences no longer lead to a choice.
    EXPECT_EQ(stub_->createLinks(ObjectID(kSource), sources, ObjectID(kDestination), destinations,
                                 form, true),
              EditStub::LINK_INSERTED);
    // Emptied here, whereas PositionsGiven leaves the caller's form alone.
    EXPECT_EQ(str(form), "");
    // The array is rewritten in place: the single SelText list becomes one list per occurrence,
    // each with its SelPos and a copy of the other attributes such as Color.
    ASSERT_EQ(sources.count(), 3);
    EXPECT_EQ(str(sources[0].value(rs("SelPos"))), "0x00000000 0x00000003");
    EXPECT_EQ(str(sources[2].value(rs("SelPos"))), "0x00000012 0x00000015");
    EXPECT_EQ(str(sources[1].value(rs("Color"))), "red");
    ASSERT_EQ(destinations.count(), 1);
    EXPECT_EQ(str(destinations[0].value(rs("SelPos"))), "0x00000014 0x00000019");
    // One destination anchor plus three source anchors. The log covers the whole test, so this
    // also confirms that the first call sent nothing.
    EXPECT_EQ(inserts().size(), 4u);

    // A destination text that occurs twice gives its form even with all
    // matches; the form stands alone.
    AttributesArray twice;
    twice.insert(selection({{"SelText", "alpha"}}));
    form = "stale";
    // sources still holds the three lists written by the call before. The destination is settled
    // before anything is sent, so the insert count stays at 4.
    EXPECT_EQ(
        stub_->createLinks(ObjectID(kSource), sources, ObjectID(kDestination), twice, form, true),
        EditStub::LINK_DESTINATION_CHOICE);
    EXPECT_EQ(str(form).find("stale"), std::string::npos);
    EXPECT_NE(str(form).find("TORVE_INSERT_LINK_"), std::string::npos);
    EXPECT_EQ(inserts().size(), 4u);
}

TEST_F(EditLinksTest, Failures) {
    // Each row gives the two documents, the selected texts and the codes expected in filing order.
    // A null destination text means no destination list. "two" occurs once in the source, so those
    // rows get past the source search and fail on the destination. Codes 2 and 3 tell an
    // unreadable source from an unreadable destination.
    const struct {
        uint32_t source;
        uint32_t destination;
        const char* sourceText;
        const char* destinationText;
        std::vector<int> codes;
    } cases[] = {
        {0, kDestination, "one", nullptr, {1}},
        {kSource, 0, "one", nullptr, {1}},
        {0x999, kDestination, "one", nullptr, {2, 8}},
        {kSource, 0x999, "one", nullptr, {3, 8}},
        {kSource, kDestination, "absent", nullptr, {10}},
        {kSource, kDestination, "two", "absent", {10}},
        // The link editor files its own reason (30004:1) first.
        {kSource, kDestination, "two", " ", {1, 13}},
    };
    for (const auto& c : cases) {
        recorder_.clear();
        // Built anew for each row, since createLinks may rewrite the arrays it is given.
        AttributesArray sources;
        sources.insert(selection({{"SelText", c.sourceText}}));
        AttributesArray destinations;
        if (c.destinationText) destinations.insert(selection({{"SelText", c.destinationText}}));
        RString form;
        EXPECT_EQ(stub_->createLinks(ObjectID(c.source), sources, ObjectID(c.destination),
                                     destinations, form, false),
                  EditStub::LINK_FAILED);
        std::vector<int> expected = c.codes;
        // An 8 in second place only marks the connection's own code, which is known once the call
        // has failed. The row ending in 13 is compared as written.
        if (c.codes.size() == 2 && c.codes[1] == 8) expected[1] = stub_->state();  // native
        EXPECT_EQ(codes(recorder_.errors), expected) << c.source << " " << c.sourceText;
    }
    // An empty source array.
    recorder_.clear();
    AttributesArray none;
    RString form;
    // Accepting all matches does not help when there is no source list at all; one empty array can
    // serve as both arguments.
    EXPECT_EQ(stub_->createLinks(ObjectID(kSource), none, ObjectID(kDestination), none, form, true),
              EditStub::LINK_FAILED);
    EXPECT_EQ(codes(recorder_.errors), std::vector<int>{1});
    // Checked once for all rows above: no failure left an anchor behind, not even where the source
    // text was found.
    EXPECT_TRUE(inserts().empty());
}

TEST_F(EditLinksTest, RelinkAnnotation) {
    AttributesArray sources;
    // No position is given, because the new link takes over the place of the annotation link it
    // replaces.
    sources.insert(selection({{"Note", "n"}}));
    AttributesArray destinations;
    destinations.insert(selection({{"SelText", "beta"}}));
    RString form;
    EXPECT_EQ(stub_->relinkAnnotation(ObjectID(kAnnotated), sources, ObjectID(kDestination),
                                      destinations, form),
              EditStub::LINK_INSERTED);
    const auto sent = inserts();
    // The anchor on "beta", which occurs once, goes first, then the new annotation link that
    // points at it.
    ASSERT_EQ(sent.size(), 2u);
    ObjIdArray destinationAnchors;
    ASSERT_TRUE(stub_->anchors(ObjectID(kDestination), destinationAnchors));
    ASSERT_EQ(destinationAnchors.count(), 1);
    EXPECT_EQ(logText(sent[1], "parameters"),
              "Doc=0x00000952\nDest=" + str(destinationAnchors[0].string()) + "\n");
    // Note comes from the caller; the position 1 to 2 and the annotation type do not appear in the
    // caller's list.
    EXPECT_EQ(logText(sent[1], "record"),
              "LinkType=annotation\nNote=n\nPosition=0x00000001 0x00000002\nTAnchor=Src\n"
              "Type=Anchor\n");
    // Only the first annotation link was swapped.
    ObjIdArray anchors;
    ASSERT_TRUE(stub_->anchors(ObjectID(kAnnotated), anchors));
    // Still two anchors: one was removed and one added, and the second stored annotation link,
    // 0x963, is now listed first.
    ASSERT_EQ(anchors.count(), 2);
    EXPECT_EQ(anchors[0].id(), 0x963u);

    recorder_.clear();
    // This document has no annotation link to swap, which is a reason of its own (23), distinct
    // from the empty source id below (21).
    EXPECT_EQ(stub_->relinkAnnotation(ObjectID(kSource), sources, ObjectID(kDestination),
                                      destinations, form),
              EditStub::LINK_FAILED);
    EXPECT_EQ(codes(recorder_.errors), std::vector<int>{23});
    recorder_.clear();
    EXPECT_EQ(
        stub_->relinkAnnotation(ObjectID(), sources, ObjectID(kDestination), destinations, form),
        EditStub::LINK_FAILED);
    EXPECT_EQ(codes(recorder_.errors), std::vector<int>{21});
}

}  // namespace
