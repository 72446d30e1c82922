/*
 * Converts HTML character references in Latin-1 text to bytes or to lower-case ASCII keys, and in
 * the other direction escapes bytes as references. Decoding and transliteration share one path:
 * scanReference cuts a reference out, readNumeric handles names starting with "#", and findEntity_
 * looks up the others in the name table. An "&" that starts no accepted reference stays in the
 * text, and the scan goes on at the byte after it. Escaping goes through replaceBytes, which asks
 * a callback for each byte's replacement. Results grow in a separate string and are assigned over
 * the input last, because its buffer is read until then.
 */
#include "common/utils/htmlescape.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Rows must stay in byte order of their names, capitals before small letters, because findEntity_
// does a binary search. Codes must stay within 0 to 255, since they index the transliteration
// table. An empty third field means the character adds nothing to a key.
const HtmlEntity htmlEntities[HTML_ENTITY_COUNT] = {
    {"AElig", 198, "ae"}, {"Aacute", 193, "a"}, {"Acirc", 194, "a"},  {"Agrave", 192, "a"},
    {"Aring", 197, "a"},  {"Atilde", 195, "a"}, {"Auml", 196, "ae"},  {"Ccedil", 199, "c"},
    {"Dstrok", 208, "d"}, {"Eacute", 201, "e"}, {"Ecirc", 202, "e"},  {"Egrave", 200, "e"},
    {"Euml", 203, "e"},   {"Iacute", 205, "i"}, {"Icirc", 206, "i"},  {"Igrave", 204, "i"},
    {"Iuml", 207, "i"},   {"Ntilde", 209, "n"}, {"Oacute", 211, "o"}, {"Ocirc", 212, "o"},
    {"Ograve", 210, "o"}, {"Oslash", 216, "o"}, {"Otilde", 213, "o"}, {"Ouml", 214, "oe"},
    {"THORN", 222, ""},   {"Uacute", 218, "u"}, {"Ucirc", 219, "u"},  {"Ugrave", 217, "u"},
    {"Uuml", 220, "ue"},  {"Yacute", 221, "y"}, {"aacute", 225, "a"}, {"acirc", 226, "a"},
    {"acute", 180, ""},   {"aelig", 230, "ae"}, {"agrave", 224, "a"}, {"amp", 38, "&"},
    {"aring", 229, "a"},  {"atilde", 227, "a"}, {"auml", 228, "ae"},  {"brkbar", 166, ""},
    {"ccedil", 231, "c"}, {"cedil", 184, ""},   {"cent", 162, ""},    {"copy", 169, ""},
    {"curren", 164, ""},  {"deg", 176, ""},     {"divide", 247, ""},  {"eacute", 233, "e"},
    {"ecirc", 234, "e"},  {"egrave", 232, "e"}, {"eth", 240, ""},     {"euml", 235, "e"},
    {"frac12", 189, ""},  {"frac14", 188, ""},  {"frac34", 190, ""},  {"gt", 62, ">"},
    {"hibar", 175, ""},   {"iacute", 237, "i"}, {"icirc", 238, "i"},  {"iexcl", 161, ""},
    {"igrave", 236, "i"}, {"iquest", 191, ""},  {"iuml", 239, "i"},   {"laquo", 171, ""},
    {"lt", 60, "<"},      {"micro", 181, ""},   {"middot", 183, ""},  {"nbsp", 160, " "},
    {"not", 172, ""},     {"ntilde", 241, "n"}, {"oacute", 243, "o"}, {"ocirc", 244, "o"},
    {"ograve", 242, "o"}, {"ordf", 170, ""},    {"ordm", 186, ""},    {"oslash", 248, "o"},
    {"otilde", 245, "o"}, {"ouml", 246, "oe"},  {"para", 182, ""},    {"plusmn", 177, ""},
    {"pound", 163, ""},   {"quot", 34, "\""},   {"raquo", 187, ""},   {"reg", 174, ""},
    {"sect", 167, ""},    {"shy", 173, ""},     {"sup1", 185, ""},    {"sup2", 178, ""},
    {"sup3", 179, ""},    {"szlig", 223, "ss"}, {"thorn", 254, ""},   {"times", 215, ""},
    {"uacute", 250, "u"}, {"ucirc", 251, "u"},  {"ugrave", 249, "u"}, {"uml", 168, ""},
    {"uuml", 252, "ue"},  {"yacute", 253, "y"}, {"yen", 165, ""},     {"yuml", 255, "y"},
};

