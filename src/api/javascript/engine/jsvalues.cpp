/*
 * Moves data between engine values and C++ byte strings, integers and vectors. Byte extraction
 * converges on stringBytes: valueToBytes turns a value into a string first, and the string
 * property reader goes through valueToBytes. The integer property reader pairs isInteger with
 * integerOf, which relies on that test having passed. Failures come back as false or null, so
 * callers check a result before using the output argument. Engine pointers held across a call that
 * may allocate are rooted, because a collection could move or free what they name.
 */
#include "api/javascript/engine/jsvalues.h"

#include <js/Array.h>
#include <js/Conversions.h>
#include <js/MemoryFunctions.h>
#include <js/PropertyAndElement.h>
#include <js/String.h>

#include <algorithm>
#include <cmath>

namespace jse {

// Keeps the low byte of each unit, so 0x20ac becomes 0xac; utf8ToLatin1 instead writes '?' for a
// character beyond 0xff.
std::string twoByteToLatin1(const char16_t* chars, size_t length) {
    std::string bytes(length, '\0');
    for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>(chars[i] & 0xff);
    return bytes;
}

std::string utf8ToLatin1(const char* text) {
    std::string bytes;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        unsigned char c = *p;
        if (c < 0x80) {
            bytes += static_cast<char>(c);
            ++p;
            continue;
        }
        // The lead byte tells how many continuation bytes follow, and the mask shrinks with that
        // count to keep its payload bits. For c3 a9, extra is 1 and the mask 0x1f, so code starts
        // at 3 and ends as (3 << 6) | 0x29 = 0xe9. A stray continuation byte gets extra 0 and
        // comes out as '?'.
        int extra = c >= 0xf0 ? 3 : c >= 0xe0 ? 2 : c >= 0xc0 ? 1 : 0;
        uint32_t code = c & (0x3f >> extra);
        ++p;
        bool complete = extra > 0;
        for (int i = 0; i < extra; ++i, ++p) {
            // The byte that breaks a sequence is not consumed: the outer loop reads it again as a
            // new start. The terminating zero fails this test too, so a truncated sequence at the
            // end never carries p past the terminator.
            if ((*p & 0xc0) != 0x80) {
                complete = false;
                break;
            }
            code = (code << 6) | (*p & 0x3f);
        }
        bytes += complete && code <= 0xff ? static_cast<char>(code) : '?';
    }
    return bytes;
}

JSString* newString(JSContext* cx, const char* bytes, size_t length) {
    return JS_NewStringCopyN(cx, bytes, length);
}

JSString* newString(JSContext* cx, const std::string& bytes) {
    return JS_NewStringCopyN(cx, bytes.data(), bytes.size());
}

ByteStringBuffer::~ByteStringBuffer() {
    if (data_) JS_string_free(cx_, data_);
}

// The returned pointer holds only until the next reserve or take, since growing may move the
// block. Bytes written there count only after commit, which must not exceed the room asked for.
char* ByteStringBuffer::reserve(size_t n) {
    if (capacity_ - length_ < n) {
        // At least doubling keeps repeated small reads from reallocating each time: with 90 of 100
        // bytes used, a request for 20 grows to 200, not 110.
        size_t capacity = std::max(length_ + n, capacity_ * 2);
        void* grown = data_ ? JS_string_realloc(cx_, data_, capacity_, capacity)
                            : JS_string_malloc(cx_, capacity);
        // The old block and its capacity stay in place on failure, so the destructor still frees
        // it.
        if (!grown) return nullptr;
        data_ = static_cast<char*>(grown);
        capacity_ = capacity;
    }
    return data_ + length_;
}

JSString* ByteStringBuffer::take() {
    // A block reserved but never filled stays with the buffer and is freed by its destructor.
    if (length_ == 0) return JS_GetEmptyString(cx_);
    // A buffer much larger than its bytes is not kept alive by the string.
    if (capacity_ > length_ + length_ / 4) {
        // With 150 bytes in a block of 200 the limit is 187, so it is shrunk; with 170 the limit
        // is 212 and it stays. If shrinking fails, the larger block is still valid and is used as
        // it is.
        if (void* fitted = JS_string_realloc(cx_, data_, capacity_, length_)) {
            data_ = static_cast<char*>(fitted);
            capacity_ = length_;
        }
    }
    JS::UniqueLatin1Chars chars(reinterpret_cast<JS::Latin1Char*>(data_));
    // Ownership has passed to chars, so the member is cleared to keep the destructor from freeing
    // the block a second time.
    data_ = nullptr;
    size_t length = length_;
    length_ = capacity_ = 0;
    return JS_NewLatin1String(cx_, std::move(chars), length);
}

