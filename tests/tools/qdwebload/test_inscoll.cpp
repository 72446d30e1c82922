// The collection inserter against the native test server, and the rules
// both inserters share (titles, authors).

#include "common/communication/oderror.h"
#include "tools/qdwebload/inscoll.h"
#include "tools/qdwebload/nativeinsert.h"
#include "tools/qdwebload/webloadserver.h"

namespace {

// Request type numbers as the test server counts them: kUnlock goes to requests(), and
// kChangeObject goes into the "type=code" option that makes the server refuse that request.
const int kUnlock = 30;
const int kChangeObject = 59;

// titleValue() puts the language and a colon before a title unless the title already begins with a
// language code it knows, or is just such a code. An empty title still yields the prefix: "fr" and
// "" give "fr:".
TEST(NativeInsertRulesTest, TitlesCarryALanguage) {
    struct Case {
        const char* language;
        const char* title;
        const char* sent;
    };
    // "ge:" is kept while "de:" gets a prefix, so two letters and a colon are not enough: the code
    // must be one the rule knows. "eng:x" shows that a longer word before the colon does not count
    // either.
    const Case cases[] = {{"en", "Home", "en:Home"},
                          {"en", ":Home", "en::Home"},
                          {"en", "ge:Start", "ge:Start"},
                          {"en", "de:Start", "en:de:Start"},
                          {"en", "fr", "fr"},
                          {"fr", "", "fr:"},
                          {"en", "zh:", "zh:"},
                          {"en", "eng:x", "en:eng:x"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_STREQ(nativeinsert::titleValue(c.language, c.title).c_str(), c.sent);
    }
}

TEST(NativeInsertRulesTest, SystemUsersLoseTheirMarkInTheAuthor) {
    struct Case {
        const char* user;
        const char* author;
    };
    // The mark counts only at the very end of the name and with both parentheses, so "system)" and
    // "bob(system)x" stay whole. A blank before the mark survives ("root "), and a name that is
    // nothing but the mark becomes "system" and not an empty author.
    const Case cases[] = {{"alice", "alice"},         {"root(system)", "root"},
                          {"root (system)", "root "}, {"(system)", "system"},
                          {"system)", "system)"},     {"bob(system)x", "bob(system)x"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        EXPECT_STREQ(nativeinsert::authorOf(c.user).c_str(), c.author);
    }
}

class InsCollTest : public WebloadServerTest {
  protected:
    // An inserter as the walk fills one for a directory.
    std::unique_ptr<InsColl> directory(const char* name, const char* parent) {
        std::unique_ptr<InsColl> coll(new InsColl(stub_.get()));
        coll->addName(name);
        coll->setLanguage("en");
        // Author and TimeModified are there to be dropped: the tests look for neither value in
        // what is sent, while Rights must arrive.
        coll->addAttributes(RString("Rights=R:a\nAuthor=mallory\nTimeModified=1999\n"));
        // EXPECT and not ASSERT, because a fatal assertion can only stand in a function that
        // returns void. After a failed look-up the caller still gets the inserter, without a
        // usable parent.
        EXPECT_TRUE(coll->setParent(parent));
        coll->setTitle(name);
        return coll;
    }
};

TEST_F(InsCollTest, NewCollectionIsInsertedWithItsAuthorAndSideFile) {
    ASSERT_TRUE(start({"--fixture", fixture(R"({"records": {"0x150": ["Type=Document",
                                                "DocumentType=collection", "Name=my%20docs"]},
                                                "collections": {"0x150": []}})")}));
    std::unique_ptr<InsColl> coll(new InsColl(stub_.get()));
    // The side attributes go in before the ordinary ones and before setTitle(), and their title
    // must still win over the later "Given".
    coll->addSideAttributes(RString("Title=en:From side\nRepl=yes\n"));
    coll->addName("web/dir");
    coll->addAttributes(RString("Rights=R:a\nAuthor=mallory\nTimeModified=1999\n"));
    // The server holds the name as "my%20docs", so finding 0x150 shows that the blank is escaped
    // for the look-up.
    ASSERT_TRUE(coll->setParent("my docs"));
    EXPECT_EQ(coll->parent(), 0x150u);
    coll->setTitle("Given");
    ASSERT_TRUE(coll->insert()) << coll->errorMessage().c_str();
    EXPECT_NE(coll->collection(), 0u);
    const std::vector<std::string> inserts = events("insert");
    ASSERT_EQ(inserts.size(), 1u);
    EXPECT_EQ(TestServer::field(inserts[0], "parent"), std::to_string(0x150));
    // The record is compared whole, so an extra line such as TimeModified would fail the test as
    // surely as a missing one. The log writes a line end as a backslash and an n, hence the
    // doubled backslashes.
    const std::string record = TestServer::field(inserts[0], "record");
    // The user's own name replaces a given author; a side file's title wins
    // and its Repl stays although the filter drops it.
    EXPECT_EQ(record,
              "Author=alice\\nDocumentType=collection\\nName=web/dir\\nRepl=yes\\nRights=R:a\\n"
              "Title=en:From side\\nType=Document\\n");
}

TEST_F(InsCollTest, RefusedInsertionReportsTheStubCode) {
    // Requests of type 17 are answered with code 9, which must come back unchanged as errorCode().
    ASSERT_TRUE(start({"--type-error", "17=9"}));
    std::unique_ptr<InsColl> coll = directory("d", "Root");
    EXPECT_FALSE(coll->insert());
    EXPECT_EQ(coll->errorCode(), 9);
    EXPECT_STREQ(coll->errorMessage().c_str(), odErrorText(9).c_str());

    InsColl orphan(stub_.get());
    EXPECT_FALSE(orphan.setParent("nowhere"));
    // A parent that is not found leaves the code at 0, so a caller has to go by the return value
    // and the message, not by the code alone.
    EXPECT_EQ(orphan.errorCode(), 0);
    EXPECT_STREQ(orphan.errorMessage().c_str(), "Error: Parent does not exist: nowhere");
}

TEST_F(InsCollTest, ReplacementSendsTheDifferenceAndAlwaysUnlocks) {
    ASSERT_TRUE(start({"--fixture", fixture(R"({"locked": ["0x100"]})")}));
    // Tests for a free lock by taking it, and gives it back at once so that the probe leaves
    // nothing locked. Each success costs an unlock request of its own, so the unlock count further
    // down is read after the last probe.
    auto lockable = [&](uint32_t id) {
        RString record;
        const bool locked = stub_->GetAndLock(ObjectID(id), record);
        if (locked) stub_->unlock(ObjectID(id));
        return locked;
    };
    std::unique_ptr<InsColl> coll = directory("Sub", "Root");
    // With a replaced id set, insert() changes that object instead of making a new one, and
    // collection() returns the same id.
    coll->setReplacedId(ObjectID(uint32_t(0x103)));
    ASSERT_TRUE(coll->insert()) << coll->errorMessage().c_str();
    EXPECT_EQ(coll->collection(), 0x103u);
    const std::vector<std::string> changes = events("change");
    ASSERT_EQ(changes.size(), 1u);
    const std::string command = TestServer::field(changes[0], "command");
    EXPECT_NE(command.find("add Title=en:Sub"), std::string::npos) << command;
    EXPECT_NE(command.find("add Rights=R:a"), std::string::npos) << command;
    EXPECT_EQ(command.find("Author"), std::string::npos) << command;
    EXPECT_TRUE(lockable(0x103));

    // A lock that cannot be had: nothing sent, nothing unlocked.
    const size_t unlocks = requests(kUnlock);
    std::unique_ptr<InsColl> locked = directory("Root", "Root");
    locked->setReplacedId(ObjectID(uint32_t(0x100)));
    EXPECT_FALSE(locked->insert());
    EXPECT_EQ(locked->errorCode(), 19);
    EXPECT_STREQ(locked->errorMessage().c_str(),
                 (std::string("Error: ") + odErrorDescription(19).c_str()).c_str());
    EXPECT_EQ(requests(kUnlock), unlocks);
    // The one change is still that of the first replacement.
    EXPECT_EQ(events("change", 0).size(), 1u);
}

TEST_F(InsCollTest, FailedUpdateUnlocks) {
    // The lock is granted and only the change after it is refused, with code 3, so insert() must
    // give the lock back on its error path.
    ASSERT_TRUE(start({"--type-error", std::to_string(kChangeObject) + "=3"}));
    std::unique_ptr<InsColl> coll = directory("Sub", "Root");
    coll->setReplacedId(ObjectID(uint32_t(0x103)));
    EXPECT_FALSE(coll->insert());
    EXPECT_EQ(coll->errorCode(), 3);
    EXPECT_STREQ(coll->errorMessage().c_str(),
                 (std::string("Error: ") + odErrorDescription(3).c_str()).c_str());
    RString record;
    EXPECT_TRUE(stub_->GetAndLock(ObjectID(uint32_t(0x103)), record));
}

}  // namespace
