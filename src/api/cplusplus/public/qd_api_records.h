#ifndef QD_API_CPLUSPLUS_PUBLIC_QD_API_RECORDS_H
#define QD_API_CPLUSPLUS_PUBLIC_QD_API_RECORDS_H

// The input and output record of every client API operation. Every output
// record begins with the operation's error. Errors and contents share on
// copy, the other value types copy.

#include <cstdint>

#include "api/cplusplus/public/qd_api_content.h"
#include "api/cplusplus/public/qd_api_error.h"
#include "api/cplusplus/public/qd_api_objectarray.h"
#include "api/cplusplus/public/qd_api_string.h"
#include "api/cplusplus/public/qd_api_stringarray.h"

class QD_API;

struct QD_API_identify_In {
    QD_API_String userName;
    QD_API_String password;
};

struct QD_API_identify_Out {
    QD_API_Error error;
};

struct QD_API_user_In {
    QD_API_StringArray attributeSelector;
};

struct QD_API_user_Out {
    QD_API_Error error;
    QD_API_Object object;
};

struct QD_API_children_In {
    QD_API_String objectIdentifier;
    QD_API_StringArray attributeSelector;
    QD_API_String objectQuery;
    QD_API_Object parameters;
};

struct QD_API_children_Out {
    QD_API_Error error;
    QD_API_ObjectArray objects;
};

struct QD_API_parents_In {
    QD_API_String objectIdentifier;
    QD_API_StringArray attributeSelector;
    QD_API_String objectQuery;
};

struct QD_API_parents_Out {
    QD_API_Error error;
    QD_API_ObjectArray objects;
};

struct QD_API_object_In {
    QD_API_String objectIdentifier;
    QD_API_String version;
    QD_API_StringArray attributeSelector;
};

struct QD_API_object_Out {
    QD_API_Error error;
    QD_API_Object object;
};

struct QD_API_move_In {
    QD_API_String objectIdentifier;
    QD_API_String sourceParentIdentifier;
    QD_API_String destinationParentIdentifier;
};

struct QD_API_move_Out {
    QD_API_Error error;
};

struct QD_API_link_In {
    QD_API_String objectIdentifier;
    QD_API_String destinationParentIdentifier;
};

struct QD_API_link_Out {
    QD_API_Error error;
};

struct QD_API_copy_In {
    QD_API_String objectIdentifier;
    QD_API_String destinationParentIdentifier;
    QD_API_StringArray attributeSelector;
};

struct QD_API_copy_Out {
    QD_API_Error error;
    QD_API_Object object;
};

struct QD_API_remove_In {
    QD_API_String objectIdentifier;
    QD_API_String parentIdentifier;
    int32_t mode = 0;
    QD_API_String objectQuery;
};

struct QD_API_remove_Out {
    QD_API_Error error;
};

struct QD_API_srcAnchors_In {
    QD_API_String objectIdentifier;
    QD_API_StringArray attributeSelector;
    int32_t mode = 0;
    QD_API_String objectQuery;
};

struct QD_API_srcAnchors_Out {
    QD_API_Error error;
    QD_API_ObjectArray objects;
};

struct QD_API_dstAnchors_In {
    QD_API_String objectIdentifier;
    QD_API_StringArray attributeSelector;
    QD_API_String objectQuery;
};

struct QD_API_dstAnchors_Out {
    QD_API_Error error;
    QD_API_ObjectArray objects;
};

struct QD_API_replace_In {
    QD_API_String objectIdentifier;
    QD_API_Object object;
    QD_API_Content content;
    QD_API_Object parameters;
    QD_API_StringArray attributeSelector;
    int32_t mode = 0;
};

struct QD_API_replace_Out {
    QD_API_Error error;
    QD_API_Object object;
};

struct QD_API_insert_In {
    QD_API_Object object;
    QD_API_Content content;
    QD_API_Object parameters;
    QD_API_StringArray attributeSelector;
    int32_t mode = 0;
};

struct QD_API_insert_Out {
    QD_API_Error error;
    QD_API_Object object;
};

struct QD_API_insertDocument_In {
    QD_API_Object object;
    QD_API_String parentIdentifier;
    QD_API_Content content;
    QD_API_Object parameters;
    QD_API_StringArray attributeSelector;
    int32_t mode = 0;
};

struct QD_API_insertDocument_Out {
    QD_API_Error error;
    QD_API_Object object;
};

struct QD_API_insertCollection_In {
    QD_API_Object object;
    QD_API_String parentIdentifier;
    QD_API_Object parameters;
    QD_API_StringArray attributeSelector;
};

