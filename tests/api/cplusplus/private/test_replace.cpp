// Replacing stored objects: the refusals before anything changes, the
// warnings of successful replacements, the modify commands of the strict and
// the merge mode, who may change Author, plain and HTML content, and the
// check-out and check-in around a replacement of a version-controlled
// document.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/cplusplus/private/change_object.h"
#include "api/cplusplus/private/get_content.h"
#include "api/cplusplus/private/replace.h"
#include "common/errorhandler/universalerrorhandler.h"
#include "writestage.h"

namespace {

const std::vector<int> NONE;

// 0x500 plain text, 0x501 HTML with one link anchor 0x502, 0x503 an image,
// 0x504 a user, 0x505 a destination anchor, 0x506 a remote document, 0x507
// a collection, 0x508 an uncontrolled plain document; 0x509 is version
// controlled (committed 0x510), 0x520 is checked out (working copy 0x521).
const char* const FIXTURE = R"({
  "collections": {"0x507": []},
  "documents": ["0x500", "0x501", "0x503", "0x506", "0x508", "0x509", "0x520"],
  "texts": {"0x500": "old text", "0x509": "v", "0x520": "w",
            "0x501": "<html><head><title>H</title></head><body><a href=\"x.html\">x</a></body></html>"},
  "anchors": {"0x502": ["0x501", null], "0x505": ["0x500", null]},
  "versions": {"0x509": {"1.0": "0x510"}, "0x520": {"1.0": "0x522"}},
  "committed": {"0x509": "0x510", "0x520": "0x522"},
  "experimental": {"0x520": "0x521"},
  "records": {
    "0x500": ["Type=Document", "DocumentType=text", "MimeType=text/plain", "Title=en:Old",
              "Title=de:Alt", "Keyword=a", "Keyword=b", "Author=alice", "Description=old",
              "Path=/p 8"],
    "0x501": ["Type=Document", "DocumentType=text", "MimeType=text/html", "Title=en:H",
              "Author=alice"],
    "0x502": ["Type=Anchor", "TAnchor=Src", "Position=0x0000003a 0x0000003b", "Hint=x.html"],
    "0x503": ["Type=Document", "DocumentType=Image", "Title=en:I"],
    "0x504": ["TType=User", "UName=u", "Description=d"],
    "0x505": ["Type=Anchor", "TAnchor=Dest", "Position=0x00000000 0x00000001"],
    "0x506": ["Type=Document", "DocumentType=Remote", "Host=h", "Protocol=http", "Port=80",
              "Path=/old"],
    "0x507": ["Type=Document", "DocumentType=collection", "Title=en:C"],
    "0x508": ["Type=Document", "DocumentType=text", "MimeType=text/plain", "Title=en:U"],
    "0x509": ["Type=Document", "DocumentType=text", "MimeType=text/plain", "Title=en:V"],
    "0x510": ["Type=Document", "DocumentType=text", "MimeType=text/plain", "Title=en:V",
              "QD_Version=1.0"],
    "0x520": ["Type=Document", "DocumentType=text", "MimeType=text/plain", "Title=en:W"],
    "0x521": ["Type=Document", "DocumentType=text", "MimeType=text/plain", "Title=en:W"],
    "0x522": ["Type=Document", "DocumentType=text", "MimeType=text/plain", "Title=en:W",
              "QD_Version=1.0"]
  }
})";

std::string stored(WriteStage& stage, uint32_t id) {
    RString text;
    stage.stub().GetObject(ObjectID(id), text);
    return std::string(text.c_str(), text.length());
}

ErrorPrivate replace(WriteStage& stage, uint32_t id, const char* templ, bool strict = true,
                     const ContentPrivate& content = ContentPrivate(), bool htmlAsPlain = false) {
    const RString text(stored(stage, id).c_str());
    return repl_obj(stage.stub(), ObjectID(id), text, record(templ), strict, RString(), RString(),
                    content, htmlAsPlain);
}

