// Name resolution and object retrieval over the native stub against the
// loopback test server's pool fixture: names, the root, global ids,
// version selectors, unreachable servers, object lists at the three
// protocol generations, statistics, server lists and the object cache.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "api/cplusplus/private/get_object.h"
#include "api/cplusplus/private/server_private.h"
#include "common/communication/nativetestenv.h"
#include "support/bytes.h"
#include "support/peerprocess.h"

namespace {

// Turns a list of attribute names into the selector argument of the retrieval calls. An empty list
// is accepted too: tests pass it when they look just at attributes such as Name or ObjectID, which
// come back without being selected.
SortedArray<RString> selector(std::vector<const char*> names) {
    SortedArray<RString> out;
    for (const char* name : names) out.insert(RString(name));
    return out;
}

// "source:code:quote" per reason, joined by blanks.
std::string reasons(const ErrorPrivate& error) {
    // An error without entries yields "", which the tables use to mean success. An entry with an
    // empty quote loses its third part, so source 1 with code 8 reads "1:8", while an unknown name
    // reads "50001:2:nothing".
    std::string out;
    for (const UniversalErrorEntry& entry : error.reasons()) {
        if (!out.empty()) out += " ";
        out += std::to_string(entry.source()) + ":" + std::to_string(entry.code());
        if (!entry.quote().isEmpty()) out += ":" + str(entry.quote());
    }
    return out;
}

// The result of object.value is ignored, so an attribute that is absent and one that is empty both
// read as "". A test that expects "" cannot tell the two apart.
std::string value(const QD_Private_Object& object, const char* name) {
    RString text;
    object.value(RString(name), text);
    return str(text);
}

std::string value(const RString& record, const char* name) {
    return value(QD_Private_Object(record, true), name);
}

// One test server and one connection per set of server options.
class Servers {
  public:
    // Joins the options in order, with a blank after each, into a key and starts a server and a
    // connection the first time that key is seen. Later calls with equal options get the same pair
    // back, so state such as the request log carries over from one table row to the next.
    QD_Server& connection(const std::vector<std::string>& extra) {
        std::string key;
        for (const std::string& option : extra) key += option + " ";
        auto found = entries_.find(key);
        if (found != entries_.end()) return *found->second.server;
        std::vector<std::string> options = {"native", "--pool"};
        options.insert(options.end(), extra.begin(), extra.end());
        // The entry is stored before the server is started, so one that fails to start stays under
        // its key and is not started again by the next call.
        Entry& entry = entries_[key];
        entry.peer = std::make_unique<TestServer>(options);
        // EXPECT and not ASSERT: the ASSERT macros leave with a plain return, which does not
        // compile in a function that returns a reference.
        EXPECT_TRUE(entry.peer->ok());
        entry.server = std::make_unique<QD_Server>("127.0.0.1", entry.peer->port());
        EXPECT_FALSE(entry.server->error_.error()) << reasons(entry.server->error_);
        return *entry.server;
    }
    // Calling connection first makes sure the entry exists. Without it, operator[] would add an
    // entry with a null peer for new options, and the dereference below would be undefined. The
    // key has to be built exactly as connection builds it.
    TestServer& peer(const std::vector<std::string>& extra) {
        connection(extra);
        std::string key;
        for (const std::string& option : extra) key += option + " ";
        return *entries_[key].peer;
    }

