#ifndef QD_API_SSP_CPLUSPLUS_VALUE_SCALARS_H
#define QD_API_SSP_CPLUSPLUS_VALUE_SCALARS_H

#include <cstdint>

#include "api/cplusplus/public/qd_api_languagestring.h"
#include "api/cplusplus/public/qd_api_string.h"
#include "api/ssp/cplusplus/value.h"
#include "common/utils/str.h"

// The values with a text form: string, integer, float, Boolean and
// language string. Integer and Boolean convert into each other, integers
// into floats, and integers compare with floats; nothing converts between
// strings and numbers.

// Declares the scalar value class Name holding a Held of the type Code; its
// conversions are defined apart.
#define SSP_SCALAR_VALUE(Name, Held, Code)                                       \
    class Name : public SSP_HeldValue<Name, Held, Code> {                        \
      public:                                                                    \
        using SSP_HeldValue::SSP_HeldValue;                                      \
        ErrorPrivate set(const SSP_Value& other) override;                       \
        ErrorPrivate equal(bool& result, const SSP_Value& other) const override; \
        ErrorPrivate less(bool& result, const SSP_Value& other) const override;  \
    }

class SSP_Value_String : public SSP_HeldValue<SSP_Value_String, RString, SSP_Type::T_STRING> {
  public:
    SSP_Value_String() = default;
    explicit SSP_Value_String(const RString& value) : SSP_HeldValue(value) {}
    explicit SSP_Value_String(const char* value) : SSP_HeldValue(RString(value)) {}
    explicit SSP_Value_String(const QD_API_String& value) : SSP_HeldValue(value.impl_()) {}

    ErrorPrivate set(const SSP_Value& other) override;
    ErrorPrivate equal(bool& result, const SSP_Value& other) const override;
    ErrorPrivate less(bool& result, const SSP_Value& other) const override;
};

SSP_SCALAR_VALUE(SSP_Value_Integer, int32_t, SSP_Type::T_INTEGER);
SSP_SCALAR_VALUE(SSP_Value_Float, double, SSP_Type::T_FLOAT);
SSP_SCALAR_VALUE(SSP_Value_Boolean, bool, SSP_Type::T_BOOLEAN);
SSP_SCALAR_VALUE(SSP_Value_QD_API_LanguageString, QD_API_LanguageString,
                 SSP_Type::T_QD_API_LANGUAGESTRING);

#undef SSP_SCALAR_VALUE

#endif
