#include "api/javascript/qdjskeyvalue.h"

#include <js/PropertyAndElement.h>

#include <string>
#include <vector>

#include "api/javascript/engine/jsargs.h"
#include "api/javascript/engine/jsengine.h"
#include "api/javascript/engine/jsvalues.h"
#include "api/javascript/qdjsconversions.h"
#include "api/javascript/qdjsvalues.h"
#include "common/http/formcoding.h"
#include "common/utils/verbose.h"

namespace {

using qdjs::coreString;

constexpr const char LINE_BREAK_REFUSED[] = "a field name or value must not hold CR or LF";

bool holdsLineBreak(const std::string& text) {
    return text.find_first_of("\r\n") != std::string::npos;
}

bool anyLineBreak(const std::vector<std::string>& texts) {
    for (const std::string& text : texts)
        if (holdsLineBreak(text)) return true;
    return false;
}

HeaderField makeField(const std::string& name, const std::vector<std::string>& values) {
    HeaderField field(coreString(name));
    for (const std::string& value : values) field.addValue(coreString(value));
    return field;
}

JSString* firstValue(JSContext* cx, const HeaderField& field) {
    return qdjs::newString(cx, field.values().count() > 0 ? field.values()[0] : RString());
}

// KeyValue

bool key(JSContext* cx, const JS::CallArgs& args, HeaderField& field) {
    return qdjs::returnString(cx, args, field.name());
}

bool value(JSContext* cx, const JS::CallArgs& args, HeaderField& field) {
    JSString* str = firstValue(cx, field);
    if (!str) return false;
    args.rval().setString(str);
    return true;
}

bool setValue(JSContext* cx, const JS::CallArgs& call, HeaderField& field) {
    jse::NativeArgs args(cx, call, "KeyValue.value");
    std::string text;
    if (!args.bytes(0, text)) return false;
    if (holdsLineBreak(text)) return args.fail(LINE_BREAK_REFUSED);
    field = makeField(std::string(field.name().c_str(), size_t(field.name().length())), {text});
    return args.returnUndefined();
}

bool values(JSContext* cx, const JS::CallArgs& args, HeaderField& field) {
    return jse::returnObject(args, rstringlist2jsval(cx, field.values()));
}

bool setValues(JSContext* cx, const JS::CallArgs& call, HeaderField& field) {
    jse::NativeArgs args(cx, call, "QD_API_Header.values");
    if (!jse::isArray(cx, call.get(0)))
        return args.fail("argument 2 must be an array of String objects");
    JS::RootedObject array(cx, &call[0].toObject());
    std::vector<std::string> texts;
    if (!qdjs::arrayTexts(cx, array, qdjs::ANY_ELEMENT, texts)) return false;
    if (texts.empty()) return args.fail("argument must be an array of String objects");
    if (anyLineBreak(texts)) return args.fail(LINE_BREAK_REFUSED);
    field = makeField(std::string(field.name().c_str(), size_t(field.name().length())), texts);
    return args.returnUndefined();
}

// KeyValueField

HeaderFields& fieldsOf(JS::HandleObject target) {
    return *jse::privateOf<HeaderFields>(target);
}

// Index of the field of that name (any letter case), or -1.
int fieldIndex(const HeaderFields& fields, const std::string& name) {
    int index = 0;
    return fields.find(HeaderField(coreString(name)), index) ? index : -1;
}

bool defineField(JSContext* cx, JS::HandleObject target, JS::HandleId id, const HeaderField& field,
                 unsigned attributes) {
    JS::RootedString str(cx, firstValue(cx, field));
    if (!str) return false;
    JS::RootedValue v(cx, JS::StringValue(str));
    return JS_DefinePropertyById(cx, target, id, v, attributes);
}

bool resolveField(JSContext* cx, JS::HandleObject target, JS::HandleId id) {
    const HeaderFields& fields = fieldsOf(target);
    if (id.isInt()) {
        int index = id.toInt();
        if (index < 0 || index >= fields.count()) return true;
        return defineField(cx, target, id, fields[index], 0);
    }
    std::string name;
    if (!qdjs::propertyName(cx, id, name)) return true;
    int index = fieldIndex(fields, name);
    return index < 0 || defineField(cx, target, id, fields[index], JSPROP_ENUMERATE);
}

// Every field becomes a property anew under its stored name, in list
// order; a property made earlier under another spelling of a field's name
// goes, so a listing names each field once.
bool enumerateFields(JSContext* cx, JS::HandleObject target) {
    const HeaderFields fields = fieldsOf(target);
    JS::Rooted<JS::IdVector> own(cx, JS::IdVector(cx));
    if (!JS_Enumerate(cx, target, &own)) return false;
    std::string name;
    for (size_t i = 0; i < own.length(); ++i) {
        JS::ObjectOpResult removed;
        if (qdjs::propertyName(cx, own[i], name) && fieldIndex(fields, name) >= 0 &&
            !JS_DeletePropertyById(cx, target, own[i], removed))
            return false;
    }
    JS::RootedId id(cx);
    for (int i = 0; i < fields.count(); ++i) {
        JS::RootedString fieldName(cx, qdjs::newString(cx, fields[i].name()));
        if (!fieldName || !JS_StringToId(cx, fieldName, &id) ||
            !defineField(cx, target, id, fields[i], JSPROP_ENUMERATE))
            return false;
    }
    return true;
}

bool isCountName(const std::string& name) {
    return name == "length" || name == "count";
}

bool assignField(JSContext* cx, JS::HandleObject target, JS::HandleId id, JS::HandleValue v,
                 JS::ObjectOpResult& result, bool& handled) {
    handled = true;
    const char* fail = "KeyValueField.setProperty: %s";
    std::string name;
    if (!qdjs::propertyName(cx, id, name))
        return jse::reportError(cx, fail, "property name must be a string");
    if (isCountName(name)) return result.succeed();  // read-only
    std::vector<std::string> texts;
    if (v.isString()) {
        texts.emplace_back();
        if (!jse::stringBytes(cx, v.toString(), texts.back())) return false;
    } else if (jse::isArray(cx, v)) {
        JS::RootedObject array(cx, &v.toObject());
        if (!qdjs::arrayTexts(cx, array, qdjs::STRING_ELEMENTS, texts) || texts.empty()) {
            JS_ClearPendingException(cx);
            return jse::reportError(cx, fail, "all array elements must be a String objects");
        }
    } else {
        return jse::reportError(
            cx, fail, "argument must be either a String object or array of String objects");
    }
    if (holdsLineBreak(name) || anyLineBreak(texts))
        return jse::reportError(cx, fail, LINE_BREAK_REFUSED);
    HeaderFields& fields = fieldsOf(target);
    fields.remove(coreString(name));
    HeaderField field = makeField(name, texts);
    fields.add(field);
    // The property holds what was assigned: the string, or the first element.
    return defineField(cx, target, id, field, JSPROP_ENUMERATE) && result.succeed();
}

bool removeField(JSContext* cx, JS::HandleObject target, JS::HandleId id) {
    std::string name;
    if (qdjs::propertyName(cx, id, name)) fieldsOf(target).remove(coreString(name));
    return true;
}

bool keyvalue(JSContext* cx, const JS::CallArgs& call, HeaderFields& fields) {
    jse::NativeArgs args(cx, call, "KeyValueField.keyvalue()");
    if (args.length() == 0) return args.fail("must have one argument (which keyvalue)");
    int index = -1;
    if (jse::isInteger(call[0])) {
        index = jse::integerOf(call[0]);
    } else if (call[0].isString()) {
        std::string name;
        if (!jse::stringBytes(cx, call[0].toString(), name)) return false;
        index = fieldIndex(fields, name);
    }
    if (index < 0 || index >= fields.count()) return args.returnUndefined();
    return jse::returnObject(call, QDJS_KeyValue::wrap(cx, fields[index]));
}

bool insertField(JSContext* cx, const JS::CallArgs& call, HeaderFields& fields) {
    return qdjs::addElement<QDJS_KeyValue>(
        cx, call, "QD_API_KeyValueField.insert",
        [&fields](const HeaderField& field) { fields.add(HeaderField(field)); });
}

}  // namespace

