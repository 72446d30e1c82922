// File names, directory listings, definitions by scope and language, and
// the resolution of resource paths below the resource root.

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>

#include "common/resrep/res_absmaker.h"
#include "common/resrep/res_resdef.h"
#include "res_test_support.h"

namespace {

// The last dot is sought only behind the last separator, and so is the one before it. "d.x/a.b"
// therefore splits into language "d.x/a" and extension "b", and "dir.x/app" is all extension. With
// a single dot the part before it is the language, not the base: "app.lrc" has language "app" and
// an empty base.
TEST(SplitFileNameTest, CutsAtTheLastTwoDots) {
    const struct {
        const char* name;
        const char* base;
        const char* language;
        const char* extension;
    } cases[] = {
        {"app.en.lrc", "app", "en", "lrc"},
        {"a.b.en.lrc", "a.b", "en", "lrc"},
        {"/r/m/app.en.lrc", "/r/m/app", "en", "lrc"},
        {"app.lrc", "", "app", "lrc"},
        {"/r/m/app.lrc", "", "/r/m/app", "lrc"},
        {"lrc", "", "", "lrc"},
        {"dir.x/app", "", "", "dir.x/app"},
        {"dir.x\\app", "", "", "dir.x\\app"},
        {"d.x/a.b", "", "d.x/a", "b"},
        {".lrc", "", "", "lrc"},
        {"a..lrc", "a", "", "lrc"},
        {"app.en.", "app", "en", ""},
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FileNameParts parts;
        // Old content must be overwritten even where the base comes out empty.
        parts.base = "stale";
        splitFileName(parts, c.name);
        EXPECT_EQ(parts.base, RString(c.base));
        EXPECT_EQ(parts.language, RString(c.language));
        EXPECT_EQ(parts.extension, RString(c.extension));
    }
}

// Returns a set because the order in which a directory is read is not fixed. The keys must still
// number the files from 0 without gaps.
std::set<std::string> listed(const ReadDir& dir) {
    std::set<std::string> names;
    for (int i = 0; i < dir.files().count(); ++i) {
        EXPECT_EQ(dir.files()[i].key, i);
        names.insert(str(dir.files()[i].value));
    }
    return names;
}

// The extension is compared without regard to case, the language part must not be empty. So
// "app.lrc" is listed with language "app", while ".lrc" and "lrc" are not. Symbolic links count as
// what they point to: the one to a file is listed, those to a directory or to nothing are left
// out.
TEST(ReadDirTest, ListsNonDirectoriesEndingInLrcWithALanguagePart) {
    ScratchDir dir;
    for (const char* name : {"app.en.lrc", "APP.GE.LRC", "app.lrc", "readme.txt", "notes.lrc.bak",
                             ".lrc", "lrc", "app.sp.Lrc", "x.lrcx"})
        dir.write(name, "");
    dir.mkdir("x.fr.lrc");
    dir.mkdir("sub");
    dir.symlink(dir / "app.en.lrc", "link.it.lrc");
    dir.symlink(dir / "sub", "dirlink.da.lrc");
    dir.symlink(dir / "nowhere", "dangling.nl.lrc");
    ReadDir reader;
    EXPECT_TRUE(reasonsOf(reader.read(rs(dir.path()))).empty());
    EXPECT_EQ(listed(reader), std::set<std::string>({"app.en.lrc", "APP.GE.LRC", "app.lrc",
                                                     "app.sp.Lrc", "link.it.lrc"}));
    EXPECT_EQ(reader.fileCount(), 5);
}

// An empty directory is a success with no files; one that can't be opened is an error, and the
// empty name belongs to the second kind.
TEST(ReadDirTest, EmptyAndMissingDirectories) {
    ScratchDir dir;
    dir.mkdir("empty");
    ReadDir reader;
    EXPECT_TRUE(reasonsOf(reader.read(rs(dir / "empty"))).empty());
    EXPECT_EQ(reader.fileCount(), 0);
    EXPECT_EQ(reasonsOf(reader.read(rs(dir / "missing"))), Reasons({"100006/1"}));
    EXPECT_EQ(reasonsOf(reader.read("")), Reasons({"100006/1"}));
}

// The fetcher is only constructed here and never asked to read, so the path need not exist.
ResourceDefPtr definition(const char* path) {
    return new ResourceDef(new FileFetcher(path), path);
}

// "en" and "EN" are two languages with a definition each. A second definition for the same
// language is refused with a reason and changes nothing.
TEST(LangResourceDefMapTest, LanguagesAreExactAndTheFirstDefinitionStays) {
    LangResourceDefMapPtr map = new LangResourceDefMap();
    ResourceDefPtr en = definition("/r/app.en.lrc");
    EXPECT_TRUE(reasonsOf(map->addResDefinition("en", en)).empty());
    EXPECT_EQ(reasonsOf(map->addResDefinition("en", definition("/r/other.en.lrc"))),
              Reasons({"100004/3"}));
    EXPECT_TRUE(reasonsOf(map->addResDefinition("EN", definition("/r/app.EN.lrc"))).empty());

    // The output must already hold an object, since getResDefinition ends the process on a nil
    // pointer; on a miss it goes on holding that same object.
    ResourceDefPtr out = new ResourceDef();
    ResourceDef* before = out.get();
    EXPECT_FALSE(map->getResDefinition("fr", out));
    EXPECT_EQ(out.get(), before);
    EXPECT_TRUE(map->getResDefinition("en", out));
    EXPECT_EQ(out.get(), en.get());
    EXPECT_TRUE(map->getResDefinition("EN", out));
    EXPECT_EQ(out->getPath(), RString("/r/app.EN.lrc"));
}

// A map without definitions is passed over silently, so the scope "s" stays free and the first
// filled map can still take it. Unlike getResDefinition, the lookup by scope accepts a nil output
// pointer.
TEST(ScopeLangResourceDefMapTest, EntersOnlyMapsWithDefinitionsAndEachScopeOnce) {
    ScopeLangResourceDefMap scopes;
    LangResourceDefMapPtr empty = new LangResourceDefMap();
    EXPECT_TRUE(reasonsOf(scopes.addScopeResDefinitionMap("s", empty)).empty());
    LangResourceDefMapPtr out;
    EXPECT_FALSE(scopes.getScopeResDefinitionMap("s", out));
    EXPECT_FALSE(out.ok());

    LangResourceDefMapPtr first = new LangResourceDefMap();
    first->addResDefinition("en", definition("/r/a.en.lrc"));
    LangResourceDefMapPtr second = new LangResourceDefMap();
    second->addResDefinition("en", definition("/r/b.en.lrc"));
    EXPECT_TRUE(reasonsOf(scopes.addScopeResDefinitionMap("s", first)).empty());
    EXPECT_EQ(reasonsOf(scopes.addScopeResDefinitionMap("s", second)), Reasons({"100005/3"}));
    EXPECT_TRUE(scopes.getScopeResDefinitionMap("s", out));
    EXPECT_EQ(out.get(), first.get());
    EXPECT_FALSE(scopes.getScopeResDefinitionMap("S", out));
}

// Both calls treat a nil pointer as a programming error and abort; neither reports it as a reason.
TEST(ResDefDeathTest, CallersMustPassObjects) {
    LangResourceDefMapPtr map = new LangResourceDefMap();
    ResourceDefPtr nil;
    EXPECT_DEATH(map->getResDefinition("en", nil), "ResourceDefPtr not allocated!");
    ScopeLangResourceDefMap scopes;
    EXPECT_DEATH(scopes.addScopeResDefinitionMap("s", LangResourceDefMapPtr()),
                 "LangResourceDefMapPtr is nil!");
}

// Changes to HOME reach the whole process, so the fixture saves the value before each test and
// puts it back afterwards, also when an assertion has ended the test early.
class HomeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* home = std::getenv("HOME");
        // Tells an unset HOME from an empty one, which savedHome_ alone could not.
        hadHome_ = home != nullptr;
        // Copied, because a later setenv may invalidate the pointer that getenv returned.
        if (home) savedHome_ = home;
    }
    void TearDown() override {
        if (hadHome_)
            ::setenv("HOME", savedHome_.c_str(), 1);
        else
            ::unsetenv("HOME");
    }

  private:
    bool hadHome_ = false;
    std::string savedHome_;
};