bool stringBytes(JSContext* cx, JSString* str, std::string& bytes) {
    JS::RootedString rooted(cx, str);
    JSLinearString* linear = JS_EnsureLinearString(cx, rooted);
    if (!linear) return false;
    // The character pointers below may point into memory the collector manages, so no collection
    // may happen until the bytes are copied out.
    JS::AutoCheckCannotGC nogc;
    size_t length = 0;
    if (JS::StringHasLatin1Chars(rooted)) {
        const JS::Latin1Char* chars = JS_GetLatin1StringCharsAndLength(cx, nogc, rooted, &length);
        if (!chars) return false;
        bytes.assign(reinterpret_cast<const char*>(chars), length);
    } else {
        const char16_t* chars = JS_GetTwoByteStringCharsAndLength(cx, nogc, rooted, &length);
        if (!chars) return false;
        bytes = twoByteToLatin1(chars, length);
    }
    return true;
}

bool valueToBytes(JSContext* cx, JS::HandleValue value, std::string& bytes) {
    // Conversion of an object can run script code, such as its toString method, and so can throw.
    JSString* str = value.isString() ? value.toString() : JS::ToString(cx, value);
    if (!str) return false;
    return stringBytes(cx, str, bytes);
}

namespace {

bool isWholeInt32(double d) {
    // NaN fails the range comparisons. Negative zero is turned away because an int32 would lose
    // its sign; 3.0 passes and 3.5 does not.
    return d >= INT32_MIN && d <= INT32_MAX && d == std::trunc(d) && !(d == 0 && std::signbit(d));
}

}  // namespace

bool isInteger(const JS::Value& value) {
    return value.isInt32() || (value.isDouble() && isWholeInt32(value.toDouble()));
}

// Call only after isInteger has accepted the value: a double outside the 32-bit range has no
// defined cast.
int32_t integerOf(const JS::Value& value) {
    return value.isInt32() ? value.toInt32() : static_cast<int32_t>(value.toDouble());
}

bool isExactInteger(const JS::Value& value, int64_t& result) {
    if (value.isInt32()) {
        result = value.toInt32();
        return true;
    }
    if (!value.isDouble()) return false;
    const double d = value.toDouble();
    const double limit = 9007199254740992.0;  // 2^53
    // The range test is written negated so that NaN, for which both comparisons are false, is
    // refused as well.
    if (!(d >= -limit && d <= limit) || d != std::trunc(d) || (d == 0 && std::signbit(d)))
        return false;
    result = static_cast<int64_t>(d);
    return true;
}

bool toInt32Rounded(JSContext* cx, JS::HandleValue value, int32_t& result) {
    if (value.isInt32()) {
        result = value.toInt32();
        return true;
    }
    double d = 0;
    if (!JS::ToNumber(cx, value, &d)) return false;
    // NaN would slip through the range test below, as both its comparisons would be false, and
    // reach the cast.
    if (std::isnan(d)) return false;
    // Gives 3 for 2.5 and -2 for -2.5. The range is checked after rounding, so 2147483647.5, which
    // rounds up to 2147483648, is refused.
    double rounded = std::floor(d + 0.5);
    if (rounded < INT32_MIN || rounded > INT32_MAX) return false;
    result = static_cast<int32_t>(rounded);
    return true;
}

const char* typeName(JSType type) {
    switch (type) {
        case JSTYPE_UNDEFINED:
            return "undefined";
        case JSTYPE_OBJECT:
            return "object";
        case JSTYPE_FUNCTION:
            return "function";
        case JSTYPE_STRING:
            return "string";
        case JSTYPE_NUMBER:
            return "number";
        case JSTYPE_BOOLEAN:
            return "boolean";
        case JSTYPE_SYMBOL:
            return "symbol";
        case JSTYPE_BIGINT:
            return "bigint";
        default:
            return "object";
    }
}

