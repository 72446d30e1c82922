#ifndef QD_API_SSP_CPLUSPLUS_ACCESSFUNCTION_H
#define QD_API_SSP_CPLUSPLUS_ACCESSFUNCTION_H

#include "api/ssp/cplusplus/dc_api_private.h"
#include "api/ssp/cplusplus/function.h"

// The built-in bodies of the generated "qd_get" and "qd_set" of one data
// member. They hand the request to the instance pointer. Reasons of module
// 50069 (quote: the member): 1 setting failed, 2 unsetting failed, after
// the pointer's reasons; 3 (quote "qd_this") a call without instance.
DC_DECLARE_BUILTIN_FUNCTION(DC_AccessFunction_Get)
DC_DECLARE_BUILTIN_FUNCTION(DC_AccessFunction_Set)

#endif
