#ifndef QD_API_SSP_CPLUSPLUS_BUILTIN_COLLECTION_API_H
#define QD_API_SSP_CPLUSPLUS_BUILTIN_COLLECTION_API_H

#include "api/ssp/cplusplus/builtin_methods.h"

// The "qd_api_<operation>" methods of Collection: the operations that only
// collections have. Their runs need the routed layer's converters; until
// those exist each reports dc_runtimeUnavailable.
#define DC_COLLECTION_API_METHODS(X) \
    X(children)                      \
    X(configurationHistory)          \
    X(saveConfiguration)             \
    X(restoreConfiguration)          \
    X(mergeConfiguration)            \
    X(removeConfiguration)

#define DC_DECLARE_COLLECTION_API_(op) DC_DECLARE_BUILTIN_FUNCTION(DC_Collection_##op)
DC_COLLECTION_API_METHODS(DC_DECLARE_COLLECTION_API_)
#undef DC_DECLARE_COLLECTION_API_

#endif
