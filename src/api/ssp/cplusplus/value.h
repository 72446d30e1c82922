#ifndef QD_API_SSP_CPLUSPLUS_VALUE_H
#define QD_API_SSP_CPLUSPLUS_VALUE_H

#include "api/cplusplus/private/error_private.h"
#include "api/ssp/cplusplus/type.h"
#include "api/ssp/cplusplus/typespec.h"
#include "common/utils/smartptr.h"

// A typed value of the document-class layer: arguments, results, member
// values, defaults, allowed values and range bounds. Values are shared
// through SSP_ValuePtr; only copy() and set() copy a held value.
class SSP_Value : public RefCountedMTSafe {
  public:
    ~SSP_Value() override = default;

    virtual SSP_Type type() const = 0;
    // Typed assignment of other into this value; a failure leaves it as it was.
    virtual ErrorPrivate set(const SSP_Value& other) = 0;
    // On success result tells whether the values are equal; after a failure
    // result is untouched.
    virtual ErrorPrivate equal(bool& result, const SSP_Value& other) const = 0;
    // On success result tells whether this value orders before other.
    virtual ErrorPrivate less(bool& result, const SSP_Value& other) const = 0;
    // A new value of the same class with a copy of the held value (count 0).
    virtual SSP_Value* copy() const = 0;
    // Whether the value may stand where this type is declared: the type
    // codes agree, and an instance pointer also points at an instance of
    // the declared class or of a class derived from it, so that a member
    // typed with one class never holds an instance of an unrelated one.
    virtual bool isType(const SSP_TypeSpec& spec) const = 0;
};

// What the value classes share: the type code, the held value and the copy
// of it; each class adds which values it takes and how it compares.
template <class Derived, class Held, int32_t Code>
class SSP_HeldValue : public SSP_Value {
  public:
    SSP_HeldValue() = default;
    explicit SSP_HeldValue(const Held& value) : value_(value) {}

    SSP_Type type() const override { return Code; }
    bool isType(const SSP_TypeSpec& spec) const override { return spec.type() == Code; }
    SSP_Value* copy() const override { return new Derived(value_); }

    const Held& value() const { return value_; }

  protected:
    Held value_{};
};

// The three operations that can fail, for the shared failure helpers.
enum class SSP_ValueOp { Set = 1, Equal = 2, Less = 3 };

// A source or operand of type undefined cannot exist; meeting one is a
// fatal assertion worded for the class (and, for Booleans, in their words).
void ssp_assertDefined(const char* className, SSP_ValueOp op, const SSP_Value& other);
void ssp_assertDefinedBoolean(SSP_ValueOp op, const SSP_Value& other);

// The record for another value of a type the class does not take: reason
// = the operation, quote = the other's type name (or empty where the class
// says so). The trace goes to standard error only under -verbose.
ErrorPrivate ssp_mismatch(const char* className, int number, SSP_ValueOp op, const SSP_Value& other,
                          bool quoteType = true);
// The record for an operation the class refuses on its own type, after the
// given trace line (written only under -verbose).
ErrorPrivate ssp_refusal(const RString& trace, int number, int reason);
// The mismatch trace text alone: "<class>::equal(): eq-comparison with <type>".
RString ssp_mismatchTrace(const char* className, SSP_ValueOp op, const RString& typeName);

#endif