namespace {

// Per byte value: the transliteration of the row with that code, or null.
struct TransliterationTable {
    const char* ascii[256] = {};

    TransliterationTable() {
        // Rows with an empty transliteration leave null here, so their bytes are left to keyDrops:
        // 169 ("copy") stays null and is dropped as a byte above 126.
        for (const HtmlEntity& entity : htmlEntities)
            if (entity.ascii[0] != '\0') ascii[entity.code] = entity.ascii;
    }
};

const TransliterationTable& transliterations() {
    // Built on the first call and shared by all later ones; the language makes this initialization
    // happen once even with several threads.
    static const TransliterationTable table;
    return table;
}

// The bytes a numeric reference may produce: tab, printable ASCII, Latin-1.
bool numericAllowed(long value) {
    // Zero, negative numbers and line breaks fall outside, so "&#10;" stays in the text as
    // written.
    return value == 9 || (value >= 32 && value <= 126) || (value >= 160 && value <= 255);
}

// The bytes a key drops unless they have a transliteration.
bool keyDrops(unsigned char c) {
    return c <= 31 || c == '&' || c >= 127;
}

bool endsName(char c) {
    return c == '\t' || c == '\n' || c == ' ' || c == ';';
}

// The reference that starts with the "&" at `at`: its name runs up to the
// first terminator; a ";" belongs to the reference, any other terminator
// does not.
struct Reference {
    int nameStart;
    int nameEnd;      // index of the terminator, or the length
    int end;          // index after the reference
    bool terminated;  // a terminator lies before the end of the text
};

// For "&amp;x" at 0 the name is 1 to 4 and the end is 5; for "&lt b" the end is 3, so the blank
// stays in the text. Another "&" does not end a name: in "&a&amp;" the first name is "a&amp",
// which is not found, and the second "&" gets its own scan later.
Reference scanReference(const RString& text, int at) {
    const int length = text.length();
    int i = at + 1;
    while (i < length && !endsName(text[i])) ++i;
    bool terminated = i < length;
    return {at + 1, i, terminated && text[i] == ';' ? i + 1 : i, terminated};
}

// NotNumeric sends the caller to the name table. Value still has to pass numericAllowed, while
// Named is final: a tab, a blank, or -1 for a refusal.
enum class NumericForm { NotNumeric, Value, Named };

// Reads "#" followed by an optionally signed run of decimal digits (possibly
// none); "#TAB" and "#SPACE" give a tab and a blank. Anything else after "#"
// is not accepted (value -1).
NumericForm readNumeric(const char* name, int length, long& value) {
    if (length == 0 || name[0] != '#') return NumericForm::NotNumeric;
    int i = 1;
    if (i < length && (name[i] == '+' || name[i] == '-')) ++i;
    // Stays true when no digit follows, so "#" alone gives the value 0, which numericAllowed turns
    // down.
    bool digitsOnly = true;
    for (int k = i; k < length; ++k) digitsOnly = digitsOnly && name[k] >= '0' && name[k] <= '9';
    if (digitsOnly) {
        long magnitude = 0;
        // The cap keeps a long run of digits from overflowing: one more step from 100000 gives at
        // most 1000009, which fits a 32-bit long. A capped value is still far above 255 and so is
        // refused.
        for (int k = i; k < length; ++k)
            magnitude = std::min(magnitude * 10 + (name[k] - '0'), 100000L);
        value = i > 1 && name[1] == '-' ? -magnitude : magnitude;
        return NumericForm::Value;
    }
    std::string rest(name + 1, static_cast<size_t>(length - 1));
    value = rest == "TAB" ? '\t' : rest == "SPACE" ? ' ' : -1;
    return NumericForm::Named;
}

// Byte order of a table name and a name that may hold any byte.
int compareName(const char* entity, const RString& name) {
    const size_t entityLength = std::strlen(entity);
    const size_t nameLength = static_cast<size_t>(name.length());
    // The lengths are compared only when the common part is equal, so a prefix sorts first.
    // Comparing by length rather than as C strings keeps a zero byte inside the name from ending
    // it early.
    int order = std::memcmp(entity, name.c_str(), std::min(entityLength, nameLength));
    if (order != 0) return order;
    return entityLength < nameLength ? -1 : entityLength > nameLength ? 1 : 0;
}

}  // namespace