// A second name for the fixture gives these tests a suite of their own, with HOME still restored.
typedef HomeTest PathUtilTest;

// Expansion replaces the bare text "$HOME", so "$HOMEDIR" with HOME "/h" becomes "/hDIR/". Leading
// "./" and ".\" are dropped repeatedly, but ".." is kept. A "/" is then added unless the path is
// empty or has one; a closing backslash doesn't count, so "x\" ends as "x\/". Doubled separators
// inside the path remain.
TEST_F(PathUtilTest, SimplifyMakesAResourceRoot) {
    const struct {
        const char* home;  // null: unset
        const char* root;
        const char* expected;
    } cases[] = {
        {nullptr, "$HOME/lumigate", "/lumigate/"},
        {"/home/u", "$HOME/lumigate", "/home/u/lumigate/"},
        {"/h", "$HOME/a/$HOME", "/h/a//h/"},
        {"/h", "$HOMEDIR", "/hDIR/"},
        {"/h", "$HOM", "$HOM/"},
        // A HOME that names itself is expanded once, never again.
        {"/x/$HOME", "$HOME/r", "/x/$HOME/r/"},
        {"$HOME", "$HOME$HOME", "$HOME$HOME/"},
        {"/h", ".", ""},
        {"/h", "./", ""},
        {"/h", "", ""},
        {"/h", "./x", "x/"},
        {"/h", "././.\\x", "x/"},
        {"/h", "x", "x/"},
        {"/h", "x/", "x/"},
        {"/h", "x\\", "x\\/"},
        {"/h", "..", "../"},
    };
    // HOME is set or removed in every round, since the value of the round before would otherwise
    // still hold.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.root);
        if (c.home)
            ::setenv("HOME", c.home, 1);
        else
            ::unsetenv("HOME");
        RString root = c.root;
        PathUtil().simplify(root);
        EXPECT_EQ(root, RString(c.expected));
    }
}

