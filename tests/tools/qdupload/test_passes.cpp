// The uploader's own questions to the server, against the recording
// stand-in: error texts, inherited rights, side files with their names, and
// the passes after the walk.
#include <gtest/gtest.h>

#include <sstream>

#include "tools/qdupload/apiupload.h"
#include "tools/qdupload/inserterfixture.h"
#include "tools/upload/uploadtest.h"

namespace {

using Op = QD_API_Operation;

// Remembers every report; answers the failure question as told.
class ScriptedUser : public APIUploadUser {
  public:
    // The "ask: " prefix lets a test tell a question from a plain message in lines. failureAnswer
    // is read at each call, so a handler that changes it during a pass changes the very next
    // answer.
    int askOnFailure(const RString& text) override {
        lines.push_back("ask: " + std::string(text.c_str()));
        return failureAnswer;
    }
    void message(const RString& text) override { lines.push_back(text.c_str()); }
    void fatal(const RString& text) override {
        lines.push_back("fatal: " + std::string(text.c_str()));
    }
    // Kept in the order of the calls and never emptied here; a test that runs two passes clears it
    // in between.
    std::vector<std::string> lines;
    int failureAnswer = Ignore;
};

// Ties one APIUpload to the recording api of the base fixture and to a scripted user, so that a
// pass can be judged by the requests it sent, the lines it reported and its public counters.
class UploadPasses : public InserterTest {
  protected:
    // upload.user is set in the body because user_ is declared after upload and exists only once
    // both members are constructed. The directory does not exist, so error texts come without a
    // message file.
    UploadPasses() : upload(&api, "/nonexistent/qdupload") { upload.user = &user_; }
    // The identifiers of the recorded object requests, in the order they were sent and in the form
    // they were sent, so "a b" shows up as "a%20b". Clearing the calls starts the list afresh.
    std::vector<std::string> objectsAskedFor() const {
        std::vector<std::string> names;
        for (size_t i = 0; i < api.count(Op::object); ++i)
            names.push_back(api.input<Op::object>(i).objectIdentifier.string());
        return names;
    }
    APIUpload upload;
    ScriptedUser user_;
};

// Two reasons give two descriptions with one newline between them and none at the end; an error
// without reasons gives no text.
TEST_F(UploadPasses, ErrorTextJoinsEveryReasonInTheUploadLanguage) {
    ErrorPrivate two;
    two.add(RecordingAPI::reason(1, 8).impl_());
    two.add(RecordingAPI::reason(80001, 3).impl_());
    const QD_API_Error error = QD_API_Error::fromPrivate_(two);
    QD_API_Reason first, second;
    error.reason(0, first);
    error.reason(1, second);
    EXPECT_EQ(upload.errorText(error),
              plainString(first.description("en")) + "\n" + plainString(second.description("en")));
    EXPECT_EQ(upload.errorText(QD_API_Error()), "");
}

// Four lists in turn. One that has Rights is accepted without a request; an empty one takes them
// from the object; an object without Rights and an object that is not found both yield false and
// leave the list empty.
TEST_F(UploadPasses, InheritRightsAsksOnlyWhenTheListHasNone) {
    Attributes given;
    given.add("Rights", "R:own");
    EXPECT_TRUE(upload.inheritRights("a b", given));
    EXPECT_EQ(api.calls().size(), 0u);

    Attributes list;
    // Only the Rights line is taken over: the Name of the answer, the carriage return and the
    // blank line must not reach the list.
    found("Rights=R:parent\r\n\nName=a%20b\n");
    EXPECT_TRUE(upload.inheritRights("a b", list));
    EXPECT_EQ(objectsAskedFor(), (std::vector<std::string>{"a%20b"}));
    EXPECT_EQ(list.toRecord(), "Rights=R:parent\n");

    Attributes none;
    found("Name=a\n");
    EXPECT_FALSE(upload.inheritRights("a", none));
    api.failNext(Op::object, notFound("a"));
    EXPECT_FALSE(upload.inheritRights("a", none));
    EXPECT_EQ(none.count(), 0);
}

// Side files and the verdict on their names.
class SideFiles : public UploadPasses {
  protected:
    void SetUp() override {
        // mkdtemp writes the unique name over the X characters, so the pattern has to be a
        // writable array.
        char pattern[] = "/tmp/qd_sidefiles_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
    // Writes the side file next to a document that itself is never created, and returns the
    // document's path without ".qdm", which is what getQdmType and readQdm take. The stream is a
    // temporary, so the file is flushed and closed before the path is returned.
    RString write(const char* name, const std::string& records) {
        const std::string path = dir_ + "/" + name;
        std::ofstream(path + ".qdm") << "Quendle Meta Information/1.0\n\n" << records;
        return path.c_str();
    }
    // The parents() of one name: an error, or parent objects.
    void parentsAre(const char* parentRecord) {
        // Prepares the answer to one parents request; a case in which two names are looked up
        // calls this twice.
        QD_API_parents_Out out;
        out.objects.insert(object(parentRecord));
        api.respond<Op::parents>(out);
    }
    std::string dir_;
};

// The result tells only whether a document type was found. The MIME type is filled in even when
// the result is false, and the type left by the call before is emptied: "text" from a.txt must not
// survive the reading of b.txt.
TEST_F(SideFiles, GiveTheTypeOnlyWithADocumentType) {
    RString type, mime;
    EXPECT_TRUE(
        upload.getQdmType(write("a.txt", "DocumentType=text\nMimeType=text/html\n"), type, mime));
    EXPECT_EQ(type, "text");
    EXPECT_EQ(mime, "text/html");
    EXPECT_FALSE(upload.getQdmType(write("b.txt", "MimeType=image/gif\n"), type, mime));
    EXPECT_EQ(type, "");
    EXPECT_EQ(mime, "image/gif");
    EXPECT_FALSE(upload.getQdmType((dir_ + "/missing").c_str(), type, mime));
}

// Names get the prefix when the server knows them under another parent. They stay as written when
// the server does not know them, when the collection "docs" is already a parent, when the record
// is an anchor, or when there is no prefix.
TEST_F(SideFiles, PrefixTheNamesOnlyWhenOthersHoldThemElsewhere) {
    const std::string side = "Name=page\nName=alias\nTitle=en:Page\n";
    // What the server says about the names. The two Free values are different error codes that
    // must both be read as "no such object" and not as a failure.
    enum Server { Taken, FreeOverQdtp, FreeOverNative, InCollection };
    const struct {
        const char* what;
        const char* prefix;
        std::string type;
        Server server;
        const char* names;
    } cases[] = {
        {"taken elsewhere", "web/", "", Taken, "web/alias,web/page"},
        {"free name", "web/", "", FreeOverQdtp, "alias,page"},
        {"native not-found", "web/", "", FreeOverNative, "alias,page"},
        {"already in the collection", "web/", "", InCollection, "alias,page"},
        {"anchor", "web/", "Type=Anchor\n", Taken, "alias,page"},
        {"no prefix", "", "", Taken, "alias,page"},
    };
    for (const auto& c : cases) {
        // Without this the request checked at the end of the loop could be one left by an earlier
        // case.
        api.clearCalls();
        upload.prefix = c.prefix;
        switch (c.server) {
            case Taken:
                parentsAre("Name=elsewhere\n");
                parentsAre("Name=other\n");
                break;
            case FreeOverQdtp:
                api.failNext(Op::parents, RecordingAPI::reason(50001, 2));
                break;
            case FreeOverNative:
                api.failNext(Op::parents, RecordingAPI::reason(1, 8));
                break;
            case InCollection:
                // The parent has two names and "docs" is one of them, which is enough for it to
                // count as the collection being filled.
                parentsAre("Name=docs\nName=docs2\n");
                break;
        }
        RString record;
        ASSERT_TRUE(upload.readQdm(write("page.html", c.type + side), record, "docs")) << c.what;
        // Parsing puts the values in order: the side file writes page before alias, yet the
        // expected text starts with alias.
        const AttributeEntry names = Attributes::parse(record).attribute("Name");
        std::string joined;
        for (int i = 0; i < names.count(); ++i)
            joined += (i ? "," : "") + std::string(names.value(i).c_str());
        EXPECT_EQ(joined, c.names) << c.what;
        // This holds for every case, so the parents are asked for even when the prefix is empty or
        // the record is an anchor.
        EXPECT_EQ(std::string(api.input<Op::parents>().objectIdentifier.string()), "alias")
            << c.what;
    }
    // Without a prefix the text is handed back as the reader gave it.
    upload.prefix = "";
    RString record;
    // Title stands before Name here, an order that parsing and writing the record again would turn
    // round. Only the line ends change, from "\r\n" to "\n".
    ASSERT_TRUE(upload.readQdm(write("same", "Title=en:X\r\nName=x\r\n"), record, "docs"));
    EXPECT_EQ(record, "Title=en:X\nName=x\n");
}

// An error other than "not found" leaves the question of the name open. It is reported once
// through fatal(), readQdm still returns true, and the name is treated as taken: "p" becomes
// "web/p".
TEST_F(SideFiles, AServerErrorIsShownAsFatalAndTheWalkGoesOn) {
    upload.prefix = "web/";
    api.failNext(Op::parents, RecordingAPI::reason(1, 12));
    RString record;
    EXPECT_TRUE(upload.readQdm(write("p", "Name=p\n"), record, "docs"));
    ASSERT_EQ(user_.lines.size(), 1u);
    EXPECT_EQ(user_.lines[0].rfind("fatal: ", 0), 0u);
    EXPECT_EQ(record, "Name=web/p\n");
}

// ------------------------------------------------------------- the passes

TEST_F(UploadPasses, AddNamesGivesTheTargetTheLinksName) {
    // The first value is the name to give, the second the object that gets it. The pass looks up
    // the new name first, then the target, and the answers below are prepared in that order.
    upload.additionalNames.add("a/l", "b");
    api.failNext(Op::object, notFound("a/l"));
    found("Name=b\nGOid=0x7f000001 0x00000200\n");
    upload.addNames();
    EXPECT_EQ(objectsAskedFor(), (std::vector<std::string>{"a/l", "b"}));
    const QD_API_replace_In& sent = api.input<Op::replace>();
    EXPECT_EQ(std::string(sent.objectIdentifier.string()), "b");
    // The change sends the target's record with its present name kept and the new one added.
    EXPECT_EQ(record(sent.object), "GOid=0x7f000001 0x00000200\nName=a/l\nName=b\n");
    EXPECT_EQ(upload.addNameCount, 1);
    EXPECT_EQ(upload.insertedCount, 1);
    EXPECT_EQ(user_.lines, (std::vector<std::string>{"\n-----> add additional names",
                                                     "name a/l -> b", "name added"}));
}

TEST_F(UploadPasses, AddNamesCountsExistingRetriesAndFailures) {
    // Already named, with -exist: existing, no change.
    upload.exist = true;
    // Both lookups return the same GOid, so the name already belongs to the target and no change
    // is requested.
    upload.additionalNames.add("a/l", "b");
    found("Name=b\nName=a/l\nGOid=0x7f000001 0x00000200\n");
    found("Name=b\nName=a/l\nGOid=0x7f000001 0x00000200\n");
    upload.addNames();
    EXPECT_EQ(upload.existingCount, 1);
    EXPECT_EQ(api.count(Op::replace), 0u);

    // Refused once, retried, then refused and given up.
    upload.exist = false;
    upload.existingCount = 0;
    api.clearCalls();
    user_.failureAnswer = APIUploadUser::Retry;
    // A standing answer, because each new attempt looks the objects up again and the number of
    // lookups is not the point here.
    api.respondAlways<Op::object>([] {
        QD_API_object_Out out;
        out.object = apiObject(Attributes::parse("Name=b\nGOid=0x7f000001 0x00000200\n"));
        return out;
    }());
    api.failNext(Op::replace, RecordingAPI::reason(1, 19));
    api.failNext(Op::replace, RecordingAPI::reason(1, 19));
    // Takes the third attempt, after the two prepared refusals. It changes the answer before it
    // returns its error, so the questions are answered Retry, Retry, Replace: three requests, but
    // one counted error.
    api.handle<Op::replace>([this](const QD_API_replace_In&) {
        user_.failureAnswer = APIUploadUser::Replace;  // ends the attempts like Ignore
        QD_API_replace_Out out;
        out.error = RecordingAPI::reason(1, 19);
        return out;
    });
    upload.addNames();
    EXPECT_EQ(api.count(Op::replace), 3u);
    EXPECT_EQ(upload.errorCount, 1);
    EXPECT_EQ(upload.insertedCount, 0);
    const RString entry = upload.statisticsList.value("ErrorsNames");
    EXPECT_TRUE(entry.startsWith("a/l : ")) << entry;

    // Target missing: an error without a change request.
    api.clearCalls();
    // The pass leaves its list as it was, as the second run above shows by working on the same
    // entry; without clearing, "a/l" would be tried again. The error counter carries on too, hence
    // 2 below.
    upload.additionalNames.clear();
    upload.additionalNames.add("x/l", "gone");
    api.failNext(Op::object, notFound("x/l"));
    api.failNext(Op::object, notFound("gone"));
    upload.addNames();
    EXPECT_EQ(api.count(Op::replace), 0u);
    EXPECT_EQ(upload.errorCount, 2);
}

TEST_F(UploadPasses, AddNamesWithoutChangesOnlyCounts) {
    upload.noChanges = true;
    upload.additionalNames.add("a/l", "b");
    upload.addNames();
    EXPECT_EQ(upload.addNameCount, 1);
    EXPECT_EQ(api.count(Op::replace), 0u);
    EXPECT_EQ(upload.insertedCount + upload.existingCount + upload.errorCount, 0);
}

// Each key is a directory and each value a collection to link into it. The directory's collection
// is found by replacing basedir with the prefix, so "/srv/www/a" becomes "web/a", while basedir
// itself stands for the parent "/".
TEST_F(UploadPasses, CopyCollectionsLinksEachTargetOnceIntoTheLinksDirectory) {
    upload.basedir = "/srv/www";
    upload.prefix = "web/";
    upload.collectionCopies.add("/srv/www/a", "web/b");
    upload.collectionCopies.add("/srv/www/a", "web/b2");
    upload.collectionCopies.add("/srv/www/a", "web/d");
    upload.collectionCopies.add("/srv/www", "web/c");
    // "/srv/www" first (byte order): its collection is the configured parent.
    found("Name=/\n");
    found("Name=web/c\nGOid=0x7f000001 0x00000300\n");
    found("Name=web/a\n");
    found("Name=web/b\nGOid=0x7f000001 0x00000200\n");
    // The same GOid as web/b under another name: four copies are asked for, but this one is
    // reported as linked already, which leaves three link requests.
    found("Name=web/b2\nName=web/b\nGOid=0x7f000001 0x00000200\n");
    found("Name=web/d\nGOid=0x7f000001 0x00000400\n");
    upload.copyCollections();
    EXPECT_EQ(objectsAskedFor(),
              (std::vector<std::string>{"/", "web/c", "web/a", "web/b", "web/b2", "web/d"}));
    ASSERT_EQ(api.count(Op::link), 3u);
    // The target is linked by its GOid, the destination is given by its name.
    EXPECT_EQ(std::string(api.input<Op::link>(0).objectIdentifier.string()),
              "0x7f000001 0x00000300");
    EXPECT_EQ(std::string(api.input<Op::link>(0).destinationParentIdentifier.string()), "/");
    EXPECT_EQ(std::string(api.input<Op::link>(1).destinationParentIdentifier.string()), "web/a");
    EXPECT_EQ(std::string(api.input<Op::link>(2).objectIdentifier.string()),
              "0x7f000001 0x00000400");
    EXPECT_EQ(user_.lines,
              (std::vector<std::string>{"\n-----> copy collections", "- copy collection web/c -> /",
                                        "collection linked", "- copy collection web/b -> web/a",
                                        "collection linked", "- copy collection web/b2 -> web/a",
                                        "collection linked already",
                                        "- copy collection web/d -> web/a", "collection linked"}));
}

// A missing collection ends the whole pass, so neither d1 nor anything of "/srv/www/b" is asked
// for. A failed link does not: in the second run d1 is refused and d2 is still linked.
TEST_F(UploadPasses, CopyDocumentsStopsAtAMissingCollection) {
    upload.basedir = "/srv/www";
    upload.documentCopies.add("/srv/www/a", "d1");
    upload.documentCopies.add("/srv/www/b", "d2");
    api.failNext(Op::object, notFound("a"));
    upload.copyDocuments();
    EXPECT_EQ(objectsAskedFor(), (std::vector<std::string>{"a"}));
    EXPECT_EQ(user_.lines, (std::vector<std::string>{"\n-----> copy documents"}));

    api.clearCalls();
    user_.lines.clear();
    found("Name=a\n");
    found("Name=d1\nGOid=0x7f000001 0x00000500\n");
    api.failNext(Op::link, RecordingAPI::reason(1, 12));
    found("Name=b\n");
    found("Name=d2\nGOid=0x7f000001 0x00000600\n");
    upload.noChanges = false;
    upload.copyDocuments();
    // The failure gives its reason (here without the message file: its
    // source and code first).
    ASSERT_EQ(user_.lines.size(), 5u);
    EXPECT_EQ(user_.lines[2].rfind("document link failed: 1.12: ", 0), 0u) << user_.lines[2];
    // The reason has been checked by its beginning; cutting it off lets the whole list be compared
    // without depending on the rest of its text.
    user_.lines[2] = "document link failed";
    EXPECT_EQ(user_.lines,
              (std::vector<std::string>{"\n-----> copy documents", "- copy document d1 -> a",
                                        "document link failed", "- copy document d2 -> b",
                                        "document linked"}));
}

// Four outcomes: docs/a has a second name and loses the temporary one, docs/only would be left
// nameless and keeps it, docs/gone is not found, and docs/other resolves to an object that does
// not carry the name. Only the first causes a request, and none counts as an error.
TEST_F(UploadPasses, RemoveNamesTakesBackTemporaryNamesButNeverTheLastOne) {
    upload.temporaryNames.insert("docs/a");
    upload.temporaryNames.insert("docs/only");
    upload.temporaryNames.insert("docs/gone");
    upload.temporaryNames.insert("docs/other");
    holds({{"docs/a", "Name=docs/a\nName=side-name\nGOid=0x7f000001 0x00000700\n"},
           {"docs/only", "Name=docs/only\nGOid=0x7f000001 0x00000800\n"},
           {"docs/other", "Name=not-this-one\n"}});
    upload.removeNames();
    EXPECT_EQ(objectsAskedFor(),
              (std::vector<std::string>{"docs/a", "docs/gone", "docs/only", "docs/other"}));
    ASSERT_EQ(api.count(Op::replace), 1u);
    const QD_API_replace_In& sent = api.input<Op::replace>();
    EXPECT_EQ(std::string(sent.objectIdentifier.string()), "docs/a");
    EXPECT_EQ(record(sent.object), "GOid=0x7f000001 0x00000700\nName=side-name\n");
    EXPECT_EQ(record(sent.parameters), "strictreplace=true\n");
    // The set is emptied whatever became of each name, so a second run finds nothing to do and
    // does not even print its heading.
    EXPECT_EQ(upload.temporaryNames.count(), 0);
    EXPECT_EQ(user_.lines.front(), "\n-----> remove temp. names");
    EXPECT_EQ(upload.errorCount, 0);

    user_.lines.clear();
    upload.removeNames();
    EXPECT_TRUE(user_.lines.empty());
}

// The first name is the first in sorted order, "alias", though the record lists "web" before it. A
// failed lookup keeps the default "/" and sets the error message.
TEST_F(UploadPasses, SetParentTakesTheFirstNameOfTheObject) {
    found("Name=web\nName=alias\n");
    EXPECT_TRUE(upload.setParent("0x7f000001 0x00000100"));
    EXPECT_EQ(upload.parent, "alias");
    EXPECT_TRUE(upload.parentPending);

    APIUpload other(&api, "/nonexistent/qdupload");
    api.failNext(Op::object, notFound("nothing"));
    EXPECT_FALSE(other.setParent("nothing"));
    EXPECT_EQ(other.parent, "/");
    EXPECT_FALSE(other.parentPending);
    EXPECT_EQ(other.errorMessage(), "specified parent does not exist");
}

// The record's key names the parent as the server resolves it: the root by
// any name of it is the default parent, and another by the Name it
// resolved to. The default asks nothing.
TEST_F(UploadPasses, TheResolvedParentIsTheDefaultForTheRootByAnyName) {
    EXPECT_EQ(upload.resolvedParent(), "/");
    EXPECT_EQ(api.count(Op::object), 0u);
    // The root is recognised by its Name: "/" and "rootcollection" both resolve to
    // "rootcollection". Different spellings and the GOid of the other collection all lead to
    // "web".
    holds({{"/", "Name=rootcollection\n"},
           {"rootcollection", "Name=rootcollection\n"},
           {"web", "Name=web\n"},
           {"WEB", "Name=web\n"},
           {"0x7f000001 0x00000200", "Name=web\n"}});
    const struct {
        const char* given;
        const char* resolved;
    } cases[] = {{"/", "/"},
                 {"rootcollection", "/"},
                 {"web", "web"},
                 {"WEB", "web"},
                 {"0x7f000001 0x00000200", "web"}};
    for (const auto& c : cases) {
        // A new uploader for each case, so that no parent set or resolved earlier can influence
        // the result.
        APIUpload given(&api, "/nonexistent/qdupload");
        ASSERT_TRUE(given.setParent(c.given)) << c.given;
        EXPECT_EQ(given.resolvedParent(), c.resolved) << c.given;
    }
    // A server that cannot say what "/" is: the Name stands.
    APIUpload lost(&api, "/nonexistent/qdupload");
    ASSERT_TRUE(lost.setParent("rootcollection"));
    // Prepared only after setParent has made its own lookup, so that the failure meets the request
    // for "/" that resolvedParent makes.
    api.failNext(Op::object, notFound("/"));
    EXPECT_EQ(lost.resolvedParent(), "rootcollection");
}

}  // namespace
