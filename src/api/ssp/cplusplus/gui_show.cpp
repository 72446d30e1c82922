/*
 * Picks the method a user interface runs to show or to edit an instance. Both entry points call
 * choose() with their method name; it collects the methods of that name from the instance's class,
 * looks at the execution context of each and stores the pick under dc_method.
 */
#include "api/ssp/cplusplus/gui_show.h"

#include "api/ssp/cplusplus/dc_api_private.h"
#include "api/ssp/cplusplus/gui_frame.h"
#include "api/ssp/cplusplus/value_objects.h"
#include "common/utils/verbose.h"

namespace {

const char kShowTrace[] = "DEB_GUI_SHOW";

// Among the methods of that name, own ones first: the first written for
// the API's context, else the first built-in ("core") one, else none. A
// method of any other context is never chosen.
ErrorPrivate choose(SSP_ParametersPtr& arguments, const RString& name, bool traced) {
    DC_PtrPtr instance;
    ErrorPrivate result = dc_guiInstance(arguments, instance);
    if (result.error()) return result;
    DC_MethodArray candidates;
    dc_guiClassOf(instance)->methodsByName(name, candidates, true);
    const RString& apiContext = DC_API_Private::defaultLanguage().context();
    if (traced) {
        QD_TRACE(kShowTrace, "DC_Base_show::execute_(): found "
                                 << candidates.count() << " methods with name " << name.c_str());
        QD_TRACE(kShowTrace, "DC_Base_show::execute_(): api context is " << apiContext.c_str());
    }
    int core = -1;
    int inContext = -1;
    for (int i = 0; i < candidates.count(); ++i) {
        const RString& context = candidates[i]->function()->definition()->language().context();
        if (traced)
            QD_TRACE(kShowTrace, "DC_Base_show::execute_(): method " << i << " has context "
                                                                     << context.c_str());
        if (core == -1 && context == dc_core) {
            core = i;
        } else if (inContext == -1 && context == apiContext) {
            inContext = i;
        }
    }
    if (traced)
        QD_TRACE(kShowTrace,
                 "DC_Base_show::execute_(): idx_core: " << core << ", idx_cx: " << inContext);
    // The API's own context wins whatever the order: with a core method at index 0 and one of the
    // API's context at 1, core is 0, inContext is 1 and candidate 1 is chosen.
    const int chosen = inContext != -1 ? inContext : core;
    QD_DC_API_Method answer;
    // With no candidate the default-constructed answer is still stored, so finding nothing is not
    // an error here.
    if (chosen != -1) answer = QD_DC_API_Method(candidates[chosen]);
    result.add(arguments->setValue(dc_method, SSP_Value_QD_DC_API_Method(answer)));
    return result;
}

}  // namespace

ErrorPrivate DC_Base_show::execute_(DC_API_Private&, SSP_ParametersPtr& arguments) {
    QD_TRACE(kShowTrace, "DC_Base_show::execute_()");
    return choose(arguments, dc_qd_show, true);
}

ErrorPrivate DC_Base_edit::execute_(DC_API_Private&, SSP_ParametersPtr& arguments) {
    // The trace texts in choose() name DC_Base_show, so tracing stays off here.
    return choose(arguments, dc_qd_edit, false);
}
