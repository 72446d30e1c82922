#ifndef QD_API_SSP_CPLUSPLUS_ACCESSMETHOD_SYSTEM_H
#define QD_API_SSP_CPLUSPLUS_ACCESSMETHOD_SYSTEM_H

#include "api/ssp/cplusplus/builtin_methods.h"

// The bodies of "qd_getSystem" (qd_this, name -> attribute) and
// "qd_setSystem" (qd_this, attribute), which every class inherits from
// Base: they read and write an instance's system attributes, never its
// data members. A name or key beginning "DC_" is refused with 50067/1 and
// 50068/1 (quote "DC_"); nothing is read or written then. A call without
// instance is 50067/2 or 50068/2 (quote "qd_this").
DC_DECLARE_BUILTIN_FUNCTION(DC_SysAccessFunction_Get_Attr)
DC_DECLARE_BUILTIN_FUNCTION(DC_SysAccessFunction_Set)

#endif
