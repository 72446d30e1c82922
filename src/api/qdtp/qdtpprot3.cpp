#include "api/qdtp/qdtpprot3.h"

#include "api/cplusplus/public/qd_api_content.h"
#include "api/qdtp/qdtpproterror.h"
#include "common/utils/verbose.h"

namespace {

const char* const kCategory = "QDTPPROT";

void traceOperation(int version, const char* name) {
    QD_TRACE(kCategory, "QDTPProtocol" << version << "::" << name << "()");
}

// One of the results of info: its name in the error text, whether it is
// the Object (else a StringArray).
struct InfoResult {
    const char* name;
    bool isObject;
};
const InfoResult kInfoResults[] = {
    {"languages", false},
    {"typeinfo", true},
    {"customidx", false},
    {"fixedidx", false},
};

}  // namespace

// ------------------------------------------------ navigation and editing

QD_API_user_Out QDTPProtocol3::user(const QD_API_user_In& in) {
    traceOperation(version(), "user");
    return objectResult_<QD_API_user_Out>(Action::USER,
                                          QDTPRequestData().add(in.attributeSelector));
}

QD_API_children_Out QDTPProtocol3::children(const QD_API_children_In& in,
                                            const QD_API_info_Out& info) {
    traceOperation(version(), "children");
    return objectsResult_<QD_API_children_Out>(Action::CHILDREN,
                                               QDTPRequestData()
                                                   .add(in.objectIdentifier)
                                                   .add(in.attributeSelector)
                                                   .add(in.objectQuery)
                                                   .add(in.parameters),
                                               info);
}

QD_API_parents_Out QDTPProtocol3::parents(const QD_API_parents_In& in,
                                          const QD_API_info_Out& info) {
    traceOperation(version(), "parents");
    return objectsResult_<QD_API_parents_Out>(
        Action::PARENTS,
        QDTPRequestData().add(in.objectIdentifier).add(in.attributeSelector).add(in.objectQuery),
        info);
}

QD_API_object_Out QDTPProtocol3::object(const QD_API_object_In& in) {
    traceOperation(version(), "object");
    return objectResult_<QD_API_object_Out>(
        Action::OBJECT,
        QDTPRequestData().add(in.objectIdentifier).add(in.version).add(in.attributeSelector));
}

QD_API_move_Out QDTPProtocol3::move(const QD_API_move_In& in) {
    traceOperation(version(), "move");
    return noResult_<QD_API_move_Out>(Action::MOVE, QDTPRequestData()
                                                        .add(in.objectIdentifier)
                                                        .add(in.sourceParentIdentifier)
                                                        .add(in.destinationParentIdentifier));
}

QD_API_link_Out QDTPProtocol3::link(const QD_API_link_In& in) {
    traceOperation(version(), "link");
    return noResult_<QD_API_link_Out>(
        Action::LINK,
        QDTPRequestData().add(in.objectIdentifier).add(in.destinationParentIdentifier));
}

QD_API_copy_Out QDTPProtocol3::copy(const QD_API_copy_In& in) {
    traceOperation(version(), "copy");
    return objectResult_<QD_API_copy_Out>(Action::COPY, QDTPRequestData()
                                                            .add(in.objectIdentifier)
                                                            .add(in.destinationParentIdentifier)
                                                            .add(in.attributeSelector));
}

QD_API_remove_Out QDTPProtocol3::remove(const QD_API_remove_In& in) {
    traceOperation(version(), "remove");
    return noResult_<QD_API_remove_Out>(Action::REMOVE, QDTPRequestData()
                                                            .add(in.objectIdentifier)
                                                            .add(in.parentIdentifier)
                                                            .add(long(in.mode))
                                                            .add(in.objectQuery));
}

QD_API_srcAnchors_Out QDTPProtocol3::srcAnchors(const QD_API_srcAnchors_In& in,
                                                const QD_API_info_Out& info) {
    traceOperation(version(), "srcAnchors");
    ErrorPrivate notes;
    noteDropped(notes, in.mode != QD_API_srcAnchors_In().mode, "mode");
    return objectsResult_<QD_API_srcAnchors_Out>(
        Action::SRCANCHORS,
        QDTPRequestData().add(in.objectIdentifier).add(in.attributeSelector).add(in.objectQuery),
        info, notes);
}

QD_API_dstAnchors_Out QDTPProtocol3::dstAnchors(const QD_API_dstAnchors_In& in,
                                                const QD_API_info_Out& info) {
    traceOperation(version(), "dstAnchors");
    return objectsResult_<QD_API_dstAnchors_Out>(
        Action::DSTANCHORS,
        QDTPRequestData().add(in.objectIdentifier).add(in.attributeSelector).add(in.objectQuery),
        info);
}

