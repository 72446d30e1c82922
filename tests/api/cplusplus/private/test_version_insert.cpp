// New versions with content, and replacement of a stored version: the
// refusals before anything changes, the records sent, the comment line, the
// content through the document cache, and the clean-up after a failed
// transfer.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/cplusplus/private/get_content.h"
#include "api/cplusplus/private/version_insert.h"
#include "writestage.h"

namespace {

// Compared with WriteStage::modifying() to show that no changing request reached the server.
const std::vector<int> NONE;

// A content that does not state its length in advance.
class UnsizedContent : public ContentImpl_RString {
  public:
    // Only the stated length differs from the base class; the bytes are still read through
    // ContentImpl_RString.
    explicit UnsizedContent(const RString& text) : ContentImpl_RString(text) {}
    int length() override { return -1; }
};

// A template that passes the checks, so a case using it is refused for its other arguments alone.
const char* const PLAIN = "Type=Document\nDocumentType=text\nMimeType=text/plain\nTitle=en:v\n";

// Fixes the document to 0x101 and the version to 2.0, which the log shows as "number": [2, 0]. The
// new version's id comes back through newId.
ErrorPrivate insertVersion(WriteStage& stage, const char* templ, const ContentPrivate& content,
                           ObjectID& newId, bool plain = true, const char* comment = "",
                           const char* parameters = "") {
    return ins_version_obj(stage.stub(), record(templ), record(parameters), ObjectID(0x101), 2, 0,
                           RString(comment), content, plain, newId);
}

TEST(VersionInsertTest, RefusalsComeBeforeAnyChange) {
    // Expected results list the reasons in order, with quotes: "w40/v e78" is warning 40 quoting
    // the title v, then error 78. A warning alone does not refuse; the error behind it does.
    struct Case {
        const char* templ;
        bool plain;
        bool content;
        const char* expected;
    } cases[] = {
        {PLAIN, false, true, "e1/insertVersion() with  not plain"},
        {"DocumentType=text\nTitle=en:v\n", true, true, "e78"},
        {"Type=Anchor\nTitle=en:v\n", true, true, "e78"},
        {"Type=Document\nTitle=en:v\n", true, true, "e46"},
        {"Type=Document\nDocumentType=collection\nTitle=en:v\n", true, true, "e78"},
        {"Type=Document\nDocumentType=Remote\n", true, true, "w39 e78"},
        {"Type=Document\nDocumentType=CGI\nTitle=v\n", true, true, "w40/v e78"},
        {PLAIN, true, false, "e77/0x00000101"},  // quoting the document
    };
    WriteStage stage;
    ASSERT_TRUE(stage.ok());
    for (const Case& c : cases) {
        // Preset to a recognisable id, so a refused insert that still wrote to its output argument
        // would be noticed.
        ObjectID id(0x4711);
        const ErrorPrivate result = insertVersion(
            stage, c.templ, c.content ? textContent("bytes") : ContentPrivate(), id, c.plain);
        EXPECT_EQ(brief(result, true), c.expected) << c.templ;
        EXPECT_EQ(id, ObjectID(0x4711)) << c.templ;
    }
    ObjectID id;
    // An empty content is refused with the same code as a missing one. A length of -1 is different
    // and is accepted, as AContentOfUnknownLengthIsAccepted shows.
    EXPECT_EQ(brief(insertVersion(stage, PLAIN, textContent(""), id)), "e77");
    // All cases share one stage, so this single look at the log covers every refusal above.
    EXPECT_EQ(stage.modifying(), NONE);
}

TEST(VersionInsertTest, TheVersionComesFirstThenItsContent) {
    WriteStage stage;
    ASSERT_TRUE(stage.ok());
    ObjectID id;
    const ErrorPrivate result = insertVersion(
        stage,
        "Type=Document\nDocumentType=text\nMimeType=text/html\nTitle=en:v\n"
        "Path=/old\n",
        textContent("<a href=\"x.html\">x</a>"), id, true, "second draft", "HTML_Base=http://h/\n");
    ASSERT_FALSE(result.error()) << brief(result, true);
    EXPECT_NE(id, ObjectID());
    // HTML too goes as sent: no anchors.
    EXPECT_EQ(stage.modifying(), (std::vector<int>{65, 73}));
    const std::vector<std::string> versions = stage.logged("version");
    ASSERT_EQ(versions.size(), 1u);
    EXPECT_NE(versions[0].find("\"number\": [2, 0]"), std::string::npos) << versions[0];
    // The record sent is not the template as given: Path=/old has become Path=API_INSERT, and
    // Author=jane has been added for the user jane(lab). WriteStage::field resolves the JSON
    // escapes, so the line ends compare as real newlines.
    EXPECT_EQ(WriteStage::field(versions[0], "record"),
              "Author=jane\nDocumentType=text\nMimeType=text/html\nPath=API_INSERT\n"
              "Title=en:v\nType=Document\n");
    // The version comment travels as one more line behind the caller's own parameters.
    EXPECT_EQ(WriteStage::field(versions[0], "parameters"),
              "HTML_Base=http://h/\nQD_VersionComment=second draft\n");
    const std::vector<std::string> uploads = stage.logged("upload");
    ASSERT_EQ(uploads.size(), 1u);
    // The upload must belong to the version just created; the log gives the id in decimal.
    EXPECT_EQ(TestServer::field(uploads[0], "id"), std::to_string(id.id()));
    ContentImplPtr back;
    ASSERT_FALSE(
        get_plain(stage.stub(), "ObjectID=" + id.string() + "\nPath=/d 22\n", back, 1000).error());
    ContentPrivate readBack(back, nullptr);
    RString text;
    ASSERT_FALSE(eat_content(readBack, text).error());
    EXPECT_STREQ(text.c_str(), "<a href=\"x.html\">x</a>");
}

TEST(VersionInsertTest, CommentLines) {
    // Each line end character becomes one blank: in "one\ntwo\r\nrem=x" the \n gives one blank and
    // the \r\n two. Otherwise "rem=x" would stand as a line of its own in the parameters.
    struct Case {
        const char* comment;
        const char* parameters;
    } cases[] = {
        {"", ""},
        {"c", "QD_VersionComment=c\n"},
        // A comment cannot add record lines of its own.
        {"one\ntwo\r\nrem=x", "QD_VersionComment=one two  rem=x\n"},
    };
    WriteStage stage;
    ASSERT_TRUE(stage.ok());
    // Counts up so that the inserts create versions 3.0, 3.1 and 3.2 instead of the same one three
    // times.
    int minor = 0;
    for (const Case& c : cases) {
        ObjectID id;
        ASSERT_FALSE(ins_version_obj(stage.stub(), record(PLAIN), Attributes(), ObjectID(0x101), 3,
                                     minor++, RString(c.comment), textContent("x"), true, id)
                         .error());
    }
    const std::vector<std::string> parameters = stage.fields("version", "parameters");
    // fields() skips log lines that lack the field, so three results mean that the insert without
    // a comment also sent its parameters, as an empty record.
    ASSERT_EQ(parameters.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(parameters[i], cases[i].parameters) << i;
}

TEST(VersionInsertTest, AContentOfUnknownLengthIsAccepted) {
    WriteStage stage;
    ASSERT_TRUE(stage.ok());
    ObjectID id;
    const ContentPrivate content(new UnsizedContent(RString("unsized")), nullptr);
    ASSERT_FALSE(
        insertVersion(stage, "Type=Document\nDocumentType=Generic\nTitle=en:g\n", content, id)
            .error());
    const std::vector<std::string> uploads = stage.logged("upload");
    ASSERT_EQ(uploads.size(), 1u);
    // The seven bytes of "unsized", counted by the server on arrival since the content gave no
    // length.
    EXPECT_EQ(TestServer::field(uploads[0], "bytes"), "7");
}

TEST(VersionInsertTest, AFailedTransferDeletesTheNewVersion) {
    {
        // Makes the server answer message type 73, the content transfer, with error 1047, after
        // the version itself has been created.
        WriteStage stage({"--type-error", "73=1047"});
        ASSERT_TRUE(stage.ok());
        ObjectID id(0x4711);
        EXPECT_EQ(brief(insertVersion(stage, PLAIN, textContent("x"), id)), "n1047");
        // The caller's id stays untouched, although a version existed for a moment; it must not be
        // left with the id of a deleted one.
        EXPECT_EQ(id, ObjectID(0x4711));
        // Type 65 creates the version, 73 fails to bring its content, and 66 deletes it again.
        EXPECT_EQ(stage.modifying(), (std::vector<int>{65, 73, 66}));
        const std::vector<std::string> versions = stage.logged("version");
        ASSERT_EQ(versions.size(), 2u);
        EXPECT_EQ(TestServer::field(versions[1], "type"), "66");
        EXPECT_NE(versions[1].find("\"number\": [2, 0]"), std::string::npos) << versions[1];
    }
    {
        // No document cache: the version is deleted again too.
        WriteStage stage({"--no-dcache", "--dcstat", "PassivePort=0\\nPassiveAddr=0.0.0.0\\n"});
        ASSERT_TRUE(stage.ok());
        ObjectID id(0x4711);
        EXPECT_EQ(brief(insertVersion(stage, PLAIN, textContent("x"), id)), "e5");
        // Here type 73 is missing: without a cache connection the content request is never sent,
        // but the version from type 65 still has to be removed.
        EXPECT_EQ(stage.modifying(), (std::vector<int>{65, 66}));
    }
}

TEST(VersionReplaceTest, RefusalsComeBeforeAnyChange) {
    // The stored record and the template are both checked: a stored record that is not a document
    // gives e79, whether its Type is missing or Anchor, and a template with another Type gives
    // e54.
    struct Case {
        const char* stored;
        const char* templ;
        bool plain;
        const char* expected;
    } cases[] = {
        {"DocumentType=text\n", "Title=en:x\n", true, "e79"},
        {"Type=Document\nDocumentType=text\n", "Type=Anchor\n", true, "e54"},
        {"Type=Anchor\n", "Title=en:x\n", true, "e79"},
        {"Type=Document\nDocumentType=text\n", "Title=en:x\n", false,
         "e1/replaceVersion() with not plain"},
    };
    WriteStage stage;
    ASSERT_TRUE(stage.ok());
    for (const Case& c : cases) {
        // Stands in for the record the caller has already fetched; the function judges the version
        // by this text.
        const std::string text = std::string("ObjectID=0x00000302\n") + c.stored;
        EXPECT_EQ(
            brief(repl_version_obj(stage.stub(), ObjectID(0x302), RString(text.c_str()),
                                   record(c.templ), true, RString(), textContent("x"), c.plain),
                  true),
            c.expected)
            << c.stored << c.templ;
    }
    EXPECT_EQ(stage.modifying(), NONE);
}

// The stored version 0x302 of document 0x101.
const char* const VERSION_FIXTURE = R"({"records": {"0x302": ["Type=Document",
    "DocumentType=text", "MimeType=text/plain", "Title=en:old", "QD_Version=1.1"]},
    "documents": ["0x302"]})";

