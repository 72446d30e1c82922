#ifndef QD_API_SSP_CPLUSPLUS_GUI_FRAME_H
#define QD_API_SSP_CPLUSPLUS_GUI_FRAME_H

#include "api/cplusplus/private/error_private.h"
#include "api/ssp/cplusplus/classdef.h"
#include "api/ssp/cplusplus/dc_api_private.h"
#include "api/ssp/cplusplus/function.h"
#include "api/ssp/cplusplus/value_ptr.h"

// What the user-interface methods of Base share: they read the instance
// ("qd_this") or the class ("qd_class") they are asked about, compute an
// answer and hand it back in one out parameter, which keeps its fresh
// default value whenever they fail.

// The parameter list is always there on the execute path; its absence is a
// broken precondition: "<implementation>::execute_(): no parameters".
void dc_guiRequireParameters(const SSP_ParametersPtr& arguments, const char* implementation);

// Reads "qd_this" (dc_readThis) into the instance pointer.
ErrorPrivate dc_guiInstance(const SSP_ParametersPtr& arguments, DC_PtrPtr& instance);

// The class of an instance read by dc_guiInstance.
const DC_ClassDefinitionPtr& dc_guiClassOf(const DC_PtrPtr& instance);

// Calls the method of that name in the running call's context (the
// instance and class of the method that runs) with a fresh list, and reads
// its out parameter "method": the show or edit method the class chooses.
ErrorPrivate dc_guiChosenMethod(DC_API_Private& context, const RString& chooser,
                                DC_MethodPtr& chosen);

#endif