  private:
    // Members are destroyed in reverse order of declaration, so the connection goes before the
    // test server it talks to. Keep peer ahead of server.
    struct Entry {
        std::unique_ptr<TestServer> peer;
        std::unique_ptr<QD_Server> server;
    };
    // Adding to a std::map leaves its other nodes in place, and both objects sit behind a
    // unique_ptr. References returned earlier therefore stay valid while further servers are
    // started, which tests holding two connections rely on.
    std::map<std::string, Entry> entries_;
};

// The message types a connection sent, after a "dcstat" command as a
// barrier: what is not in the log then was never sent.
std::vector<int> typesSent(QD_Server& server, TestServer& peer) {
    RString reply;
    server.stub_->command("dcstat", reply);
    std::vector<int> types;
    // The log is polled because the barrier may not have been written yet. Each round rereads it
    // from the start, hence the clear, for at most 200 rounds of 10 ms, about two seconds. If the
    // barrier does not show up, the last reading is returned and no failure is recorded here.
    for (int attempt = 0; attempt < 200; ++attempt) {
        types.clear();
        bool barrier = false;
        for (const std::string& line : peer.events("request", 0)) {
            types.push_back(std::stoi(TestServer::field(line, "type")));
            // Assigned for every line, so the last line alone decides: a 26 left by an earlier
            // call does not count once other requests have followed it. The barrier stays in the
            // result, so a caller comparing lengths has to count one extra entry for each call.
            barrier = types.back() == 26;
        }
        if (barrier) break;
        usleep(10000);
    }
    return types;
}

// The framework builds a new fixture object for each test, so servers, request logs and object
// caches are shared among the rows of one test but not between tests. env_ is declared first and
// therefore outlives servers_.
class GetObjectTest : public ::testing::Test {
  protected:
    NativeTestEnv env_;
    Servers servers_;
};

// The accepted form is exactly 21 characters: "0x", eight hex digits, a blank or an underscore,
// "0x", eight hex digits. The digits may be in either case, the x may not, and a trailing blank is
// already too much.
TEST(GlobalIdText, Table) {
    const struct {
        const char* text;
        bool ok;
        uint32_t high, low;
    } cases[] = {
        {"0x0a000001 0x00000005", true, 0x0a000001, 5},
        {"0x0a000001_0x00000005", true, 0x0a000001, 5},
        {"0xABCDEF09_0xabcdef09", true, 0xabcdef09, 0xabcdef09},
        {"0x00000000_0xffffffff", true, 0, 0xffffffff},
        {"0X0a000001_0x00000005", false, 0, 0},  // upper-case X
        {"0x0a000001_0X00000005", false, 0, 0},
        {"0x0a000001  0x00000005", false, 0, 0},  // 22 characters
        {"0x0a00001_0x00000005", false, 0, 0},    // seven digits
        {"0x0a000001-0x00000005", false, 0, 0},
        {"0x0a00000g_0x00000005", false, 0, 0},
        {"0x0a000001_0x0000000G", false, 0, 0},
        {"0x0a000001_0x00000005 ", false, 0, 0},
        {"0x0a000001", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const auto& c : cases) {
        // Both outputs start at 7, a value no row expects, so the checks below also show that a
        // refused text leaves them untouched.
        uint32_t high = 7;
        uint32_t low = 7;
        EXPECT_EQ(parse_global_id(c.text, high, low), c.ok) << c.text;
        EXPECT_EQ(high, c.ok ? c.high : 7u) << c.text;
        EXPECT_EQ(low, c.ok ? c.low : 7u) << c.text;
    }
    uint32_t high = 0;
    uint32_t low = 0;
    // A null pointer is refused like a malformed text and is not dereferenced.
    EXPECT_FALSE(parse_global_id(nullptr, high, low));
}

// Base ten matters for leading zeros: "1.08" gives 1 and 8, and "010.010" gives 10 and 10, where
// octal reading would give 8 and 8. "0x10" stops at the x and gives 0. An empty first part is
// skipped, so ".5" is 5 and 0, and a third part is dropped.
TEST(VersionText, ReadInBaseTen) {
    const struct {
        const char* text;
        int major, minor;
    } cases[] = {
        {"3.2", 3, 2},  {"3", 3, 0},   {"1.2.3", 1, 2}, {"1.08", 1, 8}, {"010.010", 10, 10},
        {"0x10", 0, 0}, {"abc", 0, 0}, {"", 0, 0},      {".5", 5, 0},   {"2.", 2, 0},
    };
    for (const auto& c : cases) {
        // Starting from -1 shows that both numbers are written for every text, including the empty
        // one, which has to give 0 and 0.
        int major = -1;
        int minor = -1;
        split_version(RString(c.text), major, minor);
        EXPECT_EQ(major, c.major) << c.text;
        EXPECT_EQ(minor, c.minor) << c.text;
    }
}

// Names match in either case, so "a" and "A" both give 0x101. Text that is nearly a global id ends
// in the same 50001:2 as an unknown name. An option such as "9=23" makes requests of type 9 fail
// with code 23: with it the plain name "a" reports "1:23", while the lookup through a global id
// reports its own 50001:91.
TEST_F(GetObjectTest, NameResolutionTable) {
    const std::string noObject = "50001:2:";
    const struct {
        std::vector<std::string> options;
        const char* text;
        const char* version;
        // Compared for successful rows and for rows that name QD_NO_OBJECT_ID. The 0 in the other
        // failing rows is a filler.
        uint32_t id;        // expected on success
        std::string error;  // expected reasons, "" for success
    } cases[] = {
        {{}, "", "", 0x100, ""},
        {{}, "a", "", 0x101, ""},
        {{}, "A", "", 0x101, ""},
        {{}, "SUB", "", 0x102, ""},
        {{}, "nothing", "", 0, noObject + "nothing"},
        {{}, "0x00000001 0x00000002", "", 0x101, ""},
        {{}, "0x00000001_0x00000002", "", 0x101, ""},
        {{}, "0xABCDEF01_0x00000002", "", 0x104, ""},
        {{}, "0xabcdef01 0x00000002", "", 0x104, ""},
        {{}, "0X00000001_0x00000002", "", 0, noObject + "0X00000001_0x00000002"},
        {{}, "0x00000001__0x00000002", "", 0, noObject + "0x00000001__0x00000002"},
        {{}, "0x0000001_0x00000002", "", 0, noObject + "0x0000001_0x00000002"},
        {{}, "0xnothing", "", 0, noObject + "0xnothing"},
        {{}, "remote-ok", "", 0x500, ""},
        {{}, "remote-down", "", QD_NO_OBJECT_ID, "50001:87:alpha"},
        {{}, "0x0a000001_0x00000001", "", QD_NO_OBJECT_ID, "50001:87:alpha"},
        {{}, "0x0a000002_0x00000001", "", QD_NO_OBJECT_ID, "50001:88:10.0.0.2"},
        {{}, "0x0a000003_0x00000001", "", QD_NO_OBJECT_ID, "50001:89:gamma"},
        {{}, "0x0a000004_0x00000001", "", QD_NO_OBJECT_ID, "50001:90:10.0.0.4"},
        {{}, "0x0a000005_0x00000001", "", QD_NO_OBJECT_ID, "50001:92"},
        {{}, "0x0a000006_0x00000001", "", QD_NO_OBJECT_ID, "50001:92:10.0.0.6"},
        {{}, "0x0a000008_0x00000001", "", QD_NO_OBJECT_ID, "50001:87:10.0.0.8 50001:89:10.0.0.8"},
        // The server is up and in the pool: the failed mapping still fails.
        {{}, "0x0a000007_0x00000001", "", QD_NO_OBJECT_ID, "1:8"},
        {{"--type-error", "9=23"}, "0x0a000001_0x00000001", "", QD_NO_OBJECT_ID, "50001:91"},
        {{"--type-error", "79=8"}, "0x0a000001_0x00000001", "", QD_NO_OBJECT_ID, "50001:93"},
        {{"--type-error", "9=23"}, "a", "", 0, "1:23"},
        // The record of an object found by name cannot be read.
        {{"--type-error", "7=8"}, "a", "1.1", 0, "1:8"},
        {{}, "a", "1.1", 0x302, ""},
        {{}, "a", "1", 0x301, ""},
        {{}, "a", "1.08", 0x303, ""},
        {{}, "a", "9.9", 0, "1:8"},
        {{}, "a", "QD_VERSION_COMMITTED", 0x302, ""},
        {{}, "a", "QD_VERSION_ACTUAL", 0x302, ""},
        {{}, "a", "QD_VERSION_EXPERIMENTAL", 0, "1:8"},
        {{}, "a", "QD_VERSION_CURRENT", 0x302, ""},
        {{}, "0x00000001_0x00000002", "1.0", 0x301, ""},
        {{}, "c", "QD_VERSION_CURRENT", 0, "1:8"},
        {{"--type-error", "57=44"}, "c", "QD_VERSION_CURRENT", 0x104, ""},
        {{"--type-error", "57=44"}, "c", "QD_VERSION_ACTUAL", 0, "1:44"},
        {{"--version", "717"}, "c", "QD_VERSION_CURRENT", 0x104, ""},
        {{"--version", "717"}, "c", "QD_VERSION_COMMITTED", 0, "1:37"},
    };
    for (const auto& c : cases) {
        QD_Server& server = servers_.connection(c.options);
        // No row expects this value, so wherever the id is compared, the call must have written
        // it.
        ObjectID id(0x12345);
        const ErrorPrivate error = get_objectid(*server.stub_, c.text, id, c.version);
        EXPECT_EQ(reasons(error), c.error) << c.text << " " << c.version;
        EXPECT_EQ(error.error(), !c.error.empty()) << c.text;
        if (c.error.empty() || c.id == QD_NO_OBJECT_ID) {
            EXPECT_EQ(id.id(), c.id) << c.text;
        }
    }
}

TEST_F(GetObjectTest, QueryOperatorsInANameAreRefusedUnsent) {
    QD_Server& server = servers_.connection({});
    TestServer& peer = servers_.peer({});
    // Each name contains "&&", "||" or "&!" and is refused with code 94 and the whole name as the
    // quote, even when the operator is the entire name.
    for (const char* name : {"a&&b", "x||y", "x&!y", "&&"}) {
        ObjectID id;
        EXPECT_EQ(reasons(get_objectid(*server.stub_, name, id)), std::string("50001:94:") + name);
    }
    // A lone '&' or '|' is an ordinary character of a name.
    ObjectID id;
    EXPECT_EQ(reasons(get_objectid(*server.stub_, "a&b|c", id)), "50001:2:a&b|c");
    std::vector<std::string> queries;
    const std::vector<int> types = typesSent(server, peer);
    int queriesSent = 0;
    // Type 9 is the query by name. The four refused names must add nothing to the count and the
    // plain one adds 1.
    for (int type : types) queriesSent += type == 9;
    EXPECT_EQ(queriesSent, 1) << "only the plain name was asked for";
}

// Effective access arrives in different ways. At 729 it takes three further requests of type 49
// for the three ids. At 735 it stays empty. At 752 the list request brings it along, asked for by
// bit 2 of the flag word: the caller's 4 plus 2 gives the logged 6.
TEST_F(GetObjectTest, ObjectListsAtEachProtocolGeneration) {
    const struct {
        const char* version;
        int type;          // the list request
        std::string flag;  // its flag word as logged
        // Whether QD_EffectiveAccess has a value in the result, by whichever request it was
        // obtained.
        bool accessFromServer;
        int statsRequests;
    } cases[] = {
        // The caller's flag 4 passes through; 729 sends the flag word 0.
        {"729", 11, "0", true, 3},
        {"735", 80, "4", false, 0},
        {"752", 80, "6", true, 0},
    };
    for (const auto& c : cases) {
        const std::vector<std::string> options = {"--version", c.version};
        QD_Server& server = servers_.connection(options);
        TestServer& peer = servers_.peer(options);
        ObjIdArray ids;
        for (uint32_t id : {0x101u, 0x102u, 0x104u}) ids.insert(ObjectID(id));
        QD_Private_ObjectField objects;
        const ErrorPrivate error =
            get_objects(server, ids, RString(), selector({"QD_EffectiveAccess"}), objects, 4);
        ASSERT_FALSE(error.error()) << c.version << " " << reasons(error);
        ASSERT_EQ(objects.objects.count(), 3) << c.version;
        // Without an object query the id list keeps its length. The next test shows the opposite
        // case.
        ASSERT_EQ(ids.count(), 3);
        EXPECT_EQ(value(objects.objects[0], "Name"), "a");
        EXPECT_EQ(value(objects.objects[0], "QD_EffectiveAccess"), c.accessFromServer ? "rw" : "")
            << c.version;
        EXPECT_EQ(value(objects.objects[0], "QD_UserLock"), "") << "not in the selector";
        EXPECT_EQ(value(objects.objects[1], "QD_EffectiveAccess"), "") << "0x102 has none";
        const std::vector<int> types = typesSent(server, peer);
        int lists = 0;
        int stats = 0;
        for (int type : types) {
            lists += type == c.type;
            stats += type == 49;
        }
        EXPECT_EQ(lists, 1) << c.version;
        EXPECT_EQ(stats, c.statsRequests) << c.version;
        // Read after typesSent, whose barrier makes sure that the list request has already reached
        // the log.
        const std::vector<std::string> logged = peer.events("objects", 1);
        ASSERT_FALSE(logged.empty());
        EXPECT_EQ(TestServer::field(logged.back(), "flag"), c.flag) << c.version;
    }
}

// The query removes 0x102 from the caller's own id list, so that ids[i] and objects[i] still
// belong together afterwards. A caller that needs the full list has to keep a copy.
TEST_F(GetObjectTest, ObjectQueryShrinksTheIdList) {
    QD_Server& server = servers_.connection({});
    ObjIdArray ids;
    for (uint32_t id : {0x101u, 0x102u, 0x104u}) ids.insert(ObjectID(id));
    QD_Private_ObjectField objects;
    ASSERT_FALSE(get_objects(server, ids, RString("Author=alice"), selector({}), objects).error());
    ASSERT_EQ(ids.count(), 2);
    EXPECT_EQ(ids[0].id(), 0x101u);
    EXPECT_EQ(ids[1].id(), 0x104u);
    ASSERT_EQ(objects.objects.count(), 2);
    EXPECT_EQ(value(objects.objects[0], "Name"), "a");
    EXPECT_EQ(value(objects.objects[1], "Name"), "c");

    // An empty id list is a success, and the two objects left from the call above are cleared from
    // the result.
    ObjIdArray none;
    EXPECT_FALSE(get_objects(server, none, RString(), selector({}), objects).error());
    EXPECT_EQ(objects.objects.count(), 0);
}

TEST_F(GetObjectTest, StatisticsCountParentsAndChildren) {
    QD_Server& server = servers_.connection({});
    const SortedArray<RString> both = selector({"QD_RealParentCount", "QD_RealChildrenCount"});
    ObjIdArray ids;
    ids.insert(ObjectID(0x103));  // a collection in the root, holding two
    ids.insert(ObjectID(0x104));  // a document in 0x103 and in the null collection
    QD_Private_ObjectField objects;
    ASSERT_FALSE(get_objects(server, ids, RString(), both, objects).error());
    ASSERT_EQ(objects.objects.count(), 2);
    EXPECT_EQ(value(objects.objects[0], "QD_RealParentCount"), "1");
    EXPECT_EQ(value(objects.objects[0], "QD_RealChildrenCount"), "2");
    EXPECT_EQ(value(objects.objects[1], "QD_RealParentCount"), "1") << "the null parent counts not";
    EXPECT_EQ(value(objects.objects[1], "QD_RealChildrenCount"), "");

    RString record;
    ASSERT_FALSE(get_object(server, ObjectID(0x104), both, record).error());
    EXPECT_EQ(value(record, "QD_RealParentCount"), "1");
    EXPECT_EQ(value(record, "QD_RealChildrenCount"), "");
    // The root has no parent, which is reported as a real "0". For a document the children count
    // is missing altogether.
    ASSERT_FALSE(get_object(server, RString("Root"), both, record).error());
    EXPECT_EQ(value(record, "QD_RealParentCount"), "0");
    EXPECT_EQ(value(record, "QD_RealChildrenCount"), "3");
    EXPECT_EQ(value(record, "ObjectID"), "0x00000100");

    // A failing statistics request fails the list, keeping every object.
    QD_Server& failing = servers_.connection({"--type-error", "4=8"});
    // Works on a copy, because get_objects may shrink the list it is given.
    ObjIdArray again = ids;
    EXPECT_EQ(reasons(get_objects(failing, again, RString(), both, objects)), "1:8");
    EXPECT_EQ(objects.objects.count(), 2);
    // The same result object held "1" here after the first call, so "" shows that the list was
    // built anew and its counts were not filled in.
    EXPECT_EQ(value(objects.objects[0], "QD_RealParentCount"), "");
}

TEST_F(GetObjectTest, ObjectsByIdAndByNameWithVersion) {
    const struct {
        const char* version;
        uint32_t flags;  // of the retrieve request, when the server has it
    } cases[] = {{"735", 0}, {"752", 2}};
    for (const auto& c : cases) {
        const std::vector<std::string> options = {"--version", c.version};
        QD_Server& server = servers_.connection(options);
        RString record;
        ASSERT_FALSE(
            get_object(server, ObjectID(0x101), selector({"QD_UserLock"}), record).error());
        EXPECT_EQ(value(record, "QD_UserLock"), "none") << c.version;
        EXPECT_EQ(value(record, "Name"), "a");
        // An unknown id is reported with the server's code 8, but an unknown name is reported by
        // the name lookup as 50001:2 with the name quoted.
        EXPECT_EQ(reasons(get_object(server, ObjectID(0x999), selector({}), record)), "1:8");
        ASSERT_FALSE(get_object(server, RString("c"), selector({}), record).error());
        EXPECT_EQ(value(record, "ObjectID"), "0x00000104");
        EXPECT_EQ(reasons(get_object(server, RString("nothing"), selector({}), record)),
                  "50001:2:nothing");
        // A 0 in the table means that no retrieve request is looked for. At 752 the first one
        // logged is the fetch of 0x101 by id, and it must carry flags 2.
        if (c.flags != 0) {
            const std::vector<std::string> retrieves = servers_.peer(options).events("retrieve", 1);
            ASSERT_FALSE(retrieves.empty());
            EXPECT_EQ(TestServer::field(retrieves.front(), "flags"), std::to_string(c.flags));
        }
    }
    QD_Server& server = servers_.connection({});
    RString record;
    // The name gives the object and the version then selects 0x302, the same id the resolution
    // table expects for "a" with "1.1".
    ASSERT_FALSE(get_object(server, RString("a"), selector({}), record, RString("1.1")).error());
    EXPECT_EQ(value(record, "QD_Version"), "1.1");
    EXPECT_EQ(value(record, "ObjectID"), "0x00000302");
}

TEST_F(GetObjectTest, ServerList) {
    QD_Server& server = servers_.connection({});
    QD_Private_ObjectField objects;
    ASSERT_FALSE(get_servers(*server.stub_, selector({}), objects).error());
    ASSERT_EQ(objects.objects.count(), 2);
    EXPECT_EQ(value(objects.objects[0], "Name"), "alpha");
    EXPECT_EQ(value(objects.objects[1], "Host"), "10.0.0.2");
    // At 749 the request fails with code 37, and the two servers from the call before must be gone
    // from the result.
    QD_Server& old = servers_.connection({"--version", "749"});
    EXPECT_EQ(reasons(get_servers(*old.stub_, selector({}), objects)), "1:37");
    EXPECT_EQ(objects.objects.count(), 0);
}

TEST_F(GetObjectTest, CacheAnswersOnlyWhenSwitchedOn) {
    QD_Server& server = servers_.connection({});
    TestServer& peer = servers_.peer({});
    EXPECT_FALSE(server.cacheEnabled_);
    RString record;
    ASSERT_FALSE(get_object(server, RString("a"), selector({}), record).error());
    EXPECT_EQ(server.cache_->count(), 0) << "switched off: nothing is entered";

    server.cacheEnabled_ = true;
    // This first call with the cache on has to go to the server, as nothing was entered while it
    // was off. It stores the record under a selector with QD_EffectiveAccess, which covers the
    // empty selectors used next.
    ASSERT_FALSE(
        get_object(server, RString("a"), selector({"QD_EffectiveAccess"}), record).error());
    // The count includes the barrier of this very call, so the next reading is larger by exactly
    // one if nothing else was sent.
    const size_t before = typesSent(server, peer).size();
    // By name, by global id text and by id, with a selector it covers: no
    // request; the statistics are still asked for.
    RString again;
    ASSERT_FALSE(get_object(server, RString("a"), selector({}), again).error());
    EXPECT_EQ(again, record);
    ASSERT_FALSE(get_object(server, RString("0x7f000001_0x00000101"), selector({}), again).error());
    EXPECT_EQ(again, record);
    ObjIdArray ids;
    ids.insert(ObjectID(0x101));
    QD_Private_ObjectField objects;
    ASSERT_FALSE(get_objects(server, ids, RString(), selector({}), objects).error());
    EXPECT_EQ(objects.objects.count(), 1);
    EXPECT_EQ(typesSent(server, peer).size(), before + 1) << "only the barrier";
    // The record is cached but its counts are not served from there: this call costs two requests,
    // and the count must still be right.
    ASSERT_FALSE(get_object(server, RString("a"), selector({"QD_RealParentCount"}), again).error());
    EXPECT_EQ(value(again, "QD_RealParentCount"), "1");
    // A wider selector goes to the server.
    ASSERT_FALSE(get_object(server, RString("a"), selector({"QD_UserLock"}), again).error());
    EXPECT_EQ(value(again, "QD_UserLock"), "none");
    const std::vector<int> types = typesSent(server, peer);
    // The earlier barrier; statistics: the record again and the parents;
    // the wider selector: the query, the record by name and the retrieve;
    // the barrier.
    EXPECT_EQ(types.size(), before + 1 + 2 + 3 + 1);
    server.cache_->clear();
    EXPECT_EQ(server.cache_->count(), 0);
}

}  // namespace
