/*
 * Turns a request content into one native directory request and wraps the reply as a new content.
 * The request is first collected in memory, so nothing is sent until its end has been reached.
 * While the content has nothing to give, the dispatcher runs, so other events are still handled
 * during the wait.
 */
#include "api/cplusplus/odcsp/execute_qddap.h"

#include <ctime>
#include <string>

#include "common/Dispatch/dispatcher.h"
#include "common/utils/idletimeout.h"
#include "common/utils/stoprequest.h"

namespace {

// Reads the whole request; false (and error set) when the content fails,
// stalls, has no implementation, or a stop now ends the wait for it.
bool read_request(const ContentImplPtr& request, RString& text, ErrorPrivate& error) {
    if (!request.get()) {
        error = makeApiError(1, "qddap() without a request");
        return false;
    }
    std::string bytes;
    char buffer[4096];
    // Restarted by each read that yields bytes, so the limit measures silence and not the total
    // time: a slow but steady request is never cut off.
    time_t quietSince = time(nullptr);
    while (!request->eof()) {
        const int n = request->read(buffer, int(sizeof buffer));
        if (n < 0) {
            // A content that fails without naming a reason gets error 2, so the caller never sees
            // a failure with an empty error.
            error = request->error.error() ? request->error : makeContentError(2);
            return false;
        }
        if (n > 0) {
            bytes.append(buffer, size_t(n));
            quietSince = time(nullptr);
            continue;
        }
        if (stopNow() || time(nullptr) - quietSince >= idleTimeoutSeconds()) {
            error = makeContentError(2);
            return false;
        }
        long seconds = 1;
        long microseconds = 0;
        Dispatcher::instance()->dispatch(seconds, microseconds);
    }
    // Built from pointer and length, so a zero byte does not end the text.
    text = RString(bytes.data(), int(bytes.size()));
    return true;
}

}  // namespace

ErrorPrivate execute_qddap(EditStub& stub, const ContentImplPtr& request, ContentImplPtr& answer) {
    ErrorPrivate error;
    RString text;
    if (!read_request(request, text, error)) return error;
    RString reply;
    if (!stub.executeQDDAP(text, reply)) {
        error = makeNativeError(stub.state());
        error.add(makeApiReason(QD_API_QDDAP_FAILED));
        return error;
    }
    answer = ContentImplPtr(new ContentImpl_RString(reply));
    return error;
}
