#include "api/ssp/cplusplus/read_scalars.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "api/ssp/cplusplus/ssp_error.h"
#include "common/utils/verbose.h"

namespace {

bool isWhite(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool isDigit(int c) {
    return c >= '0' && c <= '9';
}

bool atEnd(const QDParseStream& stream) {
    const int32_t next = stream.position() + 1;
    return next >= stream.text().length() || stream.text()[next] == '\0';
}

// The bytes after the stream's position that the number's grammar can
// span: white space, a sign and digits, and for floats a point, digits and
// an exponent. Copying only these keeps a read linear in what it consumes.
std::string numberRun(const QDParseStream& stream, bool floating) {
    const RString& text = stream.text();
    int32_t i = stream.position() + 1;
    const int32_t length = text.length();
    auto at = [&](int32_t k) { return k < length ? static_cast<unsigned char>(text[k]) : -1; };
    while (isWhite(at(i))) ++i;
    if (at(i) == '+' || at(i) == '-') ++i;
    while (isDigit(at(i))) ++i;
    if (floating) {
        if (at(i) == '.') ++i;
        while (isDigit(at(i))) ++i;
        if (at(i) == 'e' || at(i) == 'E') {
            ++i;
            if (at(i) == '+' || at(i) == '-') ++i;
            while (isDigit(at(i))) ++i;
        }
    }
    const int32_t from = stream.position() + 1;
    return std::string(text.c_str() + from, static_cast<size_t>(i - from));
}

void moveToEnd(QDParseStream& stream) {
    while (stream.get() >= 0) {
    }
}

void advance(QDParseStream& stream, size_t count) {
    for (size_t i = 0; i < count; ++i) stream.get();
}

// The length of the longest decimal float at the start of text (white
// space, sign, digits, point, digits, exponent), 0 when there is none.
size_t decimalFloatLength(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && isWhite(static_cast<unsigned char>(text[i]))) ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    size_t digits = 0;
    while (i < text.size() && isDigit(text[i])) ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && isDigit(text[i])) ++i, ++digits;
    }
    if (digits == 0) return 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
        if (j < text.size() && isDigit(text[j])) {
            while (j < text.size() && isDigit(text[j])) ++j;
            i = j;
        }
    }
    return i;
}

int hexValue(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isOctal(int c) {
    return c >= '0' && c <= '7';
}

}  // namespace

namespace {
// The frame of the number readers. The end of the text fails with reason
// 1; otherwise parse is given the bytes the number's grammar can span and
// answers how many of them make the number, 0 when none do (reason 2, at
// the number's start). A failure moves the stream to the end of the text.
template <class Parse>
ErrorPrivate readNumber(QDParseStream& stream, int module, const char* reader, bool floating,
                        Parse parse) {
    const int32_t start = stream.position();
    if (atEnd(stream)) {
        QD_VERBOSE_LINE("%s::read(): unexpected end", reader);
        moveToEnd(stream);
        return ssp_parse_error(module, 1, stream);
    }
    const size_t length = parse(numberRun(stream, floating));
    if (length == 0) {
        QD_VERBOSE_LINE("%s::read(): ::strtol() failed", reader);
        moveToEnd(stream);
        return ssp_parse_error_at(module, 2, start);
    }
    advance(stream, length);
    return ssp_parse_ok();
}
}  // namespace

ErrorPrivate QDIntegerReader::read(QDParseStream& stream) {
    return readNumber(stream, kModule, "QDIntegerReader", false, [&](const std::string& run) {
        char* end = nullptr;
        const long value = std::strtol(run.c_str(), &end, 10);
        if (end == run.c_str()) return size_t{0};
        if (value > INT32_MAX)
            target_ = INT32_MAX;
        else if (value < INT32_MIN)
            target_ = INT32_MIN;
        else
            target_ = static_cast<int32_t>(value);
        return static_cast<size_t>(end - run.c_str());
    });
}

