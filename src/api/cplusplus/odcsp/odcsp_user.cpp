// QD_API_ODCSP: the user object and directory access. Not served yet: each operation answers the
// connect error or reason 50001:1 naming itself.

#include "api/cplusplus/odcsp/apiodcsp.h"
#include "api/cplusplus/odcsp/odcsp_frame.h"

QD_API_DEFINITION(QD_API_ODCSP, user) {
    (void)in;
    return odcspNotImplemented<QD_API_user_Out>(server(), "user");
}

QD_API_DEFINITION(QD_API_ODCSP, qddap) {
    (void)in;
    return odcspNotImplemented<QD_API_qddap_Out>(server(), "qddap");
}
