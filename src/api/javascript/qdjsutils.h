#ifndef QD_API_JAVASCRIPT_QDJSUTILS_H
#define QD_API_JAVASCRIPT_QDJSUTILS_H

// Script loading and output shared by the interpreter: reading a script file
// whole and compiling it (skipping an interpreter line, decoding a
// precompiled script), and writing script values to an output callback.

#include <jsapi.h>

#include "api/javascript/engine/jsscript.h"
#include "common/utils/str.h"

// Where written script values go.
class QDJS_ClientCB {
  public:
    virtual ~QDJS_ClientCB() = default;
    virtual void write(const char* data, int length) = 0;
};

class QDJS_Utils {
  public:
    // The main script's directory with its trailing "/", or empty: relative
    // names given to loadScript are taken relative to it.
    static RString& mainScriptDir();

    // Reads the file and compiles it for the realm of `obj`; null when the
    // file is missing, unreadable or empty, or the text does not compile (the
    // compile error is then the pending exception, see jse::compileScript).
    [[nodiscard]] static JSScript* loadScript(JSContext* cx, JS::HandleObject obj,
                                              const char* filename, int firstLine);

    // Compiles the text of a local file, which may begin with a "#!" line,
    // or decodes it when it is a precompiled script.
    [[nodiscard]] static JSScript* compileScript(JSContext* cx, JS::HandleObject obj,
                                                 const RString& text, const char* filename,
                                                 int firstLine);

    // Compiles source text that may begin with a "#!" line once, for any
    // realm (see jse::CompiledText); false after a compile error. Text from
    // elsewhere than a local file (a method body from the server) is always
    // compiled this way: it is never taken for a precompiled script.
    [[nodiscard]] static bool compileText(JSContext* cx, const RString& text, const char* filename,
                                          int firstLine, jse::CompiledText& compiled);

    // Writes the values' string forms through the callback, with one blank
    // between them when `separate` is set; a QD_API_Content is streamed:
    // the rest of its bytes. A value without a string form
    // stops the output with the report "write: invalid argument" (false).
    [[nodiscard]] static bool write(JSContext* cx, const JS::CallArgs& args, QDJS_ClientCB* cb,
                                    bool separate);
};

#endif
