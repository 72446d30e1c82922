// QD_API_ODCSP: version history and version links. Not served yet: each operation answers the
// connect error or reason 50001:1 naming itself.

#include "api/cplusplus/odcsp/apiodcsp.h"
#include "api/cplusplus/odcsp/odcsp_frame.h"

QD_API_DEFINITION(QD_API_ODCSP, history) {
    (void)in;
    return odcspNotImplemented<QD_API_history_Out>(server(), "history");
}

QD_API_DEFINITION(QD_API_ODCSP, linkVersion) {
    (void)in;
    return odcspNotImplemented<QD_API_linkVersion_Out>(server(), "linkVersion");
}
