#ifndef QD_API_SSP_CPLUSPLUS_GUI_TYPES_H
#define QD_API_SSP_CPLUSPLUS_GUI_TYPES_H

#include "api/ssp/cplusplus/builtin_methods.h"

// User-interface methods of Base: the classes a user may insert into a collection instance
// (qd_gui_insertableTypes) and the default constructor by which a user interface creates an
// instance of a class (qd_gui_creators).
DC_DECLARE_BUILTIN_FUNCTION(DC_Base_insertableTypes)
DC_DECLARE_BUILTIN_FUNCTION(DC_Base_creators)

#endif