TEST(ReplaceTest, RefusalsComeBeforeAnyChange) {
    struct Case {
        const char* stored;
        const char* templ;
        bool content;
        const char* expected;
    } cases[] = {
        {"Type=Document\nDocumentType=text\n", "Type=Anchor\n", false, "e54"},
        {"Type=Foo\n", "", false, "e1/replace Type=Foo"},
        {"Name=x\n", "", false, "e1/replace that kind of object (neither Type nor TType)"},
        {"TType=User\nUName=u\n", "UName=v\n", false, "e71"},
        {"TType=User\nUName=u\n", "TType=Group\n", false, "e71"},
        {"TType=Robot\n", "TType=Robot\n", false, "e74"},
        // An object with a Type is never taken by its TType.
        {"Type=Anchor\nTType=User\n", "TType=Group\nTAnchor=Dest\n", false, "e55"},
        {"TType=User\nUName=u\n", "TType=User\nPath=/x\n", true, "w72 e57"},
        {"TType=Group\nUGroup=g\n", "TType=Group\nPath=/x\n", true, "w73 e57"},
        {"Type=Anchor\nTAnchor=Src\n", "Path=/x\n", true, "w65 e57"},
        {"Type=Anchor\nTAnchor=Dest\n", "Title=en:t\n", false, "e55"},
        {"Type=Anchor\n", "TAnchor=Dest\n", false, "e55"},
        {"Type=Document\n", "DocumentType=text\n", false, "e7"},
        {"Type=Document\nDocumentType=text\nMimeType=text/plain\n", "Title=en:t\n", false, "e58"},
        {"Type=Document\nDocumentType=text\nMimeType=text/plain\n", "DocumentType=collection\n",
         false, "e58"},
        {"Type=Document\nDocumentType=text\n", "DocumentType=text\nMimeType=text/plain\n", false,
         "e38"},
        {"Type=Document\nDocumentType=text\nMimeType=text/htf\n", "DocumentType=text\n", false,
         "e38"},
        {"Type=Document\nDocumentType=text\nMimeType=Application/PDF\n", "DocumentType=text\n",
         false, "e60/application/pdf"},
        {"Type=Document\nDocumentType=collection\n", "DocumentType=collection\nPath=/x\n", true,
         "w61 e57"},
        {"Type=Document\nDocumentType=CGI\nPath=/c\n", "DocumentType=CGI\n", true,
         "w63 e1/replace DocumentType=CGI"},
        {"Type=Document\nDocumentType=CGI\nPath=/c\n", "DocumentType=CGI\n", false,
         "e1/replace DocumentType=CGI"},
        {"Type=Document\nDocumentType=Weird\n", "DocumentType=Weird\n", false,
         "e1/replace DocumentType=Weird"},
    };
    WriteStage stage;
    ASSERT_TRUE(stage.ok());
    for (const Case& c : cases) {
        const std::string text = std::string("ObjectID=0x00000101\n") + c.stored;
        const ContentPrivate content = c.content ? textContent("new") : ContentPrivate();
        const ErrorPrivate result =
            repl_obj(stage.stub(), ObjectID(0x101), RString(text.c_str()), record(c.templ), true,
                     RString(), RString(), content, false);
        EXPECT_EQ(brief(result, true), c.expected) << c.stored << " | " << c.templ;
        EXPECT_TRUE(result.error()) << c.stored;
    }
    Attributes bad = record("Type=Document\nDocumentType=text\n");
    bad.add(RString("Title\nrem Author"), RString("x"));
    EXPECT_EQ(brief(repl_obj(stage.stub(), ObjectID(0x101),
                             RString("ObjectID=0x00000101\nType=Document\nDocumentType=text\n"),
                             bad, false, RString(), RString(), ContentPrivate(), false),
                    true),
              "e95/Title\nrem Author");
    EXPECT_EQ(stage.modifying(), NONE);
}

