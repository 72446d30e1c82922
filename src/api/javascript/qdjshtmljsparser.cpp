/*
 * Feeds text from a script to an HTML splitter and turns each piece the splitter hands back into a
 * call of a global script function. A parse copies the function names from the object's callback
 * properties, starts a fresh failure record, runs the splitter, and converts that record into its
 * own result. The splitter's handlers return nothing, so a failed callback can only leave flags
 * and a kept exception in the user object for finishParse() to raise. Names and splitter live in
 * the object and outlast a single parse, while the failure record does not.
 */
#include "api/javascript/qdjshtmljsparser.h"

#include <js/PropertyAndElement.h>

#include "api/javascript/engine/jsargs.h"
#include "api/javascript/engine/jsengine.h"
#include "api/javascript/engine/jsvalues.h"
#include "common/utils/verbose.h"

namespace {

const char* const CATEGORY = "DEB_JS_HTMLPARSER";

}  // namespace

// Indexed by Kind, so the order must follow the enum: index 3 is TO_VALUE and reads
// "javascriptToValueCB". A Kind added without its name here would leave a null pointer for
// JS_GetProperty.
const char* const QDJS_HTMLJavaScriptParserUser::propertyNames[KINDS] = {
    "htmlCB",    "javascriptCB", "javascriptToAttributeCB", "javascriptToValueCB",
    "includeCB", "errorCB",
};

void QDJS_HTMLJavaScriptParserUser::setContext(JSContext* cx) {
    cx_ = cx;
}

void QDJS_HTMLJavaScriptParserUser::clearNames() {
    for (std::string& name : names_) name.clear();
}

// Needs the context from setContext(), since the root is registered with it. Each startParse() is
// paired with a finishParse(), which releases that root.
void QDJS_HTMLJavaScriptParserUser::startParse() {
    failure_ = std::make_unique<JS::PersistentRootedValue>(cx_);
    failed_ = stopped_ = false;
}

bool QDJS_HTMLJavaScriptParserUser::finishParse() {
    // The kept value is let go here: a root must not outlive its context.
    std::unique_ptr<JS::PersistentRootedValue> failure = std::move(failure_);
    if (!failed_) return true;
    // When the script was stopped no exception is set, so the false result alone carries the stop
    // to the caller.
    if (!stopped_ && failure && !failure->isUndefined()) JS_SetPendingException(cx_, *failure);
    return false;
}

void QDJS_HTMLJavaScriptParserUser::pureHTML(const RString& text, int) {
    QD_TRACE(CATEGORY, "QDJS_HTMLJavaScriptParserUser::pureHTML()");
    callText(HTML, text);
}

void QDJS_HTMLJavaScriptParserUser::javascript(const RString& text, int) {
    QD_TRACE(CATEGORY, "QDJS_HTMLJavaScriptParserUser::javascript(): data: " << text.c_str());
    callText(JAVASCRIPT, text);
}

void QDJS_HTMLJavaScriptParserUser::javaScriptToAttrib(const RString& text, int) {
    QD_TRACE(CATEGORY, "QDJS_HTMLJavaScriptParserUser::javaScriptToAttrib()");
    callText(TO_ATTRIBUTE, text);
}

void QDJS_HTMLJavaScriptParserUser::javaScriptToValue(const RString& text, int) {
    QD_TRACE(CATEGORY, "QDJS_HTMLJavaScriptParserUser::javaScriptToValue()");
    callText(TO_VALUE, text);
}

void QDJS_HTMLJavaScriptParserUser::include(const RString& text, int) {
    QD_TRACE(CATEGORY, "QDJS_HTMLJavaScriptParserUser::include()");
    callText(INCLUDE, text);
}

void QDJS_HTMLJavaScriptParserUser::parseError(int code, int) {
    QD_TRACE(CATEGORY, "QDJS_HTMLJavaScriptParserUser::parseError()");
    JS::RootedValue argument(cx_, JS::Int32Value(code));
    call(ERROR, argument);
}

// Tests the name before building the string, so a kind without a callback costs no copy of its
// text. The length is passed explicitly, so a zero byte does not cut the piece short.
void QDJS_HTMLJavaScriptParserUser::callText(Kind kind, const RString& text) {
    if (stopped_ || names_[kind].empty()) return;
    JSString* str = jse::newString(cx_, text.c_str(), size_t(text.length()));
    JS::RootedValue argument(cx_, str ? JS::StringValue(str) : JS::UndefinedValue());
    if (!str) {
        // The callback is skipped for this piece, but stopped_ stays false and later pieces are
        // still delivered.
        failed_ = true;
        if (JS_IsExceptionPending(cx_)) jse::keepFailure(cx_, &*failure_);
        return;
    }
    call(kind, argument);
}

