#ifndef QD_API_SSP_CPLUSPLUS_BUILTIN_CLASSES_H
#define QD_API_SSP_CPLUSPLUS_BUILTIN_CLASSES_H

// The four classes every class system has, defined in the program: Base
// (the root) and, below it, Collection, Document and Object.
#include "api/ssp/cplusplus/builtin_base.h"
#include "api/ssp/cplusplus/builtin_collection.h"
#include "api/ssp/cplusplus/builtin_document.h"
#include "api/ssp/cplusplus/builtin_object.h"

#endif