TEST(ReplaceTest, StrictAndMergeModifyCommands) {
    const char* const templ =
        "DocumentType=text\nMimeType=text/plain\nTitle=en:New\nKeyword=b\nKeyword=c\n"
        "Path=/ignored\n";
    {
        WriteStage stage({}, "jane(lab)", FIXTURE);
        ASSERT_TRUE(stage.ok());
        EXPECT_EQ(brief(replace(stage, 0x500, templ, true)), "");
        // Everything changeable that the template does not name goes; Author
        // (not named) and Path (not a remote document's) stay.
        EXPECT_EQ(stage.fields("change", "command"),
                  std::vector<std::string>{"\nrem Description=old\nrem Keyword=a\nrem Title=de:Alt"
                                           "\nrem Title=en:Old\nadd Keyword=c\nadd Title=en:New"});
        EXPECT_EQ(stage.modifying(), std::vector<int>{59});
    }
    {
        WriteStage stage({}, "jane(lab)", FIXTURE);
        ASSERT_TRUE(stage.ok());
        EXPECT_EQ(brief(replace(stage, 0x500, templ, false)), "");
        // Values are added, the English title is replaced, the rest stays.
        EXPECT_EQ(stage.fields("change", "command"),
                  std::vector<std::string>{"\nrem Title=en:Old\nadd Keyword=c\nadd Title=en:New"});
    }
}

TEST(ReplaceTest, OnlyQualifiedUsersExchangeAuthor) {
    struct Case {
        const char* user;
        const char* templ;
        bool strict;
        const char* command;  // "" when nothing is sent
    } cases[] = {
        {"jane",
         "DocumentType=text\nMimeType=text/"
         "plain\nAuthor=bob\nTitle=en:Old\nTitle=de:Alt\nKeyword=a\n"
         "Keyword=b\nDescription=old\n",
         true, ""},
        {"jane", "DocumentType=text\nAuthor=bob\n", false, ""},
        {"jane(lab)", "DocumentType=text\nAuthor=bob\n", false,
         "\nrem Author=alice\nadd Author=bob"},
        {"jane(lab)", "DocumentType=text\nAuthor=alice\n", false, ""},
        {"jane(lab)",
         "DocumentType=text\nMimeType=text/"
         "plain\nAuthor=bob\nTitle=en:Old\nTitle=de:Alt\nKeyword=a\n"
         "Keyword=b\nDescription=old\n",
         true, "\nrem Author=alice\nadd Author=bob"},
    };
    for (const Case& c : cases) {
        WriteStage stage({}, c.user, FIXTURE);
        ASSERT_TRUE(stage.ok());
        EXPECT_EQ(brief(replace(stage, 0x500, c.templ, c.strict)), "") << c.user << c.templ;
        const std::vector<std::string> commands = stage.fields("change", "command");
        if (*c.command == '\0') {
            EXPECT_EQ(commands, std::vector<std::string>{}) << c.user << c.templ;
        } else {
            EXPECT_EQ(commands, std::vector<std::string>{c.command}) << c.user << c.templ;
        }
    }
}

TEST(ReplaceTest, KindsWithoutContentChangeTheirAttributesAndKeepTheirWarnings) {
    WriteStage stage({}, "jane(lab)", FIXTURE);
    ASSERT_TRUE(stage.ok());
    EXPECT_EQ(brief(replace(stage, 0x504, "TType=User\nUName=u\nDescription=e\n", true,
                            textContent("ignored"))),
              "w72");
    EXPECT_EQ(brief(replace(stage, 0x505,
                            "TAnchor=Dest\nPosition=0x00000000 0x00000001\n"
                            "Title=en:a\n",
                            true, textContent("ignored"))),
              "w65");
    EXPECT_EQ(brief(replace(stage, 0x507, "DocumentType=collection\nTitle=en:D\n", true,
                            textContent("ignored"))),
              "w61");
    // The one replacement whose Path takes part.
    EXPECT_EQ(brief(replace(stage, 0x506,
                            "DocumentType=Remote\nHost=h\nProtocol=http\nPort=80\nPath=/new\n",
                            true, textContent("ignored"))),
              "w62");
    EXPECT_EQ(stage.fields("change", "command"),
              (std::vector<std::string>{"\nrem Description=d\nadd Description=e",
                                        "\nadd Title=en:a", "\nrem Title=en:C\nadd Title=en:D",
                                        "\nrem Path=/old\nadd Path=/new"}));
    // A template equal to the stored state sends nothing.
    EXPECT_EQ(brief(replace(stage, 0x504, "TType=User\nUName=u\nDescription=e\n")), "");
    EXPECT_EQ(stage.modifying(), (std::vector<int>{59, 59, 59, 59}));
    // Nothing of a content was read.
    EXPECT_EQ(stage.logged("upload").size(), 0u);
}