// Repeats the test made in callText() because parseError() comes here directly.
void QDJS_HTMLJavaScriptParserUser::call(Kind kind, JS::HandleValue argument) {
    const std::string& name = names_[kind];
    if (stopped_ || name.empty()) return;
    // The function is looked up by its name on the global at each call.
    JS::RootedObject global(cx_, JS::CurrentGlobalOrNull(cx_));
    JS::RootedValue function(cx_);
    bool ok;
    // With htmlCB set to a function named show, the global property "show" is what gets called,
    // even if it now holds another function. A top-level let or const is no property of the global
    // object, so a function reachable only that way is reported as not found.
    if (!global || !JS_GetProperty(cx_, global, name.c_str(), &function) || !function.isObject()) {
        ok = jse::reportError(cx_, "HTMLJavaScriptParser.parse: callback %s not found",
                              name.c_str());
    } else {
        QD_TRACE(CATEGORY, "QDJS_HTMLJavaScriptParserUser::callback(): global = "
                               << tracePointer(global)
                               << ", fprop = " << tracePointer(&function.toObject()));
        // The callback's return value is dropped: returning false does not end the split.
        JS::RootedValue ignored(cx_);
        ok = jse::callFunction(cx_, global, function, JS::HandleValueArray(argument), &ignored);
    }
    if (ok) return;
    failed_ = true;
    // Without an exception the script was stopped: nothing more is called.
    if (JS_IsExceptionPending(cx_))
        jse::keepFailure(cx_, &*failure_);
    else
        stopped_ = true;
}

const JSFunctionSpec QDJS_HTMLParser::methods[] = {
    JS_FN("parse", method<&parse>, 1, 0),
    JS_FN("reset", method<&reset>, 0, 0),
    JS_FS_END,
};

std::unique_ptr<QDJS_HTMLParserPrivate> QDJS_HTMLParser::construct(JSContext* cx,
                                                                   const JS::CallArgs& call) {
    jse::NativeArgs args(cx, call, "HTMLJavaScriptParser.constructor");
    if (!args.count(0, 0, jse::TOO_MANY_ARGUMENTS)) return nullptr;
    auto parser = std::make_unique<QDJS_HTMLParserPrivate>();
    QD_TRACE(CATEGORY, "QDJS_HTMLParser::parser_constructor(): initialized parser: "
                           << tracePointer(parser.get()));
    return parser;
}

namespace {

// Takes the name of the function in each callback property that is set; a
// property left undefined keeps the name stored before.
bool readCallbackNames(JSContext* cx, JS::HandleObject parserObject,
                       QDJS_HTMLJavaScriptParserUser& user) {
    using User = QDJS_HTMLJavaScriptParserUser;
    for (int kind = 0; kind < User::KINDS; ++kind) {
        JS::RootedValue value(cx);
        if (!JS_GetProperty(cx, parserObject, User::propertyNames[kind], &value)) return false;
        if (value.isUndefined()) continue;
        // A value that is not a function, null included, fails the whole parse; names read before
        // it in the loop stay stored.
        JSFunction* function = JS_ValueToFunction(cx, value);
        if (!function) return false;
        std::string name;
        // A function without a name has no id, so an empty name is stored and pieces of that kind
        // are dropped.
        JSString* id = JS_GetFunctionId(function);
        if (id && !jse::stringBytes(cx, id, name)) return false;
        user.setName(User::Kind(kind), name);
    }
    return true;
}

}  // namespace

bool QDJS_HTMLParser::parse(JSContext* cx, const JS::CallArgs& call,
                            QDJS_HTMLParserPrivate& parser) {
    QD_TRACE(CATEGORY,
             "QDJS_HTMLParser::parse(): obj = " << tracePointer(&call.thisv().toObject()));
    jse::NativeArgs args(cx, call, "HTMLJavaScriptParser.constructor");
    std::string text;
    if (call.length() != 1 || !call[0].isString() ||
        !jse::stringBytes(cx, call[0].toString(), text))
        return args.fail("missing or invalid argument");
    if (parser.busy) return args.fail("parse called from one of its own callbacks");
    JS::RootedObject self(cx, &call.thisv().toObject());
    parser.user.setContext(cx);
    // Runs before busy is set, so this early return cannot leave the object locked against later
    // parses.
    if (!readCallbackNames(cx, self, parser.user)) return false;
    parser.busy = true;
    parser.user.startParse();
    // The callbacks run inside this call, which is why busy encloses it and the failure record is
    // ready beforehand.
    parser.splitter.add(&parser.user, RString(text.data(), int(text.size())), 0);
    parser.busy = false;
    call.rval().setUndefined();
    return parser.user.finishParse();
}

bool QDJS_HTMLParser::reset(JSContext* cx, const JS::CallArgs& call,
                            QDJS_HTMLParserPrivate& parser) {
    QD_TRACE(CATEGORY, "QDJS_HTMLParser::reset()");
    jse::NativeArgs args(cx, call, "HTMLJavaScriptParser.reset");
    if (!args.count(0, 0, jse::TOO_MANY_ARGUMENTS)) return false;
    parser.splitter.reset();
    // Needed to forget a callback: setting its property back to undefined keeps the old name.
    // Properties still set on the object are read again by the next parse().
    parser.user.clearNames();
    return args.returnUndefined();
}
