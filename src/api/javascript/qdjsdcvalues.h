#ifndef QD_API_JAVASCRIPT_QDJSDCVALUES_H
#define QD_API_JAVASCRIPT_QDJSDCVALUES_H

// Document-class values as script values, both ways, for the script classes
// of the document-class API and the JavaScript method interpreters.
//
// A typed value becomes, by its type: undefined; a number (integer or
// float); a boolean; a string (every byte, NULs included); an Array of
// strings (a string array); or a new object of the value's script class
// holding a copy (QD_API_Object, QD_API_ObjectArray, QD_API_Content,
// QD_API_Error, QD_API_Attribute, QD_API_LanguageString, QD_DC_API_Pointer,
// QD_DC_API_ClassDefinition, QD_DC_API_MemberSpecArray, QD_DC_API_Method,
// QD_DC_API_MethodArray, QD_DC_API_ParamSpecArray). Converting one value
// twice gives two distinct objects.
//
// A script value becomes a typed value by what it is: a string, a number
// (integer when the engine holds an integer, else float), a boolean, an
// Array (a string array of its elements' string forms, sorted, without
// duplicates), or an object of one of the classes above that holds a value.
// Anything else (undefined, null, a function, a plain object, a class
// prototype) has no typed form.
//
// The private typed values of the class model (SSP_ValuePtr) go through
// the same conversion as QD_DC_API_Value::share_(value).

#include <jsapi.h>

#include "api/ssp/cplusplus/qd_dc_api_parameters.h"
#include "api/ssp/cplusplus/qd_dc_api_value.h"

namespace qdjs {

// The script form of value; false (an exception pending) when the engine
// refuses to make it or the value does not hold what its type says.
[[nodiscard]] bool dcvalue2jsval(JSContext* cx, const QD_DC_API_Value& value,
                                 JS::MutableHandleValue result);

// The typed form of a script value. False when it has none (out then
// unchanged, nothing pending), or when reading an element of an Array
// failed (an exception is pending then).
[[nodiscard]] bool jsval2dcvalue(JSContext* cx, JS::HandleValue value, QD_DC_API_Value& out);

// Adds one parameter per enumerable property of obj with a string name
// (index names are passed over), in the engine's enumeration order, with the
// property's typed form; a property without one is left out, and a name
// already in the list keeps its first value. False when a property cannot
// be read or enumerated (an exception is pending then).
[[nodiscard]] bool jsobject2parameters(JSContext* cx, JS::HandleObject obj,
                                       QD_DC_API_Parameters& parameters);

// A new plain object with one property per parameter, in list order, named
// like it and holding its script form, then `length` and `count`, both the
// number of parameters, read-only and permanent (a parameter of either name
// is overwritten by the count). A parameter without value reads undefined.
// Null (an exception pending) when the engine refuses.
JSObject* parameters2jsobject(JSContext* cx, const QD_DC_API_Parameters& parameters);

}  // namespace qdjs

#endif
