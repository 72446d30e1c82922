/*
 * Gives the user-interface methods their common steps: checking the argument list, reading the
 * instance, and asking a class which methods show and edit it. That last question is answered by
 * calling the class's own chooser methods through the running context, so a class can give its own
 * answer.
 */
#include "api/ssp/cplusplus/gui_frame.h"

#include <string>

#include "api/ssp/cplusplus/builtin_methods.h"
#include "api/ssp/cplusplus/dc_names.h"
#include "api/ssp/cplusplus/dc_ptr.h"
#include "api/ssp/cplusplus/ssp_error.h"
#include "api/ssp/cplusplus/value_objects.h"
#include "common/utils/qdassert.h"

void dc_guiRequireParameters(const SSP_ParametersPtr& arguments, const char* implementation) {
    QD_ASSERT(arguments.ok(),
              (std::string(implementation) + "::execute_(): no parameters").c_str());
}

ErrorPrivate dc_guiInstance(const SSP_ParametersPtr& arguments, DC_PtrPtr& instance) {
    SSP_Value_Ptr value;
    ErrorPrivate result = dc_readThis(*arguments, value);
    // Assigned only after a successful read; on failure the caller's pointer stays as it was.
    if (!result.error()) instance = value.value();
    return result;
}

// Call only after dc_guiInstance has succeeded, because the instance is dereferenced here.
const DC_ClassDefinitionPtr& dc_guiClassOf(const DC_PtrPtr& instance) {
    return instance->classdef();
}

namespace {

ErrorPrivate chosenMethod(DC_API_Private& context, const RString& chooser, DC_MethodPtr& chosen) {
    SSP_ParametersPtr list = new SSP_Parameters;
    DC_MethodPtr called;
    // Called with an empty list and no language stated; the chooser's answer comes back in that
    // same list under dc_method.
    ErrorPrivate result = context.call(chooser, list, SSP_LanguageProps(), called);
    if (result.error()) return result;
    SSP_Value_QD_DC_API_Method method;
    result.add(list->getValue(dc_method, method));
    if (result.error()) return result;
    chosen = method.value().impl_();
    return result;
}

}  // namespace

ErrorPrivate dc_guiShowAndEdit(DC_API_Private& context, DC_MethodPtr& show, DC_MethodPtr& edit) {
    ErrorPrivate result = chosenMethod(context, dc_qd_gui_show, show);
    if (result.error()) return result;
    // When this second call fails, show has already been set, so callers must go by the error and
    // not by the pointers.
    result.add(chosenMethod(context, dc_qd_gui_edit, edit));
    return result;
}
