// The script class QD_DC_API_EnumSpec (qdjsdcvalueclasses.h).

#include <js/PropertyAndElement.h>

#include "api/javascript/engine/jsvalues.h"
#include "api/javascript/qdjsdcframe.h"
#include "api/javascript/qdjsdcvalueclasses.h"
#include "api/javascript/qdjsdcvalues.h"
#include "common/utils/verbose.h"

namespace {

// A plain object { value, caption } for one allowed value.
JSObject* namedValueObject(JSContext* cx, const QD_DC_API_NamedValue& named) {
    JS::RootedObject element(cx, JS_NewPlainObject(cx));
    JS::RootedValue value(cx);
    if (!element || !qdjs::dcvalue2jsval(cx, named.value(), &value) ||
        !JS_SetProperty(cx, element, "value", value))
        return nullptr;
    return jse::setObjectProperty(cx, element, "caption",
                                  QDJS_QD_DC_API_CaptionSpec::wrap(cx, named.captionspec()))
               ? element.get()
               : nullptr;
}

}  // namespace

// There is no resolve hook: the elements appear when the object is first
// enumerated, and not before, as scripts have always seen it.
bool QDJS_QD_DC_API_EnumSpec::enumerate(JSContext* cx, JS::HandleObject obj) {
    QD_TRACE(trace, "QDJS_QD_DC_API_EnumSpec::enumerate()");
    const QD_DC_API_EnumSpec* values = jse::privateOf<QD_DC_API_EnumSpec>(obj);
    if (!values) return true;
    JS::RootedValue element(cx);
    JS::RootedId id(cx);
    for (int i = 0; i < values->count(); ++i) {
        QD_DC_API_NamedValue named;
        bool present = false;
        id = JS::PropertyKey::Int(i);
        if (!JS_AlreadyHasOwnPropertyById(cx, obj, id, &present)) return false;
        if (present || !values->element(i, named)) continue;
        JSObject* made = namedValueObject(cx, named);
        if (!made) return false;
        element.setObject(*made);
        if (!qdjs::dcDefineElement(cx, obj, id, element)) return false;
    }
    return true;
}
