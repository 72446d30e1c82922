// The document-assembly connection: its initial state, the language and
// base collection, parents of several objects, moving text anchors between
// lists, the class-wide defaults, and the message routing that an operation
// installs and takes away again.

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/communication/editstub.h"
#include "common/communication/nativetestenv.h"
#include "common/errorhandler/universalerrorhandler.h"
#include "common/server/textanchor.h"
#include "support/bytes.h"
#include "support/peerprocess.h"

namespace {

// Tests built on EditStubTest each start their own server process and connection, then check both
// what the connection reports and what the server logged through events(). The plain TEST cases
// need no server, since they call static members and free functions. Class-wide defaults, the
// error recorder and the message sink outlive a test, so the tests that change them put them back
// before they end. ids and idArray turn id arrays into vectors and back, which gtest can compare
// and print.
std::vector<uint32_t> ids(const ObjIdArray& array) {
    std::vector<uint32_t> out;
    for (const ObjectID& id : array) out.push_back(id.id());
    return out;
}

ObjIdArray idArray(std::vector<uint32_t> values) {
    ObjIdArray out;
    for (uint32_t value : values) out.insert(ObjectID(value));
    return out;
}

// Member order matters: destruction runs backwards, so stub_ lets go of its connection while
// server_ still exists, and env_ outlives both.
class EditStubTest : public ::testing::Test {
  protected:
    NativeTestEnv env_;
    std::unique_ptr<TestServer> server_;
    EditStubPtr stub_;

