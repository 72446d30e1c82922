// QD_API_ODCSP: configurations. Not served yet: each operation answers the
// connect error or reason 50001:1 naming itself.

#include "api/cplusplus/odcsp/apiodcsp.h"
#include "api/cplusplus/odcsp/odcsp_frame.h"

QD_API_DEFINITION(QD_API_ODCSP, configurationHistory) {
    (void)in;
    return odcspNotImplemented<QD_API_configurationHistory_Out>(server(), "configurationHistory");
}

QD_API_DEFINITION(QD_API_ODCSP, saveConfiguration) {
    (void)in;
    return odcspNotImplemented<QD_API_saveConfiguration_Out>(server(), "saveConfiguration");
}

QD_API_DEFINITION(QD_API_ODCSP, restoreConfiguration) {
    (void)in;
    return odcspNotImplemented<QD_API_restoreConfiguration_Out>(server(), "restoreConfiguration");
}

QD_API_DEFINITION(QD_API_ODCSP, mergeConfiguration) {
    (void)in;
    return odcspNotImplemented<QD_API_mergeConfiguration_Out>(server(), "mergeConfiguration");
}

QD_API_DEFINITION(QD_API_ODCSP, removeConfiguration) {
    (void)in;
    return odcspNotImplemented<QD_API_removeConfiguration_Out>(server(), "removeConfiguration");
}
