// The native stub's object, query, write, version, configuration, progress
// and service requests against the loopback test server, in text, binary
// and binary byte-swapped mode: round trips, golden request bodies, version
// gates that send nothing, and the splitting of list replies.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/communication/nativepeer.h"
#include "common/communication/nativetestenv.h"
#include "common/communication/oderror.h"
#include "common/communication/odstub.h"
#include "common/fulltext/common/ftdoclist.h"
#include "common/utils/environ.h"
#include "support/peerprocess.h"

namespace {

// One wire format a test runs in. The options go to the server's command line, binary also goes to
// the stub's constructor, and both flags shape the expected bodies, so the three must describe the
// same format or every golden comparison fails.
struct Mode {
    const char* name;
    std::vector<std::string> options;
    bool binary;
    bool bigEndian;
};

// Each row runs the whole parameterized suite once. The order given to the server and bigEndian
// must agree: "--order B" goes with true, so that body() writes its numbers in the order the
// frames travel in.
const Mode MODES[] = {
    {"text", {"--mode", "F"}, false, false},
    {"binary-l", {"--mode", "T", "--order", "l"}, true, false},
    {"binary-B-swapped", {"--mode", "T", "--order", "B"}, true, true},
};

// Copies by length rather than up to the first NUL, so a text with a zero byte inside is compared
// whole.
std::string str(const RString& text) {
    return std::string(text.c_str(), size_t(text.length()));
}

// Turns the ids into plain numbers in array order, so that a comparison with a literal vector
// checks the order and the count as well as the members.
std::vector<uint32_t> values(const ObjIdArray& ids) {
    std::vector<uint32_t> out;
    for (const ObjectID& id : ids) out.push_back(id.id());
    return out;
}

// The same for string lists: an empty entry stays in its place as "", which is how the tests tell
// an empty piece from a missing one.
std::vector<std::string> texts(const RStringArray& array) {
    std::vector<std::string> out;
    for (int i = 0; i < array.count(); ++i) out.push_back(str(array[i]));
    return out;
}

// Googletest builds a new fixture for each test and mode, and the tests start their own servers,
// so objects, locks and ids made by one test are not there for the next.
class OdStubObjectsTest : public ::testing::TestWithParam<Mode> {
  protected:
    // As a fixture member it is constructed before the test body and destroyed after it, and so
    // outlives the servers and stubs the body holds as locals.
    NativeTestEnv env_;

    // Starts a server whose user matches the name and password connect() logs in with. The extra
    // options follow the mode's own. The caller owns the server and declares it ahead of its
    // stubs, so that the stubs are destroyed first.
    std::unique_ptr<TestServer> serve(std::vector<std::string> extra = {}) {
        std::vector<std::string> options = {"native", "--user", "alice:wonder"};
        options.insert(options.end(), GetParam().options.begin(), GetParam().options.end());
        options.insert(options.end(), extra.begin(), extra.end());
        auto server = std::make_unique<TestServer>(options);
        // An ASSERT would not compile in a function that returns a value, so a server that did not
        // start is recorded as a failure here and the test goes on.
        EXPECT_TRUE(server->ok());
        return server;
    }
    // Opens a new connection on each call. Tests that pass a connection number to frames() or
    // typesSent() count these calls from 1, so adding a connect() in the middle of a test shifts
    // the numbers after it.
    OdStubPtr connect(const TestServer& server) {
        OdStubPtr stub(new OdStub("alice", "wonder", "127.0.0.1", server.port(), GetParam().binary,
                                  false, false, OdStub::CLIENT_VERSION, 0));
        EXPECT_EQ(stub->state(), 0);
        return stub;
    }
    // An empty body in the test's own mode. The expected fields are chained onto it in wire order,
    // and golden() then adds the request number and type.
    WireFrame body() const { return WireFrame(WireMode{GetParam().binary, GetParam().bigEndian}); }

    // The raw frames of one message type, waiting until count are logged.
    static std::vector<std::string> frames(const TestServer& server, int type, size_t count,
                                           int conn = 0) {
        std::vector<std::string> found;
        // At most 100 looks with 20 ms between them, about two seconds in all, because the log can
        // trail behind the call that sent the request.
        for (int attempt = 0; attempt < 100; ++attempt) {
            // Each look reads the whole log again, so without this clearing the same request would
            // be counted once per look.
            found.clear();
            for (const std::string& line : server.events("request", 0))
                if (TestServer::field(line, "type") == std::to_string(type) &&
                    (conn == 0 || TestServer::field(line, "conn") == std::to_string(conn)))
                    found.push_back(TestServer::field(line, "raw"));
            // There may be more frames than awaited, in log order. Callers index from the front,
            // so [1] with a count of 2 is the second request of that type.
            if (found.size() >= count) break;
            usleep(20000);
        }
        // A request that was never logged fails its case here, and the
        // case's comparisons see a marker in its place rather than reading
        // past the end.
        if (found.size() < count) {
            ADD_FAILURE() << "the server logged " << found.size() << " request(s) of type " << type
                          << ", where " << count << " were awaited";
            // The frames that were found keep their places: with one found and two awaited, [0] is
            // the real frame and [1] the marker.
            found.resize(count, "<no such request logged>");
        }
        return found;
    }
    // Every request a connection has sent, after a "stat" command as a
    // barrier: what is not there was never sent.
    static std::vector<int> typesSent(OdStub& stub, const TestServer& server, int conn) {
        // The command's own request is logged after everything this connection sent before it. It
        // also uses up a request number, so a test that checks the counter for "nothing was sent"
        // has to do so before calling this.
        RString reply;
        stub.command("stat", reply);
        EXPECT_FALSE(reply.isEmpty());
        std::vector<int> types;
        for (int attempt = 0; attempt < 100; ++attempt) {
            types.clear();
            bool barrier = false;
            for (const std::string& line : server.events("request", 0)) {
                // Requests of other connections are passed over, so they are neither reported nor
                // able to hide the barrier.
                if (TestServer::field(line, "conn") != std::to_string(conn)) continue;
                types.push_back(std::stoi(TestServer::field(line, "type")));
                // Overwritten on every line, so it is true at the end just when the connection's
                // last logged request is of type 26, the command. An earlier command with other
                // requests after it does not stop the wait.
                barrier = types.back() == 26;
            }
            if (barrier) break;
            usleep(20000);
        }
        return types;
    }
    // Renders the expected frame in the form of the log's "raw" field. The number is part of the
    // frame, so the stub's requestCounter() must be read before another request is sent, or be
    // corrected by the number of requests since.
    std::string golden(const WireFrame& frame, int32_t number, int type) const {
        return TestServer::hex(frame.frame(uint32_t(number), uint32_t(type)));
    }
};

// The steps build on each other: the lock taken on 0x104 has to be there for the refusal, and
// given back before the next lock can succeed.
TEST_P(OdStubObjectsTest, ObjectsLocksAndUnlock) {
    auto server = serve();
    OdStubPtr stub = connect(*server);
    RString record;
    EXPECT_TRUE(stub->GetObject(ObjectID(0x101), record));
    EXPECT_EQ(str(record),
              "ObjectID=0x00000101\nType=Document\nDocumentType=text\nName=a\n"
              "Author=alice\n");
    // A non-empty start value tells an output that was cleared from one that was left alone.
    record = "stale";
    EXPECT_FALSE(stub->GetObject(ObjectID(0x999), record));
    EXPECT_EQ(stub->state(), OD_OBJECT_NOT_FOUND);
    EXPECT_EQ(str(record), "");  // written whatever the reply says

    EXPECT_TRUE(stub->retrieveObject(ObjectID(0x102), record, 2));
    EXPECT_NE(str(record).find("Name=SUB"), std::string::npos);
    // The number passed as the last argument goes out first, ahead of the id.
    EXPECT_EQ(frames(*server, 79, 1)[0],
              golden(body().u32(2).u32(0x102), stub->requestCounter(), 79));

    EXPECT_TRUE(stub->GetAndLock(ObjectID(0x104), record));
    EXPECT_FALSE(stub->lockObject(ObjectID(0x104)));
    // The refusal comes from the lock GetAndLock took just before, although the same connection
    // holds it.
    EXPECT_EQ(stub->state(), 19);
    stub->unlock(ObjectID(0x104));  // 752: waits for the answer
    EXPECT_EQ(stub->pendingCount(), 0);
    // unlock() returns no result, so this lock succeeding is the proof that the server released
    // the object.
    EXPECT_TRUE(stub->lockObject(ObjectID(0x104)));
    EXPECT_TRUE(stub->unlockObject(ObjectID(0x104)));
    // With the lock already given back, a second unlock is refused.
    EXPECT_FALSE(stub->unlockObject(ObjectID(0x104)));
    EXPECT_TRUE(stub->lockVersion(ObjectID(0x101), record));
    stub->unlockVersion(ObjectID(0x101));
    EXPECT_EQ(stub->pendingCount(), 0);
    EXPECT_TRUE(stub->deleteObject(ObjectID(0x104)));
    // Reading the object back proves that the deletion happened on the server and was not just
    // reported.
    EXPECT_FALSE(stub->GetObject(ObjectID(0x104), record));
}

// What a lock watch is told, one line a call.
class RecordingWatch : public OdLockWatch {
  public:
    void locking(int32_t type, const ObjectID& id) override { add("locking", type, id); }
    void notLocked(int32_t type, const ObjectID& id, int32_t code) override {
        // The code goes after the id, giving lines such as "not locked 47 0x00000104 19".
        add("not locked", type, id, " " + std::to_string(code));
    }
    void unlocked(int32_t type, const ObjectID& id) override { add("unlocked", type, id); }
    // Moving the vector out leaves the log empty, so each expectation covers just the calls made
    // since the previous taken(). A step that skips taken() passes its calls on to the next check.
    std::vector<std::string> taken() { return std::move(calls_); }

