#include "api/javascript/qdjsvalues.h"

#include <js/PropertyAndElement.h>

#include "api/javascript/engine/jsvalues.h"

namespace qdjs {

QD_API_String apiString(const std::string& bytes) {
    return QD_API_String(bytes.data(), static_cast<int>(bytes.size()));
}

RString coreString(const std::string& bytes) {
    return RString(bytes.data(), static_cast<int>(bytes.size()));
}

JSString* newString(JSContext* cx, const QD_API_String& text) {
    return jse::newString(cx, text.string(), static_cast<size_t>(text.length()));
}

JSString* newString(JSContext* cx, const RString& text) {
    return jse::newString(cx, text.c_str(), static_cast<size_t>(text.length()));
}

bool returnString(JSContext* cx, const JS::CallArgs& args, const QD_API_String& text) {
    JSString* str = newString(cx, text);
    if (!str) return false;
    args.rval().setString(str);
    return true;
}

bool returnString(JSContext* cx, const JS::CallArgs& args, const RString& text) {
    JSString* str = newString(cx, text);
    if (!str) return false;
    args.rval().setString(str);
    return true;
}

JSObject* newStringArray(JSContext* cx, const QD_API_StringArray& strings) {
    std::vector<std::string> texts;
    QD_API_String text;
    for (int i = 0; i < strings.count(); ++i) {
        if (strings.string(i, text))
            texts.emplace_back(text.string(), static_cast<size_t>(text.length()));
    }
    return jse::newStringArray(cx, texts);
}

bool arrayTexts(JSContext* cx, JS::HandleObject array, ElementRule rule,
                std::vector<std::string>& texts) {
    uint32_t length = 0;
    if (!jse::arrayLength(cx, array, length)) return false;
    JS::RootedValue element(cx);
    std::string text;
    for (uint32_t i = 0; i < length; ++i) {
        if (!JS_GetElement(cx, array, i, &element)) return false;
        if (rule == STRING_ELEMENTS && !element.isString()) return false;
        if (rule == ONLY_STRINGS && !element.isString()) continue;
        if (!jse::valueToBytes(cx, element, text)) {
            // Nothing pending means an interrupt, which always stops.
            if (rule != CONVERTIBLE_ELEMENTS || !JS_IsExceptionPending(cx)) return false;
            JS_ClearPendingException(cx);
            continue;
        }
        texts.push_back(text);
    }
    return true;
}

QD_API_StringArray stringSet(const std::vector<std::string>& texts, bool skipEmpty) {
    QD_API_StringArray set;
    for (const std::string& text : texts) {
        if (!skipEmpty || !text.empty()) set.insert(apiString(text));
    }
    return set;
}

bool propertyName(JSContext* cx, JS::HandleId id, std::string& name) {
    return id.isString() && jse::stringBytes(cx, id.toString(), name);
}

}  // namespace qdjs
