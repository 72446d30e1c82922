#include "api/javascript/qdjsargs.h"

#include <js/PropertyAndElement.h>

#include <cstring>
#include <string>
#include <vector>

#include "api/javascript/engine/jsclass.h"
#include "api/javascript/engine/jsengine.h"
#include "api/javascript/engine/jsvalues.h"
#include "common/utils/verbose.h"

namespace {

const JSClassOps optionParserClassOps = {
    nullptr,                                   // addProperty
    nullptr,                                   // delProperty
    nullptr,                                   // enumerate
    nullptr,                                   // newEnumerate
    nullptr,                                   // resolve
    nullptr,                                   // mayResolve
    QDJS_Optionparser::optionparser_finalize,  // finalize
    nullptr,                                   // call
    nullptr,                                   // construct
    nullptr,                                   // trace
};

const JSClass optionParserClass = {
    "OptionParser", jse::PRIVATE_CLASS_FLAGS, &optionParserClassOps, nullptr, nullptr, nullptr};

char* copyBytes(const std::string& bytes) {
    char* copy = new char[bytes.size() + 1];
    std::memcpy(copy, bytes.data(), bytes.size());
    copy[bytes.size()] = '\0';
    return copy;
}

// The parser of the object the method was called on; the class prototype
// and objects whose slot could not be set have none.
QDJS_OptionparserImpl* parserOf(JSContext* cx, const JS::CallArgs& args, const char* method) {
    JSObject* self = args.thisv().isObject() ? &args.thisv().toObject() : nullptr;
    auto* holder = jse::instancePrivate<QDJS_OptionparserImplPtr>(self, &optionParserClass);
    if (!holder || !holder->get()) {
        jse::reportError(cx, "OptionParser.%s: no parser", method);
        return nullptr;
    }
    return holder->get();
}

bool returnBytes(JSContext* cx, const JS::CallArgs& args, const RString& bytes) {
    JSString* str = jse::newString(cx, bytes.c_str(), static_cast<size_t>(bytes.length()));
    if (!str) return false;
    args.rval().setString(str);
    return true;
}

bool methodMore(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    QDJS_OptionparserImpl* parser = parserOf(cx, args, "more");
    if (!parser) return false;
    args.rval().setBoolean(parser->more());
    return true;
}

bool methodOption(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    QDJS_OptionparserImpl* parser = parserOf(cx, args, "option");
    if (!parser) return false;
    args.rval().setInt32(parser->option());
    return true;
}

bool methodParameter(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    QDJS_OptionparserImpl* parser = parserOf(cx, args, "parameter");
    if (!parser) return false;
    return returnBytes(cx, args, parser->parameter());
}

bool methodNextIsOption(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    QDJS_OptionparserImpl* parser = parserOf(cx, args, "nextIsOption");
    if (!parser) return false;
    args.rval().setBoolean(parser->nextIsOption());
    return true;
}

bool methodError(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    QDJS_OptionparserImpl* parser = parserOf(cx, args, "error");
    if (!parser) return false;
    args.rval().setInt32(static_cast<int32_t>(parser->error()));
    return true;
}

bool methodAmbiguous(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    QDJS_OptionparserImpl* parser = parserOf(cx, args, "ambiguous");
    if (!parser) return false;
    return returnBytes(cx, args, parser->ambiguous());
}

const JSFunctionSpec optionParserMethods[] = {
    JS_FN("more", methodMore, 0, 0),
    JS_FN("option", methodOption, 0, 0),
    JS_FN("parameter", methodParameter, 0, 0),
    JS_FN("nextIsOption", methodNextIsOption, 0, 0),
    JS_FN("error", methodError, 0, 0),
    JS_FN("ambiguous", methodAmbiguous, 0, 0),
    JS_FS_END,
};

// The string elements of the array, in order; other elements are passed over.
bool copyArguments(JSContext* cx, JS::HandleObject array, std::vector<std::string>& strings) {
    uint32_t length = 0;
    if (!jse::arrayLength(cx, array, length)) return false;
    JS::RootedValue element(cx);
    std::string bytes;
    for (uint32_t i = 0; i < length; ++i) {
        if (!JS_GetElement(cx, array, i, &element)) return false;
        if (!element.isString()) continue;
        if (!jse::stringBytes(cx, element.toString(), bytes)) return false;
        strings.push_back(bytes);
    }
    return true;
}

// The option table: every string-named property whose value is an integer,
// in enumeration order.
bool copyOptions(JSContext* cx, JS::HandleObject options,
                 std::vector<std::pair<std::string, int32_t>>& table) {
    std::vector<std::string> names;
    if (!jse::propertyNames(cx, options, names)) return false;
    JS::RootedValue value(cx);
    for (const std::string& name : names) {
        JS::RootedString nameString(cx, jse::newString(cx, name));
        JS::RootedId id(cx);
        if (!nameString || !JS_StringToId(cx, nameString, &id) ||
            !JS_GetPropertyById(cx, options, id, &value))
            return false;
        if (jse::isInteger(value)) table.emplace_back(name, jse::integerOf(value));
    }
    return true;
}

}  // namespace

QDJS_OptionparserImpl::QDJS_OptionparserImpl(int32_t count, char** arguments,
                                             CommandLineParser::Option* table)
    : CommandLineParser(count, arguments, table),
      arguments_(arguments),
      count_(count),
      table_(table) {}

QDJS_OptionparserImpl::~QDJS_OptionparserImpl() {
    for (int32_t i = 0; i < count_; ++i) delete[] arguments_[i];
    delete[] arguments_;
    for (CommandLineParser::Option* entry = table_; entry->name; ++entry) delete[] entry->name;
    delete[] table_;
}

