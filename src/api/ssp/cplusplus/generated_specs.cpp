#include "api/ssp/cplusplus/generated_specs.h"

#include "api/ssp/cplusplus/dc_names.h"
#include "api/ssp/cplusplus/type.h"

SSP_ParamSpec dc_generatedSpec(const SSP_TypeSpec& type, const RString& name, int32_t necessity,
                               int32_t direction) {
    SSP_ParamSpec spec;
    spec.type(type);
    spec.name(name);
    SSP_NecessitySpec stated;
    stated.given = true;
    stated.necessity = necessity;
    spec.necessity(stated);
    SSP_InOutSpec inout;
    inout.direction = direction;
    spec.inout(inout);
    spec.prompt(true);
    spec.order(0);
    return spec;
}

SSP_ParamSpec dc_thisSpec() {
    return dc_generatedSpec(SSP_TypeSpec(SSP_Type::T_QD_DC_API_POINTER), dc_qd_this,
                            SSP_NecessitySpec::REQUIRED, SSP_InOutSpec::S_IN);
}

SSP_CaptionSpec dc_captionsOr(const SSP_CaptionSpec& captions, const RString& english) {
    if (captions.count() > 0) return captions;
    SSP_CaptionSpec fallback;
    fallback.add(SSP_Caption(QDLanguage("en"), english));
    return fallback;
}

SSP_FunctionDefinitionPtr dc_builtinDefinition(const SSP_ParamSpecs& specs) {
    SSP_FunctionDefinitionPtr definition = new SSP_FunctionDefinition;
    definition->setLanguage(ssp_builtinLanguage()).setParamSpecs(specs);
    return definition;
}