QD_API_replace_Out QDTPProtocol3::replace(const QD_API_replace_In& in) {
    traceOperation(version(), "replace");
    ContentPrivate* content = tracedStream_(kCategory, "QDTPProtocol", "replace", in.content);
    ErrorPrivate notes;
    noteDropped(notes, in.mode != QD_API_replace_In().mode, "mode");
    return objectResult_<QD_API_replace_Out>(Action::REPLACE,
                                             QDTPRequestData()
                                                 .add(in.objectIdentifier)
                                                 .add(in.object)
                                                 .add(in.parameters)
                                                 .add(in.attributeSelector),
                                             content, notes);
}

QD_API_insert_Out QDTPProtocol3::insert(const QD_API_insert_In& in) {
    traceOperation(version(), "insert");
    ContentPrivate* content = tracedStream_(kCategory, "QDTPProtocol", "insert", in.content);
    ErrorPrivate notes;
    noteDropped(notes, in.mode != QD_API_insert_In().mode, "mode");
    return objectResult_<QD_API_insert_Out>(
        Action::INSERT,
        QDTPRequestData().add(in.object).add(in.parameters).add(in.attributeSelector), content,
        notes);
}

QD_API_content_Out QDTPProtocol3::content(const QD_API_content_In& in) {
    traceOperation(version(), "content");
    ErrorPrivate error;
    noteDropped(error, in.mode != QD_API_content_In().mode, "mode");
    QDTPResponsePtr response;
    QD_API_content_Out out;
    if (exchange_(Action::CONTENT, QDTPRequestData().add(in.objectIdentifier).add(in.parameters),
                  error, response)) {
        out.content = QD_API_Content(response->content);
    } else {
        out.content =
            QD_API_Content(ContentPrivate(ContentImplPtr(new ContentImpl_Error(error)), nullptr));
    }
    out.error = QD_API_Error::fromPrivate_(error);
    return out;
}

// ------------------------------------------------ locking, version control

QD_API_lock_Out QDTPProtocol3::lock(const QD_API_lock_In& in) {
    traceOperation(version(), "lock");
    return noResult_<QD_API_lock_Out>(
        Action::LOCK,
        QDTPRequestData().add(in.objectIdentifier).add(long(in.mode)).add(in.objectQuery));
}

QD_API_unlock_Out QDTPProtocol3::unlock(const QD_API_unlock_In& in) {
    traceOperation(version(), "unlock");
    return noResult_<QD_API_unlock_Out>(
        Action::UNLOCK,
        QDTPRequestData().add(in.objectIdentifier).add(long(in.mode)).add(in.objectQuery));
}

QD_API_checkIn_Out QDTPProtocol3::checkIn(const QD_API_checkIn_In& in) {
    traceOperation(version(), "checkIn");
    return noResult_<QD_API_checkIn_Out>(Action::CHECKIN, QDTPRequestData()
                                                              .add(in.objectIdentifier)
                                                              .add(in.version)
                                                              .add(in.comment)
                                                              .add(long(in.mode))
                                                              .add(in.objectQuery));
}

QD_API_checkOut_Out QDTPProtocol3::checkOut(const QD_API_checkOut_In& in) {
    traceOperation(version(), "checkOut");
    ErrorPrivate notes;
    noteDropped(notes, !in.version.impl_().isEmpty(), "version");
    return noResult_<QD_API_checkOut_Out>(
        Action::CHECKOUT,
        QDTPRequestData().add(in.objectIdentifier).add(long(in.mode)).add(in.objectQuery), notes);
}

QD_API_revert_Out QDTPProtocol3::revert(const QD_API_revert_In& in) {
    traceOperation(version(), "revert");
    return noResult_<QD_API_revert_Out>(Action::REVERT, QDTPRequestData()
                                                            .add(in.objectIdentifier)
                                                            .add(in.version)
                                                            .add(long(in.mode))
                                                            .add(in.objectQuery));
}

QD_API_history_Out QDTPProtocol3::history(const QD_API_history_In& in,
                                          const QD_API_info_Out& info) {
    traceOperation(version(), "history");
    return objectsResult_<QD_API_history_Out>(
        Action::HISTORY,
        QDTPRequestData().add(in.objectIdentifier).add(in.attributeSelector).add(in.objectQuery),
        info);
}

// ------------------------------------------- search, information, statistics

