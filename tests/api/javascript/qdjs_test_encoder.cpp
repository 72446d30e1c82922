// Writes a script file as a precompiled script of this engine build:
//   qdjs_test_encoder <script> <output>
// The tests of qdjs use it to make precompiled scripts.

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "api/javascript/engine/jsengine.h"
#include "api/javascript/engine/jsscript.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: qdjs_test_encoder script output\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) return 1;
    JSContext* cx = jse::newContext(64 * 1024 * 1024);
    if (!cx) return 1;
    bool ok = false;
    {
        JS::RootedObject global(cx, jse::newGlobalObject(cx, nullptr));
        std::string container;
        ok = global && jse::initStandardClasses(cx, global) &&
             jse::encodeScript(cx, text.data(), text.size(), argv[1], container);
        if (ok) {
            std::ofstream out(argv[2], std::ios::binary);
            out.write(container.data(), static_cast<std::streamsize>(container.size()));
            ok = out.good();
        }
    }
    jse::destroyContext(cx);
    return ok ? 0 : 1;
}