  private:
    // Builds one line from the call's name, the request type and the id in its text form, for
    // example "locking 29 0x00000104". Keeping all calls in one list lets the tests check their
    // order too.
    void add(const char* what, int32_t type, const ObjectID& id, const std::string& more = "") {
        calls_.push_back(std::string(what) + " " + std::to_string(type) + " " + str(id.string()) +
                         more);
    }
    std::vector<std::string> calls_;
};

// Every lock request tells the watch before it goes out; a refusal and a
// lock given back are told after the answer. A lock the server may have
// taken before it was lost is never told as not taken.
TEST_P(OdStubObjectsTest, TheLockWatchIsToldOfEveryLockRequest) {
    using Calls = std::vector<std::string>;
    auto server = serve();
    OdStubPtr stub = connect(*server);
    RecordingWatch watch;
    stub->watchLocks(&watch);
    RString record;
    EXPECT_TRUE(stub->GetAndLock(ObjectID(0x104), record));
    // A lock that is granted gives one call. The watch hears nothing further on success.
    EXPECT_EQ(watch.taken(), Calls{"locking 29 0x00000104"});
    EXPECT_FALSE(stub->lockObject(ObjectID(0x104)));
    // The extra parentheses are needed because the preprocessor would otherwise split the macro's
    // argument at the comma inside the braces.
    EXPECT_EQ(watch.taken(), (Calls{"locking 47 0x00000104", "not locked 47 0x00000104 19"}));
    stub->unlock(ObjectID(0x104));
    // The type told is that of the unlock request, 30 here and 48 for unlockObject, and not the
    // type of the request that took the lock.
    EXPECT_EQ(watch.taken(), Calls{"unlocked 30 0x00000104"});
    EXPECT_TRUE(stub->lockObject(ObjectID(0x104)));
    EXPECT_TRUE(stub->unlockObject(ObjectID(0x104)));
    EXPECT_EQ(watch.taken(), (Calls{"locking 47 0x00000104", "unlocked 48 0x00000104"}));
    // A refused unlock gives nothing back.
    EXPECT_FALSE(stub->unlockObject(ObjectID(0x104)));
    EXPECT_EQ(watch.taken(), Calls{});
    EXPECT_TRUE(stub->lockVersion(ObjectID(0x101), record));
    stub->unlockVersion(ObjectID(0x101));
    EXPECT_EQ(watch.taken(), (Calls{"locking 83 0x00000101", "unlocked 84 0x00000101"}));
    EXPECT_FALSE(stub->GetAndLock(ObjectID(0x999), record));
    // The announcement comes first even for an object that does not exist. The last number is the
    // code of the refusal, 8 here and 19 for the object that was already locked.
    EXPECT_EQ(watch.taken(), (Calls{"locking 29 0x00000999", "not locked 29 0x00000999 8"}));
    stub->watchLocks(nullptr);
    EXPECT_TRUE(stub->GetAndLock(ObjectID(0x101), record));
    // The lock is granted as before, yet the log stays empty, which shows that a null watch turns
    // the reports off.
    EXPECT_EQ(watch.taken(), Calls{});

    // The connection closed at the lock request: the lock may be the
    // server's, and nothing more goes out.
    auto closing = serve({"--fault", "close-after=2"});
    OdStubPtr lost = connect(*closing);
    // The stub is declared after the watch and so is destroyed before it, which keeps the pointer
    // valid for the stub's whole life even though it is not detached here.
    lost->watchLocks(&watch);
    // Whatever is printed on standard error while the connection is lost is caught and dropped, to
    // keep the test output readable.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(lost->GetAndLock(ObjectID(0x101), record));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(lost->state(), OD_SERVER_NOT_RESPONDING);
    EXPECT_EQ(watch.taken(), Calls{"locking 29 0x00000101"});
    // On the lost connection the unlock reports no "unlocked" and the next lock reports no
    // "locking", because neither request leaves the stub.
    lost->unlock(ObjectID(0x101));
    EXPECT_FALSE(lost->GetAndLock(ObjectID(0x101), record));
    EXPECT_EQ(watch.taken(), Calls{});
}

TEST_P(OdStubObjectsTest, UnlockBefore740LeavesNothingPending) {
    // The old server's answers are dropped by the reader; a later request of
    // the same type must not be refused as still pending (704 matches by type).
    for (const char* version : {"704", "739"}) {
        SCOPED_TRACE(version);
        auto server = serve({"--version", version});
        OdStubPtr stub = connect(*server);
        stub->unlock(ObjectID(0x101));
        // The second unlock has the same type as the first and follows it at once, which is the
        // case that would be refused if the first were still held as pending.
        stub->unlock(ObjectID(0x101));
        EXPECT_EQ(stub->pendingCount(), 0);
        EXPECT_EQ(frames(*server, 30, 2).size(), 2u);
        RString record;
        // A full exchange after the two dropped answers shows that the reader is still in step and
        // does not take an old answer for the new one.
        EXPECT_TRUE(stub->GetObject(ObjectID(0x101), record));
        EXPECT_EQ(stub->state(), 0);
    }
}

TEST_P(OdStubObjectsTest, KeyQueriesAndLocalShortcuts) {
    auto server = serve();
    OdStubPtr stub = connect(*server);
    ObjIdArray ids;
    // The call returns the number of hits and also fills the array, and both are checked.
    EXPECT_EQ(stub->countByQuery("Name=a", ids), 1);
    EXPECT_EQ(values(ids), std::vector<uint32_t>{0x101});
    EXPECT_EQ(stub->countByQuery("Author=alice", ids), 2);
    ObjIdArray scope;
    scope.insert(ObjectID(0x103));
    // The scope leaves one of alice's two objects: 0x104 lies in collection 0x103 and 0x101 does
    // not.
    EXPECT_EQ(stub->countByQueryColl("Author=alice", scope, ids), 1);
    EXPECT_EQ(values(ids), std::vector<uint32_t>{0x104});
    EXPECT_EQ(frames(*server, 10, 1)[0],
              golden(body().i32(1).u32(0x103).str("Author=alice"), stub->requestCounter(), 10));
    EXPECT_FALSE(stub->idsByQuery("nonsense", ids));
    // A query that cannot be understood gives state 23. The empty full-text queries below give the
    // same state without asking the server.
    EXPECT_EQ(stub->state(), 23);

    // Empty queries and scopes cost no exchange and no request number.
    const int32_t counter = stub->requestCounter();
    // An old entry is put in before each shortcut, so that a call which returns early without
    // clearing the output is noticed.
    ids.insert(ObjectID(7));
    EXPECT_TRUE(stub->idsByQuery("", ids));
    EXPECT_EQ(ids.count(), 0);
    ids.insert(ObjectID(7));
    EXPECT_TRUE(stub->idsByQueryColl("Name=a", ObjIdArray(), ids));
    EXPECT_EQ(ids.count(), 0);
    EXPECT_TRUE(stub->idsByQueryColl("", scope, ids));
    FtDocList list(1.0f);
    // Full-text queries treat empty input as an error where key queries succeed with no hits:
    // state 23 for an empty query and 6 for an empty scope. With both empty the answer is 23, so
    // the query is looked at first.
    EXPECT_FALSE(stub->GetObjByFtQuery("", list));
    EXPECT_EQ(stub->state(), 23);
    EXPECT_FALSE(stub->GetObjByFtQueryColl("world", ObjIdArray(), list));
    EXPECT_EQ(stub->state(), 6);
    EXPECT_FALSE(stub->GetObjByFtQueryColl("", ObjIdArray(), list));
    EXPECT_EQ(stub->state(), 23);
    ObjIdArray first = scope;
    // The result is what both lists share, so an empty second list empties the first without
    // asking the server.
    EXPECT_TRUE(stub->request31First(first, ObjIdArray()));
    EXPECT_EQ(first.count(), 0);
    RStringArray records;
    records.append("old");
    ObjIdArray none;
    EXPECT_TRUE(stub->ObjectByIdQuery(none, "", records, true));
    EXPECT_EQ(records.count(), 0);
    // Compared before typesSent(), whose own command would raise the counter.
    EXPECT_EQ(stub->requestCounter(), counter);
    const std::vector<int> sent = typesSent(*stub, *server, 1);
    for (int type : {34, 35, 31, 11}) EXPECT_EQ(std::count(sent.begin(), sent.end(), type), 0);
    // The three are the two countByQuery calls and the "nonsense" query. A fourth would mean that
    // the empty query had been sent.
    EXPECT_EQ(std::count(sent.begin(), sent.end(), 9), 3);
}

TEST_P(OdStubObjectsTest, FullTextAndIdListRequests) {
    auto server = serve();
    OdStubPtr stub = connect(*server);
    FtDocList list(1.0f);
    EXPECT_TRUE(stub->GetObjByFtQuery("world", list));
    EXPECT_EQ(list.count(), 2);
    ObjIdArray scope;
    scope.insert(ObjectID(0x103));
    EXPECT_TRUE(stub->GetObjByFtQueryColl("world", scope, list));
    // The list still held two hits from the search before, so a count of 1 shows that results
    // replace the old content and are not added to it.
    EXPECT_EQ(list.count(), 1);

    ObjIdArray first, second;
    for (uint32_t v : {1u, 2u, 3u}) first.insert(ObjectID(v));
    for (uint32_t v : {2u, 3u, 4u}) second.insert(ObjectID(v));
    // The request writes its result over its first argument, so it works on a copy and leaves
    // first intact for the later calls.
    ObjIdArray a = first;
    EXPECT_TRUE(stub->request31First(a, second));
    // The common part: {1,2,3} and {2,3,4} share 2 and 3.
    EXPECT_EQ(values(a), (std::vector<uint32_t>{2, 3}));
    EXPECT_EQ(frames(*server, 31, 1)[0],
              golden(body().u32(0).i32(3).u32(1).u32(2).u32(3).i32(3).u32(2).u32(3).u32(4),
                     stub->requestCounter(), 31));
    ObjIdArray b = second;
    EXPECT_TRUE(stub->request31Second(first, b));
    // Here the second argument receives the result, which is what second has and first lacks:
    // {2,3,4} without 2 and 3 leaves 4.
    EXPECT_EQ(values(b), std::vector<uint32_t>{4});
    a = first;
    EXPECT_TRUE(stub->request33(a, second));
    // The union, with 2 and 3 present once although both lists have them.
    EXPECT_EQ(values(a), (std::vector<uint32_t>{1, 2, 3, 4}));
}

TEST_P(OdStubObjectsTest, CountedObjectRepliesAreCutPerObject) {
    for (bool compressed : {false, true}) {
        SCOPED_TRACE(compressed);
        auto server =
            serve(compressed ? std::vector<std::string>{"--compress"} : std::vector<std::string>{});
        // Set just around connect(), because the stub takes the setting while it is being set up.
        // Clearing it before the assertion keeps it away from later stubs even when the assertion
        // ends the test.
        if (compressed) setenv("ODCOMPRESS", "1", 1);
        OdStubPtr stub = connect(*server);
        unsetenv("ODCOMPRESS");
        ASSERT_EQ(stub->compress(), compressed);
        ObjIdArray ids;
        // The unknown id 0x999 stands between two known ones, so a reply cut at the wrong place
        // would give the wrong text to 0x103.
        for (uint32_t v : {0x101u, 0x999u, 0x103u}) ids.insert(ObjectID(v));
        RStringArray records;
        EXPECT_TRUE(stub->ObjectByIdQuery(ids, "", records, true));
        // Ids without an object are dropped from the array, so that entry i of ids and entry i of
        // records belong together: three ids asked for, two left.
        EXPECT_EQ(values(ids), (std::vector<uint32_t>{0x101, 0x103}));
        ASSERT_EQ(records.count(), 2);
        EXPECT_EQ(texts(records)[1],
                  "ObjectID=0x00000103\nType=Document\n"
                  "DocumentType=collection\nName=Sub\n");
        // No empty string for an empty query: the flag and the ids only.
        EXPECT_EQ(frames(*server, 11, 1)[0],
                  golden(body().u32(1).i32(3).u32(0x101).u32(0x103).u32(0x999),
                         stub->requestCounter(), 11));

        // The array still holds 0x101 and 0x103 from the reply before. The query then keeps just
        // alice's objects, so 0x102 and 0x103 fall out of the result.
        for (uint32_t v : {0x101u, 0x102u, 0x104u}) ids.insert(ObjectID(v));
        EXPECT_TRUE(stub->retrieveObjectsByQuery(ids, "Author=alice", records, 2));
        EXPECT_EQ(values(ids), (std::vector<uint32_t>{0x101, 0x104}));
        ASSERT_EQ(records.count(), 2);
        // rfind with start position 0 can match only at the very beginning, so this tests the
        // record's prefix.
        EXPECT_EQ(texts(records)[0].rfind("ObjectID=0x00000101\n", 0), 0u);
        EXPECT_EQ(texts(records)[1].rfind("ObjectID=0x00000104\n", 0), 0u);

        // Takes the two ids the query left, so the sizes 17 and 12 belong to 0x101 and 0x104 in
        // that order.
        EXPECT_TRUE(stub->getObjectStats(ids, records));
        EXPECT_EQ(texts(records),
                  (std::vector<std::string>{"Size=17\nLocked=0\n", "Size=12\nLocked=0\n"}));
    }
}

TEST_P(OdStubObjectsTest, ObjectByIdQueryOnVersion6ServerKeepsRecordsEmpty) {
    auto server = serve({"--version", "6"});
    OdStubPtr stub = connect(*server);
    // Without this the test could pass against a newer protocol and say nothing about version 6.
    ASSERT_EQ(stub->version(), 6);
    ObjIdArray ids;
    ids.insert(ObjectID(0x101));
    RStringArray records;
    // The old entry must be gone afterwards: the ids are filled, but records is cleared and gets
    // nothing.
    records.append("old");
    EXPECT_TRUE(stub->ObjectByIdQuery(ids, "", records, false));
    EXPECT_EQ(values(ids), std::vector<uint32_t>{0x101});
    EXPECT_EQ(records.count(), 0);
}

// Needs no server or wire mode: splitByLengths is static and works on a reply put together by
// hand, so odd lengths can be tried directly.
TEST(OdStubSplit, PiecesFollowTheLengthsAndNeverPassTheBlock) {
    // count is the number of entries wanted and decides how many pieces come out, whatever the
    // number of lengths.
    struct Case {
        const char* text;
        std::vector<int32_t> lengths;
        int count;
        std::vector<std::string> expected;
    };
    // Each piece starts where the one before ended and is cut at the end of the text. With lengths
    // 5 and 9 on eight bytes, the first piece takes bytes 0 to 4, and the second starts at 5 and
    // finds just 3 left. A negative length does not move the start back, so the 3 after -4 still
    // reads "abc".
    const Case cases[] = {
        {"abcdefgh", {5, 0, 3}, 3, {"abcde", "", "fgh"}},
        {"abcdefgh", {5, 9}, 2, {"abcde", "fgh"}},  // cut at the end
        {"abc", {3, 2, 1}, 3, {"abc", "", ""}},     // starts past the end
        {"abc", {-4, 3}, 2, {"", "abc"}},           // a negative length is empty
        {"ab", {1}, 3, {"a", "", ""}},              // fewer lengths than entries
        {"", {}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Request reply(1, 72);
        reply.text = c.text;
        reply.lengths = c.lengths;
        RStringArray out;
        OdStub::splitByLengths(reply, c.count, out);
        EXPECT_EQ(texts(out), c.expected);
    }
}

TEST_P(OdStubObjectsTest, InsertsChangesAndMoves) {
    auto server = serve();
    OdStubPtr stub = connect(*server);
    ObjectID id;
    ASSERT_TRUE(stub->insertDocument("Name=new\n", ObjectID(0x103), "", id));
    // The first object made on a fresh server gets 0x1000. The list of children near the end of
    // this test relies on that number.
    EXPECT_EQ(id.id(), 0x1000u);
    EXPECT_EQ(frames(*server, 14, 1)[0],
              golden(body().u32(0x103).str("Name=new\n"), stub->requestCounter(), 14));
    ASSERT_TRUE(stub->insertDocument("Name=text\n", ObjectID(0x100), "body", id));
    EXPECT_EQ(frames(*server, 14, 2)[1],
              golden(body().u32(0x100).str("Name=text\n").str("body"), stub->requestCounter(), 14));
    // A recognizable value, to prove that a refused insert leaves the caller's id alone. It is
    // refused because 0x101 is a document and cannot take children.
    ObjectID untouched(5);
    EXPECT_FALSE(stub->insertDocument("Name=x\n", ObjectID(0x101), "", untouched));
    EXPECT_EQ(untouched.id(), 5u);
    ASSERT_TRUE(stub->insertCollection("Name=coll\n", ObjectID(0x100), id));
    ASSERT_TRUE(stub->insertAnchor("Type=Anchor\n", ObjectID(0x101), id));
    ASSERT_TRUE(stub->InsertObject("Type=Anchor\n", "", id));
    // Unlike insertDocument, this request sends its second string even when it is empty.
    EXPECT_EQ(frames(*server, 32, 1)[0],
              golden(body().str("Type=Anchor\n").str(""), stub->requestCounter(), 32));

    // One call carries several commands, one a line. The record read back below shows both
    // effects: the title is there and the author is gone.
    EXPECT_TRUE(stub->changeObject(ObjectID(0x101), "add Title=en:A\nrem Author=alice"));
    EXPECT_TRUE(stub->changeObjectVersioned(ObjectID(0x101), "add Keyword=k"));
    RString record;
    ASSERT_TRUE(stub->GetObject(ObjectID(0x101), record));
    // The new attributes stand at the end in the order they were added, so the second change did
    // not undo the first.
    EXPECT_EQ(str(record),
              "ObjectID=0x00000101\nType=Document\nDocumentType=text\nName=a\n"
              "Title=en:A\nKeyword=k\n");
    EXPECT_TRUE(stub->changeDocument(ObjectID(0x101), "one", "two", "three"));
    EXPECT_EQ(
        frames(*server, 28, 1)[0],
        golden(body().u32(0x101).str("one").str("two").str("three"), stub->requestCounter(), 28));
    EXPECT_TRUE(stub->request101(ObjectID(0x101), "x"));

    ObjIdArray ids;
    ids.insert(ObjectID(0x104));
    EXPECT_TRUE(stub->moveCopyDocs(true, ObjectID(0x103), ObjectID(0x100), ids));
    EXPECT_EQ(
        frames(*server, 22, 1)[0],
        golden(body().u32(1).u32(0x103).u32(0x100).u32(1).u32(0x104), stub->requestCounter(), 22));
    ObjIdArray children;
    ASSERT_TRUE(stub->children(ObjectID(0x103), children));
    // 0x104 has moved out, and 0x1000 is the document inserted at the start, so the source keeps
    // 0x102 and gains the new one.
    EXPECT_EQ(values(children), (std::vector<uint32_t>{0x102, 0x1000}));
    EXPECT_TRUE(stub->moveCopyColls(false, ObjectID(0x100), ObjectID(0x103), ObjIdArray()));
    // An empty id list is no local shortcut here: the request still goes out, with a count of 0.
    EXPECT_EQ(frames(*server, 23, 1)[0],
              golden(body().u32(0).u32(0x100).u32(0x103).u32(0), stub->requestCounter(), 23));
    // The earlier call moved 0x104 away, so it can no longer be copied from 0x103.
    EXPECT_FALSE(stub->moveCopyDocs(false, ObjectID(0x103), ObjectID(0x100), ids));
}

TEST_P(OdStubObjectsTest, AnchorBuildersBuildTheRecordAndParameters) {
    auto server = serve();
    OdStubPtr stub = connect(*server);
    ObjectID id;
    const RString none;
    // Without a creation time the record carries the current time. The clock is read on both sides
    // of the call, because the second may change in between and either reading is then right.
    const RString before = Environ::timeString();
    ASSERT_TRUE(stub->insertDestAnchor(ObjectID(0x101), none, none, none, none, none, ObjectID(16),
                                       ObjectID(32), ObjectID(0x102), id));
    const RString after = Environ::timeString();
    auto inserts = server->events("insert", 1);
    // Asserted, not expected, because the next lines index into the vector.
    ASSERT_EQ(inserts.size(), 1u);
    const std::string record = TestServer::field(inserts[0], "record");
    // The log writes a newline as the two characters backslash and n, so the prefix is 25
    // characters long, and the time after it is 19.
    const std::string created = record.substr(std::string("Type=Anchor\\nTimeCreated=").size(),
                                              std::string("2026/01/01 00:00:00").size());
    EXPECT_TRUE(created == str(before) || created == str(after)) << record;
    // Attributes passed as a null string leave no line at all. The offsets 16 and 32 are written
    // as eight-digit hexadecimal ids, and without a link type the record ends in an empty line.
    EXPECT_EQ(record,
              "Type=Anchor\\nTimeCreated=" + created + "\\nPosition=0x00000010 0x00000020\\n\\n");
    // The document and the destination travel in a second string, apart from the record.
    EXPECT_EQ(TestServer::field(inserts[0], "parameters"), "Doc=0x00000101\\nDest=0x00000102\\n");

    // Every attribute, in its order; a link type ends a link anchor.
    ASSERT_TRUE(stub->insertDocAnchor(ObjectID(0x101), RString("alice"), "R:a", "2030/01/01",
                                      "2020/01/01", "2021/02/03 04:05:06", RString("0 5"),
                                      RString("top"), RString("intern"), id));
    inserts = server->events("insert", 2);
    ASSERT_EQ(inserts.size(), 2u);
    EXPECT_EQ(TestServer::field(inserts[1], "record"),
              "Type=Anchor\\nAuthor=alice\\nRights=R:a\\nTimeExpire=2030/01/01\\n"
              "TimeOpen=2020/01/01\\nTimeCreated=2021/02/03 04:05:06\\nPosition=0 5\\n"
              "LinkType=intern\\n");
    EXPECT_EQ(TestServer::field(inserts[1], "parameters"), "Doc=0x00000101\\nHint=top\\n");
    // Equal start and end offsets, 6 and 6, are accepted. The refusal below begins with an end
    // that lies before the start.
    ASSERT_TRUE(stub->insertSrcAnchor(ObjectID(0x101), none, none, none, none, "2021/02/03",
                                      "title", "key", ObjectID(6), ObjectID(6), id));
    inserts = server->events("insert", 3);
    ASSERT_EQ(inserts.size(), 3u);
    EXPECT_EQ(TestServer::field(inserts[2], "record"),
              "Type=Anchor\\nTimeCreated=2021/02/03\\nTitle=title\\nKeyword=key\\n"
              "Position=0x00000006 0x00000006\\n\\n");
    // The log has this as a decimal number: 257 is 0x101, the document the anchor belongs to.
    EXPECT_EQ(TestServer::field(inserts[2], "document"), "257");

    // Out of order offsets and empty positions send nothing.
    const int32_t counter = stub->requestCounter();
    EXPECT_FALSE(stub->insertDocAnchor(ObjectID(0x101), none, none, none, none, none, ObjectID(6),
                                       ObjectID(5), "h", id));
    EXPECT_FALSE(stub->insertDestAnchor(ObjectID(0x101), none, none, none, none, none, none,
                                        ObjectID(0x102), id));
    // Read as signed numbers these offsets would be -1 and 0 and in order. They are refused all
    // the same.
    EXPECT_FALSE(stub->insertSrcAnchor(ObjectID(0x101), none, none, none, none, none, "t", "k",
                                       ObjectID(0xffffffffu), ObjectID(0u), id));
    EXPECT_EQ(stub->requestCounter(), counter);
    const auto sent = typesSent(*stub, *server, 1);
    // Type 32 carried the destination and the document anchor, type 15 the source anchor. The
    // three refused calls add to neither count.
    EXPECT_EQ(std::count(sent.begin(), sent.end(), 32), 2);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), 15), 1);
}

