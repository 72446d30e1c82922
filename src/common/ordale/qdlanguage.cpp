/*
 * Turns two-letter texts into language objects by checking them against a fixed table. A text is
 * tested for its length, mapped from a legacy code to the standard one and then looked up by
 * binary search; a text that fails leaves the language empty, so a non-empty language holds a code
 * from the table. The list functions cut a text into codes, build a language from each and hand
 * the non-empty ones to the sorted array. The predefined languages are built once and shared by
 * the whole process.
 */
#include "common/ordale/qdlanguage.h"

#include <algorithm>
#include <cstring>

namespace {

// The texts are held in the row, so that the table is constant data a
// position-independent program need not relocate at start.
struct LanguageEntry {
    char code[3];
    // Sized for the longest names, such as "Serbo-Croatian" with 14 characters plus the
    // terminating zero. A longer name in the table needs a larger field here.
    char name[15];
};

// ISO 639 codes with their English names, in code order.
const LanguageEntry LANGUAGES[] = {
    {"aa", "Afar"},           {"ab", "Abkhazian"},      {"af", "Afrikaans"},
    {"am", "Amharic"},        {"ar", "Arabic"},         {"as", "Assamese"},
    {"ay", "Aymara"},         {"az", "Azerbaijani"},    {"ba", "Bashkir"},
    {"be", "Byelorussian"},   {"bg", "Bulgarian"},      {"bh", "Bihari"},
    {"bi", "Bislama"},        {"bn", "Bengali"},        {"bo", "Tibetan"},
    {"br", "Breton"},         {"ca", "Catalan"},        {"co", "Corsican"},
    {"cs", "Czech"},          {"cy", "Welsh"},          {"da", "Danish"},
    {"de", "German"},         {"dz", "Bhutani"},        {"el", "Greek"},
    {"en", "English"},        {"eo", "Esperanto"},      {"es", "Spanish"},
    {"et", "Estonian"},       {"eu", "Basque"},         {"fa", "Persian"},
    {"fi", "Finnish"},        {"fj", "Fiji"},           {"fo", "Faroese"},
    {"fr", "French"},         {"fy", "Frisian"},        {"ga", "Irish"},
    {"gd", "Scots Gaelic"},   {"gl", "Galician"},       {"gn", "Guarani"},
    {"gu", "Gujarati"},       {"ha", "Hausa"},          {"he", "Hebrew"},
    {"hi", "Hindi"},          {"hr", "Croatian"},       {"hu", "Hungarian"},
    {"hy", "Armenian"},       {"ia", "Interlingua"},    {"id", "Indonesian"},
    {"ie", "Interlingue"},    {"ik", "Inupiak"},        {"is", "Icelandic"},
    {"it", "Italian"},        {"iu", "Inuktitut"},      {"ja", "Japanese"},
    {"jw", "Javanese"},       {"ka", "Georgian"},       {"kk", "Kazakh"},
    {"kl", "Greenlandic"},    {"km", "Cambodian"},      {"kn", "Kannada"},
    {"ko", "Korean"},         {"ks", "Kashmiri"},       {"ku", "Kurdish"},
    {"ky", "Kirghiz"},        {"la", "Latin"},          {"ln", "Lingala"},
    {"lo", "Laothian"},       {"lt", "Lithuanian"},     {"lv", "Latvian"},
    {"mg", "Malagasy"},       {"mi", "Maori"},          {"mk", "Macedonian"},
    {"ml", "Malayalam"},      {"mn", "Mongolian"},      {"mo", "Moldavian"},
    {"mr", "Marathi"},        {"ms", "Malay"},          {"mt", "Maltese"},
    {"my", "Burmese"},        {"na", "Nauru"},          {"ne", "Nepali"},
    {"nl", "Dutch"},          {"no", "Norwegian"},      {"oc", "Occitan"},
    {"om", "Oromo"},          {"or", "Oriya"},          {"pa", "Punjabi"},
    {"pl", "Polish"},         {"ps", "Pashto, Pushto"}, {"pt", "Portuguese"},
    {"qu", "Quechua"},        {"rm", "Rhaeto-Romance"}, {"rn", "Kirundi"},
    {"ro", "Romanian"},       {"ru", "Russian"},        {"rw", "Kinyarwanda"},
    {"sa", "Sanskrit"},       {"sd", "Sindhi"},         {"sg", "Sangho"},
    {"sh", "Serbo-Croatian"}, {"si", "Sinhalese"},      {"sk", "Slovak"},
    {"sl", "Slovenian"},      {"sm", "Samoan"},         {"sn", "Shona"},
    {"so", "Somali"},         {"sq", "Albanian"},       {"sr", "Serbian"},
    {"ss", "Siswati"},        {"st", "Sesotho"},        {"su", "Sundanese"},
    {"sv", "Swedish"},        {"sw", "Swahili"},        {"ta", "Tamil"},
    {"te", "Telugu"},         {"tg", "Tajik"},          {"th", "Thai"},
    {"ti", "Tigrinya"},       {"tk", "Turkmen"},        {"tl", "Tagalog"},
    {"tn", "Setswana"},       {"to", "Tonga"},          {"tr", "Turkish"},
    {"ts", "Tsonga"},         {"tt", "Tatar"},          {"tw", "Twi"},
    {"ug", "Uighur"},         {"uk", "Ukrainian"},      {"ur", "Urdu"},
    {"uz", "Uzbek"},          {"vi", "Vietnamese"},     {"vo", "Volapuk"},
    {"wo", "Wolof"},          {"xh", "Xhosa"},          {"yi", "Yiddish"},
    {"yo", "Yoruba"},         {"za", "Zhuang"},         {"zh", "Chinese"},
    {"zu", "Zulu"},
};

// Binary search over the table, which therefore has to stay sorted by code in strcmp() order; a
// row added out of place could hide itself or others. Null gives null.
const LanguageEntry* findLanguage(const char* code) {
    if (!code) return nullptr;
    const LanguageEntry* end = LANGUAGES + sizeof LANGUAGES / sizeof LANGUAGES[0];
    const LanguageEntry* found = std::lower_bound(
        LANGUAGES, end, code,
        [](const LanguageEntry& e, const char* c) { return std::strcmp(e.code, c) < 0; });
    // lower_bound() returns the first row that is not less than the code, which need not be a
    // match: "ac" lands on "af" and is turned down by this comparison.
    return found != end && std::strcmp(found->code, code) == 0 ? found : nullptr;
}

// The text must not be null. The result is either a string constant or the argument itself, so it
// may be used only as long as the caller's text lives.
const char* canonicalCode(const char* text) {
    static const char* const LEGACY[][2] = {{"ge", "de"}, {"jp", "ja"}, {"sp", "es"}, {"kr", "ko"}};
    for (const auto& pair : LEGACY)
        if (std::strcmp(text, pair[0]) == 0) return pair[1];
    return text;
}

// The tests run from left to right and stop at the first zero byte, so nothing is read past the
// end of a shorter text.
bool isTwoCharacters(const char* text) {
    return text && text[0] && text[1] && !text[2];
}

// The standard languages of the language numbers 0 to 8.
const char* const PREDEFINED[] = {"en", "de", "de", "fr", "it", "es", "ko", "ja", "hu"};

const QDLanguage* makePredefinedLanguages() {
    auto* languages = new QDLanguage[9];
    // Numbers 1 and 2 both become "de", so a language number cannot be recovered from the language
    // it yields.
    for (int i = 0; i < 9; ++i) languages[i] = QDLanguage(PREDEFINED[i]);
    return languages;
}

// The predefined languages, made on the first call, from any thread; never
// freed.
const QDLanguage* predefinedLanguages() {
    // The initialisation of a local static runs exactly once, even when several threads arrive
    // together; the others wait until the array is complete.
    static const QDLanguage* const languages = makePredefinedLanguages();
    return languages;
}

}  // namespace

