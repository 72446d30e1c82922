#include "tools/upload/recordedlocks.h"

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
// The answer for an object that is not there (any more).
constexpr int32_t kObjectNotFound = 8;
// The retrieve flag that asks for the access and lock attributes.
constexpr uint32_t kWithAccess = 2;

}  // namespace

void RecordedLocks::locking(int32_t type, const ObjectID& id) {
    if (type != OD_GETANDLOCK) return;
    const RString& name = progress_.underWay().isEmpty() ? subject_ : progress_.underWay();
    const std::string text = std::to_string(type) + " " + id.string().c_str() + " " + name.c_str();
    held_[id.id()] = text;
    if (record_) record_->locking(text);
}

void RecordedLocks::notLocked(int32_t type, const ObjectID& id, int32_t code) {
    if (type != OD_GETANDLOCK) return;
    if (code == kObjectLocked || code == kUserLockedElsewhere) refused_ = id;
    unlocked(OD_UNLOCK, id);
}

void RecordedLocks::unlocked(int32_t type, const ObjectID& id) {
    if (type != OD_UNLOCK) return;
    const auto held = held_.find(id.id());
    if (held == held_.end()) return;
    if (record_) record_->unlocked(held->second);
    held_.erase(held);
}

bool RecordedLocks::lockedElsewhere(ObjectID& id) const {
    id = refused_;
    return refused_ != 0;
}

bool RecordedLocks::releaseLeft(OdStub& stub, UploadRecord& record) {
    const RString own = ownUser(stub);
    std::vector<std::string> kept;
    for (const std::string& lock : record.locksLeft()) {
        std::istringstream fields(lock);
        int32_t type = 0;
        std::string id, name;
        fields >> type >> id;
        std::getline(fields >> std::ws, name);
        const ObjectID object(id.c_str());
        // A text no run of ours writes names nothing to give back.
        if (object == 0 || type != OD_GETANDLOCK) continue;
        // The record says only that an earlier run asked for the lock: the
        // server may have refused it, or its holder given it back since and
        // someone else taken it.
        RString holder;
        const bool told = holderOf(stub, object, holder);
        if (isLostServerState(stub.state())) return false;
        if (told && holder.isEmpty()) continue;
        const std::string what = name.empty() ? id : name;
        if (!told || holder != own) {
            kept.push_back(lock);
            sayLockedElsewhere(what.c_str(), holder, record.leftIncomplete(what));
            continue;
        }
        const std::string named = name.empty() ? id : name + " (" + id + ")";
        printMessage(("unlocking " + named + ", left locked by an earlier run").c_str());
        stub.unlock(object);
        if (isLostServerState(stub.state())) return false;
    }
    record.locksReleased(kept);
    return true;
}

void RecordedLocks::sayLockedElsewhere(const RString& name, const RString& holder,
                                       bool recordKept) {
    const RString said = name + " is locked on the server by " +
                         (holder.isEmpty() ? RString("someone else") : holder) +
                         ": it is left as it is";
    if (!said_.emplace(name.c_str(), said).second) return;
    RString line = said;
    if (recordKept)
        line += "; its record is kept, and " + progress_.rerun() +
                " completes it once the lock is given back";
    printMessage(line.c_str());
}

bool RecordedLocks::saysHeldElsewhere(OdStub& stub, const ObjectID& id, const RString& name) {
    if (said_.count(name.c_str()) != 0) return true;
    RString holder;
    // Where the server cannot say, the completion's own lock request tells.
    if (!holderOf(stub, id, holder) || holder.isEmpty() || holder == ownUser(stub)) return false;
    sayLockedElsewhere(name, holder, record_ && record_->leftIncomplete(name.c_str()));
    return true;
}

bool RecordedLocks::leaves(const RString& name, RString& text) const {
    const auto said = said_.find(name.c_str());
    if (said == said_.end()) return false;
    text = said->second;
    return true;
}

bool RecordedLocks::holderOf(OdStub& stub, const ObjectID& id, RString& holder) {
    holder = RString();
    RString record;
    if (!stub.retrieveObject(id, record, kWithAccess)) return stub.state() == kObjectNotFound;
    findValue(record, "QD_UserLock=", holder);
    if (holder == "none") holder = RString();
    return true;
}

RString RecordedLocks::holderOf(OdStub& stub, const ObjectID& id) {
    RString holder;
    holderOf(stub, id, holder);
    return holder;
}

RString RecordedLocks::ownUser(const OdStub& stub) {
    return stub.user().isEmpty() ? RString("anonymous") : stub.user();
}
