// Progress reports kept by the server under a progress id.

#include "api/cplusplus/odcsp/apiodcsp.h"
#include "api/cplusplus/odcsp/odcsp_frame.h"
#include "api/cplusplus/odcsp/odcsp_texts.h"
#include "api/cplusplus/odcsp/odcsp_userops.h"
#include "common/ordale/objectid.h"

ErrorPrivate start_progress(QD_Server& server, RString& progressId) {
    uint32_t id = 0;
    if (!server.stub_->startProgress(id)) return makeNativeError(server.stub_->state());
    progressId = ObjectID(id).string();
    return ErrorPrivate();
}

ErrorPrivate end_progress(QD_Server& server, const RString& progressId) {
    if (!server.stub_->endProgress(ObjectID(progressId).id()))
        return makeNativeError(server.stub_->state());
    return ErrorPrivate();
}

ErrorPrivate set_progress(QD_Server& server, const RString& progressId, const Attributes& progress,
                          const ErrorPrivate& messages, const ErrorPrivate& errors) {
    const RString status = progress_status(progress, messages, errors);
    if (!server.stub_->updateProgressStatus(ObjectID(progressId).id(), status))
        return makeNativeError(server.stub_->state());
    return ErrorPrivate();
}

ErrorPrivate get_progress(QD_Server& server, const RString& progressId, QD_Private_Object& progress,
                          ErrorPrivate& messages) {
    RString status;
    if (!server.stub_->getProgressStatus(ObjectID(progressId).id(), status))
        return makeNativeError(server.stub_->state());
    const ProgressStatus read = read_progress_status(status);
    if (read.errors.count() > 0) return ErrorPrivate(read.errors);
    if (read.messages.count() > 0) messages = ErrorPrivate(read.messages);
    progress = QD_Private_Object(read.progress.toRecord());
    return ErrorPrivate();
}

QD_API_DEFINITION(QD_API_ODCSP, startProgress) {
    (void)in;
    OdcspOperation op(server(), "startProgress");
    QD_API_startProgress_Out out;
    RString progressId;
    if (op.connected() && !op.add(start_progress(op.server(), progressId)))
        out.progressIdentifier = QD_API_String(progressId);
    out.error = op.result();
    return out;
}

QD_API_DEFINITION(QD_API_ODCSP, endProgress) {
    return odcspOperation<QD_API_endProgress_Out>(
        server(), "endProgress", [&](OdcspOperation& op, auto&) {
            op.add(end_progress(op.server(), in.progressIdentifier.impl_()));
        });
}

QD_API_DEFINITION(QD_API_ODCSP, setProgress) {
    return odcspOperation<QD_API_setProgress_Out>(
        server(), "setProgress", [&](OdcspOperation& op, auto&) {
            op.add(set_progress(op.server(), in.progressIdentifier.impl_(),
                                in.progress.impl_().attributes(), in.progressMessage.impl_(),
                                in.progressError.impl_()));
        });
}

QD_API_DEFINITION(QD_API_ODCSP, getProgress) {
    return odcspOperation<QD_API_getProgress_Out>(
        server(), "getProgress", [&](OdcspOperation& op, auto& out) {
            QD_Private_Object progress;
            ErrorPrivate messages;
            if (!op.add(
                    get_progress(op.server(), in.progressIdentifier.impl_(), progress, messages))) {
                out.progress = QD_API_Object(progress);
                out.progressMessage = QD_API_Error::fromPrivate_(messages);
            }
        });
}
