#ifndef QD_API_SSP_CPLUSPLUS_DC_API_PRIVATE_H
#define QD_API_SSP_CPLUSPLUS_DC_API_PRIVATE_H

#include "api/cplusplus/private/error_private.h"
#include "api/cplusplus/public/qd_api.h"
#include "common/utils/smartptr.h"
#include "common/utils/str.h"

class DC_ClassRepositoryManager;

// The call context every function receives: the connection holder through
// which the class system reaches the server. A set-uid function swaps the
// holder for the length of its run. Constructions, calls and their stacks
// join it with instances.
class DC_API_Private : public virtual RefCountedMTSafe {
  public:
    explicit DC_API_Private(const QD_APIHolderPtr& api);
    ~DC_API_Private() override;

    const QD_APIHolderPtr& api() const { return api_; }
    void api(const QD_APIHolderPtr& holder) { api_ = holder; }

    // Where the context finds classes by name: the built-in classes, then
    // those stored below the class collection "qd_documentclasses" on the
    // context's own connection (the one it was made with: a set-uid run
    // does not change where classes come from). Made at first use.
    DC_ClassRepositoryManager& classes();
    // Forgets every class found so far; the next look-ups read them again.
    void clearCache();

  private:
    QD_APIHolderPtr api_;
    QD_APIHolderPtr ownApi_;
    SmartPtr<DC_ClassRepositoryManager> classes_;
};

// The result of a built-in function whose run needs instances and method
// calls through the context, which this build does not have yet: error
// 70015 reason 100, quoting the function's name. Nothing runs.
ErrorPrivate dc_runtimeUnavailable(const RString& function);

#endif
