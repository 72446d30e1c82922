// qdjs precompiled-script containers. With an even first byte the rest is a
// container: one whose length or checksum does not agree with its bytes is
// refused without a pending exception (one that agrees is trusted as code,
// like script text, and is not decoded here). With an odd first byte the
// rest is script text: what compiles is written as a container that decodes,
// and the same container with one byte changed (the second input byte picks
// which) is refused.

#include <jsapi.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "api/javascript/engine/jsengine.h"
#include "api/javascript/engine/jsscript.h"
#include "fuzz/fuzz_check.h"

namespace {

JSContext* cx = nullptr;
JS::PersistentRootedObject* global = nullptr;

void quiet(JSContext*, const char*, const jse::ErrorReport*) {}

uint32_t readLittleEndian32(const uint8_t* b) {
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

// Whether the header agrees with the bytes: the engine would be handed them.
bool headerAgrees(const uint8_t* bytes, size_t length) {
    if (length <= jse::PRECOMPILED_HEADER_SIZE ||
        readLittleEndian32(bytes) != jse::PRECOMPILED_MAGIC)
        return false;
    if (readLittleEndian32(bytes + 4) != length - jse::PRECOMPILED_HEADER_SIZE) return false;
    uint32_t hash = 2166136261u;
    for (size_t i = jse::PRECOMPILED_HEADER_SIZE; i < length; ++i) {
        hash ^= bytes[i];
        hash *= 16777619u;
    }
    return hash == readLittleEndian32(bytes + 8);
}

void refused(const std::string& container) {
    JS::RootedScript script(cx, jse::decodeScript(cx, container.data(), container.size()));
    FUZZ_CHECK(!script);
    FUZZ_CHECK(!JS_IsExceptionPending(cx));
}

}  // namespace

// The engine keeps what it compiles in its own caches past each run, which
// the leak check would count against every input.
extern "C" const char* __asan_default_options() {
    return "detect_leaks=0";
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FUZZ_CHECK(jse::initEngine());
    cx = jse::newContext(64 * 1024 * 1024);
    FUZZ_CHECK(cx != nullptr);
    jse::setErrorReporter(cx, quiet);
    global = new JS::PersistentRootedObject(cx, jse::newGlobalObject(cx, nullptr));
    FUZZ_CHECK(*global && jse::initStandardClasses(cx, *global));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size < 2 || size > 20000) return 0;
    JSAutoRealm realm(cx, *global);
    const uint8_t* data = bytes + 1;
    const size_t length = size - 1;
    if (bytes[0] % 2 == 0) {
        if (!headerAgrees(data, length))
            refused(std::string(reinterpret_cast<const char*>(data), length));
        return 0;
    }
    std::string container;
    if (!jse::encodeScript(cx, reinterpret_cast<const char*>(data), length, "fuzz.js", container)) {
        JS_ClearPendingException(cx);
        return 0;
    }
    FUZZ_CHECK(jse::isPrecompiled(container.data(), container.size()));
    {
        JS::RootedScript script(cx, jse::decodeScript(cx, container.data(), container.size()));
        FUZZ_CHECK(script);
    }
    std::string damaged = container;
    damaged[data[0] % damaged.size()] ^= 0x01;
    refused(damaged);
    refused(container.substr(0, container.size() - 1));
    return 0;
}
