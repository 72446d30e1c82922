#include "common/utils/nstr.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "common/utils/qdassert.h"

// ---------------------------------------------------------------------------
// NSCharField

void NSCharField::setValue(int32_t value) {
    valueType_ = IntegerValue;
    integerValue_ = value;
}

void NSCharField::setValue(char value) {
    valueType_ = CharacterValue;
    characterValue_ = value;
}

void NSCharField::reset() {
    output_.clear();
    valueType_ = IntegerValue;
    integerValue_ = 0;
    characterValue_ = 0;
    resetSettings_();
}

void NSCharField::resetSettings_() {
    leftJustify_ = plus_ = alternate_ = zeroPad_ = blank_ = false;
    width_ = precision_ = sizeLetters_ = 0;
    baseKind_ = SignedDecimal;
    upperCase_ = false;
}

namespace {

enum State { Text = 1, Flags = 2, Width = 3, Precision = 4, Size = 5, Conversion = 6 };

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

void NSCharField::format(const RString& format) {
    resetSettings_();
    const int n = format.length();
    State state = Text;
    int number = 0;  // the width or precision being read
    int digits = 0;
    int i = 0;
    while (i < n) {
        const char c = format[i];
        switch (state) {
            case Text:
                if (c == '%') {
                    state = Flags;
                } else {
                    output_.append(c);
                }
                ++i;
                break;
            case Flags:
                if (c == ' ' || c == '#' || c == '+' || c == '-' || c == '0') {
                    blank_ |= c == ' ';
                    alternate_ |= c == '#';
                    plus_ |= c == '+';
                    leftJustify_ |= c == '-';
                    zeroPad_ |= c == '0';
                    ++i;
                } else if (c == '%') {
                    output_.append('%');
                    state = Text;
                    ++i;
                } else if (c == '.') {
                    number = digits = 0;
                    state = Precision;
                    ++i;
                } else if (c >= '1' && c <= '9') {
                    number = digits = 0;
                    state = Width;
                } else {
                    state = Size;
                }
                break;
            case Width:
                if (isDigit(c)) {
                    number = number * 10 + (c - '0');
                    ++i;
                } else {
                    width_ = number;
                    if (c == '.') {
                        number = digits = 0;
                        state = Precision;
                        ++i;
                    } else {
                        state = Size;
                    }
                }
                break;
            case Precision:
                if (isDigit(c)) {
                    number = number * 10 + (c - '0');
                    ++digits;
                    ++i;
                } else {
                    // A '.' without digits ("%.d") means no precision.
                    precision_ = digits > 0 ? number : 0;
                    state = Size;
                }
                break;
            case Size:
                if (c == 'h' || c == 'l') {
                    ++sizeLetters_;
                    ++i;
                } else {
                    state = Conversion;
                }
                break;
            case Conversion:
                switch (c) {
                    case 'd':
                    case 'i':
                        baseKind_ = SignedDecimal;
                        break;
                    case 'u':
                        baseKind_ = UnsignedDecimal;
                        break;
                    case 'o':
                        baseKind_ = Octal;
                        break;
                    case 'x':
                        baseKind_ = Hexadecimal;
                        break;
                    case 'X':
                        baseKind_ = Hexadecimal;
                        upperCase_ = true;
                        break;
                    case 'E':
                    case 'G':
                        upperCase_ = true;
                        break;
                    default:
                        break;
                }
                ++i;
                convertValue();
                resetSettings_();
                state = Text;
                break;
        }
    }
}

void NSCharField::convertValue() {
    if (valueType_ == CharacterValue) {
        convertCharacter_();
    } else {
        convertInteger_();
    }
}

void NSCharField::insertAt_(int position, char byte, int times) {
    for (int k = 0; k < times; ++k) output_.insert(position, byte);
}

void NSCharField::convertInteger_() {
    const uint32_t base = baseKind_ == Octal ? 8 : baseKind_ == Hexadecimal ? 16 : 10;
    const bool isSigned = baseKind_ == SignedDecimal;
    const bool negative = isSigned && integerValue_ < 0;
    const uint32_t magnitude = negative
                                   ? static_cast<uint32_t>(-static_cast<int64_t>(integerValue_))
                                   : static_cast<uint32_t>(integerValue_);

    if (alternate_ && baseKind_ == Hexadecimal) {
        output_.append('0');
        output_.append(upperCase_ ? 'X' : 'x');
    } else if (alternate_ && baseKind_ == Octal) {
        output_.append('0');
    }
    const int start = output_.count();

    char digits[32];
    int count = 0;
    const char* alphabet = upperCase_ ? "0123456789ABCDEF" : "0123456789abcdef";
    for (uint32_t rest = magnitude; rest != 0 || count == 0; rest /= base) {
        digits[count++] = alphabet[rest % base];
    }
    for (int k = count; k < precision_; ++k) output_.append('0');
    while (count > 0) output_.append(digits[--count]);

    if (isSigned) {
        if (negative) {
            output_.insert(start, '-');
        } else if (plus_) {
            output_.insert(start, '+');
        } else if (blank_) {
            output_.insert(start, zeroPad_ && !leftJustify_ ? '0' : ' ');
        }
    }

    const int fill = width_ - (output_.count() - start);
    if (fill <= 0) return;
    if (leftJustify_) {
        for (int k = 0; k < fill; ++k) output_.append(' ');
    } else {
        insertAt_(start, zeroPad_ ? '0' : ' ', fill);
    }
}

void NSCharField::convertCharacter_() {
    const int start = output_.count();
    output_.append(characterValue_);
    const int fill = width_ - 1;
    if (fill <= 0) return;
    if (leftJustify_) {
        for (int k = 0; k < fill; ++k) output_.append(' ');
    } else {
        insertAt_(start, ' ', fill);
    }
}

// ---------------------------------------------------------------------------
// NString

NString::NString(long value, const RString& format) {
    field_.setValue(static_cast<int32_t>(value));
    field_.format(format);
    takeOutput_(true);
    field_.reset();
}

NString& NString::append(long value, const RString& format) {
    field_.setValue(static_cast<int32_t>(value));
    field_.format(format);
    takeOutput_(false);
    return *this;
}

NString& NString::append(char value, const RString& format) {
    field_.setValue(value);
    field_.format(format);
    takeOutput_(false);
    return *this;
}

void NString::takeOutput_(bool replace) {
    const Array<char>& out = field_.output();
    if (replace) {
        RString::operator=(RString(out.begin(), out.count()));
    } else {
        RString::append(out.begin(), out.count());
    }
    field_.reset();
}

namespace {

void checkBase(int base) {
    QD_ASSERT(base >= 0 && base <= 36,
              "NString::toInt(base): Invalid base value specified. Must be 0-36)");
}

}  // namespace

int32_t NString::toInt(int base) const {
    checkBase(base);
    const long value = std::strtol(c_str(), nullptr, base);
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

uint32_t NString::toUnsigned(int base) const {
    checkBase(base);
    // Read the magnitude and apply the sign in 32 bits, as a 32-bit strtoul
    // does: "-1" is 4294967295 and anything beyond 32 bits is the maximum.
    const char* p = c_str();
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    if (*p == '-' || *p == '+' || std::isspace(static_cast<unsigned char>(*p))) return 0;
    errno = 0;
    const unsigned long long magnitude = std::strtoull(p, nullptr, base);
    if (errno == ERANGE || magnitude > UINT32_MAX) return UINT32_MAX;
    const uint32_t value = static_cast<uint32_t>(magnitude);
    return negative ? 0u - value : value;
}

double NString::toDouble() const {
    return std::strtod(c_str(), nullptr);
}
