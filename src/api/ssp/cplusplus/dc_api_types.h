#ifndef QD_API_SSP_CPLUSPLUS_DC_API_TYPES_H
#define QD_API_SSP_CPLUSPLUS_DC_API_TYPES_H

// The public handles of the document-class API that typed values can hold.
#include "api/ssp/cplusplus/qd_dc_api_classes.h"
#include "api/ssp/cplusplus/qd_dc_api_paramspecs.h"

#endif
