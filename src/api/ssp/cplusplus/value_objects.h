/*
 * Gives a family of structured value classes one shared implementation, steered by a constant
 * SSP_RecordTraits object per class. SSP_RECORD_VALUE creates the traits and a class derived from
 * SSP_RecordValue, which in turn builds on SSP_HeldValue for storage, type code and copy(). Each
 * operation runs the undefined check first, then compares type codes, and then assigns, refuses or
 * reports a mismatch. What differs between the classes is read from the traits, so a new record
 * type normally needs one more macro line and no new method.
 */
#ifndef QD_API_SSP_CPLUSPLUS_VALUE_OBJECTS_H
#define QD_API_SSP_CPLUSPLUS_VALUE_OBJECTS_H

#include <cstdint>

#include "api/cplusplus/public/qd_api_attribute.h"
#include "api/cplusplus/public/qd_api_content.h"
#include "api/cplusplus/public/qd_api_error.h"
#include "api/cplusplus/public/qd_api_object.h"
#include "api/cplusplus/public/qd_api_objectarray.h"
#include "api/cplusplus/public/qd_api_stringarray.h"
#include "api/ssp/cplusplus/dc_api_types.h"
#include "api/ssp/cplusplus/ssp_error.h"
#include "api/ssp/cplusplus/value.h"

// The structured values: client API records and document-class API
// handles (and the instance pointer, value_ptr.h). Each is assigned only
// from its own type and cannot be compared; the classes differ in their
// error number, in which mismatches quote the other type, in the trace of a
// refused comparison, and in whether an operand of type undefined is a
// fatal assertion or refused like any other type.

enum class SSP_RefusalTrace {
    NotSupported,  // "<class>::equal(): eq-comparison not supported"
    Content,       // as NotSupported, but "<class>::less(): comparison not supported"
    Mismatch,      // the mismatch trace, naming the class's own type
};

// One constant object of this type parameterises a whole class. The code member is itself used as
// a template argument of SSP_HeldValue, so the object must be a compile-time constant.
struct SSP_RecordTraits {
    const char* className;
    int32_t code;
    int number;
    // Decides whether a failed set() quotes the other value's type name; it is false for
    // SSP_Value_QD_API_StringArray. There is no such flag for equal(), which uses the helper's
    // default and quotes.
    bool setMismatchQuote;
    // The same choice for less(), independent of the one for set(): SSP_Value_QD_API_ObjectArray
    // quotes in set() but not here.
    bool lessMismatchQuote;
    SSP_RefusalTrace refusal;
    // The macro passes six initialisers and leaves this one at true; SSP_Value_Ptr spells out
    // false.
    bool assertsDefined = true;
};

// Derived must be the concrete class itself, because set() casts the other value to it and the
// inherited copy() creates it. Traits is taken by reference, so the argument has to name an object
// with static storage duration.
template <class Derived, class Held, const SSP_RecordTraits& Traits>
class SSP_RecordValue : public SSP_HeldValue<Derived, Held, Traits.code> {
  public:
    using SSP_HeldValue<Derived, Held, Traits.code>::SSP_HeldValue;
    using SSP_HeldValue<Derived, Held, Traits.code>::value;

    // The type code is the sole guard for the static_cast below: a class that reports Traits.code
    // without being a Derived would make the cast undefined. On a mismatch the method returns
    // before value_ is touched.
    ErrorPrivate set(const SSP_Value& other) override {
        assertDefined_(SSP_ValueOp::Set, other);
        if (other.type() != Traits.code)
            return ssp_mismatch(Traits.className, Traits.number, SSP_ValueOp::Set, other,
                                Traits.setMismatchQuote);
        this->value_ = static_cast<const Derived&>(other).value();
        return ssp_no_error();
    }

    // The result parameter is unnamed because no path writes it: an operand of the same type is
    // refused, and another type is a mismatch. Callers must look at the returned error before they
    // read their flag.
    ErrorPrivate equal(bool&, const SSP_Value& other) const override {
        assertDefined_(SSP_ValueOp::Equal, other);
        if (other.type() == Traits.code) return refuse_(SSP_ValueOp::Equal);
        return ssp_mismatch(Traits.className, Traits.number, SSP_ValueOp::Equal, other);
    }

    ErrorPrivate less(bool&, const SSP_Value& other) const override {
        assertDefined_(SSP_ValueOp::Less, other);
        if (other.type() == Traits.code) return refuse_(SSP_ValueOp::Less);
        return ssp_mismatch(Traits.className, Traits.number, SSP_ValueOp::Less, other,
                            Traits.lessMismatchQuote);
    }

    // Mutable access to the held record for filling it in place. Declaring this overload would
    // hide the const value() of the base, which set() calls on the other operand, so the
    // using-declaration at the top of the class brings that one back.
    Held& value() { return this->value_; }

  private:
    // With assertsDefined false, an undefined operand passes through here and then fails the type
    // code comparison, so it ends as an ordinary mismatch.
    void assertDefined_(SSP_ValueOp op, const SSP_Value& other) const {
        if (Traits.assertsDefined) ssp_assertDefined(Traits.className, op, other);
    }

