// The sort key of an object: one component per criterion of a sort order,
// each ended by a separator byte, compared as plain bytes.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "api/cplusplus/private/object_private.h"
#include "common/utils/nstr.h"

namespace {

// Lower than any printable character, so in ascending order "ab" comes before "abc".
const char kAscending = '\x01';
const char kDescending = '\xAD';
// Higher than the inverse of any nonzero byte, so the longer of two texts with the same beginning
// comes first in descending order: after "ab", the inverse of 'c' is 0x9C, below 0xFF.
const char kTypedDescending = '\xFF';

RString lower(const RString& value) {
    RString text = value;
    return text.toLower();
}

// "19" in front of a two-digit year: a text of two characters or one whose
// third character is "/".
RString centuryOfShortDate(const RString& value) {
    // "99/12/31" becomes "1999/12/31" and "99" becomes "1999"; "2001/05/01" has a digit in third
    // place and stays as it is.
    if (value.length() == 2 || (value.length() > 2 && value[2] == '/'))
        return RString("19") + value;
    return value;
}

RString centuryOfTimestamp(const RString& value) {
    // "99/12/31 23:59:59" has 17 characters and gets the century; with a four-digit year it has 19
    // and is left alone.
    return value.length() == 17 ? RString("19") + value : value;
}

RString printed(long value, const char* format) {
    char buffer[32];
    snprintf(buffer, sizeof buffer, format, value);
    return RString(buffer);
}

long integerOf(const RString& text, int base) {
    return NString(text).toInt(base);
}

RString sequenceText(const RString& value) {
    const long n = value.isEmpty() ? 0 : integerOf(value, 10);
    // Zero padding makes the byte order match the numeric order: 5 gives "00000005", which sorts
    // before "00000012". An empty value counts as 0.
    if (n >= 0) return printed(n, "%08ld");
    // Negative numbers first, the largest magnitude first.
    RString magnitude = printed(-n, "%08ld");
    // The "-" sorts below the digits, so negatives precede all others. Inverting the digits turns
    // their order round: -12 comes before -5, because the inverse of '1' is lower than that of
    // '0'.
    return RString("-") + magnitude.invertBytes();
}

RString versionText(const RString& value) {
    // Begins with a letter, so it sorts after all numbered versions.
    if (value == "experimental") return value;
    int start = 0;
    while (start < value.length() && value[start] == '.') ++start;
    int end = value.index(start, '.');
    const RString major = end < 0 ? value.substring(start) : value.substring(start, end - 1);
    const RString minor = end < 0 ? RString() : value.substring(end + 1);
    // Both parts are padded separately, so "1.12" gives "0000000100000012" and sorts after "1.2",
    // which a plain text comparison would put last.
    return printed(integerOf(major, 0), "%08ld") + printed(integerOf(minor, 0), "%08ld");
}

// The criteria that take one attribute's value, converted or as it is.
struct AttributeCriterion {
    char code;
    const char* attribute;
    RString (*convert)(const RString& value);  // null: the value itself
};

// Only criteria that need a single attribute are listed here; those that combine several or use
// the object's title are in KeyBuilder::fixed.
const AttributeCriterion kAttributeCriteria[] = {
    {'#', "Sequence", sequenceText},
    {'A', "Author", lower},
    {'C', "TimeCreated", centuryOfTimestamp},
    {'E', "TimeExpire", centuryOfShortDate},
    {'O', "TimeOpen", centuryOfShortDate},
    {'N', "Name", nullptr},
    {'P', "Parent", lower},
    {'S', "Score", nullptr},
    {'$', "QD_Version", versionText},
};

// Makes one key for one object. The key and the chosen values pile up during build and are not
// reset, so each key needs a new builder. The constructor arguments are held by reference and must
// outlive it.
class KeyBuilder {
  public:
    KeyBuilder(const Attributes& attributes, const QD_Private_Object& object,
               const Array<RString>& languages, const Attributes& typeInfo)
        : attributes_(attributes), object_(object), languages_(languages), typeInfo_(typeInfo) {}

    // Reads the order from left to right. A "-" turns round the next letter only: "-T#" gives the
    // title descending, then the sequence ascending. A term in parentheses carries its own
    // direction and neither uses nor clears the flag.
    RString build(const RString& order) {
        bool descending = false;
        const int length = order.length();
        for (int i = 0; i < length; ++i) {
            const char c = order[i];
            if (c == '-') {
                descending = true;
            } else if (c == '(') {
                const int close = order.index(i + 1, ')');
                if (close < 0) break;  // an unclosed term contributes nothing
                typed(order.substring(i + 1, close - 1));
                i = close;
            } else {
                RString text;
                if (fixed(c, text)) {
                    appendComponent(text, descending, kDescending);
                } else {
                    // An unknown letter adds a lone separator. It is the same in all keys built
                    // from one order, so it does not affect the ranking.
                    key_ += descending ? kDescending : kAscending;
                }
                descending = false;
            }
        }
        return key_;
    }

