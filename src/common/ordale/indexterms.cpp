/*
 * Decides for each indexed attribute which terms its values are stored and looked up under. The
 * registry keeps the attribute names and the field types in two sorted arrays; fieldTypeOf() finds
 * a name's position in the first and takes the type at the same position in the second, so the two
 * must stay parallel. indexPrepValue() and indexPrepValues() pass values to the type found, whose
 * IndexPrepValue() adds the terms to a set. The registry is built on first use and lives until the
 * process ends.
 */
#include "common/ordale/indexterms.h"

#include <cstdio>
#include <sstream>

#include "common/utils/japanconvertwizard.h"
#include "common/utils/qdassert.h"
#include "common/utils/verbose.h"

namespace {

RString transliterated(const RString& value) {
    RString text(value);
    text.transliterate();
    return text;
}

// The text from the first non-blank up to the next stop character; false
// when the value is empty or all blanks.
bool firstWord(const RString& value, RString& word, const char* stops = " ") {
    // Stop characters end the word, but only blanks are skipped in front of it. With the stops "
    // @" the value "alpha@beta" gives "alpha". word stays untouched when the result is false.
    const char* p = value.c_str();
    const char* end = p + value.length();
    while (p < end && *p == ' ') ++p;
    if (p == end) return false;
    size_t n = std::strcspn(p, stops);
    word = RString(p, static_cast<int>(n));
    return true;
}

// A field type with a fixed name and index.
class NamedField : public FieldType {
  public:
    NamedField(const RString* name, const char* indexName)
        : name_(*name), index_(indexName ? RString(indexName) : *name) {}
    const RString& name() const override { return name_; }
    const RString& indexName() const override { return index_; }

  private:
    RString name_;
    RString index_;
};

// The first word of the transliterated value, behind a one-letter prefix.
class PrefixedWordField : public NamedField {
  public:
    // The prefix keeps kinds of names apart in a shared index: "smith" becomes "Usmith" for
    // NAME_UNAME and "Gsmith" for NAME_UGROUP, both in "UName". stops is kept as a pointer, so its
    // text must outlive the field; the literals used here do.
    PrefixedWordField(const RString* name, const char* indexName, const char* prefix,
                      const char* stops = " ")
        : NamedField(name, indexName), prefix_(prefix), stops_(stops) {}
    int IndexPrepValue(const RString& value, SortedArray<RString>& terms) const override {
        RString word;
        if (firstWord(transliterated(value), word, stops_)) terms.insert(prefix_ + word);
        return terms.count();
    }

  private:
    RString prefix_;
    const char* stops_;
};

class AuthorField : public NamedField {
  public:
    AuthorField() : NamedField(NAME_AUTHOR, nullptr) {}
    int IndexPrepValue(const RString& value, SortedArray<RString>& terms) const override {
        RString word;
        if (firstWord(transliterated(value), word) && !(word == *NAME_SYSTEM)) terms.insert(word);
        return terms.count();
    }
};

class KeywordField : public NamedField {
  public:
    KeywordField() : NamedField(NAME_KEYWORD, nullptr) {}
    int IndexPrepValue(const RString& value, SortedArray<RString>& terms) const override {
        forEachWord(transliterated(value), [&](const RString& w) { terms.insert(w); });
        return terms.count();
    }
};

// The value itself; empty values add nothing unless keepEmpty is set.
class PlainField : public NamedField {
  public:
    // keepEmpty shows only when the type is called directly, since indexPrepValue() and
    // indexPrepValues() turn empty values away before they reach it.
    PlainField(const RString* name, const char* indexName, bool keepEmpty)
        : NamedField(name, indexName), keepEmpty_(keepEmpty) {}
    int IndexPrepValue(const RString& value, SortedArray<RString>& terms) const override {
        if (keepEmpty_ || value.length() > 0) terms.insert(value);
        return terms.count();
    }

