#ifndef QD_API_JAVASCRIPT_ENGINE_JSSCRIPT_H
#define QD_API_JAVASCRIPT_ENGINE_JSSCRIPT_H

// Compiling script text and the precompiled-script container.
//
// A precompiled script is a file that starts with the magic word 0xdead0001
// stored little endian, followed by the length of the engine's encoded
// script (32 bits, little endian), a 32-bit FNV-1a checksum of it (little
// endian) and the encoded script itself. A file is taken for one only when
// it starts with the magic word; it is run only when the length and the
// checksum agree and the engine accepts the encoding (which names the
// engine build that made it).

#include <js/experimental/JSStencil.h>
#include <jsapi.h>
#include <mozilla/RefPtr.h>

#include <cstdint>
#include <string>

namespace jse {

constexpr uint32_t PRECOMPILED_MAGIC = 0xdead0001;
constexpr size_t PRECOMPILED_HEADER_SIZE = 12;

// True when at least four bytes are given and they are the magic word.
bool isPrecompiled(const char* bytes, size_t length);

// Compiles script text (bytes, one character each) in the context's current
// realm; the file name and first line number name the text in error
// reports. After a compile error the result is null and the error is
// pending as a reported error (see reportError): a script that compiles
// text can catch it, and a caller outside any script reports it with
// reportPendingException.
[[nodiscard]] JSScript* compileScript(JSContext* cx, const char* bytes, size_t length,
                                      const char* filename, unsigned firstLine);

// Script text compiled once, to run in any number of realms: each run
// instantiates it in the current realm, which costs a fraction of compiling
// the text again. Copies share the compiled form.
class CompiledText {
  public:
    // Compiles as compileScript does, for no realm in particular; false
    // after a compile error, which is then pending as a reported error.
    [[nodiscard]] bool compile(JSContext* cx, const char* bytes, size_t length,
                               const char* filename, unsigned firstLine);
    bool compiled() const { return stencil_ != nullptr; }
    // The script in the context's current realm; null when the engine
    // refuses (the failure pending) or nothing was compiled.
    [[nodiscard]] JSScript* instantiate(JSContext* cx) const;

  private:
    RefPtr<JS::Stencil> stencil_;
};

// Decodes a precompiled-script container; null, without a report, when it
// is not a valid one.
[[nodiscard]] JSScript* decodeScript(JSContext* cx, const char* bytes, size_t length);

// Compiles script text and writes it as a precompiled-script container.
// False after a compile error (reported) or when the engine cannot encode.
[[nodiscard]] bool encodeScript(JSContext* cx, const char* bytes, size_t length,
                                const char* filename, std::string& container);

}  // namespace jse

#endif