TEST(ReplaceTest, PlainContentFollowsTheAttributes) {
    WriteStage stage({}, "jane(lab)", FIXTURE);
    ASSERT_TRUE(stage.ok());
    // The template's MimeType does not decide: the stored one does.
    EXPECT_EQ(brief(replace(stage, 0x500,
                            "DocumentType=text\nMimeType=text/html\nTitle=en:Old\nTitle=de:Alt\n"
                            "Keyword=a\nKeyword=b\nDescription=old\n",
                            true, textContent("new bytes"))),
              "");
    EXPECT_EQ(stage.modifying(), (std::vector<int>{59, 38}));
    EXPECT_EQ(stage.fields("change", "command"),
              std::vector<std::string>{"\nrem MimeType=text/plain\nadd MimeType=text/html"});
    ContentImplPtr back;
    ASSERT_FALSE(get_plain(stage.stub(), "ObjectID=0x00000500\nPath=/d 9\n", back, 1000).error());
    ContentPrivate readBack(back, nullptr);
    RString text;
    ASSERT_FALSE(eat_content(readBack, text).error());
    EXPECT_STREQ(text.c_str(), "new bytes");
    // An image goes the same way; an empty content too.
    EXPECT_EQ(
        brief(replace(stage, 0x503, "DocumentType=Image\nTitle=en:I\n", true, textContent(""))),
        "");
    EXPECT_EQ(stage.modifying(), (std::vector<int>{59, 38, 38}));
}

TEST(ReplaceTest, AFailedPlainTransferSaysTheAttributesChangedButNotTheContent) {
    WriteStage stage({"--type-error", "38=1047"}, "jane(lab)", FIXTURE);
    ASSERT_TRUE(stage.ok());
    const ErrorPrivate result =
        replace(stage, 0x508, "DocumentType=text\nTitle=en:Changed\n", true, textContent("x"));
    EXPECT_EQ(brief(result, true), "n1047 e96/attributes replaced, content unchanged");
    EXPECT_EQ(stage.modifying(), (std::vector<int>{59, 38}));
    EXPECT_NE(stored(stage, 0x508).find("Title=en:Changed"), std::string::npos);
}

TEST(ReplaceTest, ARefusedChangeStopsBeforeTheContent) {
    WriteStage stage({"--type-error", "59=1047"}, "jane(lab)", FIXTURE);
    ASSERT_TRUE(stage.ok());
    // One native reason, and the content is not sent.
    EXPECT_EQ(brief(replace(stage, 0x508, "DocumentType=text\nTitle=en:Changed\n", true,
                            textContent("x"))),
              "n1047");
    EXPECT_EQ(stage.modifying(), std::vector<int>{59});
    EXPECT_EQ(brief(replace(stage, 0x501, "DocumentType=text\nTitle=en:Changed\n", true,
                            textContent("<html><body>x</body></html>"))),
              "n1047");
    EXPECT_EQ(stage.modifying(), (std::vector<int>{59, 59}));
}

