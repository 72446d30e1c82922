#ifndef QD_TESTS_API_CPLUSPLUS_UNIMPLEMENTED_API_H
#define QD_TESTS_API_CPLUSPLUS_UNIMPLEMENTED_API_H

#include <string>
#include <vector>

#include "api/cplusplus/public/qd_api.h"

// A connection whose every operation fails with an error naming it and is
// recorded in calls; tests override the operations they need.
class UnimplementedAPI : public QD_API {
  public:
    std::vector<std::string> calls;

    QD_API_identify_Out identify(const QD_API_identify_In&) override {
        return refused<QD_API_identify_Out>("identify");
    }
    QD_API_user_Out user(const QD_API_user_In&) override {
        return refused<QD_API_user_Out>("user");
    }
    QD_API_children_Out children(const QD_API_children_In&) override {
        return refused<QD_API_children_Out>("children");
    }
    QD_API_parents_Out parents(const QD_API_parents_In&) override {
        return refused<QD_API_parents_Out>("parents");
    }
    QD_API_object_Out object(const QD_API_object_In&) override {
        return refused<QD_API_object_Out>("object");
    }
    QD_API_move_Out move(const QD_API_move_In&) override {
        return refused<QD_API_move_Out>("move");
    }
    QD_API_link_Out link(const QD_API_link_In&) override {
        return refused<QD_API_link_Out>("link");
    }
    QD_API_copy_Out copy(const QD_API_copy_In&) override {
        return refused<QD_API_copy_Out>("copy");
    }
    QD_API_remove_Out remove(const QD_API_remove_In&) override {
        return refused<QD_API_remove_Out>("remove");
    }
    QD_API_srcAnchors_Out srcAnchors(const QD_API_srcAnchors_In&) override {
        return refused<QD_API_srcAnchors_Out>("srcAnchors");
    }
    QD_API_dstAnchors_Out dstAnchors(const QD_API_dstAnchors_In&) override {
        return refused<QD_API_dstAnchors_Out>("dstAnchors");
    }
    QD_API_replace_Out replace(const QD_API_replace_In&) override {
        return refused<QD_API_replace_Out>("replace");
    }
    QD_API_insert_Out insert(const QD_API_insert_In&) override {
        return refused<QD_API_insert_Out>("insert");
    }
    QD_API_content_Out content(const QD_API_content_In&) override {
        return refused<QD_API_content_Out>("content");
    }
    QD_API_lock_Out lock(const QD_API_lock_In&) override {
        return refused<QD_API_lock_Out>("lock");
    }
    QD_API_unlock_Out unlock(const QD_API_unlock_In&) override {
        return refused<QD_API_unlock_Out>("unlock");
    }
    QD_API_checkIn_Out checkIn(const QD_API_checkIn_In&) override {
        return refused<QD_API_checkIn_Out>("checkIn");
    }
    QD_API_checkOut_Out checkOut(const QD_API_checkOut_In&) override {
        return refused<QD_API_checkOut_Out>("checkOut");
    }
    QD_API_revert_Out revert(const QD_API_revert_In&) override {
        return refused<QD_API_revert_Out>("revert");
    }
    QD_API_history_Out history(const QD_API_history_In&) override {
        return refused<QD_API_history_Out>("history");
    }
    QD_API_linkVersion_Out linkVersion(const QD_API_linkVersion_In&) override {
        return refused<QD_API_linkVersion_Out>("linkVersion");
    }
    QD_API_insertVersion_Out insertVersion(const QD_API_insertVersion_In&) override {
        return refused<QD_API_insertVersion_Out>("insertVersion");
    }
    QD_API_replaceVersion_Out replaceVersion(const QD_API_replaceVersion_In&) override {
        return refused<QD_API_replaceVersion_Out>("replaceVersion");
    }
    QD_API_removeVersion_Out removeVersion(const QD_API_removeVersion_In&) override {
        return refused<QD_API_removeVersion_Out>("removeVersion");
    }
    QD_API_freeVersion_Out freeVersion(const QD_API_freeVersion_In&) override {
        return refused<QD_API_freeVersion_Out>("freeVersion");
    }
    QD_API_setCommittedVersion_Out setCommittedVersion(
        const QD_API_setCommittedVersion_In&) override {
        return refused<QD_API_setCommittedVersion_Out>("setCommittedVersion");
    }
    QD_API_configurationHistory_Out configurationHistory(
        const QD_API_configurationHistory_In&) override {
        return refused<QD_API_configurationHistory_Out>("configurationHistory");
    }
    QD_API_saveConfiguration_Out saveConfiguration(const QD_API_saveConfiguration_In&) override {
        return refused<QD_API_saveConfiguration_Out>("saveConfiguration");
    }
    QD_API_restoreConfiguration_Out restoreConfiguration(
        const QD_API_restoreConfiguration_In&) override {
        return refused<QD_API_restoreConfiguration_Out>("restoreConfiguration");
    }
    QD_API_mergeConfiguration_Out mergeConfiguration(const QD_API_mergeConfiguration_In&) override {
        return refused<QD_API_mergeConfiguration_Out>("mergeConfiguration");
    }
    QD_API_removeConfiguration_Out removeConfiguration(
        const QD_API_removeConfiguration_In&) override {
        return refused<QD_API_removeConfiguration_Out>("removeConfiguration");
    }
    QD_API_find_Out find(const QD_API_find_In&) override {
        return refused<QD_API_find_Out>("find");
    }
    QD_API_info_Out info(const QD_API_info_In&) override {
        return refused<QD_API_info_Out>("info");
    }
    QD_API_qdStat_Out qdStat(const QD_API_qdStat_In&) override {
        return refused<QD_API_qdStat_Out>("qdStat");
    }
    QD_API_dcStat_Out dcStat(const QD_API_dcStat_In&) override {
        return refused<QD_API_dcStat_Out>("dcStat");
    }
    QD_API_dbStat_Out dbStat(const QD_API_dbStat_In&) override {
        return refused<QD_API_dbStat_Out>("dbStat");
    }
    QD_API_ftStat_Out ftStat(const QD_API_ftStat_In&) override {
        return refused<QD_API_ftStat_Out>("ftStat");
    }
    QD_API_userlist_Out userlist(const QD_API_userlist_In&) override {
        return refused<QD_API_userlist_Out>("userlist");
    }
    QD_API_dstOfSrcAnchor_Out dstOfSrcAnchor(const QD_API_dstOfSrcAnchor_In&) override {
        return refused<QD_API_dstOfSrcAnchor_Out>("dstOfSrcAnchor");
    }
    QD_API_srcsOfDst_Out srcsOfDst(const QD_API_srcsOfDst_In&) override {
        return refused<QD_API_srcsOfDst_Out>("srcsOfDst");
    }
    QD_API_objectByAnchor_Out objectByAnchor(const QD_API_objectByAnchor_In&) override {
        return refused<QD_API_objectByAnchor_Out>("objectByAnchor");
    }
    QD_API_startProgress_Out startProgress(const QD_API_startProgress_In&) override {
        return refused<QD_API_startProgress_Out>("startProgress");
    }
    QD_API_endProgress_Out endProgress(const QD_API_endProgress_In&) override {
        return refused<QD_API_endProgress_Out>("endProgress");
    }
    QD_API_setProgress_Out setProgress(const QD_API_setProgress_In&) override {
        return refused<QD_API_setProgress_Out>("setProgress");
    }
    QD_API_getProgress_Out getProgress(const QD_API_getProgress_In&) override {
        return refused<QD_API_getProgress_Out>("getProgress");
    }
    QD_API_qddap_Out qddap(const QD_API_qddap_In&) override {
        return refused<QD_API_qddap_Out>("qddap");
    }
    QD_API_serverList_Out serverList(const QD_API_serverList_In&) override {
        return refused<QD_API_serverList_Out>("serverList");
    }

  protected:
    template <class Out>
    Out refused(const char* operation) {
        calls.push_back(operation);
        Out out;
        out.error =
            QD_API_Error(QD_API_String((std::string("not implemented: ") + operation).c_str()));
        return out;
    }
};

#endif
