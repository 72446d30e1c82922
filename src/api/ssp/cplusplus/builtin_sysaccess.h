#ifndef QD_API_SSP_CPLUSPLUS_BUILTIN_SYSACCESS_H
#define QD_API_SSP_CPLUSPLUS_BUILTIN_SYSACCESS_H

#include "api/ssp/cplusplus/method.h"

// Base's "qd_getSystem" (qd_this, name -> attribute) and "qd_setSystem"
// (qd_this, attribute): the accessors of an instance's system attributes,
// run by the bodies of accessmethod_system.h.
DC_MethodPtr dc_getSystemMethod();
DC_MethodPtr dc_setSystemMethod();

#endif
