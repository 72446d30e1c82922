#include "common/ordale/langnames.h"

#include <strings.h>

namespace {

const char* const CODES[LANG_COUNT] = {"en", "ge", "st", "fr", "it", "sp", "kr", "jp", "hu"};

// Rows: the language named; columns: the language the name is written in,
// both in language-number order.
const char* const NAMES[LANG_COUNT][LANG_COUNT] = {
    {"English", "Englisch", "Englisch", "Anglais", "Inglese", "Ingl\xE9s", "\xBF\xB5\xBE\xEE",
     "\x89\x70\x8C\xEA", "Angol"},
    {"German", "Deutsch", "Deitsch", "Allemand", "Tedesco", "Alem\xE1n", "\xB5\xB6\xBE\xEE",
     "\xC4\xDE\xB2\xC2\x8C\xEA", "N\xE9met"},
    {"Styrian", "Steirisch", "Stoasteirisch", "Styrie", "Stiriano", "Styresco",
     "\xBD\xBA\xC6\xBC\xB8\xAE\xBE\xC6\xBE\xEE", "\xB5\xB0\xBD\xC4\xD8\xB1\xC4\xDE\xB2\xC2\x8C\xEA",
     "St\xE1jer"},
    {"French", "Franz\xF6sisch", "Franzesisch", "Francais", "Francese", "Franc\xE9s",
     "\xBA\xD2\xBE\xEE", "\xCC\xD7\xDD\xBD\x8C\xEA", "Francia"},
    {"Italian", "Italienisch", "Italienisch", "Italie", "Italiano", "Italiano",
     "\xC0\xCC\xC5\xBB\xB8\xAE\xBE\xC6\xBE\xEE", "\xB2\xC0\xD8\xB1\x8C\xEA", "Olasz"},
    {"Spanish", "Spanisch", "Schpanisch", "Espagne", "Spagnolo", "Espa\xF1ol",
     "\xBD\xBA\xC6\xE4\xC0\xCE\xBE\xEE", "\xBD\xCD\xDF\xB2\xDD\x8C\xEA", "Spanyol"},
    {"Korean", "Koreanisch", "Koreanisch", "Cor\xE9\x65n", "Korean", "Korean", "\xC7\xD1\xB1\xDB",
     "\x8A\xD8\x8D\x91\x8C\xEA", "Korean"},
    {"Japanese", "Japanisch", "Japanisch", "Japonais", "Giapponese", "Japon\xE9s",
     "\xC0\xCF\xBA\xBB\xBE\xEE", "\x93\xFA\x96\x7B\x8C\xEA", "Japanese"},
    {"Hungarian", "Ungarisch", "Ungarisch", "Hongrois", "Hungarian", "Hungarian",
     "\xC7\xEB\xB0\xA1\xB8\xAE\xBE\xC6\xBE\xEE", "Hungarian", "Magyar"},
};

}  // namespace

int langIndexFromCode(const char* text, int fallback) {
    if (!text || !text[0] || !text[1]) return fallback;
    if (text[2] != '\0' && text[2] != ':') return fallback;
    for (int i = 0; i < LANG_COUNT; ++i)
        if (text[0] == CODES[i][0] && text[1] == CODES[i][1]) return i;
    return fallback;
}

int langIndexFromName(const char* name, int fallback) {
    if (!name) return fallback;
    for (int i = 0; i < LANG_COUNT; ++i)
        if (strcasecmp(name, NAMES[i][0]) == 0) return i;
    return fallback;
}

const char* langNameOf(unsigned language, unsigned inLanguage) {
    if (language >= LANG_COUNT || inLanguage >= LANG_COUNT) return nullptr;
    return NAMES[language][inLanguage];
}

const char* langCodeOf(unsigned language) {
    return language < LANG_COUNT ? CODES[language] : nullptr;
}
