#include "api/ssp/cplusplus/method_show.h"

#include "api/ssp/cplusplus/builtin_captions.h"
#include "api/ssp/cplusplus/dc_names.h"
#include "api/ssp/cplusplus/generated_specs.h"
#include "api/ssp/cplusplus/method_edit.h"
#include "api/ssp/cplusplus/value_ptr.h"
#include "api/ssp/cplusplus/value_scalars.h"
#include "common/utils/verbose.h"

// Each public member, own ones first, read with the instance's "qd_get"
// into the out parameter of its name.
ErrorPrivate DC_Method_show::execute_(DC_API_Private& context, SSP_ParametersPtr& arguments) {
    QD_TRACE("DEB_DC_METH_SHOW", "DC_Method_show::execute_()");
    SSP_Value_Ptr instance;
    DC_MemberSpecArray members;
    ErrorPrivate result = dc_instanceMembers(*arguments, instance, members);
    if (result.error()) return result;
    DC_MethodPtr scratch;
    for (int i = 0; i < members.count(); ++i) {
        if (members[i].access() != DC_AccessSpec::PUBLIC) continue;
        const RString& name = members[i].name();
        QD_TRACE("DEB_DC_METH_SHOW", "DC_Method_show::execute_(): member " << name.c_str());
        SSP_ParametersPtr getter = new SSP_Parameters;
        getter->insert(SSP_Variable(dc_name, new SSP_Value_String(name)));
        result.add(
            context.call(RString(), instance, dc_qd_get, getter, SSP_LanguageProps(), scratch));
        if (result.error()) return result;
        SSP_Variable got;
        result.add(getter->get(dc_value, got));
        if (result.error()) return result;
        if (!got.value().ok()) continue;
        result.add(arguments->setValue(name, *got.value()));
        if (result.error()) return result;
    }
    return result;
}

const SSP_CaptionSpec& dc_showCaptions() {
    return DC_CAPTION_SHOW_MEMBERS();
}

DC_MethodPtr make_show(const DC_MemberSpecArray& publicMembers) {
    QD_TRACE("DEB_DC_METH_SHOW", "make_show()");
    SSP_ParamSpecs specs;
    specs.add(dc_thisSpec());
    for (int i = 0; i < publicMembers.count(); ++i) {
        const DC_MemberSpec& member = publicMembers[i];
        if (member.access() != DC_AccessSpec::PUBLIC) continue;
        QD_TRACE("DEB_DC_METH_SHOW", "make_show(): member " << member.name().c_str());
        SSP_ParamSpec spec =
            dc_generatedSpec(SSP_TypeSpec(member.type(), member.className()), member.name(),
                             SSP_NecessitySpec::REQUIRED, SSP_InOutSpec::S_OUT);
        spec.captions(dc_captionsOr(member.captions(), member.name()));
        spec.order(member.order());
        specs.add(spec);
    }
    specs.sort();
    return new DC_Method(dc_qd_show, DC_AccessSpec::PUBLIC,
                         new DC_Method_show(dc_builtinDefinition(specs)), dc_showCaptions(), false);
}
