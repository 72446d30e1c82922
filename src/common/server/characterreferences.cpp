#include "common/server/characterreferences.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace characterreferences {

namespace {

struct NamedReference {
    const char* name;
    const char* characters;
};

const NamedReference kNamed[] = {
#include "common/server/namedreferences.inc"
};

// The longest name of the list, its ";" included.
constexpr size_t kLongestName = 32;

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

// Reads a numeric reference at text[at] (just after "&#"); the bytes it
// takes, 0 when no digit follows.
size_t readNumeric(std::string_view text, size_t at, std::string& out) {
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
    out += numericCharacter(value);
    return i - at;
}

// Reads a named reference at text[at] (just after "&"); the bytes it takes,
// 0 when it stays as written.
size_t readNamed(std::string_view text, size_t at, bool inAttribute, std::string& out) {
    size_t run = 0;
    while (at + run < text.size() && run < kLongestName && isAsciiAlnum(text[at + run])) ++run;
    const bool semicolon = at + run < text.size() && text[at + run] == ';';
    // The longest name that the text begins with: the whole run with its
    // ";", else ever shorter runs of the older names that go without.
    if (semicolon && run > 0) {
        if (const NamedReference* found = findNamed(text.substr(at, run + 1))) {
            out += found->characters;
            return run + 1;
        }
    }
    for (size_t length = run; length > 0; --length) {
        const NamedReference* found = findNamed(text.substr(at, length));
        if (found == nullptr) continue;
        const char next = at + length < text.size() ? text[at + length] : '\0';
        if (inAttribute && (next == '=' || isAsciiAlnum(next))) return 0;
        out += found->characters;
        return length;
    }
    return 0;
}

}  // namespace

std::string numericCharacter(unsigned long value) {
    // The C1 controls as Windows-1252 reads them; 0 where it has none.
    static const unsigned short kWindows1252[32] = {
        0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) value = 0xFFFD;
    if (value >= 0x80 && value <= 0x9F && kWindows1252[value - 0x80] != 0)
        value = kWindows1252[value - 0x80];
    std::string out;
    appendUtf8(out, value);
    return out;
}

std::string decoded(std::string_view text, bool inAttribute) {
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
        const size_t taken =
            numeric ? readNumeric(text, i + 1, out) : readNamed(text, i, inAttribute, out);
        if (taken == 0)
            out += '&';
        else
            i += taken + (numeric ? 1 : 0);
    }
    return out;
}

}  // namespace characterreferences
