// QD_API_ODCSP: locks. Not served yet: each operation answers the
// connect error or reason 50001:1 naming itself.

#include "api/cplusplus/odcsp/apiodcsp.h"
#include "api/cplusplus/odcsp/odcsp_frame.h"

QD_API_DEFINITION(QD_API_ODCSP, lock) {
    (void)in;
    return odcspNotImplemented<QD_API_lock_Out>(server(), "lock");
}

QD_API_DEFINITION(QD_API_ODCSP, unlock) {
    (void)in;
    return odcspNotImplemented<QD_API_unlock_Out>(server(), "unlock");
}
