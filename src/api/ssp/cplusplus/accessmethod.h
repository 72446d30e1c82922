#ifndef QD_API_SSP_CPLUSPLUS_ACCESSMETHOD_H
#define QD_API_SSP_CPLUSPLUS_ACCESSMETHOD_H

#include "api/cplusplus/private/error_private.h"
#include "api/ssp/cplusplus/memberspec.h"
#include "api/ssp/cplusplus/method.h"

// The generated "qd_get" and "qd_set" of one data member: their "name"
// parameter admits that member's name alone, so a call reaches the pair of
// exactly one member. Never an error.
ErrorPrivate make_access_methods(const DC_MemberSpec& member, DC_MethodPtr& get, DC_MethodPtr& set);

// Whether a method a class declares itself would serve the member: 1 for a
// "qd_get", 2 for a "qd_set" with the parameters "qd_this", "name" and
// "value" whose "name" admits the member; 0 otherwise. Types and directions
// are not examined.
int match_access_method(const DC_MethodPtr& method, const DC_MemberSpec& member);

#endif