// Each gated request: the first version that allows it, and a call.
struct Gate {
    const char* name;
    // The test tries this version and the one just below it, so the value must be the exact limit
    // and not merely a version that works.
    int minimum;
    int type;
    // Makes the call with fixed arguments and supplies its own output variables, so that requests
    // with different signatures can run in one loop.
    std::function<bool(OdStub&)> call;
};

// The lambdas that need doc capture it by value, because the local is gone by the time they are
// called.
std::vector<Gate> gates() {
    const ObjectID doc(0x101);
    return {
        {"checkInVersion", 718, 50, [=](OdStub& s) { return s.checkInVersion(doc, 1, 2, "", 0); }},
        {"checkOutVersion", 718, 51,
         [=](OdStub& s) {
             ObjectID id;
             return s.checkOutVersion(doc, id);
         }},
        {"getVersionHistory", 718, 56,
         [=](OdStub& s) {
             ObjIdArray ids;
             return s.getVersionHistory(doc, ids);
         }},
        {"duplicate", 719, 58,
         [=](OdStub& s) {
             ObjectID id;
             return s.duplicate(doc, ObjectID(0x100), id);
         }},
        {"getFinalVersion", 722, 60,
         [=](OdStub& s) {
             ObjectID id;
             return s.getFinalVersion(doc, id);
         }},
        {"userInGroups", 722, 62, [](OdStub& s) { return s.userInGroups("alice", "web"); }},
        {"linkDocumentVersion", 723, 63,
         [=](OdStub& s) { return s.linkDocumentVersion(doc, 1, 0, ObjectID(0x102)); }},
        {"checkOutFromParent", 725, 68,
         [=](OdStub& s) {
             ObjectID id;
             return s.checkOutFromParent(doc, ObjectID(0x100), id);
         }},
        {"checkAccessRights", 725, 69,
         [](OdStub& s) {
             RString answer;
             return s.checkAccessRights("read", answer);
         }},
        {"insertConfiguration", 726, 70,
         [=](OdStub& s) {
             ObjectID id;
             return s.insertConfiguration(doc, 1, 0, "Comment=c\n", id);
         }},
        {"insertVersion", 727, 65,
         [=](OdStub& s) {
             ObjectID id;
             return s.insertVersion(doc, 3, 0, "Name=v\n", "", id);
         }},
        {"purgeVersions", 727, 67, [=](OdStub& s) { return s.purgeVersions(doc, 1, 0); }},
        {"changeObjectKeepTime", 728, 74,
         [=](OdStub& s) { return s.changeObjectKeepTime(doc, "add A=b"); }},
        {"request75", 728, 75, [=](OdStub& s) { return s.request75(doc, "a", "b", "c"); }},
        {"saveConfiguration", 728, 76,
         [=](OdStub& s) {
             ObjectID a, b;
             return s.saveConfiguration(doc, true, 1, 0, "", a, b);
         }},
        {"freeVersion", 729, 82,
         [=](OdStub& s) {
             ObjectID id;
             return s.freeVersion(doc, 1, 0, id);
         }},
        {"retrieveChildren", 729, 81,
         [](OdStub& s) {
             RStringArray out;
             return s.retrieveChildren(ObjectID(0x100), out);
         }},
        {"startProgress", 731, 86,
         [](OdStub& s) {
             uint32_t progress = 0;
             return s.startProgress(progress);
         }},
        {"executeQDDAP", 734, 92,
         [](OdStub& s) {
             RString answer;
             return s.executeQDDAP("QDDAP/1.0 SEARCH", answer);
         }},
        {"commitVersion", 750, 61,
         [=](OdStub& s) {
             ObjectID id;
             return s.commitVersion(doc, 1, 0, id);
         }},
        {"getInitialVersion", 750, 98,
         [=](OdStub& s) {
             ObjectID id;
             return s.getInitialVersion(doc, id);
         }},
        {"getServerList", 750, 99,
         [](OdStub& s) {
             RStringArray out;
             return s.getServerList(out);
         }},
        {"request101", 750, 101, [=](OdStub& s) { return s.request101(doc, "t"); }},
    };
}

