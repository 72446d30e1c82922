#ifndef QD_API_SSP_CPLUSPLUS_BUILTIN_COLLECTION_API_H
#define QD_API_SSP_CPLUSPLUS_BUILTIN_COLLECTION_API_H

#include "api/ssp/cplusplus/builtin_forward.h"

// The "qd_api_<operation>" methods of Collection: the operations that only
// collections have, each handed on unchanged.
typedef DC_FORWARDING_FUNCTION(children) DC_Collection_children;
typedef DC_FORWARDING_FUNCTION(configurationHistory) DC_Collection_configurationHistory;
typedef DC_FORWARDING_FUNCTION(saveConfiguration) DC_Collection_saveConfiguration;
typedef DC_FORWARDING_FUNCTION(restoreConfiguration) DC_Collection_restoreConfiguration;
typedef DC_FORWARDING_FUNCTION(mergeConfiguration) DC_Collection_mergeConfiguration;
typedef DC_FORWARDING_FUNCTION(removeConfiguration) DC_Collection_removeConfiguration;

#endif
