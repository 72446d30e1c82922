// Scopes, lookups with the default-language fallback, and the cache's part
// in them.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "common/resrep/res_cache.h"
#include "common/resrep/res_handler.h"
#include "res_test_support.h"

namespace {

// The handler looks maps up in the process-wide cache; one serves every test
// of this program (paths differ from test to test).
void ensureCache() {
    static ResourceCachePtr cache = [] {
        ResourceCachePtr made = new ResourceCache();
        ResourceCache::instance(made.get());
        return made;
    }();
}

// Resolves "family" paths to in-memory files whose reads are counted.
class MemoryMaker : public ABSMaker {
  public:
    SmartPtr<StringFetcher> add(const std::string& path, const std::string& language,
                                const std::string& text) {
        SmartPtr<StringFetcher> fetcher = new StringFetcher(text);
        files_[path].push_back({language, fetcher});
        return fetcher;
    }
    ErrorPrivate makeAbsolute(const RString& path, LangResourceDefMapPtr ret) override {
        ErrorPrivate result;
        for (const auto& file : files_[str(path)]) {
            RString full = rs("mem:" + str(path) + "." + file.first);
            result.add(
                ret->addResDefinition(rs(file.first), new ResourceDef(file.second.get(), full)));
        }
        return result;
    }

  private:
    std::map<std::string, std::vector<std::pair<std::string, SmartPtr<StringFetcher>>>> files_;
};

class HandlerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ensureCache();
        maker = new MemoryMaker();
        makers.addABSMaker(maker.get());
        handler = new LocalResourceHandler(&makers, "en");
    }

    // The looked-up text and the reasons, from a lookup whose value starts
    // as "unset".
    std::pair<std::string, Reasons> lookup(const char* scope, const char* name,
                                           const char* language) {
        RString value = "unset";
        ErrorPrivate result =
            handler->getResource(scope, name, value, language, "default", "caller");
        return {str(value), reasonsOf(result)};
    }

    SmartPtr<MemoryMaker> maker;
    ABSMakerList makers;
    SmartPtr<LocalResourceHandler> handler;
};

typedef std::pair<std::string, Reasons> Outcome;

TEST_F(HandlerTest, LooksUpByLanguageWithTheDefaultLanguageAsFallback) {
    maker->add("t1/app.lrc", "en", "<res name=hello>Hello</res><res name=empty></res>");
    maker->add("t1/app.lrc", "ge", "<res name=hello>Hallo</res>");
    maker->add("t1/app.lrc", "EN", "<res name=hello>HELLO</res>");
    EXPECT_TRUE(reasonsOf(handler->resDef("t1/app.lrc", "s")).empty());
    EXPECT_EQ(handler->defaultLanguage(), RString("en"));

    EXPECT_EQ(lookup("s", "hello", "ge"), Outcome("Hallo", {}));
    EXPECT_EQ(lookup("s", "hello", "fr"), Outcome("Hello", {}));
    EXPECT_EQ(lookup("s", "hello", "EN"), Outcome("HELLO", {}));
    EXPECT_EQ(lookup("s", "empty", "en"), Outcome("default", {}));
    EXPECT_EQ(lookup("s", "missing", "ge"), Outcome("default", {"100000/5 w"}));
    EXPECT_EQ(lookup("S", "hello", "en"), Outcome("unset", {"100011/3"}));
}

TEST_F(HandlerTest, NeitherLanguageNorDefaultGivesNothing) {
    maker->add("t2/app.lrc", "ge", "<res name=hello>Hallo</res>");
    ASSERT_TRUE(reasonsOf(handler->resDef("t2/app.lrc", "s")).empty());
    EXPECT_EQ(lookup("s", "hello", "de"), Outcome("unset", {}));
}

TEST_F(HandlerTest, ScopesAreDefinedOnceAndShareTheCachedFile) {
    SmartPtr<StringFetcher> en =
        maker->add("t3/app.lrc", "en", "<res name=a>A</res><res name=b>B</res>");
    maker->add("t3/other.lrc", "en", "<res name=a>other</res>");
    EXPECT_TRUE(reasonsOf(handler->resDef("t3/app.lrc", "one")).empty());
    EXPECT_TRUE(reasonsOf(handler->resDef("t3/app.lrc", "two")).empty());
    EXPECT_EQ(en->reads, 0);
    EXPECT_EQ(lookup("one", "a", "en"), Outcome("A", {}));
    EXPECT_EQ(lookup("two", "b", "en"), Outcome("B", {}));
    EXPECT_EQ(lookup("one", "b", "en"), Outcome("B", {}));
    EXPECT_EQ(en->reads, 1);

    // A changed file is not seen again.
    en->setText("<res name=a>changed</res>");
    EXPECT_EQ(lookup("two", "a", "en"), Outcome("A", {}));
    EXPECT_EQ(en->reads, 1);
}

TEST_F(HandlerTest, RedefiningAScope) {
    maker->add("t4/a.lrc", "en", "<res name=x>from a</res>");
    maker->add("t4/b.lrc", "en", "<res name=x>from b</res>");
    EXPECT_TRUE(
        reasonsOf(handler->resDef("mem/t4/a.lrc", "s")).empty());  // no file: stays undefined
    EXPECT_EQ(lookup("s", "x", "en"), Outcome("unset", {"100011/3"}));
    EXPECT_TRUE(reasonsOf(handler->resDef("t4/a.lrc", "s")).empty());
    EXPECT_EQ(reasonsOf(handler->resDef("t4/b.lrc", "s")), Reasons({"100011/1"}));
    EXPECT_EQ(lookup("s", "x", "en"), Outcome("from a", {}));
}

