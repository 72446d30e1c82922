#include "api/javascript/qdjsconversions.h"

#include <js/Exception.h>
#include <js/PropertyAndElement.h>

#include <cstring>
#include <string>
#include <vector>

#include "api/javascript/engine/jsvalues.h"

JSObject* rstringlist2jsval(JSContext* cx, const Array<RString>& list) {
    std::vector<std::string> strings;
    strings.reserve(static_cast<size_t>(list.count()));
    for (int i = 0; i < list.count(); ++i) strings.emplace_back(list[i].c_str(), list[i].length());
    return jse::newStringArray(cx, strings);
}

bool jsval2stringset(JSContext* cx, JS::HandleObject array, SortedArray<RString>& set) {
    bool complete = true;
    uint32_t length = 0;
    if (!jse::arrayLength(cx, array, length)) {
        JS_ClearPendingException(cx);
        length = 0;
    }
    JS::RootedValue element(cx);
    std::string bytes;
    for (uint32_t i = 0; i < length; ++i) {
        if (!JS_GetElement(cx, array, i, &element) || !jse::valueToBytes(cx, element, bytes)) {
            JS_ClearPendingException(cx);
            complete = false;
            continue;
        }
        set.insert(RString(bytes.data(), static_cast<int>(bytes.size())));
    }
    return complete;
}

bool jsval2charvector(JSContext* cx, JS::HandleObject array, char**& vector, int& count) {
    vector = nullptr;
    count = 0;
    uint32_t length = 0;
    if (!jse::arrayLength(cx, array, length)) {
        JS_ClearPendingException(cx);
        return false;
    }
    std::vector<char*> strings;
    strings.reserve(length + 1);
    JS::RootedValue element(cx);
    std::string bytes;
    for (uint32_t i = 0; i < length; ++i) {
        bool ok = JS_GetElement(cx, array, i, &element) && element.isString() &&
                  jse::stringBytes(cx, element.toString(), bytes);
        if (!ok) {
            JS_ClearPendingException(cx);
            for (char* s : strings) delete[] s;
            return false;
        }
        char* copy = new char[bytes.size() + 1];
        std::memcpy(copy, bytes.data(), bytes.size());
        copy[bytes.size()] = '\0';
        strings.push_back(copy);
    }
    vector = new char*[strings.size() + 1];
    std::copy(strings.begin(), strings.end(), vector);
    vector[strings.size()] = nullptr;
    count = static_cast<int>(strings.size());
    return true;
}

bool jsobject2stringmap(JSContext* cx, JS::HandleObject obj, RString2RStringMap& map) {
    std::vector<std::string> names;
    if (!jse::propertyNames(cx, obj, names)) {
        JS_ClearPendingException(cx);
        return true;
    }
    JS::RootedValue value(cx);
    std::string text;
    for (const std::string& name : names) {
        JS::RootedString nameString(cx, jse::newString(cx, name));
        JS::RootedId id(cx);
        if (!nameString || !JS_StringToId(cx, nameString, &id) ||
            !JS_GetPropertyById(cx, obj, id, &value) || !jse::valueToBytes(cx, value, text)) {
            JS_ClearPendingException(cx);
            continue;
        }
        map.insert(RString(name.data(), static_cast<int>(name.size())),
                   RString(text.data(), static_cast<int>(text.size())));
    }
    return true;
}
