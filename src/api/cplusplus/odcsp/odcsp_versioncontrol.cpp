// QD_API_ODCSP: check-in, check-out and revert of documents and collection
// trees through the client-side version control, and removing, freeing and
// committing single versions.
//
// The walks of the version control report to the process-wide recorder;
// the operations collect what it recorded (OdcspReasonCollector) and return
// it as their error. Every operation that may have changed the server
// empties the object cache once its first change request has gone out,
// whether that request (or the walk) succeeded or not.

#include "api/cplusplus/odcsp/apiodcsp.h"
#include "api/cplusplus/odcsp/odcsp_frame.h"
#include "api/cplusplus/odcsp/odcsp_versionhelpers.h"
#include "api/cplusplus/private/get_object.h"
#include "api/cplusplus/private/object_private.h"
#include "common/ordale/objrecord.h"
#include "common/server/attributes.h"
#include "common/server/changeattr.h"
#include "common/server/qdversioncontrol.h"
#include "common/utils/verbose.h"

namespace {

// checkIn's option bits.
constexpr uint32_t CHECKIN_RECURSIVE = 1;
constexpr uint32_t CHECKIN_FORCED = 2;
constexpr uint32_t CHECKIN_REVERT_IF_UNCHANGED = 4;
constexpr uint32_t CHECKIN_KEEP_TIME_MODIFIED = 8;
constexpr uint32_t CHECKIN_NO_AUTO_COMMIT = 16;
// checkOut's and revert's only bit.
constexpr uint32_t WALK_RECURSIVE = 1;
// removeVersion's only bit.
constexpr uint32_t REMOVE_PURGE = 1;

const RStringConstant TIME_MODIFIED("TimeModified");

// The first steps of checkOut, revert and removeVersion: the connection,
// the option bits and the object named. False when one of them failed; its
// reasons are in op.
bool resolveObject(OdcspOperation& op, uint32_t mode, uint32_t highestFlag,
                   const RString& identifier, ObjectID& id) {
    return op.connected() && op.optionsAccepted(mode, highestFlag) &&
           !op.add(get_objectid(op.stub(), identifier, id));
}

// Runs one walk of the version control while the recorder collects, adds
// what it collected to the operation's reasons and empties the cache: a walk
// that failed half-way may have changed documents before it stopped.
template <class Walk>
ErrorPrivate collectedWalk(OdcspOperation& op, Walk walk) {
    ErrorPrivate collected;
    {
        OdcspReasonCollector collector;
        walk();
        collected = collector.collected();
    }
    op.clearCache();
    return collected;
}

// checkIn's keep-TimeModified step: gives the object back the TimeModified
// that its record had before the check-in, with the change request that
// leaves the modification time alone. False, with the step's reasons in
// failure, when the object cannot be read again or the change is refused.
// reread receives what the second read reported.
bool restoreTimeModified(OdcspOperation& op, const ObjectID& id, const RString& before,
                         ErrorPrivate& reread, ErrorPrivate& failure) {
    QD_TRACE("DEB_API", "QD_API_ODCSP::checkIn(): Keep TimeModified");
    RString old;
    if (!findValue(before, RString("TimeModified="), old)) return true;
    QD_TRACE("DEB_API", "QD_API_ODCSP::checkIn(): TimeModified has length");
    RString now;
    reread = get_object(op.server(), id, SortedArray<RString>(), now, true);
    if (reread.error()) {
        failure = reread;
        return false;
    }
    const Attributes stored = Attributes::parse(now);
    Attributes removed;
    Attributes added;
    const AttributeEntry* current = stored.get(TIME_MODIFIED);
    if (current != nullptr) removed.insert(*current);
    added.add(TIME_MODIFIED, old);
    // Nothing to send when the check-in left the time as it was.
    const bool unchanged = current != nullptr && current->count() == 1 && current->value(0) == old;
    const bool changed =
        unchanged || ChangeAttr::changeAttributes(op.stub(), added, removed, now, true);
    op.clearCache();
    if (changed) return true;
    QD_VERBOSE_LINE("QD_API_ODCSP::checkIn(): could not set TimeModified");
    failure = makeNativeError(op.stub().state());
    return false;
}

}  // namespace

QD_API_DEFINITION(QD_API_ODCSP, checkIn) {
    OdcspOperation op(server_, "checkIn");
    QD_API_checkIn_Out out;
    const uint32_t mode = uint32_t(in.mode);
    if (!op.connected() || !op.optionsAccepted(mode, CHECKIN_NO_AUTO_COMMIT)) {
        out.error = op.result();
        return out;
    }
    RString before;
    if (op.add(get_object(op.server(), in.objectIdentifier.impl_(), SortedArray<RString>(), before,
                          RString(), true))) {
        out.error = op.result();
        return out;
    }
    // 0.0 asks the server to number the version.
    int major = 0;
    int minor = 0;
    if (!in.version.impl_().isEmpty()) split_version(in.version.impl_(), major, minor);
    ObjectID id;
    findObjectID(before, id);
    const bool recursive = (mode & CHECKIN_RECURSIVE) != 0;
    QDVersionControl control(op.stub(), false, (mode & CHECKIN_FORCED) != 0, false,
                             (mode & CHECKIN_REVERT_IF_UNCHANGED) != 0,
                             (mode & CHECKIN_NO_AUTO_COMMIT) == 0);
    ObjIdArray visited;
    const ErrorPrivate walked = collectedWalk(op, [&] {
        control.checkIn(id, in.objectQuery.impl_(), visited, uint32_t(major), uint32_t(minor),
                        in.comment.impl_(), recursive);
    });
    if ((mode & CHECKIN_KEEP_TIME_MODIFIED) != 0 && !recursive) {
        ErrorPrivate reread;
        ErrorPrivate failure;
        if (!restoreTimeModified(op, id, before, reread, failure)) {
            // The step's own error replaces the walk's.
            op.add(failure);
            out.error = op.result();
            return out;
        }
        // Warnings of the read-back go before the walk's reasons, so that
        // an error of the walk stays the last reason.
        op.add(reread);
    }
    op.add(walked);
    out.error = op.result();
    return out;
}

