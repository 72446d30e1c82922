#ifndef QD_COMMON_UTILS_HTMLESCAPE_H
#define QD_COMMON_UTILS_HTMLESCAPE_H

// HTML character references in Latin-1 text. The string operations that
// decode references and fold text into ASCII keys are members of RString
// (RString::decodeEntities, RString::transliterate); this header holds the
// reference table and the functions that escape text for HTML output.

#include "common/utils/sortedmap.h"
#include "common/utils/str.h"

// One named reference: its name, the Latin-1 byte it stands for and the
// byte's lower-case ASCII transliteration (possibly empty). The texts are
// held in the row, so that the table is constant data a position-independent
// program need not relocate at start.
struct HtmlEntity {
    char name[7];
    unsigned char code;
    char ascii[3];
};

// The 100 named references, sorted by name in byte order.
constexpr int HTML_ENTITY_COUNT = 100;
extern const HtmlEntity htmlEntities[HTML_ENTITY_COUNT];

// From a byte to the text that stands for it.
using HtmlEscapeMap = SortedMap<unsigned char, RString>;

// Replaces, in place, every byte of text that is a key of map by the map's
// text. Returns text.
RString& htmlReplaceChars_(RString& text, HtmlEscapeMap map);

// The named reference of the double quote, "&", "<" or ">"; null for any
// other byte.
inline const char* htmlSpecialReference(char c) {
    switch (c) {
        case '"':
            return "&quot;";
        case '&':
            return "&amp;";
        case '<':
            return "&lt;";
        case '>':
            return "&gt;";
        default:
            return nullptr;
    }
}

// Escapes the double quote, "&", "<" and ">" by their named references.
RString& htmlEscape(RString& text);

// As htmlEscape, and also the German letters by name and every other
// Latin-1 letter as a three-digit numeric reference.
RString& htmlEscapeLatin1(RString& text);

// The Latin-1 letters: 192 to 255 without the multiplication (215) and
// division (247) signs.
bool isLatin1Letter(unsigned char c);

#endif
