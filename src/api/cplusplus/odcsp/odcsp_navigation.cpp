// QD_API_ODCSP: the members and parents of objects, and the operations that
// move, link, copy and remove them.

#include <arpa/inet.h>

#include "api/cplusplus/odcsp/apiodcsp.h"
#include "api/cplusplus/odcsp/odcsp_frame.h"
#include "api/cplusplus/odcsp/odcsp_stringmap.h"
#include "api/cplusplus/private/get_object.h"
#include "api/cplusplus/private/object_private.h"
#include "api/cplusplus/private/objectfield_private.h"
#include "common/ordale/objectid.h"
#include "common/ordale/objrecord.h"
#include "common/server/recursivemoddel.h"
#include "common/utils/inetaddr.h"
#include "common/utils/verbose.h"

namespace {

// Reason codes (source 50001) of these operations.
enum {
    QD_API_NO_SERVER_ADDRESS = 7,  // a pool object without a usable UServer; a null id
    QD_API_NOT_A_DOCUMENT = 9,
    QD_API_NOT_A_COLLECTION = 10,
    QD_API_UNKNOWN_PARAMETER = 86,
};

// The first protocol version whose servers list members with their linked
// versions (QD_RETRIEVE_CHILDREN).
constexpr int kRetrieveChildrenVersion = 730;

void verbose(const RString& text) {
    QD_VERBOSE_TEXT(text);
}

// The sort parameters of a member or parent list: the server's types and
// the order.
void setListSort(QD_Server& server, QD_Private_ObjectField& list, const RString& order,
                 bool strong) {
    list.params.setTypeInfo(server.typeInfo(), true);
    list.params.setSortOrder(order, strong);
}

// The objects of ids that pass the call's object query, read with its
// attribute selector; false when that failed.
template <typename In>
bool selectedObjects(OdcspOperation& op, const In& in, ObjIdArray& ids,
                     QD_Private_ObjectField& out) {
    return !op.add(get_objects(op.server(), ids, in.objectQuery.impl_(),
                               in.attributeSelector.impl_(), out, 0, true));
}

// The object id whose members children lists: the target's own, or for a
// server-pool object the root (object 2) of the server its UServer names.
bool membersOf(OdcspOperation& op, const RString& record, ObjectID& id) {
    if (recordValue(record, "CollectionType=") != "ServColl") {
        findObjectID(record, id);
        return true;
    }
    verbose("QD_API_ODCSP::children(): about to get the children of a server pool server object");
    RString server;
    if (!findValue(record, "UServer=", server)) {
        op.addRefusal(QD_API_NO_SERVER_ADDRESS, "no UServer attribute found");
        return false;
    }
    // 255.255.255.255 parses to the value inet_addr also gives for a
    // failure, so it is refused like any text that is no address.
    const INETAddress address(server.c_str(), 666);
    if (!address.isSet()) {
        op.addRefusal(QD_API_NO_SERVER_ADDRESS, "bad UServer value: " + server);
        return false;
    }
    const ObjectID host(ntohl(address.sockAddrIn().sin_addr.s_addr));
    return !op.add(get_objectid(op.stub(), host.string() + " 0x00000002", id));
}

// Members through QD_RETRIEVE_CHILDREN: the reply names, per member, the
// version the collection links, which the fetched objects then carry as
// QD_LinkedVersion (matched by their global id).
bool retrieveMembers(OdcspOperation& op, const QD_API_children_In& in, const ObjectID& id,
                     QD_Private_ObjectField& result) {
    RStringArray entries;
    EditStub& stub = op.stub();
    if (!op.requestSucceeded(stub.retrieveChildren(id, entries), "retrieveChildren")) return false;
    ObjIdArray ids;
    StringMap linked;
    for (int i = 0; i < entries.count(); ++i) {
        ObjectID member;
        findObjectID(entries[i], member);
        ids.insert(member);
        const RString version = recordValue(entries[i], "QD_LinkedVersion=");
        if (!version.isEmpty()) linked.insert(recordValue(entries[i], "QD_GOID="), version);
    }
    QD_Private_ObjectField fetched;
    if (!selectedObjects(op, in, ids, fetched)) return false;
    for (int i = 0; i < fetched.objects.count(); ++i) {
        QD_Private_Object object = fetched.objects[i];
        RString goid;
        RString version;
        if (object.value("GOid", goid) && linked.find(goid, version)) {
            AttributeEntry entry("QD_LinkedVersion");
            entry.addValue(version);
            object.insert(entry);
        }
        result.objects.append(object);
    }
    return true;
}

bool plainMembers(OdcspOperation& op, const QD_API_children_In& in, const ObjectID& id,
                  QD_Private_ObjectField& result) {
    ObjIdArray ids;
    EditStub& stub = op.stub();
    if (!op.requestSucceeded(stub.children(id, ids), "children")) return false;
    return selectedObjects(op, in, ids, result);
}

bool listParents(OdcspOperation& op, const QD_API_parents_In& in, QD_Private_ObjectField& result) {
    RString record;
    if (op.add(
            get_object(op.server(), in.objectIdentifier.impl_(), SortedArray<RString>(), record))) {
        verbose("QD_API_ODCSP::parents(): could not get object: \"" + in.objectIdentifier.impl_() +
                "\"");
        return false;
    }
    if (recordValue(record, "Type=") != "Document") {
        op.addRefusal(QD_API_NOT_A_DOCUMENT, "type != \"Document\"");
        return false;
    }
    ObjectID id;
    findObjectID(record, id);
    QD_TRACE("DEB_TMP", "QD_API_ODCSP::parents(): parents of " << id.string().c_str());
    if (id == ObjectID()) {
        op.addRefusal(QD_API_NO_SERVER_ADDRESS, "got null object id");
        return false;
    }
    ObjIdArray ids;
    EditStub& stub = op.stub();
    if (!op.requestSucceeded(stub.parents(id, ids), "parents")) return false;
    // The null collection holds objects that are in no real one.
    ids.remove(ObjectID());
    if (!selectedObjects(op, in, ids, result)) return false;
    setListSort(op.server(), result, "#T", false);
    return true;
}

// move and link: one id into the destination, out of the source when
// moving; collections and other objects have requests of their own.
void moveOrLink(OdcspOperation& op, bool move, const RString& object, const RString& source,
                const RString& destination) {
    RString record;
    if (op.add(get_object(op.server(), object, SortedArray<RString>(), record))) return;
    ObjectID to;
    if (op.add(get_objectid(op.stub(), destination, to))) return;
    ObjectID from;
    if (move && op.add(get_objectid(op.stub(), source, from))) return;
    ObjectID id;
    findObjectID(record, id);
    ObjIdArray ids;
    ids.insert(id);
    EditStub& stub = op.stub();
    const bool done = recordValue(record, "DocumentType=") == "collection"
                          ? stub.moveCopyColls(move, from, to, ids)
                          : stub.moveCopyDocs(move, from, to, ids);
    // The objects' parents changed, or may have when the reply got lost.
    op.clearCache();
    if (!done) op.addNativeError();
}

}  // namespace

