#include "api/qdtp/qdtpprot8.h"

namespace {

const char* const kCategory = "QDTPPROT|QDTPPROT8";

}  // namespace

QD_API_checkOut_Out QDTPProtocol8::checkOut(const QD_API_checkOut_In& in) {
    traceOperation_(kCategory, 8, "checkOut");
    return noResult_<QD_API_checkOut_Out>(Action::CHECKOUT, QDTPRequestData()
                                                                .add(in.objectIdentifier)
                                                                .add(in.version)
                                                                .add(long(in.mode))
                                                                .add(in.objectQuery));
}

QD_API_setCommittedVersion_Out QDTPProtocol8::setCommittedVersion(
    const QD_API_setCommittedVersion_In& in) {
    traceOperation_(kCategory, 8, "setCommittedVersion");
    return objectResult_<QD_API_setCommittedVersion_Out>(
        Action::SETCOMMITTEDVERSION,
        QDTPRequestData().add(in.objectIdentifier).add(in.version).add(in.attributeSelector));
}

QD_API_serverList_Out QDTPProtocol8::serverList(const QD_API_serverList_In& in,
                                                const QD_API_info_Out& info) {
    traceOperation_(kCategory, 8, "serverList");
    return objectsResult_<QD_API_serverList_Out>(Action::SERVER_LIST,
                                                 QDTPRequestData().add(in.attributeSelector), info);
}
