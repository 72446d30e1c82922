// QD_API_ODCSP: server statistics, the user list and the server list. Not served yet: each
// operation answers the connect error or reason 50001:1 naming itself.

#include "api/cplusplus/odcsp/apiodcsp.h"
#include "api/cplusplus/odcsp/odcsp_frame.h"

QD_API_DEFINITION(QD_API_ODCSP, qdStat) {
    (void)in;
    return odcspNotImplemented<QD_API_qdStat_Out>(server(), "qdStat");
}

QD_API_DEFINITION(QD_API_ODCSP, dcStat) {
    (void)in;
    return odcspNotImplemented<QD_API_dcStat_Out>(server(), "dcStat");
}

QD_API_DEFINITION(QD_API_ODCSP, dbStat) {
    (void)in;
    return odcspNotImplemented<QD_API_dbStat_Out>(server(), "dbStat");
}

QD_API_DEFINITION(QD_API_ODCSP, ftStat) {
    (void)in;
    return odcspNotImplemented<QD_API_ftStat_Out>(server(), "ftStat");
}

QD_API_DEFINITION(QD_API_ODCSP, userlist) {
    (void)in;
    return odcspNotImplemented<QD_API_userlist_Out>(server(), "userlist");
}

QD_API_DEFINITION(QD_API_ODCSP, serverList) {
    (void)in;
    return odcspNotImplemented<QD_API_serverList_Out>(server(), "serverList");
}