QD_API_find_Out QDTPProtocol3::find(const QD_API_find_In& in, const QD_API_info_Out& info) {
    traceOperation(version(), "find");
    ErrorPrivate notes;
    const QD_API_find_In unset;
    noteDropped(notes, in.startIndex != unset.startIndex, "startIndex");
    noteDropped(notes, in.numberOfObjectsToGet != unset.numberOfObjectsToGet,
                "numberOfObjectsToGet");
    noteDropped(notes, in.exactMatchLimit != unset.exactMatchLimit, "exactMatchLimit");
    return objectsResult_<QD_API_find_Out>(Action::FIND,
                                           QDTPRequestData()
                                               .add(in.scope)
                                               .add(in.keyQuery)
                                               .add(in.fullTextQuery)
                                               .add(in.objectQuery)
                                               .add(in.languages)
                                               .add(in.attributeSelector),
                                           info, notes);
}

QD_API_info_Out QDTPProtocol3::info(const QD_API_info_In& in) {
    traceOperation(version(), "info");
    ErrorPrivate error;
    QDTPResponsePtr response;
    QD_API_info_Out out;
    if (exchange_(Action::INFO, QDTPRequestData().add(in.attributeSelector), error, response)) {
        QDTPObject results[4];
        bool all = true;
        for (int i = 0; i < 4 && all; ++i) {
            const InfoResult& expected = kInfoResults[i];
            results[i] = responseObjectInternal(error, response);
            if (expected.isObject ? results[i].isObject() : results[i].isStringArray()) continue;
            QD_TRACE(kCategory, "QDTPProtocol3::info(): object "
                                    << expected.name << " is not of type "
                                    << (expected.isObject ? "Object" : "StringArray"));
            error.add(makeQDTPError(QDTP_WRONG_TYPE, RString("object ") + expected.name +
                                                         " has type " + results[i].type()));
            all = false;
        }
        if (all) {
            out.languages = results[0].makeStringArray();
            out.typeinfo = results[1].makeObject();
            out.customidx = results[2].makeStringArray();
            out.fixedidx = results[3].makeStringArray();
        }
    }
    out.error = QD_API_Error::fromPrivate_(error);
    return out;
}

QD_API_qdStat_Out QDTPProtocol3::qdStat(const QD_API_qdStat_In& in) {
    traceOperation(version(), "qdStat");
    return objectResult_<QD_API_qdStat_Out>(Action::QDSTAT,
                                            QDTPRequestData().add(in.attributeSelector));
}

QD_API_dcStat_Out QDTPProtocol3::dcStat(const QD_API_dcStat_In& in) {
    traceOperation(version(), "dcStat");
    return objectResult_<QD_API_dcStat_Out>(Action::DCSTAT,
                                            QDTPRequestData().add(in.attributeSelector));
}

QD_API_dbStat_Out QDTPProtocol3::dbStat(const QD_API_dbStat_In& in) {
    traceOperation(version(), "dbStat");
    return objectResult_<QD_API_dbStat_Out>(Action::DBSTAT,
                                            QDTPRequestData().add(in.attributeSelector));
}

QD_API_ftStat_Out QDTPProtocol3::ftStat(const QD_API_ftStat_In& in) {
    traceOperation(version(), "ftStat");
    return objectResult_<QD_API_ftStat_Out>(Action::FTSTAT,
                                            QDTPRequestData().add(in.attributeSelector));
}

QD_API_userlist_Out QDTPProtocol3::userlist(const QD_API_userlist_In& in,
                                            const QD_API_info_Out& info) {
    traceOperation(version(), "userlist");
    return objectsResult_<QD_API_userlist_Out>(Action::USERLIST,
                                               QDTPRequestData().add(in.attributeSelector), info);
}

QD_API_dstOfSrcAnchor_Out QDTPProtocol3::dstOfSrcAnchor(const QD_API_dstOfSrcAnchor_In& in) {
    traceOperation(version(), "dstOfSrcAnchor");
    return objectResult_<QD_API_dstOfSrcAnchor_Out>(
        Action::DSTOFSRCANCHOR,
        QDTPRequestData().add(in.objectIdentifier).add(in.attributeSelector));
}

QD_API_srcsOfDst_Out QDTPProtocol3::srcsOfDst(const QD_API_srcsOfDst_In& in,
                                              const QD_API_info_Out& info) {
    traceOperation(version(), "srcsOfDst");
    return objectsResult_<QD_API_srcsOfDst_Out>(
        Action::SRCSOFDST,
        QDTPRequestData().add(in.objectIdentifier).add(in.attributeSelector).add(in.objectQuery),
        info);
}

QD_API_objectByAnchor_Out QDTPProtocol3::objectByAnchor(const QD_API_objectByAnchor_In& in) {
    traceOperation(version(), "objectByAnchor");
    return objectResult_<QD_API_objectByAnchor_Out>(
        Action::OBJECTBYANCHOR,
        QDTPRequestData().add(in.objectIdentifier).add(in.attributeSelector));
}
