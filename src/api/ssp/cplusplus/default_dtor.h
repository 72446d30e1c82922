#ifndef QD_API_SSP_CPLUSPLUS_DEFAULT_DTOR_H
#define QD_API_SSP_CPLUSPLUS_DEFAULT_DTOR_H

#include "api/cplusplus/private/error_private.h"
#include "api/ssp/cplusplus/dc_api_private.h"
#include "api/ssp/cplusplus/function.h"
#include "api/ssp/cplusplus/method.h"

// The body of a generated "destructor": it unsets the instance-pointer
// members its class declares, which removes the objects they refer to,
// stopping at the first failure. Outside a running destructor (no class on
// the context's stack) it fails with 70015/26.
DC_DECLARE_BUILTIN_FUNCTION(DC_Default_Destructor)

// The generated public "destructor" with the single parameter "qd_this".
// Never an error.
ErrorPrivate make_default_destructor(const RString& className, DC_MethodPtr& out);

#endif