// Builds the transliteration table ahead of its first use.
void RString::initEntityTable_() {
    transliterations();
}

// Binary search over the half-open range low to high, with case significant: "Auml" and "auml" are
// different rows. On a miss, index is the place where the name would be inserted, which can be
// HTML_ENTITY_COUNT and then is no valid row.
bool RString::findEntity_(const RString& name, int& index) {
    int low = 0;
    int high = HTML_ENTITY_COUNT;
    while (low < high) {
        int middle = (low + high) / 2;
        int order = compareName(htmlEntities[middle].name, name);
        if (order == 0) {
            index = middle;
            return true;
        }
        if (order < 0) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    index = low;
    return false;
}

// Makes a single pass and does not read its own output again, so "&amp;lt;" becomes "&lt;" and not
// "<".
RString& RString::decodeEntities() {
    if (index('&') < 0) return *this;
    const int length = this->length();
    const char* text = c_str();
    RString decoded;
    int i = 0;
    while (i < length) {
        int next = index(i, '&');
        if (next < 0) next = length;
        decoded.append(text + i, next - i);
        if (next == length) break;

        Reference ref = scanReference(*this, next);
        const char* name = text + ref.nameStart;
        const int nameLength = ref.nameEnd - ref.nameStart;
        long value = -1;
        switch (readNumeric(name, nameLength, value)) {
            case NumericForm::Value:
                if (!numericAllowed(value)) value = -1;
                break;
            case NumericForm::Named:
                break;
            case NumericForm::NotNumeric: {
                int row = 0;
                // Unlike transliterate, this also looks up a name that the end of the text cuts
                // off, so a final "&amp" decodes to "&".
                if (nameLength > 0 && findEntity_(RString(name, nameLength), row))
                    value = htmlEntities[row].code;
                break;
            }
        }
        if (value >= 0) {
            decoded += static_cast<char>(value);
            i = ref.end;
        } else {
            decoded += '&';
            // Only the "&" is passed over, so a reference that begins inside the refused name can
            // still be decoded.
            i = next + 1;
        }
    }
    *this = decoded;
    return *this;
}

// Byte 196, "&Auml;" and "&#196;" all become "ae", so different spellings of a word give the same
// key.
RString& RString::transliterate() {
    const TransliterationTable& table = transliterations();
    const int length = this->length();
    const char* text = c_str();
    RString key;
    int i = 0;
    while (i < length) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c != '&') {
            // The table is asked before keyDrops, which would otherwise discard every accented
            // letter as a byte above 126.
            if (table.ascii[c] != nullptr) {
                key += table.ascii[c];
            } else if (!keyDrops(c)) {
                key += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
            }
            ++i;
            continue;
        }

        Reference ref = scanReference(*this, i);
        const char* name = text + ref.nameStart;
        const int nameLength = ref.nameEnd - ref.nameStart;
        bool accepted = false;
        long value = -1;
        switch (readNumeric(name, nameLength, value)) {
            case NumericForm::Value:
                // Accepted means the reference is consumed, even if it adds nothing: "&#169;"
                // disappears from the key, whereas "&#5;" is kept as text.
                accepted = numericAllowed(value);
                if (accepted) {
                    const auto byte = static_cast<unsigned char>(value);
                    if (table.ascii[byte] != nullptr) {
                        key += table.ascii[byte];
                    } else if (!keyDrops(byte)) {
                        key +=
                            static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte - 'A' + 'a' : byte);
                    }
                }
                break;
            case NumericForm::Named:
                accepted = value >= 0;
                // The byte is added without asking keyDrops, so "&#TAB;" puts a tab in the key
                // while "&#9;" and a plain tab are dropped.
                if (accepted) key += static_cast<char>(value);
                break;
            case NumericForm::NotNumeric: {
                // A name that runs to the very end of the text is not looked up.
                int row = 0;
                accepted =
                    ref.terminated && nameLength > 0 && findEntity_(RString(name, nameLength), row);
                // Adds nothing for a row without a transliteration, so "&copy;" vanishes instead
                // of being kept as text.
                if (accepted) key += htmlEntities[row].ascii;
                break;
            }
        }
        if (accepted) {
            i = ref.end;
        } else {
            key += '&';
            ++i;
        }
    }
    *this = key;
    return *this;
}