TEST(ReplaceTest, HtmlContentRenewsTheAnchors) {
    const std::string page =
        "<html><head><title>H2</title></head><body><p>new <a href=\"x.html\">x</a> and "
        "<a href=\"/abs/z.html\">z</a></body></html>";
    {
        WriteStage stage({"--anchor-records"}, "jane(lab)", FIXTURE);
        ASSERT_TRUE(stage.ok());
        const ErrorPrivate result =
            replace(stage, 0x501, "DocumentType=text\nMimeType=text/html\nKeyword=k\n", false,
                    textContent(page));
        ASSERT_FALSE(result.error()) << brief(result, true);
        // The present anchor still has its link and stays; the new link
        // (resolved against the default base) becomes an anchor; the page
        // rebuilt from the server shows both; the template's keyword is
        // merged into the record.
        EXPECT_EQ(stage.fields("delete", "id"), std::vector<std::string>{});
        EXPECT_EQ(stage.fields("insert", "parameters"),
                  std::vector<std::string>{"Doc=0x00000501\nHint=abs/z.html"});
        RString stored;
        ASSERT_TRUE(stage.stub().GetObject(ObjectID(0x501), stored));
        EXPECT_NE(std::string(stored.c_str()).find("Keyword=k\n"), std::string::npos)
            << stored.c_str();
        ContentImplPtr html;
        ASSERT_FALSE(get_html(stage.stub(), stored, false, html).error());
        ContentPrivate rebuilt(html, nullptr);
        RString text;
        ASSERT_FALSE(eat_content(rebuilt, text).error());
        const std::string rebuiltPage(text.c_str(), text.length());
        EXPECT_NE(rebuiltPage.find("<A HREF=\"/x.html\">x</A> and <A HREF=\"/abs/z.html\">z</A>"),
                  std::string::npos)
            << rebuiltPage;
        // A text without links removes the anchors.
        const std::string bare = "<html><head><title>H3</title></head><body>none</body></html>";
        RString now;
        ASSERT_TRUE(stage.stub().GetObject(ObjectID(0x501), now));
        ASSERT_FALSE(repl_obj(stage.stub(), ObjectID(0x501), now, record("DocumentType=text\n"),
                              false, RString(), RString(), textContent(bare), false)
                         .error());
        EXPECT_EQ(stage.fields("delete", "id").size(), 2u);
        EXPECT_EQ(UniversalErrorHandler::instance().allReasons.count(), 0);
    }
    {
        // Strict: the attributes change first; as plain the text is stored
        // as sent and the anchors stay.
        WriteStage stage({}, "jane(lab)", FIXTURE);
        ASSERT_TRUE(stage.ok());
        EXPECT_EQ(brief(replace(stage, 0x501,
                                "DocumentType=text\nMimeType=text/html\n"
                                "Title=en:H\nKeyword=k\n",
                                true, textContent(page), true)),
                  "");
        EXPECT_EQ(stage.modifying(), (std::vector<int>{59, 38}));
        // Without content only the attributes change.
        EXPECT_EQ(brief(replace(stage, 0x501, "DocumentType=text\nTitle=en:H\n", true)), "");
        EXPECT_EQ(stage.modifying(), (std::vector<int>{59, 38, 59}));
    }
}

// The request types of a replace of doc as the client API runs it, with
// options 1 (forced control), 2 (automatic check-out), 4 (commit) and 16
// (revert if not changed); reads are included.
std::vector<int> versionedReplace(WriteStage& stage, uint32_t doc, int options,
                                  ObjectID& replaced) {
    const size_t before = stage.types().size();
    ObjectID id(doc);
    bool controlled = false;
    bool checkedOut = false;
    ErrorPrivate result =
        prepare_version_replace(stage.stub(), id, options & 2, options & 1, controlled, checkedOut);
    EXPECT_FALSE(result.error()) << brief(result);
    const std::string text = stored(stage, id);
    result.add(repl_obj(stage.stub(), id, RString(text.c_str()),
                        record("DocumentType=text\nTitle=en:New\n"), false, RString(), RString(),
                        ContentPrivate(), false));
    result.add(
        replace_checkin(stage.stub(), id, controlled, checkedOut, options & 4, options & 16));
    EXPECT_FALSE(result.error()) << brief(result, true);
    replaced = id;
    std::vector<int> types = stage.types();
    types.erase(types.begin(), types.begin() + static_cast<long>(before));
    return types;
}

