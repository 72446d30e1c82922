#include "tools/qdwebload/recordedlocks.h"

#include <sstream>
#include <vector>

#include "common/communication/oderror.h"
#include "common/errorhandler/programerror.h"
#include "common/ordale/objrecord.h"
#include "tools/upload/uploadrecord.h"
#include "tools/upload/uploadstop.h"

namespace {

// The answers that say another connection or user holds the lock.
constexpr int32_t kObjectLocked = 19;
constexpr int32_t kUserLockedElsewhere = 43;
// The retrieve flag that asks for the access and lock attributes.
constexpr uint32_t kWithAccess = 2;

// Whether the run can give back a lock a request of that type took.
bool givenBackBy(int32_t type) {
    return type == OD_GETANDLOCK || type == OD_LOCK_VERSION || type == OD_LOCKOBJECT;
}

// The request that gives back a lock the one of that type took.
void giveBack(OdStub& stub, int32_t type, const ObjectID& id) {
    if (type == OD_GETANDLOCK) stub.unlock(id);
    if (type == OD_LOCK_VERSION) stub.unlockVersion(id);
    if (type == OD_LOCKOBJECT) stub.unlockObject(id);
}

}  // namespace

void RecordedLocks::locking(int32_t type, const ObjectID& id) {
    const RString& name = progress_.underWay().isEmpty() ? subject_ : progress_.underWay();
    const std::string text = std::to_string(type) + " " + id.string().c_str() + " " + name.c_str();
    held_[{type, id.id()}] = text;
    if (record_) record_->locking(text);
}

void RecordedLocks::notLocked(int32_t type, const ObjectID& id, int32_t code) {
    if (code == kObjectLocked || code == kUserLockedElsewhere) refused_ = id;
    unlocked(type, id);
}

void RecordedLocks::unlocked(int32_t type, const ObjectID& id) {
    int32_t taking = type;
    if (type == OD_UNLOCK) taking = OD_GETANDLOCK;
    if (type == OD_UNLOCK_VERSION) taking = OD_LOCK_VERSION;
    if (type == OD_UNLOCKOBJECT) taking = OD_LOCKOBJECT;
    const auto held = held_.find({taking, id.id()});
    if (held == held_.end()) return;
    if (record_) record_->unlocked(held->second);
    held_.erase(held);
}

bool RecordedLocks::lockedElsewhere(ObjectID& id) const {
    id = refused_;
    return refused_ != 0;
}

bool RecordedLocks::releaseLeft(OdStub& stub, UploadRecord& record) {
    const std::vector<std::string> locks = record.locksLeft();
    for (const std::string& lock : locks) {
        std::istringstream fields(lock);
        int32_t type = 0;
        std::string id, name;
        fields >> type >> id;
        std::getline(fields >> std::ws, name);
        const ObjectID object(id.c_str());
        // A text no run of this program writes names nothing to give back.
        if (object == 0 || !givenBackBy(type)) continue;
        const std::string what = name.empty() ? id : name + " (" + id + ")";
        printMessage(("unlocking " + what + ", left locked by an earlier run").c_str());
        giveBack(stub, type, object);
        if (isLostServerState(stub.state())) return false;
    }
    record.locksReleased();
    return true;
}

RString RecordedLocks::holderOf(OdStub& stub, const ObjectID& id) {
    RString record, holder;
    if (!stub.retrieveObject(id, record, kWithAccess)) return RString();
    findValue(record, "QD_UserLock=", holder);
    return holder == "none" ? RString() : holder;
}