// stripLeading works in place and may leave nothing. fileName cuts behind the last separator of
// either kind, so a path that ends in one has an empty file name.
TEST(PathUtilPartsTest, LeadingCharactersAndFileNames) {
    PathUtil util;
    RString s = "///a/b";
    util.stripLeading('/', s);
    EXPECT_EQ(s, RString("a/b"));
    s = "////";
    util.stripLeading('/', s);
    EXPECT_EQ(s, RString());
    EXPECT_EQ(util.fileName("a/b\\c.lrc"), RString("c.lrc"));
    EXPECT_EQ(util.fileName("c.lrc"), RString("c.lrc"));
    EXPECT_EQ(util.fileName("a/"), RString());
}

typedef HomeTest FileABSMakerTest;

// The constructor expands $HOME as well. An empty root stays empty instead of becoming "/", which
// would turn relative paths into absolute ones.
TEST_F(FileABSMakerTest, TheConstructorEnsuresASeparatorAndSetResdirSimplifies) {
    ::setenv("HOME", "/home/u", 1);
    EXPECT_EQ(FileABSMaker("C:").getResdir(), RString("C:/"));
    EXPECT_EQ(FileABSMaker("$HOME/lumigate").getResdir(), RString("/home/u/lumigate/"));
    EXPECT_EQ(FileABSMaker("").getResdir(), RString());
    EXPECT_EQ(FileABSMaker().getResdir(), RString());
    FileABSMaker maker("x");
    maker.setResdir("./res");
    EXPECT_EQ(maker.getResdir(), RString("res/"));
}

// Reduces the definitions to pairs of language and path that can be compared as a whole.
std::map<std::string, std::string> definitionsOf(const LangResourceDefMap& map) {
    std::map<std::string, std::string> out;
    for (const auto& entry : map.map()) out[str(entry.key)] = str(entry.value->getPath());
    return out;
}

// The family is named by the part just before the extension, so "m/x.app.lrc" finds the same files
// as "m/app.lrc". A file belongs to it when its base equals that name exactly: "foo.app.en.lrc"
// has base "foo.app", "App.fr.lrc" differs in case, and "app.lrc" has no base at all. Leading
// separators of both kinds are stripped before the root is put in front.
TEST(FileABSMakerScanTest, DefinesOneFilePerLanguageOfThePathsFamily) {
    ScratchDir dir;
    dir.mkdir("m");
    for (const char* name : {"m/app.en.lrc", "m/app.ge.lrc", "m/app.lrc", "m/readme.txt",
                             "m/app.en.LRC", "m/other.en.lrc", "m/foo.app.en.lrc", "m/App.fr.lrc"})
        dir.write(name, "");
    dir.mkdir("m/x.fr.lrc");
    const std::string root = dir.path() + "/";
    FileABSMaker maker(rs(root));
    const std::map<std::string, std::string> appFamily = {{"en", root + "m/app.en.lrc"},
                                                          {"ge", root + "m/app.ge.lrc"}};
    for (const char* path :
         {"m/app.lrc", "/m/app.lrc", "//m/app.lrc", "\\/m/app.lrc", "m/x.app.lrc"}) {
        SCOPED_TRACE(path);
        LangResourceDefMapPtr map = new LangResourceDefMap();
        EXPECT_TRUE(reasonsOf(maker.makeAbsolute(path, map)).empty());
        EXPECT_EQ(definitionsOf(*map), appFamily);
    }
    // Upper-case extensions are matched against the path's and fetched under
    // their own name.
    LangResourceDefMapPtr upper = new LangResourceDefMap();
    // Although the listing ignores case, the extension must equal the one in the path, so
    // "app.en.lrc" and "app.ge.lrc" are left out here.
    EXPECT_TRUE(reasonsOf(maker.makeAbsolute("m/app.LRC", upper)).empty());
    EXPECT_EQ(definitionsOf(*upper),
              (std::map<std::string, std::string>{{"en", root + "m/app.en.LRC"}}));

    LangResourceDefMapPtr none = new LangResourceDefMap();
    // Two different failures: the directory can be read but holds no file of the family, or the
    // directory itself can't be opened. The map stays empty in both.
    EXPECT_EQ(reasonsOf(maker.makeAbsolute("m/nothing.lrc", none)), Reasons({"100007/1"}));
    EXPECT_EQ(reasonsOf(maker.makeAbsolute("missing/app.lrc", none)), Reasons({"100006/1"}));
    EXPECT_EQ(none->map().count(), 0);
}

