#ifndef QD_API_SSP_CPLUSPLUS_GUI_MEMBERS_H
#define QD_API_SSP_CPLUSPLUS_GUI_MEMBERS_H

#include "api/ssp/cplusplus/builtin_methods.h"

// User-interface methods of Base: the public data members of a class, inherited ones included
// (qd_gui_publicMembers), and the object serving as an instance's icon, none for Base
// (qd_gui_icon).
DC_DECLARE_BUILTIN_FUNCTION(DC_Base_functions)
DC_DECLARE_BUILTIN_FUNCTION(DC_Base_icon)

#endif