ErrorPrivate QDFloatReader::read(QDParseStream& stream) {
    return readNumber(stream, kModule, "QDFloatReader", true, [&](const std::string& run) {
        const size_t length = decimalFloatLength(run);
        if (length == 0) return length;
        // Like the integer reader, a value out of range is clamped: infinity
        // would be written as "inf", which no reader takes back.
        const double value = std::strtod(run.substr(0, length).c_str(), nullptr);
        target_ = std::isinf(value) ? std::copysign(DBL_MAX, value) : value;
        return length;
    });
}

ErrorPrivate QDBooleanReader::read(QDParseStream& stream) {
    const QDParseStream saved = stream;
    int32_t number = 0;
    if (!QDIntegerReader(number).read(stream).error()) {
        target_ = number != 0;
        return ssp_parse_ok();
    }
    stream = saved;
    RString word;
    ErrorPrivate result = QDTagReader(word).read(stream);
    if (result.error()) return result;
    if (word == "true") {
        target_ = true;
    } else if (word == "false") {
        target_ = false;
    } else {
        return ssp_parse_error(kModule, 1, stream);
    }
    return ssp_parse_ok();
}

namespace {
enum class CState { Init, Normal, Escape, X, Hex1, Oct1, Oct2 };
}

ErrorPrivate QDCStringReader::read(QDParseStream& stream) {
    CState state = CState::Init;
    int accumulator = 0;
    for (;;) {
        const int c = stream.get();
        switch (state) {
            case CState::Init:
                if (c < 0) {
                    if (enclosed_) {
                        QD_VERBOSE_LINE(
                            "QDCStringReader::read() (INIT): (enclosed) eof before '\"' seen");
                        return ssp_parse_error(kModule, 1, stream);
                    }
                    QD_VERBOSE_LINE(
                        "QDCStringReader::read() (INIT): (not enclosed) null length string");
                    return ssp_parse_ok();
                }
                if (c == '"') {
                    if (!enclosed_) {
                        QD_VERBOSE_LINE(
                            "QDCStringReader::read() (INIT): (enclosed) '\"' seen at the "
                            "beginning");
                        return ssp_parse_error(kModule, 2, stream);
                    }
                    state = CState::Normal;
                } else {
                    if (enclosed_) {
                        QD_VERBOSE_LINE(
                            "QDCStringReader::read() (INIT): C string must begin with '\"'");
                        return ssp_parse_error(kModule, 5, stream);
                    }
                    stream.unget();
                    state = CState::Normal;
                }
                break;
            case CState::Normal:
                if (c < 0) {
                    if (!enclosed_) return ssp_parse_ok();
                    QD_VERBOSE_LINE(
                        "QDCStringReader::read() (NORMAL): (enclosed) unexpected end of string");
                    return ssp_parse_error(kModule, 3, stream);
                }
                if (c == '"') {
                    if (enclosed_) return ssp_parse_ok();
                    QD_VERBOSE_LINE(
                        "QDCStringReader::read() (NORMAL): (not enclosed) '\"' seen in the "
                        "middle of the string");
                    return ssp_parse_error(kModule, 2, stream);
                }
                if (c == '\\')
                    state = CState::Escape;
                else
                    target_ += static_cast<char>(c);
                break;
            case CState::Escape:
                if (c < 0) return ssp_parse_error(kModule, 3, stream);
                state = CState::Normal;
                switch (c) {
                    case '"':
                        target_ += '"';
                        break;
                    case '\\':
                        target_ += '\\';
                        break;
                    case 'a':
                        target_ += '\a';
                        break;
                    case 'b':
                        target_ += '\b';
                        break;
                    case 'f':
                        target_ += '\f';
                        break;
                    case 'n':
                        target_ += '\n';
                        break;
                    case 'r':
                        target_ += '\r';
                        break;
                    case 't':
                        target_ += '\t';
                        break;
                    case 'v':
                        target_ += '\v';
                        break;
                    case 'x':
                        state = CState::X;
                        break;
                    default:
                        if (isOctal(c)) {
                            accumulator = c - '0';
                            state = CState::Oct1;
                            break;
                        }
                        QD_VERBOSE_LINE(
                            "QDCStringReader::read(): invalid character after '\\' (was: "
                            "(int)%d)",
                            c);
                        return ssp_parse_error(kModule, 6, stream);
                }
                break;
            case CState::X:
            case CState::Hex1: {
                const bool first = state == CState::X;
                if (c < 0) return ssp_parse_error(kModule, 3, stream);
                if (c == '"' && enclosed_) {
                    QD_VERBOSE_LINE(first ? "QDCStringReader::read() (S_X): (enclosed) "
                                            "terminated after hex 'x'"
                                          : "QDCStringReader::read() (S_HEX1): (enclosed) "
                                            "terminated after hex first hex digit");
                    return ssp_parse_error(kModule, 4, stream);
                }
                const int digit = hexValue(c);
                if (digit < 0) {
                    QD_VERBOSE_LINE(
                        "QDCStringReader::read(): invalid hex character (%d) (was: "
                        "(int)%d)",
                        first ? 1 : 2, c);
                    return ssp_parse_error(kModule, 7, stream);
                }
                if (first) {
                    accumulator = digit;
                    state = CState::Hex1;
                } else {
                    target_ += static_cast<char>(accumulator * 16 + digit);
                    state = CState::Normal;
                }
                break;
            }
            case CState::Oct1:
            case CState::Oct2: {
                const bool second = state == CState::Oct1;
                if (c < 0) return ssp_parse_error(kModule, 3, stream);
                if (c == '"' && enclosed_) {
                    QD_VERBOSE_LINE(second ? "QDCStringReader::read() (S_OCT1): terminated "
                                             "after first oct digit"
                                           : "QDCStringReader::read(): terminated after second "
                                             "oct digit");
                    return ssp_parse_error(kModule, 4, stream);
                }
                if (!isOctal(c)) {
                    QD_VERBOSE_LINE(
                        "QDCStringReader::read(): invalid oct character (%d) (was: "
                        "(int)%d)",
                        second ? 2 : 3, c);
                    return ssp_parse_error(kModule, 8, stream);
                }
                accumulator = accumulator * 8 + (c - '0');
                if (second) {
                    state = CState::Oct2;
                } else {
                    target_ += static_cast<char>(accumulator & 0xff);
                    state = CState::Normal;
                }
                break;
            }
        }
    }
}

