/*
 * Works out the display hints for one method of a class: whether it is enabled or grayed, and
 * where and how its result is shown. execute_() reads the method asked about, and for an instance
 * also has the class name its show and edit methods. visibility_() then applies the access and
 * version rules of allowed() to the object's attributes, and later steps refine the hints for the
 * show and edit methods. The hints go into the out parameter at the very end, so a failure leaves
 * that parameter at its default.
 */
#include "api/ssp/cplusplus/gui_hints.h"

#include <cstring>
#include <initializer_list>

#include "api/ssp/cplusplus/dc_ptr.h"
#include "api/ssp/cplusplus/gui_frame.h"
#include "api/ssp/cplusplus/ssp_error.h"
#include "api/ssp/cplusplus/value_objects.h"
#include "common/utils/verbose.h"

namespace {

const char kTrace[] = "DEB_DC_GUIHINTS";

bool among(const QD_API_String& name, std::initializer_list<const char*> names) {
    for (const char* candidate : names)
        if (name.compare(candidate) == 0) return true;
    return false;
}

// The first value; a missing attribute matches nothing.
bool valueIs(const QD_API_Object& object, const char* key, const char* wanted) {
    QD_API_String value;
    return object.value(key, value) && value.compare(wanted) == 0;
}

// Presence alone counts, whatever the attribute's value.
bool has(const QD_API_Object& object, const char* key) {
    QD_API_Attribute attribute;
    return object.attribute(key, attribute);
}

// Rule A keeps the names of operations this client no longer has
// (replace, replaceVersion, loadConfiguration): a stored class may still
// define methods of those names.
bool allowed(const QD_API_String& m, const QD_API_Object& object) {
    // Each rule below can only forbid, so a method has to pass all of them. Take qd_api_checkOut
    // on a document with write and lock access but no QD_Version: it passes the first two rules
    // and fails the third. On a collection with write access, the lock rule does not apply and the
    // version rule exempts it, so it is allowed.
    const bool collection = valueIs(object, "DocumentType", "collection");
    if (among(m, {"constructor", "qd_api_insert", "qd_api_move", "qd_api_remove", "qd_api_replace",
                  "qd_api_lock", "qd_api_unlock", "qd_api_checkIn", "qd_api_checkOut",
                  "qd_api_replaceVersion", "qd_api_revert", "qd_api_saveConfiguration",
                  "qd_api_restoreConfiguration", "qd_api_loadConfiguration",
                  "qd_api_removeConfiguration"}) &&
        !valueIs(object, "QD_EffectiveAccess", "WRITE_ACCESS"))
        return false;
    if (among(m, {"qd_api_lock", "qd_api_unlock", "qd_api_checkOut"}) && !collection &&
        !valueIs(object, "QD_ExtendedAccess", "LOCK_ACCESS"))
        return false;
    if (among(m, {"qd_api_checkOut", "qd_api_revert", "qd_api_history", "qd_api_insertVersion",
                  "qd_api_replaceVersion"}) &&
        !has(object, "QD_Version") &&
        !(collection && among(m, {"qd_api_checkOut", "qd_api_revert"})))
        return false;
    // An object without QD_Version passes; one that has it must be in the state "experimental".
    if (m.compare("qd_api_checkIn") == 0 && has(object, "QD_Version") &&
        !valueIs(object, "QD_Version", "experimental"))
        return false;
    if (among(m, {"qd_api_configurationHistory", "qd_api_restoreConfiguration",
                  "qd_api_loadConfiguration", "qd_api_removeConfiguration"}) &&
        !valueIs(object, "QD_ArchiveType", "Configuration"))
        return false;
    // Names that no rule mentions, such as a class's own methods, are allowed.
    return true;
}

// Removes the key first so that the hint does not end up there twice when an earlier step has
// already inserted it.
void replace(QD_API_Object& hints, const RString& key, const RString& value) {
    hints.remove(QD_API_String(key));
    hints.insert(QD_API_Attribute(QD_API_String(key), QD_API_String(value)));
}

void addTraced(QD_API_Object& hints, const RString& key, const RString& value) {
    QD_TRACE(kTrace, key.c_str() << "=" << value.c_str());
    hints.insert(QD_API_Attribute(QD_API_String(key), QD_API_String(value)));
}

bool hasPublicMembers(const DC_ClassDefinition& clasS) {
    DC_MemberSpecArray members;
    clasS.publicMembers(members, true);
    return members.count() > 0;
}

// A nil method matches no name, so a class that chose no show or edit method simply gets none of
// their hints.
bool sameName(const DC_MethodPtr& method, const RString& name) {
    return method.ok() && method->name() == name;
}

}  // namespace

QD_API_String DC_Base_guiHints::visibility_(const QD_API_String& method,
                                            const QD_API_Object& object) {
    return QD_API_String(allowed(method, object) ? dc_enabled : dc_grayed);
}

ErrorPrivate DC_Base_guiHints::execute_(DC_API_Private& context, SSP_ParametersPtr& arguments) {
    dc_guiRequireParameters(arguments, "DC_Base_guiHints");
    SSP_Value_QD_DC_API_Method methodValue;
    ErrorPrivate result = arguments->getValue(dc_method, methodValue);
    if (result.error()) return result;
    const DC_MethodPtr& method = methodValue.value().impl_();
    // The parameter can be read without error and still hold no method, hence this separate check
    // before the name is used.
    if (!method.ok()) return ssp_error(SSP_ERR_PARAMSPEC, 8, dc_method);
    const RString& name = method->name();
    QD_TRACE(kTrace, "DC_Base_guiHints::execute_(): method=" << name.c_str());

    QD_API_Object hints;
    if (name == dc_constructor) addTraced(hints, dc_UIHint, dc_reload);
    // A static method has no instance to read, so it gets no hints beyond the constructor's
    // reload.
    if (!isStatic_) {
        DC_PtrPtr instance;
        result.add(dc_guiInstance(arguments, instance));
        if (result.error()) return result;
        DC_MethodPtr show;
        DC_MethodPtr edit;
        result.add(dc_guiShowAndEdit(context, show, edit));
        if (result.error()) return result;

        const QD_API_Object& object = instance->object();
        const DC_ClassDefinition& clasS = *dc_guiClassOf(instance);
        hints.insert(QD_API_Attribute(dc_api_Visibility, visibility_(QD_API_String(name), object)));
        if (sameName(edit, name)) {
            QD_TRACE(kTrace, dc_UIHint.c_str() << "=" << dc_reload.c_str());
            // Uses replace because the constructor branch above may already have inserted this
            // key, if the class's edit method is its constructor.
            replace(hints, dc_UIHint, dc_reload);
        }
        if (sameName(show, name)) {
            // Only classes outside dc_Collection get the main window target and the partial
            // display.
            if (!clasS.isa(dc_Collection)) {
                addTraced(hints, dc_UITarget, dc_mainwindow);
                addTraced(hints, dc_UI, dc_partial);
            }
            // Without public members there is nothing for the show method to display.
            if (!hasPublicMembers(clasS)) replace(hints, dc_Visibility, dc_grayed);
        }
        // Write access is tested again here because a class may choose an edit method whose name
        // allowed() does not list, and such a name would pass there without it.
        if (sameName(edit, name) &&
            (!hasPublicMembers(clasS) || !valueIs(object, "QD_EffectiveAccess", "WRITE_ACCESS")))
            replace(hints, dc_Visibility, dc_grayed);
    }
    result.add(arguments->setValue(dc_hints, SSP_Value_QD_API_Object(hints)));
    return result;
}
