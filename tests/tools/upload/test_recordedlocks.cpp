// The locks that the records of earlier runs name, looked at by the next
// run before anything else (RecordedLocks::releaseLeft), against the
// loopback test server: only a lock the server says the run's own user
// holds is given back. A holder whose name begins with the run's user's (or
// the other way round) is someone else, and a lock whose holder the server
// cannot name (its retrieve refused for another reason than that the object
// is gone) stays on the server and in the record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/communication/odstub.h"
#include "support/peerprocess.h"
#include "tools/upload/recordedlocks.h"
#include "tools/upload/uploadrecord.h"
#include "tools/upload/uploadstop.h"
#include "tools/upload/uploadtest.h"

namespace {

constexpr int kUnlock = 30;
// The root collection of the shared store.
const ObjectID kObject(uint32_t(0x100));
const std::string kLock = "29 0x00000100 /";
// What the server answers a retrieve of an object that is not there.
constexpr int kNotFound = 8;
// Another refusal of the retrieve: the server does not say who holds it.
constexpr int kAccessDenied = 5;

// A connection identified as a user, whose retrieves can be made to fail
// with a code of the test's choosing.
class RetrieveRefusingStub : public OdStub {
  public:
    RetrieveRefusingStub(const char* user, const char* password, int port)
        : OdStub(user, password, "127.0.0.1", port, true, false, false, CLIENT_VERSION, 0) {}
    bool retrieveObject(const ObjectID& id, RString& record, uint32_t flags) override {
        if (refusal_ == 0) return OdStub::retrieveObject(id, record, flags);
        refuse(refusal_);
        return false;
    }
    void refuseRetrievesWith(int code) { refusal_ = code; }

  private:
    int refusal_ = 0;
};

class RecordedLocksTest : public UploadProgramDir {
  protected:
    // A run that ended holding the lock leaves a record that names it.
    void earlierRunLeftTheLock() const {
        UploadRecord earlier(key_);
        ASSERT_TRUE(earlier.open()) << earlier.warning();
        earlier.locking(kLock);
        earlier.close();
    }

    static size_t unlocksIn(const TestServer& server) {
        size_t unlocks = 0;
        for (const std::string& line : server.events("request", 0))
            unlocks += TestServer::field(line, "type") == std::to_string(kUnlock);
        return unlocks;
    }

    const UploadRecord::Key key_ = {"127.0.0.1:4000", "native", "/", "/tmp/tree"};
};

TEST_F(RecordedLocksTest, OnlyALockTheServerSaysTheRunsOwnUserHoldsIsGivenBack) {
    const struct {
        const char* what;
        const char* holder;  // who takes the lock
        const char* run;     // the user the run is identified as
        int refusal;         // of the run's retrieves (0: none)
        bool givenBack;
        bool kept;         // in the record
        const char* line;  // what the run says, "" for nothing
    } cases[] = {
        {"the run's own lock", "ann", "ann", 0, true, false,
         ": unlocking / (0x00000100), left locked by an earlier run\n"},
        {"a holder whose name the run's user begins", "anna", "ann", 0, false, true,
         ": / is locked on the server by anna: it is left as it is\n"},
        {"a holder whose name begins the run's user's", "ann", "anna", 0, false, true,
         ": / is locked on the server by ann: it is left as it is\n"},
        {"a holder the server cannot name", "ann", "ann", kAccessDenied, false, true,
         ": / is locked on the server by someone else: it is left as it is\n"},
        {"an object the server says is gone", "ann", "ann", kNotFound, false, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestServer server({"native", "--shared-store", "--user", "ann:pw", "--user", "anna:pw"});
        ASSERT_TRUE(server.ok());
        OdStubPtr holder = new OdStub(c.holder, "pw", "127.0.0.1", server.port(), true, false,
                                      false, OdStub::CLIENT_VERSION, 0);
        RString record;
        ASSERT_TRUE(holder->GetAndLock(kObject, record));
        earlierRunLeftTheLock();

        RetrieveRefusingStub* run = new RetrieveRefusingStub(c.run, "pw", server.port());
        OdStubPtr owned = run;
        ASSERT_EQ(run->user(), c.run);
        run->refuseRetrievesWith(c.refusal);
        {
            UploadRecord next(key_);
            ASSERT_TRUE(next.open());
            ASSERT_EQ(next.locksLeft(), std::vector<std::string>{kLock});
            UploadProgress progress(&next);
            RecordedLocks locks(progress);
            testing::internal::CaptureStderr();
            const bool released = locks.releaseLeft(*run, next);
            const std::string said = testing::internal::GetCapturedStderr();
            EXPECT_TRUE(released);
            EXPECT_EQ(said.empty() ? "" : said.substr(said.find(':')), c.line);
            EXPECT_EQ(next.locksLeft(),
                      c.kept ? std::vector<std::string>{kLock} : std::vector<std::string>{});
        }
        EXPECT_EQ(unlocksIn(server), c.givenBack ? 1u : 0u);
        EXPECT_EQ(RecordedLocks::holderOf(*holder, kObject),
                  c.givenBack ? RString() : RString(c.holder));
        // The record, read again by the run after, names what was kept.
        UploadRecord later(key_);
        ASSERT_TRUE(later.open());
        EXPECT_EQ(later.locksLeft(),
                  c.kept ? std::vector<std::string>{kLock} : std::vector<std::string>{});
        later.locksReleased();
    }
}

}  // namespace
