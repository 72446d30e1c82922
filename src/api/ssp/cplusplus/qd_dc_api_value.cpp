/*
 * Wraps one typed value for the public interface and converts it to and from plain C++ types. Each
 * typed constructor creates the value class for its argument, and each get() goes through
 * readAs(), which converts the held value to the wanted class and writes the output only on
 * success. Copying duplicates the held value, while share_() wraps an existing one so that two
 * holders see the same object. The two type2type() functions translate between internal and public
 * type codes.
 */
#include "api/ssp/cplusplus/qd_dc_api_value.h"

#include "api/ssp/cplusplus/qd_dc_api_classes.h"
#include "api/ssp/cplusplus/qd_dc_api_pointer.h"
#include "api/ssp/cplusplus/ssp_error.h"
#include "api/ssp/cplusplus/value_objects.h"
#include "api/ssp/cplusplus/value_ptr.h"
#include "api/ssp/cplusplus/value_scalars.h"
#include "common/utils/qdassert.h"

// The four scalar types are mapped by name because their numbers need not agree between the two
// enums. The remaining codes are carried over by number, so both enums must keep those in step.
QD_DC_API_Type type2type(SSP_Type type) {
    switch (type.code()) {
        case SSP_Type::T_STRING:
            return QD_DC_API_T_STRING;
        case SSP_Type::T_INTEGER:
            return QD_DC_API_T_INTEGER;
        case SSP_Type::T_FLOAT:
            return QD_DC_API_T_FLOAT;
        case SSP_Type::T_BOOLEAN:
            return QD_DC_API_T_BOOLEAN;
        default:
            break;
    }
    // Guards the cast below: a code that is neither undefined nor in the object range has no
    // public counterpart with the same number.
    QD_ASSERT(type.code() == SSP_Type::T_UNDEF ||
                  (type.code() >= SSP_Type::T_QD_API_OBJECT && type.code() <= SSP_Type::kLastCode),
              "type2type(): forgot one");
    return static_cast<QD_DC_API_Type>(type.code());
}

// The inverse of the function above, with the same split; a new scalar type needs a case in both.
SSP_Type type2type(QD_DC_API_Type type) {
    switch (type) {
        case QD_DC_API_T_STRING:
            return SSP_Type::T_STRING;
        case QD_DC_API_T_INTEGER:
            return SSP_Type::T_INTEGER;
        case QD_DC_API_T_FLOAT:
            return SSP_Type::T_FLOAT;
        case QD_DC_API_T_BOOLEAN:
            return SSP_Type::T_BOOLEAN;
        default:
            break;
    }
    // The upper limit is the public enumerator QD_DC_API_T_PARAMSPECS, whereas the other direction
    // uses SSP_Type::kLastCode. A type added at the end must move both.
    QD_ASSERT(
        type == QD_DC_API_T_UNDEF || (type >= QD_DC_API_T_OBJECT && type <= QD_DC_API_T_PARAMSPECS),
        "type2type(): forgot one");
    return SSP_Type(static_cast<int32_t>(type));
}

namespace {
// Reads the held value through the assignment of the wanted type's value
// class, so a getter accepts exactly what that assignment accepts. An
// empty or undefined value has no content: the class's error, reason 1,
// quoting "undefined" (the assignment itself would stop the process).
template <class ValueClass, class Out, class Convert>
QD_API_Error readAs(const SSP_ValuePtr& held, int number, Out& out, Convert convert) {
    // The nil test must come first, since type() is called through the pointer.
    if (!held.ok() || held->type() == SSP_Type::T_UNDEF)
        return QD_API_Error::fromPrivate_(
            ssp_error(number, 1, SSP_Type::string(SSP_Type::T_UNDEF)));
    // The conversion happens in a temporary of the wanted class, so the held value keeps its own
    // type and content however often it is read.
    ValueClass local;
    ErrorPrivate result = local.set(*held);
    // On an error out keeps what the caller had in it.
    if (!result.error()) out = convert(local.value());
    return QD_API_Error::fromPrivate_(result);
}

// The common case, where the output type can be constructed directly from what the value class
// returns.
template <class ValueClass, class Out>
QD_API_Error readAs(const SSP_ValuePtr& held, int number, Out& out) {
    return readAs<ValueClass>(held, number, out, [](const auto& v) { return Out(v); });
}
}  // namespace

