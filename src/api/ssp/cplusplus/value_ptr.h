#ifndef QD_API_SSP_CPLUSPLUS_VALUE_PTR_H
#define QD_API_SSP_CPLUSPLUS_VALUE_PTR_H

#include "api/ssp/cplusplus/classdef.h"
#include "api/ssp/cplusplus/dc_ptr.h"
#include "api/ssp/cplusplus/ssp_error.h"
#include "api/ssp/cplusplus/value_objects.h"

// The value of type 12: shares one instance pointer (nil by default).
// Only another pointer value can be assigned; pointers cannot be compared.
// An operand of type undefined (an absent range bound, a default without
// literal) is refused like any other type, quoting "undefined".
// A pointer type declared with a class takes a nil pointer or an instance
// of that class or of a class derived from it; an instance whose class is
// unknown fits only a pointer type declared without class.
inline constexpr SSP_RecordTraits kSSP_Value_PtrTraits{"SSP_Value_Ptr",
                                                       SSP_Type::T_QD_DC_API_POINTER,
                                                       SSP_ERR_VALUE_PTR,
                                                       true,
                                                       true,
                                                       SSP_RefusalTrace::NotSupported,
                                                       /*assertsDefined=*/false};

class SSP_Value_Ptr final : public SSP_RecordValue<SSP_Value_Ptr, DC_PtrPtr, kSSP_Value_PtrTraits> {
  public:
    using SSP_RecordValue::SSP_RecordValue;

    bool isType(const SSP_TypeSpec& spec) const override {
        if (spec.type() != SSP_Type::T_QD_DC_API_POINTER) return false;
        if (!value_.ok()) return true;
        if (!value_->classdef().ok()) return spec.className().length() == 0;
        return spec.className().length() == 0 || value_->classdef()->isa(spec.className());
    }
};

#endif