const JSPropertySpec QDJS_KeyValue::properties[] = {
    JS_PSG("key", getter<&key>, 0),
    JS_PSGS("value", getter<&value>, method<&setValue>, 0),
    JS_PSGS("values", getter<&values>, method<&setValues>, 0),
    JS_PS_END,
};

std::unique_ptr<HeaderField> QDJS_KeyValue::construct(JSContext* cx, const JS::CallArgs& call) {
    QD_TRACE("DEB_JS_QDJSHEADER", "QDJS_Header::header_constructor()");
    jse::NativeArgs args(cx, call, "KeyValue.constructor");
    if (!args.count(2, 2, "must have 2 arguments")) return nullptr;
    const char* wrongArgument =
        "argument 2 must be either an array of String objects or a String object";
    std::string name;
    std::vector<std::string> texts;
    bool usable = call[0].isString() && jse::stringBytes(cx, call[0].toString(), name);
    if (usable && call[1].isString()) {
        texts.emplace_back();
        usable = jse::stringBytes(cx, call[1].toString(), texts.back());
    } else if (usable && jse::isArray(cx, call[1])) {
        JS::RootedObject array(cx, &call[1].toObject());
        usable = qdjs::arrayTexts(cx, array, qdjs::STRING_ELEMENTS, texts) && !texts.empty();
    } else {
        usable = false;
    }
    if (!usable) {
        JS_ClearPendingException(cx);
        return args.refuse(wrongArgument);
    }
    if (holdsLineBreak(name) || anyLineBreak(texts)) return args.refuse(LINE_BREAK_REFUSED);
    return std::make_unique<HeaderField>(makeField(name, texts));
}

const JSFunctionSpec QDJS_KeyValueField::methods[] = {
    JS_FN("keyvalue", method<&keyvalue>, 1, 0),
    JS_FN("insert", method<&insertField>, 1, 0),
    JS_FS_END,
};

const jse::DynamicHooks QDJS_KeyValueField::dynamicHooks = {
    resolveField, enumerateFields, nullptr, assignField, removeField,
};

std::unique_ptr<HeaderFields> QDJS_KeyValueField::construct(JSContext* cx,
                                                            const JS::CallArgs& args) {
    QD_TRACE("DEB_JS_QDJSHEADERFIELD", "QDJS_Headerfield::headerfield_constructor()");
    auto fields = std::make_unique<HeaderFields>();
    std::string text;
    for (unsigned i = 0; i < args.length(); ++i) {
        if (args[i].isString()) {
            if (!jse::stringBytes(cx, args[i].toString(), text)) return nullptr;
            parseFormData(*fields, coreString(text));
        } else if (const HeaderField* field = QDJS_KeyValue::unwrap(args[i])) {
            fields->add(*field);
        }
    }
    return fields;
}