TEST(VersionReplaceTest, AttributesKeepTheTimeThenTheContentFollows) {
    // Has to agree with the fixture, because the change command is worked out against this text.
    const RString stored(
        "ObjectID=0x00000302\nType=Document\nDocumentType=text\nMimeType=text/plain\n"
        "Title=en:old\n");
    const Attributes templ = record("DocumentType=text\nMimeType=text/plain\nTitle=en:new\n");
    {
        WriteStage stage({}, "jane(lab)", VERSION_FIXTURE);
        ASSERT_TRUE(stage.ok());
        // Without content only the attributes change, through the keep-time
        // form of the modify request.
        EXPECT_EQ(brief(repl_version_obj(stage.stub(), ObjectID(0x302), stored, templ, true,
                                         RString(), ContentPrivate(), true)),
                  "");
        EXPECT_EQ(stage.modifying(), std::vector<int>{74});
        // Only the difference is sent. DocumentType and MimeType are equal on both sides and do
        // not appear, and Type, which the template leaves out, is not removed.
        EXPECT_EQ(stage.fields("change", "command"),
                  std::vector<std::string>{"\nrem Title=en:old\nadd Title=en:new"});
        EXPECT_EQ(brief(repl_version_obj(stage.stub(), ObjectID(0x302), stored, templ, true,
                                         RString(), textContent("version bytes"), true)),
                  "");
        // The log covers the whole stage: the first 74 is from the call without content, then come
        // 74 and 73 from this one. The attributes are sent again because the same stored text,
        // still with the old title, was passed.
        EXPECT_EQ(stage.modifying(), (std::vector<int>{74, 74, 73}));
        const std::vector<std::string> uploads = stage.logged("upload");
        ASSERT_EQ(uploads.size(), 1u);
        EXPECT_EQ(TestServer::field(uploads[0], "id"), std::to_string(0x302));
        // The length of "version bytes".
        EXPECT_EQ(TestServer::field(uploads[0], "bytes"), "13");
    }
    {
        // A server before protocol 721 knows no keep-time form.
        WriteStage stage({"--version", "720"}, "jane(lab)", VERSION_FIXTURE);
        ASSERT_TRUE(stage.ok());
        // With false in place of true before the comment, the attribute change goes out as type 27
        // instead of 74.
        EXPECT_EQ(brief(repl_version_obj(stage.stub(), ObjectID(0x302), stored, templ, false,
                                         RString(), ContentPrivate(), true)),
                  "");
        EXPECT_EQ(stage.modifying(), std::vector<int>{27});
    }
    {
        WriteStage stage({"--type-error", "73=1047"}, "jane(lab)", VERSION_FIXTURE);
        ASSERT_TRUE(stage.ok());
        // The native error comes first, then e96, which tells the caller that the replacement was
        // done by half. Unlike a failed insert, no request follows to take the first step back.
        EXPECT_EQ(brief(repl_version_obj(stage.stub(), ObjectID(0x302), stored, templ, true,
                                         RString(), textContent("x"), true),
                        true),
                  "n1047 e96/attributes replaced, content unchanged");
        // Nothing is undone.
        EXPECT_EQ(stage.modifying(), (std::vector<int>{74, 73}));
    }
}

}  // namespace
