#include "api/ssp/cplusplus/default_dtor.h"

#include "api/ssp/cplusplus/builtin_methods.h"
#include "api/ssp/cplusplus/dc_names.h"
#include "api/ssp/cplusplus/generated_specs.h"
#include "api/ssp/cplusplus/ssp_error.h"
#include "api/ssp/cplusplus/value_ptr.h"
#include "common/utils/verbose.h"

// Unsets the pointer members the running destructor's class declares
// itself, which removes the objects they refer to.
ErrorPrivate DC_Default_Destructor::execute_(DC_API_Private& context,
                                             SSP_ParametersPtr& arguments) {
    SSP_Value_Ptr instance;
    ErrorPrivate result = arguments->getValue(dc_qd_this, instance);
    if (result.error()) return result;
    const DC_ClassDefinitionPtr cls = context.currentClass();
    if (!cls.ok() || !instance.value().ok()) return ssp_error(70015, 26);
    QD_TRACE("DEB_DC_API", "DC_Default_Destructor::execute_(): " << cls->name().c_str());
    const DC_MemberSpecArray& members = cls->members();
    for (int i = 0; i < members.count(); ++i) {
        if (members[i].type() != SSP_Type::T_QD_DC_API_POINTER) continue;
        result.add(instance.value()->unset(context, members[i].name()));
        if (result.error()) return result;
    }
    return result;
}

ErrorPrivate make_default_destructor(const RString& className, DC_MethodPtr& out) {
    QD_TRACE("DEB_DC_API", "make_default_destructor(): " << className.c_str());
    SSP_ParamSpecs specs;
    specs.add(dc_thisSpec());
    out = dc_builtinMethod<DC_Default_Destructor>(dc_destructor, specs, SSP_CaptionSpec(), false);
    return ErrorPrivate();
}
