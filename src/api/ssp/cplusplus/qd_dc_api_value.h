#ifndef QD_API_SSP_CPLUSPLUS_QD_DC_API_VALUE_H
#define QD_API_SSP_CPLUSPLUS_QD_DC_API_VALUE_H

#include "api/cplusplus/public/qd_api_attribute.h"
#include "api/cplusplus/public/qd_api_content.h"
#include "api/cplusplus/public/qd_api_error.h"
#include "api/cplusplus/public/qd_api_languagestring.h"
#include "api/cplusplus/public/qd_api_object.h"
#include "api/cplusplus/public/qd_api_objectarray.h"
#include "api/cplusplus/public/qd_api_string.h"
#include "api/cplusplus/public/qd_api_stringarray.h"
#include "api/ssp/cplusplus/type.h"
#include "api/ssp/cplusplus/value.h"

class QD_DC_API_ClassDefinition;
class QD_DC_API_MemberSpecArray;
class QD_DC_API_Method;
class QD_DC_API_MethodArray;
class QD_DC_API_ParamSpecs;
class QD_DC_API_Pointer;

// The public value types. The three numeric scalars come first and the
// string fourth, unlike SSP_Type (string 1, integer 2, float 3, boolean 4);
// 0 and 5..17 are the same in both. The type is int: a code from outside
// may be any number, and the conversions refuse those off the table.
enum QD_DC_API_Type : int {
    QD_DC_API_T_UNDEF = 0,
    QD_DC_API_T_INTEGER = 1,
    QD_DC_API_T_FLOAT = 2,
    QD_DC_API_T_BOOLEAN = 3,
    QD_DC_API_T_STRING = 4,
    QD_DC_API_T_OBJECT = 5,
    QD_DC_API_T_OBJECTARRAY = 6,
    QD_DC_API_T_CONTENT = 7,
    QD_DC_API_T_STRINGARRAY = 8,
    QD_DC_API_T_ERROR = 9,
    QD_DC_API_T_ATTRIBUTE = 10,
    QD_DC_API_T_LANGUAGESTRING = 11,
    QD_DC_API_T_POINTER = 12,
    QD_DC_API_T_CLASSDEFINITION = 13,
    QD_DC_API_T_MEMBERSPECARRAY = 14,
    QD_DC_API_T_METHOD = 15,
    QD_DC_API_T_METHODARRAY = 16,
    QD_DC_API_T_PARAMSPECS = 17,
};

// Between the internal and the public type codes, both ways; a code outside
// 0..17 is a fatal assertion ("type2type(): forgot one").
QD_DC_API_Type type2type(SSP_Type type);
SSP_Type type2type(QD_DC_API_Type type);

// One typed value as callers and script classes see it. Made from a number,
// a truth value, a text, a client API value or a public handle; read back
// with the getter of the wanted type, which accepts exactly what that
// type's assignment accepts (an integer reads as a float or a boolean, a
// boolean as an integer) and otherwise answers the assignment's error,
// leaving its argument as it was.
//
// Copies are independent values. A value taken out of a parameter list, or
// inserted into one, shares the list's value instead.
class QD_DC_API_Value {
  public:
    // A string value with the empty text.
    QD_DC_API_Value();
    QD_DC_API_Value(int value);
    QD_DC_API_Value(double value);
    QD_DC_API_Value(bool value);
    // A null pointer gives the empty text.
    QD_DC_API_Value(const char* value);
    QD_DC_API_Value(const QD_API_String& value);
    QD_DC_API_Value(const QD_API_Object& value);
    QD_DC_API_Value(const QD_API_ObjectArray& value);
    QD_DC_API_Value(const QD_API_Content& value);
    QD_DC_API_Value(const QD_API_StringArray& value);
    QD_DC_API_Value(const QD_API_Error& value);
    QD_DC_API_Value(const QD_API_Attribute& value);
    QD_DC_API_Value(const QD_API_LanguageString& value);
    QD_DC_API_Value(const QD_DC_API_ParamSpecs& value);
    QD_DC_API_Value(const QD_DC_API_MemberSpecArray& value);
    QD_DC_API_Value(const QD_DC_API_Method& value);
    QD_DC_API_Value(const QD_DC_API_MethodArray& value);
    QD_DC_API_Value(const QD_DC_API_ClassDefinition& value);
    // Refers to the same instance as the pointer (none for an empty one).
    QD_DC_API_Value(const QD_DC_API_Pointer& value);

    QD_DC_API_Value(const QD_DC_API_Value& other);
    QD_DC_API_Value& operator=(const QD_DC_API_Value& other);
    ~QD_DC_API_Value();

    // QD_DC_API_T_UNDEF also for an empty value (one left by a failed
    // look-up in a parameter list).
    QD_DC_API_Type type() const;

    // An empty or undefined value has no content: each getter then answers
    // its type's error with reason 1 quoting "undefined".
    QD_API_Error get(int& out) const;
    QD_API_Error get(double& out) const;
    QD_API_Error get(bool& out) const;
    QD_API_Error get(QD_API_String& out) const;
    QD_API_Error get(QD_API_Object& out) const;
    QD_API_Error get(QD_API_ObjectArray& out) const;
    QD_API_Error get(QD_API_Content& out) const;
    QD_API_Error get(QD_API_StringArray& out) const;
    QD_API_Error get(QD_API_Error& out) const;
    QD_API_Error get(QD_API_Attribute& out) const;
    QD_API_Error get(QD_API_LanguageString& out) const;
    QD_API_Error get(QD_DC_API_ParamSpecs& out) const;
    QD_API_Error get(QD_DC_API_MemberSpecArray& out) const;
    QD_API_Error get(QD_DC_API_Method& out) const;
    QD_API_Error get(QD_DC_API_MethodArray& out) const;
    QD_API_Error get(QD_DC_API_ClassDefinition& out) const;
    QD_API_Error get(QD_DC_API_Pointer& out) const;

    // For the document-class layer: a handle on a value it holds (shared,
    // not copied; nil makes an empty value), rebinding a handle to such a
    // value, and the value held.
    static QD_DC_API_Value share_(const SSP_ValuePtr& value);
    void bind_(const SSP_ValuePtr& value) { value_ = value; }
    const SSP_ValuePtr& impl_() const { return value_; }

  private:
    struct Shared {};
    QD_DC_API_Value(Shared, const SSP_ValuePtr& value) : value_(value) {}

    SSP_ValuePtr value_;
};

#endif
