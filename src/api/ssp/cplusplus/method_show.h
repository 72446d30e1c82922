#ifndef QD_API_SSP_CPLUSPLUS_METHOD_SHOW_H
#define QD_API_SSP_CPLUSPLUS_METHOD_SHOW_H

#include "api/ssp/cplusplus/dc_api_private.h"
#include "api/ssp/cplusplus/function.h"
#include "api/ssp/cplusplus/memberspec.h"
#include "api/ssp/cplusplus/method.h"

// The body of the generated "qd_show": it returns each public member in an
// out parameter of the member's name, read through the instance's "qd_get",
// stopping at the first failure.
DC_DECLARE_BUILTIN_FUNCTION(DC_Method_show)

// The generated "qd_show" over the public members given (others are skipped),
// captioned English "Show Members", German "Member anzeigen".
DC_MethodPtr make_show(const DC_MemberSpecArray& publicMembers);

#endif
