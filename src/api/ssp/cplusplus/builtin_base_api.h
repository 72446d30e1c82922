#ifndef QD_API_SSP_CPLUSPLUS_BUILTIN_BASE_API_H
#define QD_API_SSP_CPLUSPLUS_BUILTIN_BASE_API_H

#include "api/ssp/cplusplus/builtin_methods.h"

// The "qd_api_<operation>" methods of Base that the document-class layer
// routes client API operations to. Their runs need the routed layer's
// converters; until those exist each reports dc_runtimeUnavailable.
#define DC_BASE_API_METHODS(X) \
    X(parents)                 \
    X(move)                    \
    X(link)                    \
    X(copy)                    \
    X(remove)                  \
    X(srcAnchors)              \
    X(dstAnchors)              \
    X(content)                 \
    X(lock)                    \
    X(unlock)                  \
    X(checkIn)                 \
    X(checkOut)                \
    X(revert)                  \
    X(history)                 \
    X(linkVersion)             \
    X(insertVersion)           \
    X(removeVersion)           \
    X(freeVersion)             \
    X(setCommittedVersion)     \
    X(dstOfSrcAnchor)          \
    X(srcsOfDst)               \
    X(objectByAnchor)

#define DC_DECLARE_BASE_API_(op) DC_DECLARE_BUILTIN_FUNCTION(DC_Base_##op)
DC_BASE_API_METHODS(DC_DECLARE_BASE_API_)
#undef DC_DECLARE_BASE_API_

#endif
