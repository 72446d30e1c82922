/*
 * Builds methods and ties each to the one class that adopts it. The constructor derives the static
 * flag once from the function's parameters; set_class_() must have run before clasS() may be
 * called.
 */
#include "api/ssp/cplusplus/method.h"

#include "api/ssp/cplusplus/dc_names.h"
#include "common/utils/qdassert.h"

DC_Method::DC_Method(const RString& name, int32_t access, const SSP_FunctionPtr& function,
                     const SSP_CaptionSpec& captions, bool isDefault)
    : name_(name),
      access_(access),
      function_(function),
      captions_(captions),
      isDefault_(isDefault) {
    QD_ASSERT(function_.ok(), "DC_Method::DC_Method(): nil function");
    QD_ASSERT(function_->definition().ok(), "DC_Method::DC_Method(): function with nil definition");
    // This line dereferences the function and its definition, so both asserts have to come first.
    isStatic_ =
        !function_->definition()->paramSpecs().contains(dc_qd_this) || name_ == dc_constructor;
}

// class_ is left out, so it stays null and another class can adopt the copy.
DC_Method::DC_Method(const DC_Method& other)
    : RefCountedMTSafe(other),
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

void DC_Method::set_class_(DC_ClassDefinition* owner) {
    QD_ASSERT(class_ == nullptr, "DC_Method::set_class_(): already have one");
    QD_ASSERT(owner != nullptr, "DC_Method::set_class_(): attempt to erase class");
    class_ = owner;
}
