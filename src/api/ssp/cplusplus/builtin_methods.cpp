/*
 * Turns the parameter rows of the built-in method tables into parameter specs, and holds steps
 * that method bodies and class constructors share. The two readers fetch the instance or class and
 * refuse a handle with nothing behind it, so a body that stops on their error can use what they
 * deliver. The commit helper is the last step of a constructor, after everything has been added to
 * the class.
 */
#include "api/ssp/cplusplus/builtin_methods.h"

#include <string>

#include "api/ssp/cplusplus/dc_ptr.h"
#include "api/ssp/cplusplus/ssp_error.h"
#include "api/ssp/cplusplus/value_objects.h"
#include "api/ssp/cplusplus/value_scalars.h"
#include "common/utils/qdassert.h"

SSP_ParamSpec dc_builtinParam(const DC_ParamRow& row) {
    // UNSET passes as REQUIRED here and is replaced below by a default-made necessity.
    const int32_t necessity = row.necessity == DC_Necessity::OPTIONAL ? SSP_NecessitySpec::OPTIONAL
                                                                      : SSP_NecessitySpec::REQUIRED;
    SSP_ParamSpec spec =
        dc_generatedSpec(SSP_TypeSpec(row.type), row.name, necessity, row.direction);
    if (row.necessity == DC_Necessity::UNSET) spec.necessity(SSP_NecessitySpec());
    if (row.captions != nullptr) spec.captions(row.captions());
    spec.order(row.order);
    // An empty list sets no enumeration at all, instead of one that allows nothing.
    if (row.values.size() != 0) {
        SSP_EnumSpec allowed{SSP_TypeSpec(SSP_Type::T_STRING)};
        for (const char* value : row.values)
            allowed.add(SSP_NamedValue(new SSP_Value_String(value), SSP_CaptionSpec()));
        spec.values(allowed);
    }
    return spec;
}

SSP_ParamSpecs dc_builtinParams(std::initializer_list<DC_ParamRow> rows) {
    SSP_ParamSpecs specs;
    for (const DC_ParamRow& row : rows) specs.add(dc_builtinParam(row));
    return specs;
}

SSP_CaptionSpec dc_englishCaption(const char* text) {
    SSP_CaptionSpec captions;
    captions.add(SSP_Caption(QDLanguage("en"), text));
    return captions;
}

ErrorPrivate dc_readThis(const SSP_Parameters& arguments, SSP_Value_Ptr& instance) {
    ErrorPrivate result = arguments.getValue(dc_qd_this, instance);
    if (result.error()) return result;
    // The handle is tested before the class definition, which is reached through it.
    if (!instance.value().ok() || !instance.value()->classdef().ok())
        return ssp_error(SSP_ERR_PARAMSPEC, 8, dc_qd_this);
    return result;
}

ErrorPrivate dc_readClass(const SSP_Parameters& arguments, DC_ClassDefinitionPtr& clasS) {
    SSP_Value_QD_DC_API_ClassDefinition value;
    ErrorPrivate result = arguments.getValue(dc_qd_class, value);
    if (result.error()) return result;
    if (!value.value().impl_().ok()) return ssp_error(SSP_ERR_PARAMSPEC, 8, dc_qd_class);
    // Assigned only after both checks, so a failed read leaves the caller's class as it was.
    clasS = value.value().impl_();
    return result;
}

void dc_commitBuiltinClass(DC_ClassDefinition& clasS, const char* constructor) {
    // The commit stands outside the assertion, so it runs whatever the macro does with its
    // condition.
    const ErrorPrivate& committed = clasS.commit();
    QD_ASSERT(!committed.error(),
              (std::string(constructor) + "(): not know how make a classdef?").c_str());
}
