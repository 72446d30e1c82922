#ifndef QD_COMMON_SERVER_CHARACTERREFERENCES_H
#define QD_COMMON_SERVER_CHARACTERREFERENCES_H

#include <string>
#include <string_view>

// Character references ("&amp;", "&#46;", "&#x2E;", "&eacute;") as a browser
// reads them: each becomes the character it stands for, in UTF-8.
namespace characterreferences {

// Whether the text holds a "&" at all: without one it reads as written.
inline bool mayHoldOne(std::string_view text) {
    return text.find('&') != std::string_view::npos;
}

// The text with its references decoded. In an attribute's value a named
// reference written without its ";" stays as written when a letter, a digit
// or "=" follows it ("?a=1&copy=2"), as a browser keeps it; in text it is
// decoded all the same. A "&" that begins no reference stays.
std::string decoded(std::string_view text, bool inAttribute);

// The character of a numeric reference's value, in UTF-8: U+FFFD for zero,
// a surrogate or a value past U+10FFFF, the Windows-1252 character for the
// C1 controls 0x80 to 0x9F.
std::string numericCharacter(unsigned long value);

}  // namespace characterreferences

#endif