// A default value holds an empty string object, not nil, so its type() is QD_DC_API_T_STRING and
// not undefined.
QD_DC_API_Value::QD_DC_API_Value() : value_(new SSP_Value_String()) {}
QD_DC_API_Value::QD_DC_API_Value(int value) : value_(new SSP_Value_Integer(value)) {}
QD_DC_API_Value::QD_DC_API_Value(double value) : value_(new SSP_Value_Float(value)) {}
QD_DC_API_Value::QD_DC_API_Value(bool value) : value_(new SSP_Value_Boolean(value)) {}
// Needed next to the bool constructor: without it a string literal would convert to bool, because
// C++ prefers that built-in conversion to one through QD_API_String.
QD_DC_API_Value::QD_DC_API_Value(const char* value) : value_(new SSP_Value_String(value)) {}
QD_DC_API_Value::QD_DC_API_Value(const QD_API_String& value)
    : value_(new SSP_Value_String(value)) {}
QD_DC_API_Value::QD_DC_API_Value(const QD_API_Object& value)
    : value_(new SSP_Value_QD_API_Object(value)) {}
QD_DC_API_Value::QD_DC_API_Value(const QD_API_ObjectArray& value)
    : value_(new SSP_Value_QD_API_ObjectArray(value)) {}
QD_DC_API_Value::QD_DC_API_Value(const QD_API_Content& value)
    : value_(new SSP_Value_QD_API_Content(value)) {}
QD_DC_API_Value::QD_DC_API_Value(const QD_API_StringArray& value)
    : value_(new SSP_Value_QD_API_StringArray(value)) {}
QD_DC_API_Value::QD_DC_API_Value(const QD_API_Error& value)
    : value_(new SSP_Value_QD_API_Error(value)) {}
QD_DC_API_Value::QD_DC_API_Value(const QD_API_Attribute& value)
    : value_(new SSP_Value_QD_API_Attribute(value)) {}
QD_DC_API_Value::QD_DC_API_Value(const QD_API_LanguageString& value)
    : value_(new SSP_Value_QD_API_LanguageString(value)) {}
QD_DC_API_Value::QD_DC_API_Value(const QD_DC_API_ParamSpecs& value)
    : value_(new SSP_Value_QD_DC_API_ParamSpecs(value)) {}
QD_DC_API_Value::QD_DC_API_Value(const QD_DC_API_MemberSpecArray& value)
    : value_(new SSP_Value_QD_DC_API_MemberSpecArray(value)) {}
QD_DC_API_Value::QD_DC_API_Value(const QD_DC_API_Method& value)
    : value_(new SSP_Value_QD_DC_API_Method(value)) {}
QD_DC_API_Value::QD_DC_API_Value(const QD_DC_API_MethodArray& value)
    : value_(new SSP_Value_QD_DC_API_MethodArray(value)) {}
QD_DC_API_Value::QD_DC_API_Value(const QD_DC_API_ClassDefinition& value)
    : value_(new SSP_Value_QD_DC_API_ClassDefinition(value)) {}
// Passes on the handle inside the view, so the new value refers to the same instance.
QD_DC_API_Value::QD_DC_API_Value(const QD_DC_API_Pointer& value)
    : value_(new SSP_Value_Ptr(value.impl_())) {}

// Duplicates the held value, so changing one wrapper's value does not reach the other. Nil is
// checked because there is nothing to call copy() on, and it stays nil in the copy.
QD_DC_API_Value::QD_DC_API_Value(const QD_DC_API_Value& other)
    : value_(other.value_.ok() ? other.value_->copy() : nullptr) {}

QD_DC_API_Value& QD_DC_API_Value::operator=(const QD_DC_API_Value& other) {
    // Self-assignment is skipped, which saves a pointless duplicate and keeps the object that
    // other holders may share through share_().
    if (this != &other) value_ = other.value_.ok() ? other.value_->copy() : nullptr;
    return *this;
}

QD_DC_API_Value::~QD_DC_API_Value() = default;

// The Shared tag selects the constructor that keeps the given pointer instead of copying its
// value. Out values and list entries depend on this to stay one object.
QD_DC_API_Value QD_DC_API_Value::share_(const SSP_ValuePtr& value) {
    return QD_DC_API_Value(Shared(), value);
}

