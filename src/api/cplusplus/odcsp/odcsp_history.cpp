// QD_API_ODCSP: the version history of a document, and linking one of its
// versions into a collection. Neither changes stored objects, so neither
// empties the object cache.

#include "api/cplusplus/odcsp/apiodcsp.h"
#include "api/cplusplus/odcsp/odcsp_frame.h"
#include "api/cplusplus/odcsp/odcsp_versionhelpers.h"
#include "api/cplusplus/private/get_object.h"
#include "api/cplusplus/private/objectfield_private.h"
#include "common/utils/verbose.h"

// Resolves the identifier, lists the version ids, asks for the committed one, then reads the
// versions that pass the caller's query. The frame runs this work only when the connection holds,
// so op.stub() has a stub to return.
QD_API_DEFINITION(QD_API_ODCSP, history) {
    return odcspOperation<QD_API_history_Out>(
        server_, "history", [&](OdcspOperation& op, auto& out) {
            QD_VERBOSE_LINE("QD_API_ODCSP::history()");
            const RString& identifier = in.objectIdentifier.impl_();
            EditStub& stub = op.stub();
            ObjectID id;
            if (op.add(get_objectid(stub, identifier, id))) {
                QD_VERBOSE_TEXT(RString("QD_API_ODCSP::history(): could not get objectid: \"") +
                                identifier + "\"");
                return;
            }
            ObjIdArray versions;
            if (!op.requestSucceeded(stub.getVersionHistory(id, versions), "history")) return;
            // A document without a committed version (not under version control)
            // has no history to show.
            ObjectID committed;
            if (!stub.getCommittedVersion(id, committed)) {
                QD_TRACE(QD_API_ODCSP_CATEGORY,
                         "QD_API_ODCSP::history(): OdStub::getCommittedVersion() failed, error "
                             << stub.state());
                op.addNativeError();
                return;
            }
            QD_Private_ObjectField objects;
            // These reasons join the operation's list only when the read failed; warnings from a
            // successful read are not reported.
            const ErrorPrivate read = get_objects(op.server(), versions, in.objectQuery.impl_(),
                                                  in.attributeSelector.impl_(), objects, 0, true);
            if (read.error()) {
                op.add(read);
                return;
            }
            // The committed version is known by object id while the callback receives global ids,
            // so the stub translates between them. Marking has to precede the copy into out.
            mark_committed(objects, committed,
                           [&stub](const RString& globalId) { return stub.mapId(globalId); });
            objects.params.setTypeInfo(op.server().typeInfo(), true);
            // Highest version first once sorted; the committed one comes last until
            // then.
            objects.params.setSortOrder(RString("-$"), true);
            // Filled only here, so every early return leaves the caller an untouched object list
            // beside the error.
            out.objects.impl_() = objects;
        });
}

// Links one numbered version of a document into a collection. Each step runs only if those before
// it added no error, and all paths meet at the single result below.
QD_API_DEFINITION(QD_API_ODCSP, linkVersion) {
    OdcspOperation op(server_, "linkVersion");
    QD_API_linkVersion_Out out;
    ObjectID id;
    ObjectID collection;
    // add() returns true on failure, hence the negations. Both identifiers are resolved before the
    // version text is looked at, so a bad identifier is reported first.
    if (op.connected() && !op.add(get_objectid(op.stub(), in.objectIdentifier.impl_(), id)) &&
        !op.add(get_objectid(op.stub(), in.destinationParentIdentifier.impl_(), collection))) {
        int major = -1;
        int minor = -1;
        // A refused version text ends the work here, before it is split and before any link
        // request is sent.
        if (!op.add(version_given(in.version.impl_()))) {
            split_version(in.version.impl_(), major, minor);
            if (!op.stub().linkDocumentVersion(id, major, minor, collection)) op.addNativeError();
        }
    }
    out.error = op.result();
    return out;
}
