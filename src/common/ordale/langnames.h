#ifndef QD_COMMON_ORDALE_LANGNAMES_H
#define QD_COMMON_ORDALE_LANGNAMES_H

// The nine numbered languages of multilanguage text. Their two-letter codes
// are this system's own ("ge", "st", "sp", "kr", "jp" differ from ISO 639):
//   0 en English, 1 ge German, 2 st Styrian, 3 fr French, 4 it Italian,
//   5 sp Spanish, 6 kr Korean, 7 jp Japanese, 8 hu Hungarian.

enum { LANG_COUNT = 9 };

// The number of the language whose code equals the first two characters of
// text ("fr", "fr:" and "fr:Bonjour" all give 3); fallback when text is null,
// shorter than two characters, continues with anything but ':' after the
// code, or names no known code. Case-sensitive.
int langIndexFromCode(const char* text, int fallback);

// The number of the language whose English name equals name, ignoring case.
int langIndexFromName(const char* name, int fallback);

// The name of language written in inLanguage (Latin-1, EUC-KR for the Korean
// column, Shift-JIS for the Japanese one); null when a number is above 8.
const char* langNameOf(unsigned language, unsigned inLanguage);

// The two-letter code of a language number; null above 8.
const char* langCodeOf(unsigned language);

#endif