  private:
    bool keepEmpty_;
};

// Tests the layout of two hexadecimal numbers: "0x", eight characters, a blank and again "0x"; the
// digits themselves are not checked. It reads up to v[12], so the caller tests the length first.
bool isGlobalIdText(const RString& v) {
    return v[0] == '0' && v[1] == 'x' && v[10] == ' ' && v[11] == '0' && v[12] == 'x';
}

class RemoteIdField : public NamedField {
  public:
    RemoteIdField() : NamedField(NAME_REMOTEID, "UName") {}
    int IndexPrepValue(const RString& value, SortedArray<RString>& terms) const override {
        // Both bounds of substring() are inclusive: "0x0000000a 0x00000001" has 21 characters, and
        // positions 2 to 9 and 13 to 20 give "R0000000a00000001".
        if (value.length() == 21 && isGlobalIdText(value))
            terms.insert(RString("R") + value.substring(2, 9) + value.substring(13, 20));
        return terms.count();
    }
    int QueryPrepValue(const RString& value, SortedArray<RString>& terms) const override {
        // A full id gives the same term as when it was indexed. The shorter form "0x0000000a"
        // carries the first number only and gives "R0000000a", the start of such a term.
        if (value.length() > 20 && isGlobalIdText(value))
            terms.insert(RString("R") + value.substring(2, 9) + value.substring(13));
        else if (value.length() > 9 && value[0] == '0' && value[1] == 'x')
            terms.insert(RString("R") + value.substring(2));
        return terms.count();
    }
};

// JIS and Shift-JIS text converted to EUC; EUC, ASCII and ambiguous text
// stay as they are.
RString japaneseToEuc(const RString& text) {
    // The numbers must match the codes detect() returns, as the switch compares them and
    // setSourceCode() and setTargetCode() receive them.
    enum { NEW_JIS = 0, OLD_JIS, NEC_JIS, EUC, SHIFT_JIS, EUC_OR_SHIFT_JIS, ASCII };
    JapanConvertWizard detector(new std::istringstream(std::string(text.c_str(), text.length())),
                                1);
    int code = detector.detect();
    switch (code) {
        case EUC:
            if (verboseFlag)
                std::fprintf(stderr, "JapaneseConvertFilter::doIt(): type was EUC, ignoring\n");
            return text;
        case EUC_OR_SHIFT_JIS:
            if (verboseFlag)
                std::fprintf(stderr, "JapaneseConvertFilter::doIt(): ambiguous encoding type\n");
            return text;
        case ASCII:
            if (verboseFlag)
                std::fprintf(stderr, "JapaneseConvertFilter::doIt(): type was ASCII, ignoring\n");
            return text;
        case NEW_JIS:
        case OLD_JIS:
        case NEC_JIS:
        case SHIFT_JIS: {
            if (verboseFlag)
                std::fprintf(stderr, "JapaneseConvertFilter::doIt(): type was: %d\n", code);
            JapanConvertWizard converter(
                new std::istringstream(std::string(text.c_str(), text.length())), 1);
            converter.setSourceCode(code);
            converter.setTargetCode(EUC);
            std::ostringstream out;
            converter.convert(&out);
            std::string euc = out.str();
            return RString(euc.data(), static_cast<int>(euc.size()));
        }
        default:
            QD_FAIL("JapaneseConvertFilter::doIt(): unknown encoding type");
    }
}

// A first word, then text that may start with a language prefix.
class HintField : public NamedField {
  public:
    HintField() : NamedField(NAME_HINT, nullptr) {}
    // The first word is indexed only if nothing follows it. "doc1 GE:Alte Haus" gives "GEalte" and
    // "GEhaus", "doc1 Alte Haus" gives "alte" and "haus", and "doc1" alone gives "doc1". Unlike in
    // FMultiLanguageText, the prefix is put in upper case.
    int IndexPrepValue(const RString& value, SortedArray<RString>& terms) const override {
        RString word;
        if (!firstWord(value, word)) return terms.count();
        int p = value.findEnd(word);
        while (p < value.length() && value[p] == ' ') ++p;
        RString rest = value.substring(p);
        if (rest.length() > 3 && rest[2] == ':') {
            RString prefix = rest.substring(0, 1);
            prefix.toUpper();
            RString text = rest.substring(3);
            if (prefix == "KR") {
                text.decodeEntities();
            } else if (prefix == "JP") {
                // Transliteration is kept away from this text because it maps Latin-1 letters and
                // would alter the high bytes of EUC characters.
                text.decodeEntities();
                text = japaneseToEuc(text);
            } else {
                text.transliterate();
            }
            forEachWord(text, [&](const RString& w) { terms.insert(prefix + w); });
        } else if (rest.length() == 0) {
            terms.insert(transliterated(word));
        } else {
            forEachWord(transliterated(rest), [&](const RString& w) { terms.insert(w); });
        }
        return terms.count();
    }
};

// The registry's contents; made once, by the first caller of indexRegistry.
const IndexRegistry* buildIndexRegistry() {
    auto* registry = new IndexRegistry;
    for (const RString* name :
         {NAME_HINT, NAME_UNAME, NAME_UGROUP, NAME_DESCRIPTION, NAME_USERVER, NAME_HOST, NAME_GROUP,
          NAME_TITLE, NAME_NAME, NAME_TIMECREATED, NAME_TIMEMODIFIED, NAME_REMOTEID, NAME_REPL,
          NAME_AUTHOR, NAME_KEYWORD})
        registry->attributes.insert(*name);

    // Each name inserted above needs exactly one type here that reports it, and the reverse; a
    // missing partner would shift the positions fieldTypeOf() relies on. The types are never
    // deleted, which FieldType's protected destructor also rules out through these pointers.
    const FieldType* types[] = {
        new AuthorField,
        new HintField,
        new PrefixedWordField(NAME_UNAME, "UName", "U"),
        new PrefixedWordField(NAME_UGROUP, "UName", "G"),
        new PrefixedWordField(NAME_USERVER, "UName", "W"),
        new PrefixedWordField(NAME_HOST, "UName", "H", " @"),
        new PrefixedWordField(NAME_GROUP, "UName", "S"),
        new KeywordField,
        new PrefixedWordField(NAME_NAME, nullptr, ""),
        new PlainField(NAME_TIMECREATED, nullptr, false),
        new PlainField(NAME_TIMEMODIFIED, "TimeCreated", false),
        new RemoteIdField,
        new PlainField(NAME_REPL, nullptr, true),
        new FMultiLanguageText(*NAME_TITLE),
        new FMultiLanguageText(*NAME_DESCRIPTION),
    };
    for (const FieldType* type : types) registry->types.insert(FieldTypeRef{type});
    return registry;
}

}  // namespace

