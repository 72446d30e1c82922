/*
 * Loads a stored method's text from the server by asking for the content of its document and
 * reading the stream chunk by chunk. The bytes gather in a local buffer and reach the caller's
 * string only after the stream has ended properly. Each failure adds a reason naming the method to
 * the error already at hand, so the underlying cause stays visible.
 */
#include "api/ssp/cplusplus/functionbody_server.h"

#include <string>

#include "api/cplusplus/private/object_private.h"
#include "api/ssp/cplusplus/dc_names.h"
#include "api/ssp/cplusplus/ssp_error.h"
#include "common/utils/qdassert.h"
#include "common/utils/verbose.h"

namespace {

const char kTrace[] = "DEB_DC_REP";
const int kChunk = 1024;

}  // namespace

SSP_FunctionBody_Server::SSP_FunctionBody_Server(const QD_APIHolderPtr& api,
                                                 const QD_API_Object& object)
    : api_(api), object_(object) {
    QD_ASSERT(api_.ok() && api_->api != nullptr,
              "SSP_FunctionBody_Server::SSP_FunctionBody_Server(): no api");
}

// Used for error texts only; the content request itself goes by the GOid.
RString SSP_FunctionBody_Server::methodName_() const {
    const Attributes& attributes = object_.impl_().attributes();
    RString name = attributes.value(dc_QD_DC_MethodName);
    return name.length() != 0 ? name : attributes.value(dc_GOid);
}

ErrorPrivate SSP_FunctionBody_Server::get(RString& text) {
    QD_TRACE(kTrace, "SSP_FunctionBody_Server::get()");
    const RString goid = object_.impl_().attributes().value(dc_GOid);
    QD_API_content_In in;
    in.objectIdentifier = QD_API_String(goid.c_str(), goid.length());
    in.mode = 1;
    QD_API_content_Out out = api_->api->content(in);
    ErrorPrivate error = out.error.impl_();
    if (error.error()) {
        error.add(ssp_reason(kModule, 1, methodName_()));
        return error;
    }
    std::string collected;
    char buffer[kChunk];
    for (;;) {
        const int n = out.content.read(buffer, kChunk);
        if (n == 0) break;
        if (n < 0) {
            // A failed read ends the body even when the stream names no
            // reason: looping on it would never end.
            error.add(out.content.error().impl_());
            error.add(ssp_reason(kModule, 2, methodName_()));
            return error;
        }
        // Tested before appending, so collected never grows past the limit. 16384 full chunks of
        // 1024 bytes make exactly 16777216 and pass; one more byte is refused. The first half
        // rejects a count larger than the buffer, which append would otherwise read beyond.
        if (n > kChunk || collected.size() + static_cast<size_t>(n) > kMaxBodyBytes) {
            error.add(ssp_reason(kModule, 3, methodName_()));
            return error;
        }
        collected.append(buffer, static_cast<size_t>(n));
    }
    // The size limit keeps this cast to int in range.
    text = RString(collected.data(), static_cast<int>(collected.size()));
    return error;
}
