#ifndef QD_API_JAVASCRIPT_ENGINE_JSVALUES_H
#define QD_API_JAVASCRIPT_ENGINE_JSVALUES_H

// Values, strings, properties and arrays of the engine layer.
//
// Script text and strings are byte strings: every byte is one character
// (Latin-1), so whatever bytes a script holds come out unchanged. Characters
// beyond 0xff, which only escapes in script text can make, are written as
// their low byte.

#include <jsapi.h>

#include <cstdint>
#include <string>
#include <vector>

namespace jse {

std::string twoByteToLatin1(const char16_t* chars, size_t length);
// Engine messages are UTF-8 text of Latin-1 characters; this gives the bytes back.
std::string utf8ToLatin1(const char* text);

JSString* newString(JSContext* cx, const char* bytes, size_t length);
JSString* newString(JSContext* cx, const std::string& bytes);
[[nodiscard]] bool stringBytes(JSContext* cx, JSString* str, std::string& bytes);
// Bytes read straight into the memory of the string they become: the
// buffer grows as data arrives and take() hands it to the engine without a
// copy (large reads would otherwise pass through two buffers).
class ByteStringBuffer {
  public:
    explicit ByteStringBuffer(JSContext* cx) : cx_(cx) {}
    ~ByteStringBuffer();
    ByteStringBuffer(const ByteStringBuffer&) = delete;
    ByteStringBuffer& operator=(const ByteStringBuffer&) = delete;

    // Room for n more bytes after those kept; null when out of memory.
    char* reserve(size_t n);
    // Keeps n of the bytes written into the room reserve() gave.
    void commit(size_t n) { length_ += n; }
    size_t length() const { return length_; }
    // The string of the bytes kept (null when the engine refuses); the
    // buffer is the string's from then on.
    JSString* take();

  private:
    JSContext* cx_;
    char* data_ = nullptr;
    size_t length_ = 0;
    size_t capacity_ = 0;
};

// Converts any value as the script's String() would; false (and an exception
// or a report) when it cannot be converted.
[[nodiscard]] bool valueToBytes(JSContext* cx, JS::HandleValue value, std::string& bytes);

// The integers of the old engine: a number whose value is a whole number in
// the 32-bit range (not a string, not undefined, not a fraction).
bool isInteger(const JS::Value& value);
int32_t integerOf(const JS::Value& value);
// File offsets and sizes: a number that is a whole number a double holds
// exactly (at most 2^53 either way), -0 excepted.
bool isExactInteger(const JS::Value& value, int64_t& result);
// The old conversion to a 32-bit integer: the value converted to a number,
// rounded to the nearest integer (halves upwards); NaN and numbers outside
// the 32-bit range are refused. False without a report of its own.
[[nodiscard]] bool toInt32Rounded(JSContext* cx, JS::HandleValue value, int32_t& result);

// The engine's name of a type: "undefined", "object", "function", "string",
// "number", "boolean", "symbol" or "bigint".
const char* typeName(JSType type);

// Sets the result of a native to `obj`; false when it is null (the engine
// could not make it and has reported why).
inline bool returnObject(const JS::CallArgs& args, JSObject* obj) {
    if (!obj) return false;
    args.rval().setObject(*obj);
    return true;
}

// Arrays and plain objects.
bool isArray(JSContext* cx, JS::HandleValue value);
[[nodiscard]] bool arrayLength(JSContext* cx, JS::HandleObject array, uint32_t& length);
JSObject* newArray(JSContext* cx, const JS::HandleValueArray& values);
JSObject* newStringArray(JSContext* cx, const std::vector<std::string>& strings);
JSObject* newPlainObject(JSContext* cx);

// Properties of an argument object or a result object, by name.
[[nodiscard]] bool getProperty(JSContext* cx, JS::HandleObject obj, const char* name,
                               JS::MutableHandleValue value);
[[nodiscard]] bool setProperty(JSContext* cx, JS::HandleObject obj, const char* name,
                               JS::HandleValue value);
// Sets the property to an object just made; false when there is none (the
// engine refused to make it and an exception is pending).
[[nodiscard]] bool setObjectProperty(JSContext* cx, JS::HandleObject obj, const char* name,
                                     JSObject* made);
[[nodiscard]] bool defineProperty(JSContext* cx, JS::HandleObject obj, const char* name,
                                  JS::HandleValue value, unsigned attributes);
// Reads a property as bytes; `present` is false (and the result true) when
// the property is missing or undefined.
[[nodiscard]] bool getStringProperty(JSContext* cx, JS::HandleObject obj, const char* name,
                                     std::string& bytes, bool& present);
// Reads a property that must be an integer; false when it is present but no integer.
[[nodiscard]] bool getIntegerProperty(JSContext* cx, JS::HandleObject obj, const char* name,
                                      int32_t& result, bool& present);

// The names of an object's own enumerable string-keyed properties, in the
// engine's enumeration order; index keys (array elements) are left out.
[[nodiscard]] bool propertyNames(JSContext* cx, JS::HandleObject obj,
                                 std::vector<std::string>& names);

}  // namespace jse

#endif
