#ifndef QD_API_SSP_CPLUSPLUS_BUILTIN_BASE_CTOR_H
#define QD_API_SSP_CPLUSPLUS_BUILTIN_BASE_CTOR_H

#include "api/ssp/cplusplus/builtin_methods.h"

// Base's constructor, the last link of every chain of constructors: it
// gives the new instance its in-memory storage holding the attribute
// object (with the required attributes appended and "QD_DC_InstanceOf"
// naming the instance's class), the content, the insert parameters and the
// mode. The server object is made when the instance is flushed.
//
// An optional parameter that cannot be read is 50051/1 quoting it. A
// script can call the constructor itself: a nil "qd_this" is 50051/2, one
// that has storage already 50051/3; the pointer is never changed then.
DC_DECLARE_BUILTIN_FUNCTION(DC_BaseConstructor)

#endif
