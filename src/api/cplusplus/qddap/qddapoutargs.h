#ifndef QD_API_CPLUSPLUS_QDDAP_QDDAPOUTARGS_H
#define QD_API_CPLUSPLUS_QDDAP_QDDAPOUTARGS_H

// The output records of the directory operations: the operation's error
// first, then what the answer carried. Copies share the error's reasons.

#include "api/cplusplus/public/qd_api_error.h"
#include "api/cplusplus/public/qd_api_object.h"
#include "api/cplusplus/public/qd_api_objectarray.h"
#include "api/cplusplus/public/qd_api_string.h"
#include "api/cplusplus/public/qd_api_stringarray.h"

struct QD_DAP_bind_Out {
    QD_API_Error error;
    QD_API_Object user_data;
};

struct QD_DAP_search_Out {
    QD_API_Error error;
    QD_API_ObjectArray users;
    QD_API_ObjectArray groups;
    QD_API_Object user_data;
};

struct QD_DAP_getUsers_Out {
    QD_API_Error error;
    QD_API_ObjectArray users;
    QD_API_Object user_data;
};

struct QD_DAP_getGroups_Out {
    QD_API_Error error;
    QD_API_ObjectArray groups;
    QD_API_Object user_data;
};

struct QD_DAP_navigate_Out {
    QD_API_Error error;
    QD_API_String gid;
    QD_API_StringArray uids;
    QD_API_StringArray gids;
    QD_API_Object user_data;
};

struct QD_DAP_getUser_Out {
    QD_API_Error error;
    QD_API_Object user;
    QD_API_Object user_data;
};

struct QD_DAP_getGroup_Out {
    QD_API_Error error;
    QD_API_Object group;
    QD_API_Object user_data;
};

// The membership answer arrives as reasons in error.
struct QD_DAP_userInGroups_Out {
    QD_API_Error error;
    QD_API_Object user_data;
};

struct QD_DAP_getParentGroups_Out {
    QD_API_Error error;
    QD_API_StringArray gids;
    QD_API_Object user_data;
};

// The change operations answer with user_data alone.
#define QD_DAP_USER_DATA_OUT_(name) \
    struct QD_DAP_##name##_Out {    \
        QD_API_Error error;         \
        QD_API_Object user_data;    \
    };
QD_DAP_USER_DATA_OUT_(addUser)
QD_DAP_USER_DATA_OUT_(addGroup)
QD_DAP_USER_DATA_OUT_(changeUser)
QD_DAP_USER_DATA_OUT_(changeGroup)
QD_DAP_USER_DATA_OUT_(deleteUser)
QD_DAP_USER_DATA_OUT_(deleteGroup)
QD_DAP_USER_DATA_OUT_(addUserToGroup)
QD_DAP_USER_DATA_OUT_(addGroupToGroup)
QD_DAP_USER_DATA_OUT_(removeUserFromGroup)
QD_DAP_USER_DATA_OUT_(removeGroupFromGroup)
#undef QD_DAP_USER_DATA_OUT_

// user_data comes right after error here.
struct QD_DAP_stat_Out {
    QD_API_Error error;
    QD_API_Object user_data;
    QD_API_String dbtype;
    QD_API_StringArray usersearchablefields;
    QD_API_StringArray groupsearchablefields;
    QD_API_String uservisualization;
    QD_API_String groupvisualization;
};

#endif