TEST_P(OdStubObjectsTest, VersionGatesRefuseBeforeSendingWithState37) {
    const std::vector<Gate> all = gates();
    // The server takes one version from this list per connection, two for each gate: the first
    // gate gives "717,718". The loop below has to connect in the same order.
    std::string list;
    for (const Gate& gate : all)
        list += std::to_string(gate.minimum - 1) + "," + std::to_string(gate.minimum) + ",";
    // Removes the comma left after the last version.
    list.pop_back();
    auto server = serve({"--version", list});
    int conn = 0;
    for (const Gate& gate : all) {
        SCOPED_TRACE(gate.name);
        {
            // The inner block ends this stub before the one with the permitted version connects.
            OdStubPtr old = connect(*server);
            ++conn;
            ASSERT_EQ(old->version(), gate.minimum - 1);
            const int32_t counter = old->requestCounter();
            EXPECT_FALSE(gate.call(*old));
            EXPECT_EQ(old->state(), OD_NOT_IMPLEMENTED);
            // An unchanged counter shows that the refused call did not use up a request number,
            // and the log then confirms that nothing of that type was sent.
            EXPECT_EQ(old->requestCounter(), counter);
            const auto sent = typesSent(*old, *server, conn);
            EXPECT_EQ(std::count(sent.begin(), sent.end(), gate.type), 0);
        }
        OdStubPtr fit = connect(*server);
        ++conn;
        ASSERT_EQ(fit->version(), gate.minimum);
        // The result is ignored, since the server may refuse the arguments for reasons of its own.
        // What counts is that the request got past the gate and onto the wire.
        gate.call(*fit);
        EXPECT_NE(fit->state(), OD_NOT_IMPLEMENTED);
        // Limited to this connection, so requests sent for other gates cannot stand in for the one
        // awaited.
        EXPECT_EQ(frames(*server, gate.type, 1, conn).size(), 1u);
    }
}