bool isArray(JSContext* cx, JS::HandleValue value) {
    bool result = false;
    if (!value.isObject()) return false;
    return JS::IsArrayObject(cx, value, &result) && result;
}

bool arrayLength(JSContext* cx, JS::HandleObject array, uint32_t& length) {
    return JS::GetArrayLength(cx, array, &length);
}

JSObject* newArray(JSContext* cx, const JS::HandleValueArray& values) {
    return JS::NewArrayObject(cx, values);
}

JSObject* newStringArray(JSContext* cx, const std::vector<std::string>& strings) {
    JS::RootedValueVector values(cx);
    // Room for all elements is made first, which is what infallibleAppend requires. The vector is
    // rooted, so strings already made survive a collection set off by making the next.
    if (!values.reserve(strings.size())) return nullptr;
    for (const std::string& s : strings) {
        JSString* str = newString(cx, s);
        if (!str) return nullptr;
        values.infallibleAppend(JS::StringValue(str));
    }
    return JS::NewArrayObject(cx, values);
}

JSObject* newPlainObject(JSContext* cx) {
    return JS_NewPlainObject(cx);
}

bool getProperty(JSContext* cx, JS::HandleObject obj, const char* name,
                 JS::MutableHandleValue value) {
    return JS_GetProperty(cx, obj, name, value);
}

bool setProperty(JSContext* cx, JS::HandleObject obj, const char* name, JS::HandleValue value) {
    return JS_SetProperty(cx, obj, name, value);
}

bool setObjectProperty(JSContext* cx, JS::HandleObject obj, const char* name, JSObject* made) {
    // Lets a caller pass the result of a creating call directly, without testing it for null
    // first.
    if (!made) return false;
    JS::RootedValue value(cx, JS::ObjectValue(*made));
    return JS_SetProperty(cx, obj, name, value);
}

// Creates or redefines the object's own property with the given attributes, whereas setProperty
// assigns as a script would and may run a setter.
bool defineProperty(JSContext* cx, JS::HandleObject obj, const char* name, JS::HandleValue value,
                    unsigned attributes) {
    return JS_DefineProperty(cx, obj, name, value, attributes);
}

namespace {

// Reads a property; `present` is false when it is missing or undefined.
bool getDefinedProperty(JSContext* cx, JS::HandleObject obj, const char* name,
                        JS::MutableHandleValue value, bool& present) {
    present = false;
    if (!JS_GetProperty(cx, obj, name, value)) return false;
    // A property holding null counts as present, so getStringProperty yields the text "null" for
    // it.
    present = !value.isUndefined();
    return true;
}

}  // namespace

bool getStringProperty(JSContext* cx, JS::HandleObject obj, const char* name, std::string& bytes,
                       bool& present) {
    JS::RootedValue value(cx);
    if (!getDefinedProperty(cx, obj, name, &value, present)) return false;
    return !present || valueToBytes(cx, value, bytes);
}

bool getIntegerProperty(JSContext* cx, JS::HandleObject obj, const char* name, int32_t& result,
                        bool& present) {
    JS::RootedValue value(cx);
    if (!getDefinedProperty(cx, obj, name, &value, present)) return false;
    if (!present) return true;
    // Here present is already true, which lets a caller tell a value of the wrong type from a
    // failed read, where it is false. No exception is raised for the wrong type.
    if (!isInteger(value)) return false;
    result = integerOf(value);
    return true;
}

bool propertyNames(JSContext* cx, JS::HandleObject obj, std::vector<std::string>& names) {
    JS::Rooted<JS::IdVector> ids(cx, JS::IdVector(cx));
    if (!JS_Enumerate(cx, obj, &ids)) return false;
    for (size_t i = 0; i < ids.length(); ++i) {
        // Integer and symbol keys are skipped. Names are appended to what the vector already
        // holds, and those gathered before a failure remain in it.
        if (!ids[i].isString()) continue;
        std::string name;
        if (!stringBytes(cx, ids[i].toString(), name)) return false;
        names.push_back(std::move(name));
    }
    return true;
}

}  // namespace jse
