// Server statistics, the list of connected users and the server pool.

#include "api/cplusplus/odcsp/apiodcsp.h"
#include "api/cplusplus/odcsp/odcsp_frame.h"
#include "api/cplusplus/odcsp/odcsp_texts.h"
#include "api/cplusplus/odcsp/odcsp_userops.h"
#include "api/cplusplus/private/get_object.h"
#include "common/communication/oderror.h"
#include "common/utils/verbose.h"

namespace {

// A command's reply; the in-band answer of a busy connection is an error,
// so that it never passes for statistics or for a list of users.
ErrorPrivate command_reply(QD_Server& server, const char* command, int emptyCode, RString& reply) {
    server.stub_->command(command, reply);
    if (is_request_pending_reply(reply)) return makeNativeError(OD_PRIOR_REQUEST_NOT_FINISHED);
    if (reply.isEmpty()) return makeApiError(emptyCode);
    return ErrorPrivate();
}

}  // namespace

ErrorPrivate server_statistics(QD_Server& server, const char* command, int emptyCode,
                               const SortedArray<RString>& selector, QD_Private_Object& object) {
    RString reply;
    ErrorPrivate error = command_reply(server, command, emptyCode, reply);
    if (error.error()) return error;
    object = QD_Private_Object(reply, selector);
    return error;
}

ErrorPrivate connected_users(QD_Server& server, QD_Private_ObjectField& users) {
    RString reply;
    ErrorPrivate error = command_reply(server, "who l", QD_API_USERLIST_EMPTY, reply);
    if (error.error()) return error;
    parse_user_list(reply, users);
    users.params.setSortOrder(RString(), true);
    users.params.setTypeInfo(server.typeInfo(), true);
    return error;
}

ErrorPrivate pool_servers(QD_Server& server, const SortedArray<RString>& selector,
                          QD_Private_ObjectField& servers) {
    ErrorPrivate error = get_servers(*server.stub_, selector, servers);
    if (error.error()) return error;
    servers.params.setSortOrder("#T", false);
    servers.params.setTypeInfo(server.typeInfo(), true);
    return error;
}

namespace {

template <class Out>
Out statistics_operation(QD_Server* server, const char* name, const char* command, int emptyCode,
                         const QD_API_StringArray& selector) {
    return odcspOperation<Out>(server, name, [&](OdcspOperation& op, Out& out) {
        QD_Private_Object object;
        if (!op.add(server_statistics(op.server(), command, emptyCode, selector.impl_(), object)))
            out.object = QD_API_Object(object);
    });
}

}  // namespace

QD_API_DEFINITION(QD_API_ODCSP, qdStat) {
    return statistics_operation<QD_API_qdStat_Out>(server(), "qdStat", "odstat",
                                                   QD_API_QDSTAT_EMPTY, in.attributeSelector);
}

QD_API_DEFINITION(QD_API_ODCSP, dcStat) {
    return statistics_operation<QD_API_dcStat_Out>(server(), "dcStat", "dcstat",
                                                   QD_API_DCSTAT_EMPTY, in.attributeSelector);
}

QD_API_DEFINITION(QD_API_ODCSP, dbStat) {
    return statistics_operation<QD_API_dbStat_Out>(server(), "dbStat", "stat", QD_API_DBSTAT_EMPTY,
                                                   in.attributeSelector);
}

QD_API_DEFINITION(QD_API_ODCSP, ftStat) {
    return statistics_operation<QD_API_ftStat_Out>(server(), "ftStat", "ftstat",
                                                   QD_API_FTSTAT_EMPTY, in.attributeSelector);
}

QD_API_DEFINITION(QD_API_ODCSP, userlist) {
    return odcspOperation<QD_API_userlist_Out>(server(), "userlist",
                                               [&](OdcspOperation& op, auto& out) {
                                                   QD_Private_ObjectField users;
                                                   if (!op.add(connected_users(op.server(), users)))
                                                       out.objects.impl_() = users;
                                               });
}

// The one operation without enter and leave lines.
QD_API_DEFINITION(QD_API_ODCSP, serverList) {
    QD_VERBOSE_LINE("QD_API_ODCSP::serverList()");
    QD_API_serverList_Out out;
    ErrorPrivate error;
    if (odcspConnected(server(), error)) {
        QD_Private_ObjectField servers;
        error = pool_servers(*server(), in.attributeSelector.impl_(), servers);
        if (!error.error()) out.objects.impl_() = servers;
    }
    out.error = QD_API_Error::fromPrivate_(error);
    return out;
}
