#include "api/ssp/cplusplus/signature.h"

#include "api/ssp/cplusplus/classdef.h"
#include "api/ssp/cplusplus/ssp_error.h"
#include "common/utils/qdassert.h"

DC_MethodSignature::DC_MethodSignature(const DC_Method& method) {
    QD_ASSERT(method.function().ok(),
              "DC_MethodSignatur::DC_MethodSignatur(): nil function in method");
    const SSP_FunctionDefinitionPtr& definition = method.function()->definition();
    QD_ASSERT(definition.ok(),
              "DC_MethodSignature::DC_MethodSignature(): nil fundef in function in method");
    assign_(method.clasS().name(), method.name(), definition->language(), definition->paramSpecs());
}

DC_MethodSignature::DC_MethodSignature(const RString& className, const RString& methodName,
                                       const SSP_LanguageProps& language,
                                       const SSP_ParamSpecs& paramSpecs) {
    assign_(className, methodName, language, paramSpecs);
}

void DC_MethodSignature::assign_(const RString& className, const RString& methodName,
                                 const SSP_LanguageProps& language,
                                 const SSP_ParamSpecs& paramSpecs) {
    className_ = className;
    methodName_ = methodName;
    language_ = language.language();
    version_ = language.version();
    context_ = language.context();
    paramSpecs_ = paramSpecs;
}

ErrorPrivate DC_MethodSignature::match(const DC_MethodSignature& other) const {
    const struct {
        const RString& own;
        const RString& theirs;
    } fields[] = {
        {className_, other.className_},
        {methodName_, other.methodName_},
        {language_, other.language_},
        {context_, other.context_},
    };
    for (int i = 0; i < 4; ++i) {
        if (!(fields[i].own == fields[i].theirs))
            return ssp_error(SSP_ERR_SIGNATURE, i + 1, fields[i].own, fields[i].theirs);
    }
    return paramSpecs_.match(other.paramSpecs_).impl_();
}
