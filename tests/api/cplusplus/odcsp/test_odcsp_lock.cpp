// Lock and unlock: one object, the get-and-lock pair and the walk of a tree.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "api/cplusplus/private/object_cache.h"
#include "common/errorhandler/universalerrorhandler.h"
#include "odcsp_fixture.h"
#include "odcsp_userfixture.h"

namespace {

constexpr int kGetAndLock = 29;
constexpr int kUnlock = 30;
constexpr int kLockObject = 47;
constexpr int kUnlockObject = 48;

// top (0x300) holds one (0x301, Kind=x), mid (0x302, a collection, Kind=y),
// far (0x305, another server's, Kind=x), stuck (0x306, Kind=x, its lock
// requests fail) and two (0x303, Kind=x); mid holds two and stuck again.
const char kTree[] = R"({
  "records": {
    "0x300": ["Type=Document", "DocumentType=collection", "Name=top"],
    "0x301": ["Type=Document", "DocumentType=text", "Name=one", "Kind=x"],
    "0x302": ["Type=Document", "DocumentType=collection", "Name=mid", "Kind=y"],
    "0x303": ["Type=Document", "DocumentType=text", "Name=two", "Kind=x"],
    "0x305": ["Type=Document", "DocumentType=text", "Name=far", "Kind=x", "RemoteID=0x1 0x2"],
    "0x306": ["Type=Document", "DocumentType=text", "Name=stuck", "Kind=x"]
  },
  "collections": {"0x300": ["0x301", "0x302", "0x305", "0x306", "0x303"],
                  "0x302": ["0x303", "0x306"]},
  "documents": ["0x301", "0x303", "0x305", "0x306"],
  "refuse-lock": ["0x306"]
})";

// "source:code" per reason, without quotes.
std::string codes(const QD_API_Error& error) {
    std::string out;
    QD_API_Reason reason;
    for (int i = 0; error.reason(i, reason); ++i)
        out += (out.empty() ? "" : " ") + std::to_string(reason.source()) + ":" +
               std::to_string(reason.code());
    return out;
}

class LockTest : public OdcspTest {
  protected:
    QD_API_Error lock(const char* identifier, int mode, const char* query = "") {
        QD_API_lock_In in;
        in.objectIdentifier = identifier;
        in.mode = mode;
        in.objectQuery = query;
        return api_->lock(in).error;
    }
    QD_API_Error unlock(const char* identifier, int mode, const char* query = "") {
        QD_API_unlock_In in;
        in.objectIdentifier = identifier;
        in.mode = mode;
        in.objectQuery = query;
        return api_->unlock(in).error;
    }

    // How many requests of the type named each id since before.
    std::map<uint32_t, int> idsSince(size_t before, int type) {
        std::map<uint32_t, int> out;
        for (const OdcspRequest& request : requestsSince(before)) {
            if (request.type != type || request.arguments.size() < 8) continue;
            uint32_t id = 0;
            for (int byte = 3; byte >= 0; --byte)  // little-endian words
                id = (id << 8) |
                     uint32_t(std::stoul(request.arguments.substr(byte * 2, 2), nullptr, 16));
            ++out[id];
        }
        return out;
    }

    void fillCache() {
        api_->server()->cache_->insert(0x101, QD_Private_Object("Name=a\n"),
                                       SortedArray<RString>());
        ASSERT_TRUE(api_->server()->cache_->contains(0x101, SortedArray<RString>()));
    }
    bool cached() { return api_->server()->cache_->contains(0x101, SortedArray<RString>()); }
};

TEST_F(LockTest, UnknownModeBitsAreRefusedBeforeSending) {
    connect();
    const size_t before = mark();
    EXPECT_EQ(reasonList(lock("a", 4)), "50001:85@2");
    EXPECT_EQ(reasonList(unlock("a", 0x14)), "50001:85@2 50001:85@4");
    EXPECT_TRUE(typesSince(before).empty());
}

TEST_F(LockTest, SingleObjectLockAndUnlock) {
    connect();
    size_t before = mark();
    EXPECT_EQ(reasonList(lock("a", 0)), "");
    EXPECT_EQ(idsSince(before, kLockObject), (std::map<uint32_t, int>{{0x101, 1}}));
    EXPECT_EQ(reasonList(lock("a", 0)), "1:19");  // held already
    EXPECT_EQ(reasonList(unlock("a", 0)), "");
    EXPECT_EQ(reasonList(unlock("a", 0)), "1:30");  // not locked
    before = mark();
    EXPECT_EQ(reasonList(lock("no such name", 0)), "50001:2:no such name");
    EXPECT_TRUE(idsSince(before, kLockObject).empty());
}

