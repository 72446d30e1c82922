// Lock and unlock: one object, the get-and-lock pair, or a tree.

#include "api/cplusplus/odcsp/apiodcsp.h"
#include "api/cplusplus/odcsp/odcsp_frame.h"
#include "api/cplusplus/odcsp/odcsp_userops.h"
#include "api/cplusplus/private/get_object.h"
#include "common/server/recursivemoddel.h"

namespace {

ErrorPrivate walk(OdStub& stub, const RString& identifier, const RString& query, bool lock) {
    // The walk reports to the process-wide recorder instead of returning its
    // reasons; what it records while it runs is the result.
    OdcspReasonCollector collected;
    ObjectID id;
    ErrorPrivate error = get_objectid(stub, identifier, id);
    if (error.error()) return error;
    if (lock)
        RecursiveModDel::lock(stub, id, query, nullptr, 1.0f, nullptr);
    else
        RecursiveModDel::unlock(stub, id, query, nullptr, 1.0f, nullptr);
    return collected.collected();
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

namespace {

template <class Out, class In>
Out lock_operation(QD_Server* server, const char* name, const In& in, bool lock) {
    OdcspOperation op(server, name);
    Out out;
    if (op.connected() && op.optionsAccepted(uint32_t(in.mode), QD_LOCK_GET_AND_LOCK))
        op.add(lock_objects(op.server(), in.objectIdentifier.impl_(), in.mode,
                            in.objectQuery.impl_(), lock));
    out.error = op.result();
    return out;
}

}  // namespace

QD_API_DEFINITION(QD_API_ODCSP, lock) {
    return lock_operation<QD_API_lock_Out>(server(), "lock", in, true);
}

QD_API_DEFINITION(QD_API_ODCSP, unlock) {
    return lock_operation<QD_API_unlock_Out>(server(), "unlock", in, false);
}
