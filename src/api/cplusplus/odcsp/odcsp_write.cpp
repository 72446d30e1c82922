// QD_API_ODCSP: replacement and insertion of objects and versions. Not served yet: each operation
// answers the connect error or reason 50001:1 naming itself.

#include "api/cplusplus/odcsp/apiodcsp.h"
#include "api/cplusplus/odcsp/odcsp_frame.h"

QD_API_DEFINITION(QD_API_ODCSP, replace) {
    (void)in;
    return odcspNotImplemented<QD_API_replace_Out>(server(), "replace");
}

QD_API_DEFINITION(QD_API_ODCSP, insert) {
    (void)in;
    return odcspNotImplemented<QD_API_insert_Out>(server(), "insert");
}

QD_API_DEFINITION(QD_API_ODCSP, insertVersion) {
    (void)in;
    return odcspNotImplemented<QD_API_insertVersion_Out>(server(), "insertVersion");
}

QD_API_DEFINITION(QD_API_ODCSP, replaceVersion) {
    (void)in;
    return odcspNotImplemented<QD_API_replaceVersion_Out>(server(), "replaceVersion");
}
