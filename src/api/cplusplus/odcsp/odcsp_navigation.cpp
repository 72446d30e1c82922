// QD_API_ODCSP: navigation and the operations that move, link, copy and
// remove objects.

#include "api/cplusplus/odcsp/apiodcsp.h"
#include "api/cplusplus/odcsp/odcsp_frame.h"

QD_API_DEFINITION(QD_API_ODCSP, children) {
    (void)in;
    return odcspNotImplemented<QD_API_children_Out>(server(), "children");
}

QD_API_DEFINITION(QD_API_ODCSP, parents) {
    (void)in;
    return odcspNotImplemented<QD_API_parents_Out>(server(), "parents");
}

QD_API_DEFINITION(QD_API_ODCSP, move) {
    (void)in;
    return odcspNotImplemented<QD_API_move_Out>(server(), "move");
}

QD_API_DEFINITION(QD_API_ODCSP, link) {
    (void)in;
    return odcspNotImplemented<QD_API_link_Out>(server(), "link");
}

QD_API_DEFINITION(QD_API_ODCSP, copy) {
    (void)in;
    return odcspNotImplemented<QD_API_copy_Out>(server(), "copy");
}

QD_API_DEFINITION(QD_API_ODCSP, remove) {
    (void)in;
    return odcspNotImplemented<QD_API_remove_Out>(server(), "remove");
}
