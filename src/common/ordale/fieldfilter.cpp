/*
 * Turns attribute text into index terms. FMultiLanguageText::IndexPrepValue() takes a language
 * prefix off the value, runs the rest through that language's filter list and puts the prefix in
 * front of each word that comes out. FieldFilterList::doIt() chains the filters, handing the
 * output of one to the next and stopping at the first failure. The lists sit in one process-wide
 * table made on first use, so addFilter() and setFilters() change the result for every
 * FMultiLanguageText.
 */
#include "common/ordale/fieldfilter.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "common/ordale/attributenames.h"
#include "common/ordale/langnames.h"
#include "common/utils/qdassert.h"
#include "common/utils/verbose.h"

namespace {

// The cast matters where char is signed: a byte such as 0xE4 would be negative there and pass for
// ASCII.
bool isAscii(const char* word, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (static_cast<unsigned char>(word[i]) >= 128) return false;
    return true;
}

}  // namespace

bool SGMLToISOFilter::doIt(const RString& input, RString& output) {
    output = input;
    output.decodeEntities();
    return true;
}

bool SGMLISOToLowerASCIIFilter::doIt(const RString& input, RString& output) {
    output = input;
    output.transliterate();
    return true;
}

bool ASCIILowerFilter::doIt(const RString& input, RString& output) {
    static const char SEPARATORS[] = " \t\n";
    RString result;
    const char* p = input.c_str();
    const char* end = p + input.length();
    while (p < end) {
        p += std::strspn(p, SEPARATORS);
        size_t n = std::strcspn(p, SEPARATORS);
        if (n == 0) break;
        if (result.length() > 0) result += ' ';
        RString word(p, static_cast<int>(n));
        if (isAscii(p, n)) word.toLower();
        result += word;
        p += n;
    }
    output = result;
    return true;
}

bool FieldFilterList::doIt(const RString& input, RString& output) const {
    if (count() == 0) {
        if (verboseFlag) std::fprintf(stderr, "FieldFilterList::doIt(): no filters\n");
        output = input;
        return true;
    }
    // Stays true past null entries, so the first filter that really runs reads input, not the
    // still untouched output.
    bool first = true;
    for (int i = 0; i < count(); ++i) {
        FieldFilter* filter = (*this)[i].get();
        if (!filter) {
            if (verboseFlag)
                std::fprintf(stderr, "FieldFilterList::doIt(): filter #%d is null\n", i);
            continue;
        }
        if (verboseFlag)
            std::fprintf(stderr, "FieldFilterList::doIt(): filter #%d is a %s\n", i,
                         filter->className());
        // Filters may not write into the text they read.
        RString source = first ? input : output;
        first = false;
        if (!filter->doIt(source, output)) {
            if (verboseFlag)
                std::fprintf(stderr, "FieldFilterList::doIt(): filter #%d failed\n", i);
            return false;
        }
    }
    return true;
}

// The default treats the whole value as one term, blanks included; the result is the size of the
// set, not the number added.
int FieldType::IndexPrepValue(const RString& value, SortedArray<RString>& terms) const {
    RString term(value);
    term.transliterate();
    if (term.length() > 0) terms.insert(term);
    return terms.count();
}

namespace {

// The per-language filter lists, one for each of the numbered languages.
FieldFilterList* makeLanguageFilters() {
    auto* lists = new FieldFilterList[LANG_COUNT];
    FieldFilterPtr lowerAscii(new SGMLISOToLowerASCIIFilter);
    FieldFilterPtr toIso(new SGMLToISOFilter);
    for (int i = 0; i < LANG_COUNT; ++i) {
        if (i == 6) {
            lists[i].append(toIso);
        } else if (i == 7) {
            // Decoding has to come first: undecoded, "&Auml;X" is pure ASCII and would be
            // lower-cased to "&auml;x", which changes the letter; decoded, the word holds a
            // Latin-1 byte and ASCIILowerFilter keeps it.
            lists[i].append(toIso);
            lists[i].append(FieldFilterPtr(new ASCIILowerFilter));
        } else {
            lists[i].append(lowerAscii);
        }
    }
    return lists;
}

// Made on the first call, from any thread; never freed.
FieldFilterList* languageFilters() {
    static FieldFilterList* const lists = makeLanguageFilters();
    return lists;
}

}  // namespace

void FMultiLanguageText::addFilter(int languageNumber, const FieldFilterPtr& filter) {
    QD_ASSERT(languageNumber >= 0 && languageNumber < LANG_COUNT,
              "FMultiLanguageText::addFilter(): invalid language");
    languageFilters()[languageNumber].append(filter);
}

void FMultiLanguageText::setFilters(int languageNumber, const FieldFilterList& filters) {
    QD_ASSERT(languageNumber >= 0 && languageNumber < LANG_COUNT,
              "FMultiLanguageText::setFilters(): invalid language");
    languageFilters()[languageNumber] = filters;
}

// Hands out the live list, so later changes show through it; languageNumber must lie between 0 and
// LANG_COUNT - 1.
const FieldFilterList& FMultiLanguageText::filters(int languageNumber) {
    return languageFilters()[languageNumber];
}

int FMultiLanguageText::IndexPrepValue(const RString& value, SortedArray<RString>& terms) const {
    if (verboseFlag) std::fprintf(stderr, "FMultiLanguageText::IndexPrepValue()\n");
    // Guarantees that value[2] exists and that text follows a prefix; a plain value of up to three
    // characters gives no terms either.
    if (value.length() <= 3) return terms.count();
    RString prefix("en");
    RString text(value);
    int language = 0;
    // Any two characters before a colon count as the prefix; both bounds of substring() are
    // inclusive. Without a prefix the value is taken as language 0: "Blue Sky" gives "enblue" and
    // "ensky" with the filters set up above.
    if (value[2] == ':') {
        prefix = value.substring(0, 1);
        prefix.toLower();
        text = value.substring(3);
        language = langIndexFromCode(prefix.c_str(), 0);
    }
    RString filtered;
    if (!filters(language).doIt(text, filtered)) {
        if (verboseFlag)
            std::fprintf(stderr,
                         "FMultiLanguageText::IndexPrepValue(): filter list failed for language "
                         "%s (%d)\n",
                         prefix.c_str(), language);
        return terms.count();
    }
    forEachWord(filtered, [&](const RString& word) { terms.insert(prefix + word); });
    return terms.count();
}