TEST_P(OdStubObjectsTest, LayoutsThatChangeWithTheServerVersion) {
    // One version for each connection, in order. The blocks below pass their place in this list as
    // the connection number, so the fifth block, for 732, looks at connection 5. A block inserted
    // in the middle needs the later numbers changed as well.
    auto server = serve({"--version", "726,727,749,750,732,733,703,704,750,751"});
    ObjectID id;
    {  // 726: no keep flag
        OdStubPtr stub = connect(*server);
        // A version has to be checked out before it can be checked in.
        stub->checkOutVersion(ObjectID(0x101), id);
        EXPECT_TRUE(stub->checkInVersion(ObjectID(0x101), 2, 0, "Comment=c\n", true));
        // The keep flag is true in the call but absent from the body. The 11 ahead of the comment
        // is its 10 bytes and a terminating zero.
        EXPECT_EQ(frames(*server, 50, 1, 1)[0],
                  golden(body().u32(0x101).u32(2).u32(0).u32(11).str("Comment=c\n"),
                         stub->requestCounter(), 50));
    }
    {  // 727: the keep flag last
        OdStubPtr stub = connect(*server);
        stub->checkOutVersion(ObjectID(0x101), id);
        EXPECT_TRUE(stub->checkInVersion(ObjectID(0x101), -1, -1, "", true));
        // Negative version numbers go out as the same 32 bits unsigned. Even an empty comment has
        // a length of 1, for its terminator.
        EXPECT_EQ(frames(*server, 50, 1, 2)[0],
                  golden(body().u32(0x101).u32(0xffffffff).u32(0xffffffff).u32(1).str("").u32(1),
                         stub->requestCounter(), 50));
    }
    {  // 749: the second checkOutVersion form falls back to type 51, id alone
        OdStubPtr stub = connect(*server);
        EXPECT_TRUE(stub->checkOutVersion(ObjectID(0x101), 1, 0, id));
        EXPECT_EQ(frames(*server, 51, 1, 3)[0],
                  golden(body().u32(0x101), stub->requestCounter(), 51));
    }
    {  // 750: type 100 with the number; putVersion without items
        OdStubPtr stub = connect(*server);
        EXPECT_TRUE(stub->checkOutVersion(ObjectID(0x101), 1, 0, id));
        EXPECT_EQ(frames(*server, 100, 1, 4)[0],
                  golden(body().u32(0x101).u32(1).u32(0), stub->requestCounter(), 100));
        EXPECT_TRUE(stub->putVersion("10.0.0.9", 8080, ObjectID(0x101), "P=1\n"));
        // The order on the wire differs from that of the arguments: the id, the port, the host,
        // then the parameters.
        EXPECT_EQ(frames(*server, 73, 1, 4)[0],
                  golden(body().u32(0x101).i32(8080).str("10.0.0.9").str("P=1\n"),
                         stub->requestCounter(), 73));
    }
    {  // 732: configuration without parameters
        OdStubPtr stub = connect(*server);
        EXPECT_TRUE(stub->insertConfiguration(ObjectID(0x101), 1, 0, "Comment=c\n", id));
        // The comment passed in the call is left out without an error, because this version's
        // request has no place for it.
        EXPECT_EQ(frames(*server, 70, 1, 5)[0],
                  golden(body().u32(0x101).u32(1).u32(0), stub->requestCounter(), 70));
    }
    {  // 733: with them, as a counted string
        OdStubPtr stub = connect(*server);
        EXPECT_TRUE(stub->insertConfiguration(ObjectID(0x101), 1, 0, "Comment=c\n", id));
        EXPECT_EQ(frames(*server, 70, 1, 6)[0],
                  golden(body().u32(0x101).u32(1).u32(0).u32(11).str("Comment=c\n"),
                         stub->requestCounter(), 70));
    }
    {  // 703: mapId sends nothing, state 26
        OdStubPtr stub = connect(*server);
        EXPECT_EQ(stub->mapId(1, 2).id(), 0u);
        EXPECT_EQ(stub->state(), OD_WRONG_VERSION);
        stub->request42();  // nothing at all
        // request42 returns nothing, so the state and the log are the ways to see that it did not
        // go out.
        EXPECT_EQ(stub->state(), OD_WRONG_VERSION);
        const auto sent = typesSent(*stub, *server, 7);
        EXPECT_EQ(std::count(sent.begin(), sent.end(), 43), 0);
        EXPECT_EQ(std::count(sent.begin(), sent.end(), 42), 0);
    }
    {  // 704: mapId and request42 go out
        OdStubPtr stub = connect(*server);
        // The text form takes both numbers in one string, separated by a space.
        EXPECT_EQ(stub->mapId("0x1 0x2").id(), 0x101u);
        stub->request42();
        EXPECT_EQ(frames(*server, 42, 1, 8).size(), 1u);
        // No answer to request42 is left outstanding, so later requests are not held up by it.
        EXPECT_EQ(stub->pendingCount(), 0);
    }
    {  // 750: putVersion stops after the text
        OdStubPtr stub = connect(*server);
        Array<RString> items;
        items.append("ab");
        EXPECT_TRUE(stub->putVersion("h", 1, items, ObjectID(0x101), ""));
        // The item is dropped without an error, and the body ends after the empty parameter text.
        EXPECT_EQ(frames(*server, 73, 1, 9)[0],
                  golden(body().u32(0x101).i32(1).str("h").str(""), stub->requestCounter(), 73));
    }
    {  // 751: the item list twice
        OdStubPtr stub = connect(*server);
        Array<RString> items;
        items.append("ab");
        items.append("");
        EXPECT_TRUE(stub->putVersion("h", 1, items, ObjectID(0x101), ""));
        // Each list is a count followed by its items, each a length and the bare bytes: 2, then 2
        // and "ab", then 0 for the empty item. Unlike the counted comments above, these lengths
        // include no terminator.
        EXPECT_EQ(frames(*server, 73, 1, 10)[0], golden(body()
                                                            .u32(0x101)
                                                            .i32(1)
                                                            .str("h")
                                                            .str("")
                                                            .i32(2)
                                                            .i32(2)
                                                            .raw("ab")
                                                            .i32(0)
                                                            .i32(2)
                                                            .i32(2)
                                                            .raw("ab")
                                                            .i32(0),
                                                        stub->requestCounter(), 73));
        EXPECT_TRUE(stub->putVersion("h", 1, ObjectID(0x101), ""));
        // The form without items still sends both lists, as two counts of 0. It is the second
        // request of this type on the connection, hence index 1 and a wait for two.
        EXPECT_EQ(frames(*server, 73, 2, 10)[1],
                  golden(body().u32(0x101).i32(1).str("h").str("").i32(0).i32(0),
                         stub->requestCounter(), 73));
    }
}

