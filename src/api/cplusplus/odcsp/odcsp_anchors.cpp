// QD_API_ODCSP: the source and destination anchors of a document, and
// following links between anchors and objects. None of these changes the
// server; what they read may come from, and goes into, the object cache.
//
// A listing reads all its anchors with one retrieval request, whatever their
// number: the server filters them by kind and by the caller's query. The
// server information (for the lists' sort parameters) is read before the
// target, so that a first listing on a connection sends nothing else after
// it.

#include "api/cplusplus/odcsp/apiodcsp.h"
#include "api/cplusplus/odcsp/odcsp_frame.h"
#include "api/cplusplus/private/get_object.h"
#include "api/cplusplus/private/object_private.h"
#include "api/cplusplus/private/objectfield_private.h"
#include "common/ordale/objrecord.h"
#include "common/utils/str.h"
#include "common/utils/verbose.h"

namespace {

// Reasons (source 50001) of the anchor operations.
enum {
    QD_API_NULL_OBJECT_ID = 7,
    QD_API_NOT_A_DOCUMENT = 9,
    QD_API_NO_DESTINATION = 27,
};

// srcAnchors' only option bit: handed to the retrieval request as its flag.
constexpr uint32_t SRC_RETRIEVAL_FLAG = 1;

// The sort parameters of every anchor list: by title, weakly, with the
// server's attribute types.
void setAnchorSortParams(QD_Private_ObjectField& list, const Attributes& typeInfo) {
    list.params.setTypeInfo(typeInfo, true);
    list.params.setSortOrder(RString("#T"), false);
}

// The key query of a listing: the anchor kind, and the caller's query (as
// given, in parentheses) when there is one.
RString anchorQuery(const char* kind, const RString& objectQuery) {
    RString query("TAnchor=");
    query += kind;
    if (!objectQuery.isEmpty()) {
        query += "&&(";
        query += objectQuery;
        query += ")";
    }
    return query;
}

// srcAnchors and dstAnchors after their option check: the document's
// anchors of one kind that match the query, into out.
void listAnchors(OdcspOperation& op, const char* kind, const RString& identifier,
                 const SortedArray<RString>& selector, const RString& objectQuery, uint32_t flags,
                 QD_API_ObjectArray& out) {
    const RString prefix = RString("QD_API_ODCSP::") + op.name() + "(): ";
    QD_Server& server = op.server();
    const Attributes& typeInfo = server.typeInfo();
    RString record;
    if (op.add(get_object(server, identifier, SortedArray<RString>(), record, RString(), true))) {
        QD_VERBOSE_TEXT(prefix + "could not get object: \"" + identifier + "\"");
        return;
    }
    RString type;
    findValue(record, RString("Type="), type);
    if (type != "Document") {
        op.addRefusal(QD_API_NOT_A_DOCUMENT, "type != \"Document\"");
        return;
    }
    ObjectID document;
    findObjectID(record, document);
    if (document.id() == 0) {
        op.addRefusal(QD_API_NULL_OBJECT_ID, "got null object id");
        return;
    }
    EditStub& stub = op.stub();
    ObjIdArray ids;
    if (!op.requestSucceeded(stub.anchors(document, ids), "anchors")) return;
    QD_VERBOSE_TEXT(prefix + "found " + decimal_text(ids.count()) + " ids");
    QD_Private_ObjectField list;
    if (op.add(
            get_objects(server, ids, anchorQuery(kind, objectQuery), selector, list, flags, true)))
        return;
    setAnchorSortParams(list, typeInfo);
    out.impl_() = list;
}

}  // namespace

QD_API_DEFINITION(QD_API_ODCSP, srcAnchors) {
    OdcspOperation op(server_, "srcAnchors");
    QD_API_srcAnchors_Out out;
    const uint32_t mode = uint32_t(in.mode);
    if (op.connected() && op.optionsAccepted(mode, SRC_RETRIEVAL_FLAG))
        listAnchors(op, "Src", in.objectIdentifier.impl_(), in.attributeSelector.impl_(),
                    in.objectQuery.impl_(), mode == SRC_RETRIEVAL_FLAG ? 1 : 0, out.objects);
    out.error = op.result();
    return out;
}

QD_API_DEFINITION(QD_API_ODCSP, dstAnchors) {
    return odcspOperation<QD_API_dstAnchors_Out>(
        server_, "dstAnchors", [&](OdcspOperation& op, auto& out) {
            listAnchors(op, "Dest", in.objectIdentifier.impl_(), in.attributeSelector.impl_(),
                        in.objectQuery.impl_(), 0, out.objects);
        });
}

QD_API_DEFINITION(QD_API_ODCSP, dstOfSrcAnchor) {
    OdcspOperation op(server_, "dstOfSrcAnchor");
    QD_API_dstOfSrcAnchor_Out out;
    RString anchor;
    if (op.connected() && !op.add(get_object(op.server(), in.objectIdentifier.impl_(),
                                             SortedArray<RString>(), anchor, RString(), true))) {
        // Any object with a destination is followed, whatever its type.
        RString destination;
        findValue(anchor, RString("GDest="), destination);
        if (destination.isEmpty()) {
            op.addApiError(QD_API_NO_DESTINATION);
        } else {
            op.readObject(destination, RString(), in.attributeSelector.impl_(), out.object);
        }
    }
    out.error = op.result();
    return out;
}

QD_API_DEFINITION(QD_API_ODCSP, srcsOfDst) {
    OdcspOperation op(server_, "srcsOfDst");
    QD_API_srcsOfDst_Out out;
    QD_VERBOSE_LINE("QD_API_ODCSP::srcsOfDst()");
    if (!op.connected()) {
        out.error = op.result();
        return out;
    }
    QD_Server& server = op.server();
    const Attributes& typeInfo = server.typeInfo();
    EditStub& stub = op.stub();
    const RString& identifier = in.objectIdentifier.impl_();
    ObjectID destination;
    ObjIdArray ids;
    QD_Private_ObjectField list;
    if (op.add(get_objectid(stub, identifier, destination))) {
        QD_VERBOSE_TEXT(RString("QD_API_ODCSP::srcsOfDst(): could not get objectid: \"") +
                        identifier + "\"");
    } else if (!stub.srcsOfDst(destination, ids, 0)) {
        op.addFailedRequest("srcsOfDst");
    } else if (!op.add(get_objects(server, ids, in.objectQuery.impl_(),
                                   in.attributeSelector.impl_(), list, 0, true))) {
        // The server names source anchors only: the caller's query goes as
        // it is.
        setAnchorSortParams(list, typeInfo);
        out.objects.impl_() = list;
    }
    out.error = op.result();
    return out;
}

QD_API_DEFINITION(QD_API_ODCSP, objectByAnchor) {
    OdcspOperation op(server_, "objectByAnchor");
    QD_API_objectByAnchor_Out out;
    ObjectID anchor;
    if (op.connected() && !op.add(get_objectid(op.stub(), in.objectIdentifier.impl_(), anchor))) {
        ObjectID document;
        if (!op.stub().docByAnchor(anchor, document)) {
            op.addNativeError();
        } else {
            op.readObject(document, in.attributeSelector.impl_(), out.object);
        }
    }
    out.error = op.result();
    return out;
}