TEST_F(LockTest, GetAndLockPair) {
    connect();
    size_t before = mark();
    EXPECT_EQ(reasonList(lock("a", 2)), "");
    EXPECT_EQ(idsSince(before, kGetAndLock), (std::map<uint32_t, int>{{0x101, 1}}));
    EXPECT_EQ(reasonList(lock("a", 2)), "1:19");
    before = mark();
    EXPECT_EQ(reasonList(unlock("a", 2)), "");
    // The release has no result to judge: unlocking again is no error.
    EXPECT_EQ(reasonList(unlock("a", 2)), "");
    EXPECT_EQ(idsSince(before, kUnlock), (std::map<uint32_t, int>{{0x101, 2}}));
}

TEST_F(LockTest, CacheIsEmptiedAfterSuccessAndFailure) {
    connect();
    fillCache();
    EXPECT_EQ(reasonList(lock("a", 0)), "");
    EXPECT_FALSE(cached());
    fillCache();
    EXPECT_EQ(reasonList(lock("a", 0)), "1:19");
    EXPECT_FALSE(cached()) << "a refused request may still have changed something";
    fillCache();
    EXPECT_EQ(reasonList(unlock("a", 1)), "");
    EXPECT_FALSE(cached());
    // The option check comes before anything: nothing to forget.
    fillCache();
    EXPECT_EQ(reasonList(lock("a", 8)), "50001:85@3");
    EXPECT_TRUE(cached());
}

TEST_F(LockTest, RecursiveLockWithAQueryHandlesOnlyMatchingObjects) {
    FixtureFile fixture(kTree);
    connect({"--fixture", fixture.path()});
    const size_t before = mark();
    const QD_API_Error error = lock("top", 1, "Kind=x");
    // stuck's refused lock: a native warning and the walk's warning 9.
    EXPECT_EQ(codes(error), "1:19 20000:9");
    EXPECT_FALSE(error.error());
    // top does not match, mid does not and is not entered, far belongs to
    // another server; two is reached directly.
    EXPECT_EQ(idsSince(before, kLockObject),
              (std::map<uint32_t, int>{{0x301, 1}, {0x303, 1}, {0x306, 1}}));
}

TEST_F(LockTest, RecursiveLockOfTheWholeTreeSkipsRemoteObjects) {
    FixtureFile fixture(kTree);
    connect({"--fixture", fixture.path()});
    size_t before = mark();
    const QD_API_Error error = lock("top", 3);  // get-and-lock bit ignored
    // stuck is reached twice and tried twice; two is locked once.
    EXPECT_EQ(codes(error), "1:19 20000:9 1:19 20000:9");
    EXPECT_FALSE(error.error());
    EXPECT_EQ(
        idsSince(before, kLockObject),
        (std::map<uint32_t, int>{{0x300, 1}, {0x301, 1}, {0x302, 1}, {0x303, 1}, {0x306, 2}}));
    EXPECT_TRUE(idsSince(before, kGetAndLock).empty());

    before = mark();
    EXPECT_EQ(codes(unlock("top", 1)), "1:19 20000:11 1:19 20000:11");
    EXPECT_EQ(
        idsSince(before, kUnlockObject),
        (std::map<uint32_t, int>{{0x300, 1}, {0x301, 1}, {0x302, 1}, {0x303, 1}, {0x306, 2}}));
}

TEST_F(LockTest, RecursiveLockOfAnUnknownNameLeavesTheRecorderAsItWas) {
    connect();
    UniversalErrorHandler& recorder = UniversalErrorHandler::instance();
    recorder.clear();
    EXPECT_EQ(reasonList(lock("no such name", 1)), "50001:2:no such name");
    EXPECT_FALSE(recorder.keepErrors);
    EXPECT_FALSE(recorder.keepWarnings);
    UniversalErrorHandler::error(UniversalErrorEntry(1), 123, "later");
    EXPECT_EQ(recorder.allReasons.count(), 0) << "nothing kept after the operation";
    recorder.clear();
}

}  // namespace
