#ifndef QD_COMMON_UTILS_NSTR_H
#define QD_COMMON_UTILS_NSTR_H

#include <cstdint>

#include "common/utils/array.h"
#include "common/utils/str.h"

// The printf-like format interpreter of NString. It knows the flags
// '-', '+', '#', '0' and ' ', a width, a precision and the conversions
// d i u o x X (any other letter keeps the base of the last one). The value
// decides the kind of output: an integer is always formatted as an integer
// and a character as a character, whatever the conversion letter says.
//
// Two quirks are part of the output format and kept on purpose: the fill
// goes between an alternate prefix and the sign ("%08ld" of -5 is
// "000000-5"), and the blank flag with zero padding writes a '0' in place
// of the sign.
class NSCharField {
  public:
    enum ValueType { IntegerValue = 0, FloatValue = 1, TextValue = 2, CharacterValue = 3 };

    void setValue(int32_t value);
    void setValue(char value);

    // Runs the whole format, appending to the output.
    void format(const RString& format);
    const Array<char>& output() const { return output_; }
    // Back to the empty state: no output, no value, default settings.
    void reset();

  private:
    enum BaseKind { SignedDecimal = 0, UnsignedDecimal = 1, Octal = 2, Hexadecimal = 3 };

    void resetSettings_();
    void convertValue();
    void convertInteger_();
    void convertCharacter_();
    void insertAt_(int position, char byte, int times);

    Array<char> output_;
    int valueType_ = IntegerValue;
    int32_t integerValue_ = 0;
    char characterValue_ = 0;
    bool leftJustify_ = false;
    bool plus_ = false;
    bool alternate_ = false;
    bool zeroPad_ = false;
    bool blank_ = false;
    int width_ = 0;
    int precision_ = 0;
    int sizeLetters_ = 0;
    int baseKind_ = SignedDecimal;
    bool upperCase_ = false;
};

// A string made from a number and a format, and able to read its text as a
// number. Integers are 32-bit values, as on the wire.
class NString : public RString {
  public:
    NString() = default;
    NString(const RString& text) : RString(text) {}
    NString(const char* text) : RString(text) {}
    NString(long value, const RString& format);

    using RString::append;
    NString& append(long value, const RString& format);
    // Other integer types go the same way (the value is kept in 32 bits).
    NString& append(int value, const RString& format) {
        return append(static_cast<long>(value), format);
    }
    NString& append(unsigned value, const RString& format) {
        return append(static_cast<long>(value), format);
    }
    NString& append(unsigned long value, const RString& format) {
        return append(static_cast<long>(value), format);
    }
    NString& append(char value, const RString& format);

    // The number at the start of the text (leading blanks and a sign
    // allowed; 0 when there is none); out-of-range values are clamped to
    // the 32-bit range. Base 0 reads a 0x or 0 prefix; a base beyond 0..36
    // is fatal.
    int32_t toInt(int base = 10) const;
    long toLong(int base = 10) const { return toInt(base); }
    uint32_t toUnsigned(int base = 10) const;
    double toDouble() const;

  private:
    void takeOutput_(bool replace);

    NSCharField field_;
};

#endif