TEST_P(OdStubObjectsTest, VersionControlRoundTrip) {
    auto server = serve();
    OdStubPtr stub = connect(*server);
    const ObjectID doc(0x101);
    ObjectID id, copy;
    EXPECT_TRUE(stub->getCommittedVersion(doc, id));
    EXPECT_EQ(id.id(), 0x302u);
    EXPECT_TRUE(stub->getInitialVersion(doc, id));
    EXPECT_EQ(id.id(), 0x301u);
    // The id of the checked-out copy is kept, because until the check-in both the experimental and
    // the actual version have to be this object.
    ASSERT_TRUE(stub->checkOutVersion(doc, copy));
    EXPECT_TRUE(stub->getExperimentalVersion(doc, id));
    EXPECT_EQ(id, copy);
    EXPECT_TRUE(stub->getActualVersion(doc, id));
    EXPECT_EQ(id, copy);
    EXPECT_FALSE(stub->checkOutVersion(doc, id));  // already out
    EXPECT_TRUE(stub->checkInVersion(doc, 2, 0, "Comment=two\n", false));
    EXPECT_TRUE(stub->getFinalVersion(doc, id));
    // The id was given out by the server during the test, so it is remembered here and used for
    // the comparisons that follow.
    ObjectID two = id;
    EXPECT_TRUE(stub->getVersion(doc, 2, 0, id));
    EXPECT_EQ(id, two);
    EXPECT_TRUE(stub->revertToVersion(doc, 1, 0, id));
    EXPECT_EQ(id.id(), 0x301u);
    EXPECT_TRUE(stub->commitVersion(doc, 2, 0, id));
    EXPECT_EQ(id, two);
    ObjIdArray history;
    EXPECT_TRUE(stub->getVersionHistory(doc, history));
    // The history runs from oldest to newest, with the version just checked in at the end.
    EXPECT_EQ(values(history), (std::vector<uint32_t>{0x301, 0x302, two.id()}));
    ASSERT_TRUE(stub->insertVersion(doc, 3, 0, "Name=v3\n", "Comment=3\n", id));
    EXPECT_TRUE(stub->deleteVersion(doc, 3, 0, copy));
    // Deleting reports the id of the version that went, here the one inserted as 3.0 just before.
    EXPECT_EQ(copy, id);
    EXPECT_TRUE(stub->freeVersion(doc, 1, 0, id));
    EXPECT_TRUE(stub->purgeVersions(doc, 2, 0));
    EXPECT_TRUE(stub->getVersionHistory(doc, history));
    // Of the three versions in the earlier history just 2.0 is left after the two calls above.
    EXPECT_EQ(values(history), std::vector<uint32_t>{two.id()});
    EXPECT_TRUE(stub->duplicate(doc, ObjectID(0x103), id));
    EXPECT_TRUE(stub->linkDocumentVersion(doc, 2, 0, ObjectID(0x102)));
    EXPECT_TRUE(stub->checkOutFromParent(doc, ObjectID(0x100), id));
    EXPECT_TRUE(stub->changeObjectKeepTime(doc, "add Keyword=kept"));
    EXPECT_TRUE(stub->InsertVersionAnchor("Type=Anchor\n", "Doc=0x00000101\n", id));

    // Errors: outputs untouched, except the history, which is emptied.
    ObjectID untouched(9);
    EXPECT_FALSE(stub->getVersion(ObjectID(0x999), 1, 0, untouched));
    EXPECT_EQ(untouched.id(), 9u);
    EXPECT_EQ(stub->state(), OD_OBJECT_NOT_FOUND);
    EXPECT_FALSE(stub->getVersionHistory(ObjectID(0x999), history));
    EXPECT_EQ(history.count(), 0);
}

