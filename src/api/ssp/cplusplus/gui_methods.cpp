/*
 * Answers two questions a user interface has about methods: all methods of a class, and those to
 * offer as actions on one instance. The first goes through dc_guiAnswerForClass() with no filter
 * on access or name. The second resolves the instance's show and edit methods first, then passes
 * each method of its class through offered(), which drops what is not public, belongs to another
 * context, is show or edit, or has a reserved name.
 */
#include "api/ssp/cplusplus/gui_methods.h"

#include "api/ssp/cplusplus/dc_api_private.h"
#include "api/ssp/cplusplus/gui_frame.h"
#include "api/ssp/cplusplus/value_objects.h"

namespace {

// The machinery a user interface never offers as an action.
bool isMachinery(const RString& name) {
    const RString* const reserved[] = {&dc_constructor, &dc_destructor,   &dc_qd_set,
                                       &dc_qd_get,      &dc_qd_setSystem, &dc_qd_getSystem};
    for (const RString* candidate : reserved)
        if (name == *candidate) return true;
    // The prefix covers names missing from the list above, so a new name that carries it is held
    // back without an entry.
    return name.startsWith(dc_qd_);
}

bool offered(const DC_Method& method, const DC_MethodPtr& show, const DC_MethodPtr& edit) {
    if (method.access() != DC_AccessSpec::PUBLIC) return false;
    const RString& context = method.function()->definition()->language().context();
    if (context != dc_core && context != DC_API_Private::defaultLanguage().context()) return false;
    // Identity is compared, not the name: only the very method objects chosen as show and edit are
    // meant here.
    if (&method == show.get() || &method == edit.get()) return false;
    return !isMachinery(method.name());
}

}  // namespace

ErrorPrivate DC_Base_allMethods::execute_(DC_API_Private&, SSP_ParametersPtr& arguments) {
    return dc_guiAnswerForClass(
        arguments, "DC_Base_allMethods", dc_methods, [](const DC_ClassDefinition& clasS) {
            DC_MethodArray all;
            clasS.methods(all, true);
            return SSP_Value_QD_DC_API_MethodArray(QD_DC_API_MethodArray(all));
        });
}

// The show and edit methods are asked of the class itself, so that a class
// choosing its own is served by its choice.
ErrorPrivate DC_Base_methods::execute_(DC_API_Private& context, SSP_ParametersPtr& arguments) {
    dc_guiRequireParameters(arguments, "DC_Base_methods");
    DC_PtrPtr instance;
    ErrorPrivate result = dc_guiInstance(arguments, instance);
    if (result.error()) return result;
    DC_MethodPtr show;
    DC_MethodPtr edit;
    result.add(dc_guiShowAndEdit(context, show, edit));
    if (result.error()) return result;
    DC_MethodArray all;
    dc_guiClassOf(instance)->methods(all, true);
    DC_MethodArray kept;
    for (int i = 0; i < all.count(); ++i)
        if (offered(*all[i], show, edit)) kept.append(all[i]);
    result.add(arguments->setValue(dc_methods,
                                   SSP_Value_QD_DC_API_MethodArray(QD_DC_API_MethodArray(kept))));
    return result;
}
