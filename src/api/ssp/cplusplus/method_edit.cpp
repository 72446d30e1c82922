#include "api/ssp/cplusplus/method_edit.h"

#include "api/ssp/cplusplus/builtin_captions.h"
#include "api/ssp/cplusplus/dc_names.h"
#include "api/ssp/cplusplus/generated_specs.h"
#include "api/ssp/cplusplus/ssp_error.h"
#include "api/ssp/cplusplus/value_ptr.h"
#include "api/ssp/cplusplus/value_scalars.h"
#include "common/utils/verbose.h"

ErrorPrivate dc_instanceMembers(const SSP_Parameters& arguments, SSP_Value_Ptr& instance,
                                DC_MemberSpecArray& members) {
    ErrorPrivate result = arguments.getValue(dc_qd_this, instance);
    if (result.error()) return result;
    const DC_PtrPtr& pointer = instance.value();
    if (!pointer.ok() || !pointer->classdef().ok()) return ssp_error(70015, 27, dc_qd_this);
    QD_TRACE("DEB_DC_METH_EDIT", "instance of " << pointer->classdef()->name().c_str());
    pointer->classdef()->publicMembers(members, true);
    return result;
}

// Each public member, own ones first, set with the instance's "qd_set" from
// the argument of its name; a missing argument ends the run (the members
// before it are set).
ErrorPrivate DC_Method_edit::execute_(DC_API_Private& context, SSP_ParametersPtr& arguments) {
    QD_TRACE("DEB_DC_METH_EDIT", "DC_Method_edit::execute_()");
    SSP_Value_Ptr instance;
    DC_MemberSpecArray members;
    ErrorPrivate result = dc_instanceMembers(*arguments, instance, members);
    if (result.error()) return result;
    DC_MethodPtr scratch;
    for (int i = 0; i < members.count(); ++i) {
        if (members[i].access() != DC_AccessSpec::PUBLIC) continue;
        const RString& name = members[i].name();
        QD_TRACE("DEB_DC_METH_EDIT", "DC_Method_edit::execute_(): member " << name.c_str());
        SSP_Variable given;
        result.add(arguments->get(name, given));
        if (result.error()) return result;
        SSP_ParametersPtr setter = new SSP_Parameters;
        setter->insert(SSP_Variable(dc_name, new SSP_Value_String(name)));
        setter->insert(SSP_Variable(dc_value, given.value()));
        result.add(
            context.call(RString(), instance, dc_qd_set, setter, SSP_LanguageProps(), scratch));
        if (result.error()) return result;
    }
    return result;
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