TEST_P(OdStubObjectsTest, ConfigurationsProgressAndServices) {
    auto server = serve();
    OdStubPtr stub = connect(*server);
    const ObjectID doc(0x101);
    // The different start values 1 and 2 show which of the two outputs a call writes.
    ObjectID whenFlag(1), otherwise(2), id;
    ASSERT_TRUE(stub->saveConfiguration(doc, false, 1, 0, "Comment=first\n", whenFlag, otherwise));
    // With the flag false the new id lands in the second output and the first keeps its 1. The
    // call with true further down fills the first one.
    EXPECT_EQ(whenFlag.id(), 1u);
    EXPECT_NE(otherwise.id(), 2u);
    EXPECT_EQ(frames(*server, 76, 1)[0],
              golden(body().u32(0x101).u32(0).u32(1).u32(0).u32(15).str("Comment=first\n"),
                     stub->requestCounter(), 76));
    ASSERT_TRUE(stub->saveConfiguration(doc, true, 2, 0, "", whenFlag, otherwise));
    EXPECT_NE(whenFlag.id(), 1u);
    ASSERT_TRUE(stub->insertConfiguration(doc, 3, 0, "", id));
    RStringArray list;
    ASSERT_TRUE(stub->getConfigurationHistory(doc, list));
    // An empty comment adds no line to its entry, so 2.0 and 3.0 consist of the version alone.
    EXPECT_EQ(texts(list), (std::vector<std::string>{"Version=1.0\nComment=first\n",
                                                     "Version=2.0\n", "Version=3.0\n"}));
    EXPECT_TRUE(stub->deleteConfiguration(doc, 2, 0, id));
    EXPECT_TRUE(stub->loadConfiguration(doc, true, 1, 0, id));
    EXPECT_TRUE(stub->restoreConfiguration(doc, false, 1, 0, id));
    list.append("stale");
    EXPECT_FALSE(stub->getConfigurationHistory(ObjectID(0x102), list));
    // The old entries and the added one are gone after the failure, so a caller cannot take them
    // for the history of the other document.
    EXPECT_EQ(list.count(), 0);

    ASSERT_TRUE(stub->retrieveChildren(ObjectID(0x103), list));
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(texts(list)[1].rfind("ObjectID=0x00000104\n", 0), 0u);

    uint32_t progress = 0;
    ASSERT_TRUE(stub->startProgress(progress));
    EXPECT_EQ(progress, 1u);
    EXPECT_TRUE(stub->updateProgressStatus(progress, "50%"));
    RString status;
    EXPECT_TRUE(stub->getProgressStatus(progress, status));
    EXPECT_EQ(str(status), "50%");
    EXPECT_TRUE(stub->endProgress(progress));
    EXPECT_FALSE(stub->getProgressStatus(progress, status));
    // A failed status request leaves the old text standing, whereas a refused checkAccessRights
    // further down empties its answer.
    EXPECT_EQ(str(status), "50%");  // untouched

    EXPECT_EQ(stub->mapId("0x2a 0x101").id(), 0u);  // unknown: the empty id
    EXPECT_EQ(frames(*server, 43, 1)[0],
              golden(body().u32(42).u32(257), stub->requestCounter(), 43));
    EXPECT_EQ(stub->mapId(1, 2).id(), 0x101u);
    EXPECT_TRUE(stub->userInGroups("alice", "staff"));
    EXPECT_EQ(frames(*server, 62, 1)[0],
              golden(body().u32(6).str("alice").u32(6).str("staff"), stub->requestCounter(), 62));
    EXPECT_FALSE(stub->userInGroups("bob", "staff"));
    RString answer = "old";
    EXPECT_TRUE(stub->checkAccessRights("read", answer));
    EXPECT_EQ(str(answer), "Access=read\nRights=R:a\n");
    EXPECT_FALSE(stub->checkAccessRights("none", answer));
    EXPECT_EQ(str(answer), "");
    // The call succeeds although the text it brings back is an HTTP error: the result tells of the
    // exchange with the server and not of the status inside the answer.
    EXPECT_TRUE(stub->executeQDDAP("QDDAP/1.0 SEARCH", answer));
    EXPECT_EQ(str(answer), "HTTP/1.0 400 Bad Request\r\nQDDAP-Version: 1\r\n\r\n");
    EXPECT_TRUE(stub->request75(doc, "a", "", "c"));
    EXPECT_EQ(frames(*server, 75, 1)[0],
              golden(body().u32(0x101).str("a").str("").str("c"), stub->requestCounter(), 75));

    ASSERT_TRUE(stub->getServerList(list));
    EXPECT_EQ(texts(list), (std::vector<std::string>{"Name=alpha\nHost=10.0.0.1\n",
                                                     "Name=beta\nHost=10.0.0.2\n"}));
}

