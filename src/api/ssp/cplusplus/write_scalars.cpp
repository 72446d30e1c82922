/*
 * Renders numbers, Booleans and strings as definition text at the end of the caller's string.
 * Strings go byte by byte through three stages: plain characters, named escapes, then hex. A
 * language string is first joined into one text and then handed to the string writer, so both
 * share the same escaping.
 */
#include "api/ssp/cplusplus/write_scalars.h"

#include <cstdio>
#include <vector>

#include "api/ssp/cplusplus/ssp_error.h"
#include "common/utils/str.h"
#include "common/utils/verbose.h"

ErrorPrivate QDIntegerWriter::write(RString& out) {
    out += decimal_text(value_);
    return ssp_no_error();
}

ErrorPrivate QDBooleanWriter::write(RString& out) {
    out += value_ ? "true" : "false";
    return ssp_no_error();
}

ErrorPrivate QDFloatWriter::write(RString& out) {
    // The first call only measures. For 1.5 the text is 1.500000, so length is 8 and the buffer
    // gets 9 bytes, the last for the terminator that append() leaves out. A fixed buffer would not
    // do, as large doubles need over 300 digits.
    const int length = std::snprintf(nullptr, 0, "%f", value_);
    std::vector<char> buffer(static_cast<size_t>(length) + 1);
    std::snprintf(buffer.data(), buffer.size(), "%f", value_);
    out.append(buffer.data(), length);
    return ssp_no_error();
}

namespace {

bool writtenAsItIs(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    switch (c) {
        case ' ':
        case '!':
        case '#':
        case '$':
        case '%':
        case '&':
        case '\'':
        case '(':
        case ')':
        case '*':
        case ',':
        case '.':
        case '/':
        case ':':
        case ';':
        case '<':
        case '>':
        case '?':
        case '@':
        case '^':
        case '~':
            return true;
        default:
            return false;
    }
}

// Also covers the quote and the backslash, which would otherwise end the string or start an
// escape. A null return sends the caller on to the hex form.
const char* controlEscape(unsigned char c) {
    switch (c) {
        case '\a':
            return "\\a";
        case '\b':
            return "\\b";
        case '\t':
            return "\\t";
        case '\n':
            return "\\n";
        case '\v':
            return "\\v";
        case '\f':
            return "\\f";
        case '\r':
            return "\\r";
        case '"':
            return "\\\"";
        case '\\':
            return "\\\\";
        default:
            return nullptr;
    }
}

}  // namespace

ErrorPrivate QDCStringWriter::write(RString& out) {
    static const char kHex[] = "0123456789abcdef";
    if (quoted_) out += '"';
    for (int i = 0; i < value_.length(); ++i) {
        // Made unsigned so that bytes from 0x80 up do not turn negative where char is signed; c >>
        // 4 would then index outside kHex.
        const unsigned char c = static_cast<unsigned char>(value_[i]);
        QD_VERBOSE_LINE("QDCStringWriter::write(): '%d'", c);
        if (writtenAsItIs(c)) {
            out += static_cast<char>(c);
        } else if (const char* escape = controlEscape(c)) {
            out += escape;
        } else {
            // High digit first: '-' is 0x2d and not in the plain set, so it becomes \x2d. The
            // array has no terminator, hence the explicit length of 4.
            const char hex[] = {'\\', 'x', kHex[c >> 4], kHex[c & 0xf]};
            out.append(hex, 4);
        }
    }
    if (quoted_) out += '"';
    QD_VERBOSE_LINE("QDCStringWriter::write(): string is: >>%s<<", out.c_str());
    return ssp_no_error();
}

ErrorPrivate QDLanguageStringWriter::write(RString& out) {
    // Joined before escaping, so the code, the colon and the text stand inside a single pair of
    // quotes.
    RString text(value_.language().impl_());
    text += ":";
    text += value_.string().impl_();
    return QDCStringWriter(text, quoted_).write(out);
}
