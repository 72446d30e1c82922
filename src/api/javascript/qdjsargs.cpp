/*
 * Gives scripts an option parser and the argv array. OptionParser's construct first converts and
 * checks both script arguments, then copies them into null-terminated C arrays that the parser
 * object owns and frees. The small functions ahead of the method table each forward one script
 * call to that parser. For argv, keepScriptArguments stores the pointers and installArgv later
 * builds a script array from them.
 */
#include "api/javascript/qdjsargs.h"

#include <js/PropertyAndElement.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "api/javascript/engine/jsargs.h"
#include "api/javascript/engine/jsengine.h"
#include "api/javascript/engine/jsvalues.h"
#include "api/javascript/qdjsvalues.h"
#include "common/utils/verbose.h"

namespace {

using Parser = QDJS_OptionparserImplPtr;

// The copy is made with new[] because the parser's destructor releases it with delete[]. The
// terminator is added by hand, as memcpy copies just the counted bytes.
char* copyBytes(const std::string& bytes) {
    char* copy = new char[bytes.size() + 1];
    std::memcpy(copy, bytes.data(), bytes.size());
    copy[bytes.size()] = '\0';
    return copy;
}

bool returnBytes(JSContext* cx, const JS::CallArgs& args, const RString& bytes) {
    // The length is passed along, so the engine string does not depend on finding a terminator.
    JSString* str = jse::newString(cx, bytes.c_str(), static_cast<size_t>(bytes.length()));
    if (!str) return false;
    args.rval().setString(str);
    return true;
}

bool more(JSContext*, const JS::CallArgs& args, Parser& parser) {
    args.rval().setBoolean(parser->more());
    return true;
}

bool option(JSContext*, const JS::CallArgs& args, Parser& parser) {
    args.rval().setInt32(parser->option());
    return true;
}

bool parameter(JSContext* cx, const JS::CallArgs& args, Parser& parser) {
    return returnBytes(cx, args, parser->parameter());
}

bool nextIsOption(JSContext*, const JS::CallArgs& args, Parser& parser) {
    args.rval().setBoolean(parser->nextIsOption());
    return true;
}

bool errorCode(JSContext*, const JS::CallArgs& args, Parser& parser) {
    args.rval().setInt32(static_cast<int32_t>(parser->error()));
    return true;
}

bool ambiguous(JSContext* cx, const JS::CallArgs& args, Parser& parser) {
    return returnBytes(cx, args, parser->ambiguous());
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
        // The checks run in order: a string that could not be made is never turned into an id. A
        // failed read, such as a getter that throws, ends the whole copy.
        if (!nameString || !JS_StringToId(cx, nameString, &id) ||
            !JS_GetPropertyById(cx, options, id, &value))
            return false;
        // Other values are skipped without a report: {a: 1, b: "x"} gives one entry, a with 1.
        if (jse::isInteger(value)) table.emplace_back(name, jse::integerOf(value));
    }
    return true;
}

}  // namespace

// The script names need not match the C++ ones: "error" is served by errorCode. The end marker
// closes the table and has to stay last.
const JSFunctionSpec QDJS_Optionparser::methods[] = {
    JS_FN("more", method<&more>, 0, 0),
    JS_FN("option", method<&option>, 0, 0),
    JS_FN("parameter", method<&parameter>, 0, 0),
    JS_FN("nextIsOption", method<&nextIsOption>, 0, 0),
    JS_FN("error", method<&errorCode>, 0, 0),
    JS_FN("ambiguous", method<&ambiguous>, 0, 0),
    JS_FS_END,
};

// The base parser and the members share the same arrays; nothing is copied here, so the caller
// must not free them afterwards.
QDJS_OptionparserImpl::QDJS_OptionparserImpl(int32_t count, char** arguments,
                                             CommandLineParser::Option* table)
    : CommandLineParser(count, arguments, table),
      arguments_(arguments),
      count_(count),
      table_(table) {}

QDJS_OptionparserImpl::~QDJS_OptionparserImpl() {
    // The strings are freed by count, while the table is walked until an entry with a null name. A
    // table without that last entry would send the loop past its end.
    for (int32_t i = 0; i < count_; ++i) delete[] arguments_[i];
    delete[] arguments_;
    for (CommandLineParser::Option* entry = table_; entry->name; ++entry) delete[] entry->name;
    delete[] table_;
}

std::unique_ptr<Parser> QDJS_Optionparser::construct(JSContext* cx, const JS::CallArgs& call) {
    jse::NativeArgs args(cx, call, "OptionParser.constructor");
    JS::RootedObject array(cx);
    JS::RootedObject options(cx);
    std::vector<std::string> strings;
    std::vector<std::pair<std::string, int32_t>> entries;
    // The conversions run from left to right and stop at the first failure. All of them come
    // before the first new[], so returning null here leaves no array to free.
    if (!args.count(2, 2, "need 2 arguments") ||
        !args.array(0, &array, "argument 1 must be an Array") ||
        !qdjs::arrayTexts(cx, array, qdjs::ONLY_STRINGS, strings) ||
        !args.object(1, &options, "argument 2 must be an Object") ||
        !copyOptions(cx, options, entries))
        return nullptr;
    QD_TRACE("DEB_JS_QDJSOPTIONPARSER",
             "QDJS_Optionparser::construct(): " << strings.size() << " strings, " << entries.size()
                                                << " options");

    // One slot more than there are strings: for two strings, slots 0 and 1 hold the copies and
    // slot 2 the closing null.
    char** arguments = new char*[strings.size() + 1];
    for (size_t i = 0; i < strings.size(); ++i) arguments[i] = copyBytes(strings[i]);
    arguments[strings.size()] = nullptr;
    auto* table = new CommandLineParser::Option[entries.size() + 1];
    for (size_t i = 0; i < entries.size(); ++i)
        table[i] = {copyBytes(entries[i].first), entries[i].second};
    // This null name ends the table and is what the destructor's loop stops at.
    table[entries.size()] = {nullptr, 0};
    // The script object holds a counted pointer to the parser, and the arrays are freed when the
    // last reference goes.
    return std::make_unique<Parser>(
        new QDJS_OptionparserImpl(static_cast<int32_t>(strings.size()), arguments, table));
}

namespace {
// Zero and null until keepScriptArguments runs; installArgv then defines an empty array.
int scriptArgumentCount = 0;
char** scriptArguments = nullptr;
}  // namespace

void QDJS_Client::keepScriptArguments(int argc, char** argv) {
    // Only the pointers are stored; the strings are read later, in installArgv.
    scriptArgumentCount = argc;
    scriptArguments = argv;
}

bool QDJS_Client::installArgv(JSContext* cx, JS::HandleObject global) {
    std::vector<std::string> strings;
    // The strings are copied, so a script that changes its argv does not alter the process's own
    // arguments.
    for (int i = 0; i < scriptArgumentCount; ++i) strings.emplace_back(scriptArguments[i]);
    JS::RootedObject array(cx, jse::newStringArray(cx, strings));
    QD_TRACE("DEB_JS_QDJSARGS", "QDJS_Client::installArgv(): argc = " << scriptArgumentCount);
    // Has to come before the next line, which dereferences the array.
    if (!array) return false;
    JS::RootedValue value(cx, JS::ObjectValue(*array));
    // Attributes 0 make a property that scripts can overwrite or delete but that does not show up
    // when they enumerate the global.
    return JS_DefineProperty(cx, global, "argv", value, 0);
}
