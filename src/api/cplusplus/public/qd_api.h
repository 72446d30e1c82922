#ifndef QD_API_CPLUSPLUS_PUBLIC_QD_API_H
#define QD_API_CPLUSPLUS_PUBLIC_QD_API_H

#include <cstdint>

#include "api/cplusplus/public/qd_api_records.h"
#include "common/utils/smartptr.h"

// The argument of QD_API::init.
struct QD_API_init_In {
    QD_API_String programPath;       // argv[0] as started
    QD_API_String messageDirectory;  // empty: the program's own directory
    QD_API_String clientVersion;     // the program's what-string
    int32_t debugLevel = -1;         // new verboseFlag; -1 leaves it
};

// The client API of the document server: one connection, seen as a set of
// operations that each take an input record and return an output record
// whose first field is the operation's error.
class QD_API {
  public:
    // Once per process, before the API is used: message formatting for
    // reason descriptions, the program name of error lines, the client
    // version text sent at identification, the debug level. Never an
    // error; a malformed what-string adds warning 50001/76.
    static QD_API_Error init(const QD_API_init_In& in);
    // The client version text the native protocol sends.
    static const char* clientVersion();

    virtual QD_API_identify_Out identify(const QD_API_identify_In& in) = 0;
    virtual QD_API_user_Out user(const QD_API_user_In& in) = 0;
    virtual QD_API_children_Out children(const QD_API_children_In& in) = 0;
    virtual QD_API_parents_Out parents(const QD_API_parents_In& in) = 0;
    virtual QD_API_object_Out object(const QD_API_object_In& in) = 0;
    virtual QD_API_move_Out move(const QD_API_move_In& in) = 0;
    virtual QD_API_link_Out link(const QD_API_link_In& in) = 0;
    virtual QD_API_copy_Out copy(const QD_API_copy_In& in) = 0;
    virtual QD_API_remove_Out remove(const QD_API_remove_In& in) = 0;
    virtual QD_API_srcAnchors_Out srcAnchors(const QD_API_srcAnchors_In& in) = 0;
    virtual QD_API_dstAnchors_Out dstAnchors(const QD_API_dstAnchors_In& in) = 0;
    virtual QD_API_replace_Out replace(const QD_API_replace_In& in) = 0;
    virtual QD_API_insert_Out insert(const QD_API_insert_In& in) = 0;
    virtual QD_API_insertDocument_Out insertDocument(const QD_API_insertDocument_In& in);
    virtual QD_API_insertCollection_Out insertCollection(const QD_API_insertCollection_In& in);
    virtual QD_API_insertAnchor_Out insertAnchor(const QD_API_insertAnchor_In& in);
    virtual QD_API_content_Out content(const QD_API_content_In& in) = 0;
    virtual QD_API_lock_Out lock(const QD_API_lock_In& in) = 0;
    virtual QD_API_unlock_Out unlock(const QD_API_unlock_In& in) = 0;
    virtual QD_API_checkIn_Out checkIn(const QD_API_checkIn_In& in) = 0;
    virtual QD_API_checkOut_Out checkOut(const QD_API_checkOut_In& in) = 0;
    virtual QD_API_revert_Out revert(const QD_API_revert_In& in) = 0;
    virtual QD_API_history_Out history(const QD_API_history_In& in) = 0;
    virtual QD_API_linkVersion_Out linkVersion(const QD_API_linkVersion_In& in) = 0;
    virtual QD_API_insertVersion_Out insertVersion(const QD_API_insertVersion_In& in) = 0;
    virtual QD_API_replaceVersion_Out replaceVersion(const QD_API_replaceVersion_In& in) = 0;
    virtual QD_API_removeVersion_Out removeVersion(const QD_API_removeVersion_In& in) = 0;
    virtual QD_API_freeVersion_Out freeVersion(const QD_API_freeVersion_In& in) = 0;
    virtual QD_API_setCommittedVersion_Out setCommittedVersion(
        const QD_API_setCommittedVersion_In& in) = 0;
    virtual QD_API_configurationHistory_Out configurationHistory(
        const QD_API_configurationHistory_In& in) = 0;
    virtual QD_API_saveConfiguration_Out saveConfiguration(
        const QD_API_saveConfiguration_In& in) = 0;
    virtual QD_API_restoreConfiguration_Out restoreConfiguration(
        const QD_API_restoreConfiguration_In& in) = 0;
    virtual QD_API_mergeConfiguration_Out mergeConfiguration(
        const QD_API_mergeConfiguration_In& in) = 0;
    virtual QD_API_removeConfiguration_Out removeConfiguration(
        const QD_API_removeConfiguration_In& in) = 0;
    virtual QD_API_find_Out find(const QD_API_find_In& in) = 0;
    virtual QD_API_info_Out info(const QD_API_info_In& in) = 0;
    virtual QD_API_qdStat_Out qdStat(const QD_API_qdStat_In& in) = 0;
    virtual QD_API_dcStat_Out dcStat(const QD_API_dcStat_In& in) = 0;
    virtual QD_API_dbStat_Out dbStat(const QD_API_dbStat_In& in) = 0;
    virtual QD_API_ftStat_Out ftStat(const QD_API_ftStat_In& in) = 0;
    virtual QD_API_userlist_Out userlist(const QD_API_userlist_In& in) = 0;
    virtual QD_API_dstOfSrcAnchor_Out dstOfSrcAnchor(const QD_API_dstOfSrcAnchor_In& in) = 0;
    virtual QD_API_srcsOfDst_Out srcsOfDst(const QD_API_srcsOfDst_In& in) = 0;
    virtual QD_API_objectByAnchor_Out objectByAnchor(const QD_API_objectByAnchor_In& in) = 0;
    virtual QD_API_startProgress_Out startProgress(const QD_API_startProgress_In& in) = 0;
    virtual QD_API_endProgress_Out endProgress(const QD_API_endProgress_In& in) = 0;
    virtual QD_API_setProgress_Out setProgress(const QD_API_setProgress_In& in) = 0;
    virtual QD_API_getProgress_Out getProgress(const QD_API_getProgress_In& in) = 0;
    virtual QD_API_qddap_Out qddap(const QD_API_qddap_In& in) = 0;
    virtual QD_API_serverList_Out serverList(const QD_API_serverList_In& in) = 0;
    virtual ~QD_API();
    // A new, independent connection to the same server; connections that
    // cannot be cloned stop the process.
    virtual QD_API_clone_Out clone(const QD_API_clone_In& in);
};

// Shares one connection between several users; deletes it with the last
// reference when it owns it.
class QD_APIHolder : public virtual RefCountedMTSafe {
  public:
    QD_APIHolder(QD_API* api, bool owns) : owns(owns), api(api) {}
    ~QD_APIHolder() override;

    bool owns;
    QD_API* api;
};

using QD_APIHolderPtr = SmartPtr<QD_APIHolder>;

#endif
