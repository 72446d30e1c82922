// Anchor lists stored as anchor objects: the anchor record, the parameter
// texts per destination form and protocol version, the messages and the
// stop rules, and moving a stored anchor.

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "common/communication/taggedfixture.h"
#include "common/ordale/objrecord.h"
#include "common/server/htmlanchor.h"
#include "common/server/uri.h"
#include "support/bytes.h"

namespace {

const uint32_t kDocument = 0x101;  // a document of the test server's store

// The default author and creation time are static in EditStub and outlive a test. SetUp fixes both
// so that the records can be compared as whole texts, and TearDown clears the time so that later
// tests do not inherit it.
class EditAnchorsTest : public EditServerTest {
  protected:
    void SetUp() override {
        EditStub::setDefaultAuthor(RString());
        EditStub::setDefaultTimeCreated(rs("2026/12/17 08:00:00"));
    }
    void TearDown() override { EditStub::setDefaultTimeCreated(RString()); }

    // Each call brings up a new server process, so the log of inserts starts empty again. The
    // version decides which destination forms the stub may send.
    void start(int version, bool distributed) {
        startServer({"native", "--version", std::to_string(version)}, distributed);
    }
};

// A source anchor: the flag is 1 and the third argument is the destination. The default positions
// appear in the records as "0x00000004 0x00000009".
TextAnchor* linkAnchor(const char* hint, int start = 4, int end = 9, const char* type = "") {
    TextAnchor* anchor = new TextAnchor(ObjectID(7), 1, rs(hint), rs(type), start);
    anchor->setEnd(end);
    return anchor;
}

// A destination anchor: the flag is 0 and the same argument now holds the key, which is sent as a
// title.
TextAnchor* keyAnchor(const char* key, int start = 4, int end = 9) {
    TextAnchor* anchor = new TextAnchor(ObjectID(8), 0, rs(key), start);
    anchor->setEnd(end);
    return anchor;
}

// A blank line ends the fixed fields; the link type and the caller's extra lines follow it.
// Positions are written as eight hex digits, so 16 and 32 become 0x00000010 and 0x00000020.
TEST(AnchorTemplateTest, RecordLayout) {
    RString record;
    ASSERT_TRUE(EditStub::anchorTemplate(
        rs("next"), rs("ann"), rs("R:a"), rs("2027/01/01 00:00:00"), rs("2026/01/01 00:00:00"),
        rs("2026/06/01 12:00:00"), rs("TagAttr=SRC\n"), 16, 32, record));
    EXPECT_EQ(str(record),
              "Type=Anchor\nAuthor=ann\nRights=R:a\nTimeExpire=2027/01/01 00:00:00\n"
              "TimeOpen=2026/01/01 00:00:00\nTimeCreated=2026/06/01 12:00:00\n"
              "Position=0x00000010 0x00000020\n\nLinkType=next\nTagAttr=SRC\n");
    // Without values: only the type, the current time and the position.
    ASSERT_TRUE(EditStub::anchorTemplate(RString(), RString(), RString(), RString(), RString(),
                                         RString(), RString(), 5, 5, record));
    // The creation time is now the clock's, so the text cannot be compared as a whole. The
    // beginning, the last 33 characters and the total length are checked instead; the length,
    // computed with a sample time of the same width, rules out further fields.
    const std::string text = str(record);
    EXPECT_EQ(text.rfind("Type=Anchor\nTimeCreated=", 0), 0u) << text;
    EXPECT_EQ(text.substr(text.size() - 33), "\nPosition=0x00000005 0x00000005\n\n");
    EXPECT_EQ(text.size(), std::string("Type=Anchor\nTimeCreated=2026/12/17 08:00:00\n").size() +
                               std::string("Position=0x00000005 0x00000005\n\n").size());
    // The end one before the start is refused.
    EXPECT_FALSE(EditStub::anchorTemplate(RString(), RString(), RString(), RString(), RString(),
                                          rs("t"), RString(), 6, 5, record));
    // A refusal leaves the lines written before the position in the record, so a caller must go by
    // the return value and not by whether the record is empty. Equal positions, as in the call
    // before, are accepted.
    EXPECT_EQ(str(record), "Type=Anchor\nTimeCreated=t\n");
}

TEST_F(EditAnchorsTest, TextAnchorsOnACurrentServer) {
    start(752, false);
    IntrusiveList list;
    // The language "en" passed below is put before a key that has none. "fr:Intro" keeps its
    // prefix, "zz:Intro" has it replaced, "Intro" gets "en:", and "ab:", with nothing behind the
    // colon, is kept whole as "en:ab:".
    for (const char* key : {"fr:Intro", "zz:Intro", "Intro", "ab:"}) list.append(keyAnchor(key));
    // From here on the links try the destination forms: a local id, global ids with and without
    // the underscore, an id with a trailing blank, a path, the zero id and an empty text. The last
    // two are the ones refused.
    list.append(linkAnchor("0x0000002a"));
    list.append(linkAnchor("0x12345678_0x0000002a", 4, 9, "next"));
    list.append(linkAnchor("0x123456780x0000002b"));
    list.append(linkAnchor("0x0000002a "));
    list.append(linkAnchor("page.html", 1, 2, "next"));
    list.append(linkAnchor("0x00000000"));
    list.append(linkAnchor(""));
    RecordingSink sink;
    // False although the work ran to its end: one warning is enough for that result. The emptied
    // list shows that refused anchors are taken out as well as inserted ones.
    EXPECT_FALSE(stub_->insertAnchList(ObjectID(kDocument), list, rs("en"), rs("R:g"), &sink));
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(sink.warnings,
              (std::vector<std::string>{"Warning: can't insert source-anchor: DHINT: 0x00000000",
                                        "Warning: couldn't insert source-anchor: DHINT empty"}));
    EXPECT_TRUE(sink.errors.empty());
    // Eleven anchors less the two refused give nine messages, one for each insertion.
    EXPECT_EQ(sink.infos.size(), 9u);

    const auto sent = inserts();
    ASSERT_EQ(sent.size(), 9u);
    // Inserts are logged in list order, so the first four belong to the key anchors.
    const char* const titles[] = {"fr:Intro", "en:Intro", "en:Intro", "en:ab:"};
    for (int i = 0; i < 4; ++i) {
        // The log gives the document id in decimal, 257, while the parameter texts below write it
        // as 0x00000101.
        EXPECT_EQ(TestServer::field(sent[i], "document"), std::to_string(kDocument));
        EXPECT_EQ(logText(sent[i], "record"),
                  std::string("Type=Anchor\nRights=R:g\nTimeCreated=2026/12/17 08:00:00\nTitle=") +
                      titles[i] + "\nPosition=0x00000004 0x00000009\n\n");
    }
    EXPECT_EQ(logText(sent[4], "parameters"), "Doc=0x00000101\nDest=0x0000002a");
    EXPECT_EQ(logText(sent[4], "record"),
              "Type=Anchor\nRights=R:g\nTimeCreated=2026/12/17 08:00:00\n"
              "Position=0x00000004 0x00000009\n\n");
    EXPECT_EQ(logText(sent[5], "parameters"), "Doc=0x00000101\nGDest=0x12345678 0x0000002a");
    // The link type comes after the blank line that follows the position, not among the fixed
    // fields.
    EXPECT_NE(logText(sent[5], "record").find("\n\nLinkType=next\n"), std::string::npos);
    EXPECT_EQ(logText(sent[6], "parameters"), "Doc=0x00000101\nGDest=0x12345678 0x0000002b");
    // A trailing blank makes a hint text, not an id.
    EXPECT_EQ(logText(sent[7], "parameters"), "Doc=0x00000101\nHint=0x0000002a \n");
    EXPECT_EQ(logText(sent[8], "parameters"), "Doc=0x00000101\nHint=page.html\n");
    EXPECT_EQ(logText(sent[8], "record"),
              "Type=Anchor\nRights=R:g\nTimeCreated=2026/12/17 08:00:00\n"
              "Position=0x00000001 0x00000002\n\nLinkType=next\n");
}

TEST_F(EditAnchorsTest, GlobalIdsOnAnOldServer) {
    // The same list goes to version 713 with and without the distributed setting, which alone
    // decides whether a global id can be sent.
    for (bool distributed : {false, true}) {
        start(713, distributed);
        IntrusiveList list;
        // The global id comes first, so the local id behind it shows whether the work went on.
        list.append(linkAnchor("0x00000001_0x00000002"));
        list.append(linkAnchor("0x0000002a"));
        RecordingSink sink;
        const bool result =
            stub_->insertAnchList(ObjectID(kDocument), list, rs("en"), RString(), &sink);
        const auto sent = inserts();
        if (!distributed) {
            // Skipped with the warning; the local id still goes in.
            EXPECT_FALSE(result);
            EXPECT_EQ(sink.warnings,
                      std::vector<std::string>{"Warning: can't insert source-anchor (wrong CSP "
                                               "version): DHINT: 0x00000001_0x00000002"});
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(logText(sent[0], "parameters"), "Doc=0x00000101\nDest=0x0000002a");
        } else {
            // The server maps the global id to its own.
            EXPECT_TRUE(result);
            EXPECT_TRUE(sink.warnings.empty());
            ASSERT_EQ(sent.size(), 2u);
            // The id sent is the local one that the server gave back, in the plain Dest form; the
            // two halves of the global id do not appear.
            EXPECT_EQ(logText(sent[0], "parameters"), "Doc=0x00000101\nDest=0x00000101");
        }
    }
}

TEST_F(EditAnchorsTest, StopRules) {
    // All blocks share this server and its log. The first two expect no inserts at all, so they
    // have to run before the third, which makes one.
    start(752, false);
    {
        // A warning answered true stops; the rest stays in the list.
        IntrusiveList list;
        list.append(linkAnchor(""));
        list.append(linkAnchor("0x0000002a"));
        RecordingSink sink;
        sink.warningAnswer = true;
        EXPECT_FALSE(stub_->insertAnchList(ObjectID(kDocument), list, rs("en"), RString(), &sink));
        // An anchor is taken out of the list before it is tried, so the one that raised the
        // warning is gone and the untouched link is what remains.
        EXPECT_EQ(list.count(), 1);
        EXPECT_TRUE(inserts().empty());
    }
    {
        // The end of an id link before its start: the template fails and
        // the work stops; a key anchor with such positions is refused by
        // the native insertion and only warns. (An end never set is 0.)
        IntrusiveList list;
        // Both failing anchors start at 9 with the end left at 0. The key anchor goes first to
        // show that its warning does not keep the link behind it from being tried.
        list.append(new TextAnchor(ObjectID(8), 0, rs("k"), 9));
        list.append(new TextAnchor(ObjectID(9), 1, rs("0x0000002c"), 9));
        list.append(linkAnchor("0x0000002b"));
        RecordingSink sink;
        EXPECT_FALSE(stub_->insertAnchList(ObjectID(kDocument), list, rs("en"), RString(), &sink));
        ASSERT_EQ(sink.warnings.size(), 1u);
        // The middle of the warning is an error description, so just its beginning and end are
        // compared. The key appears as "en:k" because the language has already been added.
        const std::string ending = ": couldn't insert dest-anchor\nen:k";
        EXPECT_EQ(sink.warnings[0].rfind("Warning ", 0), 0u);
        EXPECT_EQ(sink.warnings[0].substr(sink.warnings[0].size() - ending.size()), ending);
        // The error stops the work even though the sink answers false; the answer counts for
        // warnings but not here.
        EXPECT_EQ(sink.errors,
                  std::vector<std::string>{"insertAnchList: can't create template: 0x0000002c"});
        EXPECT_EQ(list.count(), 1);
        EXPECT_TRUE(inserts().empty());
    }
    {
        // The info channel may end the work after an insertion: true.
        IntrusiveList list;
        list.append(linkAnchor("0x0000002a"));
        list.append(linkAnchor(""));
        RecordingSink sink;
        // The first link is inserted and reported, and the answer true ends the call there. The
        // empty link, which would have raised a warning, stays in the list, and the result is
        // still a success.
        sink.infoAnswer = true;
        EXPECT_TRUE(stub_->insertAnchList(ObjectID(kDocument), list, rs("en"), RString(), &sink));
        EXPECT_EQ(list.count(), 1);
        EXPECT_TRUE(sink.warnings.empty());
    }
    {
        // Refused insertions: a source anchor stops with an error, a key
        // anchor or a hint text only warns.
        IntrusiveList list;
        list.append(keyAnchor("k"));
        list.append(linkAnchor("page"));
        list.append(linkAnchor("0x0000002a"));
        list.append(linkAnchor("never"));
        RecordingSink sink;
        // Document 0x999 takes no insertions, so each of the first three anchors fails at the
        // server and not in the checks before it.
        EXPECT_FALSE(stub_->insertAnchList(ObjectID(0x999), list, rs("en"), RString(), &sink));
        // The state is that of the last refused insertion. Its description also fits the two
        // warnings before, since all three were refused for the same reason.
        const std::string description = str(odErrorDescription(stub_->state()));
        EXPECT_EQ(sink.warnings,
                  (std::vector<std::string>{
                      "Warning " + description + ": couldn't insert dest-anchor\nen:k",
                      "Warning " + description + ": couldn't insert source-anchor\npage"}));
        EXPECT_EQ(sink.errors, std::vector<std::string>{"insertAnchList: " + description +
                                                        ": can't insert anchor 0x0000002a"});
        // Three anchors were taken out, the last of them by the error; "never" was not reached.
        EXPECT_EQ(list.count(), 1);
    }
    {
        // An empty list sends nothing and is a success.
        const size_t before = inserts().size();
        IntrusiveList list;
        RecordingSink sink;
        EXPECT_TRUE(stub_->insertAnchList(ObjectID(kDocument), list, rs("en"), RString(), &sink));
        EXPECT_EQ(inserts().size(), before);
    }
}

struct HtmlCase {
    const char* link;
    std::string parameters;  // empty: a warning instead
    std::string extra;       // what the record ends with
};

// Loading the link into a copy of the base URI resolves it against that page: "other.html" becomes
// /dir/other.html, and "#top" points into the page itself. The positions are fixed at 3 and 6.
HtmlAnchor* htmlLink(const char* link, const char* attributes = "") {
    URI uri;
    uri.load(rs("http://www.example.org/dir/page.html"));
    URI target = uri;
    target.load(rs(link));
    HtmlAnchor* anchor = new HtmlAnchor(ObjectID(), target, RString(), rs(attributes), 3);
    anchor->setEnd(6);
    return anchor;
}

// Runs the same links against both versions and compares what was sent for each, in list order.
TEST_F(EditAnchorsTest, HtmlAnchorsPerDestinationFormAndVersion) {
    const std::string doc = "Doc=0x00000101";
    // A fragment alone targets the document itself, 0x101. On the same host the path becomes the
    // hint, without a trailing slash, and search and fragment move into the record. Another host,
    // or a scheme such as mailto, is kept whole behind "URL:". In an ordale link the search
    // follows the path after a blank, and a host turns Dest and Hint into RDest and RHint.
    const struct {
        const char* link;
        std::string current;  // parameters on a current server
        // An empty text means that this link is not sent and a warning is expected in its place.
        std::string old;      // on a server of version 713, not distributed
        std::string tail;     // the end of the record after the position
    } cases[] = {
        {"#top", doc + "\nDest=0x00000101\n", doc + "\nDest=0x00000101\n", "Fragment=top\n"},
        {"other.html?x=1#f", doc + "\nHint=/dir/other.html", doc + "\nHint=/dir/other.html",
         "Search=x=1\nFragment=f\n"},
        {"sub/", doc + "\nHint=/dir/sub", doc + "\nHint=/dir/sub", ""},
        {"/0x0000002a", doc + "\nGDest=0x00000000 0x0000002a", "", ""},
        {"http://elsewhere.org/a", doc + "\nHint=URL:http://elsewhere.org/a\n",
         doc + "\nHint=URL:http://elsewhere.org/a\n", ""},
        {"mailto:a@b.org", doc + "\nHint=URL:mailto:a@b.org\n", doc + "\nHint=URL:mailto:a@b.org\n",
         ""},
        {"ftp://files.org/x", doc + "\nHint=URL:ftp://files.org/x\n",
         doc + "\nHint=URL:ftp://files.org/x\n", ""},
        {"ordale:/a/b/?q", doc + "\nHint=/a/b q", doc + "\nHint=/a/b q", ""},
        {"ordale:", doc + "\nHint=/", doc + "\nHint=/", ""},
        {"ordale:/0x0000002a", doc + "\nGDest=0x00000000 0x0000002a", "", ""},
        {"ordale:/0x12345678_0x0000002a", doc + "\nGDest=0x12345678 0x0000002a", "", ""},
        {"ordale://host.org/0x0000002a", doc + "\nHost=host.org\nRDest=0x0000002a", "", ""},
        {"ordale://host.org/x/y?s", doc + "\nHost=host.org\nRHint=/x/y s", "", ""},
    };
    for (int version : {752, 713}) {
        start(version, false);
        IntrusiveList list;
        // Each link carries the same attribute line, so a record must end with the blank line,
        // this attribute and then the tail.
        for (const auto& c : cases) list.append(htmlLink(c.link, "TagAttr=SRC\n"));
        RecordingSink sink;
        const bool result = stub_->insertHtmlAnchList(ObjectID(kDocument), list, RString(), &sink);
        EXPECT_EQ(result, version == 752);
        EXPECT_TRUE(sink.errors.empty()) << testing::PrintToString(sink.errors);
        const auto sent = inserts();
        // Counts through the inserts and moves on just for links that are expected to be sent, so
        // a missing or misplaced insert shows up at the link concerned.
        size_t next = 0;
        for (const auto& c : cases) {
            const std::string& parameters = version == 752 ? c.current : c.old;
            if (parameters.empty()) continue;
            ASSERT_LT(next, sent.size()) << c.link;
            EXPECT_EQ(logText(sent[next], "parameters"), parameters) << c.link;
            const std::string record = logText(sent[next], "record");
            const std::string tail = "\n\nTagAttr=SRC\n" + c.tail;
            // The smaller size is subtracted because the sizes are unsigned: with a record shorter
            // than the tail the difference would wrap, and substr would throw instead of the
            // comparison failing.
            EXPECT_EQ(record.substr(record.size() - std::min(record.size(), tail.size())), tail)
                << c.link;
            ++next;
        }
        EXPECT_EQ(sent.size(), next);
        // Every link the old server cannot take gets the warning.
        const size_t skipped = std::size(cases) - next;
        EXPECT_EQ(sink.warnings.size(), skipped);
        // Of the 13 links five have an empty text for version 713: the three with an ordale id or
        // global id under a root path or host, the plain path that is an id, and the ordale path
        // on another host.
        EXPECT_EQ(skipped, version == 752 ? 0u : 5u);
        if (version == 713) {
            ASSERT_FALSE(sink.warnings.empty());
            // The first link skipped is "/0x0000002a"; the message shows it resolved against the
            // base page, not as it was written.
            EXPECT_EQ(sink.warnings[0],
                      "Warning: can't insert source-anchor (wrong CSP version): URI: "
                      "http://www.example.org/0x0000002a");
        }
    }
}

TEST_F(EditAnchorsTest, HtmlNamesAndUnknownLinks) {
    start(752, false);
    IntrusiveList list;
    // Built without a URI, so it is a name and not a link; it is sent with the field Keyword,
    // where a text anchor's key uses Title.
    HtmlAnchor* name = new HtmlAnchor(ObjectID(), rs("top"), 2);
    name->setEnd(4);
    list.append(name);
    URI other;
    other.load(rs("ftp://files.org/x"));
    // The same ftp link is sent as a "URL:" hint when it is absolute. Marked relative it fits none
    // of the forms, which is an error that ends the work whatever the sink answers, leaving
    // "#after" in the list.
    other.setRelative(true);
    list.append(new HtmlAnchor(ObjectID(), other, RString(), RString(), 5));
    list.append(htmlLink("#after"));
    RecordingSink sink;
    EXPECT_FALSE(stub_->insertHtmlAnchList(ObjectID(kDocument), list, RString(), &sink));
    EXPECT_EQ(sink.errors,
              std::vector<std::string>{"insertAnchlist: unknown\n\tftp://files.org/x"});
    EXPECT_EQ(list.count(), 1);
    const auto sent = inserts();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(logText(sent[0], "record").find("\nKeyword=top\nPosition=0x00000002 0x00000004\n\n"),
              std::string::npos);

    // A refused name is an error that stops only when answered true.
    for (bool answer : {false, true}) {
        IntrusiveList names;
        names.append(new HtmlAnchor(ObjectID(), rs("a"), 1));
        names.append(new HtmlAnchor(ObjectID(), rs("b"), 1));
        RecordingSink refused;
        refused.errorAnswer = answer;
        EXPECT_FALSE(stub_->insertHtmlAnchList(ObjectID(0x999), names, RString(), &refused));
        // Answered false, both names are tried and reported and the list ends up empty. Answered
        // true, the first error ends the work and the second name stays. The result is false in
        // both cases.
        EXPECT_EQ(refused.errors.size(), answer ? 1u : 2u);
        EXPECT_EQ(names.count(), answer ? 1 : 0);
    }
}

TEST_F(EditAnchorsTest, MovingAStoredAnchor) {
    start(752, false);
    // 0x201 is stored at "0x00000000 0x00000005".
    TextAnchor same(ObjectID(0x201), 0, rs("k"), -3);
    same.setEnd(2);
    ASSERT_TRUE(stub_->updateAnchorPosition(ObjectID(0x201), same, 3));
    RString record;
    ASSERT_TRUE(stub_->GetObject(ObjectID(0x201), record));
    EXPECT_NE(str(record).find("Position=0x00000000 0x00000005\n"), std::string::npos);
    EXPECT_TRUE(server_->events("change", 0).empty());

    TextAnchor moved(ObjectID(0x201), 0, rs("k"), 7);
    moved.setEnd(9);
    // 7 + 1 = 8 and 9 + 1 = 10, written as 0x0000000a. One command removes the old position and
    // adds the new one; the old text comes from the stored record, since the caller passes just
    // the new positions.
    ASSERT_TRUE(stub_->updateAnchorPosition(ObjectID(0x201), moved, 1));
    const auto changes = server_->events("change", 1);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(logText(changes[0], "command"),
              "rem Position=0x00000000 0x00000005\nadd Position=0x00000008 0x0000000a");
    EXPECT_FALSE(stub_->updateAnchorPosition(ObjectID(0x999), moved, 1));
}

}  // namespace

