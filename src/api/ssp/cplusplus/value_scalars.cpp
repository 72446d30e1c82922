/*
 * Assigns and compares the scalar values for the type pairs each class accepts. The methods share
 * one order: assert that the other operand is defined, select by its type code, and only then cast
 * it and write value_ or result, so a mismatch leaves both untouched. The accepted pairs depend on
 * the direction and the operation: a Float takes an Integer, but an Integer does not take a Float,
 * although it compares with one. The casts sit in small helpers that check nothing themselves.
 */
#include "api/ssp/cplusplus/value_scalars.h"

#include "api/ssp/cplusplus/ssp_error.h"

namespace {
const char kString[] = "SSP_Value_String";
const char kInteger[] = "SSP_Value_Integer";
const char kFloat[] = "SSP_Value_Float";
const char kBoolean[] = "SSP_Value_Boolean";
const char kLanguageString[] = "SSP_Value_QD_API_LanguageString";

// Like asFloat() and asBool(), this casts without a check, so the caller must have seen the
// matching type code first; otherwise the cast is undefined behaviour.
int32_t asInt(const SSP_Value& v) {
    return static_cast<const SSP_Value_Integer&>(v).value();
}
double asFloat(const SSP_Value& v) {
    return static_cast<const SSP_Value_Float&>(v).value();
}
bool asBool(const SSP_Value& v) {
    return static_cast<const SSP_Value_Boolean&>(v).value();
}
// Fixes the numeric reading of a Boolean as 0 or 1, for assignment to an Integer and for
// comparisons in both directions.
int32_t boolAsInt(bool b) {
    return b ? 1 : 0;
}
// The number of a float or an integer value; false for any other type.
bool asNumber(const SSP_Value& v, double& out) {
    // On false, out keeps its earlier content, so callers must test the return value before using
    // it. A Boolean is deliberately no number here, which is why the Float operations report it as
    // a mismatch.
    switch (v.type()) {
        case SSP_Type::T_FLOAT:
            out = asFloat(v);
            return true;
        case SSP_Type::T_INTEGER:
            // Exact for every int32_t, as a double holds integers of up to 53 bits without
            // rounding.
            out = static_cast<double>(asInt(v));
            return true;
        default:
            return false;
    }
}
}  // namespace

// --- string ---------------------------------------------------------------

ErrorPrivate SSP_Value_String::set(const SSP_Value& other) {
    ssp_assertDefined(kString, SSP_ValueOp::Set, other);
    if (other.type() != SSP_Type::T_STRING)
        return ssp_mismatch(kString, SSP_ERR_VALUE_STRING, SSP_ValueOp::Set, other);
    value_ = static_cast<const SSP_Value_String&>(other).value_;
    return ssp_no_error();
}

ErrorPrivate SSP_Value_String::equal(bool& result, const SSP_Value& other) const {
    ssp_assertDefined(kString, SSP_ValueOp::Equal, other);
    if (other.type() != SSP_Type::T_STRING)
        return ssp_mismatch(kString, SSP_ERR_VALUE_STRING, SSP_ValueOp::Equal, other);
    result = value_ == static_cast<const SSP_Value_String&>(other).value_;
    return ssp_no_error();
}

ErrorPrivate SSP_Value_String::less(bool& result, const SSP_Value& other) const {
    ssp_assertDefined(kString, SSP_ValueOp::Less, other);
    if (other.type() != SSP_Type::T_STRING)
        return ssp_mismatch(kString, SSP_ERR_VALUE_STRING, SSP_ValueOp::Less, other);
    result = value_ < static_cast<const SSP_Value_String&>(other).value_;
    return ssp_no_error();
}

// --- integer --------------------------------------------------------------

ErrorPrivate SSP_Value_Integer::set(const SSP_Value& other) {
    ssp_assertDefined(kInteger, SSP_ValueOp::Set, other);
    // A Float lands in the default branch, so no fraction is ever cut off silently: assigning 2.5,
    // or even 2.0, to an Integer is a mismatch.
    switch (other.type()) {
        case SSP_Type::T_INTEGER:
            value_ = asInt(other);
            return ssp_no_error();
        case SSP_Type::T_BOOLEAN:
            value_ = boolAsInt(asBool(other));
            return ssp_no_error();
        default:
            return ssp_mismatch(kInteger, SSP_ERR_VALUE_INTEGER, SSP_ValueOp::Set, other);
    }
}

