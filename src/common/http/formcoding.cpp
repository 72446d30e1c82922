#include "common/http/formcoding.h"

#include <cstring>
#include <string>

namespace {

// The value of one escape digit: 0-9, A-F and a-f give their hexadecimal
// values; other bytes are not validated and give other numbers.
int escapeDigit(unsigned char c) {
    if (c <= '@') return c - '0';
    return (c & ~0x20) - 55;
}

bool isEscaped(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return false;
    if (c == 0) return true;
    return std::strchr("@*_+-./", c) == nullptr;
}

RString plusToBlankUnescaped(RString text) {
    text.replace('+', ' ');
    formUnescape(text);
    return text;
}

}  // namespace

void formUnescape(RString& text) {
    const unsigned char* in = reinterpret_cast<const unsigned char*>(text.c_str());
    const int length = text.length();
    std::string out;
    out.reserve(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i) {
        if (in[i] == '%' && i + 2 < length) {
            out += static_cast<char>((16 * escapeDigit(in[i + 1]) + escapeDigit(in[i + 2])) & 0xff);
            i += 2;
        } else {
            out += static_cast<char>(in[i]);
        }
    }
    const size_t nul = out.find('\0');
    if (nul != std::string::npos) out.resize(nul);
    text = RString(out.data(), static_cast<int>(out.size()));
}

void formEscape(RString& text) {
    static const char hex[] = "0123456789ABCDEF";
    const unsigned char* in = reinterpret_cast<const unsigned char*>(text.c_str());
    const int length = text.length();
    std::string out;
    out.reserve(static_cast<size_t>(length) * 3);
    for (int i = 0; i < length; ++i) {
        if (isEscaped(in[i])) {
            out += '%';
            out += hex[in[i] >> 4];
            out += hex[in[i] & 0x0f];
        } else {
            out += static_cast<char>(in[i]);
        }
    }
    text = RString(out.data(), static_cast<int>(out.size()));
}

void parseFormData(HeaderFields& fields, const RString& text) {
    const int length = text.length();
    int pos = 0;
    while (pos < length) {
        if (text[pos] == '=') {
            // A pair without a name is skipped.
            const int amp = text.index(pos, '&');
            if (amp < 0) return;
            pos = amp + 1;
            continue;
        }
        int eq = text.index(pos, '=');
        if (eq < 0) eq = length;
        const RString name = plusToBlankUnescaped(text.substring(pos, eq - 1));
        pos = eq + 1;
        if (pos >= length || text[pos] == '&') {
            ++pos;
            fields.add(HeaderField(name, RString()));
            continue;
        }
        int amp = text.index(pos, '&');
        if (amp < 0) amp = length;
        const RString value = plusToBlankUnescaped(text.substring(pos, amp - 1));
        pos = amp + 1;
        fields.add(HeaderField(name, value));
    }
}
