#ifndef QD_COMMON_SERVER_RECURSIVEMODDEL_H
#define QD_COMMON_SERVER_RECURSIVEMODDEL_H

#include <functional>

#include "common/errorhandler/universalerror.h"
#include "common/ordale/objectid.h"
#include "common/utils/str.h"

class OdStub;

// Progress of a walk: the walks add their share with setValue(value() + d, 1).
class ModDelProgress {
  public:
    virtual ~ModDelProgress() = default;
    virtual void setValue(float value, int flag) = 0;
    virtual float value() = 0;
    virtual bool stopRequested() = 0;
};

// Asked before each object is changed, with its record and the parent it is
// to leave (else 0): 1 go ahead, 0 leave it and end the walk, any other
// answer leave it and go on.
class ModDelApprover {
  public:
    virtual ~ModDelApprover() = default;
    virtual int approve(const RString& record, const ObjectID& parent) = 0;
};

// Remove's companion: its approver, and the news of each removal (the
// parent the object left, or 0 when it was deleted).
class ModDelHandler {
  public:
    explicit ModDelHandler(ModDelApprover& approver) : approver_(approver) {}
    virtual ~ModDelHandler() = default;
    ModDelApprover& approver() { return approver_; }
    virtual void removed(const ObjectID& id, const ObjectID& parent) = 0;

  private:
    ModDelApprover& approver_;
};

// What one walk has met. handled: the objects deleted, locked, unlocked or
// changed, passed over when met again. entered: the collections whose
// members the walk has begun; one met again is not walked again (its
// collections form a cycle, or a second way leads to it), and is reported
// once (reported).
struct ModDelVisits {
    ObjIdArray handled;
    ObjIdArray entered;
    ObjIdArray reported;
};

// Recursive remove, lock, unlock and change of object trees over the native
// stub. Every step is a reason of source 20000 "RecursiveModDel": notices
// for the objects handled, warnings for requests that failed, an error where
// removal cannot go on. Failures of single objects never stop a walk; only
// an approver's 0 or an observer's stop request does. A collection whose
// children cannot be read is reported (warning 13) and left as it is: a walk
// never removes what it could not read. A collection that the walk meets
// again while or after walking its members ends that branch with warning 14,
// once: a cycle of collections is walked once round and nothing is
// removed twice.
class RecursiveModDel {
  public:
    static constexpr int SOURCE = 20000;
    static const char* const SOURCE_NAME;

    // Each public operation reads the object, asks whether it matches the
    // query and walks it with a fresh visited set. remove is true whatever
    // the walk met; lock, unlock and change are true while no error reason
    // was recorded.
    static bool remove(OdStub& stub, const ObjectID& id, const ObjectID& parent,
                       const RString& query, bool deleteEverywhere, bool withAnchors,
                       ModDelProgress* progress, float span, ModDelHandler* handler);
    static bool lock(OdStub& stub, const ObjectID& id, const RString& query,
                     ModDelProgress* progress, float span, ModDelApprover* approver);
    static bool unlock(OdStub& stub, const ObjectID& id, const RString& query,
                       ModDelProgress* progress, float span, ModDelApprover* approver);
    static bool change(OdStub& stub, const ObjectID& id, const RString& changeText,
                       const RString& query, ModDelProgress* progress, float span,
                       ModDelApprover* approver);
    // Deletes the links that point at the document and at its destination
    // anchors, and the destinations of its own links that nothing else
    // points at and that are in no collection. False when a delete failed.
    static bool removeAnchors(OdStub& stub, const ObjectID& id, ModDelHandler* handler);

    // Workers; false means that the walk is to end.
    static bool removeFromParent(OdStub& stub, const RString& record, const RString& query,
                                 bool matched, bool deleteEverywhere, bool withAnchors,
                                 const ObjectID& parent, ModDelProgress* progress,
                                 ModDelHandler* handler, float span, ModDelVisits& visits);

    // Title (without its language prefix), Name and GOid, blank-separated.
    static RString objectText(const RString& record);

    // The warning of a collection met again in a walk, for the walks of the
    // client libraries that collect their reasons themselves; quote names
    // the collection.
    static UniversalErrorEntry metAgainWarning(const RString& quote);
    static bool isMetAgainWarning(const UniversalErrorEntry& reason);

  private:
    // Per child: its record and whether it matched the query; false ends.
    using ChildStep = std::function<bool(const RString& record, bool matched, float share)>;
    // Walks the children of id (others first, then the matching ones),
    // each with one share. walked is false when they could not be read.
    static bool walkChildren_(OdStub& stub, const ObjectID& id, const RString& query,
                              ModDelProgress* progress, float span, float& share, bool& walked,
                              const ChildStep& step);
    // The request a lock, unlock or change walk sends for each matching
    // object.
    using Request = std::function<bool(const ObjectID&)>;
    // The lock, unlock and change walk around one request per object: each
    // matching object is announced with notice; warning tells of a failed
    // request.
    static bool modifyWalk_(OdStub& stub, const RString& record, const RString& query, bool matched,
                            ModDelProgress* progress, ModDelApprover* approver, float span,
                            ModDelVisits& visits, int notice, int warning, const Request& request);
    // Marks a collection as entered before its members are walked; false,
    // with warning 14 the first time, when it was entered before.
    static bool enter_(const RString& record, const ObjectID& id, ModDelVisits& visits);
    // The first object of a walk: reads the record of id and whether it
    // matches the query; false (with the stub's error) when it cannot be
    // read.
    static bool startRecord_(OdStub& stub, const ObjectID& id, const RString& query,
                             RString& record, bool& matched);
    // lock, unlock and change: the walk from id.
    static bool modifyFrom_(OdStub& stub, const ObjectID& id, const RString& query,
                            ModDelProgress* progress, float span, ModDelApprover* approver,
                            int notice, int warning, const Request& request);
};

#endif