struct QD_API_insertCollection_Out {
    QD_API_Error error;
    QD_API_Object object;
};

struct QD_API_insertAnchor_In {
    QD_API_Object object;
    QD_API_Object parameters;
    QD_API_String documentIdentifier;
    QD_API_String destinationIdentifier;
    QD_API_String hint;
    QD_API_StringArray attributeSelector;
};

struct QD_API_insertAnchor_Out {
    QD_API_Error error;
    QD_API_Object object;
};

struct QD_API_content_In {
    QD_API_String objectIdentifier;
    QD_API_Object parameters;
    int32_t mode = 1;
};

struct QD_API_content_Out {
    QD_API_Error error;
    QD_API_Content content;
};

struct QD_API_lock_In {
    QD_API_String objectIdentifier;
    int32_t mode = 0;
    QD_API_String objectQuery;
};

struct QD_API_lock_Out {
    QD_API_Error error;
};

struct QD_API_unlock_In {
    QD_API_String objectIdentifier;
    int32_t mode = 0;
    QD_API_String objectQuery;
};

struct QD_API_unlock_Out {
    QD_API_Error error;
};

struct QD_API_checkIn_In {
    QD_API_String objectIdentifier;
    QD_API_String version;
    QD_API_String comment;
    int32_t mode = 0;
    QD_API_String objectQuery;
};

struct QD_API_checkIn_Out {
    QD_API_Error error;
};

struct QD_API_checkOut_In {
    QD_API_String objectIdentifier;
    QD_API_String version;
    int32_t mode = 0;
    QD_API_String objectQuery;
};

struct QD_API_checkOut_Out {
    QD_API_Error error;
};

struct QD_API_revert_In {
    QD_API_String objectIdentifier;
    QD_API_String version;
    int32_t mode = 0;
    QD_API_String objectQuery;
};

struct QD_API_revert_Out {
    QD_API_Error error;
};

struct QD_API_history_In {
    QD_API_String objectIdentifier;
    QD_API_StringArray attributeSelector;
    QD_API_String objectQuery;
};

struct QD_API_history_Out {
    QD_API_Error error;
    QD_API_ObjectArray objects;
};

struct QD_API_linkVersion_In {
    QD_API_String objectIdentifier;
    QD_API_String destinationParentIdentifier;
    QD_API_String version;
};

struct QD_API_linkVersion_Out {
    QD_API_Error error;
};

struct QD_API_insertVersion_In {
    QD_API_String objectIdentifier;
    QD_API_String version;
    QD_API_Object object;
    QD_API_Content content;
    QD_API_Object parameters;
    QD_API_String comment;
    QD_API_StringArray attributeSelector;
    int32_t mode = 0;
};

struct QD_API_insertVersion_Out {
    QD_API_Error error;
    QD_API_Object object;
};

struct QD_API_replaceVersion_In {
    QD_API_String objectIdentifier;
    QD_API_String version;
    QD_API_Object object;
    QD_API_Content content;
    QD_API_Object parameters;
    QD_API_String comment;
    QD_API_StringArray attributeSelector;
    int32_t mode = 0;
};

struct QD_API_replaceVersion_Out {
    QD_API_Error error;
    QD_API_Object object;
};

struct QD_API_removeVersion_In {
    QD_API_String objectIdentifier;
    QD_API_String version;
    int32_t mode = 0;
};

struct QD_API_removeVersion_Out {
    QD_API_Error error;
};

struct QD_API_freeVersion_In {
    QD_API_String objectIdentifier;
    QD_API_String version;
    QD_API_StringArray attributeSelector;
};

struct QD_API_freeVersion_Out {
    QD_API_Error error;
    QD_API_Object object;
};

struct QD_API_setCommittedVersion_In {
    QD_API_String objectIdentifier;
    QD_API_String version;
    QD_API_StringArray attributeSelector;
};

struct QD_API_setCommittedVersion_Out {
    QD_API_Error error;
    QD_API_Object object;
};

struct QD_API_configurationHistory_In {
    QD_API_String objectIdentifier;
};

struct QD_API_configurationHistory_Out {
    QD_API_Error error;
    QD_API_ObjectArray objects;
};

struct QD_API_saveConfiguration_In {
    QD_API_String objectIdentifier;
    QD_API_String version;
    QD_API_String comment;
    QD_API_StringArray attributeSelector;
    int32_t mode = 0;
};

struct QD_API_saveConfiguration_Out {
    QD_API_Error error;
    QD_API_Object object;
    QD_API_String progressIdentifier;
};

struct QD_API_restoreConfiguration_In {
    QD_API_String objectIdentifier;
    QD_API_String version;
    int32_t mode = 0;
};

