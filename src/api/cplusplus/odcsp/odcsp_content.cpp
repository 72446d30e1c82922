// QD_API_ODCSP: document contents. Not served yet: each operation answers the
// connect error or reason 50001:1 naming itself.

#include "api/cplusplus/odcsp/apiodcsp.h"
#include "api/cplusplus/odcsp/odcsp_frame.h"

QD_API_DEFINITION(QD_API_ODCSP, content) {
    (void)in;
    return odcspNotImplemented<QD_API_content_Out>(server(), "content");
}
