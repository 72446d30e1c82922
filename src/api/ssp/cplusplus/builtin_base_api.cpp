/*
 * Expands one body for each operation DC_BASE_API_METHODS lists; each ignores its arguments and
 * returns dc_runtimeUnavailable for dc_qd_api_ plus the operation's name.
 */
#include "api/ssp/cplusplus/builtin_base_api.h"

#include "api/ssp/cplusplus/dc_api_private.h"
#include "api/ssp/cplusplus/dc_names.h"

#define DC_DEFINE_BASE_API_(op)                                                         \
    ErrorPrivate DC_Base_##op::execute_(DC_API_Private&, SSP_ParametersPtr&) {          \
        return dc_runtimeUnavailable(dc_qd_api_ + #op);                                 \
    }
DC_BASE_API_METHODS(DC_DEFINE_BASE_API_)
#undef DC_DEFINE_BASE_API_
