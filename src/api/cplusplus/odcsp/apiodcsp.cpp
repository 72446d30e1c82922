/*
 * Manages the life of a client object's server connection and runs identification, object reads,
 * server information and searches over it. The object owns one QD_Server, and the operations here
 * reach its stub and cache through the OdcspOperation that odcspOperation passes to their bodies.
 * Cloning stands apart from that frame, since it works on a second object with a connection of its
 * own. Both ways of changing the user judge success by the user text the stub holds afterwards,
 * not by a return value.
 */
#include "api/cplusplus/odcsp/apiodcsp.h"

#include "api/cplusplus/odcsp/odcsp_frame.h"
#include "api/cplusplus/private/find.h"
#include "api/cplusplus/private/get_object.h"
#include "api/cplusplus/private/object_private.h"
#include "api/cplusplus/private/objectfield_private.h"
#include "api/cplusplus/private/server_private.h"
#include "common/communication/oderror.h"
#include "common/utils/verbose.h"

namespace {

// Reason codes (source 50001) of identification.
enum { QD_API_NOT_IDENTIFIED = 18 };

// The connection acts for user when its user text is the name, or the name
// directly followed by "(system)".
bool actsFor(const RString& current, const RString& user) {
    // For user "alice" both "alice" and "alice(system)" match, while "alice (system)" with a space
    // does not.
    return current == user || current == user + "(system)";
}

// A user name with a line break would add fields to a credential text that
// is written one field a line.
bool holdsLineBreak(const RString& text) {
    for (int i = 0; i < text.length(); ++i)
        if (text[i] == '\n' || text[i] == '\r') return true;
    return false;
}

}  // namespace

QD_API_ODCSP::QD_API_ODCSP(const QD_API_String& host, int port)
    : server_(new QD_Server(host.impl_(), port)) {}

QD_API_ODCSP::QD_API_ODCSP() = default;

QD_API_ODCSP::QD_API_ODCSP(QD_Server* server) : server_(server) {}

QD_API_ODCSP::~QD_API_ODCSP() {
    delete server_;
}

std::string QD_API_ODCSP::openingProblem(bool* otherProtocol) const {
    if (otherProtocol) *otherProtocol = false;
    // With no server or no stub the text is empty, just as for a connection that opened, and
    // otherProtocol is already false.
    if (server_ == nullptr || !server_->stub_.get()) return std::string();
    const OdStub& stub = *server_->stub_;
    const OdStub::OpeningFault fault = stub.openingFault();
    // The flag depends on the fault alone and is set before the text is chosen, so it is valid on
    // each return below.
    if (otherProtocol)
        *otherProtocol = fault == OdStub::PEER_CLOSED || fault == OdStub::FOREIGN_PEER ||
                         fault == OdStub::SILENT_PEER;
    // The stub's own text comes first. Only when it is empty does a state other than 0 get
    // translated into a description.
    const RString problem = stub.openingProblem();
    if (!problem.isEmpty() || stub.state() == 0) return problem.c_str();
    // The server answered READY with a refusal of its own (a reorganization,
    // the user limit): its description says why.
    return odErrorDescription(stub.state()).c_str();
}

void QD_API_ODCSP::setServer(QD_Server* server) {
    // Handing in the server already held must change nothing: the delete below would otherwise
    // free the very object that is then kept.
    if (server == server_) return;
    delete server_;
    server_ = server;
}

QD_API_clone_Out QD_API_ODCSP::clone(const QD_API_clone_In& in) {
    // No connection check: a clone opens a connection of its own.
    odcspTrace("clone", "enter");
    QD_API_clone_Out out;
    const RString& user = in.user.impl_();
    ErrorPrivate refused;
    if (server_ == nullptr || !server_->stub_.get()) {
        refused = makeApiError(QD_API_ODCSP_NOT_IMPLEMENTED, "no connection");
    } else if (holdsLineBreak(user)) {
        // Refused before the second object is built, so a bad name opens no connection.
        refused = makeApiError(QD_API_ODCSP_CLONE_IDENTIFY, "user name holds a line break");
    } else {
        auto* copy =
            new QD_API_ODCSP(QD_API_String(server_->stub_->host()), server_->stub_->port());
        EditStub& stub = *copy->server_->stub_;
        if (!user.isEmpty()) stub.setuidIdentify(user);
        // An empty user asks for no identification, so the copy is handed out unchecked. If its
        // connect failed, its own operations report that error.
        if (user.isEmpty() || actsFor(stub.user(), user)) {
            out.api = copy;
        } else {
            // The destructor also deletes the copy's server, so a refused clone leaves no
            // connection behind and out.api is not set.
            delete copy;
            refused = makeApiError(QD_API_ODCSP_CLONE_IDENTIFY);
        }
    }
    odcspTrace("clone", "leave");
    out.error = QD_API_Error::fromPrivate_(refused);
    return out;
}

