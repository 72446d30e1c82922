/*
 * Runs the configuration operations and the progress calls that carry a message. Replies are read
 * piece by piece through two shared steps: objectLeavesMore_ takes the leading object and tells
 * whether reading may go on, and readProgressIdentifier_ takes the identifier.
 * restoreConfiguration and mergeConfiguration expect no leading object and share one template that
 * goes straight to the identifier. One local error passes by reference through these steps and
 * becomes the output's error at the end.
 */
#include "api/qdtp/qdtpprot7.h"

#include "common/utils/verbose.h"

namespace {

const char* const kCategory = "QDTPPROT|QDTPPROT7";

}  // namespace

QD_API_saveConfiguration_Out QDTPProtocol7::saveConfiguration(
    const QD_API_saveConfiguration_In& in) {
    traceOperation_(kCategory, 7, "saveConfiguration");
    ErrorPrivate error;
    QDTPResponsePtr response;
    QD_API_saveConfiguration_Out out;
    // The order around && is the reading order: exchange, object, identifier. A failure at one
    // step skips the later ones, so no identifier is looked for once the object has failed.
    if (exchange_(Action::SAVECONFIGURATION,
                  QDTPRequestData()
                      .add(in.objectIdentifier)
                      .add(in.version)
                      .add(in.comment)
                      .add(in.attributeSelector)
                      .add(long(in.mode)),
                  error, response) &&
        objectLeavesMore_("saveConfiguration", error, response, out.object))
        readProgressIdentifier_("saveConfiguration", error, response, out.progressIdentifier);
    out.error = QD_API_Error::fromPrivate_(error);
    return out;
}

bool QDTPProtocol7::objectLeavesMore_(const char* name, ErrorPrivate& error,
                                      QDTPResponsePtr& response, QD_API_Object& object) {
    // The object is assigned before the error is tested, so the caller's record holds whatever
    // responseObject returned even when the result is false.
    object = QD_API_Object(responseObject(error, response));
    if (!error.error()) return true;
    QD_TRACE(kCategory, "QDTPProtocol7::" << name << "(): error after the object");
    return false;
}

void QDTPProtocol7::readProgressIdentifier_(const char* name, ErrorPrivate& error,
                                            QDTPResponsePtr& response,
                                            QD_API_String& progressIdentifier) {
    // No result is returned because the identifier is the last thing the callers read; they
    // convert error right after, whether or not a string was found.
    if (!responseString(error, response, progressIdentifier))
        QD_TRACE(kCategory, "QDTPProtocol7::" << name << "(): no progress identifier");
}

// Out needs the members progressIdentifier and error, In the three fields sent here.
template <class Out, class In>
Out QDTPProtocol7::configurationWork_(int action, const char* name, const In& in) {
    traceOperation_(kCategory, 7, name);
    ErrorPrivate error;
    QDTPResponsePtr response;
    Out out;
    if (exchange_(action,
                  QDTPRequestData().add(in.objectIdentifier).add(in.version).add(long(in.mode)),
                  error, response))
        readProgressIdentifier_(name, error, response, out.progressIdentifier);
    out.error = QD_API_Error::fromPrivate_(error);
    return out;
}

QD_API_restoreConfiguration_Out QDTPProtocol7::restoreConfiguration(
    const QD_API_restoreConfiguration_In& in) {
    return configurationWork_<QD_API_restoreConfiguration_Out>(Action::RESTORECONFIGURATION,
                                                               "restoreConfiguration", in);
}

QD_API_mergeConfiguration_Out QDTPProtocol7::mergeConfiguration(
    const QD_API_mergeConfiguration_In& in) {
    return configurationWork_<QD_API_mergeConfiguration_Out>(Action::MERGECONFIGURATION,
                                                             "mergeConfiguration", in);
}

QD_API_removeConfiguration_Out QDTPProtocol7::removeConfiguration(
    const QD_API_removeConfiguration_In& in) {
    traceOperation_(kCategory, 7, "removeConfiguration");
    return noResult_<QD_API_removeConfiguration_Out>(
        Action::REMOVECONFIGURATION, QDTPRequestData().add(in.objectIdentifier).add(in.version));
}

QD_API_setProgress_Out QDTPProtocol7::setProgress(const QD_API_setProgress_In& in) {
    traceOperation_(kCategory, 7, "setProgress");
    // All four fields of the record travel here, so no warnings are prepared as in version 6.
    return noResult_<QD_API_setProgress_Out>(Action::SETPROGRESS, QDTPRequestData()
                                                                      .add(in.progressIdentifier)
                                                                      .add(in.progress)
                                                                      .add(in.progressMessage)
                                                                      .add(in.progressError));
}

QD_API_getProgress_Out QDTPProtocol7::getProgress(const QD_API_getProgress_In& in) {
    traceOperation_(kCategory, 7, "getProgress");
    ErrorPrivate error;
    QDTPResponsePtr response;
    QD_API_getProgress_Out out;
    if (exchange_(Action::GETPROGRESS, QDTPRequestData().add(in.progressIdentifier), error,
                  response) &&
        objectLeavesMore_("getProgress", error, response, out.progress)) {
        // Two errors are in play: message receives the progress message that the server sent as
        // data, while error records how the call itself went. Reading the message into error would
        // mix the report with the outcome of the call.
        ErrorPrivate message;
        if (responseError(error, response, message))
            out.progressMessage = QD_API_Error::fromPrivate_(message);
        else
            QD_TRACE(kCategory, "QDTPProtocol7::getProgress(): no progress message");
    }
    out.error = QD_API_Error::fromPrivate_(error);
    return out;
}
