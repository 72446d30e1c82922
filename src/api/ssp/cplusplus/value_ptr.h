#ifndef QD_API_SSP_CPLUSPLUS_VALUE_PTR_H
#define QD_API_SSP_CPLUSPLUS_VALUE_PTR_H

#include "api/ssp/cplusplus/classdef.h"
#include "api/ssp/cplusplus/dc_ptr.h"
#include "api/ssp/cplusplus/value.h"
#include "common/utils/smartptr.h"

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
