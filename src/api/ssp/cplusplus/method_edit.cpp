#include "api/ssp/cplusplus/method_edit.h"

#include "api/ssp/cplusplus/builtin_captions.h"
#include "api/ssp/cplusplus/dc_names.h"
#include "api/ssp/cplusplus/generated_specs.h"
#include "common/utils/verbose.h"

ErrorPrivate DC_Method_edit::execute_(DC_API_Private&, SSP_ParametersPtr&) {
    return dc_runtimeUnavailable(dc_qd_edit);
}

const SSP_CaptionSpec& dc_editCaptions() {
    return DC_CAPTION_EDIT_MEMBERS();
}

// Each member becomes an optional in parameter prefilled from the member
// itself, so that a form built from the specs shows the current values.
DC_MethodPtr make_edit(const DC_MemberSpecArray& publicMembers) {
    QD_TRACE("DEB_DC_METH_EDIT", "make_edit()");
    SSP_ParamSpecs specs;
    specs.add(dc_thisSpec());
    for (int i = 0; i < publicMembers.count(); ++i) {
        const DC_MemberSpec& member = publicMembers[i];
        if (member.access() != DC_AccessSpec::PUBLIC) continue;
        QD_TRACE("DEB_DC_METH_EDIT", "make_edit(): member " << member.name().c_str());
        SSP_ParamSpec spec =
            dc_generatedSpec(SSP_TypeSpec(member.type(), member.className()), member.name(),
                             SSP_NecessitySpec::OPTIONAL, SSP_InOutSpec::S_IN);
        SSP_DefaultSpec fromMember;
        fromMember.fill_member(member.name());
        spec.def(fromMember);
        spec.captions(dc_captionsOr(member.captions(), member.name()));
        spec.order(member.order());
        specs.add(spec);
    }
    specs.sort();
    return new DC_Method(dc_qd_edit, DC_AccessSpec::PUBLIC,
                         new DC_Method_edit(dc_builtinDefinition(specs)), dc_editCaptions(), false);
}