QD_API_DEFINITION(QD_API_ODCSP, children) {
    OdcspOperation op(server_, "children");
    QD_VERBOSE_LINE("QD_API_ODCSP::children()");
    QD_API_children_Out out;
    if (!op.connected()) {
        out.error = op.result();
        return out;
    }
    // The operation takes no parameters: each one given is refused.
    const QD_Private_Object& parameters = in.parameters.impl_();
    for (int i = 0; i < parameters.attributes().count(); ++i)
        op.addApiError(QD_API_UNKNOWN_PARAMETER, parameters.attributes()[i].name());
    QD_Private_ObjectField result;
    RString record;
    ObjectID id;
    if (op.failed()) {
    } else if (op.add(get_object(*server_, in.objectIdentifier.impl_(), SortedArray<RString>(),
                                 record))) {
        verbose("QD_API_ODCSP::children(): could not get object: \"" + in.objectIdentifier.impl_() +
                "\"");
    } else if (recordValue(record, "Type=") != "Document") {
        op.addRefusal(QD_API_NOT_A_DOCUMENT, "type != \"Document\"");
    } else if (recordValue(record, "DocumentType=") != "collection") {
        op.addRefusal(QD_API_NOT_A_COLLECTION, "documenttype != \"collection\"");
    } else if (membersOf(op, record, id)) {
        // Collections of other servers (global ids of the 0xff range) are
        // listed the plain way.
        const bool plain = server_->stub_->version() < kRetrieveChildrenVersion ||
                           recordValue(record, "GOid=").startsWith("0xff");
        if (plain ? plainMembers(op, in, id, result) : retrieveMembers(op, in, id, result)) {
            RString order;
            if (findValue(record, "SortOrder=", order))
                setListSort(*server_, result, order, true);
            else
                setListSort(*server_, result, "#T", false);
            out.objects.impl_() = result;
        }
    }
    out.error = op.result();
    return out;
}

