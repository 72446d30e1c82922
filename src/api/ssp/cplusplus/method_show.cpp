#include "api/ssp/cplusplus/method_show.h"

#include "api/ssp/cplusplus/builtin_captions.h"
#include "api/ssp/cplusplus/dc_names.h"
#include "api/ssp/cplusplus/generated_specs.h"
#include "common/utils/verbose.h"

ErrorPrivate DC_Method_show::execute_(DC_API_Private&, SSP_ParametersPtr&) {
    return dc_runtimeUnavailable(dc_qd_show);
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
