#include "common/server/characterreferences.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>

namespace characterreferences {

namespace {

// The longest name of the list, its ";" included.
constexpr size_t kLongestName = 32;
// The most bytes a name stands for: two characters of UTF-8.
constexpr size_t kLongestCharacters = 6;

// A row holds its texts rather than pointers to them, so that the table is
// constant data that a position-independent program need not relocate (and
// so copy) at every start.
struct NamedReference {
    char name[kLongestName + 1];
    char characters[kLongestCharacters + 1];
};

const NamedReference kNamed[] = {
#include "common/server/namedreferences.inc"
};

bool isAsciiAlnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

const NamedReference* findNamed(std::string_view name) {
    const NamedReference* end = std::end(kNamed);
    const NamedReference* at = std::lower_bound(std::begin(kNamed), end, name,
                                                [](const NamedReference& row, std::string_view n) {
                                                    return std::string_view(row.name) < n;
                                                });
    return at != end && std::string_view(at->name) == name ? at : nullptr;
}

void appendUtf8(std::string& out, unsigned long code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The C1 controls as Windows-1252 reads them; 0 where it has none.
const unsigned short kWindows1252[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The Windows-1252 byte of a character, -1 where it has none. Its five
// bytes of no character stand for the C1 controls of their value.
int windows1252Byte(unsigned long code) {
    if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) return static_cast<int>(code);
    for (int i = 0; i < 32; ++i) {
        const unsigned long held = kWindows1252[i] != 0 ? kWindows1252[i] : 0x80ul + i;
        if (held == code) return 0x80 + i;
    }
    return -1;
}

// Appends a reference's characters (UTF-8) in the charset: as bytes of
// Windows-1252 when it holds every one of them, else as they are.
void appendIn(std::string& out, std::string_view utf8, Charset charset) {
    if (charset == Charset::utf8) {
        out += utf8;
        return;
    }
    std::string bytes;
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char lead = static_cast<unsigned char>(utf8[i]);
        const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        unsigned long code = length == 1 ? lead : lead & (0x3F >> (length - 1));
        for (size_t k = 1; k < length && i + k < utf8.size(); ++k)
            code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        const int byte = windows1252Byte(code);
        if (byte < 0) {
            out += utf8;
            return;
        }
        bytes += static_cast<char>(byte);
        i += length;
    }
    out += bytes;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string_view trimmed(std::string_view text) {
    const char* blanks = " \t\n\f\r";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Reads a numeric reference at text[at] (just after "&#"); the bytes it
// takes, 0 when no digit follows.
size_t readNumeric(std::string_view text, size_t at, Charset charset, std::string& out) {
    size_t i = at;
    const bool hex = i < text.size() && (text[i] == 'x' || text[i] == 'X');
    if (hex) ++i;
    const size_t digits = i;
    unsigned long value = 0;
    while (i < text.size() && (hex ? isHexDigit(text[i]) : (text[i] >= '0' && text[i] <= '9'))) {
        const char c = text[i];
        const unsigned long digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        value = value * (hex ? 16 : 10) + digit;
        if (value > 0x10FFFF) value = 0x110000;  // stays too large, whatever follows
        ++i;
    }
    if (i == digits) return 0;
    if (i < text.size() && text[i] == ';') ++i;
    appendIn(out, numericCharacter(value), charset);
    return i - at;
}

// Reads a named reference at text[at] (just after "&"); the bytes it takes,
// 0 when it stays as written.
size_t readNamed(std::string_view text, size_t at, bool inAttribute, Charset charset,
                 std::string& out) {
    size_t run = 0;
    while (at + run < text.size() && run < kLongestName && isAsciiAlnum(text[at + run])) ++run;
    const bool semicolon = at + run < text.size() && text[at + run] == ';';
    // The longest name that the text begins with: the whole run with its
    // ";", else ever shorter runs of the older names that go without.
    if (semicolon && run > 0) {
        if (const NamedReference* found = findNamed(text.substr(at, run + 1))) {
            appendIn(out, found->characters, charset);
            return run + 1;
        }
    }
    for (size_t length = run; length > 0; --length) {
        const NamedReference* found = findNamed(text.substr(at, length));
        if (found == nullptr) continue;
        const char next = at + length < text.size() ? text[at + length] : '\0';
        if (inAttribute && (next == '=' || isAsciiAlnum(next))) return 0;
        appendIn(out, found->characters, charset);
        return length;
    }
    return 0;
}

}  // namespace

Charset charsetOfLabel(std::string_view label) {
    // The labels of Windows-1252 in the Encoding standard.
    static const char* const kLatin1Labels[] = {
        "ansi_x3.4-1968", "ascii",           "cp1252",     "cp819",     "csisolatin1",
        "ibm819",         "iso-8859-1",      "iso-ir-100", "iso8859-1", "iso88591",
        "iso_8859-1",     "iso_8859-1:1987", "l1",         "latin1",    "us-ascii",
        "windows-1252",   "x-cp1252"};
    const std::string_view name = trimmed(label);
    for (const char* known : kLatin1Labels)
        if (equalsIgnoringCase(name, known)) return Charset::windows1252;
    return Charset::utf8;
}

bool charsetOfContentType(std::string_view content, Charset& charset) {
    // "charset" in any case, then "=" and the label, which a quote may
    // enclose and a ";" or blank ends.
    for (size_t at = 0; at + 7 <= content.size(); ++at) {
        if (!equalsIgnoringCase(content.substr(at, 7), "charset")) continue;
        size_t i = at + 7;
        while (i < content.size() && (content[i] == ' ' || content[i] == '\t')) ++i;
        if (i >= content.size() || content[i] != '=') continue;
        ++i;
        while (i < content.size() && (content[i] == ' ' || content[i] == '\t')) ++i;
        const bool quoted = i < content.size() && (content[i] == '"' || content[i] == '\'');
        if (quoted) ++i;
        size_t end = i;
        while (end < content.size() && content[end] != ';' && content[end] != '"' &&
               content[end] != '\'' && (quoted || (content[end] != ' ' && content[end] != '\t')))
            ++end;
        if (end == i) return false;
        charset = charsetOfLabel(content.substr(i, end - i));
        return true;
    }
    return false;
}

std::string numericCharacter(unsigned long value) {
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) value = 0xFFFD;
    if (value >= 0x80 && value <= 0x9F && kWindows1252[value - 0x80] != 0)
        value = kWindows1252[value - 0x80];
    std::string out;
    appendUtf8(out, value);
    return out;
}

std::string decoded(std::string_view text, bool inAttribute, Charset charset) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const size_t amp = text.find('&', i);
        if (amp == std::string_view::npos) {
            out.append(text.substr(i));
            break;
        }
        out.append(text.substr(i, amp - i));
        i = amp + 1;
        const bool numeric = i < text.size() && text[i] == '#';
        const size_t taken = numeric ? readNumeric(text, i + 1, charset, out)
                                     : readNamed(text, i, inAttribute, charset, out);
        if (taken == 0)
            out += '&';
        else
            i += taken + (numeric ? 1 : 0);
    }
    return out;
}

}  // namespace characterreferences
