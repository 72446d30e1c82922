#ifndef QD_API_CPLUSPLUS_QDDAP_QDDAPINARGS_H
#define QD_API_CPLUSPLUS_QDDAP_QDDAPINARGS_H

// The input records of the directory operations. Every member travels, in
// declaration order, as one wire object of its type; user_data is handed
// back by the server untouched.

#include <cstdint>

#include "api/cplusplus/public/qd_api_object.h"
#include "api/cplusplus/public/qd_api_string.h"
#include "api/cplusplus/public/qd_api_stringarray.h"

struct QD_DAP_bind_In {
    QD_API_String uid;
    QD_API_String password;
    QD_API_Object user_data;
};

struct QD_DAP_search_In {
    QD_API_String searchstring;
    QD_API_StringArray attributeselector;
    QD_API_Object user_data;
};

struct QD_DAP_getUsers_In {
    QD_API_StringArray attributeselector;
    QD_API_String searchstring;
    QD_API_Object user_data;
};

struct QD_DAP_getGroups_In {
    QD_API_StringArray attributeselector;
    QD_API_String searchstring;
    QD_API_Object user_data;
};

struct QD_DAP_navigate_In {
    QD_API_String gid;
    QD_API_Object user_data;
};

struct QD_DAP_getUser_In {
    QD_API_String uid;
    QD_API_StringArray attributeselector;
    QD_API_Object user_data;
};

struct QD_DAP_getGroup_In {
    QD_API_String gid;
    QD_API_StringArray attributeselector;
    QD_API_Object user_data;
};

struct QD_DAP_userInGroups_In {
    QD_API_String uid;
    QD_API_StringArray gids;
    QD_API_Object user_data;
};

// The parents of uid or of gid (callers fill one); mode is the server's.
struct QD_DAP_getParentGroups_In {
    QD_API_String uid;
    QD_API_String gid;
    int32_t mode = 0;
    QD_API_Object user_data;
};

struct QD_DAP_addUser_In {
    QD_API_String uid;
    QD_API_String parentgid;
    QD_API_Object userattributes;
    QD_API_Object user_data;
};

struct QD_DAP_addGroup_In {
    QD_API_String gid;
    QD_API_String parentgid;
    QD_API_Object groupattributes;
    QD_API_Object user_data;
};

struct QD_DAP_changeUser_In {
    QD_API_String uid;
    QD_API_StringArray changecommands;
    QD_API_Object user_data;
};

struct QD_DAP_changeGroup_In {
    QD_API_String gid;
    QD_API_StringArray changecommands;
    QD_API_Object user_data;
};

struct QD_DAP_deleteUser_In {
    QD_API_String uid;
    QD_API_Object user_data;
};

struct QD_DAP_deleteGroup_In {
    QD_API_String gid;
    QD_API_Object user_data;
};

struct QD_DAP_addUserToGroup_In {
    QD_API_String uid;
    QD_API_String parentgid;
    QD_API_Object user_data;
};

struct QD_DAP_addGroupToGroup_In {
    QD_API_String gid;
    QD_API_String parentgid;
    QD_API_Object user_data;
};

struct QD_DAP_removeUserFromGroup_In {
    QD_API_String uid;
    QD_API_String parentgid;
    QD_API_Object user_data;
};

struct QD_DAP_removeGroupFromGroup_In {
    QD_API_String gid;
    QD_API_String parentgid;
    QD_API_Object user_data;
};

struct QD_DAP_stat_In {
    QD_API_Object user_data;
};

#endif
