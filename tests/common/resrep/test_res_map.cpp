// The resource file parser, the map lookup, the file fetcher and the cache.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <string>

#include "common/resrep/res_cache.h"
#include "common/resrep/res_map.h"
#include "res_test_support.h"

namespace {

typedef std::map<std::string, std::string> Entries;

// Gathers the entries in a std::map, so the comparison doesn't depend on the order in which the
// parser stored them.
Entries entriesOf(const ResourceMap& map) {
    Entries out;
    for (const auto& entry : map.entries()) out[str(entry.key)] = str(entry.value);
    return out;
}

// One text with all that parsing it must yield: the stored pairs and the reported reasons. An
// empty list of reasons means that the parse must succeed.
struct ParseCase {
    std::string text;
    Entries entries;
    Reasons reasons;
};

TEST(ResourceMapTest, ParsesBlocksAndReportsEveryFault) {
    // The length is passed because a std::string made from the literal alone would be empty.
    const std::string nul("\0", 1);
    const ParseCase cases[] = {
        {"no tag at all, only text\n", {}, {}},
        {"before <RES NAME=Title>Hello</ReS> between\n<res name=b>x</res> after",
         {{"Title", "Hello"}, {"b", "x"}},
         {}},
        {"<res  name=Title>Hello</res> <res name =a>b</res>", {}, {}},
        {"<res name=\"Title\">Hello</res>", {{"Title", "Hello"}}, {"100000/2:1", "100000/2:1"}},
        {"<res name=>x</res>", {{"", "x"}}, {}},
        {"<res name=a>\r\n\r\nHello\r\n</res>", {{"a", "Hello"}}, {}},
        {"<res name=a>Hello\n\n</res>", {{"a", "Hello\n"}}, {}},
        {"<res name=a>Hello\r\r</res>", {{"a", "Hello\r"}}, {}},
        {"<res name=a>Hello\n\r</res>", {{"a", "Hello\n"}}, {}},
        {"<res name=a>  Hello </res>", {{"a", "  Hello "}}, {}},
        {"<res name=a></res>", {{"a", ""}}, {}},
        {"<res name=a>\n</res>", {{"a", ""}}, {}},
        {"<res name=a>x<res name=b>y</res>", {{"a", "x<res name=b>y"}}, {}},
        {"<res name=a>" + nul + "\xe9\r\x01</res>", {{"a", nul + "\xe9\r\x01"}}, {}},
        // The identifier takes the ">" of the closing tag.
        {"<res name=ab</res>value</res>", {{"abres", "value"}}, {"100000/2:1", "100000/2:1"}},
        // An opening tag starting 16 bytes before the end is found, 15 not.
        {"x<res name=></res>", {{"", ""}}, {}},
        {"<res name=></re", {}, {}},
        {"<res name=a>b</r", {}, {"100000/3:1"}},
        {"<res name=a>\nno\nclosing tag", {}, {"100000/3:3"}},
        {"<res name=a>b</res>\n<res name=abcdef", {{"a", "b"}}, {"100000/1:2"}},
        {"<res name=abc  <res name=d>e</res>",
         {{"abcresnamed", "e"}},
         {"100000/2:1", "100000/2:1", "100000/2:1", "100000/2:1", "100000/2:1"}},
        {"x\n<res name=a b>v</res>", {{"ab", "v"}}, {"100000/2:2"}},
        {"<res name=a>\n\nv</res>\n<res name=c d>w</res>",
         {{"a", "v"}, {"cd", "w"}},
         {"100000/2:4"}},
        {"<res name=a>1</res>\n<res name=a>2</res>\n<res name=b>3</res>",
         {{"a", "1"}},
         {"100000/6:2"}},
    };
    // Each case gets a new map, as entries left by an earlier case would count as duplicates or
    // spoil the comparison.
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.text);
        ResourceMapPtr map = new ResourceMap();
        ErrorPrivate result = map->buildMap(new StringFetcher(c.text), "caller");
        EXPECT_EQ(entriesOf(*map), c.entries);
        EXPECT_EQ(reasonsOf(result), c.reasons);
        // The table holds no mere warnings, so here having a reason and being an error are the
        // same. Warnings come in the lookup and fetcher tests.
        EXPECT_EQ(result.error(), !c.reasons.empty());
    }
}

// The second argument of buildMap serves only to tell the reader of a message where the text came
// from; it comes back both in the quote and as the file of the reason.
TEST(ResourceMapTest, DuplicateNamesTheIdentifierAndTheCaller) {
    ResourceMapPtr map = new ResourceMap();
    ErrorPrivate result =
        map->buildMap(new StringFetcher("<res name=Id>1</res><res name=Id>2</res>"), "from here");
    // ASSERT rather than EXPECT, because the next line reads element 0.
    ASSERT_EQ(result.reasons().count(), 1);
    const UniversalErrorEntry& reason = result.reasons()[0];
    EXPECT_EQ(reason.quote(), RString("File: from here; identifier: Id"));
    EXPECT_EQ(reason.file(), RString("from here"));
    EXPECT_EQ(reason.type(), UniversalErrorEntry::ERROR);
}

