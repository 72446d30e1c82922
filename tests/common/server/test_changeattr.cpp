// Modify commands from attribute differences, the two-step rename, and the
// request each server version gets.

#include <gtest/gtest.h>

#include "common/server/changeattr.h"
#include "common/server/nativestage.h"
#include "common/server/secretmask.h"

namespace {

Attributes list(const char* record) {
    return Attributes::parse(record);
}

std::string update(const char* present, const char* wanted, bool replaceValues) {
    Attributes current = list(present);
    Attributes target = list(wanted);
    current.filterForUpdate(SortedArray<RString>(), false, false, false, false);
    target.filterForUpdate(SortedArray<RString>(), false, false, false, false);
    target.mergeForUpdate(current, replaceValues);
    return str(ChangeAttr::changeAttributesString(Attributes::difference(current, target),
                                                  Attributes::difference(target, current),
                                                  RString(present)));
}

TEST(ChangeAttrTest, CommandsFromDifferences) {
    struct Case {
        const char* present;
        const char* wanted;
        bool replaceValues;
        const char* command;
    } cases[] = {
        {"ObjectID=0x1\nKeyword=a\n", "Keyword=a\n", false, ""},
        {"ObjectID=0x1\nKeyword=a\n", "Keyword=b\n", false, "\nadd Keyword=b"},
        // Remove lines come before add lines.
        {"ObjectID=0x1\nKeyword=a\n", "Keyword=b\n", true, "\nrem Keyword=a\nadd Keyword=b"},
        // New names go in before the old ones leave.
        {"ObjectID=0x1\nName=old\n", "Name=new\n", true, "\nadd Name=new\nrem Name=old"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(update(c.present, c.wanted, c.replaceValues), c.command) << c.wanted;
}

TEST(ChangeAttrTest, PathOnlyForCgiAndRemoteDocumentsAndNeverSystemAttributes) {
    const Attributes add = list("Path=/new\nObjectID=0x5\nGOid=0x1 0x2\nKeyword=k\n");
    const Attributes rem = list("Path=/old\n");
    EXPECT_EQ(str(ChangeAttr::changeAttributesString(add, rem, "DocumentType=text\n")),
              "\nadd Keyword=k");
    for (const char* type : {"DocumentType=Remote\n", "DocumentType=CGI\n"})
        EXPECT_EQ(str(ChangeAttr::changeAttributesString(add, rem, type)),
                  "\nrem Path=/old\nadd Keyword=k\nadd Path=/new")
            << type;
    // Only the first DocumentType line counts.
    EXPECT_EQ(str(ChangeAttr::changeAttributesString(add, rem,
                                                     "DocumentType=text\nDocumentType=Remote\n")),
              "\nadd Keyword=k");
}

TEST(ChangeAttrTest, RenameInCaseOnlyTakesTwoCommandsThroughATemporaryName) {
    const Attributes add = list("Name=index.html\nKeyword=k\n");
    const Attributes rem = list("Name=Index.html\n");
    struct Case {
        const char* record;
        const char* temporary;
    } cases[] = {
        {"ObjectID=0x00000042\nGOid=0x8a000001 0x00000042\nName=Index.html\n",
         "QD_TempName_0x8a000001_0x00000042"},
        {"ObjectID=0x00000042\nName=Index.html\n", "QD_TempName_0x00000042"},
    };
    for (const Case& c : cases) {
        RString first("untouched"), second;
        ASSERT_TRUE(ChangeAttr::changeAttributesString2(add, rem, c.record, first, second));
        const std::string temporary = c.temporary;
        EXPECT_EQ(str(first), "\nadd Name=" + temporary + "\nrem Name=Index.html");
        EXPECT_EQ(str(second), "\nadd Name=index.html\nadd Keyword=k\nrem Name=" + temporary);
    }
    // A new name that differs in more than case is one command; first stays.
    RString first("untouched"), second;
    EXPECT_FALSE(ChangeAttr::changeAttributesString2(
        list("Name=other\n"), rem, "ObjectID=0x1\nName=Index.html\n", first, second));
    EXPECT_EQ(str(first), "untouched");
    EXPECT_EQ(str(second), "\nadd Name=other\nrem Name=Index.html");
}

// The staged object 0x700 is named "Index.html".
const char* const RENAME_FIXTURE = R"({
  "records": {"0x700": ["Type=Document", "DocumentType=text", "Name=Index.html",
                        "GOid=0x00000001 0x00000700"]},
  "documents": ["0x700"], "collections": {"0x100": ["0x700"]}})";

TEST(ChangeAttrTest, RenameSendsBothCommandsWithTheRequestOfTheServerVersion) {
    struct Case {
        int version;
        bool keepTime;
        int type;
    } cases[] = {{720, true, 27}, {720, false, 27}, {728, true, 74}, {721, false, 59}};
    for (const Case& c : cases) {
        NativeStage stage(c.version, RENAME_FIXTURE);
        ASSERT_TRUE(stage.ok());
        RString record;
        ASSERT_TRUE(stage.stub().GetObject(0x700, record));
        EXPECT_TRUE(Attributes::updateAttributes(stage.stub(), record, list("Name=index.html\n"),
                                                 SortedArray<RString>(), false, false, false, false,
                                                 c.keepTime));
        EXPECT_EQ(stage.types(), (std::vector<int>{7, c.type, c.type})) << c.version;
        EXPECT_EQ(stage.commands(),
                  (std::vector<std::string>{
                      "\nadd Name=QD_TempName_0x00000001_0x00000700\nrem Name=Index.html",
                      "\nadd Name=index.html\nrem Name=QD_TempName_0x00000001_0x00000700"}));
        ASSERT_TRUE(stage.stub().GetObject(0x700, record));
        EXPECT_NE(str(record).find("Name=index.html\n"), std::string::npos);
        EXPECT_EQ(str(record).find("QD_TempName"), std::string::npos);
    }
}

// A rename that ended between its two commands leaves the object its
// temporary name alone; an update that names the object ends the rename.
TEST(ChangeAttrTest, AnUpdateThatNamesTheObjectEndsARenameLeftBetweenItsCommands) {
    const struct {
        const char* record;
        const char* held;
    } cases[] = {
        {"ObjectID=0x00000700\nGOid=0x00000001 "
         "0x00000700\nName=QD_TempName_0x00000001_0x00000700\n",
         "QD_TempName_0x00000001_0x00000700"},
        // Made of the ObjectID where the record of the rename had no GOid.
        {"ObjectID=0x00000700\nGOid=0x00000001 0x00000700\nName=QD_TempName_0x00000700\n",
         "QD_TempName_0x00000700"},
        // Another object's temporary name is a name like any other.
        {"ObjectID=0x00000700\nGOid=0x00000001 "
         "0x00000700\nName=QD_TempName_0x00000001_0x00000701\n",
         ""},
        {"ObjectID=0x00000700\nGOid=0x00000001 0x00000700\nName=Index.html\n", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(str(ChangeAttr::heldTemporaryName(c.record)), c.held) << c.record;

    NativeStage stage(752, RENAME_FIXTURE);
    ASSERT_TRUE(stage.ok());
    EXPECT_TRUE(Attributes::updateAttributes(stage.stub(), cases[0].record,
                                             list("Name=index.html\n"), SortedArray<RString>(),
                                             false, false, false, false, false));
    EXPECT_EQ(stage.commands(),
              (std::vector<std::string>{
                  "\nadd Name=index.html\nrem Name=QD_TempName_0x00000001_0x00000700"}));
}

// Of a folder's members, the one a rename left half done is known only
// where it is the sole member of its kind holding its temporary name: of
// two, neither is taken, wherever they lie; the other kind's do not count.
TEST(ChangeAttrTest, OnlyTheSoleMemberOfItsKindHoldingItsTemporaryNameIsTaken) {
    const auto member = [](int id, bool collection, bool held) {
        const std::string digit = std::to_string(id);
        return std::string("ObjectID=0x0000070") + digit + "\nGOid=0x00000001 0x0000070" + digit +
               "\nName=" + (held ? "QD_TempName_0x00000001_0x0000070" + digit : "page" + digit) +
               "\n" + (collection ? "DocumentType=collection\n" : "DocumentType=text\n");
    };
    const std::string plain1 = member(1, false, false), plain2 = member(2, false, false);
    const std::string held3 = member(3, false, true), held4 = member(4, false, true);
    const std::string folder5 = member(5, true, true), folder6 = member(6, true, true);
    const struct {
        const char* name;
        std::vector<std::string> members;
        int document;    // the index taken for a document
        int collection;  // for a collection
    } cases[] = {
        {"no member", {}, -1, -1},
        {"none holds one", {plain1, plain2}, -1, -1},
        {"one document among others", {plain1, held3, plain2}, 1, -1},
        {"two documents", {held3, held4}, -1, -1},
        {"two documents among others", {plain1, held3, plain2, held4}, -1, -1},
        {"one of each kind", {folder5, held3}, 1, 0},
        {"two collections, one document", {folder5, held3, folder6}, 1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Array<RString> records;
        for (const std::string& record : c.members) records.append(record.c_str());
        EXPECT_EQ(ChangeAttr::soleHeldTemporaryName(records, false), c.document);
        EXPECT_EQ(ChangeAttr::soleHeldTemporaryName(records, true), c.collection);
    }
}

TEST(ChangeAttrTest, KeepingTheTimeNeedsTheStubsTimeKeepingRequest) {
    // From 721 the time-keeping request is chosen, but the stub knows it
    // only from 728 on: the change fails unsent rather than losing the time.
    // Both ends of that range.
    for (int version : {721, 727}) {
        NativeStage stage(version, RENAME_FIXTURE);
        ASSERT_TRUE(stage.ok());
        EXPECT_FALSE(ChangeAttr::changeAttributes(stage.stub(), list("Keyword=k\n"), Attributes(),
                                                  "ObjectID=0x00000700\n", true));
        EXPECT_EQ(stage.stub().state(), 37) << version;
        EXPECT_TRUE(stage.types().empty()) << version;
    }
}

TEST(ChangeAttrTest, FailedFirstStepSendsNoSecondAndNothingToChangeSendsNothing) {
    NativeStage stage(752, RENAME_FIXTURE);
    ASSERT_TRUE(stage.ok());
    // The object is gone: the first command fails, the second never goes.
    EXPECT_FALSE(ChangeAttr::changeAttributes(stage.stub(), list("Name=index.html\n"),
                                              list("Name=Index.html\n"),
                                              "ObjectID=0x00000999\nName=Index.html\n", false));
    EXPECT_EQ(stage.stub().state(), 8);
    EXPECT_EQ(stage.types(), std::vector<int>{59});

    NativeStage quiet(752, RENAME_FIXTURE);
    ASSERT_TRUE(quiet.ok());
    EXPECT_TRUE(Attributes::updateAttributes(
        quiet.stub(), "ObjectID=0x00000700\nName=Index.html\nKeyword=a\n",
        list("Name=Index.html\nKeyword=a\nObjectID=0x00000700\n"), SortedArray<RString>(), false,
        false, false, false, false));
    EXPECT_TRUE(quiet.types().empty());
}

}  // namespace

namespace {

TEST(SecretMaskTest, PasswordValuesNeverShow) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"Name=a\nPwd=secret\n", "Name=a\nPwd=*****\n"},
        {"\nadd UserPwd=x\nrem Password=y", "\nadd UserPwd=*****\nrem Password=*****"},
        {"passwd=z", "passwd=*****"},
        {"Keyword=pwd\nPw=keep", "Keyword=pwd\nPw=keep"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(str(maskSecrets(c.in)), c.out) << c.in;
}

}  // namespace