TEST(FileABSMakerScanTest, WithoutARootPathsAreUsedAsTheyAre) {
    ScratchDir dir;
    dir.write("app.en.lrc", "");
    FileABSMaker maker;
    LangResourceDefMapPtr map = new LangResourceDefMap();
    // With an empty root nothing is put in front of the path and its leading separator stays; only
    // the language is added to the name.
    EXPECT_TRUE(reasonsOf(maker.makeAbsolute(rs(dir / "app.lrc"), map)).empty());
    EXPECT_EQ(definitionsOf(*map),
              (std::map<std::string, std::string>{{"en", dir / "app.en.lrc"}}));
    // A bare name lists the empty directory name, which cannot be opened.
    EXPECT_EQ(reasonsOf(maker.makeAbsolute("app.lrc", map)), Reasons({"100006/1"}));
}

TEST(ABSMakerListTest, AsksEveryMakerInOrderAndJoinsTheirReasons) {
    ScratchDir dir;
    dir.write("app.en.lrc", "");
    ABSMakerList list;
    LangResourceDefMapPtr map = new LangResourceDefMap();
    // A list without makers is no error.
    EXPECT_TRUE(reasonsOf(list.makeAbsolute("app.lrc", map)).empty());
    EXPECT_TRUE(reasonsOf(list.addABSMaker(new FileABSMaker(rs(dir.path())))).empty());
    EXPECT_TRUE(reasonsOf(list.addABSMaker(new FileABSMaker(rs(dir.path())))).empty());
    EXPECT_EQ(list.count(), 2);
    // Both find "en": the second definition is refused, the first stays.
    EXPECT_EQ(reasonsOf(list.makeAbsolute("app.lrc", map)), Reasons({"100004/3"}));
    EXPECT_EQ(map->map().count(), 1);
    // A copy shares the makers.
    ABSMakerList copy(list);
    // The copy has its own list but points to the same maker objects, so a change to a maker shows
    // through both lists.
    EXPECT_EQ(copy.count(), 2);
    EXPECT_EQ(copy.makers()[1].value.get(), list.makers()[1].value.get());
    // A nil maker is skipped with a warning, and the next is still asked.
    ABSMakerList withNil;
    // addABSMaker takes the nil pointer; it is noticed only when the list is asked.
    withNil.addABSMaker(ABSMakerPtr());
    withNil.addABSMaker(new FileABSMaker(rs(dir.path())));
    LangResourceDefMapPtr other = new LangResourceDefMap();
    EXPECT_EQ(reasonsOf(withNil.makeAbsolute("app.lrc", other)), Reasons({"100008/2 w"}));
    EXPECT_EQ(other->map().count(), 1);
}

// The answer comes from comparing names with the paths already defined, so no files are created.
// Directory, family name and extension must all agree; "x.app" again stands for the family "app".
TEST(PathExistsTest, RecognisesThePathThatDefinedTheMap) {
    // Without a process-wide maker the root is empty.
    LangResourceDefMapPtr map = new LangResourceDefMap();
    EXPECT_FALSE(map->pathExists("/r/m/app.lrc"));
    map->addResDefinition("en", definition("/r/m/app.en.lrc"));
    map->addResDefinition("ge", definition("/r/m/app.ge.lrc"));
    EXPECT_TRUE(map->pathExists("/r/m/app.lrc"));
    EXPECT_TRUE(map->pathExists("/r/m/x.app.lrc"));
    EXPECT_FALSE(map->pathExists("/r/m/other.lrc"));
    EXPECT_FALSE(map->pathExists("/r/n/app.lrc"));
    EXPECT_FALSE(map->pathExists("/r/m/app.txt"));

    // pathExists takes its root from this process-wide maker: with "/r/" the path "m/app.lrc" is
    // compared as "/r/m/app.lrc".
    defaultFileABSMaker() = new FileABSMaker("/r/");
    EXPECT_TRUE(map->pathExists("m/app.lrc"));
    EXPECT_TRUE(map->pathExists("/m/app.lrc"));
    EXPECT_FALSE(map->pathExists("m/other.lrc"));
    EXPECT_FALSE(map->pathExists("n/app.lrc"));
    // Taken away again, as later tests in this process would otherwise get "/r/" as their root.
    defaultFileABSMaker() = FileABSMakerPtr();
}

}  // namespace
