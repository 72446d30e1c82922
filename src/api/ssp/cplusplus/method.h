#ifndef QD_API_SSP_CPLUSPLUS_METHOD_H
#define QD_API_SSP_CPLUSPLUS_METHOD_H

#include <cstdint>

#include "api/ssp/cplusplus/captionspec.h"
#include "api/ssp/cplusplus/function.h"
#include "api/ssp/cplusplus/memberspec.h"
#include "common/utils/array.h"
#include "common/utils/smartptr.h"

class DC_ClassDefinition;

// A method of a document class: name, access and the function it runs,
// with captions and two flags. The owning class is a plain back pointer
// (the class holds its methods, not the other way round, so the two form
// no counting cycle).
class DC_Method : public RefCountedMTSafe {
  public:
    // A nil function, or one without definition, is a fatal assertion. The
    // method is static when its function takes no "qd_this", and always when
    // it is a constructor.
    DC_Method(const RString& name, int32_t access, const SSP_FunctionPtr& function,
              const SSP_CaptionSpec& captions, bool isDefault);
    // A copy has no class.
    DC_Method(const DC_Method& other);
    ~DC_Method() override = default;

    // The owning class; a method without one is a fatal assertion.
    DC_ClassDefinition& clasS() const;
    bool hasClass() const { return class_ != nullptr; }
    // Only for the adopting class, once.
    void set_class_(DC_ClassDefinition* owner);

    const RString& name() const { return name_; }
    int32_t access() const { return access_; }
    const SSP_FunctionPtr& function() const { return function_; }
    const SSP_CaptionSpec& captions() const { return captions_; }
    bool isDefault() const { return isDefault_; }
    bool isStatic() const { return isStatic_; }

  private:
    DC_ClassDefinition* class_ = nullptr;
    RString name_;
    int32_t access_ = DC_AccessSpec::PRIVATE;
    SSP_FunctionPtr function_;
    SSP_CaptionSpec captions_;
    bool isDefault_ = false;
    bool isStatic_ = false;
};

typedef SmartPtr<DC_Method> DC_MethodPtr;
typedef Array<DC_MethodPtr> DC_MethodArray;

#endif