  private:
    RString value(const char* name) const { return attributes_.value(name); }

    // One text component: ascending the text itself, descending its bytes
    // inverted; each ends in its separator.
    void appendComponent(RString text, bool descending, char descendingSeparator) {
        if (descending) {
            key_ += text.invertBytes();
            key_ += descendingSeparator;
        } else {
            key_ += text;
            key_ += kAscending;
        }
    }

    // Returns false only for an unknown letter. A missing attribute still gives a component, which
    // may be empty and then sorts first in ascending order.
    bool fixed(char code, RString& text) const {
        for (const AttributeCriterion& criterion : kAttributeCriteria) {
            if (criterion.code != code) continue;
            const RString value = attributes_.value(criterion.attribute);
            text = criterion.convert ? criterion.convert(value) : value;
            return true;
        }
        switch (code) {
            case 'M': {
                const RString modified = value("TimeModified");
                // An object without a modification time is ranked by its creation time.
                text = modified.isEmpty() ? centuryOfTimestamp(value("TimeCreated")) : modified;
                return true;
            }
            case 'T':
                text = object_.title(languages_);
                text.transliterate();
                return true;
            case '%': {
                // The letter in front puts users before groups, and the names decide within each.
                // Objects that are neither get an empty text.
                const RString type = lower(value("TType"));
                if (type == "group")
                    text = RString("B") + value("UGroup");
                else if (type == "user")
                    text = RString("A") + value("UName");
                else
                    text = RString();
                return true;
            }
            case '@': {
                const RString type = value("DocumentType");
                if (type == "Image")
                    text = "A";
                else if (type == "text")
                    text = "B";
                else if (type == "collection")
                    text = value("CollectionType") == "Cluster" ? "C" : "D";
                else
                    text = "D";
                return true;
            }
            case 't': {
                const RString type = value("DocumentType");
                // Collections get "A", so they come ahead of the other types, which use their own
                // first letter in upper case: "text" gives "T". substring(0, 0) is one character,
                // as the end is inclusive.
                if (type == "collection") {
                    text = value("CollectionType") == "Cluster" ? "C" : "A";
                } else {
                    text = type.substring(0, 0);
                    text.toUpper();
                }
                return true;
            }
            default:
                return false;
        }
    }

    static RString trimmed(const RString& text) {
        int from = 0, to = text.length() - 1;
        while (from <= to && (text[from] == ' ' || text[from] == '\t')) ++from;
        while (to >= from && (text[to] == ' ' || text[to] == '\t')) --to;
        return text.substring(from, to);
    }

    static Array<RString> split(const RString& text, char separator) {
        Array<RString> parts;
        int start = 0;
        for (;;) {
            const int end = text.index(start, separator);
            if (end < 0) {
                parts.append(trimmed(text.substring(start)));
                return parts;
            }
            // Two separators in a row give an empty part rather than none, so "Name::+" still
            // splits into three and the type can be left out.
            parts.append(trimmed(end > start ? text.substring(start, end - 1) : RString()));
            start = end + 1;
        }
    }

    char typeLetter(const RString& name, const RString& typePart) const {
        // A type letter in the term wins over the declared type, in either case. Without one,
        // "Title::-" becomes 'L' where Title is declared as "LangKeyword", and types not listed
        // below are compared as text.
        if (!typePart.isEmpty()) {
            const char letter = typePart[0];
            return letter >= 'a' && letter <= 'z' ? static_cast<char>(letter - 'a' + 'A') : letter;
        }
        const RString type = typeInfo_.value(name);
        if (type == "Integer") return 'I';
        if (type == "Time") return 'D';
        if (type == "Float") return 'F';
        if (type == "LangKeyword") return 'L';
        return 'S';
    }

    // The values a typed term looks at: the one an earlier term of this
    // order chose for the attribute, else all of them.
    Array<RString> valuesOf(const RString& name) const {
        Array<RString> values;
        // In "(Keyword:E:en;de)(Keyword:S:+)" the second term sorts by the keyword that the first
        // one matched, not by the greatest of all keywords.
        const auto remembered = chosen_.find(name);
        if (remembered != chosen_.end()) {
            values.append(remembered->second);
            return values;
        }
        if (const AttributeEntry* entry = attributes_.get(name)) {
            for (int i = 0; i < entry->count(); ++i) values.append(entry->value(i));
        }
        return values;
    }

    void remember(const RString& name, const RString& value) { chosen_[name] = value; }

