#include "api/ssp/cplusplus/type.h"

#include <string>

#include "api/ssp/cplusplus/dc_names.h"
#include "common/utils/qdassert.h"

namespace {
bool knownCode(int32_t code) {
    return code >= 0 && code <= SSP_Type::kLastCode;
}
}  // namespace

const RString& SSP_Type::string(int32_t code) {
    if (!knownCode(code)) {
        const std::string text =
            "SSP_Type::string(" + std::to_string(code) + "): should never get here";
        QD_FAIL(text.c_str());
    }
    // Made on the first call: the names are references to another unit's
    // constants, whose addresses only the running program knows.
    static const RString* const kTypeNames[SSP_Type::kLastCode + 1] = {
        &dc_undefined,
        &dc_string,
        &dc_integer,
        &dc_float_,
        &dc_boolean,
        &dc_QD_API_Object,
        &dc_QD_API_ObjectArray,
        &dc_QD_API_Content,
        &dc_QD_API_StringArray,
        &dc_QD_API_Error,
        &dc_QD_API_Attribute,
        &dc_QD_API_LanguageString,
        &dc_QD_DC_API_Pointer,
        &dc_QD_DC_API_ClassDefinition,
        &dc_QD_DC_API_MemberSpecArray,
        &dc_QD_DC_API_Method,
        &dc_QD_DC_API_MethodArray,
        &dc_QD_DC_API_ParamSpecArray,
    };
    return *kTypeNames[code];
}

int SSP_Type::kind(int32_t code) {
    switch (code) {
        case T_STRING:
        case T_INTEGER:
        case T_FLOAT:
        case T_BOOLEAN:
        case T_QD_API_LANGUAGESTRING:
            return K_SCALAR;
        case T_QD_DC_API_POINTER:
            return K_POINTER;
        default:
            break;
    }
    if (!knownCode(code)) {
        const std::string text =
            "SSP_Type::kind(" + std::to_string(code) + "): unknown type (no name)";
        QD_FAIL(text.c_str());
    }
    return K_OBJECT;
}
