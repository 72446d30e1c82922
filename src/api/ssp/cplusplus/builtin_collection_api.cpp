/*
 * One macro defines execute_ for each operation in DC_COLLECTION_API_METHODS. The bodies ignore
 * their arguments and report the operation's "qd_api_" name as unavailable.
 */
#include "api/ssp/cplusplus/builtin_collection_api.h"

#include "api/ssp/cplusplus/dc_api_private.h"
#include "api/ssp/cplusplus/dc_names.h"

#define DC_DEFINE_COLLECTION_API_(op)                                            \
    ErrorPrivate DC_Collection_##op::execute_(DC_API_Private&, SSP_ParametersPtr&) { \
        return dc_runtimeUnavailable(dc_qd_api_ + #op);                          \
    }
DC_COLLECTION_API_METHODS(DC_DEFINE_COLLECTION_API_)
#undef DC_DEFINE_COLLECTION_API_
