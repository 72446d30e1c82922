// Tagged texts against the test server: checking a document out as tagged
// text, editing it and storing it back, inserting new documents from
// tagged texts, and the anchors' tags of the text handed out.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/communication/taggedfixture.h"
#include "common/ordale/objrecord.h"
#include "support/bytes.h"

namespace {

std::string position(const std::string& text, const std::string& word, size_t length) {
    const size_t at = text.find(word);
    return str(objectIdText(uint32_t(at))) + " " + str(objectIdText(uint32_t(at + length)));
}

class EditTaggedTest : public EditServerTest {
  protected:
    void SetUp() override {
        EditStub::setReuseDocument(ObjectID());
        EditStub::setDocumentNames(SortedArray<RString>());
        start({});
    }
    void start(const std::vector<std::string>& options) {
        std::vector<std::string> args = {"native", "--dcache", "--fixture",
                                         QD_SOURCE_DIR
                                         "/tests/common/communication/data/tagged.json"};
        args.insert(args.end(), options.begin(), options.end());
        startServer(args);
    }

    std::string record(uint32_t id) {
        RString text;
        stub_->GetObject(ObjectID(id), text);
        return str(text);
    }
    std::string value(uint32_t id, const char* key) {
        RString text;
        findValue(rs(record(id)), RString(key), text);
        return str(text);
    }
    std::string storedText(uint32_t id) {
        RString text;
        EXPECT_TRUE(
            stub_->getText(RString("ObjectID=") + ObjectID(id).string() + "\nPath=x", text));
        return str(text);
    }
    bool lockable(uint32_t id) {
        RString text;
        if (!stub_->GetAndLock(ObjectID(id), text)) return false;
        stub_->unlock(ObjectID(id));
        return true;
    }
};

const char* const kCheckedOut =
    "<title>Long title\n"
    "<as id=\"0x00000910\" key=\"intro\">Hello<ae id=\"0x00000910\"> "
    "<as id=\"0x00000911\" dhint=\"b.html\">world<ae id=\"0x00000911\">, "
    "<as id=\"0x00000914\" key=\"kw\">see<ae id=\"0x00000914\"> "
    "<as id=\"0x00000912\" dhint=\"other/page.html\" type=\"next\">here<ae id=\"0x00000912\">. "
    "Pic: <inline id=\"0x00000913\" dhint=\"pic.gif\">!\n"
    "<!--Do-not-edit-ObjectID=\"0x00000901\"-do-not-edit-->\n"
    "<!--Do-not-edit-Path=\"/docs/t.htf\"-do-not-edit-->";

TEST_F(EditTaggedTest, CheckOutEditAndStoreBack) {
    RString text;
    ASSERT_TRUE(stub_->checkOutTaggedText(ObjectID(0x901), text, true));
    EXPECT_EQ(str(text), kCheckedOut);
    // Checked out: locked until the caller lets go.
    EXPECT_FALSE(lockable(0x901));
    stub_->unlock(ObjectID(0x901));

    // The user shortens the title, edits the text, drops the link on
    // "world", adds a key and two anchors.
    const std::string edited =
        "<title>Short\n<key>\nold\nnew\n</key>\n"
        "<as id=\"0x00000910\" key=\"intro\">Hi there<ae id=\"0x00000910\">, "
        "<as id=\"0x00000914\" key=\"kw\">see<ae id=\"0x00000914\"> "
        "<as id=\"0x00000912\" dhint=\"other/page.html\" type=\"next\">this<ae id=\"0x00000912\">. "
        "<as id=\"1\" key=\"fr:Neu\">Pic<ae id=\"1\">: <inline id=\"0x00000913\" "
        "dhint=\"pic.gif\">! "
        "<as id=\"2\" dhint=\"0x00000902\">more<ae id=\"2\">\n"
        "<!--Do-not-edit-ObjectID=\"0x00000901\"-do-not-edit-->\n"
        "<!--Do-not-edit-Path=\"/docs/t.htf\"-do-not-edit-->";
    RecordingSink sink;
    ASSERT_TRUE(stub_->readTaggedText(rs(edited), ObjectID(0x900), rs("en"), &sink))
        << testing::PrintToString(sink.errors) << testing::PrintToString(sink.warnings);
    EXPECT_TRUE(sink.errors.empty() && sink.warnings.empty());

    // The text is replaced; the stored title stays.
    const std::string stored =
        "<title>Long title\n<key>\nold\nnew\n</key>\nHi there, see this. Pic: ! more\n\n";
    EXPECT_EQ(storedText(0x901), stored);
    // Kept anchors move to their new places (the title is 5 longer than
    // the edited one), the dropped one is gone, new ones are inserted.
    EXPECT_EQ(value(0x910, "Position="), position(stored, "Hi there", 8));
    EXPECT_EQ(value(0x914, "Position="), position(stored, "see", 3));
    EXPECT_EQ(value(0x912, "Position="), position(stored, "this", 4));
    EXPECT_EQ(value(0x913, "Position="), position(stored, "!", 0));
    EXPECT_EQ(record(0x911), "");
    ObjIdArray now;
    ASSERT_TRUE(stub_->anchors(ObjectID(0x901), now));
    ASSERT_EQ(now.count(), 6);
    const uint32_t keyAnchor = now[4].id();
    const uint32_t link = now[5].id();
    EXPECT_EQ(value(keyAnchor, "Title="), "fr:Neu");
    EXPECT_EQ(value(keyAnchor, "Position="), position(stored, "Pic", 3));
    EXPECT_EQ(value(link, "Position="), position(stored, "more", 4));
    EXPECT_EQ(sink.infos, (std::vector<std::string>{"Anchor=" + str(ObjectID(keyAnchor).string()),
                                                    "Anchor=" + str(ObjectID(link).string())}));
    const auto inserts = server_->events("insert", 2);
    ASSERT_EQ(inserts.size(), 2u);
    EXPECT_EQ(logText(inserts[1], "parameters"), "Doc=0x00000901\nDest=0x00000902");
    // Only the new key is added; the document is unlocked again.
    SortedArray<RString> keywords;
    findAllValues(rs(record(0x901)), RString("Keyword="), keywords);
    EXPECT_EQ(keywords.count(), 2);
    EXPECT_TRUE(keywords.contains(rs("new")) && keywords.contains(rs("old")));
    const auto changes = server_->events("change", 1);
    bool keyChange = false;
    for (const auto& line : changes)
        keyChange = keyChange || logText(line, "command") == "\nadd Keyword=new";
    EXPECT_TRUE(keyChange);
    EXPECT_TRUE(lockable(0x901));
}

TEST_F(EditTaggedTest, TaggedTextsOfStoredDocuments) {
    RString text;
    // Without ids: the text alone; with preferred ids, links without a
    // destination object are left out and names become global ids.
    ASSERT_TRUE(stub_->getTaggedTextWithIds(rs("/docs/t.htf"), ObjectID(0x901), text, false));
    const std::string plain(kCheckedOut);
    EXPECT_EQ(str(text), plain.substr(0, plain.find("<!--")));
    ASSERT_TRUE(stub_->getTaggedText(rs("/docs/t.htf"), ObjectID(0x901), text, true));
    EXPECT_EQ(str(text),
              "<title>Long title\n"
              "<as id=\"0x00000910\" key=\"0x7f000001_0x00000910\">Hello<ae id=\"0x00000910\"> "
              "<as id=\"0x00000911\" dhint=\"b.html\">world<ae id=\"0x00000911\">, "
              "<as id=\"0x00000914\" key=\"0x7f000001_0x00000914\">see<ae id=\"0x00000914\"> "
              "here. Pic: !\n");
    EXPECT_TRUE(lockable(0x901));

    // Destinations named by parent and title, by a remote global id; a
    // hint with a double quote is refused, a bad or missing position or a
    // missing destination gives no tags. Pairs at one position are not
    // repaired.
    // Anchor records of the older form (no TAnchor line) ask the server for
    // their ends: a link to 0x906, and a name.
    const std::string kPlainTagged =
        "<as id=\"0x00000920\" dhint=\"0x7f000001 0x00000900 en:Parent\">a"
        "<as id=\"0x00000921\" dhint=\"0x7f000002_0x00000907\"><ae id=\"0x00000920\">b"
        "<ae id=\"0x00000921\">cde";
    const std::string kOlderForm =
        "<as id=\"0x00000926\" dhint=\"0x7f000001 0x00000900 en:Parent\">f"
        "<as id=\"0x00000927\" key=\"old\"><ae id=\"0x00000926\">g<ae id=\"0x00000927\">h\n";
    ASSERT_TRUE(stub_->getTaggedText(rs("/docs/plain"), ObjectID(0x905), text, false));
    EXPECT_EQ(str(text), kPlainTagged + kOlderForm);

    // Shown messages stop the collection at the first report.
    stub_->setShowMessages(true);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(stub_->getTaggedText(rs("/docs/plain"), ObjectID(0x905), text, false));
    const std::string messages = testing::internal::GetCapturedStderr();
    stub_->setShowMessages(false);
    EXPECT_EQ(messages,
              "Error: anchor 0x00000922 left out: its hint, name or type holds a character the "
              "tagged form cannot hold\n");
    EXPECT_EQ(str(text), kPlainTagged + "fgh\n");

    // A filter decides per anchor.
    class NoRemote : public AnchorFilter {
      public:
        std::vector<std::string> labels;
        bool accept(const RString&, const RString&, const RString& label, const RString&,
                    const RString&) override {
            labels.push_back(str(label));
            return label != "0x7f000002_0x00000907";
        }
    } filter;
    ASSERT_TRUE(stub_->getTaggedText(rs("/docs/plain"), ObjectID(0x905), text, true, &filter));
    EXPECT_EQ(str(text),
              "<as id=\"0x00000920\" dhint=\"0x7f000001_0x00000906\">a<ae id=\"0x00000920\">"
              "bcde" +
                  kOlderForm);
    EXPECT_EQ(filter.labels,
              (std::vector<std::string>{"0x7f000001_0x00000906", "0x7f000002_0x00000907",
                                        "0x7f000001 0x00000900 en:Parent", "old"}));

    // A path the comment entry cannot hold is refused; an unreadable text
    // gives false and an empty output.
    text = "unset";
    EXPECT_FALSE(stub_->getTaggedTextWithIds(rs("/a\"b"), ObjectID(0x901), text, true));
    EXPECT_EQ(str(text), "");
    text = "unset";
    EXPECT_FALSE(stub_->getTaggedText(rs("/x"), ObjectID(0x999), text, false));
    EXPECT_EQ(str(text), "");
}

TEST_F(EditTaggedTest, CheckOutBringsTheTitleInLine) {
    RString text;
    ASSERT_TRUE(stub_->checkOutTaggedText(ObjectID(0x909), text, false));
    EXPECT_EQ(str(text), "<TITLE>New</TITLE>\nbody\n");
    // A text without a leading title element stays as it is.
    ASSERT_TRUE(stub_->checkOutTaggedText(ObjectID(0x905), text, false));
    RString plain;
    ASSERT_TRUE(stub_->getTaggedText(rs("/docs/plain"), ObjectID(0x905), plain, false));
    EXPECT_EQ(str(text), str(plain));
    EXPECT_EQ(str(text).substr(str(text).size() - 3), ">h\n");
    // A locked document is not handed out; a path with a double quote is
    // refused and the lock let go.
    text = "unset";
    EXPECT_FALSE(stub_->checkOutTaggedText(ObjectID(0x909), text, false));
    EXPECT_EQ(str(text), "");
    EXPECT_FALSE(stub_->checkOutTaggedText(ObjectID(0x908), text, true));
    EXPECT_TRUE(lockable(0x908));
    EXPECT_TRUE(stub_->checkOutTaggedText(ObjectID(0x908), text, false));
}

TEST_F(EditTaggedTest, CheckOutUnlocksWhenTheTextIsMissing) {
    start({"--type-error", "12=8"});
    RString text("unset");
    EXPECT_FALSE(stub_->checkOutTaggedText(ObjectID(0x901), text, false));
    EXPECT_EQ(str(text), "");
    EXPECT_TRUE(lockable(0x901));
}

TEST_F(EditTaggedTest, NewDocumentsFromATaggedText) {
    const std::string text =
        "ignored <as id=\"3\" key=\"gone\">x<ae id=\"3\"><!--FColl=Nothing-->"
        "<title>New doc\n<key>\nk1\n</key>\n"
        "<!--TimeCreated=2026/01/02 03:04:05-->\n<!--Sequence=-3-->\n"
        "body <as id=\"9\" key=\"x\">anchor<ae id=\"9\">\n"
        "<title>Second\n<!--FColl=%s%n-->x";
    RecordingSink sink;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(stub_->readTaggedText(rs(text), ObjectID(0x900), rs("en"), &sink));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: ParentCollection %s%n not found!\n");
    EXPECT_EQ(stub_->state(), 10);

    const auto inserts = server_->events("insert", 2);
    ASSERT_EQ(inserts.size(), 2u);
    EXPECT_EQ(TestServer::field(inserts[0], "parent"), std::to_string(0x900));
    const std::string record = logText(inserts[0], "record");
    EXPECT_EQ(record.rfind("Type=Document\nDocumentType=text\nAuthor=", 0), 0u) << record;
    const std::string tail =
        "\nKeyword=k1\nTimeCreated=2026/01/02 03:04:05\nTitle=en:New doc\nSequence=-3";
    ASSERT_GE(record.size(), tail.size());
    EXPECT_EQ(record.substr(record.size() - tail.size()), tail);
    const uint32_t document = stub_->lastDocument().id();
    EXPECT_EQ(storedText(document), "<title>New doc\n<key>\nk1\n</key>\n\n\nbody anchor\n");
    EXPECT_EQ(sink.infos.front(), "Document=" + str(ObjectID(document).string()));
    ObjIdArray anchors;
    ASSERT_TRUE(stub_->anchors(ObjectID(document), anchors));
    ASSERT_EQ(anchors.count(), 1);
    EXPECT_EQ(value(anchors[0], "Title="), "en:x");
}

TEST_F(EditTaggedTest, RefusalsOfTheStringReaderAndOfReplacement) {
    RecordingSink sink;
    EXPECT_FALSE(stub_->readTaggedText(rs("<title>x\n"), ObjectID(0x900), rs("de"), &sink));
    EXPECT_EQ(stub_->state(), 24);
    EXPECT_FALSE(stub_->readTaggedText(rs("<title>x\n"), ObjectID(0x901), rs("en"), &sink));
    EXPECT_EQ(stub_->state(), 11);
    EXPECT_TRUE(sink.errors.empty());

    const struct {
        uint32_t id;
        std::string message;
    } cases[] = {
        {0x903, "Error: wrong MIME type 'text/html' in 0x00000903"},
        {0x904, "Error: wrong document type 'Image' in 0x00000904, 'text' expected"},
    };
    for (const auto& c : cases) {
        sink.errors.clear();
        const std::string text = "<title>x\n<!--Do-not-edit-ObjectID=\"" +
                                 str(ObjectID(c.id).string()) + "\"-do-not-edit-->";
        EXPECT_FALSE(stub_->readTaggedText(rs(text), ObjectID(0x900), rs("en"), &sink));
        EXPECT_EQ(sink.errors, std::vector<std::string>{c.message});
        EXPECT_TRUE(lockable(c.id)) << c.id;
    }
    sink.errors.clear();
    EXPECT_FALSE(stub_->readTaggedText(
        rs("<title>x\n<!--Do-not-edit-ObjectID=\"0x00000999\"-do-not-edit-->"), ObjectID(0x900),
        rs("en"), &sink));
    EXPECT_EQ(sink.errors, std::vector<std::string>{"Error " + str(odErrorDescription(8)) +
                                                    ": couldn't access document 0x00000999"});
    // Whole-text readers spell the time messages with a small letter.
    sink.errors.clear();
    EXPECT_FALSE(
        stub_->readTaggedText(rs("<title>x\n<!--TimeOpen=-->"), ObjectID(0x900), rs("en"), &sink));
    EXPECT_EQ(sink.errors, std::vector<std::string>{"Error: in timeOpen-entry"});
}

TEST_F(EditTaggedTest, StreamReaderReusesADocument) {
    stub_->setBaseCollection(rs("Docs"));
    ASSERT_EQ(stub_->baseCollection().id(), 0x900u);
    EditStub::setReuseDocument(ObjectID(0x905));
    std::istringstream in(
        "<title>Plain\nnew text <as id=\"0x920\" key=\"k\">kept<ae id=\"0x920\">");
    RecordingSink sink;
    ASSERT_TRUE(stub_->readTaggedText(in, &sink)) << testing::PrintToString(sink.errors);
    EXPECT_EQ(EditStub::reuseDocument().id(), 0u);
    const std::string stored = "<title>Plain\nnew text kept";
    EXPECT_EQ(storedText(0x905), stored);
    ObjIdArray anchors;
    ASSERT_TRUE(stub_->anchors(ObjectID(0x905), anchors));
    ASSERT_EQ(anchors.count(), 1);
    EXPECT_EQ(anchors[0].id(), 0x920u);
    EXPECT_EQ(value(0x920, "Position="), position(stored, "kept", 4));

    // A replacing text without a title line keeps all of its text behind
    // the stored title line, and its anchors move by that whole line.
    EditStub::setReuseDocument(ObjectID(0x905));
    std::istringstream bare("ab<as id=\"0x920\" key=\"k\">cd<ae id=\"0x920\">");
    ASSERT_TRUE(stub_->readTaggedText(bare, &sink)) << testing::PrintToString(sink.errors);
    EXPECT_EQ(storedText(0x905), "<title>Plainabcd");
    EXPECT_EQ(value(0x920, "Position="), position("<title>Plainabcd", "cd", 2));

    // Without a title line: one document with an empty title in the base
    // collection, in the connection's language.
    std::istringstream untitled("just text");
    ASSERT_TRUE(stub_->readTaggedText(untitled, &sink));
    const auto inserts = server_->events("insert", 1);
    ASSERT_FALSE(inserts.empty());
    const std::string record = logText(inserts.back(), "record");
    EXPECT_NE(record.find("\nTitle=en:"), std::string::npos) << record;
    EXPECT_EQ(record.substr(record.size() - 10), "\nTitle=en:");
    EXPECT_EQ(TestServer::field(inserts.back(), "parent"), std::to_string(0x900));
}

}  // namespace

