// The least a SpiderMonkey program does to run a script file: start the
// engine, make a context (with the engine's own job queue, so that promises
// settle) and a global object, read and evaluate the file, run the jobs,
// shut down. startup_vs_bare.py times qdjs against it on an empty script,
// which leaves only the start-up and tear-down each program adds;
// out_of_memory_vs_bare.py on scripts that exhaust the heap, with the
// engine's own handling of a full heap (a full collection before an
// allocation fails at most once a minute). With -collect it collects the
// full heap before every allocation that would fail: qdjs's program tests
// compare qdjs with that on scripts whose heap fills with garbage. With
// -maxmemory BYTES the heap has that limit, as qdjs's option gives it.

#include <js/CompilationAndEvaluation.h>
#include <js/Conversions.h>
#include <js/Initialization.h>
#include <js/SourceText.h>
#include <jsapi.h>
#include <jsfriendapi.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

const JSClass kGlobalClass = {
    "global", JSCLASS_GLOBAL_FLAGS, &JS::DefaultGlobalClassOps, nullptr, nullptr, nullptr};

// The heap limit qdjs uses without -maxmemory, and the stack qdjs lets the
// engine use (half of a thread's usual 8 MiB): a deep recursion runs as far.
const uint32_t kMaxHeapBytes = 8388608;
const size_t kNativeStackQuota = 4 * 1024 * 1024;

// print(...): the arguments as strings, separated by blanks, and a line
// break, so that a script shows how it ended.
bool print(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    for (unsigned i = 0; i < args.length(); ++i) {
        JS::RootedString text(cx, JS::ToString(cx, args[i]));
        if (!text) return false;
        JS::UniqueChars bytes = JS_EncodeStringToUTF8(cx, text);
        if (!bytes) return false;
        std::printf("%s%s", i ? " " : "", bytes.get());
    }
    std::printf("\n");
    std::fflush(stdout);
    args.rval().setUndefined();
    return true;
}

bool run(JSContext* cx, const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    JS::RealmOptions realmOptions;
    JS::RootedObject global(
        cx, JS_NewGlobalObject(cx, &kGlobalClass, nullptr, JS::FireOnNewGlobalHook, realmOptions));
    if (!global) return false;
    JSAutoRealm realm(cx, global);
    if (!JS_DefineFunction(cx, global, "print", print, 0, 0)) return false;
    JS::CompileOptions options(cx);
    options.setFileAndLine(path.c_str(), 1);
    JS::SourceText<mozilla::Utf8Unit> source;
    if (!source.init(cx, text.data(), text.size(), JS::SourceOwnership::Borrowed)) return false;
    JS::RootedValue result(cx);
    bool ok = JS::Evaluate(cx, options, source, &result);
    if (ok) js::RunJobs(cx);
    JS::RootedValue exception(cx);
    if (!JS_GetPendingException(cx, &exception)) return ok;
    // The exception that ended the script, as the last line.
    JS_ClearPendingException(cx);
    JS::RootedString described(cx, JS::ToString(cx, exception));
    JS::UniqueChars bytes = described ? JS_EncodeStringToUTF8(cx, described) : nullptr;
    std::fprintf(stderr, "uncaught exception: %s\n", bytes ? bytes.get() : "?");
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    bool collect = false;
    uint32_t maxHeapBytes = kMaxHeapBytes;
    int arg = 1;
    for (; arg < argc - 1; ++arg) {
        const std::string option = argv[arg];
        if (option == "-collect") {
            collect = true;
        } else if (option == "-maxmemory" && arg + 2 < argc) {
            maxHeapBytes = static_cast<uint32_t>(std::strtoul(argv[++arg], nullptr, 10));
        } else {
            break;
        }
    }
    if (arg != argc - 1 || maxHeapBytes == 0) {
        std::fprintf(stderr, "usage: bare_embedding [-collect] [-maxmemory BYTES] script.js\n");
        return 2;
    }
    if (!JS_Init()) return 1;
    JSContext* cx = JS_NewContext(maxHeapBytes);
    if (!cx) return 1;
    JS_SetNativeStackQuota(cx, kNativeStackQuota);
    if (collect) JS_SetGCParameter(cx, JSGC_MIN_LAST_DITCH_GC_PERIOD, 0);
    bool ok = js::UseInternalJobQueues(cx) && JS::InitSelfHostedCode(cx) && run(cx, argv[argc - 1]);
    JS_DestroyContext(cx);
    JS_ShutDown();
    return ok ? 0 : 1;
}
