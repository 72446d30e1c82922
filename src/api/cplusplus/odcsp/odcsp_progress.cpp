// Progress reports kept by the server under a progress id.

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

ErrorPrivate get_progress(QD_Server& server, const RString& progressId,
                          QD_Private_Object& progress, ErrorPrivate& messages) {
    RString status;
    if (!server.stub_->getProgressStatus(ObjectID(progressId).id(), status))
        return makeNativeError(server.stub_->state());
    const ProgressStatus read = read_progress_status(status);
    if (read.errors.count() > 0) return ErrorPrivate(read.errors);
    if (read.messages.count() > 0) messages = ErrorPrivate(read.messages);
    progress = QD_Private_Object(read.progress.toRecord());
    return ErrorPrivate();
}