QDLanguage::QDLanguage(const char* text) {
    // The check comes first because canonicalCode() cannot take null. A rejected text leaves code_
    // empty, which is how the empty language is represented.
    if (isValid(text)) code_ = canonicalCode(text);
}

RString QDLanguage::name() const {
    // The empty language needs no case of its own: its code matches no row, so the lookup gives
    // null and the name is empty.
    const LanguageEntry* entry = findLanguage(code_.c_str());
    return entry ? RString(entry->name) : RString();
}

bool QDLanguage::isValid(const char* text) {
    // The legacy mapping has to precede the lookup: "jp" has no row of its own and is found only
    // as "ja".
    return isTwoCharacters(text) && findLanguage(canonicalCode(text)) != nullptr;
}

bool QDLanguage::isISOCode(const char* text) {
    return isTwoCharacters(text) && findLanguage(text) != nullptr;
}

RString QDLanguage::canonical(const char* text) {
    return RString(text ? canonicalCode(text) : "");
}

QDLanguage QDLanguage::predefined(int languageNumber) {
    // The bounds are those of the nine-element array that is indexed next.
    if (languageNumber < 0 || languageNumber > 8) return QDLanguage();
    return predefinedLanguages()[languageNumber];
}

namespace {

// Every valid language named in a list of codes separated by runs of
// blanks, tabs and commas.
template <class Visit>
void forEachLanguage(const char* text, Visit visit) {
    // For "de, xx jp" the loop cuts out "de", "xx" and "jp" and visits "de" and "ja"; "xx" becomes
    // the empty language and is passed over. Null visits nothing.
    if (!text) return;
    const char* p = text;
    while (*p) {
        p += std::strspn(p, " \t,");
        size_t n = std::strcspn(p, " \t,");
        // A length of zero means that the skipped separators were the last characters of the text,
        // as in "de, ".
        if (n == 0) break;
        // The piece is copied because it is not zero-terminated within the list. Its full length
        // is kept, so "deu" is rejected rather than shortened to "de".
        QDLanguage language(RString(p, static_cast<int>(n)));
        if (!language.isEmpty()) visit(language);
        p += n;
    }
}

}  // namespace

void QDLanguageArray::add(const char* text) {
    forEachLanguage(text, [this](const QDLanguage& l) { insert(l); });
}

void QDLanguageArray::remove(const char* text) {
    // The base class has to be named: the remove() of this class takes a text and hides the
    // inherited one. Codes are mapped here too, so removing "ge" takes out "de".
    forEachLanguage(text, [this](const QDLanguage& l) { SortedArray<QDLanguage>::remove(l); });
}