TEST(ReplaceTest, VersionOptionsGiveExactRequestSequences) {
    // 54 committed version, 7 record, 55 experimental version, 51 check-out,
    // 59 change, 50 check-in.
    struct Case {
        uint32_t doc;
        int options;
        std::vector<int> types;
        uint32_t replaced;  // 0: a new working copy
    } cases[] = {
        {0x509, 2 | 4, {54, 7, 55, 51, 7, 59, 50}, 0},
        {0x509, 4, {54, 7, 55, 7, 59}, 0x509},
        {0x509, 1, {54, 7, 55, 7, 59}, 0x509},
        {0x508, 1, {54, 50, 51, 7, 59}, 0},
        {0x508, 4, {54, 7, 59}, 0x508},
        // Already checked out: no check-out, the resolved id is replaced,
        // and commit checks the working copy in all the same.
        {0x520, 2 | 4, {54, 7, 55, 7, 59, 50}, 0x520},
        {0x509, 2 | 4 | 16, {54, 7, 55, 51, 7, 59, 50}, 0},
    };
    for (const Case& c : cases) {
        WriteStage stage({}, "jane(lab)", FIXTURE);
        ASSERT_TRUE(stage.ok());
        ObjectID replaced;
        EXPECT_EQ(versionedReplace(stage, c.doc, c.options, replaced), c.types)
            << std::hex << c.doc << " options " << c.options;
        if (c.replaced != 0) {
            EXPECT_EQ(replaced, ObjectID(c.replaced)) << std::hex << c.doc << " " << c.options;
        } else {
            EXPECT_GE(replaced.id(), 0x1000u) << std::hex << c.doc << " " << c.options;
        }
        const std::vector<std::string> checkins = stage.logged("checkin");
        for (const std::string& line : checkins) {
            EXPECT_NE(line.find("\"number\": [-1, -1]"), std::string::npos) << line;
            // Only the commit after the replace passes the revert flag.
            if (c.options & 16) {
                EXPECT_EQ(TestServer::field(line, "keep"), "1");
            } else {
                EXPECT_EQ(TestServer::field(line, "keep"), "0");
            }
        }
    }
}

TEST(ReplaceTest, AFailedStateQueryReportsWhatWasRecorded) {
    WriteStage stage({"--type-error", "54=1047"}, "jane(lab)", FIXTURE);
    ASSERT_TRUE(stage.ok());
    ObjectID id(0x509);
    bool controlled = true;
    bool checkedOut = true;
    const ErrorPrivate result =
        prepare_version_replace(stage.stub(), id, true, true, controlled, checkedOut);
    EXPECT_TRUE(result.error());
    EXPECT_FALSE(controlled);
    EXPECT_FALSE(checkedOut);
    EXPECT_EQ(id, ObjectID(0x509));
    EXPECT_EQ(stage.modifying(), NONE);
    EXPECT_FALSE(UniversalErrorHandler::instance().keepErrors);
}

TEST(ReplaceTest, KeepTimeModifiedSetsTheTemplatesTimeBack) {
    WriteStage stage({}, "jane(lab)", FIXTURE);
    ASSERT_TRUE(stage.ok());
    const RString text("ObjectID=0x00000508\nType=Document\nTimeModified=2026/12/17 08:00:00\n");
    EXPECT_EQ(brief(keep_time_modified(stage.stub(), text,
                                       record("TimeModified=2020/01/01 00:00:00\n"), true)),
              "");
    EXPECT_EQ(brief(keep_time_modified(stage.stub(), text, record("Title=en:x\n"), true)), "");
    EXPECT_EQ(brief(keep_time_modified(stage.stub(), text,
                                       record("TimeModified=2026/12/17 08:00:00\n"), false)),
              "");
    EXPECT_EQ(stage.fields("change", "command"),
              std::vector<std::string>{
                  "\nrem TimeModified=2026/12/17 08:00:00\nadd TimeModified=2020/01/01 00:00:00"});
    EXPECT_EQ(stage.modifying(), std::vector<int>{74});
}

}  // namespace
