/*
 * Writes arguments back into the public members of an instance. make_edit() builds the method with
 * one optional parameter per member; when it runs, execute_() hands a step to
 * dc_eachPublicMember(), which finds the instance and its members and calls the step for one after
 * the other until one fails. The step turns one argument into a call of the instance's dc_qd_set.
 */
#include "api/ssp/cplusplus/method_edit.h"

#include "api/ssp/cplusplus/builtin_captions.h"
#include "api/ssp/cplusplus/builtin_methods.h"
#include "api/ssp/cplusplus/dc_names.h"
#include "api/ssp/cplusplus/generated_specs.h"
#include "api/ssp/cplusplus/ssp_error.h"
#include "api/ssp/cplusplus/value_ptr.h"
#include "api/ssp/cplusplus/value_scalars.h"
#include "common/utils/verbose.h"

namespace {

// The instance in "qd_this" and its class's public members, own ones first.
ErrorPrivate instanceMembers(const SSP_Parameters& arguments, const char* traceCategory,
                             SSP_Value_Ptr& instance, DC_MemberSpecArray& members) {
    ErrorPrivate result = arguments.getValue(dc_qd_this, instance);
    if (result.error()) return result;
    const DC_PtrPtr& pointer = instance.value();
    // Both tests are needed before the class is used below: the value may hold no pointer, and an
    // instance may have no class.
    if (!pointer.ok() || !pointer->classdef().ok()) return ssp_error(70015, 27, dc_qd_this);
    QD_TRACE(traceCategory, "instance of " << pointer->classdef()->name().c_str());
    pointer->classdef()->publicMembers(members, true);
    return result;
}

}  // namespace

ErrorPrivate dc_eachPublicMember(const SSP_Parameters& arguments, const char* traceCategory,
                                 const DC_MemberStep& step) {
    SSP_Value_Ptr instance;
    DC_MemberSpecArray members;
    ErrorPrivate result = instanceMembers(arguments, traceCategory, instance, members);
    // The error test stands in the loop condition, so a failed instanceMembers() also skips the
    // loop and its error is returned as it is.
    for (int i = 0; i < members.count() && !result.error(); ++i) {
        if (members[i].access() != DC_AccessSpec::PUBLIC) continue;
        QD_TRACE(traceCategory, "member " << members[i].name().c_str());
        result.add(step(instance, members[i].name()));
    }
    return result;
}

// Each public member, own ones first, set with the instance's "qd_set" from
// the argument of its name; a missing argument ends the run (the members
// before it are set).
ErrorPrivate DC_Method_edit::execute_(DC_API_Private& context, SSP_ParametersPtr& arguments) {
    QD_TRACE("DEB_DC_METH_EDIT", "DC_Method_edit::execute_()");
    DC_MethodPtr scratch;
    return dc_eachPublicMember(
        *arguments, "DEB_DC_METH_EDIT", [&](const SSP_Value_Ptr& instance, const RString& name) {
            SSP_Variable given;
            ErrorPrivate result = arguments->get(name, given);
            if (result.error()) return result;
            // A new parameter list per member, so name and value of the previous one are not
            // carried along.
            SSP_ParametersPtr setter = new SSP_Parameters;
            setter->insert(SSP_Variable(dc_name, new SSP_Value_String(name)));
            setter->insert(SSP_Variable(dc_value, given.value()));
            // The new value goes through the set method, not straight into the member; scratch
            // only fills the call's last parameter and is not read here.
            result.add(
                context.call(RString(), instance, dc_qd_set, setter, SSP_LanguageProps(), scratch));
            return result;
        });
}

// Each member becomes an optional in parameter prefilled from the member.
DC_MethodPtr make_edit(const DC_MemberSpecArray& publicMembers) {
    const SSP_ParamSpecs specs =
        dc_memberSpecs(publicMembers, SSP_NecessitySpec::OPTIONAL, SSP_InOutSpec::S_IN, true);
    return dc_builtinMethod<DC_Method_edit>(dc_qd_edit, specs, DC_CAPTION_EDIT_MEMBERS(), false);
}
