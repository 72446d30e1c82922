#ifndef QD_API_SSP_CPLUSPLUS_BUILTIN_BASE_INSERT_H
#define QD_API_SSP_CPLUSPLUS_BUILTIN_BASE_INSERT_H

#include "api/ssp/cplusplus/builtin_methods.h"

// "qd_api_insert" of Base, run on the parent of the object to insert: it
// names the parent in the insert parameters ("Parent" for an object of
// Type "Document", collections included; "Doc" for an "Anchor"; nothing
// for any other Type) and inserts on the real connection. No notification,
// no class attribute. "object" receives what the server returned, "error"
// the insert's error, which is also the result.
DC_DECLARE_BUILTIN_FUNCTION(DC_Base_insert)

#endif
