#include "api/javascript/engine/jsscript.h"

#include <js/CompilationAndEvaluation.h>
#include <js/CompileOptions.h>
#include <js/Exception.h>
#include <js/SourceText.h>
#include <js/Transcoding.h>
#include <js/experimental/JSStencil.h>

#include <vector>

#include "api/javascript/engine/jsengine.h"

namespace jse {

namespace {

uint32_t readLittleEndian32(const char* bytes) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

void appendLittleEndian32(std::string& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xff);
}

uint32_t fnv1a(const uint8_t* data, size_t length) {
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < length; ++i) {
        hash ^= data[i];
        hash *= 16777619u;
    }
    return hash;
}

// Script text is one character per byte.
bool latin1Source(JSContext* cx, const char* bytes, size_t length,
                  JS::SourceText<char16_t>& source) {
    JS::UniqueTwoByteChars chars(js_pod_malloc<char16_t>(length + 1));
    if (!chars) {
        JS_ReportOutOfMemory(cx);
        return false;
    }
    for (size_t i = 0; i < length; ++i) chars[i] = static_cast<unsigned char>(bytes[i]);
    chars[length] = 0;
    return source.init(cx, std::move(chars), length);
}

}  // namespace

bool isPrecompiled(const char* bytes, size_t length) {
    return length >= 4 && readLittleEndian32(bytes) == PRECOMPILED_MAGIC;
}

JSScript* compileScript(JSContext* cx, const char* bytes, size_t length, const char* filename,
                        unsigned firstLine) {
    JS::CompileOptions options(cx);
    options.setFileAndLine(filename, firstLine);
    JS::SourceText<char16_t> source;
    JSScript* script = nullptr;
    beforeCompiling(cx, bytes, length);
    if (latin1Source(cx, bytes, length, source)) script = JS::Compile(cx, options, source);
    if (!script) keepPendingAsReport(cx);
    return script;
}

bool CompiledText::compile(JSContext* cx, const char* bytes, size_t length, const char* filename,
                           unsigned firstLine) {
    JS::CompileOptions options(cx);
    options.setFileAndLine(filename, firstLine);
    JS::SourceText<char16_t> source;
    stencil_ = nullptr;
    beforeCompiling(cx, bytes, length);
    if (latin1Source(cx, bytes, length, source))
        stencil_ = JS::CompileGlobalScriptToStencil(cx, options, source);
    if (!stencil_) keepPendingAsReport(cx);
    return stencil_ != nullptr;
}

JSScript* CompiledText::instantiate(JSContext* cx) const {
    if (!stencil_) return nullptr;
    JS::InstantiateOptions options;
    return JS::InstantiateGlobalStencil(cx, options, stencil_);
}

JSScript* decodeScript(JSContext* cx, const char* bytes, size_t length) {
    if (length < PRECOMPILED_HEADER_SIZE || !isPrecompiled(bytes, length)) return nullptr;
    uint32_t encodedLength = readLittleEndian32(bytes + 4);
    uint32_t checksum = readLittleEndian32(bytes + 8);
    if (encodedLength != length - PRECOMPILED_HEADER_SIZE || encodedLength == 0) return nullptr;
    // The engine wants the encoding aligned; the file's bytes may sit anywhere.
    std::vector<uint8_t> encoded(bytes + PRECOMPILED_HEADER_SIZE, bytes + length);
    if (fnv1a(encoded.data(), encoded.size()) != checksum) return nullptr;

    JS::DecodeOptions decodeOptions;
    JS::Stencil* stencil = nullptr;
    JS::TranscodeRange range(encoded.data(), encoded.size());
    JS::TranscodeResult result = JS::DecodeStencil(cx, decodeOptions, range, &stencil);
    JSScript* script = nullptr;
    if (result == JS::TranscodeResult::Ok && stencil) {
        beforeCompilingUnread(cx);
        JS::InstantiateOptions instantiateOptions;
        script = JS::InstantiateGlobalStencil(cx, instantiateOptions, stencil);
    }
    if (stencil) JS::StencilRelease(stencil);
    JS_ClearPendingException(cx);
    return script;
}

bool encodeScript(JSContext* cx, const char* bytes, size_t length, const char* filename,
                  std::string& container) {
    JS::CompileOptions options(cx);
    options.setFileAndLine(filename, 1);
    JS::SourceText<char16_t> source;
    if (!latin1Source(cx, bytes, length, source)) {
        reportPendingException(cx);
        return false;
    }
    RefPtr<JS::Stencil> stencil = JS::CompileGlobalScriptToStencil(cx, options, source);
    if (!stencil) {
        reportPendingException(cx);
        return false;
    }
    JS::TranscodeBuffer buffer;
    if (JS::EncodeStencil(cx, stencil, buffer) != JS::TranscodeResult::Ok) {
        JS_ClearPendingException(cx);
        return false;
    }
    container.clear();
    appendLittleEndian32(container, PRECOMPILED_MAGIC);
    appendLittleEndian32(container, static_cast<uint32_t>(buffer.length()));
    appendLittleEndian32(container, fnv1a(buffer.begin(), buffer.length()));
    container.append(reinterpret_cast<const char*>(buffer.begin()), buffer.length());
    return true;
}

}  // namespace jse
