// QD_API_ODCSP: check-in, check-out and version changes. Not served yet: each operation answers the
// connect error or reason 50001:1 naming itself.

#include "api/cplusplus/odcsp/apiodcsp.h"
#include "api/cplusplus/odcsp/odcsp_frame.h"

QD_API_DEFINITION(QD_API_ODCSP, checkIn) {
    (void)in;
    return odcspNotImplemented<QD_API_checkIn_Out>(server(), "checkIn");
}

QD_API_DEFINITION(QD_API_ODCSP, checkOut) {
    (void)in;
    return odcspNotImplemented<QD_API_checkOut_Out>(server(), "checkOut");
}

QD_API_DEFINITION(QD_API_ODCSP, revert) {
    (void)in;
    return odcspNotImplemented<QD_API_revert_Out>(server(), "revert");
}

QD_API_DEFINITION(QD_API_ODCSP, removeVersion) {
    (void)in;
    return odcspNotImplemented<QD_API_removeVersion_Out>(server(), "removeVersion");
}

QD_API_DEFINITION(QD_API_ODCSP, freeVersion) {
    (void)in;
    return odcspNotImplemented<QD_API_freeVersion_Out>(server(), "freeVersion");
}

QD_API_DEFINITION(QD_API_ODCSP, setCommittedVersion) {
    (void)in;
    return odcspNotImplemented<QD_API_setCommittedVersion_Out>(server(), "setCommittedVersion");
}
