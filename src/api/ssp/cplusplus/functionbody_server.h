#ifndef QD_API_SSP_CPLUSPLUS_FUNCTIONBODY_SERVER_H
#define QD_API_SSP_CPLUSPLUS_FUNCTIONBODY_SERVER_H

#include <cstdint>

#include "api/cplusplus/public/qd_api.h"
#include "api/ssp/cplusplus/function.h"

// The body of a stored method: the content of its method document, loaded
// anew at every get() so that a run sees the text the server holds now.
class SSP_FunctionBody_Server : public SSP_FunctionBody {
  public:
    enum { kModule = 70012 };
    // A body longer than this is refused (reason 3): a method text is a
    // script, and a runaway document must not exhaust memory.
    static constexpr int32_t kMaxBodyBytes = 16 * 1024 * 1024;

    // A nil connection holder is a fatal assertion.
    SSP_FunctionBody_Server(const QD_APIHolderPtr& api, const QD_API_Object& object);

    // The whole content. 70012/1 when the content operation fails, /2 when a
    // read fails part way, /3 past kMaxBodyBytes (each quoting the method
    // name, or the GOid without one); text is untouched on failure.
    ErrorPrivate get(RString& text) override;

  private:
    RString methodName_() const;

    QD_APIHolderPtr api_;
    QD_API_Object object_;
};

#endif