namespace {

TEST_F(EditTaggedTest, RefusedRequestsWhileStoring) {
    // The insertion is refused: its report names the record, no anchor
    // follows.
    start({"--type-error", "14=8"});
    RecordingSink sink;
    EXPECT_FALSE(stub_->readTaggedText(rs("<title>T\nx<as id=\"1\" key=\"k\">y<ae id=\"1\">"),
                                       ObjectID(0x900), rs("en"), &sink));
    ASSERT_EQ(sink.errors.size(), 1u);
    const std::string prefix = "Error " + str(odErrorDescription(8)) +
                               ": couldn't insert document Type=Document\nDocumentType=text\n";
    EXPECT_EQ(sink.errors[0].rfind(prefix, 0), 0u) << sink.errors[0];
    EXPECT_NE(sink.errors[0].find("\nTitle=en:T"), std::string::npos);
    // Only the refused document's request went out.
    const auto sent = server_->events("insert", 0);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(TestServer::field(sent[0], "parent"), std::to_string(0x900));

    // The stored anchors cannot be listed after the text was replaced: an
    // error answered true ends the store, one answered false goes on as if
    // there were none.
    for (bool answer : {true, false}) {
        start({"--type-error", "8=8"});
        RecordingSink anchors;
        anchors.answer(answer);
        const bool stored =
            stub_->readTaggedText(rs("<title>Long title\nnew <as id=\"5\" key=\"k\">x<ae id=\"5\">"
                                     "<!--Do-not-edit-ObjectID=\"0x00000901\"-do-not-edit-->"),
                                  ObjectID(0x900), rs("en"), &anchors);
        EXPECT_EQ(stored, !answer);
        EXPECT_EQ(anchors.errors,
                  std::vector<std::string>{"can't fetch anchors: " + str(odErrorDescription(8))});
        EXPECT_EQ(storedText(0x901), "<title>Long title\nnew x");
        EXPECT_EQ(server_->events("insert", 0).size(), answer ? 0u : 1u);
        EXPECT_TRUE(lockable(0x901));
    }
}

}  // namespace

