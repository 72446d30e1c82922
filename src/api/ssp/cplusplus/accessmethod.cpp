#include "api/ssp/cplusplus/accessmethod.h"

#include "api/ssp/cplusplus/accessfunction.h"
#include "api/ssp/cplusplus/dc_names.h"
#include "api/ssp/cplusplus/generated_specs.h"
#include "api/ssp/cplusplus/value_scalars.h"
#include "common/utils/qdassert.h"
#include "common/utils/verbose.h"

namespace {

void addValidated(SSP_ParamSpecs& specs, SSP_ParamSpec spec, const char* failure) {
    QD_ASSERT(!spec.validate().error(), failure);
    specs.add(spec);
}

}  // namespace

ErrorPrivate make_access_methods(const DC_MemberSpec& member, DC_MethodPtr& get,
                                 DC_MethodPtr& set) {
    SSP_ParamSpecs getSpecs;
    SSP_ParamSpecs setSpecs;

    const SSP_ParamSpec self = dc_thisSpec();
    addValidated(getSpecs, self, "make_access_methods(): bad \"qd_this\" parameter");
    addValidated(setSpecs, self, "make_access_methods(): bad \"qd_this\" parameter");

    SSP_EnumSpec onlyThisMember{SSP_TypeSpec(SSP_Type::T_STRING)};
    onlyThisMember.add(SSP_NamedValue(new SSP_Value_String(member.name()), SSP_CaptionSpec()));
    SSP_ParamSpec name = dc_generatedSpec(SSP_TypeSpec(SSP_Type::T_STRING), dc_name,
                                          SSP_NecessitySpec::REQUIRED, SSP_InOutSpec::S_IN);
    name.values(onlyThisMember);
    addValidated(getSpecs, name, "make_access_methods(): bad \"name\" parameter");
    addValidated(setSpecs, name, "make_access_methods(): bad \"name\" parameter");

    const SSP_TypeSpec memberType(member.type(), member.className());
    addValidated(
        getSpecs,
        dc_generatedSpec(memberType, dc_value, SSP_NecessitySpec::REQUIRED, SSP_InOutSpec::S_OUT),
        "make_access_methods(): bad \"value\" parameter for get() access method");

    SSP_ParamSpec setValue =
        dc_generatedSpec(memberType, dc_value, SSP_NecessitySpec::OPTIONAL, SSP_InOutSpec::S_IN);
    if (member.values().count() > 0) setValue.values(member.values());
    if (member.range().hasBound()) setValue.range(member.range());
    addValidated(setSpecs, setValue,
                 "make_access_methods(): bad \"value\" parameter for set() access method");

    get = new DC_Method(dc_qd_get, member.access(),
                        new DC_AccessFunction_Get(dc_builtinDefinition(getSpecs)),
                        SSP_CaptionSpec(), false);
    set = new DC_Method(dc_qd_set, member.access(),
                        new DC_AccessFunction_Set(dc_builtinDefinition(setSpecs)),
                        SSP_CaptionSpec(), false);
    return ErrorPrivate();
}

int match_access_method(const DC_MethodPtr& method, const DC_MemberSpec& member) {
    QD_ASSERT(method.ok(), "match_access_method(): nil method");
    QD_ASSERT(method->function()->definition().ok(),
              "match_access_method(): method with nil fundef");
    int candidate;
    if (method->name() == dc_qd_get) {
        candidate = 1;
    } else if (method->name() == dc_qd_set) {
        candidate = 2;
    } else {
        return 0;
    }
    const SSP_ParamSpecs& specs = method->function()->definition()->paramSpecs();
    const RString* const needed[] = {&dc_qd_this, &dc_name, &dc_value};
    SSP_ParamSpec name;
    for (const RString* parameter : needed) {
        SSP_ParamSpec found;
        if (!specs.get(*parameter, found)) {
            QD_VERBOSE_LINE(
                "match_access_method(): method with name \"%s\" but no \"%s\" parameter",
                method->name().c_str(), parameter->c_str());
            return 0;
        }
        if (parameter == &dc_name) name = found;
    }
    if (name.values().count() == 0) {
        QD_VERBOSE_LINE("match_access_method(): method with name \"%s\" accepts all \"%s\" values",
                        method->name().c_str(), dc_name.c_str());
        return candidate;
    }
    // An enumeration whose values cannot be compared with a string (one of
    // integers, say) admits no member name: the comparison error counts as
    // "not admitted" and is shown under the verbose switch.
    bool admitted = false;
    const ErrorPrivate compared = name.values().element(SSP_Value_String(member.name()), admitted);
    if (compared.error()) {
        QD_VERBOSE_LINE(
            "match_access_method(): method with name \"%s\": \"%s\" values cannot be "
            "compared with a member name",
            method->name().c_str(), dc_name.c_str());
        return 0;
    }
    if (!admitted) return 0;
    QD_VERBOSE_LINE("match_access_method(): method with name \"%s\" accepts \"%s=%s",
                    method->name().c_str(), dc_name.c_str(), member.name().c_str());
    return candidate;
}
