#include "api/javascript/qdjsshell.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "api/javascript/engine/jsargs.h"
#include "api/javascript/engine/jsengine.h"
#include "api/javascript/engine/jsvalues.h"

void QDJS_StdoutCB::write(const char* data, int length) {
    std::fwrite(data, 1, static_cast<size_t>(length), stdout);
}

void QDJS_StderrCB::write(const char* data, int length) {
    std::fwrite(data, 1, static_cast<size_t>(length), stderr);
}

namespace {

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
    jse::NativeArgs args(cx, argc, vp, "read");
    int32_t wanted = 0;
    if (!args.count(1, 1, jse::WRONG_NUMBER_OF_ARGUMENTS) ||
        !args.integer(0, wanted, jse::INVALID_ARGUMENT))
        return false;
    std::string bytes;
    char chunk[8192];
    while (wanted > 0 && static_cast<int32_t>(bytes.size()) < wanted) {
        size_t ask = std::min(sizeof chunk, static_cast<size_t>(wanted) - bytes.size());
        size_t got = std::fread(chunk, 1, ask, stdin);
        bytes.append(chunk, got);
        if (got < ask) break;
    }
    return args.returnBytes(bytes);
}

// readln(): one line without its line feed; at the end of the input what was
// read before it (possibly nothing).
bool shellReadln(JSContext* cx, unsigned argc, JS::Value* vp) {
    jse::NativeArgs args(cx, argc, vp, "readln");
    if (!args.count(0, 0, jse::TOO_MANY_ARGUMENTS)) return false;
    std::string line;
    int c;
    while ((c = getc_unlocked(stdin)) != EOF && c != '\n') line += static_cast<char>(c);
    return args.returnBytes(line);
}

bool shellGetpass(JSContext* cx, unsigned argc, JS::Value* vp) {
    jse::NativeArgs args(cx, argc, vp, "getpass");
    std::string prompt;
    std::string piece;
    for (unsigned i = 0; i < args.length(); ++i) {
        if (!args.bytes(i, piece)) return false;
        if (i > 0) prompt += ' ';
        prompt += piece;
    }
    const char* password = ::getpass(prompt.c_str());
    return args.returnBytes(password ? password : "");
}

bool shellInteractive(JSContext*, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    args.rval().setBoolean(::isatty(0) != 0);
    return true;
}

bool shellGC(JSContext* cx, unsigned argc, JS::Value* vp) {
    jse::collectGarbage(cx);
    return jse::NativeArgs(cx, argc, vp, "GC").returnUndefined();
}

bool shellMaybeGC(JSContext* cx, unsigned argc, JS::Value* vp) {
    jse::maybeCollectGarbage(cx);
    return jse::NativeArgs(cx, argc, vp, "maybeGC").returnUndefined();
}

bool shellExit(JSContext* cx, unsigned argc, JS::Value* vp) {
    jse::NativeArgs args(cx, argc, vp, "exit");
    if (!args.count(0, 1, jse::TOO_MANY_ARGUMENTS)) return false;
    int32_t code = 0;
    if (args.length() == 1 && !jse::toInt32Rounded(cx, args[0], code))
        return args.fail(jse::INVALID_ARGUMENT);
    std::exit(code);
}

bool shellInclude(JSContext* cx, unsigned argc, JS::Value* vp) {
    jse::NativeArgs args(cx, argc, vp, "include");
    std::string name;
    if (!args.count(1, 1, jse::INVALID_NUMBER_OF_ARGUMENTS) ||
        !args.bytes(0, name, jse::INVALID_ARGUMENT))
        return false;
    if (name.empty()) return args.fail("empty file name");
    JS::RootedObject global(cx, JS::CurrentGlobalOrNull(cx));
    JS::RootedScript script(cx, QDJS_Utils::loadScript(cx, global, name.c_str(), 1));
    if (!script) return jse::reportError(cx, "include: could not load file %s", name.c_str());
    return jse::executeScript(cx, script, args.rval());
}

bool shellSystem(JSContext* cx, unsigned argc, JS::Value* vp) {
    jse::NativeArgs args(cx, argc, vp, "system");
    std::string command;
    if (!args.count(1, 1, jse::INVALID_NUMBER_OF_ARGUMENTS) ||
        !args.bytes(0, command, jse::INVALID_ARGUMENT))
        return false;
    args.rval().setInt32(std::system(command.c_str()));
    return true;
}

bool shellSetBinary(JSContext* cx, unsigned argc, JS::Value* vp) {
    jse::NativeArgs args(cx, argc, vp, "setBinary");
    return args.count(0, 0, jse::TOO_MANY_ARGUMENTS) && args.returnUndefined();
}

}  // namespace

const JSFunctionSpec QDJS_Shell::outputFunctions[] = {
    JS_FN("GC", shellGC, 0, 0),
    JS_FN("maybeGC", shellMaybeGC, 0, 0),
    JS_FN("print", shellPrint, 0, 0),
    JS_FN("write", shellWrite, 0, 0),
    JS_FN("writeln", shellPrint, 0, 0),
    JS_FN("setBinary", shellSetBinary, 0, 0),
    JS_FS_END,
};

const JSFunctionSpec QDJS_Shell::machineFunctions[] = {
    JS_FN("exit", shellExit, 1, 0),       JS_FN("getpass", shellGetpass, 0, 0),
    JS_FN("include", shellInclude, 1, 0), JS_FN("interactive", shellInteractive, 0, 0),
    JS_FN("read", shellRead, 1, 0),       JS_FN("readln", shellReadln, 0, 0),
    JS_FN("system", shellSystem, 1, 0),   JS_FS_END,
};
