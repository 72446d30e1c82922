#include "api/javascript/qdjsobjectarray.h"

#include <js/PropertyAndElement.h>

#include <cstdlib>
#include <string>

#include "api/cplusplus/private/objectfield_private.h"
#include "api/javascript/engine/jsargs.h"
#include "api/javascript/engine/jsengine.h"
#include "api/javascript/engine/jsvalues.h"
#include "api/javascript/qdjsobject.h"
#include "api/javascript/qdjsvalues.h"
#include "common/utils/verbose.h"

namespace {

QD_API_ObjectArray& arrayOf(JS::HandleObject target) {
    return *jse::privateOf<QD_API_ObjectArray>(target);
}

// The index an id names: an element id, or a name such as "-1" that is a
// negative whole number.
bool indexOf(JSContext* cx, JS::HandleId id, int32_t& index) {
    if (id.isInt()) {
        index = id.toInt();
        return true;
    }
    std::string name;
    if (!qdjs::propertyName(cx, id, name) || name.size() < 2 || name.size() > 11 ||
        name[0] != '-' || name[1] < '1' || name[1] > '9')
        return false;
    char* end = nullptr;
    long value = std::strtol(name.c_str(), &end, 10);
    if (*end != '\0' || value < INT32_MIN) return false;
    index = static_cast<int32_t>(value);
    return true;
}

// A new script object holding a copy of element `index`; null with no error
// when there is none.
bool elementObject(JSContext* cx, const QD_API_ObjectArray& array, int32_t index,
                   JS::MutableHandleValue value, bool& found) {
    QD_API_Object object;
    found = array.object(index, object);
    if (!found) return true;
    JSObject* obj = QDJS_Object::wrap(cx, object);
    if (!obj) return false;
    value.setObject(*obj);
    return true;
}

bool readElement(JSContext* cx, JS::HandleObject target, JS::HandleId id,
                 JS::MutableHandleValue value, bool& found) {
    found = false;
    if (!id.isInt()) return true;
    return elementObject(cx, arrayOf(target), id.toInt(), value, found);
}

// for-in visits the indexes: each is defined (the reads stay fresh copies).
bool enumerateElements(JSContext* cx, JS::HandleObject target) {
    const QD_API_ObjectArray& array = arrayOf(target);
    JS::RootedValue value(cx);
    for (int32_t i = 0; i < array.count(); ++i) {
        bool found = false;
        if (!elementObject(cx, array, i, &value, found)) return false;
        if (found &&
            !JS_DefineElement(cx, target, static_cast<uint32_t>(i), value, JSPROP_ENUMERATE))
            return false;
    }
    return true;
}

bool assignElement(JSContext* cx, JS::HandleObject target, JS::HandleId id, JS::HandleValue v,
                   JS::ObjectOpResult& result, bool& handled) {
    int32_t index = 0;
    handled = indexOf(cx, id, index);
    if (!handled) return true;  // any other name is stored on the object
    QD_API_ObjectArray& array = arrayOf(target);
    if (index < 0 || index >= array.count())
        return jse::reportError(cx, "QD_API_ObjectArray.setProperty: index out of range");
    if (!QDJS_Object::objectOf(v))
        return jse::reportError(
            cx, "QD_API_ObjectArray.setProperty: array element must be of type QD_API_Object");
    if (const QD_API_Object* object = QDJS_Object::unwrap(v))
        array.impl_().objects[index] = object->impl_();
    return result.succeed();
}

bool append(JSContext* cx, const JS::CallArgs& call, QD_API_ObjectArray& array) {
    return qdjs::addElement<QDJS_Object>(
        cx, call, "QD_API_ObjectArray.append()",
        [&array](const QD_API_Object& object) { array.insert(object); });
}

// sort(order [, strong] [, languages] [, typeInfo...]): each argument is
// read in the state the one before left.
class SortArguments {
  public:
    explicit SortArguments(jse::NativeArgs& args) : args_(args) {}

