// QD_API_ODCSP: progress reports. Not served yet: each operation answers the
// connect error or reason 50001:1 naming itself.

#include "api/cplusplus/odcsp/apiodcsp.h"
#include "api/cplusplus/odcsp/odcsp_frame.h"

QD_API_DEFINITION(QD_API_ODCSP, startProgress) {
    (void)in;
    return odcspNotImplemented<QD_API_startProgress_Out>(server(), "startProgress");
}

QD_API_DEFINITION(QD_API_ODCSP, endProgress) {
    (void)in;
    return odcspNotImplemented<QD_API_endProgress_Out>(server(), "endProgress");
}

QD_API_DEFINITION(QD_API_ODCSP, setProgress) {
    (void)in;
    return odcspNotImplemented<QD_API_setProgress_Out>(server(), "setProgress");
}

QD_API_DEFINITION(QD_API_ODCSP, getProgress) {
    (void)in;
    return odcspNotImplemented<QD_API_getProgress_Out>(server(), "getProgress");
}
