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

class SSP_Value_String : public SSP_Value {
  public:
    SSP_Value_String() = default;
    explicit SSP_Value_String(const RString& value) : value_(value) {}
    explicit SSP_Value_String(const char* value) : value_(value) {}
    explicit SSP_Value_String(const QD_API_String& value) : value_(value.impl_()) {}

    SSP_Type type() const override { return SSP_Type::T_STRING; }
    ErrorPrivate set(const SSP_Value& other) override;
    ErrorPrivate equal(bool& result, const SSP_Value& other) const override;
    ErrorPrivate less(bool& result, const SSP_Value& other) const override;
    SSP_Value* copy() const override { return new SSP_Value_String(value_); }
    bool isType(const SSP_Type& t) const override { return t == SSP_Type::T_STRING; }

    const RString& value() const { return value_; }

  private:
    RString value_;
};

class SSP_Value_Integer : public SSP_Value {
  public:
    SSP_Value_Integer() = default;
    explicit SSP_Value_Integer(int32_t value) : value_(value) {}

    SSP_Type type() const override { return SSP_Type::T_INTEGER; }
    ErrorPrivate set(const SSP_Value& other) override;
    ErrorPrivate equal(bool& result, const SSP_Value& other) const override;
    ErrorPrivate less(bool& result, const SSP_Value& other) const override;
    SSP_Value* copy() const override { return new SSP_Value_Integer(value_); }
    bool isType(const SSP_Type& t) const override { return t == SSP_Type::T_INTEGER; }

    int32_t value() const { return value_; }

  private:
    int32_t value_ = 0;
};

class SSP_Value_Float : public SSP_Value {
  public:
    SSP_Value_Float() = default;
    explicit SSP_Value_Float(double value) : value_(value) {}

    SSP_Type type() const override { return SSP_Type::T_FLOAT; }
    ErrorPrivate set(const SSP_Value& other) override;
    ErrorPrivate equal(bool& result, const SSP_Value& other) const override;
    ErrorPrivate less(bool& result, const SSP_Value& other) const override;
    SSP_Value* copy() const override { return new SSP_Value_Float(value_); }
    bool isType(const SSP_Type& t) const override { return t == SSP_Type::T_FLOAT; }

    double value() const { return value_; }

  private:
    double value_ = 0.0;
};

class SSP_Value_Boolean : public SSP_Value {
  public:
    SSP_Value_Boolean() = default;
    explicit SSP_Value_Boolean(bool value) : value_(value) {}

    SSP_Type type() const override { return SSP_Type::T_BOOLEAN; }
    ErrorPrivate set(const SSP_Value& other) override;
    ErrorPrivate equal(bool& result, const SSP_Value& other) const override;
    ErrorPrivate less(bool& result, const SSP_Value& other) const override;
    SSP_Value* copy() const override { return new SSP_Value_Boolean(value_); }
    bool isType(const SSP_Type& t) const override { return t == SSP_Type::T_BOOLEAN; }

    bool value() const { return value_; }

  private:
    bool value_ = false;
};

class SSP_Value_QD_API_LanguageString : public SSP_Value {
  public:
    SSP_Value_QD_API_LanguageString() = default;
    explicit SSP_Value_QD_API_LanguageString(const QD_API_LanguageString& value) : value_(value) {}

    SSP_Type type() const override { return SSP_Type::T_QD_API_LANGUAGESTRING; }
    ErrorPrivate set(const SSP_Value& other) override;
    ErrorPrivate equal(bool& result, const SSP_Value& other) const override;
    ErrorPrivate less(bool& result, const SSP_Value& other) const override;
    SSP_Value* copy() const override { return new SSP_Value_QD_API_LanguageString(value_); }
    bool isType(const SSP_Type& t) const override { return t == SSP_Type::T_QD_API_LANGUAGESTRING; }

    const QD_API_LanguageString& value() const { return value_; }

  private:
    QD_API_LanguageString value_;
};

#endif
