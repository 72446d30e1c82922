#ifndef QD_API_SSP_CPLUSPLUS_DC_API_PRIVATE_H
#define QD_API_SSP_CPLUSPLUS_DC_API_PRIVATE_H

#include "api/cplusplus/private/error_private.h"
#include "api/cplusplus/public/qd_api.h"
#include "common/utils/smartptr.h"
#include "common/utils/str.h"

// The call context every function receives: the connection holder through
// which the class system reaches the server. A set-uid function swaps the
// holder for the length of its run. Constructions, calls and their stacks
// join it with instances.
class DC_API_Private : public virtual RefCountedMTSafe {
  public:
    explicit DC_API_Private(const QD_APIHolderPtr& api) : api_(api) {}
    ~DC_API_Private() override = default;

    const QD_APIHolderPtr& api() const { return api_; }
    void api(const QD_APIHolderPtr& holder) { api_ = holder; }

  private:
    QD_APIHolderPtr api_;
};

// The result of a built-in function whose run needs instances and method
// calls through the context, which this build does not have yet: error
// 70015 reason 100, quoting the function's name. Nothing runs.
ErrorPrivate dc_runtimeUnavailable(const RString& function);

#endif
