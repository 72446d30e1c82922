#ifndef QD_TOOLS_UPLOAD_RECORDEDLOCKS_H
#define QD_TOOLS_UPLOAD_RECORDEDLOCKS_H

#include <cstdint>
#include <map>
#include <string>

#include "common/communication/odstub.h"
#include "common/ordale/objectid.h"
#include "common/utils/str.h"

class UploadProgress;
class UploadRecord;

// The locks an upload takes on the server over the native protocol (in
// qdwebload a page made its folder's head, an object replaced, a name added;
// in qdupload a page replaced), kept in the run's record while it holds
// them: a run killed with a lock held leaves it on the server, where it
// would refuse every later run the object, and only the record tells the
// next run that the lock may be its own upload's to give back. Each is
// named in the record by the request that took it, the object's id and the
// name of the object under way, as "29 0x00001000 index.html". The uploads
// take their locks with GETANDLOCK alone; the watch keeps no other kind.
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

    // Looks at the locks that the records of earlier runs name, with a line
    // for each: one the server says the run's own user holds is given back;
    // one nobody holds any more is dropped from the records; one held by
    // someone else (or by a holder the server does not name) stays on the
    // server and in the records, and the object is left as it is. False
    // when the server was lost on the way (the records then keep them all).
    bool releaseLeft(OdStub& stub, UploadRecord& record);
    // Says that the object of that name is locked on the server by holder
    // (empty: a holder the server does not name) and left as it is, once a
    // run: a later refusal of the same object says nothing more.
    void sayLockedElsewhere(const RString& name, const RString& holder, bool recordKept);
    // Asked before a run completes the object of that name (id) that an
    // earlier run left incomplete: true, with the line above, when the
    // server names someone other than the run's own user as the holder of
    // a lock on it. The run then neither says that it completes the object
    // nor asks for a lock the server would refuse.
    bool saysHeldElsewhere(OdStub& stub, const ObjectID& id, const RString& name);
    // Whether the run has said so of the object of that name: it is then
    // neither completed nor tried again in this run, and counts as an error
    // of that text ("NAME is locked on the server by HOLDER: it is left as
    // it is").
    bool leaves(const RString& name, RString& text) const;

    // Whom the server names as the holder of the lock on id: false when it
    // cannot say (a refused or lost request); holder is empty when nobody
    // holds it (the object gone too).
    static bool holderOf(OdStub& stub, const ObjectID& id, RString& holder);
    // The same, empty when nobody holds it or the server cannot say.
    static RString holderOf(OdStub& stub, const ObjectID& id);
    // The user the connection is identified as, as the server names a lock's
    // holder: "anonymous" for a connection that is not identified.
    static RString ownUser(const OdStub& stub);

  private:
    const UploadProgress& progress_;
    UploadRecord* record_ = nullptr;
    RString subject_;
    // The held locks by id, each with its text in the record.
    std::map<uint32_t, std::string> held_;
    ObjectID refused_;
    // The names said to be locked by someone else, each with what was said.
    std::map<std::string, RString> said_;
};

#endif