const IndexRegistry& indexRegistry() {
    static const IndexRegistry* const registry = buildIndexRegistry();
    return *registry;
}

const FieldType* fieldTypeOf(const RString& attribute) {
    const IndexRegistry& registry = indexRegistry();
    int index = 0;
    if (!registry.attributes.find(attribute, index)) return nullptr;
    return registry.types[index].type;
}

int indexPrepValue(const RString& attribute, const RString& value, SortedArray<RString>& terms) {
    const FieldType* type = fieldTypeOf(attribute);
    // The 0 says that nothing was added, even if terms already holds entries; otherwise the result
    // is the size of the whole set.
    if (!type || value.length() == 0) return 0;
    return type->IndexPrepValue(value, terms);
}

int indexPrepValues(const RString& attribute, const Array<RString>& values,
                    SortedArray<RString>& terms) {
    // Cleared ahead of the checks, so terms is empty when 0 comes back for an unknown attribute or
    // for no values. Unlike indexPrepValue(), which adds to what is there, the outcome is the
    // union over the given values alone.
    terms.clear();
    const FieldType* type = fieldTypeOf(attribute);
    if (values.count() == 0 || !type) return 0;
    for (int i = 0; i < values.count(); ++i) {
        if (values[i].length() == 0) continue;
        SortedArray<RString> fresh;
        type->IndexPrepValue(values[i], fresh);
        terms.unite(fresh);
    }
    return terms.count();
}
