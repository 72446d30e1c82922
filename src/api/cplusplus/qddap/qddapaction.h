#ifndef QD_API_CPLUSPLUS_QDDAP_QDDAPACTION_H
#define QD_API_CPLUSPLUS_QDDAP_QDDAPACTION_H

// The actions of the directory protocol. An action's name is the URI of its
// request line; its code is the index in the table below.

#include "common/utils/str.h"

enum QDDAPActionCode {
    QD_DAP_UNKNOWN = 0,
    QD_DAP_IDENTIFY = 1,
    QD_DAP_BIND = 2,
    QD_DAP_SEARCH = 3,
    QD_DAP_GETUSERS = 4,
    QD_DAP_GETGROUPS = 5,
    QD_DAP_NAVIGATE = 6,
    QD_DAP_GETUSER = 7,
    QD_DAP_GETGROUP = 8,
    QD_DAP_USERINGROUPS = 9,
    QD_DAP_GETPARENTGROUPS = 10,
    QD_DAP_ADDUSER = 11,
    QD_DAP_ADDGROUP = 12,
    QD_DAP_CHANGEUSER = 13,
    QD_DAP_CHANGEGROUP = 14,
    QD_DAP_DELETEUSER = 15,
    QD_DAP_DELETEGROUP = 16,
    QD_DAP_ADDUSERTOGROUP = 17,
    QD_DAP_ADDGROUPTOGROUP = 18,
    QD_DAP_REMOVEUSERFROMGROUP = 19,
    QD_DAP_REMOVEGROUPFROMGROUP = 20,
    QD_DAP_STAT = 21,
    QD_DAP_ACTION_COUNT = 22
};

class QDDAPAction {
  public:
    // The code of a name, compared without regard to letter case; 0 for
    // any name outside the table ("QD_DAP_UNKNOWN" included).
    static int action(const RString& name);
    // The name of a code; "QD_DAP_UNKNOWN" for 0 and every code outside
    // 1..21.
    static const RString& name(int code);
};

#endif
