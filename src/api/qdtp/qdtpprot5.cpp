/*
 * Sends the operations that work on a named version, plus the configuration history. The two that
 * write a document share one private template, which builds their common request and passes the
 * document's stream beside it; the others each pack a short request and leave the reply to an
 * inherited helper.
 */
#include "api/qdtp/qdtpprot5.h"

#include "api/cplusplus/public/qd_api_content.h"

namespace {

const char* const kCategory = "QDTPPROT";

// insertVersion and replaceVersion send the same fields.
template <class In>
QDTPRequestData versionRequest(const In& in) {
    // Works for any record that has these seven fields. The content is not among them:
    // writeVersion_ passes it on as a stream.
    return QDTPRequestData()
        .add(in.objectIdentifier)
        .add(in.version)
        .add(in.object)
        .add(in.parameters)
        .add(in.comment)
        .add(in.attributeSelector)
        .add(long(in.mode));
}

}  // namespace

// Out stands first because callers must name it, while In is deduced from the argument. The
// definition is visible in this source file alone, so new callers of the template belong here.
template <class Out, class In>
Out QDTPProtocol5::writeVersion_(int action, const char* name, const In& in) {
    traceOperation_(kCategory, 5, name);
    ContentPrivate* content = tracedStream_(kCategory, "QDTPProtocol5", name, in.content);
    return objectResult_<Out>(action, versionRequest(in), content);
}

QD_API_insertVersion_Out QDTPProtocol5::insertVersion(const QD_API_insertVersion_In& in) {
    return writeVersion_<QD_API_insertVersion_Out>(Action::INSERTVERSION, "insertVersion", in);
}

QD_API_replaceVersion_Out QDTPProtocol5::replaceVersion(const QD_API_replaceVersion_In& in) {
    return writeVersion_<QD_API_replaceVersion_Out>(Action::REPLACEVERSION, "replaceVersion", in);
}

QD_API_removeVersion_Out QDTPProtocol5::removeVersion(const QD_API_removeVersion_In& in) {
    traceOperation_(kCategory, 5, "removeVersion");
    return noResult_<QD_API_removeVersion_Out>(
        Action::REMOVEVERSION,
        QDTPRequestData().add(in.objectIdentifier).add(in.version).add(long(in.mode)));
}

QD_API_freeVersion_Out QDTPProtocol5::freeVersion(const QD_API_freeVersion_In& in) {
    traceOperation_(kCategory, 5, "freeVersion");
    return objectResult_<QD_API_freeVersion_Out>(
        Action::FREEVERSION,
        QDTPRequestData().add(in.objectIdentifier).add(in.version).add(in.attributeSelector));
}

QD_API_configurationHistory_Out QDTPProtocol5::configurationHistory(
    const QD_API_configurationHistory_In& in, const QD_API_info_Out& info) {
    traceOperation_(kCategory, 5, "configurationHistory");
    // info goes to the helper that reads the objects and adds nothing to the request.
    return objectsResult_<QD_API_configurationHistory_Out>(
        Action::CONFIGURATIONHISTORY, QDTPRequestData().add(in.objectIdentifier), info);
}
