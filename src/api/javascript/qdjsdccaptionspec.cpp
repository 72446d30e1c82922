// The script class QD_DC_API_CaptionSpec (qdjsdcvalueclasses.h).

#include <js/PropertyAndElement.h>

#include <string>

#include "api/javascript/engine/jsengine.h"
#include "api/javascript/engine/jsvalues.h"
#include "api/javascript/qdjsdcframe.h"
#include "api/javascript/qdjsdcvalueclasses.h"
#include "api/javascript/qdjsvalues.h"
#include "common/utils/verbose.h"

namespace {

constexpr const char* TRACE = "DEB_JS_QDJSCAPTIONSPEC";

// Caption specs have no prototype of their own to carry a conversion hook,
// so each object carries it.
bool refuseConversion(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    return jse::refuseConversion(cx, "QD_DC_API_Caption", jse::detail::conversionHint(cx, args));
}

// The caption text of `language` as a read-only property named `id`.
bool defineCaption(JSContext* cx, JS::HandleObject obj, JS::HandleId id,
                   const QD_DC_API_CaptionElement& caption) {
    JS::RootedString text(cx, qdjs::newString(cx, caption.text()));
    if (!text) return false;
    JS::RootedValue value(cx, JS::StringValue(text));
    return qdjs::dcDefineElement(cx, obj, id, value);
}

// The language an id names: its name, or the decimal text of an index.
bool languageOf(JSContext* cx, JS::HandleId id, std::string& language) {
    if (id.isInt()) {
        language = std::to_string(id.toInt());
        return true;
    }
    return qdjs::propertyName(cx, id, language);
}

}  // namespace

JSObject* QDJS_QD_DC_API_CaptionSpec::wrap(JSContext* cx, const QD_DC_API_CaptionSpec& captions) {
    QD_TRACE(TRACE, "QDJS_QD_DC_API_CaptionSpec::newObject()");
    JS::RootedObject proto(cx, JS::GetRealmObjectPrototype(cx));
    if (!proto) return nullptr;
    JS::RootedObject obj(cx, JS_NewObjectWithGivenProto(cx, jsClass(), proto));
    if (!obj) return nullptr;
    jse::adoptPrivate(obj, new QD_DC_API_CaptionSpec(captions));
    if (!jse::detail::defineToPrimitive(cx, obj, refuseConversion)) return nullptr;
    return obj;
}

bool QDJS_QD_DC_API_CaptionSpec::resolve(JSContext* cx, JS::HandleObject obj, JS::HandleId id,
                                         bool* resolved) {
    QD_TRACE(TRACE, "QDJS_QD_DC_API_CaptionSpec::resolve()");
    *resolved = false;
    const QD_DC_API_CaptionSpec* captions = jse::privateOf<QD_DC_API_CaptionSpec>(obj);
    std::string language;
    if (!captions || !languageOf(cx, id, language)) return true;
    QD_DC_API_CaptionElement caption;
    if (!captions->element(qdjs::apiString(language), caption)) return true;
    *resolved = true;
    return defineCaption(cx, obj, id, caption);
}

bool QDJS_QD_DC_API_CaptionSpec::enumerate(JSContext* cx, JS::HandleObject obj) {
    QD_TRACE(TRACE, "QDJS_QD_DC_API_CaptionSpec::enumerate()");
    const QD_DC_API_CaptionSpec* captions = jse::privateOf<QD_DC_API_CaptionSpec>(obj);
    if (!captions) return true;
    // Asking for each language makes the resolve hook define it.
    JS::RootedId id(cx);
    for (int i = 0; i < captions->count(); ++i) {
        QD_DC_API_CaptionElement caption;
        bool found = false;
        if (!captions->element(i, caption)) continue;
        if (!qdjs::dcNameId(cx, caption.language(), &id) ||
            !JS_HasOwnPropertyById(cx, obj, id, &found))
            return false;
    }
    return true;
}
