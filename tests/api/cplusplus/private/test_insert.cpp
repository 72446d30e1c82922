// Inserting objects over the native stub: every refusal before anything
// changes on the server, the warnings of successful inserts, the records and
// parameters sent, plain content through the document cache (and the clean-up
// when it fails), anchors and their destinations, and check-in after insert.

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "api/cplusplus/private/get_content.h"
#include "api/cplusplus/private/insert.h"
#include "common/errorhandler/universalerrorhandler.h"
#include "common/server/newinshtml.h"
#include "common/server/uri.h"
#include "writestage.h"

namespace {

// The expected value of modifying() when no request that changes the server was sent.
const std::vector<int> NONE;

// One refused insert. The template and the parameters are written as "Name=value" lines, and the
// parameters may be empty.
struct Case {
    const char* templ;
    const char* parameters;
    bool content;
    // An "e" entry is an error and a "w" entry a warning, in the order they were recorded, with
    // the quote after a slash. "w67 e70" is thus a warning followed by the error that ended the
    // insert.
    const char* expected;  // brief() of the result, with quotes
};

// Each case on its own: the result, and nothing modifying sent for it.
void runRefusals(const std::vector<Case>& cases) {
    // One stage serves all cases, and the check on modifying() comes once after the loop. If it
    // fails, it shows the types of the requests sent but not which case sent them.
    WriteStage stage;
    ASSERT_TRUE(stage.ok());
    for (const Case& c : cases) {
        // A value that no insert hands out, so the check below proves that a refusal leaves the
        // caller's id as it was.
        ObjectID id(0x4711);
        const ContentPrivate content = c.content ? textContent("bytes") : ContentPrivate();
        const ErrorPrivate result =
            ins_obj(stage.stub(), record(c.templ), record(c.parameters), content, false, id);
        EXPECT_EQ(brief(result, true), c.expected) << c.templ << " | " << c.parameters;
        EXPECT_TRUE(result.error()) << c.templ;
        EXPECT_EQ(id, ObjectID(0x4711)) << c.templ;
    }
    EXPECT_EQ(stage.modifying(), NONE);
}

// The rows also fix the order of the checks. With sql, a missing Port gives e32 and a missing Path
// gives e34; with both present e33 remains, so Path is decided before e33. The MIME type is quoted
// in lower case, as application/pdf, and a missing content quotes the title without its language,
// as "t" from "en:t".
TEST(InsertTest, KindsAndDocumentRefusalsComeBeforeAnyChange) {
    runRefusals({
        {"Type=Collection\n", "Parent=Root\n", false, "e1/insert Type=Collection"},
        {"Name=x\n", "", false, "e1/insert that kind of object (neither Type nor TType)"},
        {"TType=Robot\n", "", false, "e68"},
        {"TType=User\n", "", false, "e69"},
        {"TType=Group\n", "", true, "w67 e70"},
        {"Type=Document\nTitle=en:t\nDocumentType=text\nMimeType=text/plain\n", "", true, "e49"},
        // A Parent that is there but empty would fill the root collection.
        {"Type=Document\nTitle=en:t\nDocumentType=text\nMimeType=text/plain\n", "Parent=\n", true,
         "e49"},
        {"Type=Document\nTitle=en:t\nDocumentType=text\nMimeType=text/plain\n",
         "Parent=NoSuchCollection\n", true, "e2/NoSuchCollection"},
        {"Type=Document\nTitle=en:t\n", "Parent=Root\n", true, "e46"},
        {"Type=Document\nTitle=en:t\nDocumentType=text\n", "Parent=Root\n", true, "e38"},
        {"Type=Document\nTitle=en:t\nDocumentType=text\nMimeType=text/htf\n", "Parent=Root\n", true,
         "e38"},
        {"Type=Document\nTitle=en:t\nDocumentType=text\nMimeType=Application/PDF\n",
         "Parent=Root\n", true, "e59/application/pdf"},
        {"Type=Document\nTitle=en:t\nDocumentType=Text\n", "Parent=Root\n", true,
         "e1/insert DocumentType=Text"},
        {"Type=Document\nTitle=en:t\nDocumentType=text\nMimeType=text/plain\n", "Parent=Root\n",
         false, "e77/t"},
        {"Type=Document\nTitle=en:t\nDocumentType=Image\n", "Parent=Root\n", false, "e77/t"},
        {"Type=Document\nTitle=en:t\nDocumentType=text\nMimeType=text/html\n", "Parent=Root\n",
         false, "e77/t"},
        {"Type=Document\nTitle=en:t\nDocumentType=Remote\nProtocol=http\n", "Parent=Root\n", false,
         "e31"},
        // Host is checked before Protocol.
        {"Type=Document\nTitle=en:t\nDocumentType=Remote\n", "Parent=Root\n", false, "e31"},
        {"Type=Document\nTitle=en:t\nDocumentType=Remote\nHost=h\n", "Parent=Root\n", false, "e30"},
        {"Type=Document\nTitle=en:t\nDocumentType=Remote\nHost=h\nProtocol=gopher\n",
         "Parent=Root\n", true, "w44 e35"},
        {"Type=Document\nTitle=en:t\nDocumentType=Remote\nHost=h\nProtocol=sql\nPath=/p\n",
         "Parent=Root\n", false, "e32"},
        {"Type=Document\nTitle=en:t\nDocumentType=Remote\nHost=h\nProtocol=sql\nPort=1\n"
         "Path=/p\n",
         "Parent=Root\n", false, "e33"},
        {"Type=Document\nTitle=en:t\nDocumentType=Remote\nHost=h\nProtocol=sql\nPort=1\n",
         "Parent=Root\n", false, "e34"},
        {"Type=Document\nTitle=en:t\nDocumentType=Remote\nHost=h\nProtocol=HTTP\n", "Parent=Root\n",
         false, "e36/HTTP"},
        {"Type=Document\nTitle=en:t\nDocumentType=CGI\n", "Parent=Root\n", true, "w45 e37"},
    });
}

// Warnings collect until the first error. An anchor with content and neither TAnchor nor Position
// gives w56 for the content, w42 for the missing TAnchor and then e43 for the missing Position.
// Doc is looked at after these: leaving it out gives e50, and an unknown one gives e2 with its
// name.
TEST(InsertTest, AnchorAndAccountRefusalsComeBeforeAnyChange) {
    runRefusals({
        {"Type=Anchor\nTAnchor=Src\n", "Doc=a\n", false, "e43"},
        {"Type=Anchor\n", "Doc=a\n", true, "w56 w42 e43"},
        {"Type=Anchor\nTAnchor=Src\nPosition=1 2\nPath=/x\n", "Doc=a\n", false, "e57"},
        {"Type=Anchor\nTAnchor=Src\nPosition=1 2\n", "", false, "e50"},
        {"Type=Anchor\nTAnchor=Src\nPosition=1 2\n", "Doc=nothing\n", false, "e2/nothing"},
    });
    // Names that would write record lines of their own.
    WriteStage stage;
    ASSERT_TRUE(stage.ok());
    Attributes templ = record("TType=User\n");
    // Written as "name=value", the first of these with the value "u" would become two lines,
    // "UName" and "TType=u", and so smuggle in a second attribute. A name with an equals sign or a
    // carriage return is refused in the same way.
    for (const char* name : {"UName\nTType", "UName=", "X\r"}) {
        templ.add(RString(name), RString("u"));
        ObjectID id;
        EXPECT_EQ(
            brief(ins_obj(stage.stub(), templ, Attributes(), ContentPrivate(), false, id), true),
            std::string("e95/") + name);
        // Takes the bad name out again so that the next round tests its own name alone and the
        // quote in the error is unambiguous.
        templ.remove(RString(name));
        Attributes parameters;
        parameters.add(RString(name), RString("v"));
        // The same name now sits in the parameters beside a usable template, which shows that both
        // sets are checked.
        EXPECT_EQ(brief(ins_obj(stage.stub(), record("Type=Anchor\nPosition=1 2\n"), parameters,
                                ContentPrivate(), false, id),
                        true),
                  std::string("e95/") + name);
    }
    EXPECT_EQ(stage.modifying(), NONE);
}

// The record and parameters of the last insert request.
struct Sent {
    std::string record;
    std::string parameters;
};
// Without any insert both fields read "(none)" and not "". An empty parameter text is a valid
// expectation in the table below, so a missing request must not look like one.
Sent lastInsert(WriteStage& stage) {
    const std::vector<std::string> inserts = stage.logged("insert");
    if (inserts.empty()) return {"(none)", "(none)"};
    return {WriteStage::field(inserts.back(), "record"),
            WriteStage::field(inserts.back(), "parameters")};
}

// A content that does not state its length in advance.
class UnsizedContent : public ContentImpl_RString {
  public:
    explicit UnsizedContent(const RString& text) : ContentImpl_RString(text) {}
    // A negative length means unknown. The text itself is still delivered by the base class.
    int length() override { return -1; }
};

// Shows what is changed on the way. Names become ids, so "Parent=Root" is sent as 0x00000100 and
// "Doc=a" as 0x00000101. Documents and anchors get "Author=jane" unless the template names an
// author, as "bob" does. A missing Port is filled in by protocol, 80 for http and 70 for gopher,
// while a given 8080 is kept.
TEST(InsertTest, SuccessfulInsertsCarryTheirWarningsAndSendTheAdjustedRecord) {
    struct Success {
        const char* templ;
        const char* parameters;
        bool content;
        const char* expected;
        // An exact comparison, so an attribute added, lost or reordered makes the row fail.
        const char* record;  // exactly, after "ObjectID" lines are left out
        const char* parameterText;
    } cases[] = {
        {"TType=User\nUName=u\n", "", true, "w66", "TType=User\nUName=u\n", ""},
        {"TType=Group\nUGroup=g\n", "", false, "", "TType=Group\nUGroup=g\n", ""},
        // Type wins over TType.
        {"Type=Anchor\nTType=User\nPosition=1 2\n", "Doc=a\nHint=x.html\n", false, "w42",
         "TType=User\nAuthor=jane\nPosition=1 2\nTAnchor=Src\nType=Anchor\n",
         "Doc=0x00000101\nHint=x.html\n"},
        {"Type=Anchor\nTAnchor=Dest\nPosition=1 2\nAuthor=bob\n", "Doc=a\nQD_AccessMode=Other\n",
         false, "", "Author=bob\nPosition=1 2\nTAnchor=Dest\nType=Anchor\n",
         "Doc=0x00000101\nQD_AccessMode=Other\n"},
        {"Type=Document\nDocumentType=collection\nTitle=en:c\n", "Parent=Root\n", true, "w53",
         "Author=jane\nDocumentType=collection\nTitle=en:c\nType=Document\n", "Parent=0x00000100"},
        // The title is checked twice on the way to a collection.
        {"Type=Document\nDocumentType=collection\n", "Parent=Root\n", false, "w39 w39",
         "Author=jane\nDocumentType=collection\nType=Document\n", "Parent=0x00000100"},
        {"Type=Document\nDocumentType=Remote\nTitle=Report\nTitle=english:Report\n"
         "Host=h\nProtocol=http\n",
         "Parent=Root\n", true, "w40/Report w40/english:Report w44",
         "Author=jane\nDocumentType=Remote\nHost=h\nPort=80\nProtocol=http\n"
         "Title=Report\nTitle=english:Report\nType=Document\n",
         "Parent=0x00000100"},
        {"Type=Document\nDocumentType=Remote\nTitle=en:r\nHost=h\nProtocol=http\nPort=8080\n",
         "Parent=Root\n", false, "",
         "Author=jane\nDocumentType=Remote\nHost=h\nPort=8080\nProtocol=http\n"
         "Title=en:r\nType=Document\n",
         "Parent=0x00000100"},
        {"Type=Document\nDocumentType=Remote\nTitle=en:r\nHost=h\nProtocol=gopher\n"
         "GopherType=1\n",
         "Parent=Root\n", false, "",
         "Author=jane\nDocumentType=Remote\nGopherType=1\nHost=h\nPort=70\n"
         "Protocol=gopher\nTitle=en:r\nType=Document\n",
         "Parent=0x00000100"},
        {"Type=Document\nDocumentType=CGI\nTitle=en:r\nPath=/cgi-bin/x\n", "Parent=Root\n", true,
         "w45", "Author=jane\nDocumentType=CGI\nPath=/cgi-bin/x\nTitle=en:r\nType=Document\n",
         "Parent=0x00000100"},
    };
    WriteStage stage;
    ASSERT_TRUE(stage.ok());
    for (const Success& c : cases) {
        ObjectID id;
        // Some rows pass content to kinds that take none. The insert then still succeeds, with a
        // warning such as w66 or w53, and the content is not sent.
        const ContentPrivate content = c.content ? textContent("ignored") : ContentPrivate();
        const ErrorPrivate result =
            ins_obj(stage.stub(), record(c.templ), record(c.parameters), content, false, id);
        EXPECT_FALSE(result.error()) << c.templ;
        EXPECT_EQ(brief(result, true), c.expected) << c.templ;
        EXPECT_NE(id, ObjectID()) << c.templ;
        const Sent sent = lastInsert(stage);
        EXPECT_EQ(sent.record, c.record) << c.templ;
        EXPECT_EQ(sent.parameters, c.parameterText) << c.templ;
    }
    // Nothing but the inserts themselves was sent.
    for (int type : stage.modifying()) EXPECT_EQ(type, 32);
}

// The same kind of insert sends "Author=jane" on a default stage. With the user given simply as
// "jane", no Author line may be made up.
TEST(InsertTest, AnUnqualifiedUserAddsNoAuthor) {
    WriteStage stage({}, "jane");
    ASSERT_TRUE(stage.ok());
    ObjectID id;
    EXPECT_EQ(brief(ins_obj(stage.stub(),
                            record("Type=Document\nDocumentType=collection\n"
                                   "Title=en:c\n"),
                            record("Parent=Root\n"), ContentPrivate(), false, id)),
              "");
    EXPECT_EQ(lastInsert(stage).record, "DocumentType=collection\nTitle=en:c\nType=Document\n");
}

// The access mode VersionControl selects request 85 in place of 32. It is used up by that choice
// and does not appear in the parameters sent, whereas a value such as "Other" in the table above
// is passed through.
TEST(InsertTest, VersionControlledAnchorsGoWithTheirOwnRequest) {
    WriteStage stage;
    ASSERT_TRUE(stage.ok());
    ObjectID id;
    EXPECT_EQ(brief(ins_obj(stage.stub(), record("Type=Anchor\nTAnchor=Src\nPosition=1 2\n"),
                            record("Doc=a\nQD_AccessMode=VersionControl\n"), ContentPrivate(),
                            false, id)),
              "");
    EXPECT_NE(id, ObjectID());
    EXPECT_EQ(stage.modifying(), std::vector<int>{85});
    EXPECT_EQ(lastInsert(stage).parameters, "Doc=0x00000101\n");
}

// Four forms are accepted: no destination at all, GDest alone, Hint alone, or Host with exactly
// one of RDest and RHint. GDest needs 21 characters with a blank or an underscore in the middle.
// Other mixtures fail with e52, which usually quotes the parameters in order of name, with Doc
// already turned into an id.
TEST(InsertTest, AnchorDestinations) {
    struct Destination {
        const char* parameters;  // besides Doc=a
        const char* expected;
    } cases[] = {
        {"", ""},
        {"GDest=0x7f000001 0x00000102\n", ""},
        {"GDest=0x7F000001_0x0000ABCD\n", ""},
        {"GDest=0x7f000001 0x0000010\n", "e51"},    // 20 characters
        {"GDest=0x7f000001 0x000001020\n", "e51"},  // 22 characters
        {"GDest=0x7f000001-0x00000102\n", "e51"},
        {"GDest=0x7f000001 0x00000102\nHint=h\n",
         "e52/Doc=0x00000101,GDest=0x7f000001 0x00000102,Hint=h"},
        {"Host=h\nRDest=1\n", ""},
        {"Host=h\nRHint=r\n", ""},
        {"Hint=h\n", ""},
        {"Host=h\n", "e52/\"Host\" requires either \"RDest\" or \"RHint\""},
        {"Host=h\nRDest=1\nRHint=r\n", "e52/Doc=0x00000101,Host=h,RDest=1,RHint=r"},
        {"Host=h\nRDest=1\nHint=x\n", "e52/Doc=0x00000101,Hint=x,Host=h,RDest=1"},
        {"RDest=1\n", "e52/Doc=0x00000101,RDest=1"},
        {"RHint=r\n", "e52/Doc=0x00000101,RHint=r"},
        {"Dest=0x102\n", "e52/\"Dest\" requires session IDs"},
        {"Hint=h\nDest=0x102\n", "e52/\"Dest\" requires session IDs"},
    };
    WriteStage stage;
    ASSERT_TRUE(stage.ok());
    // Counts the rows that expect an empty result, here six, so that the check at the end follows
    // the table when rows are added.
    size_t accepted = 0;
    for (const Destination& c : cases) {
        ObjectID id;
        const std::string parameters = std::string("Doc=a\n") + c.parameters;
        const ErrorPrivate result =
            ins_obj(stage.stub(), record("Type=Anchor\nTAnchor=Src\nPosition=1 2\n"),
                    record(parameters.c_str()), ContentPrivate(), false, id);
        EXPECT_EQ(brief(result, true), c.expected) << c.parameters;
        if (*c.expected == '\0') ++accepted;
    }
    // Exactly the accepted ones reached the server.
    EXPECT_EQ(stage.modifying(), std::vector<int>(accepted, 32));
}

TEST(InsertTest, PlainContentGoesToTheDocumentCacheBehindItsObject) {
    WriteStage stage;
    ASSERT_TRUE(stage.ok());
    // The length is given because the text holds a zero byte; built from the literal alone, the
    // string would end after "plain " with 6 bytes instead of 14.
    const std::string bytes("plain \0\xff text\n", 14);
    ObjectID id;
    const ErrorPrivate result = ins_obj(
        stage.stub(),
        record("Type=Document\nDocumentType=text\nMimeType=TEXT/PLAIN\nTitle=en:p\nPath=/old\n"),
        record("Parent=Root\n"), textContent(bytes), false, id);
    ASSERT_FALSE(result.error()) << brief(result);
    EXPECT_EQ(brief(result), "");
    // The object is inserted first (32) and the content uploaded second (38), because the upload
    // is filed under the id that the insert returns.
    EXPECT_EQ(stage.modifying(), (std::vector<int>{32, 38}));
    const Sent sent = lastInsert(stage);
    // The caller's "Path=/old" is replaced by API_INSERT, and Author is added. The MIME type keeps
    // its spelling, although it was matched without regard to case.
    EXPECT_EQ(sent.record,
              "Author=jane\nDocumentType=text\nMimeType=TEXT/PLAIN\nPath=API_INSERT\n"
              "Title=en:p\nType=Document\n");
    EXPECT_EQ(sent.parameters, "Parent=0x00000100");
    const std::vector<std::string> uploads = stage.logged("upload");
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(TestServer::field(uploads[0], "id"), std::to_string(id.id()));
    EXPECT_EQ(TestServer::field(uploads[0], "bytes"), "14");
    ContentImplPtr back;
    // Reads the content back from the document cache with a small record made up here around the
    // new id, so the comparison covers the stored bytes and not just the logged count.
    ASSERT_FALSE(
        get_plain(stage.stub(), "ObjectID=" + id.string() + "\nPath=/d 14\n", back, 32768).error());
    ContentPrivate readBack(back, nullptr);
    RString text;
    ASSERT_FALSE(eat_content(readBack, text).error());
    // Compares by length, since the zero byte would cut a comparison of C strings short.
    EXPECT_EQ(std::string(text.c_str(), text.length()), bytes);
}

// The inserter cannot learn the size from length(), which returns -1, yet all 5000 bytes have to
// arrive in a single upload.
TEST(InsertTest, AContentOfUnknownLengthIsInsertedWhole) {
    WriteStage stage;
    ASSERT_TRUE(stage.ok());
    const std::string bytes(5000, 'u');
    ObjectID id;
    const ContentPrivate content(new UnsizedContent(RString(bytes.data(), int(bytes.size()))),
                                 nullptr);
    const ErrorPrivate result =
        ins_obj(stage.stub(), record("Type=Document\nDocumentType=Image\nTitle=en:i\n"),
                record("Parent=Root\n"), content, false, id);
    ASSERT_FALSE(result.error()) << brief(result);
    const std::vector<std::string> uploads = stage.logged("upload");
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(TestServer::field(uploads[0], "bytes"), "5000");
}

// The content can only follow the object, so a failed transfer leaves an object without content
// behind unless it is deleted again (37). In the three cases the upload is refused, breaks off, or
// cannot be started. The caller's id must keep its old value each time, as the new object no
// longer exists.
TEST(InsertTest, AFailedTransferDeletesTheNewObject) {
    const char* const templ = "Type=Document\nDocumentType=text\nMimeType=text/plain\nTitle=en:p\n";
    {
        // The server refuses PUTDOCUMENT.
        WriteStage stage({"--type-error", "38=1047"});
        ASSERT_TRUE(stage.ok());
        ObjectID id(0x4711);
        const ErrorPrivate result = ins_obj(stage.stub(), record(templ), record("Parent=Root\n"),
                                            textContent("abc"), false, id);
        EXPECT_EQ(brief(result), "n1047");
        EXPECT_EQ(id, ObjectID(0x4711));
        EXPECT_EQ(stage.modifying(), (std::vector<int>{32, 38, 37}));
        const std::vector<std::string> deleted = stage.fields("delete", "id");
        // Without this check, reading deleted[0] below would be undefined when no delete was sent.
        ASSERT_EQ(deleted.size(), 1u);
        // The object deleted is the one just made (ids count from 0x1000).
        EXPECT_EQ(deleted[0], std::to_string(0x1000));
    }
    {
        // The cache connection breaks off in the middle of the upload.
        WriteStage stage({"--fault", "dc-close-upload=1000"});
        ASSERT_TRUE(stage.ok());
        ObjectID id(0x4711);
        const ErrorPrivate result = ins_obj(stage.stub(), record(templ), record("Parent=Root\n"),
                                            textContent(std::string(70000, 'x')), false, id);
        EXPECT_TRUE(result.error());
        EXPECT_EQ(id, ObjectID(0x4711));
        EXPECT_EQ(stage.modifying(), (std::vector<int>{32, 38, 37}));
    }
    {
        // No document cache to send the content to: the object is made,
        // then deleted again.
        WriteStage stage({"--no-dcache", "--dcstat", "PassivePort=0\\nPassiveAddr=0.0.0.0\\n"});
        ASSERT_TRUE(stage.ok());
        ObjectID id(0x4711);
        const ErrorPrivate result = ins_obj(stage.stub(), record(templ), record("Parent=Root\n"),
                                            textContent("abc"), false, id);
        EXPECT_EQ(brief(result), "e5");
        EXPECT_EQ(id, ObjectID(0x4711));
        // No 38 here: without a cache to connect to, the upload request is not even sent, and the
        // delete follows the insert directly.
        EXPECT_EQ(stage.modifying(), (std::vector<int>{32, 37}));
        // 4096 is 0x1000, the first id given out by this new stage.
        EXPECT_EQ(stage.fields("delete", "id"), std::vector<std::string>{"4096"});
    }
}

}  // namespace

