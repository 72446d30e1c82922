/*
 * Carries out replace, insert, content and linkVersion, each as a single exchange. A method packs
 * the input's fields into a QDTPRequestData in wire order and passes it with its action to an
 * inherited helper, which returns the finished output record. content calls exchange_ itself,
 * because its result is the reply's stream and not an object.
 */
#include "api/qdtp/qdtpprot4.h"

#include "api/cplusplus/public/qd_api_content.h"

namespace {

const char* const kCategory = "QDTPPROT";

}  // namespace

QD_API_replace_Out QDTPProtocol4::replace(const QD_API_replace_In& in) {
    // The 4 is fixed here and does not follow version(), so a version-5 object that inherits this
    // method still traces 4.
    traceOperation_(kCategory, 4, "replace");
    // The add calls set the order of the objects on the wire, so a field may not be moved or left
    // out.
    return objectResult_<QD_API_replace_Out>(Action::REPLACE,
                                             QDTPRequestData()
                                                 .add(in.objectIdentifier)
                                                 .add(in.object)
                                                 .add(in.parameters)
                                                 .add(in.attributeSelector)
                                                 .add(long(in.mode)),
                                             streamOf(in.content));
}

QD_API_insert_Out QDTPProtocol4::insert(const QD_API_insert_In& in) {
    traceOperation_(kCategory, 4, "insert");
    return objectResult_<QD_API_insert_Out>(Action::INSERT,
                                            QDTPRequestData()
                                                .add(in.object)
                                                .add(in.parameters)
                                                .add(in.attributeSelector)
                                                .add(long(in.mode)),
                                            streamOf(in.content));
}

QD_API_content_Out QDTPProtocol4::content(const QD_API_content_In& in) {
    traceOperation_(kCategory, 4, "content");
    ErrorPrivate error;
    QDTPResponsePtr response;
    QD_API_content_Out out;
    // The response is dereferenced only when exchange_ returns true. The error is converted on
    // both paths.
    if (exchange_(Action::CONTENT,
                  QDTPRequestData().add(in.objectIdentifier).add(in.parameters).add(long(in.mode)),
                  error, response))
        out.content = QD_API_Content(response->content);
    out.error = QD_API_Error::fromPrivate_(error);
    return out;
}

QD_API_linkVersion_Out QDTPProtocol4::linkVersion(const QD_API_linkVersion_In& in) {
    traceOperation_(kCategory, 4, "linkVersion");
    return noResult_<QD_API_linkVersion_Out>(Action::LINKVERSION,
                                             QDTPRequestData()
                                                 .add(in.objectIdentifier)
                                                 .add(in.destinationParentIdentifier)
                                                 .add(in.version));
}
