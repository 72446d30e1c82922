#ifndef QD_API_SSP_CPLUSPLUS_GUI_METHODS_H
#define QD_API_SSP_CPLUSPLUS_GUI_METHODS_H

#include "api/ssp/cplusplus/builtin_methods.h"

// User-interface methods of Base: every method of a class, inherited ones included (qd_methods),
// and the methods a user interface offers as actions on an instance (qd_gui_methods).
DC_DECLARE_BUILTIN_FUNCTION(DC_Base_allMethods)
DC_DECLARE_BUILTIN_FUNCTION(DC_Base_methods)

#endif
