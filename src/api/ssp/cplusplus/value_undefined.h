#ifndef QD_API_SSP_CPLUSPLUS_VALUE_UNDEFINED_H
#define QD_API_SSP_CPLUSPLUS_VALUE_UNDEFINED_H

#include "api/ssp/cplusplus/value.h"

// The value of type 0: "no value" where an interface must hand out one (a
// default without literal, an open range bound). It has no content, takes
// no assignment and cannot be compared: each of the three is error 50070
// with the operation as reason.
class SSP_Value_Undefined : public SSP_Value {
  public:
    enum { kModule = 50070 };

    SSP_Type type() const override { return SSP_Type::T_UNDEF; }
    ErrorPrivate set(const SSP_Value& other) override;
    ErrorPrivate equal(bool& result, const SSP_Value& other) const override;
    ErrorPrivate less(bool& result, const SSP_Value& other) const override;
    SSP_Value* copy() const override { return new SSP_Value_Undefined; }
    bool isType(const SSP_TypeSpec& spec) const override {
        return spec.type() == SSP_Type::T_UNDEF;
    }
};

#endif