    // Builds the record for two operands of the same type. Its reasons are 4 for equal() and 5 for
    // less(), apart from the values 2 and 3 that SSP_ValueOp gives these operations in a mismatch,
    // so the reason alone tells a refused comparison from a wrong operand type.
    ErrorPrivate refuse_(SSP_ValueOp op) const {
        const bool isEqual = op == SSP_ValueOp::Equal;
        RString trace(Traits.className);
        switch (Traits.refusal) {
            case SSP_RefusalTrace::NotSupported:
                trace += isEqual ? "::equal(): eq-comparison not supported"
                                 : "::less(): lt-comparison not supported";
                break;
            case SSP_RefusalTrace::Content:
                trace += isEqual ? "::equal(): eq-comparison not supported"
                                 : "::less(): comparison not supported";
                break;
            case SSP_RefusalTrace::Mismatch:
                // Assigned rather than appended, since the mismatch trace already starts with the
                // class name that trace holds at this point.
                trace = ssp_mismatchTrace(Traits.className, op, SSP_Type::string(Traits.code));
                break;
        }
        return ssp_refusal(trace, Traits.number, isEqual ? 4 : 5);
    }
};

// The stringised Name becomes className, so traces follow the class name by themselves. The traits
// are inline so that all translation units share one object; with a separate object in each, the
// base class would be a different type from one unit to the next. The inherited constructors
// include the one from a const Held&, which copy() needs.
#define SSP_RECORD_VALUE(Name, Held, code, number, setQuote, lessQuote, refusal)     \
    inline constexpr SSP_RecordTraits k##Name##Traits{#Name,    code,      number,   \
                                                      setQuote, lessQuote, refusal}; \
    class Name final : public SSP_RecordValue<Name, Held, k##Name##Traits> {         \
      public:                                                                        \
        using SSP_RecordValue<Name, Held, k##Name##Traits>::SSP_RecordValue;         \
    };

// The two flags are the quoting for set() and then for less(). The error number does not always
// identify the class: the Object, Content and Error values share SSP_ERR_VALUE_API, and the class
// name in the trace tells them apart.
SSP_RECORD_VALUE(SSP_Value_QD_API_Object, QD_API_Object, SSP_Type::T_QD_API_OBJECT,
                 SSP_ERR_VALUE_API, true, true, SSP_RefusalTrace::NotSupported)
SSP_RECORD_VALUE(SSP_Value_QD_API_ObjectArray, QD_API_ObjectArray, SSP_Type::T_QD_API_OBJECTARRAY,
                 SSP_ERR_VALUE_OBJECTARRAY, true, false, SSP_RefusalTrace::NotSupported)
SSP_RECORD_VALUE(SSP_Value_QD_API_Content, QD_API_Content, SSP_Type::T_QD_API_CONTENT,
                 SSP_ERR_VALUE_API, true, true, SSP_RefusalTrace::Content)
SSP_RECORD_VALUE(SSP_Value_QD_API_StringArray, QD_API_StringArray, SSP_Type::T_QD_API_STRINGARRAY,
                 SSP_ERR_VALUE_STRINGARRAY, false, true, SSP_RefusalTrace::NotSupported)
SSP_RECORD_VALUE(SSP_Value_QD_API_Error, QD_API_Error, SSP_Type::T_QD_API_ERROR, SSP_ERR_VALUE_API,
                 true, true, SSP_RefusalTrace::Mismatch)
SSP_RECORD_VALUE(SSP_Value_QD_API_Attribute, QD_API_Attribute, SSP_Type::T_QD_API_ATTRIBUTE,
                 SSP_ERR_VALUE_ATTRIBUTE, true, true, SSP_RefusalTrace::Mismatch)
SSP_RECORD_VALUE(SSP_Value_QD_DC_API_ClassDefinition, QD_DC_API_ClassDefinition,
                 SSP_Type::T_QD_DC_API_CLASSDEFINITION, SSP_ERR_VALUE_CLASSDEF, true, true,
                 SSP_RefusalTrace::Mismatch)
SSP_RECORD_VALUE(SSP_Value_QD_DC_API_MemberSpecArray, QD_DC_API_MemberSpecArray,
                 SSP_Type::T_QD_DC_API_MEMBERSPECARRAY, SSP_ERR_VALUE_MEMBERSPECARRAY, true, true,
                 SSP_RefusalTrace::Mismatch)
SSP_RECORD_VALUE(SSP_Value_QD_DC_API_Method, QD_DC_API_Method, SSP_Type::T_QD_DC_API_METHOD,
                 SSP_ERR_VALUE_METHOD, true, true, SSP_RefusalTrace::Mismatch)
SSP_RECORD_VALUE(SSP_Value_QD_DC_API_MethodArray, QD_DC_API_MethodArray,
                 SSP_Type::T_QD_DC_API_METHODARRAY, SSP_ERR_VALUE_METHODARRAY, true, true,
                 SSP_RefusalTrace::Mismatch)
SSP_RECORD_VALUE(SSP_Value_QD_DC_API_ParamSpecs, QD_DC_API_ParamSpecs,
                 SSP_Type::T_QD_DC_API_PARAMSPECARRAY, SSP_ERR_VALUE_PARAMSPECS, true, true,
                 SSP_RefusalTrace::Mismatch)

#undef SSP_RECORD_VALUE

#endif