ErrorPrivate SSP_Value_Integer::equal(bool& result, const SSP_Value& other) const {
    ssp_assertDefined(kInteger, SSP_ValueOp::Equal, other);
    switch (other.type()) {
        case SSP_Type::T_INTEGER:
            result = value_ == asInt(other);
            return ssp_no_error();
        case SSP_Type::T_FLOAT:
            // The integer is widened instead of the float being narrowed. 3 therefore equals 3.0
            // but not 3.5, and a float beyond the int32_t range compares correctly without an
            // overflowing conversion.
            result = static_cast<double>(value_) == asFloat(other);
            return ssp_no_error();
        case SSP_Type::T_BOOLEAN:
            // Compares with 0 or 1, not by truth: an Integer of 1 equals true, while 2 equals
            // neither true nor false.
            result = value_ == boolAsInt(asBool(other));
            return ssp_no_error();
        default:
            return ssp_mismatch(kInteger, SSP_ERR_VALUE_INTEGER, SSP_ValueOp::Equal, other);
    }
}

ErrorPrivate SSP_Value_Integer::less(bool& result, const SSP_Value& other) const {
    ssp_assertDefined(kInteger, SSP_ValueOp::Less, other);
    // Takes fewer types than equal(): a Boolean operand can be tested for equality but has no
    // order, so it falls to the mismatch.
    switch (other.type()) {
        case SSP_Type::T_INTEGER:
            result = value_ < asInt(other);
            return ssp_no_error();
        case SSP_Type::T_FLOAT:
            // Widened as in equal(), so 3 orders before 3.5; narrowing 3.5 to 3 would make this
            // false.
            result = static_cast<double>(value_) < asFloat(other);
            return ssp_no_error();
        default:
            return ssp_mismatch(kInteger, SSP_ERR_VALUE_INTEGER, SSP_ValueOp::Less, other);
    }
}

// --- float ----------------------------------------------------------------

ErrorPrivate SSP_Value_Float::set(const SSP_Value& other) {
    ssp_assertDefined(kFloat, SSP_ValueOp::Set, other);
    // A local receives the number first, and value_ is assigned only after the type has been
    // accepted.
    double number = 0;
    if (!asNumber(other, number))
        return ssp_mismatch(kFloat, SSP_ERR_VALUE_FLOAT, SSP_ValueOp::Set, other);
    value_ = number;
    return ssp_no_error();
}

ErrorPrivate SSP_Value_Float::equal(bool& result, const SSP_Value& other) const {
    ssp_assertDefined(kFloat, SSP_ValueOp::Equal, other);
    double number = 0;
    if (!asNumber(other, number))
        return ssp_mismatch(kFloat, SSP_ERR_VALUE_FLOAT, SSP_ValueOp::Equal, other);
    // Exact comparison without a tolerance: a computed 0.1 + 0.2 does not equal 0.3, and a NaN
    // equals nothing, itself included.
    result = value_ == number;
    return ssp_no_error();
}

ErrorPrivate SSP_Value_Float::less(bool& result, const SSP_Value& other) const {
    ssp_assertDefined(kFloat, SSP_ValueOp::Less, other);
    double number = 0;
    if (!asNumber(other, number))
        return ssp_mismatch(kFloat, SSP_ERR_VALUE_FLOAT, SSP_ValueOp::Less, other);
    // Plain double ordering, so the result is false in both directions when either side is a NaN.
    result = value_ < number;
    return ssp_no_error();
}

// --- Boolean --------------------------------------------------------------

ErrorPrivate SSP_Value_Boolean::set(const SSP_Value& other) {
    // Booleans use their own assertion helper, which carries the separate wording for this class.
    ssp_assertDefinedBoolean(SSP_ValueOp::Set, other);
    switch (other.type()) {
        case SSP_Type::T_BOOLEAN:
            value_ = asBool(other);
            return ssp_no_error();
        case SSP_Type::T_INTEGER:
            // Any non-zero integer becomes true, negative ones too: -3 gives true and 0 gives
            // false. The original number is lost, so assigning the result back to an Integer
            // yields 1.
            value_ = asInt(other) != 0;
            return ssp_no_error();
        default:
            return ssp_mismatch(kBoolean, SSP_ERR_VALUE_BOOLEAN, SSP_ValueOp::Set, other);
    }
}