    void typed(const RString& term) {
        const Array<RString> parts = split(term, ':');
        // A term has exactly the parts name, type and direction, so an enumeration list cannot
        // contain ':'. A malformed term adds nothing to the key.
        if (parts.count() != 3 || parts[0].isEmpty()) return;
        const RString& name = parts[0];
        const RString& direction = parts[2];
        const Array<RString> values = valuesOf(name);
        const char type = typeLetter(name, parts[1]);
        if (direction.isEmpty()) return;
        // For 'E' the third part is the list of entries, not a sign.
        if (type != 'E' && direction[0] != '+' && direction[0] != '-') return;
        const bool down = direction[0] == '-';
        switch (type) {
            case 'S':
            case 'F':
            case 'D':
            case 'L':
                textTerm(name, type, values, down);
                break;
            case 'I':
                integerTerm(name, values, down);
                break;
            case 'E':
                enumerationTerm(name, values, direction);
                break;
            default:
                break;
        }
    }

    void textTerm(const RString& name, char type, const Array<RString>& values, bool down) {
        RString best;
        int bestIndex = -1;
        for (int i = 0; i < values.count(); ++i) {
            RString candidate = values[i];
            if (type == 'D') candidate = centuryOfShortDate(candidate);
            if (type == 'L' && candidate.length() > 2 && candidate[2] == ':')
                candidate = candidate.substring(3);
            // The greatest value represents the object in both directions. The index test makes
            // the first value count even when it is empty.
            if (bestIndex < 0 || best < candidate) {
                best = candidate;
                bestIndex = i;
            }
        }
        // The value is remembered in its original form: of "en:apple" and "de:pear", "pear" wins
        // but "de:pear" is kept, so that a later term can do its own conversion.
        if (bestIndex >= 0) remember(name, values[bestIndex]);
        best.transliterate();
        appendComponent(best, down, kTypedDescending);
    }

    void integerTerm(const RString& name, const Array<RString>& values, bool down) {
        long best = 0;
        int bestIndex = -1;
        for (int i = 0; i < values.count(); ++i) {
            const long n = integerOf(values[i], 0);
            if (bestIndex < 0 || n > best) {
                best = n;
                bestIndex = i;
            }
        }
        if (bestIndex >= 0) remember(name, values[bestIndex]);
        // Adding the bias moves the signed range onto the unsigned one, so that hexadecimal text
        // sorts like the numbers: -1 gives 7FFFFFFF, 0 gives 80000000 and 5 gives 80000005.
        // Descending, 5 becomes 7FFFFFFA and comes before 0 at 7FFFFFFF. An object without values
        // counts as 0.
        uint32_t biased = static_cast<uint32_t>(static_cast<int32_t>(best)) + 0x80000000u;
        if (down) biased = ~biased;
        char buffer[16];
        snprintf(buffer, sizeof buffer, "%08X", static_cast<unsigned>(biased));
        key_ += buffer;
        // The number has a fixed width and is already inverted for descending order, so one
        // separator serves both directions.
        key_ += kAscending;
    }

    void enumerationTerm(const RString& name, const Array<RString>& values, const RString& list) {
        Array<RString> entries;
        for (const RString& entry : split(list, ';')) {
            // The caller's languages take the place of this entry, in their order of preference,
            // and shift the positions of the entries behind it.
            if (entry == "%lang") {
                for (const RString& language : languages_) entries.append(language);
            } else {
                entries.append(entry);
            }
        }
        // Stands for no match and sorts such objects last.
        int position = 0xFFFF;
        // The order of the list counts, not that of the values: with "en;de" and the values
        // "de:Haus" and "en:House", entry 0 matches, the key gets "0000" and "en:House" is
        // remembered.
        for (int e = 0; e < entries.count() && position == 0xFFFF; ++e) {
            // Any value starts with an empty text, so an empty entry would match everything. It is
            // skipped but still takes up a position.
            if (entries[e].isEmpty()) continue;
            for (const RString& value : values) {
                if (value.startsWith(entries[e])) {
                    position = e;
                    remember(name, value);
                    break;
                }
            }
        }
        char buffer[16];
        snprintf(buffer, sizeof buffer, "%04X", static_cast<unsigned>(position));
        key_ += buffer;
        key_ += kAscending;
    }

    const Attributes& attributes_;
    const QD_Private_Object& object_;
    const Array<RString>& languages_;
    const Attributes& typeInfo_;
    // Attribute name to the value that an earlier term settled on.
    std::map<RString, RString> chosen_;
    RString key_;
};

}  // namespace

void QD_Private_Object::MainKey(const RString& sortOrder, const Array<RString>& languages,
                                const Attributes& typeInfo) {
    // The key depends on the attributes, order, languages and types at this moment, so it has to
    // be built again when one of them changes. Keys can be compared only if they were built from
    // the same order.
    key_ = KeyBuilder(attributes_, *this, languages, typeInfo).build(sortOrder);
}
