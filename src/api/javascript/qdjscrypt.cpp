#include "api/javascript/qdjscrypt.h"

#include <cstdlib>
#include <ctime>
#include <string>

#include "api/javascript/engine/jsengine.h"
#include "api/javascript/engine/jsvalues.h"
#include "common/secure/crypt/lib/crypt.h"

namespace {

const char saltAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789./";

bool cryptFunction(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    if (args.length() < 1 || args.length() > 2)
        return jse::reportError(cx, "crypt: invalid number of arguments (key[,salt])");
    std::string salt;
    if (args.length() == 1) {
        // The generator is seeded with the time on every call: two calls in
        // the same second draw the same salt.
        ::srandom(static_cast<unsigned>(std::time(nullptr)));
        salt += saltAlphabet[::random() % 64];
        salt += saltAlphabet[::random() % 64];
    } else if (!jse::valueToBytes(cx, args[1], salt)) {
        return false;
    }
    std::string key;
    if (!jse::valueToBytes(cx, args[0], key)) return false;
    RString hash = Crypt::crypt(key.c_str(), salt.c_str());
    JSString* str = jse::newString(cx, hash.c_str(), static_cast<size_t>(hash.length()));
    if (!str) return false;
    args.rval().setString(str);
    return true;
}

}  // namespace

bool QDJS_Crypt::qdjs_InitCryptFunction(JSContext* cx, JS::HandleObject obj) {
    return JS_DefineFunction(cx, obj, "crypt", cryptFunction, 1, 0) != nullptr;
}
