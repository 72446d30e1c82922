#include "api/ssp/cplusplus/method_show.h"

#include "api/ssp/cplusplus/builtin_captions.h"
#include "api/ssp/cplusplus/builtin_methods.h"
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
    DC_MethodPtr scratch;
    return dc_eachPublicMember(
        *arguments, "DEB_DC_METH_SHOW", [&](const SSP_Value_Ptr& instance, const RString& name) {
            SSP_ParametersPtr getter = new SSP_Parameters;
            getter->insert(SSP_Variable(dc_name, new SSP_Value_String(name)));
            ErrorPrivate result =
                context.call(RString(), instance, dc_qd_get, getter, SSP_LanguageProps(), scratch);
            if (result.error()) return result;
            SSP_Variable got;
            result.add(getter->get(dc_value, got));
            if (result.error() || !got.value().ok()) return result;
            result.add(arguments->setValue(name, *got.value()));
            return result;
        });
}

DC_MethodPtr make_show(const DC_MemberSpecArray& publicMembers) {
    const SSP_ParamSpecs specs =
        dc_memberSpecs(publicMembers, SSP_NecessitySpec::REQUIRED, SSP_InOutSpec::S_OUT, false);
    return dc_builtinMethod<DC_Method_show>(dc_qd_show, specs, DC_CAPTION_SHOW_MEMBERS(), false);
}
