#include "api/cplusplus/qddap/qddapaction.h"

#include "common/utils/verbose.h"

namespace {

// Built on first use, so that callers from other units' static
// initialisers find the table ready.
const RString* actionNames() {
    static const RString names[QD_DAP_ACTION_COUNT] = {
        "QD_DAP_UNKNOWN",
        "QD_DAP_IDENTIFY",
        "QD_DAP_BIND",
        "QD_DAP_SEARCH",
        "QD_DAP_GETUSERS",
        "QD_DAP_GETGROUPS",
        "QD_DAP_NAVIGATE",
        "QD_DAP_GETUSER",
        "QD_DAP_GETGROUP",
        "QD_DAP_USERINGROUPS",
        "QD_DAP_GETPARENTGROUPS",
        "QD_DAP_ADDUSER",
        "QD_DAP_ADDGROUP",
        "QD_DAP_CHANGEUSER",
        "QD_DAP_CHANGEGROUP",
        "QD_DAP_DELETEUSER",
        "QD_DAP_DELETEGROUP",
        "QD_DAP_ADDUSERTOGROUP",
        "QD_DAP_ADDGROUPTOGROUP",
        "QD_DAP_REMOVEUSERFROMGROUP",
        "QD_DAP_REMOVEGROUPFROMGROUP",
        "QD_DAP_STAT",
    };
    return names;
}

}  // namespace

int QDDAPAction::action(const RString& name) {
    RString upper(name);
    upper.toUpper();
    QD_TRACE("QDTPOBJECT|DEB", "QDDAPAction::action(" << upper << ")");
    const RString* names = actionNames();
    for (int code = 1; code < QD_DAP_ACTION_COUNT; ++code) {
        if (names[code] == upper) return code;
    }
    return QD_DAP_UNKNOWN;
}

const RString& QDDAPAction::name(int code) {
    const RString* names = actionNames();
    if (code < 1 || code >= QD_DAP_ACTION_COUNT) return names[QD_DAP_UNKNOWN];
    return names[code];
}
