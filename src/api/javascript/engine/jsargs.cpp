#include "api/javascript/engine/jsargs.h"

#include "api/javascript/engine/jsengine.h"
#include "api/javascript/engine/jsvalues.h"

namespace jse {

bool NativeArgs::fail(const char* text) const {
    return reportError(cx_, "%s: %s", function_, text);
}

bool NativeArgs::count(unsigned min, unsigned max, const char* text) const {
    return (args_.length() >= min && args_.length() <= max) || fail(text);
}

bool NativeArgs::arity(unsigned min, unsigned max) const {
    if (args_.length() < min) return fail(MISSING_ARGUMENT);
    return args_.length() <= max || fail(TOO_MANY_ARGUMENTS);
}

bool NativeArgs::exactInteger(unsigned i, int64_t& value, const char* text) const {
    return isExactInteger(args_.get(i), value) || fail(text);
}

bool NativeArgs::integer(unsigned i, int32_t& value, const char* text) const {
    if (!isInteger(args_.get(i))) return fail(text);
    value = integerOf(args_.get(i));
    return true;
}

bool NativeArgs::bytes(unsigned i, std::string& value, const char* text) const {
    if (valueToBytes(cx_, args_.get(i), value)) return true;
    return text ? fail(text) : false;
}

bool NativeArgs::path(unsigned i, std::string& value, const char* text) const {
    if (!bytes(i, value, text)) return false;
    return value.find('\0') == std::string::npos || fail("path must not hold a NUL byte");
}

bool NativeArgs::array(unsigned i, JS::MutableHandleObject value, const char* text) const {
    if (!isArray(cx_, args_.get(i))) return fail(text);
    value.set(&args_[i].toObject());
    return true;
}

bool NativeArgs::object(unsigned i, JS::MutableHandleObject value, const char* text) const {
    if (!args_.get(i).isObject()) return fail(text);
    value.set(&args_[i].toObject());
    return true;
}

bool NativeArgs::returnBytes(const std::string& bytes) const {
    return returnBytes(bytes.data(), bytes.size());
}

bool NativeArgs::returnBytes(const char* bytes, size_t length) const {
    JSString* str = newString(cx_, bytes, length);
    if (!str) return false;
    args_.rval().setString(str);
    return true;
}

}  // namespace jse
