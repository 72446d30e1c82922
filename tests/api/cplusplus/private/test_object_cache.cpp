// The object cache of a native connection: selector coverage, the keys an
// object is found by (GOid text, names, id) and what replacing and removing
// an object takes with it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/cplusplus/private/object_cache.h"
#include "support/bytes.h"

namespace {

// Names may be given in any order, since each goes through insert of a sorted array. An empty
// brace list gives the empty selector, which asks for no extra attribute and so is covered by
// whatever selector an object was cached with.
SortedArray<RString> selector(std::vector<const char*> names) {
    SortedArray<RString> out;
    for (const char* name : names) out.insert(RString(name));
    return out;
}

QD_Private_Object object(const char* record) {
    return QD_Private_Object(RString(record), true);
}

// The result of value() is not looked at, so an object without a Name shows up as a text mismatch
// in the caller's comparison and not as a failure of its own.
std::string nameOf(const QD_Private_Object& object) {
    RString value;
    object.value(RString("Name"), value);
    return str(value);
}

// The id the cache answers for a text key with an empty selector, or 0.
uint32_t lookup(const QD_Private_API_Cache& cache, const char* text) {
    ObjectID id;
    QD_Private_Object found;
    // 0 doubles as the answer for a miss, so objects in these tests need ids other than 0. The id
    // comes from the cache's out parameter and is read only after a hit.
    return cache.element(RString(text), selector({}), id, found) ? id.id() : 0;
}

// The object is cached with QD_EffectiveAccess alone. Requests for QD_RealParentCount and
// QD_RealChildrenCount still hit, while QD_UserLock misses, and one uncovered name spoils a
// request whose other name is covered.
TEST(ObjectCache, SelectorCoverage) {
    QD_Private_API_Cache cache;
    cache.insert(ObjectID(0x101), object("Name=a\nQD_EffectiveAccess=rw\n"),
                 selector({"QD_EffectiveAccess"}));
    const struct {
        std::vector<const char*> requested;
        bool hit;
    } cases[] = {
        {{}, true},
        {{"QD_EffectiveAccess"}, true},
        {{"QD_EffectiveAccess", "QD_RealParentCount"}, true},
        {{"QD_RealChildrenCount", "QD_RealParentCount"}, true},
        {{"QD_UserLock"}, false},
        {{"QD_EffectiveAccess", "QD_UserLock"}, false},
    };
    for (const auto& c : cases) {
        // A fresh object for each case keeps the name check below honest: a value left over from
        // the previous case would otherwise hide a lookup that filled in nothing.
        QD_Private_Object found;
        EXPECT_EQ(cache.element_id(ObjectID(0x101), selector(c.requested), found), c.hit)
            << c.requested.size() << " names";
        EXPECT_EQ(cache.contains(ObjectID(0x101), selector(c.requested)), c.hit);
        // Callers must therefore go by the return value. A filled object does not prove that the
        // requested attributes are covered.
        EXPECT_EQ(nameOf(found), "a") << "the cached object is handed out even on a miss";
    }
    // An id that was never inserted misses even with the empty selector, so here the miss comes
    // from the id and not from coverage.
    QD_Private_Object found;
    EXPECT_FALSE(cache.element_id(ObjectID(0x102), selector({}), found));
}

TEST(ObjectCache, KeysByGlobalIdNameAndKind) {
    QD_Private_API_Cache cache;
    // The record carries two Name lines, and each becomes a key of its own: both "plain" and
    // "other" lead to 0x101.
    cache.insert(ObjectID(0x101), object("Name=plain\nName=other\nGOid=0x7f000001 0x00000101\n"),
                 selector({}));
    cache.insert(ObjectID(0x102),
                 object("Name=standin\nGOid=0x7f000001 0x00000102\n"
                        "RemoteID=0x0a000001 0x00000005\n"),
                 selector({}));
    cache.insert(ObjectID(0x103), object("Name=server\nServ=x\nGOid=0x7f000001 0x00000103\n"),
                 selector({}));
    const struct {
        const char* text;
        uint32_t id;
    } cases[] = {
        {"plain", 0x101},
        {"other", 0x101},
        {"0x7f000001 0x00000101", 0x101},
        {"0x7f000001_0x00000101", 0x101},  // blank and '_' are one key
        {"standin", 0x102},
        {"0x7f000001_0x00000102", 0},  // a remote stand-in is not found by its GOid
        {"server", 0},                 // an object with Serv is not found by name
        {"0x7f000001 0x00000103", 0x103},
        {"PLAIN", 0},  // keys compare byte by byte
    };
    for (const auto& c : cases) EXPECT_EQ(lookup(cache, c.text), c.id) << c.text;
    QD_Private_Object found;
    // Both objects have a text key that answers 0 in the table above. Finding them by id shows
    // that they were cached and that only the key was withheld.
    EXPECT_TRUE(cache.element_id(ObjectID(0x102), selector({}), found));
    EXPECT_TRUE(cache.element_id(ObjectID(0x103), selector({}), found));
}

// Inserting under an id that is already cached replaces the entry as a whole: the old names stop
// matching, and the new selector takes the place of the old one without being merged with it.
TEST(ObjectCache, ReinsertReplacesObjectKeysAndSelector) {
    QD_Private_API_Cache cache;
    cache.insert(ObjectID(0x101), object("Name=old\nGOid=0x7f000001 0x00000101\n"),
                 selector({"QD_UserLock"}));
    cache.insert(ObjectID(0x101), object("Name=new\nGOid=0x7f000001 0x00000101\n"), selector({}));
    EXPECT_EQ(lookup(cache, "old"), 0u);
    EXPECT_EQ(lookup(cache, "new"), 0x101u);
    QD_Private_Object found;
    // The first insert covered QD_UserLock and the second, with an empty selector, does not, so
    // the request has to miss. The object handed out is already the new one.
    EXPECT_FALSE(cache.element_id(ObjectID(0x101), selector({"QD_UserLock"}), found));
    EXPECT_EQ(nameOf(found), "new");
    // Without a GOid the id's old entry must still go, names included.
    cache.insert(ObjectID(0x105), object("Name=first\n"), selector({}));
    cache.insert(ObjectID(0x105), object("Name=second\n"), selector({}));
    EXPECT_EQ(lookup(cache, "first"), 0u);
    EXPECT_EQ(lookup(cache, "second"), 0x105u);
    // Four inserts under two ids leave two entries, 0x101 and 0x105. The count goes by objects,
    // not by inserts or keys.
    EXPECT_EQ(cache.count(), 2);
}

// Two objects may carry the same name, but the name leads to one of them, the one inserted first.
// The order of the inserts and removals below matters for that reason.
TEST(ObjectCache, SharedNameFindsFirstUntilItGoes) {
    QD_Private_API_Cache cache;
    cache.insert(ObjectID(0x101), object("Name=twin\n"), selector({}));
    cache.insert(ObjectID(0x102), object("Name=twin\n"), selector({}));
    EXPECT_EQ(lookup(cache, "twin"), 0x101u);
    // Removing the second leaves the first's name entry alone.
    cache.remove_id(ObjectID(0x102));
    EXPECT_EQ(lookup(cache, "twin"), 0x101u);
    cache.insert(ObjectID(0x102), object("Name=twin\n"), selector({}));
    // Removal by text takes out the object the key leads to, here 0x101, together with its id
    // entry.
    cache.remove(RString("twin"));
    // The name is not handed on: 0x102 still carries "twin" and stays reachable by id, yet the
    // text lookup finds nothing.
    EXPECT_EQ(lookup(cache, "twin"), 0u);
    QD_Private_Object found;
    EXPECT_FALSE(cache.element_id(ObjectID(0x101), selector({}), found));
    EXPECT_TRUE(cache.element_id(ObjectID(0x102), selector({}), found));
}

// The count, the name key, the GOid key and the id are checked separately, because an entry left
// behind in one of them would not show through the others.
TEST(ObjectCache, ClearEmptiesEverything) {
    QD_Private_API_Cache cache;
    cache.insert(ObjectID(0x101), object("Name=a\nGOid=0x7f000001 0x00000101\n"), selector({}));
    cache.clear();
    EXPECT_EQ(cache.count(), 0);
    EXPECT_EQ(lookup(cache, "a"), 0u);
    EXPECT_EQ(lookup(cache, "0x7f000001_0x00000101"), 0u);
    QD_Private_Object found;
    EXPECT_FALSE(cache.element_id(ObjectID(0x101), selector({}), found));
}

}  // namespace