namespace {

enum class Walk { CheckOut, Revert };

// checkOut and revert: the object named and its version number (revert
// needs one; checkOut without one gives -1.-1), then the walk of the version
// control with auto-commit alone.
template <class Out, class In>
Out versionWalk(QD_Server* server, const char* name, const In& in, Walk walk) {
    OdcspOperation op(server, name);
    Out out;
    const uint32_t mode = uint32_t(in.mode);
    const RString& version = in.version.impl_();
    ObjectID id;
    if (resolveObject(op, mode, WALK_RECURSIVE, in.objectIdentifier.impl_(), id) &&
        (walk == Walk::CheckOut || !op.add(version_given(version)))) {
        int major = -1;
        int minor = -1;
        if (!version.isEmpty()) split_version(version, major, minor);
        const bool recursive = (mode & WALK_RECURSIVE) != 0;
        QDVersionControl control(op.stub(), false, false, false, false, true);
        ObjIdArray visited;
        op.add(collectedWalk(op, [&] {
            if (walk == Walk::CheckOut)
                control.checkOut(id, in.objectQuery.impl_(), visited, recursive, major, minor);
            else
                control.revert(id, in.objectQuery.impl_(), visited, uint32_t(major),
                               uint32_t(minor), recursive);
        }));
    }
    out.error = op.result();
    return out;
}

}  // namespace

QD_API_DEFINITION(QD_API_ODCSP, checkOut) {
    return versionWalk<QD_API_checkOut_Out>(server_, "checkOut", in, Walk::CheckOut);
}

QD_API_DEFINITION(QD_API_ODCSP, revert) {
    return versionWalk<QD_API_revert_Out>(server_, "revert", in, Walk::Revert);
}

QD_API_DEFINITION(QD_API_ODCSP, removeVersion) {
    OdcspOperation op(server_, "removeVersion");
    QD_API_removeVersion_Out out;
    const uint32_t mode = uint32_t(in.mode);
    ObjectID id;
    if (resolveObject(op, mode, REMOVE_PURGE, in.objectIdentifier.impl_(), id) &&
        !op.add(version_given(in.version.impl_()))) {
        int major = -1;
        int minor = -1;
        removal_version(in.version.impl_(), major, minor);
        EditStub& stub = op.stub();
        ObjectID result;
        const bool done = (mode & REMOVE_PURGE) != 0 ? stub.purgeVersions(id, major, minor)
                                                     : stub.deleteVersion(id, major, minor, result);
        if (!done) op.addNativeError();
        op.clearCache();
    }
    out.error = op.result();
    return out;
}

namespace {

// freeVersion and setCommittedVersion: read the selected version, send its
// own number (the request decides what happens to it) and read back the
// object that the reply names. emptyCache: the request changes stored
// versions, so the cache is emptied after it (success or not).
template <class In, class Out, class Request>
Out versionRequest(QD_Server* server, const char* name, const In& in, bool emptyCache,
                   Request request) {
    OdcspOperation op(server, name);
    Out out;
    RString record;
    if (op.connected() &&
        !op.add(get_object(op.server(), in.objectIdentifier.impl_(), SortedArray<RString>(), record,
                           in.version.impl_(), true))) {
        int major = -1;
        int minor = -1;
        record_version(record, major, minor);
        ObjectID id;
        findObjectID(record, id);
        ObjectID result;
        const bool done = request(op.stub(), id, major, minor, result);
        if (emptyCache) op.clearCache();
        if (!done) {
            op.addNativeError();
        } else {
            op.readObject(result, in.attributeSelector.impl_(), out.object);
        }
    }
    out.error = op.result();
    return out;
}

}  // namespace

QD_API_DEFINITION(QD_API_ODCSP, freeVersion) {
    return versionRequest<QD_API_freeVersion_In, QD_API_freeVersion_Out>(
        server_, "freeVersion", in, true,
        [](EditStub& stub, const ObjectID& id, int major, int minor, ObjectID& result) {
            return stub.freeVersion(id, major, minor, result);
        });
}

QD_API_DEFINITION(QD_API_ODCSP, setCommittedVersion) {
    // Committing leaves the stored objects as they are: the cache stays.
    return versionRequest<QD_API_setCommittedVersion_In, QD_API_setCommittedVersion_Out>(
        server_, "setCommittedVersion", in, false,
        [](EditStub& stub, const ObjectID& id, int major, int minor, ObjectID& result) {
            return stub.commitVersion(id, major, minor, result);
        });
}