// The connection's own sink, routed by the caller's wish for this one call:
// shown messages reach standard error, dropped ones nothing, and the routing
// found before is back afterwards.
TEST_F(EditAnchorsTest, TextAnchorsThroughTheConnectionsOwnSink) {
    start(752, true);
    // Builds a new list for each call, because the call takes anchors out of it. The capture is
    // ended before the check, so a failure message from gtest is not caught in the text returned.
    auto refused = [this](bool show) {
        IntrusiveList list;
        list.append(keyAnchor("k"));
        list.append(linkAnchor("0x0000002a"));
        testing::internal::CaptureStderr();
        const bool inserted =
            stub_->insertTextAnchors(ObjectID(0x999), list, rs("en"), RString(), show);
        std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(inserted);
        return printed;
    };
    const std::string shown = refused(true);
    EXPECT_NE(shown.find("couldn't insert dest-anchor\nen:k\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find(": can't insert anchor 0x0000002a\n"), std::string::npos) << shown;
    // With the messages dropped the call still returns false, so the result is the one sign of the
    // failure.
    EXPECT_EQ(refused(false), "");

    struct Counter : MessageReceiver {
        int received = 0;
        bool receive(const RString&) override { return ++received, false; }
    } counter;
    // The sink is static and outlives this test, while the counter is a local object; it has to be
    // taken out again before the test ends.
    EditStub::messageSink().setWarningReceiver(&counter);
    refused(true);
    // Setting a receiver returns the one before it, so this line both checks the restored routing
    // and removes the counter.
    EXPECT_EQ(EditStub::messageSink().setWarningReceiver(nullptr), &counter)
        << "the routing before the call is restored";
    EXPECT_EQ(counter.received, 0) << "the call's own routing took the messages";

    IntrusiveList list;
    list.append(keyAnchor("k"));
    // With a document that takes the anchor the call returns true and empties the list, as the
    // calls with a sink of their own do.
    EXPECT_TRUE(stub_->insertTextAnchors(ObjectID(kDocument), list, rs("en"), RString(), false));
    EXPECT_EQ(list.count(), 0);
}
