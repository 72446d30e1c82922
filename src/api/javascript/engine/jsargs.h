#ifndef QD_API_JAVASCRIPT_ENGINE_JSARGS_H
#define QD_API_JAVASCRIPT_ENGINE_JSARGS_H

// The arguments of a native function with the checks every function makes:
// the count and the type of an argument. A failed check reports
// "<function>: <text>" (see reportError) and gives false, which the native
// returns. The texts below are the system's own, shared by its functions.

#include <jsapi.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace jse {

constexpr const char TOO_MANY_ARGUMENTS[] = "too many arguments";
constexpr const char WRONG_NUMBER_OF_ARGUMENTS[] = "wrong number of arguments";
constexpr const char INVALID_NUMBER_OF_ARGUMENTS[] = "invalid number of arguments";
constexpr const char INVALID_ARGUMENT[] = "invalid argument";
constexpr const char MISSING_ARGUMENT[] = "missing argument";

class NativeArgs {
  public:
    // `function` names the function in every report ("read", "OptionParser.constructor").
    NativeArgs(JSContext* cx, unsigned argc, JS::Value* vp, const char* function)
        : cx_(cx), args_(JS::CallArgsFromVp(argc, vp)), function_(function) {}
    NativeArgs(JSContext* cx, const JS::CallArgs& args, const char* function)
        : cx_(cx), args_(args), function_(function) {}

    JSContext* cx() const { return cx_; }
    const JS::CallArgs& call() const { return args_; }
    unsigned length() const { return args_.length(); }
    JS::HandleValue operator[](unsigned i) const { return args_[i]; }
    JS::MutableHandleValue rval() const { return args_.rval(); }

    // Reports "<function>: <text>".
    [[nodiscard]] bool fail(const char* text) const;
    // The same for a constructor, which gives null instead of false.
    std::nullptr_t refuse(const char* text) const {
        (void)fail(text);
        return nullptr;
    }
    // Between `min` and `max` arguments.
    [[nodiscard]] bool count(unsigned min, unsigned max, const char* text) const;
    // Between `min` and `max` arguments: "missing argument" below, "too many
    // arguments" above.
    [[nodiscard]] bool arity(unsigned min, unsigned max) const;
    // A missing argument is undefined.
    // Argument i is a whole number in the 32-bit range (not a string).
    [[nodiscard]] bool integer(unsigned i, int32_t& value, const char* text) const;
    // Argument i is a whole number a double holds exactly (offsets, sizes).
    [[nodiscard]] bool exactInteger(unsigned i, int64_t& value, const char* text) const;
    // Argument i as the script's String() gives it. Without a text, a value
    // that cannot be converted passes the script's exception on.
    [[nodiscard]] bool bytes(unsigned i, std::string& value, const char* text = nullptr) const;
    // Argument i as a file-system path: a string (else `text` is reported)
    // without NUL bytes, as the system would see only the part before one
    // ("path must not hold a NUL byte").
    [[nodiscard]] bool path(unsigned i, std::string& value, const char* text) const;
    [[nodiscard]] bool array(unsigned i, JS::MutableHandleObject value, const char* text) const;
    [[nodiscard]] bool object(unsigned i, JS::MutableHandleObject value, const char* text) const;

    // The result; false when the engine cannot make the string.
    [[nodiscard]] bool returnBytes(const std::string& bytes) const;
    [[nodiscard]] bool returnBytes(const char* bytes, size_t length) const;
    bool returnBoolean(bool value) const {
        args_.rval().setBoolean(value);
        return true;
    }
    bool returnUndefined() const {
        args_.rval().setUndefined();
        return true;
    }

  private:
    JSContext* cx_;
    JS::CallArgs args_;
    const char* function_;
};

}  // namespace jse

#endif