QD_API_DEFINITION(QD_API_ODCSP, parents) {
    OdcspOperation op(server_, "parents");
    QD_VERBOSE_LINE("QD_API_ODCSP::parents()");
    QD_API_parents_Out out;
    if (op.connected()) {
        QD_Private_ObjectField result;
        if (listParents(op, in, result)) out.objects.impl_() = result;
    }
    out.error = op.result();
    return out;
}

QD_API_DEFINITION(QD_API_ODCSP, move) {
    return odcspOperation<QD_API_move_Out>(server_, "move", [&](OdcspOperation& op, auto&) {
        moveOrLink(op, true, in.objectIdentifier.impl_(), in.sourceParentIdentifier.impl_(),
                   in.destinationParentIdentifier.impl_());
    });
}

QD_API_DEFINITION(QD_API_ODCSP, link) {
    return odcspOperation<QD_API_link_Out>(server_, "link", [&](OdcspOperation& op, auto&) {
        moveOrLink(op, false, in.objectIdentifier.impl_(), RString(),
                   in.destinationParentIdentifier.impl_());
    });
}

QD_API_DEFINITION(QD_API_ODCSP, copy) {
    return odcspOperation<QD_API_copy_Out>(server_, "copy", [&](OdcspOperation& op, auto& out) {
        ObjectID id;
        ObjectID to;
        ObjectID copied;
        EditStub& stub = op.stub();
        if (op.add(get_objectid(stub, in.objectIdentifier.impl_(), id)) ||
            op.add(get_objectid(stub, in.destinationParentIdentifier.impl_(), to))) {
        } else if (!stub.duplicate(id, to, copied)) {
            op.clearCache();
            op.addNativeError();
        } else {
            // The destination gained a member.
            op.clearCache();
            op.readObject(copied, in.attributeSelector.impl_(), out.object);
        }
    });
}

QD_API_DEFINITION(QD_API_ODCSP, remove) {
    OdcspOperation op(server_, "remove");
    QD_API_remove_Out out;
    if (!op.connected() || !op.optionsAccepted(uint32_t(in.mode), 2)) {
        out.error = op.result();
        return out;
    }
    ObjectID parent;
    ObjectID id;
    EditStub& stub = op.stub();
    // An empty parent means none: the object is deleted unless another
    // collection holds it.
    const RString& parentText = in.parentIdentifier.impl_();
    if ((parentText.length() != 0 && op.add(get_objectid(stub, parentText, parent))) ||
        op.add(get_objectid(stub, in.objectIdentifier.impl_(), id))) {
        out.error = op.result();
        return out;
    }
    {
        OdcspReasonCollector collector;
        const uint32_t mode = uint32_t(in.mode);
        RecursiveModDel::remove(stub, id, parent, in.objectQuery.impl_(), (mode & 1) != 0,
                                (mode & 2) != 0, nullptr, 1.0f, nullptr);
        op.add(collector.collected());
    }
    op.clearCache();
    out.error = op.result();
    return out;
}
