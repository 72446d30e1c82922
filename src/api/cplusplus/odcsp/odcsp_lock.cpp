// Lock and unlock: one object, the get-and-lock pair, or a tree.

#include "api/cplusplus/odcsp/odcsp_userops.h"
#include "api/cplusplus/private/get_object.h"
#include "common/errorhandler/universalerrorhandler.h"
#include "common/server/recursivemoddel.h"

namespace {

// The walk reports to the process-wide recorder instead of returning its
// reasons: they are kept (errors and warnings, not messages) only while it
// runs, and the recorder is left empty with both switches off.
class CollectedReasons {
  public:
    CollectedReasons() {
        UniversalErrorHandler& handler = UniversalErrorHandler::instance();
        handler.keepErrors = true;
        handler.keepWarnings = true;
        handler.clear();
    }
    ~CollectedReasons() {
        UniversalErrorHandler& handler = UniversalErrorHandler::instance();
        handler.clear();
        handler.keepErrors = false;
        handler.keepWarnings = false;
    }
    CollectedReasons(const CollectedReasons&) = delete;
    CollectedReasons& operator=(const CollectedReasons&) = delete;

    ErrorPrivate reasons() const { return ErrorPrivate(UniversalErrorHandler::instance().allReasons); }
};

ErrorPrivate walk(OdStub& stub, const RString& identifier, const RString& query, bool lock) {
    CollectedReasons collected;
    ObjectID id;
    ErrorPrivate error = get_objectid(stub, identifier, id);
    if (error.error()) return error;
    if (lock)
        RecursiveModDel::lock(stub, id, query, nullptr, 1.0f, nullptr);
    else
        RecursiveModDel::unlock(stub, id, query, nullptr, 1.0f, nullptr);
    return collected.reasons();
}

ErrorPrivate single(OdStub& stub, const RString& identifier, bool getAndLock, bool lock) {
    ObjectID id;
    ErrorPrivate error = get_objectid(stub, identifier, id);
    if (error.error()) return error;
    bool done = true;
    if (getAndLock && lock) {
        RString record;
        done = stub.GetAndLock(id, record);
    } else if (getAndLock) {
        // The get-and-lock pair's release has no result to judge.
        stub.unlock(id);
    } else {
        done = lock ? stub.lockObject(id) : stub.unlockObject(id);
    }
    return done ? ErrorPrivate() : makeNativeError(stub.state());
}

}  // namespace

ErrorPrivate lock_objects(QD_Server& server, const RString& identifier, int mode,
                          const RString& query, bool lock) {
    OdStub& stub = *server.stub_;
    ErrorPrivate error = (mode & QD_LOCK_RECURSIVE)
                             ? walk(stub, identifier, query, lock)
                             : single(stub, identifier, (mode & QD_LOCK_GET_AND_LOCK) != 0, lock);
    // A failed request may still have changed the object (a walk always
    // may have), so cached copies are never trusted after a lock change.
    server.cache_->clear();
    return error;
}