QD_API_DEFINITION(QD_API_ODCSP, identify) {
    return odcspOperation<QD_API_identify_Out>(server_, "identify", [&](OdcspOperation& op, auto&) {
        const RString& user = in.userName.impl_();
        EditStub& stub = op.stub();
        // When the connection already acts for this user, the operation succeeds without sending
        // anything, and the password plays no part.
        if (actsFor(stub.user(), user)) {
            QD_VERBOSE_LINE("QD_API_ODCSP::identify(): no need to");
        } else if (holdsLineBreak(user)) {
            op.addApiError(QD_API_NOT_IDENTIFIED, "user name holds a line break");
        } else {
            const RString& given = in.password.impl_();
            // An empty password is replaced by the stub's placeholder, so the request still
            // carries one.
            stub.identify_(user, given.isEmpty() ? OdStub::placeholderPassword() : given, 0);
            // Objects cached so far were read as the former user, so they must not be served to
            // the new one. A refused identification leaves the cache as it is.
            if (actsFor(stub.user(), user))
                op.clearCache();
            else
                op.addApiError(QD_API_NOT_IDENTIFIED);
        }
    });
}

QD_API_DEFINITION(QD_API_ODCSP, object) {
    return odcspOperation<QD_API_object_Out>(server_, "object", [&](OdcspOperation& op, auto& out) {
        op.readObject(in.objectIdentifier.impl_(), in.version.impl_(), in.attributeSelector.impl_(),
                      out.object);
    });
}

QD_API_DEFINITION(QD_API_ODCSP, info) {
    return odcspOperation<QD_API_info_Out>(server_, "info", [&](OdcspOperation& op, auto& out) {
        QD_Server& server = op.server();
        out.languages = QD_API_StringArray(server.languages());
        out.typeinfo = QD_API_Object(QD_Private_Object(server.typeInfo()));
        out.customidx = QD_API_StringArray(server.customIdx());
        out.fixedidx = QD_API_StringArray(server.systemIdx());
    });
}

QD_API_DEFINITION(QD_API_ODCSP, find) {
    return odcspOperation<QD_API_find_Out>(server_, "find", [&](OdcspOperation& op, auto& out) {
        QD_Server& server = op.server();
        // The scope arrives as a sorted set while the search takes a plain array, so it is copied
        // element by element in the set's order.
        const SortedArray<RString>& scopeSet = in.scope.impl_();
        Array<RString> scope;
        for (int i = 0; i < scopeSet.count(); ++i) scope.append(scopeSet[i]);
        QD_Private_ObjectField results;
        // Goes into the search as the first index wanted and is read again afterwards as the end
        // index, so the caller's own value must stay out of it.
        int start = in.startIndex;
        int found = 0;
        bool more = false;
        // The leading :: is needed: inside this member, plain find would name the operation
        // itself. add returns true when it was given an error, so the output is filled only after
        // a search without one.
        if (!op.add(::find(server, scope, in.languages.impl_(), in.keyQuery.impl_(),
                           in.fullTextQuery.impl_(), in.objectQuery.impl_(),
                           in.attributeSelector.impl_(), results, start, in.numberOfObjectsToGet,
                           in.exactMatchLimit, &found, &more))) {
            // Type information and sort order are set before the list is assigned to the output,
            // so they travel with it.
            results.params.setTypeInfo(server.typeInfo(), true);
            results.params.setSortOrder("-ST", true);
            out.objects.impl_() = results;
            out.endIndex = start;
            out.haveMore = more;
            out.numberOfThingsFound = found;
        }
    });
}
