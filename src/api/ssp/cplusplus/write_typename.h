#ifndef QD_API_SSP_CPLUSPLUS_WRITE_TYPENAME_H
#define QD_API_SSP_CPLUSPLUS_WRITE_TYPENAME_H

#include "api/ssp/cplusplus/readwrite.h"
#include "api/ssp/cplusplus/typespec.h"

// Writes a type as its type name, followed by "(class)" where the
// type names a class. On any error out is left as it was.
QD_VALUE_WRITER(SSP_TypeNameWriter, SSP_TypeSpec);

#endif
