#ifndef QD_API_SSP_CPLUSPLUS_GUI_SHOW_H
#define QD_API_SSP_CPLUSPLUS_GUI_SHOW_H

#include "api/ssp/cplusplus/builtin_methods.h"

// User-interface methods of Base: which qd_show and which qd_edit a user interface runs for an
// instance: the one written for the API's execution context, else the built-in one (qd_gui_show,
// qd_gui_edit).
DC_DECLARE_BUILTIN_FUNCTION(DC_Base_show)
DC_DECLARE_BUILTIN_FUNCTION(DC_Base_edit)

#endif