QD_DC_API_Type QD_DC_API_Value::type() const {
    // Nil is reported as undefined, so callers can test one code for both states.
    return value_.ok() ? type2type(value_->type()) : QD_DC_API_T_UNDEF;
}

// The error number passed here is used only when there is no content to read; a failed conversion
// returns the error that the value class's set() produced. The same holds for the getters below.
QD_API_Error QD_DC_API_Value::get(int& out) const {
    return readAs<SSP_Value_Integer>(value_, SSP_ERR_VALUE_INTEGER, out);
}
QD_API_Error QD_DC_API_Value::get(double& out) const {
    return readAs<SSP_Value_Float>(value_, SSP_ERR_VALUE_FLOAT, out);
}
QD_API_Error QD_DC_API_Value::get(bool& out) const {
    return readAs<SSP_Value_Boolean>(value_, SSP_ERR_VALUE_BOOLEAN, out);
}
QD_API_Error QD_DC_API_Value::get(QD_API_String& out) const {
    return readAs<SSP_Value_String>(value_, SSP_ERR_VALUE_STRING, out);
}
// Objects, contents and errors report missing content under the one number SSP_ERR_VALUE_API, so
// that number alone does not tell which type was asked for.
QD_API_Error QD_DC_API_Value::get(QD_API_Object& out) const {
    return readAs<SSP_Value_QD_API_Object>(value_, SSP_ERR_VALUE_API, out);
}
QD_API_Error QD_DC_API_Value::get(QD_API_ObjectArray& out) const {
    return readAs<SSP_Value_QD_API_ObjectArray>(value_, SSP_ERR_VALUE_OBJECTARRAY, out);
}
QD_API_Error QD_DC_API_Value::get(QD_API_Content& out) const {
    return readAs<SSP_Value_QD_API_Content>(value_, SSP_ERR_VALUE_API, out);
}
QD_API_Error QD_DC_API_Value::get(QD_API_StringArray& out) const {
    return readAs<SSP_Value_QD_API_StringArray>(value_, SSP_ERR_VALUE_STRINGARRAY, out);
}
QD_API_Error QD_DC_API_Value::get(QD_API_Error& out) const {
    return readAs<SSP_Value_QD_API_Error>(value_, SSP_ERR_VALUE_API, out);
}
QD_API_Error QD_DC_API_Value::get(QD_API_Attribute& out) const {
    return readAs<SSP_Value_QD_API_Attribute>(value_, SSP_ERR_VALUE_ATTRIBUTE, out);
}
QD_API_Error QD_DC_API_Value::get(QD_API_LanguageString& out) const {
    return readAs<SSP_Value_QD_API_LanguageString>(value_, SSP_ERR_VALUE_LANGSTRING, out);
}
QD_API_Error QD_DC_API_Value::get(QD_DC_API_ParamSpecs& out) const {
    return readAs<SSP_Value_QD_DC_API_ParamSpecs>(value_, SSP_ERR_VALUE_PARAMSPECS, out);
}
QD_API_Error QD_DC_API_Value::get(QD_DC_API_MemberSpecArray& out) const {
    return readAs<SSP_Value_QD_DC_API_MemberSpecArray>(value_, SSP_ERR_VALUE_MEMBERSPECARRAY, out);
}
QD_API_Error QD_DC_API_Value::get(QD_DC_API_Method& out) const {
    return readAs<SSP_Value_QD_DC_API_Method>(value_, SSP_ERR_VALUE_METHOD, out);
}
QD_API_Error QD_DC_API_Value::get(QD_DC_API_MethodArray& out) const {
    return readAs<SSP_Value_QD_DC_API_MethodArray>(value_, SSP_ERR_VALUE_METHODARRAY, out);
}
QD_API_Error QD_DC_API_Value::get(QD_DC_API_ClassDefinition& out) const {
    return readAs<SSP_Value_QD_DC_API_ClassDefinition>(value_, SSP_ERR_VALUE_CLASSDEF, out);
}
// Uses the form with an explicit conversion to wrap the DC_PtrPtr in a public view. The result
// refers to the same instance as the held value, not to a copy of it.
QD_API_Error QD_DC_API_Value::get(QD_DC_API_Pointer& out) const {
    return readAs<SSP_Value_Ptr>(value_, SSP_ERR_VALUE_PTR, out,
                                 [](const DC_PtrPtr& p) { return QD_DC_API_Pointer(p); });
}
