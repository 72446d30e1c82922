// What each inserter sends to the client API, against the recording
// stand-in: attributes, parameters, mode and the reasons of failures.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "tools/qdupload/apiinsbase.h"
#include "tools/qdupload/apiinscoll.h"
#include "tools/qdupload/apiinsdoc.h"
#include "tools/qdupload/apiinshtml.h"
#include "tools/qdupload/inserterfixture.h"

namespace {

using Op = QD_API_Operation;
const char* const kParent = "GOid=0x7f000001 0x00000100\nName=docs\n";

// ------------------------------------------------------------ title rule

TEST(TitleRule, KeepsALanguagePrefixAndAddsOneElsewhere) {
    const struct {
        const char* title;
        const char* sent;
    } cases[] = {{"Home", "en:Home"},
                 {":Home", "en::Home"},
                 {"", "en:"},
                 {"fr:Accueil", "fr:Accueil"},
                 {"fr", "fr"},
                 {"ge:Haus", "ge:Haus"},
                 {"de:Haus", "en:de:Haus"},
                 {"xx:Home", "en:xx:Home"},
                 {"a:b:c", "en:a:b:c"}};
    for (const auto& c : cases)
        EXPECT_STREQ(titleWithLanguage(c.title, "en").c_str(), c.sent) << c.title;
}

// ---------------------------------------------------------- APIInsDoc

class DocumentInserter : public InserterTest {
  protected:
    // An inserter as the walk fills it for a new file.
    void fill(APIInsDoc& inserter, const char* type = "text") {
        found(kParent);
        EXPECT_FALSE(inserter.setParent("docs").error());
        inserter.setDocumentType(type);
        inserter.addAttributes(RString("MimeType=text/plain\nName=docs/a.txt\nAuthor=me\n"));
    }
    const QD_API_insert_In& inserted(size_t index = 0) { return api.input<Op::insert>(index); }
};

TEST_F(DocumentInserter, InsertsTheFileWithItsPathTypeAndTitle) {
    APIInsDoc inserter(&api);
    fill(inserter);
    inserter.setTitle("a.txt");
    char dir[] = "/tmp/qd_inserter_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "//a.txt";
    std::ofstream(path) << "12345";
    EXPECT_FALSE(inserter.flush(path.c_str()).error());
    std::remove(path.c_str());
    rmdir(dir);
    EXPECT_EQ(api.names(), (std::vector<std::string>{"object", "insert"}));
    EXPECT_EQ(std::string(api.input<Op::object>().objectIdentifier.string()), "docs");
    EXPECT_EQ(record(inserted().object),
              "DocumentType=text\nMimeType=text/plain\nName=docs/a.txt\n"
              "Path=text/0xnnnnnnnn_a.txt\nTitle=en:a.txt\nType=Document\n");
    EXPECT_EQ(record(inserted().parameters), "Parent=0x7f000001 0x00000100\n");
    EXPECT_EQ(inserted().mode, 2);
    EXPECT_EQ(inserted().content.length(), 5);  // the file is the content
}

TEST_F(DocumentInserter, ModeBitsOfInsertionAndReplacement) {
    const struct {
        bool checkout, checkin, forced;
        int insertMode, replaceMode;
    } cases[] = {{false, false, false, 2, 0}, {false, true, false, 0, 4}, {false, true, true, 1, 5},
                 {false, false, true, 3, 1},  {true, false, false, 2, 2}, {true, true, true, 1, 7}};
    for (const auto& c : cases) {
        for (bool replacing : {false, true}) {
            api.clearCalls();
            APIInsDoc inserter(&api);
            fill(inserter);
            inserter.setCheckout(c.checkout);
            inserter.setCheckin(c.checkin);
            inserter.setForcedCheckin(c.forced);
            if (replacing) inserter.setObject(object("GOid=0x7f000001 0x00000200\n"));
            EXPECT_FALSE(inserter.flush("a.txt").error());
            const int mode = replacing ? api.input<Op::replace>().mode : inserted().mode;
            EXPECT_EQ(mode, replacing ? c.replaceMode : c.insertMode)
                << c.checkout << c.checkin << c.forced << replacing;
        }
    }
}

TEST_F(DocumentInserter, SideFileTitleWinsAndGivenAttributesOverrideTheSideFile) {
    APIInsDoc inserter(&api);
    fill(inserter);
    inserter.addAttributes(RString("Rights=given\nTitle=en:Explicit\n"));
    inserter.addOverrideAttributes(RString("Rights=given\n"));
    inserter.addSideAttributes(
        RString("Title=en:From the side file\nRights=side\nKeyword=k1\nMimeType=text/x-side\n"));
    inserter.setTitle("a.txt");
    EXPECT_FALSE(inserter.flush("a.txt").error());
    EXPECT_EQ(record(inserted().object),
              "DocumentType=text\nKeyword=k1\nMimeType=text/plain\nName=docs/a.txt\n"
              "Path=text/0xnnnnnnnn_a.txt\nRights=given\nTitle=en:From the side file\n"
              "Type=Document\n");
}

TEST_F(DocumentInserter, ReplacementCarriesTheExistingAttributesAndDropsTheGivenAuthor) {
    APIInsDoc inserter(&api);
    fill(inserter);
    inserter.setTitle("a.txt");
    inserter.setObject(
        object("GOid=0x7f000001 0x00000200\nGOid=0x7f000001 0x0000200a\n"
               "Author=owner\nKeyword=old\nTitle=en:Old\nName=docs/a.txt\n"));
    EXPECT_FALSE(inserter.flush("a.txt").error());
    const QD_API_replace_In& sent = api.input<Op::replace>();
    EXPECT_EQ(std::string(sent.objectIdentifier.string()), "0x7f000001 0x00000200");
    EXPECT_EQ(record(sent.object),
              "Author=owner\nGOid=0x7f000001 0x00000200\nGOid=0x7f000001 0x0000200a\n"
              "Keyword=old\nMimeType=text/plain\nName=docs/a.txt\nTitle=en:a.txt\n");
    EXPECT_EQ(record(sent.parameters), "");
    EXPECT_EQ(api.count(Op::insert), 0u);

    api.clearCalls();
    APIInsDoc keeping(&api);
    fill(keeping);
    keeping.setKeepAuthor(true);
    keeping.setObject(object("GOid=0x7f000001 0x00000200\nAuthor=owner\n"));
    EXPECT_FALSE(keeping.flush("a.txt").error());
    EXPECT_EQ(objectAttributes(api.input<Op::replace>().object).value("Author"), "me");
}

TEST_F(DocumentInserter, FailuresEndInTheUploadersOwnReason) {
    APIInsDoc untyped(&api);
    fill(untyped, "");
    EXPECT_EQ(reasons(untyped.flush("x/a.txt")), "80001:1@x/a.txt");
    EXPECT_EQ(api.count(Op::insert), 0u);

    api.failNext(Op::object, notFound("nowhere"));
    APIInsDoc orphan(&api);
    EXPECT_EQ(reasons(orphan.setParent("nowhere")), "1:8=nowhere 80001:2=nowhere");

    APIInsDoc refused(&api);
    fill(refused);
    api.failNext(Op::insert, RecordingAPI::reason(50001, 7));
    EXPECT_EQ(reasons(refused.flush("x/a.txt")), "50001:7 80001:3@x/a.txt");

    APIInsDoc replaced(&api);
    fill(replaced);
    replaced.setObject(object("GOid=0x7f000001 0x00000200\n"));
    api.failNext(Op::replace, RecordingAPI::reason(1, 19));
    EXPECT_EQ(reasons(replaced.flush("x/a.txt")), "1:19 80001:3@x/a.txt");
}

TEST_F(DocumentInserter, ARetrySendsTheSameAttributes) {
    APIInsDoc inserter(&api);
    fill(inserter);
    inserter.addSideAttributes(RString("Title=en:Side\nKeyword=k\n"));
    api.failNext(Op::insert, RecordingAPI::reason(1, 12));
    EXPECT_TRUE(inserter.flush("a.txt").error());
    EXPECT_FALSE(inserter.flush("a.txt").error());
    EXPECT_EQ(record(inserted(0).object), record(inserted(1).object));
}

// --------------------------------------------------------- APIInsColl

class CollectionInserter : public InserterTest {};

TEST_F(CollectionInserter, InsertsBelowTheParentsGlobalId) {
    APIInsColl inserter(&api);
    inserter.addSideAttributes(RString("DocumentType=gallery\nTitle=en:Pictures\n"));
    inserter.addAttributes(RString("Name=docs/pics\nAuthor=me\n"));
    found(kParent);
    EXPECT_FALSE(inserter.setParent("docs").error());
    inserter.setTitle("pics");
    EXPECT_FALSE(inserter.insert().error());
    const QD_API_insert_In& sent = api.input<Op::insert>();
    EXPECT_EQ(record(sent.object),
              "DocumentType=collection\nDocumentType=gallery\nName=docs/pics\n"
              "Title=en:Pictures\nType=Document\n");
    EXPECT_EQ(record(sent.parameters), "Parent=0x7f000001 0x00000100\n");
    EXPECT_EQ(sent.mode, 0);
}

TEST_F(CollectionInserter, ReplacesStrictlyByGlobalIdWithModeZero) {
    APIInsColl inserter(&api);
    inserter.addAttributes(RString("Name=docs/pics\nAuthor=me\n"));
    inserter.setTitle("pics");
    inserter.setObject(
        object("GOid=0x7f000001 0x00000300\nName=docs/pics\nAuthor=owner\n"
               "Rights=R:a\n"));
    EXPECT_FALSE(inserter.insert().error());
    const QD_API_replace_In& sent = api.input<Op::replace>();
    EXPECT_EQ(std::string(sent.objectIdentifier.string()), "0x7f000001 0x00000300");
    EXPECT_EQ(record(sent.parameters), "strictreplace=true\n");
    EXPECT_EQ(sent.mode, 0);
    EXPECT_FALSE(sent.content.hasStream_());
    EXPECT_EQ(record(sent.object),
              "Author=owner\nGOid=0x7f000001 0x00000300\nName=docs/pics\nRights=R:a\n"
              "Title=en:pics\n");
}

TEST_F(CollectionInserter, KeepsTheGivenAuthorOnlyForASystemUser) {
    const struct {
        const char* user;
        const char* author;
    } cases[] = {
        {"boss (system)", "me"}, {"(system)boss", "me"}, {"alice", "owner"}, {"", "owner"}};
    for (const auto& c : cases) {
        user(c.user);
        APIInsColl inserter(&api);
        inserter.setKeepAuthor(true);
        inserter.addAttributes(RString("Author=me\n"));
        inserter.setObject(object("GOid=0x7f000001 0x00000300\nAuthor=owner\n"));
        EXPECT_FALSE(inserter.insert().error());
        EXPECT_EQ(objectAttributes(api.last<Op::replace>()->object).value("Author"), c.author)
            << c.user;
    }
}

TEST_F(CollectionInserter, ParentFailureCarriesTheClientReasonsOnly) {
    api.failNext(Op::object, notFound("nowhere"));
    APIInsColl inserter(&api);
    EXPECT_EQ(reasons(inserter.setParent("nowhere")), "1:8=nowhere");
    api.failNext(Op::insert, RecordingAPI::reason(1, 12));
    EXPECT_EQ(reasons(inserter.insert()), "1:12");
}

// --------------------------------------------------------- APIInsHTML

class HtmlInserter : public InserterTest {
  protected:
    void fill(APIInsHTML& inserter) {
        SortedArray<RString> names;
        names.insert("docs/index.html");
        inserter.setNames(names);
        inserter.setDefaultTitle("index.html");
        inserter.setHtmlBase("http://www/docs/index.html");
        inserter.setParent("docs");
    }
};

TEST_F(HtmlInserter, SendsNoManagedNameAndMarksANewDocumentAsHtml) {
    user("alice");
    APIInsHTML inserter(&api);
    fill(inserter);
    RString managed;
    for (int i = 0; i < APIInsHTML::managedNames().count(); ++i)
        managed += APIInsHTML::managedNames()[i] + "=side\n";
    EXPECT_EQ(APIInsHTML::managedNames().count(), 25);
    inserter.addSideAttributes(managed + "Keyword=k\nRights=R:side\nAccount=acc\n");
    inserter.addAttributes(RString("Author=me\nAccount=acc\nBody=given\nKeyword=given\n"));
    EXPECT_FALSE(inserter.flush("index.html").error());
    EXPECT_EQ(api.names(), (std::vector<std::string>{"user", "object", "insert"}));
    EXPECT_EQ(std::string(api.input<Op::object>().objectIdentifier.string()), "docs");
    const QD_API_insert_In& sent = api.input<Op::insert>();
    EXPECT_EQ(record(sent.object),
              "DocumentType=text\nKeyword=given\nKeyword=k\nMimeType=text/html\n"
              "Name=docs/index.html\nRights=R:side\nTitle=side\nType=Document\n");
    EXPECT_EQ(record(sent.parameters),
              "HTML_Base=http://www/docs/index.html\nHTML_Language=en\nParent=docs\n");
    EXPECT_EQ(sent.mode, 2);
}

TEST_F(HtmlInserter, TakesTheTitleAndLanguageFromTheHeadText) {
    user("alice");
    APIInsHTML inserter(&api);
    fill(inserter);
    inserter.setHtmlBase("");
    inserter.setHeadText("fr:Bienvenue");
    EXPECT_FALSE(inserter.flush("index.html").error());
    const QD_API_insert_In& sent = api.input<Op::insert>();
    EXPECT_EQ(objectAttributes(sent.object).attribute("Title").firstValue(), "fr:Bienvenue");
    EXPECT_EQ(record(sent.parameters), "HTML_Language=fr\nParent=docs\n");
}

TEST_F(HtmlInserter, ReplacementByAnotherUserKeepsTheDocumentsRights) {
    user("uploader (system)");
    APIInsHTML inserter(&api);
    fill(inserter);
    inserter.addSideAttributes(RString("Rights=R:side\n"));
    inserter.setObject(
        object("Name=docs/index.html\nGOid=0x7f000001 0x00000400\nAuthor=owner\nTitle=en:Old\n"));
    found("Name=docs/index.html\nAuthor=owner\nRights=R:server\n");
    EXPECT_FALSE(inserter.flush("index.html").error());
    const QD_API_replace_In& sent = api.input<Op::replace>();
    EXPECT_EQ(std::string(sent.objectIdentifier.string()), "docs/index.html");
    EXPECT_EQ(record(sent.object),
              "Author=owner\nGOid=0x7f000001 0x00000400\nName=docs/index.html\n"
              "Rights=R:server\nTitle=en:index.html\n");
    EXPECT_EQ(record(sent.parameters),
              "HTML_Base=http://www/docs/index.html\nHTML_Language=en\nstrictreplace=true\n");

    // The author himself ("uploader " after the "(system)" cut) sends his
    // own rights.
    api.clearCalls();
    APIInsHTML own(&api);
    fill(own);
    own.addSideAttributes(RString("Rights=R:side\n"));
    own.setObject(object("Name=docs/index.html\nAuthor=uploader \n"));
    found("Name=docs/index.html\nAuthor=uploader \nRights=R:server\n");
    EXPECT_FALSE(own.flush("index.html").error());
    EXPECT_EQ(objectAttributes(api.input<Op::replace>().object).value("Rights"), "R:side");
}

TEST_F(HtmlInserter, FailuresNameTheParentOrTheDocument) {
    user("alice");
    APIInsHTML missingParent(&api);
    fill(missingParent);
    api.failNext(Op::object, notFound("docs"));
    EXPECT_EQ(reasons(missingParent.flush("index.html")), "1:8=docs 80001:2=docs");

    APIInsHTML refused(&api);
    fill(refused);
    api.failNext(Op::insert, RecordingAPI::reason(1, 12));
    EXPECT_EQ(reasons(refused.flush("index.html")), "1:12 80001:9@index.html");

    APIInsHTML gone(&api);
    fill(gone);
    gone.setObject(object("GOid=0x7f000001 0x00000400\n"));
    api.failNext(Op::object, notFound("0x7f000001 0x00000400"));
    EXPECT_EQ(reasons(gone.flush("index.html")),
              "1:8=0x7f000001 0x00000400 80001:7=0x7f000001 0x00000400");

    APIInsHTML locked(&api);
    fill(locked);
    locked.setObject(object("Name=docs/index.html\n"));
    found("Name=docs/index.html\n");
    api.failNext(Op::replace, RecordingAPI::reason(1, 19));
    EXPECT_EQ(reasons(locked.flush("index.html")), "1:19 80001:8=docs/index.html");
}

TEST_F(HtmlInserter, ARetrySendsItsNamesAndAttributesAgain) {
    user("alice");
    APIInsHTML inserter(&api);
    fill(inserter);
    inserter.addAttributes(RString("Keyword=given\n"));
    api.failNext(Op::insert, RecordingAPI::reason(1, 12));
    EXPECT_TRUE(inserter.flush("index.html").error());
    EXPECT_FALSE(inserter.flush("index.html").error());
    EXPECT_EQ(record(api.input<Op::insert>(0).object), record(api.input<Op::insert>(1).object));
    EXPECT_EQ(objectAttributes(api.input<Op::insert>(1).object).value("Name"), "docs/index.html");
}

TEST_F(HtmlInserter, ShowOnlySendsNothingAndQuotesTheRecord) {
    user("alice");
    APIInsHTML inserter(&api);
    fill(inserter);
    inserter.setShowOnly(true);
    const QD_API_Error error = inserter.flush("index.html");
    EXPECT_EQ(reasons(error), "0:1=Name=docs/index.html\nTitle=en:index.html\n");
    EXPECT_EQ(api.count(Op::insert) + api.count(Op::replace) + api.count(Op::object), 0u);
}

// --------------------------------------------------------- APIInsBase

class InsertBase : public InserterTest {};

TEST_F(InsertBase, KeepsTheErrorOfItsLastOperation) {
    APIInsBase base(&api);
    QD_API_Object out = object("Name=unchanged\n");
    api.failNext(Op::object, notFound("missing"));
    EXPECT_FALSE(base.object("missing", out));
    EXPECT_EQ(record(out), "Name=unchanged\n");
    QD_API_Reason last;
    base.error().lastReason(last);
    EXPECT_EQ(base.errorText("en"), plainString(last.description("en")));
    EXPECT_FALSE(base.errorText("en").isEmpty());

    // Warnings alone are no failure.
    QD_API_object_Out warned;
    warned.error = RecordingAPI::reason(1, 3, nullptr, UniversalErrorEntry::WARNING);
    warned.object = object("Name=found\n");
    api.respond<Op::object>(warned);
    EXPECT_TRUE(base.object("found", out));
    EXPECT_EQ(record(out), "Name=found\n");
    EXPECT_EQ(base.errorText("en"), "");
}

TEST_F(InsertBase, ReplacesStrictlyWithoutContentOrVersionAction) {
    APIInsBase base(&api);
    EXPECT_TRUE(base.replace("docs/a", object("Name=docs/a\nName=link\n")));
    const QD_API_replace_In& sent = api.input<Op::replace>();
    EXPECT_EQ(std::string(sent.objectIdentifier.string()), "docs/a");
    EXPECT_EQ(record(sent.parameters), "strictreplace=true\n");
    EXPECT_EQ(sent.mode, 0);
    EXPECT_FALSE(sent.content.hasStream_());

    QD_API_find_Out results;
    results.objects.insert(object("Name=x\n"));
    api.respond<Op::find>(results);
    QD_API_ObjectArray objects;
    EXPECT_TRUE(base.find("", objects));
    EXPECT_EQ(objects.count(), 1);
    EXPECT_EQ(api.count(Op::find), 1u);
}

}  // namespace