ErrorPrivate QDStringReader::read(QDParseStream& stream) {
    int c = stream.get();
    if (c < 0) {
        QD_VERBOSE_LINE("QDStringReader::read(): unexpected end");
        return ssp_parse_error(kModule, 3, stream);
    }
    stream.unget();
    if (c == '"') return QDCStringReader(target_, true).read(stream);

    RString format;
    ErrorPrivate result = QDTagReader(format).read(stream);
    if (result.error()) {
        QD_VERBOSE_LINE("QDStringReader::read(): error reading <tag>");
        return result;
    }
    c = stream.get();
    if (c < 0) {
        QD_VERBOSE_LINE("QDStringReader::read(): unexpected end");
        return ssp_parse_error(kModule, 3, stream);
    }
    if (c != ':') {
        QD_VERBOSE_LINE("QDStringReader::read(): expected ':' after <tag> (was: (int)%d)", c);
        return ssp_parse_error(kModule, 1, stream);
    }
    format.toLower();
    if (format != "c") {
        QD_VERBOSE_LINE("QDStringReader::read(): unknown format \"%s\"", format.c_str());
        return ssp_parse_error(kModule, 2, stream);
    }
    return QDCStringReader(target_, true).read(stream);
}

ErrorPrivate QDLanguageStringReader::read(QDParseStream& stream) {
    RString text;
    ErrorPrivate result = QDCStringReader(text, enclosed_).read(stream);
    if (result.error()) return result;
    if (text.length() < 3) {
        QD_VERBOSE_LINE("QDLanguageStringReader::read(): too short");
        return ssp_error(kModule, 1);
    }
    if (text[2] != ':') {
        QD_VERBOSE_LINE("QDLanguageStringReader::read(): colon expected");
        return ssp_error(kModule, 2);
    }
    target_ = QD_API_LanguageString(QD_API_String(text.c_str(), 2),
                                    QD_API_String(text.c_str() + 3, text.length() - 3));
    return ssp_parse_ok();
}
