#ifndef QD_COMMON_SERVER_CHARACTERREFERENCES_H
#define QD_COMMON_SERVER_CHARACTERREFERENCES_H

#include <string>
#include <string_view>

// Character references ("&amp;", "&#46;", "&#x2E;", "&eacute;") as a browser
// reads them: each becomes the character it stands for, in UTF-8 or in the
// page's single-byte encoding.
namespace characterreferences {

// How a reference's character is written: in UTF-8, or as its byte in
// Windows-1252, the encoding a browser reads for every Latin-1 label
// (iso-8859-1, latin1, windows-1252, cp1252, us-ascii, ...), where that
// encoding holds it (else in UTF-8 still).
enum class Charset { utf8, windows1252 };

// The charset of a declared encoding's label (any case, blanks around).
Charset charsetOfLabel(std::string_view label);

// The charset that a Content-Type value names ("text/html;
// charset=iso-8859-1"); false when it names none.
bool charsetOfContentType(std::string_view content, Charset& charset);

// Whether the text holds a "&" at all: without one it reads as written.
inline bool mayHoldOne(std::string_view text) {
    return text.find('&') != std::string_view::npos;
}

// The text with its references decoded. In an attribute's value a named
// reference written without its ";" stays as written when a letter, a digit
// or "=" follows it ("?a=1&copy=2"), as a browser keeps it; in text it is
// decoded all the same. A "&" that begins no reference stays.
std::string decoded(std::string_view text, bool inAttribute, Charset charset = Charset::utf8);

// The character of a numeric reference's value, in UTF-8: U+FFFD for zero,
// a surrogate or a value past U+10FFFF, the Windows-1252 character for the
// C1 controls 0x80 to 0x9F.
std::string numericCharacter(unsigned long value);

}  // namespace characterreferences

#endif