TEST_P(OdStubObjectsTest, ServerListAfterAnErrorIsEmpty) {
    auto server = serve({"--fault", "error=12@3"});
    OdStubPtr stub = connect(*server);
    RStringArray list;
    // An old entry, to see that the list is cleared on the error path and not just when a new list
    // arrives.
    list.append("stale");
    EXPECT_FALSE(stub->getServerList(list));
    EXPECT_EQ(stub->state(), 12);
    EXPECT_EQ(list.count(), 0);
}

TEST_P(OdStubObjectsTest, CollectionByNameSkipsDocumentsAndMatchesWithoutCase) {
    auto server = serve();
    OdStubPtr stub = connect(*server);
    // The document 0x102 is named SUB and the collection 0x103 is named Sub. Both match when case
    // is ignored, so returning 0x103 means the document was passed over.
    EXPECT_EQ(stub->collectionByName("SUB").id(), 0x103u);
    EXPECT_EQ(TestServer::field(server->events("request", 0).back(), "type"), "7");
    EXPECT_EQ(frames(*server, 9, 1)[0],
              golden(body().str("Name=sub"), stub->requestCounter() - 2, 9));
    EXPECT_EQ(stub->collectionByName("nothing").id(), 0u);
    EXPECT_TRUE(stub->isCollection(ObjectID(0x100)));
    EXPECT_FALSE(stub->isCollection(ObjectID(0x101)));
    // An unknown id counts as no collection and is not reported in any other way.
    EXPECT_FALSE(stub->isCollection(ObjectID(0x999)));
}

TEST_P(OdStubObjectsTest, DocumentCacheAddressIsAskedOnce) {
    struct Case {
        const char* dcstat;
        bool ok;
        const char* expected;  // address and port
    };
    const Case cases[] = {
        {"PassivePort=5000\\n", true, "127.0.0.1:5000"},
        {"PassiveAddr=10.1.2.3\\n", true, "10.1.2.3:4712"},
        {"PassiveAddr=cache.example\\nPassivePort=5000\\n", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dcstat);
        auto server = serve({"--dcstat", c.dcstat});
        OdStubPtr stub = connect(*server);
        INETAddress address;
        EXPECT_EQ(stub->dcServerAddress(address), c.ok);
        // The same question again. On success the second answer comes from what the stub
        // remembered, which the count of commands below proves.
        EXPECT_EQ(stub->dcServerAddress(address), c.ok);
        typesSent(*stub, *server, 1);  // a "stat" command as the barrier
        size_t asked = 0;
        // The log is searched for the command's text, because the barrier's "stat" is a command
        // too. Each match adds 1.
        for (const std::string& line : server->events("command", 0))
            asked += TestServer::field(line, "text") == "dcstat";
        // A failure is not remembered: the next call asks again.
        EXPECT_EQ(asked, c.ok ? 1u : 2u);
        // After a failure there is no expected address to compare with.
        if (c.ok) {
            EXPECT_EQ(std::string(address.host()) + ":" + std::to_string(address.port()),
                      c.expected);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, OdStubObjectsTest, ::testing::ValuesIn(MODES),
                         [](const ::testing::TestParamInfo<Mode>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (ch == '-') ch = '_';
                             return name;
                         });

}  // namespace
