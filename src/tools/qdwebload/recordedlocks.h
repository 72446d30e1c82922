#ifndef QD_TOOLS_QDWEBLOAD_RECORDEDLOCKS_H
#define QD_TOOLS_QDWEBLOAD_RECORDEDLOCKS_H

#include <cstdint>
#include <map>
#include <string>

#include "common/communication/odstub.h"
#include "common/ordale/objectid.h"
#include "common/utils/str.h"

class UploadProgress;
class UploadRecord;

// The locks qdwebload takes on the server (a page made its folder's head, an
// object replaced, a name added), kept in the run's record while it holds
// them: a run killed with a lock held leaves it on the server, where it
// would refuse every later run the object, and only the record tells the
// next run that the lock is its own upload's to give back. Each is named in
// the record by the request that took it, the object's id and the name of
// the object under way, as "29 0x00001000 index.html".
class RecordedLocks : public OdLockWatch {
  public:
    explicit RecordedLocks(const UploadProgress& progress) : progress_(progress) {}

    // Where the locks are kept (nil: nowhere); the caller's.
    void setRecord(UploadRecord* record) { record_ = record; }
    // What the locks taken while no object is under way are for (a name
    // added to its target: the target's name); empty: none.
    void setSubject(const RString& name) { subject_ = name; }

    void locking(int32_t type, const ObjectID& id) override;
    void notLocked(int32_t type, const ObjectID& id, int32_t code) override;
    void unlocked(int32_t type, const ObjectID& id) override;

    // Whether a lock was refused since forgetRefusal() because someone else
    // holds it; id is then the object's.
    bool lockedElsewhere(ObjectID& id) const;
    void forgetRefusal() { refused_ = ObjectID(); }

    // Gives back the locks that the records of earlier runs name, with a
    // line for each; false when the server was lost on the way (the records
    // then keep them).
    static bool releaseLeft(OdStub& stub, UploadRecord& record);
    // Whom the server names as the holder of the lock on id; empty when it
    // names nobody.
    static RString holderOf(OdStub& stub, const ObjectID& id);

  private:
    const UploadProgress& progress_;
    UploadRecord* record_ = nullptr;
    RString subject_;
    // The held locks by request and id, each with its text in the record.
    std::map<std::pair<int32_t, uint32_t>, std::string> held_;
    ObjectID refused_;
};

#endif
