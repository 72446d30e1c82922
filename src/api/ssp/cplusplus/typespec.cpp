#include "api/ssp/cplusplus/typespec.h"

#include "api/ssp/cplusplus/ssp_error.h"
#include "api/ssp/cplusplus/value_objects.h"
#include "api/ssp/cplusplus/value_ptr.h"
#include "api/ssp/cplusplus/value_scalars.h"
#include "common/utils/qdassert.h"

namespace {
// The reason of a type mismatch, by the own type's code: 2..11 for the
// client API types 1..10, 21 for the language string, and the code itself
// for the document-class types 12..17.
int mismatchReason(int32_t ownCode) {
    if (ownCode == SSP_Type::T_QD_API_LANGUAGESTRING) return 21;
    return ownCode < SSP_Type::T_QD_API_LANGUAGESTRING ? ownCode + 1 : ownCode;
}
}  // namespace

ErrorPrivate SSP_TypeSpec::match_(const SSP_TypeSpec& own, const SSP_TypeSpec& other) {
    const int32_t ownCode = own.type_;
    QD_ASSERT(ownCode != SSP_Type::T_UNDEF,
              "(SSP_TypeSpec::)_match(): UNDEF is not a valid type here");
    if (ownCode > SSP_Type::kLastCode || ownCode == other.type_) return ssp_no_error();
    return ssp_error(SSP_ERR_TYPESPEC, mismatchReason(ownCode));
}

ErrorPrivate SSP_TypeSpec::match(const SSP_TypeSpec& own, const SSP_TypeSpec& other) {
    ErrorPrivate result = match_(own, other);
    if (result.error()) return result;
    if (!(own.className_ == other.className_)) result.add(ssp_error(SSP_ERR_TYPESPEC, 18));
    return result;
}

ErrorPrivate SSP_TypeSpec::validate() const {
    if (className_.length() == 0 || type_ == SSP_Type::T_QD_DC_API_POINTER) return ssp_no_error();
    return ssp_error(SSP_ERR_TYPESPEC, 19, SSP_Type::string(type_), className_);
}

SSP_ValuePtr SSP_TypeSpec::value() const {
    switch (type_) {
        case SSP_Type::T_UNDEF:
            QD_FAIL("SSP_TypeSpec::value(): cannot create a value of undefined type");
        case SSP_Type::T_STRING:
            return new SSP_Value_String();
        case SSP_Type::T_INTEGER:
            return new SSP_Value_Integer();
        case SSP_Type::T_FLOAT:
            return new SSP_Value_Float();
        case SSP_Type::T_BOOLEAN:
            return new SSP_Value_Boolean();
        case SSP_Type::T_QD_API_OBJECT:
            return new SSP_Value_QD_API_Object();
        case SSP_Type::T_QD_API_OBJECTARRAY:
            return new SSP_Value_QD_API_ObjectArray();
        case SSP_Type::T_QD_API_CONTENT:
            return new SSP_Value_QD_API_Content();
        case SSP_Type::T_QD_API_STRINGARRAY:
            return new SSP_Value_QD_API_StringArray();
        case SSP_Type::T_QD_API_ERROR:
            return new SSP_Value_QD_API_Error();
        case SSP_Type::T_QD_API_ATTRIBUTE:
            return new SSP_Value_QD_API_Attribute();
        case SSP_Type::T_QD_API_LANGUAGESTRING:
            return new SSP_Value_QD_API_LanguageString();
        case SSP_Type::T_QD_DC_API_POINTER:
            return new SSP_Value_Ptr();
        case SSP_Type::T_QD_DC_API_CLASSDEFINITION:
            return new SSP_Value_QD_DC_API_ClassDefinition();
        case SSP_Type::T_QD_DC_API_MEMBERSPECARRAY:
            return new SSP_Value_QD_DC_API_MemberSpecArray();
        case SSP_Type::T_QD_DC_API_METHOD:
            return new SSP_Value_QD_DC_API_Method();
        case SSP_Type::T_QD_DC_API_METHODARRAY:
            return new SSP_Value_QD_DC_API_MethodArray();
        case SSP_Type::T_QD_DC_API_PARAMSPECARRAY:
            return new SSP_Value_QD_DC_API_ParamSpecs();
        default:
            QD_FAIL("SSP_TypeSpec::value(): should not get here");
    }
}
