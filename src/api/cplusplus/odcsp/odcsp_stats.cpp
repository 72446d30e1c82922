// Server statistics, the list of connected users and the server pool.

#include "api/cplusplus/odcsp/odcsp_texts.h"
#include "api/cplusplus/odcsp/odcsp_userops.h"
#include "api/cplusplus/private/get_object.h"
#include "common/communication/oderror.h"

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
