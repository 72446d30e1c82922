/*
 * Builds the two methods that read and write one system attribute of an instance, each pairing its
 * parameter rows with the function class that runs it. Every call makes a new method object.
 */
#include "api/ssp/cplusplus/builtin_sysaccess.h"

#include "api/ssp/cplusplus/accessmethod_system.h"
#include "api/ssp/cplusplus/builtin_methods.h"

using namespace dc_row;

DC_MethodPtr dc_getSystemMethod() {
    return dc_builtinMethod<DC_SysAccessFunction_Get_Attr>(
        dc_qd_getSystem,
        dc_builtinParams({kThisIn,
                          {"name", SSP_Type::T_STRING, IN, REQ},
                          {"attribute", SSP_Type::T_QD_API_ATTRIBUTE, OUT, REQ}}),
        SSP_CaptionSpec(), false);
}

DC_MethodPtr dc_setSystemMethod() {
    return dc_builtinMethod<DC_SysAccessFunction_Set>(
        dc_qd_setSystem,
        dc_builtinParams({kThisIn, {"attribute", SSP_Type::T_QD_API_ATTRIBUTE, IN, REQ}}),
        SSP_CaptionSpec(), false);
}
