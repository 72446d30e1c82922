/*
 * Assembles the parameter lists and definitions of generated methods from a class's member specs.
 * dc_memberSpecs is the main path: it starts with the instance parameter, turns each public member
 * into a parameter through dc_generatedSpec, and sorts the result. dc_builtinDefinition then wraps
 * such a list into a definition that a function can be built on.
 */
#include "api/ssp/cplusplus/generated_specs.h"

#include "api/ssp/cplusplus/dc_names.h"
#include "api/ssp/cplusplus/type.h"

SSP_ParamSpec dc_generatedSpec(const SSP_TypeSpec& type, const RString& name, int32_t necessity,
                               int32_t direction) {
    SSP_ParamSpec spec;
    spec.type(type);
    spec.name(name);
    SSP_NecessitySpec stated;
    // Marks the necessity as stated explicitly, along with its value.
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
    // One caption in whatever language is enough to suppress the English fallback.
    if (captions.count() > 0) return captions;
    SSP_CaptionSpec fallback;
    fallback.add(SSP_Caption(QDLanguage("en"), english));
    return fallback;
}

SSP_ParamSpecs dc_memberSpecs(const DC_MemberSpecArray& members, int32_t necessity,
                              int32_t direction, bool fillFromMember) {
    SSP_ParamSpecs specs;
    specs.add(dc_thisSpec());
    for (int i = 0; i < members.count(); ++i) {
        const DC_MemberSpec& member = members[i];
        if (member.access() != DC_AccessSpec::PUBLIC) continue;
        // The class name goes along with the type, so that a member of a class type keeps its
        // class in the parameter.
        SSP_ParamSpec spec = dc_generatedSpec(SSP_TypeSpec(member.type(), member.className()),
                                              member.name(), necessity, direction);
        if (fillFromMember) {
            SSP_DefaultSpec fromMember;
            fromMember.fill_member(member.name());
            spec.def(fromMember);
        }
        spec.captions(dc_captionsOr(member.captions(), member.name()));
        // Replaces the order 0 that dc_generatedSpec set; it has to be in place before the sort
        // below.
        spec.order(member.order());
        specs.add(spec);
    }
    specs.sort();
    return specs;
}

SSP_FunctionDefinitionPtr dc_builtinDefinition(const SSP_ParamSpecs& specs) {
    SSP_FunctionDefinitionPtr definition = new SSP_FunctionDefinition;
    // Name, entry function and author stay empty and set-uid stays off, as a built-in needs no
    // body text or author's connection.
    definition->setLanguage(ssp_builtinLanguage()).setParamSpecs(specs);
    return definition;
}
