#ifndef QD_API_SSP_CPLUSPLUS_VALUE_PTR_H
#define QD_API_SSP_CPLUSPLUS_VALUE_PTR_H

#include "api/ssp/cplusplus/classdef.h"
#include "api/ssp/cplusplus/value.h"
#include "common/utils/smartptr.h"

// A pointer from one class instance to another. The pointer machinery
// (shadow and persistent forms) belongs to the member-access layer; the
// value system only shares it.
class DC_Ptr : public virtual RefCountedMTSafe {
  public:
    DC_Ptr() = default;
    // The instance's class, the most derived one; fixed for the pointer's life.
    explicit DC_Ptr(const DC_ClassDefinitionPtr& classdef) : classdef_(classdef) {}
    ~DC_Ptr() override = default;

    const DC_ClassDefinitionPtr& classdef() const { return classdef_; }

  private:
    DC_ClassDefinitionPtr classdef_;
};

typedef SmartPtr<DC_Ptr> DC_PtrPtr;

// The value of type 12: shares one instance pointer (nil by default).
// Only another pointer value can be assigned; pointers cannot be compared.
class SSP_Value_Ptr : public SSP_Value {
  public:
    SSP_Value_Ptr() = default;
    explicit SSP_Value_Ptr(const DC_PtrPtr& pointer) : value_(pointer) {}

    SSP_Type type() const override { return SSP_Type::T_QD_DC_API_POINTER; }
    ErrorPrivate set(const SSP_Value& other) override;
    ErrorPrivate equal(bool& result, const SSP_Value& other) const override;
    ErrorPrivate less(bool& result, const SSP_Value& other) const override;
    SSP_Value* copy() const override { return new SSP_Value_Ptr(value_); }
    bool isType(const SSP_Type& t) const override { return t == SSP_Type::T_QD_DC_API_POINTER; }

    const DC_PtrPtr& value() const { return value_; }

  private:
    DC_PtrPtr value_;
};

#endif