namespace {

// Serves a text in small slices and notes how many documents the server
// had received when the reader first asked for the bytes from mark on.
class WatchedText : public std::streambuf {
  public:
    WatchedText(std::string text, size_t mark, std::function<size_t()> received)
        : text_(std::move(text)), mark_(mark), received_(std::move(received)) {}

    size_t receivedAtMark = 0;
    bool markReached = false;

  protected:
    int_type underflow() override {
        if (served_ >= text_.size()) return traits_type::eof();
        if (served_ >= mark_ && !markReached) {
            markReached = true;
            receivedAtMark = received_();
        }
        size_t end = std::min(served_ + 16, text_.size());
        if (served_ < mark_) end = std::min(end, mark_);
        setg(&text_[served_], &text_[served_], &text_[0] + end);
        served_ = end;
        return traits_type::to_int_type(*gptr());
    }

  private:
    std::string text_;
    size_t mark_;
    std::function<size_t()> received_;
    size_t served_ = 0;
};

TEST_F(EditTaggedTest, StreamSectionsAreStoredAsTheyArrive) {
    stub_->setBaseCollection(rs("Docs"));
    const std::string text = "<title>One\nfirst<title>Two\nsecond<title>Three\nthird";
    const size_t before = inserts().size();
    WatchedText source(text, text.find("<title>Three") + 1,
                       [&] { return inserts().size() - before; });
    std::istream in(&source);
    RecordingSink sink;
    ASSERT_TRUE(stub_->readTaggedText(in, &sink)) << testing::PrintToString(sink.errors);
    EXPECT_TRUE(source.markReached);
    EXPECT_EQ(source.receivedAtMark, 1u) << "the first section went in before the third was read";
    EXPECT_EQ(inserts().size() - before, 3u);
    EXPECT_EQ(storedText(stub_->lastDocument().id()), "<title>Three\nthird");
}

}  // namespace