    void SetUp() override {
        server_ = std::make_unique<TestServer>(std::vector<std::string>{"native"});
        // A fatal check, because the port read on the next line is useful only if the server came
        // up.
        ASSERT_TRUE(server_->ok());
        stub_ = new EditStub("127.0.0.1", server_->port(), true, true, false);
        ASSERT_EQ(stub_->state(), 0);
    }
};

TEST_F(EditStubTest, NewConnectionState) {
    EXPECT_EQ(str(stub_->language()), "en");
    EXPECT_EQ(stub_->parentCollection().id(), 0u);
    EXPECT_EQ(stub_->baseCollection().id(), 0u);
    EXPECT_EQ(stub_->lastDocument().id(), 0u);
    EXPECT_FALSE(stub_->showMessages());
    // Reads the handshake from the server's side, so the values checked are those that arrived
    // there, not those the client holds.
    const std::vector<std::string> ready = server_->events("ready", 1);
    ASSERT_EQ(ready.size(), 1u);
    EXPECT_EQ(TestServer::field(ready[0], "client_version"), "752");
    EXPECT_EQ(TestServer::field(ready[0], "distributed"), "true");
    EXPECT_EQ(TestServer::field(ready[0], "compress"), "false");
}

TEST_F(EditStubTest, LanguageCodes) {
    const struct {
        const char* code;
        bool known;
    } cases[] = {{"ge", true},  {"af", true}, {"zh", true},   {"en", true}, {"de", false},
                 {"EN", false}, {"", false},  {"eng", false}, {"e", false}};
    for (const auto& c : cases) {
        // Starting each round from "fr" tells a fallback from an unchanged value. For "de" the
        // language goes from "fr" to "en": a refused code does not keep the previous language, it
        // selects "en". The match is exact, so "EN" and "eng" are refused too.
        EXPECT_TRUE(stub_->setLanguage(RString("fr")));
        EXPECT_EQ(stub_->setLanguage(RString(c.code)), c.known) << c.code;
        EXPECT_EQ(str(stub_->language()), c.known ? c.code : "en") << c.code;
    }
}

TEST_F(EditStubTest, ParentsOfSeveralObjects) {
    // The id 0x999 marks the output array. It survives a call that returns false and is gone after
    // one that returns true, so success replaces the contents instead of appending to them.
    ObjIdArray result = idArray({0x999});
    EXPECT_FALSE(stub_->parentsOf(ObjIdArray(), result));
    EXPECT_EQ(ids(result), std::vector<uint32_t>{0x999}) << "left as it was";
    // 0x102 is in the root and in "sub", 0x104 in "sub": each parent once.
    EXPECT_TRUE(stub_->parentsOf(idArray({0x102, 0x104}), result));
    EXPECT_EQ(ids(result), (std::vector<uint32_t>{0x100, 0x103}));
    // An unknown id fails its request and adds nothing.
    EXPECT_TRUE(stub_->parentsOf(idArray({0x104, 0x999}), result));
    EXPECT_EQ(ids(result), std::vector<uint32_t>{0x103});
    result = idArray({0x999});
    // Neither id yields a parent: 0x100 has none and the request for 0x998 fails. Finding nothing
    // at all gives false, as an empty input does, whereas one parent found is enough for true.
    EXPECT_FALSE(stub_->parentsOf(idArray({0x100, 0x998}), result)) << "the root has no parent";
    EXPECT_EQ(ids(result), std::vector<uint32_t>{0x999});
}

TEST_F(EditStubTest, BaseCollectionAndDefaults) {
    stub_->setBaseCollection(RString("sub"));
    EXPECT_EQ(stub_->baseCollection().id(), 0x103u);
    EXPECT_EQ(str(stub_->baseCollectionName()), "sub");
    // A name that does not lead to a collection clears the base, here from 0x103 to 0, instead of
    // leaving the earlier one in force.
    stub_->setBaseCollection(RString("a"));  // a document
    EXPECT_EQ(stub_->baseCollection().id(), 0u);
    stub_->setBaseCollection(RString("sub||a"));
    EXPECT_EQ(stub_->baseCollection().id(), 0u);
    // The id was already 0 before "sub||a" was set, so the id alone cannot show that the name was
    // stopped early. The request log does: arguments are searched in hex form, hence the hex of
    // "||".
    bool asked = false;
    for (const std::string& line : server_->events("request", 0))
        asked |=
            TestServer::field(line, "arguments").find(TestServer::hex("||")) != std::string::npos;
    EXPECT_FALSE(asked) << "a name with query operators is never sent";

    // The lookup ignores case here: "Sub" finds 0x103 again, which shows further down when the
    // reset makes it the parent collection.
    stub_->setBaseCollection(RString("Sub"));
    EditStub::setDefaultRights(RString("R:a"));
    EditStub::setDefaultTimeOpen(RString("2026/01/01 00:00:00"));
    EditStub::setDefaultTimeCreated(RString("2026/01/02 00:00:00"));
    EditStub::setDefaultTimeExpire(RString("2027/01/01 00:00:00"));
    EditStub::setDefaultAuthor(RString("jane"));
    SortedArray<RString> names;
    names.insert(RString("one"));
    EditStub::setDocumentNames(names);
    EditStub::setReuseDocument(ObjectID(0x104));
    stub_->setParentCollection(ObjectID(0x100));
    // Class-wide: another connection sees the same values.
    EditStubPtr other(new EditStub("127.0.0.1", server_->port(), true, true, false));
    EXPECT_EQ(str(other->defaultRights()), "R:a");
    EXPECT_EQ(other->documentNames().count(), 1);
    EXPECT_EQ(other->reuseDocument().id(), 0x104u);

    // Called on a connection because it does two things: it clears the class-wide values and sets
    // this connection's parent collection back to its base, from 0x100 to 0x103.
    stub_->resetDefaults();
    EXPECT_EQ(str(EditStub::defaultRights()), "");
    EXPECT_EQ(str(EditStub::defaultTimeOpen()), "");
    EXPECT_EQ(str(EditStub::defaultTimeCreated()), "");
    EXPECT_EQ(str(EditStub::defaultTimeExpire()), "");
    EXPECT_EQ(str(EditStub::documentTemplate()), "Type=Document\nDocumentType=text\nAuthor=jane")
        << "rebuilt with the kept author and no rights";
    EXPECT_EQ(str(EditStub::defaultAuthor()), "jane") << "the author stays";
    EXPECT_EQ(EditStub::documentNames().count(), 0);
    EXPECT_EQ(EditStub::reuseDocument().id(), 0u);
    EXPECT_EQ(stub_->parentCollection().id(), 0x103u);
    EXPECT_EQ(other->parentCollection().id(), 0u) << "the parent is per connection";
    // The reset keeps the author, so it has to be cleared by hand, or "jane" would carry over into
    // later tests of the same process.
    EditStub::setDefaultAuthor(RString());
}

TEST(EditStubAnchors, MoveTextAnchor) {
    IntrusiveList from;
    IntrusiveList to;
    from.append(new TextAnchor(ObjectID(1), 1, RString("h1"), 10));
    from.append(new TextAnchor(ObjectID(2), 1, RString("h2"), 20));
    from.append(new TextAnchor(ObjectID(2), 0, RString("h3"), 30));
    // An id that is in neither list changes nothing, whatever end is passed.
    EXPECT_FALSE(EditStub::moveTextAnchor(from, to, ObjectID(9), 50));
    EXPECT_EQ(from.count(), 3);
    EXPECT_EQ(to.count(), 0);
    // The first anchor with the id moves; an end before its start is the start.
    EXPECT_TRUE(EditStub::moveTextAnchor(from, to, ObjectID(2), 5));
    ASSERT_EQ(to.count(), 1);
    const auto* moved = static_cast<TextAnchor*>(to.first());
    EXPECT_EQ(str(moved->hint()), "h2");
    EXPECT_EQ(moved->end(), 20);
    // With h2 gone, h3 is now the first anchor with id 2. Its start is 30, so the end 44 is taken
    // as given; for h2 the end 5 lay before the start 20 and became 20.
    EXPECT_TRUE(EditStub::moveTextAnchor(from, to, ObjectID(2), 44));
    const auto* last = static_cast<TextAnchor*>(to.last());
    EXPECT_EQ(str(last->hint()), "h3");
    EXPECT_EQ(last->end(), 44);
    EXPECT_EQ(from.count(), 1);
    // The anchors were made with new and no smart pointer holds them, so each list has to free its
    // own: h1 in one, h2 and h3 in the other.
    from.deleteAll();
    to.deleteAll();
}

TEST(EditStubText, ObjectIdTextAndPlainQueryValues) {
    // The text is "0x" and eight lower-case hex digits, padded with zeros, so 255 becomes
    // 0x000000ff.
    EXPECT_EQ(str(objectIdText(0)), "0x00000000");
    EXPECT_EQ(str(objectIdText(255)), "0x000000ff");
    EXPECT_EQ(str(objectIdText(0xffffffffu)), "0xffffffff");
    // Only the pairs "&&", "||" and "&!" make a value unfit; a single "&", "|" or "!" is fine,
    // even at the end. A NUL byte is refused as well. That case needs the explicit length 3, since
    // a string built from the bare literal would stop at the NUL and hold just "a".
    const struct {
        std::string value;
        bool plain;
    } cases[] = {{"report", true},
                 {"a&b", true},
                 {"a|b", true},
                 {"a!b", true},
                 {"", true},
                 {"a&&b", false},
                 {"a||b", false},
                 {"a&!b", false},
                 {"&&", false},
                 {"x&", true},
                 {std::string("a\0b", 3), false}};
    for (const auto& c : cases) EXPECT_EQ(isPlainQueryValue(rs(c.value)), c.plain) << c.value;
}

TEST(EditStubReasons, RecordedUnderTheEditStubSource) {
    UniversalErrorHandler& recorder = UniversalErrorHandler::instance();
    // The recorder is one shared instance, so entries left by earlier tests have to go before the
    // counts below mean anything.
    recorder.clear();
    recorder.keepErrors = true;
    recorder.keepWarnings = true;
    EditStub::reportWarning(UniversalErrorEntry(5));
    EXPECT_FALSE(EditStub::reportError(UniversalErrorEntry(6, RString("q"))));
    UniversalErrorEntry own(7);
    // An entry that already names a source keeps it, here 1234. The two entries without one are
    // recorded under 30005.
    own.setSource(1234).setSourceName(RString("Other"));
    EditStub::reportError(own);
    ASSERT_EQ(recorder.warnings.count(), 1);
    EXPECT_EQ(recorder.warnings[0].source(), 30005);
    EXPECT_EQ(str(recorder.warnings[0].sourceName()), "EditStub");
    EXPECT_EQ(recorder.warnings[0].type(), UniversalErrorEntry::WARNING);
    ASSERT_EQ(recorder.errors.count(), 2);
    EXPECT_EQ(recorder.errors[0].source(), 30005);
    EXPECT_EQ(str(recorder.errors[0].quote()), "q");
    EXPECT_EQ(recorder.errors[1].source(), 1234);
    EXPECT_TRUE(recorder.failed);
    recorder.keepErrors = false;
    recorder.keepWarnings = false;
    recorder.clear();
}

// take answers true, and the sink hands that answer back to its caller. A false from the sink
// therefore means that the message did not get here.
class Collector {
  public:
    bool take(const RString& message) {
        seen.push_back(str(message));
        return true;
    }
    std::vector<std::string> seen;
};

TEST(EditStubMessages, RoutingIsRestoredAfterUse) {
    MessageSink& sink = EditStub::messageSink();
    Collector collector;
    MessageDelegate<Collector> receiver(&collector, &Collector::take);
    sink.setErrorReceiver(&receiver);
    sink.setWarningReceiver(&receiver);
    sink.setInfoReceiver(&receiver);
    {
        // Takes the three receivers out of use for as long as the object lives: messages are
        // neither collected nor printed, and the sink answers false.
        EditStub::MessageRouting quiet(false);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(sink.error(RString("lost error")));
        EXPECT_FALSE(sink.warning(RString("lost warning")));
        EXPECT_FALSE(sink.info(RString("lost info")));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        {
            // Routings nest. The inner one prints to stderr, adds a newline and answers true; its
            // end brings back the silent outer one, not the collector. The first capture had to be
            // finished before this one, as gtest allows one stderr capture at a time.
            EditStub::MessageRouting shown(true);
            testing::internal::CaptureStderr();
            EXPECT_TRUE(sink.error(RString("printed")));
            EXPECT_EQ(testing::internal::GetCapturedStderr(), "printed\n");
        }
        EXPECT_FALSE(sink.error(RString("lost again")));
    }
    EXPECT_TRUE(sink.error(RString("kept")));
    EXPECT_TRUE(sink.info(RString("kept info")));
    // Two entries prove both halves: nothing sent under either routing reached the collector, and
    // the receivers set before them work again afterwards.
    EXPECT_EQ(collector.seen, (std::vector<std::string>{"kept", "kept info"}));
    // The sink outlives this test while receiver and collector are locals, so their pointers must
    // be withdrawn before they go out of scope.
    sink.setErrorReceiver(nullptr);
    sink.setWarningReceiver(nullptr);
    sink.setInfoReceiver(nullptr);
}

}  // namespace