    bool read() {
        if (args_.length() >= 5) return args_.fail("Must have less than 5 arguments");
        for (unsigned i = 0; i < args_.length(); ++i)
            if (!take(i)) return false;
        return true;
    }

    QD_API_SortParams params() const {
        QD_API_SortParams params;
        params.setSortOrder(qdjs::apiString(order_), strong_);
        params.setLanguages(qdjs::apiString(languages_), false);
        if (hasTypeInfo_) params.setTypeInfo(typeInfo_, false);
        return params;
    }

  private:
    enum State { ORDER, STRONG_OR_LANGUAGES, LANGUAGES, TYPE_INFO };

    bool take(unsigned i) {
        const JS::Value& v = args_[i];
        switch (state_) {
            case ORDER:
                if (!v.isString()) return refuse(i, "must be a String");
                state_ = STRONG_OR_LANGUAGES;
                return jse::stringBytes(args_.cx(), v.toString(), order_);
            case STRONG_OR_LANGUAGES:
                if (v.isBoolean()) {
                    strong_ = v.toBoolean();
                    state_ = LANGUAGES;
                    return true;
                }
                if (!v.isString())
                    return refuse(i, "must be a String (languages) or a Boolean (strong)");
                state_ = TYPE_INFO;
                return jse::stringBytes(args_.cx(), v.toString(), languages_);
            case LANGUAGES:
                if (!v.isString()) return refuse(i, "must be a String (languages)");
                state_ = TYPE_INFO;
                return jse::stringBytes(args_.cx(), v.toString(), languages_);
            case TYPE_INFO:
                if (!v.isObject() && !v.isNull())
                    return refuse(i, "must be of type QD_API_Object object");
                const QD_API_Object* object = QDJS_Object::unwrap(v);
                if (!object) return refuse(i, "must be of type QD_API_Object");
                typeInfo_ = *object;
                hasTypeInfo_ = true;
                return true;
        }
        return false;
    }

    bool refuse(unsigned i, const char* rule) {
        std::string text = "Argument " + std::to_string(i + 1) + " " + rule;
        return args_.fail(text.c_str());
    }

    jse::NativeArgs& args_;
    State state_ = ORDER;
    std::string order_;
    bool strong_ = false;
    std::string languages_;
    QD_API_Object typeInfo_;
    bool hasTypeInfo_ = false;
};

bool sortObjects(JSContext* cx, const JS::CallArgs& call, QD_API_ObjectArray& array) {
    jse::NativeArgs args(cx, call, "QD_API_ObjectArray.sort()");
    SortArguments arguments(args);
    if (!arguments.read()) return false;
    array.sort(arguments.params());
    return args.returnUndefined();
}

}  // namespace

const JSFunctionSpec QDJS_ObjectArray::methods[] = {
    JS_FN("append", method<&append>, 1, 0),
    JS_FN("sort", method<&sortObjects>, 2, 0),
    JS_FS_END,
};

const jse::DynamicHooks QDJS_ObjectArray::dynamicHooks = {
    nullptr, enumerateElements, readElement, assignElement, nullptr,
};

std::unique_ptr<QD_API_ObjectArray> QDJS_ObjectArray::construct(JSContext* cx,
                                                                const JS::CallArgs& call) {
    QD_TRACE("DEB_JS_QDJSOBJECTARRAY", "QDJS_ObjectArray::objectarray_constructor()");
    auto array = std::make_unique<QD_API_ObjectArray>();
    // Objects are appended; strings, numbers and Booleans are passed over.
    for (unsigned i = 0; i < call.length(); ++i) {
        if (!call[i].isObject() && !call[i].isNull()) continue;
        const QD_API_Object* object = QDJS_Object::unwrap(call[i]);
        if (!object) {
            (void)jse::reportError(
                cx, "QD_API_ObjectArray.constructor: element %u is not of type QD_API_Object", i);
            return nullptr;
        }
        array->insert(*object);
    }
    return array;
}
