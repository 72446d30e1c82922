#include "api/javascript/qdjsshell.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "api/javascript/engine/jsengine.h"
#include "api/javascript/engine/jsvalues.h"

void QDJS_StdoutCB::write(const char* data, int length) {
    std::fwrite(data, 1, static_cast<size_t>(length), stdout);
}

void QDJS_StderrCB::write(const char* data, int length) {
    std::fwrite(data, 1, static_cast<size_t>(length), stderr);
}

namespace {

bool returnString(JSContext* cx, const JS::CallArgs& args, const std::string& bytes) {
    JSString* str = jse::newString(cx, bytes);
    if (!str) return false;
    args.rval().setString(str);
    return true;
}

// print and writeln: the values with blanks between them and a line break.
bool shellPrint(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    QDJS_StdoutCB out;
    bool ok = QDJS_Utils::write(cx, args, &out, true);
    if (ok) std::fputc('\n', stdout);
    std::fflush(stdout);
    args.rval().setUndefined();
    return ok;
}

bool shellWrite(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    QDJS_StdoutCB out;
    bool ok = QDJS_Utils::write(cx, args, &out, true);
    std::fflush(stdout);
    args.rval().setUndefined();
    return ok;
}

// read(n): up to n bytes of standard input. The buffer grows with what
// arrives, so a large count costs nothing when the input is short; a
// negative count reads nothing.
bool shellRead(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    if (args.length() != 1) return jse::reportError(cx, "read: wrong number of arguments");
    if (!jse::isInteger(args[0])) return jse::reportError(cx, "read: invalid argument");
    int32_t wanted = jse::integerOf(args[0]);
    std::string bytes;
    char chunk[8192];
    while (wanted > 0 && static_cast<int32_t>(bytes.size()) < wanted) {
        size_t ask = std::min(sizeof chunk, static_cast<size_t>(wanted) - bytes.size());
        size_t got = std::fread(chunk, 1, ask, stdin);
        bytes.append(chunk, got);
        if (got < ask) break;
    }
    return returnString(cx, args, bytes);
}

// readln(): one line without its line feed; at the end of the input what was
// read before it (possibly nothing).
bool shellReadln(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    if (args.length() > 0) return jse::reportError(cx, "readln: too many arguments");
    std::string line;
    int c;
    while ((c = getc_unlocked(stdin)) != EOF && c != '\n') line += static_cast<char>(c);
    return returnString(cx, args, line);
}

bool shellGetpass(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    std::string prompt;
    std::string piece;
    for (unsigned i = 0; i < args.length(); ++i) {
        if (!jse::valueToBytes(cx, args[i], piece)) return false;
        if (i > 0) prompt += ' ';
        prompt += piece;
    }
    const char* password = ::getpass(prompt.c_str());
    return returnString(cx, args, password ? password : "");
}

bool shellInteractive(JSContext*, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    args.rval().setBoolean(::isatty(0) != 0);
    return true;
}

bool shellGC(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    jse::collectGarbage(cx);
    args.rval().setUndefined();
    return true;
}

bool shellMaybeGC(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    jse::maybeCollectGarbage(cx);
    args.rval().setUndefined();
    return true;
}

bool shellExit(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    if (args.length() > 1) return jse::reportError(cx, "exit: too many arguments");
    int32_t code = 0;
    if (args.length() == 1 && !jse::toInt32Rounded(cx, args[0], code))
        return jse::reportError(cx, "exit: invalid argument");
    std::exit(code);
}

bool shellInclude(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    if (args.length() != 1) return jse::reportError(cx, "include: invalid number of arguments");
    std::string name;
    if (!jse::valueToBytes(cx, args[0], name))
        return jse::reportError(cx, "include: invalid argument");
    if (name.empty()) return jse::reportError(cx, "include: empty file name");
    JS::RootedObject global(cx, JS::CurrentGlobalOrNull(cx));
    JS::RootedScript script(cx, QDJS_Utils::loadScript(cx, global, name.c_str(), 1));
    if (!script) return jse::reportError(cx, "include: could not load file %s", name.c_str());
    return jse::executeScript(cx, script, args.rval());
}

bool shellSystem(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    if (args.length() != 1) return jse::reportError(cx, "system: invalid number of arguments");
    std::string command;
    if (!jse::valueToBytes(cx, args[0], command))
        return jse::reportError(cx, "system: invalid argument");
    args.rval().setInt32(std::system(command.c_str()));
    return true;
}

bool shellSetBinary(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    if (args.length() > 0) return jse::reportError(cx, "setBinary: too many arguments");
    args.rval().setUndefined();
    return true;
}

const JSFunctionSpec shellFunctions[] = {
    JS_FN("GC", shellGC, 0, 0),
    JS_FN("exit", shellExit, 1, 0),
    JS_FN("getpass", shellGetpass, 0, 0),
    JS_FN("include", shellInclude, 1, 0),
    JS_FN("interactive", shellInteractive, 0, 0),
    JS_FN("maybeGC", shellMaybeGC, 0, 0),
    JS_FN("print", shellPrint, 0, 0),
    JS_FN("read", shellRead, 1, 0),
    JS_FN("readln", shellReadln, 0, 0),
    JS_FN("system", shellSystem, 1, 0),
    JS_FN("write", shellWrite, 0, 0),
    JS_FN("writeln", shellPrint, 0, 0),
    JS_FN("setBinary", shellSetBinary, 0, 0),
    JS_FS_END,
};

}  // namespace

bool QDJS_Shell::qdjs_InitShellFunctions(JSContext* cx, JS::HandleObject obj) {
    return JS_DefineFunctions(cx, obj, shellFunctions);
}