TEST(ResourceMapTest, LookupIsExactAndWarnsOnAMissingName) {
    ResourceMapPtr map = new ResourceMap();
    ASSERT_FALSE(map->buildMap(new StringFetcher("<res name=Title>Hello</res>"), "").error());
    // A value left from before shows that the lookup replaces it: by the text when the name is
    // found, by the empty string when it is not.
    RString value = "old";
    EXPECT_TRUE(reasonsOf(map->getResource("Title", value)).empty());
    EXPECT_EQ(value, RString("Hello"));
    value = "old";
    ErrorPrivate missing = map->getResource("title", value);
    EXPECT_EQ(reasonsOf(missing), Reasons({"100000/5 w"}));
    // A missing name is a warning, marked "w" in the list of reasons, and leaves error() false. A
    // caller that tests error() alone doesn't notice it.
    EXPECT_FALSE(missing.error());
    EXPECT_EQ(value, RString());
}

// An error of the fetcher is handed on as the result and the map stays empty. A warning is handed
// on too, but doesn't stop the parse.
TEST(ResourceMapTest, AFailingFetcherStopsBeforeParsing) {
    ScratchDir dir;
    ResourceMapPtr map = new ResourceMap();
    ErrorPrivate result = map->buildMap(new FileFetcher(rs(dir / "missing.en.lrc")), "");
    EXPECT_EQ(reasonsOf(result), Reasons({"100001/1"}));
    EXPECT_EQ(map->entries().count(), 0);
    // A warning of the fetcher lets the (empty) text be parsed.
    result = map->buildMap(new FileFetcher(""), "");
    EXPECT_EQ(reasonsOf(result), Reasons({"100001/3 w"}));
    EXPECT_FALSE(result.error());
}

// A nil fetcher is a mistake of the caller and ends the process instead of giving a reason.
TEST(ResourceMapDeathTest, NilFetcher) {
    ResourceMapPtr map = new ResourceMap();
    EXPECT_DEATH(map->buildMap(FetcherPtr(), ""), "Fetcher not allocated!");
}

TEST(FileFetcherTest, ReadsBytesUnchangedOrFailsWithoutChangingTheBuffer) {
    ScratchDir dir;
    // Seven bytes with a NUL in the middle, a carriage return and bytes above 0x7f; the explicit
    // length keeps what follows the NUL.
    std::string bytes("a\r\n\0b\xff\x80", 7);
    dir.write("data", bytes);
    dir.write("empty", "");
    dir.mkdir("subdir");
    // A blocking open of a FIFO for reading waits for a writer, and there is none here, so this
    // case also shows that the fetcher returns at once with an error.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    struct Case {
        std::string path;
        std::string text;
        Reasons reasons;
    } cases[] = {
        {dir / "data", "kept" + bytes, {}},     {dir / "empty", "kept", {}},
        {"", "kept", {"100001/3 w"}},           {dir / "missing", "kept", {"100001/1"}},
        {dir / "subdir", "kept", {"100001/1"}}, {dir / "fifo", "kept", {"100001/1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The earlier content tells appending from replacing: a successful read gives "kept"
        // followed by the file's bytes, a failed one leaves "kept" alone.
        RString buff = "kept";
        FileFetcher fetcher(rs(c.path));
        EXPECT_EQ(reasonsOf(fetcher.read(buff)), c.reasons);
        EXPECT_EQ(str(buff), c.text);
    }
}

TEST(ResourceCacheTest, RegistersEachPathAndEachMapOnce) {
    ResourceCachePtr cache = new ResourceCache();
    ResourceMapPtr first = new ResourceMap();
    ResourceMapPtr second = new ResourceMap();
    // Set to a known map so that a failed lookup can be seen to leave it alone.
    ResourceMapPtr out = second;
    EXPECT_FALSE(cache->getResourceMap("/r/app.en.lrc", out));
    EXPECT_EQ(out.get(), second.get());

    EXPECT_TRUE(reasonsOf(cache->insertResourceMap("/r/app.en.lrc", first)).empty());
    // The same path again: no reason, the first map stays.
    EXPECT_TRUE(reasonsOf(cache->insertResourceMap("/r/app.en.lrc", second)).empty());
    EXPECT_TRUE(cache->getResourceMap("/r/app.en.lrc", out));
    EXPECT_EQ(out.get(), first.get());
    // findPath is the reverse lookup, from map to path, and likewise leaves its output alone on a
    // miss.
    RString path = "unchanged";
    EXPECT_FALSE(cache->findPath(second.get(), path));
    EXPECT_EQ(path, RString("unchanged"));
    EXPECT_TRUE(cache->findPath(first.get(), path));
    EXPECT_EQ(path, RString("/r/app.en.lrc"));

    // The same map under a second path is refused; the first stays intact.
    EXPECT_EQ(reasonsOf(cache->insertResourceMap("/r/other.en.lrc", first)), Reasons({"100002/1"}));
    EXPECT_FALSE(cache->getResourceMap("/r/other.en.lrc", out));
    EXPECT_TRUE(cache->findPath(first.get(), path));
    EXPECT_EQ(path, RString("/r/app.en.lrc"));

    // Paths are compared as they are.
    for (const char* other : {"/R/app.en.lrc", "./r/app.en.lrc", "/r/app.EN.lrc"})
        EXPECT_FALSE(cache->getResourceMap(other, out)) << other;
}

// EXPECT_DEATH runs its statement in a child process, so registering the first cache there leaves
// this process without one.
TEST(ResourceCacheDeathTest, TheSingletonIsRegisteredOnce) {
    EXPECT_DEATH(ResourceCache::instance(), "No instance of ResourceCache allocated");
    EXPECT_DEATH(
        {
            ResourceCache a;
            ResourceCache b;
            ResourceCache::instance(&a);
            ResourceCache::instance(&b);
        },
        "Instance of ResourceCache already allocated");
}

}  // namespace
