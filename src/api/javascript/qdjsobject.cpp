#include "api/javascript/qdjsobject.h"

#include <js/PropertyAndElement.h>

#include <string>
#include <vector>

#include "api/javascript/engine/jsargs.h"
#include "api/javascript/engine/jsengine.h"
#include "api/javascript/engine/jsvalues.h"
#include "api/javascript/qdjsattribute.h"
#include "api/javascript/qdjsvalues.h"
#include "common/utils/verbose.h"

namespace {

using qdjs::apiString;

QD_API_Object& objectOf(JS::HandleObject target) {
    return *jse::privateOf<QD_API_Object>(target);
}

bool defineText(JSContext* cx, JS::HandleObject target, JS::HandleId id, const QD_API_String& text,
                unsigned attributes) {
    JS::RootedString str(cx, qdjs::newString(cx, text));
    if (!str) return false;
    JS::RootedValue v(cx, JS::StringValue(str));
    return JS_DefinePropertyById(cx, target, id, v, attributes);
}

// An attribute by name becomes an enumerable property, by index an element
// that for-in does not list; both hold the first value.
bool resolveAttribute(JSContext* cx, JS::HandleObject target, JS::HandleId id) {
    QD_API_Attribute attribute;
    if (id.isInt()) {
        if (!objectOf(target).attribute(id.toInt(), attribute)) return true;
        return defineText(cx, target, id, attribute.value(), 0);
    }
    std::string key;
    if (!qdjs::propertyName(cx, id, key) || !objectOf(target).attribute(apiString(key), attribute))
        return true;
    return defineText(cx, target, id, attribute.value(), JSPROP_ENUMERATE);
}

// Every attribute becomes a property anew, with its first value, in key
// order: a listing always gives the attributes sorted.
bool enumerateAttributes(JSContext* cx, JS::HandleObject target) {
    const QD_API_Object object = objectOf(target);
    QD_API_Attribute attribute;
    JS::RootedId id(cx);
    for (int i = 0; i < object.count(); ++i) {
        if (!object.attribute(i, attribute)) continue;
        JS::RootedString key(cx, qdjs::newString(cx, attribute.key()));
        JS::ObjectOpResult removed;
        if (!key || !JS_StringToId(cx, key, &id) ||
            !JS_DeletePropertyById(cx, target, id, removed) ||
            !defineText(cx, target, id, attribute.value(), JSPROP_ENUMERATE))
            return false;
    }
    return true;
}

// obj.key = 'text' | ['a', 'b'] replaces the attribute; '' removes it.
bool assignAttribute(JSContext* cx, JS::HandleObject target, JS::HandleId id, JS::HandleValue v,
                     JS::ObjectOpResult& result, bool& handled) {
    handled = true;
    const char* fail = "QD_API_Object.setProperty: %s";
    std::string key;
    if (!qdjs::propertyName(cx, id, key))
        return jse::reportError(cx, fail, "property name must be a string");
    if (key == "length" || key == "count") return result.succeed();  // read-only
    QD_API_Object& object = objectOf(target);
    if (v.isString()) {
        std::string text;
        if (!jse::stringBytes(cx, v.toString(), text)) return false;
        object.remove(apiString(key));
        if (text.empty()) {
            JS::ObjectOpResult ignored;
            return JS_DeletePropertyById(cx, target, id, ignored) && result.succeed();
        }
        object.insert(QD_API_Attribute(apiString(key), apiString(text)));
        // The property keeps the string as assigned, line ends included.
        return JS_DefinePropertyById(cx, target, id, v, JSPROP_ENUMERATE) && result.succeed();
    }
    if (!jse::isArray(cx, v))
        return jse::reportError(
            cx, fail, "argument must be either a String object or array of String objects");
    JS::RootedObject array(cx, &v.toObject());
    std::vector<std::string> texts;
    bool complete = qdjs::arrayTexts(cx, array, qdjs::STRING_ELEMENTS, texts);
    QD_API_StringArray values = qdjs::stringSet(texts, true);
    if (!complete || values.count() == 0) {
        JS_ClearPendingException(cx);
        return jse::reportError(cx, fail, "all array elements must be a String objects");
    }
    object.remove(apiString(key));
    object.insert(QD_API_Attribute(apiString(key), values));
    QD_API_Attribute stored;
    object.attribute(apiString(key), stored);
    return defineText(cx, target, id, stored.value(), JSPROP_ENUMERATE) && result.succeed();
}

bool removeAttribute(JSContext* cx, JS::HandleObject target, JS::HandleId id) {
    std::string key;
    if (qdjs::propertyName(cx, id, key)) objectOf(target).remove(apiString(key));
    return true;
}

bool attribute(JSContext* cx, const JS::CallArgs& call, QD_API_Object& object) {
    jse::NativeArgs args(cx, call, "QD_API_Object.attribute()");
    if (args.length() == 0) return args.fail("must have one argument");
    QD_API_Attribute found;
    bool present = false;
    if (jse::isInteger(call[0])) {
        present = object.attribute(jse::integerOf(call[0]), found);
    } else if (call[0].isString()) {
        std::string key;
        if (!jse::stringBytes(cx, call[0].toString(), key)) return false;
        present = object.attribute(apiString(key), found);
    }
    return present ? jse::returnObject(call, QDJS_Attribute::wrap(cx, found))
                   : args.returnUndefined();
}

bool title(JSContext* cx, const JS::CallArgs& call, QD_API_Object& object) {
    jse::NativeArgs args(cx, call, "QD_API_Object.title()");
    std::string languages;
    if (args.length() != 1 || !call[0].isString() || !args.bytes(0, languages))
        return args.fail("argument must be a String");
    return qdjs::returnString(cx, call, object.title(apiString(languages)));
}

bool attributeEditable(JSContext* cx, const JS::CallArgs& call, QD_API_Object& object) {
    jse::NativeArgs args(cx, call,
                         "QD_API_Object.attributeEditable(QD_API_Attribute, String, bool)");
    std::string user;
    if (args.length() != 3 || !call[1].isString() || !call[2].isBoolean() || !args.bytes(1, user))
        return args.fail(jse::INVALID_ARGUMENT);
    bool force = call[2].toBoolean();
    if (const QD_API_Attribute* given = QDJS_Attribute::unwrap(call[0])) {
        call.rval().setBoolean(object.attributeEditable(*given, apiString(user), force));
        return true;
    }
    if (!call[0].isString())
        return jse::reportError(cx,
                                "QD_API_Object.attributeEditable(): Argument 1 must be of type "
                                "QD_API_Attribute or String");
    std::string key;
    if (!args.bytes(0, key)) return false;
    call.rval().setBoolean(object.attributeEditable(apiString(key), apiString(user), force));
    return true;
}

bool insertAttribute(JSContext* cx, const JS::CallArgs& call, QD_API_Object& object) {
    return qdjs::addElement<QDJS_Attribute>(
        cx, call, "QD_API_Object.insert",
        [&object](const QD_API_Attribute& attribute) { object.insert(attribute); });
}

bool removeKey(JSContext* cx, const JS::CallArgs& call, QD_API_Object& object) {
    jse::NativeArgs args(cx, call, "QD_API_Object.remove");
    if (args.length() == 0) return args.fail("missing argument");
    if (args.length() > 1) return args.fail(jse::TOO_MANY_ARGUMENTS);
    std::string key;
    if (!call[0].isString() || !args.bytes(0, key)) return args.fail("argument must be a string");
    call.rval().setBoolean(object.remove(apiString(key)));
    return true;
}

}  // namespace

const JSFunctionSpec QDJS_Object::methods[] = {
    JS_FN("attribute", method<&attribute>, 1, 0),
    JS_FN("title", method<&title>, 1, 0),
    JS_FN("attributeEditable", method<&attributeEditable>, 1, 0),
    JS_FN("insert", method<&insertAttribute>, 1, 0),
    JS_FN("remove", method<&removeKey>, 1, 0),
    JS_FS_END,
};

const jse::DynamicHooks QDJS_Object::dynamicHooks = {
    resolveAttribute, enumerateAttributes, nullptr, assignAttribute, removeAttribute,
};

std::unique_ptr<QD_API_Object> QDJS_Object::construct(JSContext*, const JS::CallArgs& args) {
    QD_TRACE("DEB_JS_QDJSOBJECT", "QDJS_Object::object_constructor()");
    auto object = std::make_unique<QD_API_Object>();
    // Attributes join; any other argument is passed over.
    for (unsigned i = 0; i < args.length(); ++i) {
        if (const QD_API_Attribute* attribute = QDJS_Attribute::unwrap(args[i]))
            object->insert(*attribute);
    }
    return object;
}