namespace {

// The test reads this page of the Python documentation from the machine it runs on. If it is not
// installed, the test fails and is not skipped.
const char* const PAGE = "/usr/share/doc/python3/html/library/functions.html";
const char* const PAGE_BASE = "http://docs.example.org/library/functions.html";

// A file that cannot be opened gives an empty string, which the caller has to check. Binary mode
// keeps the bytes as they are.
std::string readFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The HREF and SRC values of a page's tags (either case, double-quoted),
// resolved against base.
std::set<std::string> linkSet(const std::string& page, const char* base) {
    std::set<std::string> links;
    std::string lower(page);
    // Lowering byte by byte keeps the length, so an offset found in lower is also valid in page.
    // The cast is needed because tolower is undefined for negative values other than EOF.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The leading blank keeps longer names out: in data-src the letters src follow a hyphen, so it
    // does not match.
    for (const char* attribute : {" href=\"", " src=\""}) {
        for (size_t at = lower.find(attribute); at != std::string::npos;
             at = lower.find(attribute, at + 1)) {
            const size_t begin = at + std::strlen(attribute);
            // The value is taken from page and not from lower, as paths may depend on case.
            const size_t end = page.find('"', begin);
            // No closing quote means that none follows for later matches either, so the search for
            // this attribute ends.
            if (end == std::string::npos) break;
            // A new URI for each link: the base is loaded first and the link is then resolved
            // against it. Reusing the object would resolve a link against the one before. Links
            // that cannot be loaded are left out of the set.
            URI uri;
            uri.load(RString(base));
            if (uri.load(RString(page.substr(begin, end - begin).c_str())))
                links.insert(uri.toString().c_str());
        }
    }
    return links;
}

// A round trip: the page is taken apart into a document and its anchors, rebuilt by get_html, and
// the links of both versions are compared as absolute addresses. The text itself is not compared.
TEST(InsertTest, ARealPageGoesInWithItsAnchorsAndComesBackWithTheSameLinks) {
    const std::string page = readFile(PAGE);
    ASSERT_FALSE(page.empty()) << PAGE;
    WriteStage stage({"--anchor-records"});
    ASSERT_TRUE(stage.ok());
    ObjectID id;
    const ErrorPrivate result = ins_obj(
        stage.stub(), record("Type=Document\nDocumentType=text\nMimeType=text/html\nTitle=en:f\n"),
        record((std::string("Parent=Root\nHTML_Base=") + PAGE_BASE + "\n").c_str()),
        textContent(page), false, id);
    ASSERT_FALSE(result.error()) << brief(result, true);
    ASSERT_NE(id, ObjectID());
    // One insert for the document, one for each anchor, nothing else.
    const std::vector<int> modifying = stage.modifying();
    // A lower bound well above zero, so the test cannot pass with the anchors silently left out.
    // It also protects the access to the first element.
    ASSERT_GT(modifying.size(), 250u);
    // An HTML document goes in with request 14, not with the 32 and 38 used for plain content; the
    // anchors follow as ordinary inserts of type 32.
    EXPECT_EQ(modifying[0], 14);
    for (size_t i = 1; i < modifying.size(); ++i) EXPECT_EQ(modifying[i], 32) << i;

    RString stored;
    ASSERT_TRUE(stage.stub().GetObject(id, stored));
    ContentImplPtr html;
    ASSERT_FALSE(get_html(stage.stub(), stored, false, html).error());
    ContentPrivate rebuiltContent(html, nullptr);
    RString rebuilt;
    ASSERT_FALSE(eat_content(rebuiltContent, rebuilt).error());
    const std::set<std::string> before = linkSet(page, PAGE_BASE);
    const std::set<std::string> after =
        linkSet(std::string(rebuilt.c_str(), rebuilt.length()), PAGE_BASE);
    // Without this bound two empty sets would compare equal and the test would prove nothing.
    EXPECT_GT(before.size(), 200u);
    EXPECT_EQ(before, after);
}

// The same page goes in three times. With the plain flag set it is stored as bytes, without it the
// link becomes an anchor of its own, and the third time the language is given as a parameter.
TEST(InsertTest, HtmlAsPlainTheDefaultBaseAndTheLanguageParameter) {
    const std::string page =
        "<html><head><title>T</title></head><body><a href=\"sub/x.html\">x</a></body></html>";
    const Attributes templ =
        record("Type=Document\nDocumentType=text\nMimeType=text/html\nTitle=en:t\n");
    WriteStage stage;
    ASSERT_TRUE(stage.ok());
    ObjectID id;
    ASSERT_FALSE(
        ins_obj(stage.stub(), templ, record("Parent=Root\n"), textContent(page), true, id).error());
    // The pair 32 and 38 is that of plain content: with the flag set to true, text/html is not
    // parsed and no anchor is inserted.
    EXPECT_EQ(stage.modifying(), (std::vector<int>{32, 38}));
    ObjectID parsed;
    ASSERT_FALSE(
        ins_obj(stage.stub(), templ, record("Parent=Root\n"), textContent(page), false, parsed)
            .error());
    const std::vector<std::string> parameters = stage.fields("insert", "parameters");
    ASSERT_FALSE(parameters.empty());
    // The default base is the root of the local host: the link's hint is
    // its path below that root.
    EXPECT_EQ(parameters.back(),
              "Doc=" + std::string(parsed.string().c_str()) + "\nHint=sub/x.html");
    // The language parameter is the language of the page's title.
    ObjectID french;
    ASSERT_FALSE(ins_obj(stage.stub(), templ, record("Parent=Root\nHTML_Language=fr\n"),
                         textContent(page), false, french)
                     .error());
    RString stored;
    ASSERT_TRUE(stage.stub().GetObject(french, stored));
    // The title is stored as "fr:T": the text comes from the page's title element and the language
    // from HTML_Language, in addition to the "Title=en:t" in the template.
    EXPECT_NE(std::string(stored.c_str()).find("Title=fr:T\n"), std::string::npos)
        << stored.c_str();
}

// The page ends without a body, so the parse fails before the document is sent. No request that
// modifies the server appears and there is nothing to delete.
TEST(InsertTest, HtmlThatDoesNotParseFailsWithItsReasons) {
    WriteStage stage;
    ASSERT_TRUE(stage.ok());
    ObjectID id(0x4711);
    // No body: the inserter records its own error.
    const ErrorPrivate result = ins_obj(
        stage.stub(), record("Type=Document\nDocumentType=text\nMimeType=text/html\nTitle=en:t\n"),
        record("Parent=Root\n"), textContent("<html><head><title>T</title></head></html>"), false,
        id);
    EXPECT_TRUE(result.error());
    const UniversalErrorEntry& last = result.reasons()[result.reasons().count() - 1];
    EXPECT_EQ(last.source(), NewInsHTML::SOURCE);
    EXPECT_EQ(id, ObjectID(0x4711));
    EXPECT_EQ(stage.modifying(), NONE);
    // The recorder is left clean and switched off.
    EXPECT_EQ(UniversalErrorHandler::instance().allReasons.count(), 0);
    EXPECT_FALSE(UniversalErrorHandler::instance().keepErrors);
}

// The page has one link by object id and one ordinary link. Whether the first can be stored
// depends on the server: 714 takes it, 713 does not. There the parse fails with just a warning
// recorded, and e14 is added so that the caller still sees an error.
TEST(InsertTest, TheParsersWarningsComeBackAndAFailureWithoutAnErrorGetsOne) {
    const std::string page =
        "<html><head><title>T</title></head><body><a href=\"/0x00000123\">a</a> and "
        "<a href=\"c.html\">c</a></body></html>";
    const Attributes templ =
        record("Type=Document\nDocumentType=text\nMimeType=text/html\nTitle=en:t\n");
    const Attributes parameters = record("Parent=Root\nHTML_Base=http://www.example.org/\n");
    {
        // A server that takes global destinations.
        WriteStage stage({"--version", "714"});
        ASSERT_TRUE(stage.ok());
        ObjectID id;
        EXPECT_EQ(brief(ins_obj(stage.stub(), templ, parameters, textContent(page), false, id)),
                  "");
    }
    {
        // An older one: the link by object id is skipped with a warning,
        // which the parse reports as a failure without an error of its own.
        WriteStage stage({"--version", "713"});
        ASSERT_TRUE(stage.ok());
        ObjectID id(0x4711);
        const ErrorPrivate result =
            ins_obj(stage.stub(), templ, parameters, textContent(page), false, id);
        // The warning stays ahead of the added e14 and quotes the link already resolved against
        // HTML_Base.
        EXPECT_EQ(brief(result, true), "w30001:8/URI: http://www.example.org/0x00000123 e14");
        EXPECT_EQ(id, ObjectID(0x4711));
        // The document that went in before the failure is deleted again.
        EXPECT_EQ(stage.modifying(), (std::vector<int>{14, 32, 37}));
        EXPECT_EQ(stage.fields("delete", "id"), std::vector<std::string>{"4096"});
    }
}

// The first flag asks for a check-in and the second for a check-out after it. modifying() adds up
// over the whole test, so each expected list contains the requests of the steps before.
TEST(InsertTest, CheckInAfterInsert) {
    WriteStage stage;
    ASSERT_TRUE(stage.ok());
    ObjectID id(0x104);
    // Check-out alone does nothing.
    EXPECT_EQ(brief(insert_checkin(stage.stub(), id, false, true)), "");
    EXPECT_EQ(stage.modifying(), NONE);
    EXPECT_EQ(brief(insert_checkin(stage.stub(), id, true, false)), "");
    // A check-in alone keeps the caller's id.
    EXPECT_EQ(id, ObjectID(0x104));
    EXPECT_EQ(stage.modifying(), std::vector<int>{50});
    ObjectID other(0x102);
    EXPECT_EQ(brief(insert_checkin(stage.stub(), other, true, true)), "");
    // The check-out after the check-in replaces the caller's id, so code that goes on working with
    // the object must use the new value.
    EXPECT_NE(other, ObjectID(0x102));
    // The first 50 is from the step before; this call added 50 for the check-in and 51 for the
    // check-out.
    EXPECT_EQ(stage.modifying(), (std::vector<int>{50, 50, 51}));
    // A failed check-in returns the server's code.
    ObjectID missing(0x999);
    EXPECT_EQ(brief(insert_checkin(stage.stub(), missing, true, true)), "n8");
}

}  // namespace
namespace {

// Every cache connection of a series is matched and read whole: none is
// taken for a silent one.
TEST(InsertTest, ManyInsertsInARowAllArrive) {
    // One stage for the whole series, so the hundred uploads reach the same server one after the
    // other and land in one log.
    WriteStage stage;
    ASSERT_TRUE(stage.ok());
    const int count = 100;
    for (int i = 0; i < count; ++i) {
        ObjectID id;
        const ErrorPrivate result =
            ins_obj(stage.stub(),
                    record("Type=Document\nDocumentType=text\nMimeType=text/plain\nTitle=en:x\n"),
                    record("Parent=Root\n"), textContent(std::string(512, 'd')), false, id);
        // Stops at the first failure and names its round, which tells a fault at the start from
        // one that appears after many connections.
        ASSERT_FALSE(result.error()) << i << ": " << brief(result);
    }
    const std::vector<std::string> uploads = stage.logged("upload");
    ASSERT_EQ(uploads.size(), size_t(count));
    // The number of uploads alone would not reveal one cut short, so the size of each is checked
    // as well.
    for (const std::string& line : uploads) EXPECT_EQ(TestServer::field(line, "bytes"), "512");
}

}  // namespace
