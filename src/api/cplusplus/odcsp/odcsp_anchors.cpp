// QD_API_ODCSP: anchors and anchor navigation. Not served yet: each operation answers the
// connect error or reason 50001:1 naming itself.

#include "api/cplusplus/odcsp/apiodcsp.h"
#include "api/cplusplus/odcsp/odcsp_frame.h"

QD_API_DEFINITION(QD_API_ODCSP, srcAnchors) {
    (void)in;
    return odcspNotImplemented<QD_API_srcAnchors_Out>(server(), "srcAnchors");
}

QD_API_DEFINITION(QD_API_ODCSP, dstAnchors) {
    (void)in;
    return odcspNotImplemented<QD_API_dstAnchors_Out>(server(), "dstAnchors");
}

QD_API_DEFINITION(QD_API_ODCSP, dstOfSrcAnchor) {
    (void)in;
    return odcspNotImplemented<QD_API_dstOfSrcAnchor_Out>(server(), "dstOfSrcAnchor");
}

QD_API_DEFINITION(QD_API_ODCSP, srcsOfDst) {
    (void)in;
    return odcspNotImplemented<QD_API_srcsOfDst_Out>(server(), "srcsOfDst");
}

QD_API_DEFINITION(QD_API_ODCSP, objectByAnchor) {
    (void)in;
    return odcspNotImplemented<QD_API_objectByAnchor_Out>(server(), "objectByAnchor");
}