JSObject* QDJS_Optionparser::qdjs_InitOptionparserClass(JSContext* cx, JS::HandleObject obj) {
    JS::RootedObject proto(
        cx, JS_InitClass(cx, obj, nullptr, &optionParserClass, optionparser_constructor, 0, nullptr,
                         optionParserMethods, nullptr, nullptr));
    QD_TRACE("DEB_JS_QDJSOPTIONPARSER", "QDJS_Optionparser::qdjs_InitOptionparserClass(): proto = "
                                            << tracePointer(proto.get()));
    if (!proto || !jse::defineConvertHook(cx, proto, &optionParserClass, optionparser_convert))
        return nullptr;
    return proto;
}

JSObject* QDJS_Optionparser::qdjs_NewObjectObject(JSContext* cx,
                                                  const QDJS_OptionparserImplPtr& parser) {
    JS::RootedObject obj(cx, JS_NewObject(cx, &optionParserClass));
    QD_TRACE("DEB_JS_QDJSOPTIONPARSER",
             "QDJS_Optionparser::qdjs_NewObjectObject(): obj = " << tracePointer(obj.get()));
    if (!obj) return nullptr;
    if (!JS_DefineFunctions(cx, obj, optionParserMethods) ||
        !jse::defineConvertHook(cx, obj, &optionParserClass, optionparser_convert))
        return nullptr;
    jse::setPrivate(obj, new QDJS_OptionparserImplPtr(parser));
    return obj;
}

bool QDJS_Optionparser::optionparser_constructor(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    QD_TRACE("DEB_JS_QDJSOPTIONPARSER",
             "QDJS_Optionparser::optionparser_constructor(): argc = " << argc);
    if (args.length() != 2)
        return jse::reportError(cx, "OptionParser.constructor: need 2 arguments");
    if (!jse::isArray(cx, args[0]))
        return jse::reportError(cx, "OptionParser.constructor: argument 1 must be an Array");
    JS::RootedObject array(cx, &args[0].toObject());
    std::vector<std::string> strings;
    if (!copyArguments(cx, array, strings)) return false;
    QD_TRACE("DEB_JS_QDJSOPTIONPARSER",
             "QDJS_Optionparser::optionparser_constructor(): " << strings.size() << " strings");
    if (!args[1].isObject())
        return jse::reportError(cx, "OptionParser.constructor: argument 2 must be an Object");
    JS::RootedObject options(cx, &args[1].toObject());
    std::vector<std::pair<std::string, int32_t>> entries;
    if (!copyOptions(cx, options, entries)) return false;
    QD_TRACE("DEB_JS_QDJSOPTIONPARSER",
             "QDJS_Optionparser::optionparser_constructor(): " << entries.size() << " options");

    char** arguments = new char*[strings.size() + 1];
    for (size_t i = 0; i < strings.size(); ++i) arguments[i] = copyBytes(strings[i]);
    arguments[strings.size()] = nullptr;
    auto* table = new CommandLineParser::Option[entries.size() + 1];
    for (size_t i = 0; i < entries.size(); ++i)
        table[i] = {copyBytes(entries[i].first), entries[i].second};
    table[entries.size()] = {nullptr, 0};
    QDJS_OptionparserImplPtr parser(
        new QDJS_OptionparserImpl(static_cast<int32_t>(strings.size()), arguments, table));

    if (!args.isConstructing()) {
        JSObject* obj = qdjs_NewObjectObject(cx, parser);
        if (!obj) return false;
        args.rval().setObject(*obj);
        return true;
    }
    JS::RootedObject obj(cx, JS_NewObjectForConstructor(cx, &optionParserClass, args));
    if (!obj) return jse::reportError(cx, "OptionParser.contructor: JS_SetPrivate() failed");
    jse::setPrivate(obj, new QDJS_OptionparserImplPtr(parser));
    args.rval().setObject(*obj);
    return true;
}

bool QDJS_Optionparser::optionparser_convert(JSContext* cx, JS::HandleObject obj, JSType type,
                                             JS::MutableHandleValue result) {
    QD_TRACE("DEB_JS_QDJSOPTIONPARSER",
             "QDJS_Optionparser::optionparser_convert(): to " << jse::typeName(type));
    if (type == JSTYPE_OBJECT) {
        result.setObject(*obj);
        return true;
    }
    return jse::reportError(cx, "OptionParser.convert: can not convert to type %s",
                            jse::typeName(type));
}

void QDJS_Optionparser::optionparser_finalize(JS::GCContext*, JSObject* obj) {
    auto* holder = jse::instancePrivate<QDJS_OptionparserImplPtr>(obj, &optionParserClass);
    QD_TRACE("DEB_JS_QDJSOPTIONPARSER",
             "QDJS_Optionparser::optionparser_finalize(): holder = " << tracePointer(holder));
    delete holder;
}

bool QDJS_Client::qdjs_defineArgsObject(JSContext* cx, JS::HandleObject obj, int argc,
                                        char** argv) {
    std::vector<std::string> strings;
    for (int i = 0; i < argc; ++i) strings.emplace_back(argv[i]);
    JS::RootedObject array(cx, jse::newStringArray(cx, strings));
    QD_TRACE("DEB_JS_QDJSARGS", "QDJS_Client::qdjs_defineArgsObject(): argc = " << argc);
    if (!array) return false;
    JS::RootedValue value(cx, JS::ObjectValue(*array));
    return JS_DefineProperty(cx, obj, "argv", value, 0);
}