namespace {

// Rebuilds text with every byte for which referenceOf gives a text replaced
// by that text; referenceOf gives null for a byte that stays.
template <class ReferenceOf>
RString& replaceBytes(RString& text, ReferenceOf referenceOf) {
    const int length = text.length();
    const char* bytes = text.c_str();
    RString result;
    int runStart = 0;
    for (int i = 0; i < length; ++i) {
        // The returned pointer is used before the next call, so a callback may reuse one string
        // for all its answers.
        const RString* reference = referenceOf(static_cast<unsigned char>(bytes[i]));
        if (reference == nullptr) continue;
        // Copies the unchanged bytes since the last replacement in one piece; the append after the
        // loop does the same for the tail.
        result.append(bytes + runStart, i - runStart);
        result += *reference;
        runStart = i + 1;
    }
    result.append(bytes + runStart, length - runStart);
    text = result;
    return text;
}

}  // namespace

// The text is read once and inserted references are not scanned, so their own "&" is not escaped
// again. Text that is already escaped does get its "&" replaced.
RString& htmlReplaceChars_(RString& text, HtmlEscapeMap map) {
    return replaceBytes(text, [&map](unsigned char c) -> const RString* {
        int index = 0;
        return map.find(c, index) ? &map[index].value : nullptr;
    });
}

namespace {

HtmlEscapeMap specialCharacters() {
    HtmlEscapeMap map;
    for (char c : {'"', '&', '<', '>'}) map.insert(c, htmlSpecialReference(c));
    return map;
}

}  // namespace

RString& htmlEscape(RString& text) {
    return htmlReplaceChars_(text, specialCharacters());
}

// Expects one byte per character. Seven letters get named references and the other letters numeric
// ones, so 233 becomes "&#233;"; bytes 128 to 191 stay as they are.
RString& htmlEscapeLatin1(RString& text) {
    HtmlEscapeMap map = specialCharacters();
    map.insert(228, "&auml;");
    map.insert(246, "&ouml;");
    map.insert(252, "&uuml;");
    map.insert(196, "&Auml;");
    map.insert(214, "&Ouml;");
    map.insert(220, "&Uuml;");
    map.insert(223, "&szlig;");

    // Declared outside the lambda so that the pointer it returns is still valid when replaceBytes
    // appends the text.
    RString numeric;
    return replaceBytes(text, [&map, &numeric](unsigned char c) -> const RString* {
        int index = 0;
        if (map.find(c, index)) return &map[index].value;
        if (!isLatin1Letter(c)) return nullptr;
        // Always three digits for the letters 192 to 255.
        char reference[16];
        std::snprintf(reference, sizeof reference, "&#%.3lu;", static_cast<unsigned long>(c));
        numeric = reference;
        return &numeric;
    });
}

bool isLatin1Letter(unsigned char c) {
    // 215 and 247 are the multiplication and division signs, which lie among the letters in
    // Latin-1.
    return c >= 192 && c != 215 && c != 247;
}
