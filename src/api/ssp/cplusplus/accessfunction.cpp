#include "api/ssp/cplusplus/accessfunction.h"

ErrorPrivate DC_AccessFunction_Get::execute_(DC_API_Private&, SSP_ParametersPtr&) {
    return dc_runtimeUnavailable("DC_AccessFunction_Get");
}

ErrorPrivate DC_AccessFunction_Set::execute_(DC_API_Private&, SSP_ParametersPtr&) {
    return dc_runtimeUnavailable("DC_AccessFunction_Set");
}
