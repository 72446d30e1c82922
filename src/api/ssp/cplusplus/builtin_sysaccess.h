#ifndef QD_API_SSP_CPLUSPLUS_BUILTIN_SYSACCESS_H
#define QD_API_SSP_CPLUSPLUS_BUILTIN_SYSACCESS_H

#include "api/ssp/cplusplus/method.h"

// Base's "qd_getSystem" (qd_this, name -> attribute) and "qd_setSystem"
// (qd_this, attribute): the accessors of an instance's system attributes.
// Their bodies belong to the member-access layer; until it is merged here
// they report dc_runtimeUnavailable.
DC_MethodPtr dc_getSystemMethod();
DC_MethodPtr dc_setSystemMethod();

#endif
