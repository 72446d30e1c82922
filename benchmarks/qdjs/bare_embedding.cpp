// The least a SpiderMonkey program does to run a script file: start the
// engine, make a context (with the engine's own job queue, so that promises
// settle) and a global object, read and evaluate the file, run the jobs,
// shut down. startup_vs_bare.py times qdjs against it on an empty script,
// which leaves only the start-up and tear-down each program adds;
// out_of_memory_vs_bare.py on scripts that exhaust the heap, with the
// engine's own handling of a full heap.

#include <js/CompilationAndEvaluation.h>
#include <js/Initialization.h>
#include <js/SourceText.h>
#include <jsapi.h>
#include <jsfriendapi.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

const JSClass kGlobalClass = {"global", JSCLASS_GLOBAL_FLAGS, &JS::DefaultGlobalClassOps};

// The heap limit qdjs uses without -maxmemory.
const uint32_t kMaxHeapBytes = 8388608;

bool run(JSContext* cx, const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    JS::RealmOptions realmOptions;
    JS::RootedObject global(
        cx, JS_NewGlobalObject(cx, &kGlobalClass, nullptr, JS::FireOnNewGlobalHook, realmOptions));
    if (!global) return false;
    JSAutoRealm realm(cx, global);
    JS::CompileOptions options(cx);
    options.setFileAndLine(path.c_str(), 1);
    JS::SourceText<mozilla::Utf8Unit> source;
    if (!source.init(cx, text.data(), text.size(), JS::SourceOwnership::Borrowed)) return false;
    JS::RootedValue result(cx);
    if (!JS::Evaluate(cx, options, source, &result)) return false;
    js::RunJobs(cx);
    return !JS_IsExceptionPending(cx);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bare_embedding script.js\n");
        return 2;
    }
    if (!JS_Init()) return 1;
    JSContext* cx = JS_NewContext(kMaxHeapBytes);
    if (!cx) return 1;
    bool ok = js::UseInternalJobQueues(cx) && JS::InitSelfHostedCode(cx) && run(cx, argv[1]);
    JS_DestroyContext(cx);
    JS_ShutDown();
    return ok ? 0 : 1;
}