struct QD_API_restoreConfiguration_Out {
    QD_API_Error error;
    QD_API_String progressIdentifier;
};

struct QD_API_mergeConfiguration_In {
    QD_API_String objectIdentifier;
    QD_API_String version;
    int32_t mode = 0;
};

struct QD_API_mergeConfiguration_Out {
    QD_API_Error error;
    QD_API_String progressIdentifier;
};

struct QD_API_removeConfiguration_In {
    QD_API_String objectIdentifier;
    QD_API_String version;
};

struct QD_API_removeConfiguration_Out {
    QD_API_Error error;
};

struct QD_API_find_In {
    QD_API_StringArray scope;
    QD_API_String keyQuery;
    QD_API_String fullTextQuery;
    QD_API_String objectQuery;
    QD_API_StringArray languages;
    QD_API_StringArray attributeSelector;
    int32_t startIndex = 0;
    int32_t numberOfObjectsToGet = 0;
    int32_t exactMatchLimit = 0;
};

struct QD_API_find_Out {
    QD_API_Error error;
    QD_API_ObjectArray objects;
    int32_t endIndex = 0;
    bool haveMore = false;
    int32_t numberOfThingsFound = 0;
};

struct QD_API_info_In {
    QD_API_StringArray attributeSelector;
};

struct QD_API_info_Out {
    QD_API_Error error;
    QD_API_StringArray languages;
    QD_API_Object typeinfo;
    QD_API_StringArray customidx;
    QD_API_StringArray fixedidx;
};

struct QD_API_qdStat_In {
    QD_API_StringArray attributeSelector;
};

struct QD_API_qdStat_Out {
    QD_API_Error error;
    QD_API_Object object;
};

struct QD_API_dcStat_In {
    QD_API_StringArray attributeSelector;
};

struct QD_API_dcStat_Out {
    QD_API_Error error;
    QD_API_Object object;
};

struct QD_API_dbStat_In {
    QD_API_StringArray attributeSelector;
};

struct QD_API_dbStat_Out {
    QD_API_Error error;
    QD_API_Object object;
};

struct QD_API_ftStat_In {
    QD_API_StringArray attributeSelector;
};

struct QD_API_ftStat_Out {
    QD_API_Error error;
    QD_API_Object object;
};

struct QD_API_userlist_In {
    QD_API_StringArray attributeSelector;
};

struct QD_API_userlist_Out {
    QD_API_Error error;
    QD_API_ObjectArray objects;
};

struct QD_API_dstOfSrcAnchor_In {
    QD_API_String objectIdentifier;
    QD_API_StringArray attributeSelector;
};

struct QD_API_dstOfSrcAnchor_Out {
    QD_API_Error error;
    QD_API_Object object;
};

struct QD_API_srcsOfDst_In {
    QD_API_String objectIdentifier;
    QD_API_StringArray attributeSelector;
    QD_API_String objectQuery;
};

struct QD_API_srcsOfDst_Out {
    QD_API_Error error;
    QD_API_ObjectArray objects;
};

struct QD_API_objectByAnchor_In {
    QD_API_String objectIdentifier;
    QD_API_StringArray attributeSelector;
};

struct QD_API_objectByAnchor_Out {
    QD_API_Error error;
    QD_API_Object object;
};

struct QD_API_startProgress_In {};

struct QD_API_startProgress_Out {
    QD_API_Error error;
    QD_API_String progressIdentifier;
};

struct QD_API_endProgress_In {
    QD_API_String progressIdentifier;
};

struct QD_API_endProgress_Out {
    QD_API_Error error;
};

struct QD_API_setProgress_In {
    QD_API_String progressIdentifier;
    QD_API_Object progress;
    QD_API_Error progressMessage;
    QD_API_Error progressError;
};

struct QD_API_setProgress_Out {
    QD_API_Error error;
};

struct QD_API_getProgress_In {
    QD_API_String progressIdentifier;
};

struct QD_API_getProgress_Out {
    QD_API_Error error;
    QD_API_Object progress;
    QD_API_Error progressMessage;
};

struct QD_API_qddap_In {
    QD_API_Content content;
};

struct QD_API_qddap_Out {
    QD_API_Error error;
    QD_API_Content content;
};

struct QD_API_serverList_In {
    QD_API_StringArray attributeSelector;
};

struct QD_API_serverList_Out {
    QD_API_Error error;
    QD_API_ObjectArray objects;
};

struct QD_API_clone_In {
    QD_API_String user;
};

struct QD_API_clone_Out {
    QD_API_Error error;
    QD_API* api = nullptr;
};

#endif