ErrorPrivate SSP_Value_Boolean::equal(bool& result, const SSP_Value& other) const {
    ssp_assertDefinedBoolean(SSP_ValueOp::Equal, other);
    switch (other.type()) {
        case SSP_Type::T_BOOLEAN:
            result = value_ == asBool(other);
            return ssp_no_error();
        case SSP_Type::T_INTEGER:
            // Here the Boolean is turned into a number, the reverse of set(). An Integer of 2
            // would be stored as true, yet true compared with 2 is 1 == 2, hence false. This
            // agrees with SSP_Value_Integer::equal(), so swapping the operands does not change the
            // answer.
            result = boolAsInt(value_) == asInt(other);
            return ssp_no_error();
        default:
            return ssp_mismatch(kBoolean, SSP_ERR_VALUE_BOOLEAN, SSP_ValueOp::Equal, other);
    }
}

ErrorPrivate SSP_Value_Boolean::less(bool& result, const SSP_Value& other) const {
    ssp_assertDefinedBoolean(SSP_ValueOp::Less, other);
    if (other.type() == SSP_Type::T_BOOLEAN)
        return ssp_refusal("SSP_Value_Boolean::less(): lt-comparison not supported",
                           SSP_ERR_VALUE_BOOLEAN, 4);
    return ssp_mismatch(kBoolean, SSP_ERR_VALUE_BOOLEAN, SSP_ValueOp::Less, other);
}

// --- language string ------------------------------------------------------

namespace {
// Returns a reference into v, with no copy, so it is valid only as long as v lives and keeps its
// value. As with the other casts, the caller checks the type code beforehand.
const QD_API_LanguageString& asLanguageString(const SSP_Value& v) {
    return static_cast<const SSP_Value_QD_API_LanguageString&>(v).value();
}
}  // namespace

ErrorPrivate SSP_Value_QD_API_LanguageString::set(const SSP_Value& other) {
    ssp_assertDefined(kLanguageString, SSP_ValueOp::Set, other);
    if (other.type() != SSP_Type::T_QD_API_LANGUAGESTRING)
        return ssp_mismatch(kLanguageString, SSP_ERR_VALUE_LANGSTRING, SSP_ValueOp::Set, other);
    value_ = asLanguageString(other);
    return ssp_no_error();
}

ErrorPrivate SSP_Value_QD_API_LanguageString::equal(bool& result, const SSP_Value& other) const {
    ssp_assertDefined(kLanguageString, SSP_ValueOp::Equal, other);
    if (other.type() != SSP_Type::T_QD_API_LANGUAGESTRING)
        return ssp_mismatch(kLanguageString, SSP_ERR_VALUE_LANGSTRING, SSP_ValueOp::Equal, other);
    result = value_ == asLanguageString(other);
    return ssp_no_error();
}

// Ordered by the language code as reported (the stored "de" reads "ge"),
// then by text.
ErrorPrivate SSP_Value_QD_API_LanguageString::less(bool& result, const SSP_Value& other) const {
    ssp_assertDefined(kLanguageString, SSP_ValueOp::Less, other);
    if (other.type() != SSP_Type::T_QD_API_LANGUAGESTRING)
        return ssp_mismatch(kLanguageString, SSP_ERR_VALUE_LANGSTRING, SSP_ValueOp::Less, other);
    const QD_API_LanguageString& that = asLanguageString(other);
    // Only the sign counts. For a value reported as "ge" against one reported as "en" the
    // comparison is positive, so less() is false whatever the texts are; going by the stored "de"
    // would reverse that.
    const int byLanguage = value_.language().compare(that.language());
    // The texts decide only between equal language codes. Equal code and equal text give 0 < 0, so
    // a value never orders before itself, as a strict ordering requires.
    result = byLanguage != 0 ? byLanguage < 0 : value_.string().compare(that.string()) < 0;
    return ssp_no_error();
}
