#include "api/javascript/qdjscrypt.h"

#include <cstdlib>
#include <ctime>
#include <string>

#include "api/javascript/engine/jsargs.h"
#include "common/secure/crypt/lib/crypt.h"

namespace {

const char saltAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789./";

bool cryptFunction(JSContext* cx, unsigned argc, JS::Value* vp) {
    jse::NativeArgs args(cx, argc, vp, "crypt");
    if (!args.count(1, 2, "invalid number of arguments (key[,salt])")) return false;
    std::string salt;
    if (args.length() == 1) {
        // The generator is seeded with the time on every call: two calls in
        // the same second draw the same salt.
        ::srandom(static_cast<unsigned>(std::time(nullptr)));
        salt += saltAlphabet[::random() % 64];
        salt += saltAlphabet[::random() % 64];
    } else if (!args.bytes(1, salt)) {
        return false;
    }
    std::string key;
    if (!args.bytes(0, key)) return false;
    RString hash = Crypt::crypt(key.c_str(), salt.c_str());
    return args.returnBytes(hash.c_str(), static_cast<size_t>(hash.length()));
}

}  // namespace

const JSFunctionSpec QDJS_Crypt::functions[] = {
    JS_FN("crypt", cryptFunction, 1, 0),
    JS_FS_END,
};
