#include "api/javascript/qdjsattribute.h"

#include <js/PropertyAndElement.h>

#include <string>
#include <vector>

#include "api/javascript/engine/jsargs.h"
#include "api/javascript/engine/jsengine.h"
#include "api/javascript/engine/jsvalues.h"
#include "api/javascript/qdjsvalues.h"
#include "common/utils/verbose.h"

namespace {

using qdjs::apiString;
using qdjs::returnString;

// QD_API_Attribute

bool key(JSContext* cx, const JS::CallArgs& args, QD_API_Attribute& attribute) {
    return returnString(cx, args, attribute.key());
}

bool value(JSContext* cx, const JS::CallArgs& args, QD_API_Attribute& attribute) {
    return returnString(cx, args, attribute.value());
}

bool setValue(JSContext* cx, const JS::CallArgs& args, QD_API_Attribute& attribute) {
    std::string text;
    if (!jse::valueToBytes(cx, args.get(0), text)) return false;
    attribute = QD_API_Attribute(attribute.key(), apiString(text));
    args.rval().setUndefined();
    return true;
}

bool values(JSContext* cx, const JS::CallArgs& args, QD_API_Attribute& attribute) {
    return jse::returnObject(args, qdjs::newStringArray(cx, attribute.values()));
}

bool setValues(JSContext* cx, const JS::CallArgs& call, QD_API_Attribute& attribute) {
    jse::NativeArgs args(cx, call, "QD_API_Attribute.values");
    if (!jse::isArray(cx, call.get(0)))
        return args.fail("argument 2 must be an array of String objects");
    std::vector<std::string> texts;
    JS::RootedObject array(cx, &call[0].toObject());
    if (!qdjs::arrayTexts(cx, array, qdjs::ANY_ELEMENT, texts)) return false;
    QD_API_StringArray set = qdjs::stringSet(texts, false);
    if (set.count() == 0) return args.fail("argument must be an array of String objects");
    attribute = QD_API_Attribute(attribute.key(), set);
    return args.returnUndefined();
}

bool langDepValue(JSContext* cx, const JS::CallArgs& call, QD_API_Attribute& attribute) {
    jse::NativeArgs args(cx, call, "QD_API_Attribute.langDepValue()");
    std::string languages;
    if (args.length() != 1 || !call[0].isString() || !args.bytes(0, languages))
        return args.fail("argument must be a String");
    return returnString(cx, call, attribute.langDepValue(apiString(languages)));
}

// QD_API_LanguageString

bool string(JSContext* cx, const JS::CallArgs& args, QD_API_LanguageString& text) {
    return returnString(cx, args, text.string());
}

bool language(JSContext* cx, const JS::CallArgs& args, QD_API_LanguageString& text) {
    return returnString(cx, args, text.language());
}

bool assignedText(JSContext* cx, const JS::CallArgs& call, std::string& text) {
    if (jse::valueToBytes(cx, call.get(0), text)) return true;
    return jse::reportError(
        cx, "QD_API_LanguageString.setProperty: cannot assign property (wrong type)");
}

bool setString(JSContext* cx, const JS::CallArgs& call, QD_API_LanguageString& text) {
    std::string bytes;
    if (!assignedText(cx, call, bytes)) return false;
    text.setString(apiString(bytes));
    call.rval().setUndefined();
    return true;
}

bool setLanguage(JSContext* cx, const JS::CallArgs& call, QD_API_LanguageString& text) {
    std::string code;
    if (!assignedText(cx, call, code)) return false;
    if (!text.setLanguage(apiString(code)))
        return jse::reportError(cx, "QD_API_LanguageString.setProperty: invalid language shortcut");
    call.rval().setUndefined();
    return true;
}

}  // namespace

const JSFunctionSpec QDJS_Attribute::methods[] = {
    JS_FN("langDepValue", method<&langDepValue>, 1, 0),
    JS_FS_END,
};

const JSPropertySpec QDJS_Attribute::properties[] = {
    JS_PSG("key", getter<&key>, JSPROP_PERMANENT),
    JS_PSGS("value", getter<&value>, method<&setValue>, 0),
    JS_PSGS("values", getter<&values>, method<&setValues>, 0),
    JS_PS_END,
};

std::unique_ptr<QD_API_Attribute> QDJS_Attribute::construct(JSContext* cx,
                                                            const JS::CallArgs& call) {
    QD_TRACE("DEB_JS_QDJSATTRIBUTE", "QDJS_Attribute::attribute_constructor()");
    jse::NativeArgs args(cx, call, "QD_API_Attribute.constructor");
    if (!args.count(2, 2, "must have 2 arguments")) return nullptr;
    std::string key;
    if (!call[0].isString() || !args.bytes(0, key))
        return args.refuse("argument 1 must be a String object");
    const char* wrongValue =
        "argument 2 must be either an array of String objects or a String object";
    if (call[1].isString()) {
        std::string value;
        if (!args.bytes(1, value)) return nullptr;
        return std::make_unique<QD_API_Attribute>(apiString(key), apiString(value));
    }
    if (!jse::isArray(cx, call[1])) return args.refuse(wrongValue);
    JS::RootedObject array(cx, &call[1].toObject());
    std::vector<std::string> texts;
    bool complete = qdjs::arrayTexts(cx, array, qdjs::STRING_ELEMENTS, texts);
    QD_API_StringArray set = qdjs::stringSet(texts, false);
    if (!complete || set.count() == 0) {
        JS_ClearPendingException(cx);
        return args.refuse(wrongValue);
    }
    return std::make_unique<QD_API_Attribute>(apiString(key), set);
}

const JSPropertySpec QDJS_LanguageString::properties[] = {
    JS_PSGS("string", getter<&string>, method<&setString>, 0),
    JS_PSGS("language", getter<&language>, method<&setLanguage>, 0),
    JS_PS_END,
};

std::unique_ptr<QD_API_LanguageString> QDJS_LanguageString::construct(JSContext* cx,
                                                                      const JS::CallArgs& call) {
    QD_TRACE("DEB_JS_QDJSLANGSTRING", "QDJS_QD_API_LanguageString::constructor()");
    jse::NativeArgs args(cx, call, "QD_API_LanguageString.constructor");
    if (!args.arity(2, 2)) return nullptr;
    std::string code;
    std::string text;
    if (!args.bytes(0, code, "first argument must be a string") ||
        !args.bytes(1, text, "second argument must be a string"))
        return nullptr;
    return std::make_unique<QD_API_LanguageString>(apiString(code), apiString(text));
}
