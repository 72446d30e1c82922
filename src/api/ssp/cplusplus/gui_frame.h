#ifndef QD_API_SSP_CPLUSPLUS_GUI_FRAME_H
#define QD_API_SSP_CPLUSPLUS_GUI_FRAME_H

#include "api/cplusplus/private/error_private.h"
#include "api/ssp/cplusplus/builtin_methods.h"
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

// The questions about a class: reads "qd_class" (dc_readClass) and stores
// what answer(class) makes of it in the out parameter. A failed read is
// returned and the out parameter keeps its default.
template <class Answer>
ErrorPrivate dc_guiAnswerForClass(SSP_ParametersPtr& arguments, const char* implementation,
                                  const RString& out, Answer answer) {
    dc_guiRequireParameters(arguments, implementation);
    DC_ClassDefinitionPtr clasS;
    ErrorPrivate result = dc_readClass(*arguments, clasS);
    if (result.error()) return result;
    result.add(arguments->setValue(out, answer(*clasS)));
    return result;
}

// Reads "qd_this" (dc_readThis) into the instance pointer.
ErrorPrivate dc_guiInstance(const SSP_ParametersPtr& arguments, DC_PtrPtr& instance);

// The class of an instance read by dc_guiInstance.
const DC_ClassDefinitionPtr& dc_guiClassOf(const DC_PtrPtr& instance);

// The show and the edit method the running instance's class chooses: its
// "qd_gui_show" and "qd_gui_edit", called in the running call's context
// with a fresh list each; the first failure ends the asking.
ErrorPrivate dc_guiShowAndEdit(DC_API_Private& context, DC_MethodPtr& show, DC_MethodPtr& edit);

#endif