TEST_F(HandlerTest, AFaultyFileIsReadAgainOnEveryLookupUntilItIsMended) {
    const std::vector<std::pair<std::string, Reasons>> faults = {
        {"<res name=a>1</res><res name=a>2</res>", {"100000/6:1"}},
        {"<res name=a b>1</res>", {"100000/2:1"}},
        {"<res name=a>1</res> <res name=abcdefghij", {"100000/1:1"}},
        {"<res name=a>never closed", {"100000/3:1"}},
    };
    int n = 0;
    for (const auto& fault : faults) {
        SCOPED_TRACE(fault.first);
        std::string path = "t5/f" + std::to_string(n++) + ".lrc";
        SmartPtr<StringFetcher> file = maker->add(path, "en", fault.first);
        ASSERT_TRUE(reasonsOf(handler->resDef(rs(path), rs(path))).empty());
        const char* scope = path.c_str();
        EXPECT_EQ(lookup(scope, "a", "en"), Outcome("default", fault.second));
        EXPECT_EQ(lookup(scope, "a", "en"), Outcome("default", fault.second));
        EXPECT_EQ(file->reads, 2);
        file->setText("<res name=a>mended</res>");
        EXPECT_EQ(lookup(scope, "a", "en"), Outcome("mended", {}));
        EXPECT_EQ(lookup(scope, "a", "en"), Outcome("mended", {}));
        EXPECT_EQ(file->reads, 3);
    }
}

TEST_F(HandlerTest, ARecordResourceWithoutMakersDefinesNothing) {
    FileRecordResource record;
    EXPECT_EQ(reasonsOf(record.resDef("t6/app.lrc", "s")), Reasons({"100011/4"}));
    RString value = "unset";
    EXPECT_EQ(reasonsOf(record.getResource("s", "a", value, "en", "en", "d", "")),
              Reasons({"100011/3"}));
    EXPECT_EQ(value, RString("unset"));
}

TEST(ResourceEntryTest, WithoutAnInitialisedRepositoryCallsFailWithAnError) {
    ASSERT_EQ(localResourceHandler, nullptr);
    ErrorPrivate defined = resourceDefine("app.lrc", "s");
    EXPECT_EQ(reasonsOf(defined), Reasons({"100011/2"}));
    EXPECT_TRUE(defined.error());
    RString value = "unset";
    EXPECT_EQ(reasonsOf(resourceLookup("s", "a", value, "en", "d", "")), Reasons({"100011/2"}));
    EXPECT_EQ(value, RString("unset"));
}

// The whole chain over real files below a resource root.
TEST(HandlerFileTest, ResolvesReadsAndCachesFilesOnDisk) {
    ensureCache();
    ScratchDir dir;
    dir.mkdir("m");
    dir.write("m/app.en.lrc", "<res name=greeting>Hello %name%</res>");
    dir.write("m/app.ge.lrc", "<res name=greeting>Hallo %name%</res>");
    dir.write("m/bad.en.lrc", "<res name=a>1</res><res name=a>2</res>");
    ABSMakerList makers;
    makers.addABSMaker(new FileABSMaker(rs(dir.path())));
    SmartPtr<LocalResourceHandler> handler = new LocalResourceHandler(&makers, "ge");
    EXPECT_TRUE(reasonsOf(handler->resDef("m/app.lrc", "app")).empty());
    EXPECT_EQ(reasonsOf(handler->resDef("m/none.lrc", "none")), Reasons({"100007/1"}));
    EXPECT_EQ(reasonsOf(handler->resDef("n/app.lrc", "none")), Reasons({"100006/1"}));

    RString value;
    EXPECT_TRUE(reasonsOf(handler->getResource("app", "greeting", value, "fr", "d", "")).empty());
    EXPECT_EQ(value, RString("Hallo %name%"));
    // Once parsed, the file is not read again.
    dir.write("m/app.ge.lrc", "<res name=greeting>changed</res>");
    value = RString();
    handler->getResource("app", "greeting", value, "ge", "d", "");
    EXPECT_EQ(value, RString("Hallo %name%"));

    EXPECT_TRUE(reasonsOf(handler->resDef("m/bad.lrc", "bad")).empty());
    value = RString();
    ErrorPrivate bad = handler->getResource("bad", "a", value, "en", "d", "ctx");
    EXPECT_EQ(reasonsOf(bad), Reasons({"100000/6:1"}));
    EXPECT_EQ(value, RString("d"));
    // The reason names the file that holds the name twice.
    const RString badFile = rs(dir.path() + "/m/bad.en.lrc");
    EXPECT_EQ(bad.reasons()[0].file(), badFile);
    EXPECT_EQ(bad.reasons()[0].quote(), "File: " + badFile + "; identifier: a");
    dir.write("m/bad.en.lrc", "<res name=a>1</res>");
    value = RString();
    EXPECT_TRUE(reasonsOf(handler->getResource("bad", "a", value, "en", "d", "ctx")).empty());
    EXPECT_EQ(value, RString("1"));
}

}  // namespace
