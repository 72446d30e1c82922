#ifndef QD_API_SSP_CPLUSPLUS_DEFAULT_CTOR_H
#define QD_API_SSP_CPLUSPLUS_DEFAULT_CTOR_H

#include "api/cplusplus/private/error_private.h"
#include "api/ssp/cplusplus/classdef.h"
#include "api/ssp/cplusplus/dc_api_private.h"
#include "api/ssp/cplusplus/function.h"

// The body of a generated "constructor": it passes the arguments that are
// not its own public members to the superclass constructor and then sets
// its own members with "qd_set", in argument order, stopping at the first
// failure (a failed superclass constructor lets the first setter run).
DC_DECLARE_BUILTIN_FUNCTION(DC_Default_Constructor)

// The generated "constructor" of a class: the parameters of the
// superclass's own default constructor, then an optional "DC_<member>" per
// own public member, sorted by order value. 70018/1 (quote: the class,
// file: the superclass) when the superclass has no own default
// constructor; then out stays untouched.
ErrorPrivate make_default_constructor(const RString& className, const SSP_CaptionSpec& captions,
                                      const DC_MemberSpecArray& members,
                                      const DC_ClassDefinitionPtr& superclass, DC_MethodPtr& out);

#endif
