#include "api/ssp/cplusplus/method.h"

#include "api/ssp/cplusplus/dc_names.h"
#include "common/utils/qdassert.h"

// A method is static when its function takes no instance ("qd_this").
DC_Method::DC_Method(const RString& name, int32_t access, const SSP_FunctionPtr& function,
                     bool isDefault)
    : name_(name), access_(access), function_(function), isDefault_(isDefault) {
    if (function_.ok() && function_->definition().ok())
        isStatic_ = !function_->definition()->paramSpecs().contains(dc_qd_this);
}

DC_Method::DC_Method(const DC_Method& other)
    : RefCountedBase(other),
      RefCountedMTSafe(other),
      name_(other.name_),
      access_(other.access_),
      function_(other.function_),
      captions_(other.captions_),
      isDefault_(other.isDefault_),
      isStatic_(other.isStatic_) {}

DC_ClassDefinition& DC_Method::clasS() const {
    QD_ASSERT(class_ != nullptr, "DC_Method::clasS(): have no class");
    return *class_;
}
