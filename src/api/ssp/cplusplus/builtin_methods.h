#ifndef QD_API_SSP_CPLUSPLUS_BUILTIN_METHODS_H
#define QD_API_SSP_CPLUSPLUS_BUILTIN_METHODS_H

#include <cstdint>
#include <initializer_list>
#include <utility>

#include "api/ssp/cplusplus/builtin_captions.h"
#include "api/ssp/cplusplus/captionspec.h"
#include "api/ssp/cplusplus/classdef.h"
#include "api/ssp/cplusplus/dc_names.h"
#include "api/ssp/cplusplus/function.h"
#include "api/ssp/cplusplus/generated_specs.h"
#include "api/ssp/cplusplus/memberspec.h"
#include "api/ssp/cplusplus/method.h"
#include "api/ssp/cplusplus/paramspec.h"
#include "api/ssp/cplusplus/paramspecs.h"
#include "api/ssp/cplusplus/value_ptr.h"

// The builder of the methods that the built-in classes define in code: one
// row per parameter, as the method tables of those classes are written.

// How a row states the necessity. UNSET leaves the necessity as a
// parameter spec starts (required, not stated); the result parameters of
// the user-interface methods are written that way.
enum class DC_Necessity { REQUIRED, OPTIONAL, UNSET };

// One parameter. A row owns nothing, so the shared rows below are made by
// the compiler: no static constructor, nothing registered or run at exit.
struct DC_ParamRow {
    const char* name;
    int32_t type;
    int32_t direction;
    DC_Necessity necessity;
    // Extras of the constructor parameters: a copy of a standard caption
    // list, an order value and the allowed strings. The row refers to the
    // list of allowed strings, which must outlive its use.
    const SSP_CaptionSpec& (*captions)() = nullptr;
    int32_t order = 0;
    std::initializer_list<const char*> values = {};
};

// Type spec without class name, no default or range, prompt on; the
// row's captions, order and values where it has them.
SSP_ParamSpec dc_builtinParam(const DC_ParamRow& row);
SSP_ParamSpecs dc_builtinParams(std::initializer_list<DC_ParamRow> rows);
// One English caption.
SSP_CaptionSpec dc_englishCaption(const char* text);

// Reads "qd_this" / "qd_class" of a built-in method. The read's own error
// comes back unchanged. A handle that holds no instance or class, which a
// script can pass, is refused as a missing parameter (50016/8 quoting the
// parameter's name): nothing is ever read through it.
ErrorPrivate dc_readThis(const SSP_Parameters& arguments, SSP_Value_Ptr& instance);
ErrorPrivate dc_readClass(const SSP_Parameters& arguments, DC_ClassDefinitionPtr& clasS);

// A public method of language "builtin" running a new Function made over a
// new definition of the specs; Function's constructor takes the definition
// and then the extra arguments.
template <class Function, class... Extra>
DC_MethodPtr dc_builtinMethod(const RString& name, const SSP_ParamSpecs& specs,
                              const SSP_CaptionSpec& captions, bool isDefault, Extra&&... extra) {
    return new DC_Method(name, DC_AccessSpec::PUBLIC,
                         new Function(dc_builtinDefinition(specs), std::forward<Extra>(extra)...),
                         captions, isDefault);
}

template <class Function>
DC_MethodPtr dc_builtinMethod(const RString& name, std::initializer_list<DC_ParamRow> rows) {
    return dc_builtinMethod<Function>(name, dc_builtinParams(rows), SSP_CaptionSpec(), false);
}

// Shorthands for the rows of the tables.
namespace dc_row {
constexpr int32_t IN = SSP_InOutSpec::S_IN;
constexpr int32_t OUT = SSP_InOutSpec::S_OUT;
constexpr int32_t INOUT = SSP_InOutSpec::S_INOUT;
constexpr DC_Necessity REQ = DC_Necessity::REQUIRED;
constexpr DC_Necessity OPT = DC_Necessity::OPTIONAL;
constexpr DC_Necessity UNSET = DC_Necessity::UNSET;

constexpr int32_t kThis = SSP_Type::T_QD_DC_API_POINTER;
constexpr int32_t kClass = SSP_Type::T_QD_DC_API_CLASSDEFINITION;
constexpr int32_t kObject = SSP_Type::T_QD_API_OBJECT;
constexpr int32_t kObjects = SSP_Type::T_QD_API_OBJECTARRAY;
constexpr int32_t kContent = SSP_Type::T_QD_API_CONTENT;
constexpr int32_t kStrings = SSP_Type::T_QD_API_STRINGARRAY;
constexpr int32_t kError = SSP_Type::T_QD_API_ERROR;
constexpr int32_t kString = SSP_Type::T_STRING;
constexpr int32_t kInteger = SSP_Type::T_INTEGER;
constexpr int32_t kTitle = SSP_Type::T_QD_API_LANGUAGESTRING;
constexpr int32_t kMethod = SSP_Type::T_QD_DC_API_METHOD;
constexpr int32_t kMethods = SSP_Type::T_QD_DC_API_METHODARRAY;
constexpr int32_t kMembers = SSP_Type::T_QD_DC_API_MEMBERSPECARRAY;

// The rows most methods share.
inline constexpr DC_ParamRow kThisIn{"qd_this", kThis, IN, REQ};
inline constexpr DC_ParamRow kClassIn{"qd_class", kClass, IN, REQ};
inline constexpr DC_ParamRow kErrorOut{"error", kError, OUT, REQ};
inline constexpr DC_ParamRow kMode{"mode", kInteger, IN, OPT};
inline constexpr DC_ParamRow kVersionOpt{"version", kString, IN, OPT};
inline constexpr DC_ParamRow kParametersOpt{"parameters", kObject, IN, OPT};

// The rows the constructors of the built-in classes share.
inline constexpr DC_ParamRow kThisInOut{"qd_this", kThis, INOUT, REQ};
inline constexpr DC_ParamRow kObjectIn{"object", kObject, IN, REQ};
inline constexpr DC_ParamRow kRequiredAttributes{"qd_requiredattributes", kObject, IN, REQ};
inline constexpr DC_ParamRow kParentIn{"parentidentifier",         kString, IN, REQ,
                                       DC_CAPTION_INTO_COLLECTION, 1000};
inline constexpr DC_ParamRow kTitleIn{"Title", kTitle, IN, OPT, DC_CAPTION_TITLE, -1};
}  // namespace dc_row

// Commits a built-in class from its constructor; a built-in class the
// model refuses is a broken program: "<constructor>(): not know how make a
// classdef?".
void dc_commitBuiltinClass(DC_ClassDefinition& clasS, const char* constructor);

// A method "qd_api_<operation>" of a built-in class.
template <class Function>
DC_MethodPtr dc_apiMethod(const char* operation, std::initializer_list<DC_ParamRow> rows) {
    return dc_builtinMethod<Function>(dc_qd_api_ + operation, rows);
}

#endif
