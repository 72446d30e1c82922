#include "api/ssp/cplusplus/dc_api_private.h"

#include "api/ssp/cplusplus/ssp_error.h"

ErrorPrivate dc_runtimeUnavailable(const RString& function) {
    return ssp_error(70015, 100, function);
}
