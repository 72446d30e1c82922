/*
 * Keeps the attributes of an object as a list of entries sorted by name, each holding a sorted set
 * of values, and converts it from and to a text record of name=value lines. Parsing feeds each
 * line to addLine_; toRecord writes the lines back with TType in front. Most changes go through
 * findName, whose index is either the entry found or the place where a new one must go to keep the
 * order. For an update, filterForUpdate cuts a list down to what may be sent, and mergeForUpdate
 * fills it up from the current attributes. Fixed name tables decide which names get special
 * treatment.
 */
#include "common/server/attributes.h"

#include <algorithm>
#include <cstring>
#include <ostream>
#include <vector>

namespace {

const RStringConstant kTType("TType");
const RStringConstant kTitle("Title");
const RStringConstant kName("Name");
const RStringConstant kAuthor("Author");
const RStringConstant kAccount("Account");
const RStringConstant kPath("Path");
const RStringConstant kTimeModified("TimeModified");
const RStringConstant kSelPos("SelPos");

// The name lists, each sorted by strcmp so that membership is a binary
// search.
const char* const kSystemNames[] = {
    "Cost",
    "DocumentType",
    "GDest",
    "GOid",
    "ObjectID",
    "Parent",
    "QD_ArchiveType",
    "QD_Checksum",
    "QD_Configuration",
    "QD_ConfigurationComment",
    "QD_EffectiveAccess",
    "QD_ExtendedAccess",
    "QD_RealChildrenCount",
    "QD_RealParentCount",
    "QD_SessionLock",
    "QD_UserLock",
    "QD_Version",
    "QD_VersionComment",
    "QD_VersionOwner",
    "QD_VersionTime",
    "RemoteID",
    "Repl",
    "Score",
    "Serv",
    "Subdocs",
    "TAnchor",
    "TType",
    "TimeCreated",
    "Type",
    "UGroup",
    "UName",
    "Dest",
};

// filterForUpdate cuts entries of these names to one value, and mergeForUpdate does not add
// present values to them.
const char* const kSingleValuedNames[] = {
    "Arguments",
    "Author",
    "CollectionType",
    "Database",
    "Description",
    "Generator",
    "Host",
    "Layout",
    "License",
    "MimeType",
    "Path",
    "Port",
    "Position",
    "PresentationHints",
    "Price",
    "Protocol",
    "Pwd",
    "QD_BirthPlaceHint",
    "QD_BirthPlaceID",
    "QD_BirthTimeCreated",
    "Rights",
    "Sequence",
    "SortOrder",
    "SubType",
    "TORVETemplate",
    "Template",
    "TimeExpire",
    "TimeOpen",
    "Uid",
};

const char* const kSQLNames[] = {"Keyword", "Name", "SQLStmt", "Title", "UserAttr"};

// A name table sorted once, on first use.
class NameTable {
  public:
    // Taking the array by reference lets N be deduced from the list, so adding a name needs no
    // count. Only pointers are stored; the names must outlive the table, as string literals do.
    template <size_t N>
    explicit NameTable(const char* const (&names)[N]) : names_(names, names + N) {
        std::sort(names_.begin(), names_.end(),
                  [](const char* a, const char* b) { return std::strcmp(a, b) < 0; });
    }
    bool contains(const RString& name) const {
        // A name with a NUL byte inside is none of the listed ones.
        if (std::strlen(name.c_str()) != static_cast<size_t>(name.length())) return false;
        // The comparison must be the one used for sorting in the constructor, or the search would
        // miss names.
        return std::binary_search(
            names_.begin(), names_.end(), name.c_str(),
            [](const char* a, const char* b) { return std::strcmp(a, b) < 0; });
    }

  private:
    std::vector<const char*> names_;
};

const NameTable& systemNames() {
    // Built on the first call, which C++ guarantees to happen once even when threads arrive
    // together.
    static const NameTable table(kSystemNames);
    return table;
}
const NameTable& singleValuedNames() {
    static const NameTable table(kSingleValuedNames);
    return table;
}
const NameTable& sqlNames() {
    static const NameTable table(kSQLNames);
    return table;
}

// Names a server sends with most objects besides those of the lists above.
const char* const kMoreCommonNames[] = {"Account", "TimeModified", "SelPos", "Hint"};

// The names nearly every object record carries (those of the lists above,
// and the few more a server sends with every object): a record's line of
// such a name shares the one string of it, made once, rather than making a
// string of its own for every object read.
class CommonNames {
  public:
    CommonNames() {
        addAll_(kSystemNames);
        addAll_(kSingleValuedNames);
        addAll_(kSQLNames);
        addAll_(kMoreCommonNames);
    }

    // The shared string of the bytes, or null for a name not among them.
    const RString* find(const char* bytes, int length) const {
        // An empty name has no first or last byte for bucket_ to read.
        if (length <= 0) return nullptr;
        // The bytes are part of a longer record and have no terminator, so lengths are compared
        // first and then memcmp is used. The returned pointer stays valid because the buckets are
        // filled only in the constructor.
        for (const Name& name : buckets_[bucket_(bytes, size_t(length))])
            if (name.length == size_t(length) && std::memcmp(name.text, bytes, name.length) == 0)
                return &name.shared;
        return nullptr;
    }

  private:
    static constexpr size_t kBuckets = 128;

    struct Name {
        const char* text;
        size_t length;
        RString shared;
    };

    // The bucket of a name by its length and its first and last bytes,
    // which tell the listed names well apart.
    static size_t bucket_(const char* bytes, size_t length) {
        // Read as unsigned so that a byte above 127 cannot turn the sum negative before the
        // remainder is taken.
        const auto byte = [bytes](size_t i) {
            return size_t(static_cast<unsigned char>(bytes[i]));
        };
        // For "Name" this is (4 * 7 + 78 * 3 + 101) % 128 = 363 % 128 = 107.
        return (length * 7 + byte(0) * 3 + byte(length - 1)) % kBuckets;
    }

    template <size_t N>
    void addAll_(const char* const (&names)[N]) {
        for (const char* name : names) add_(name);
    }
    void add_(const char* text) {
        const size_t length = std::strlen(text);
        // Filling and searching must use the same bucket function. A name that stands in more than
        // one list is kept once.
        std::vector<Name>& bucket = buckets_[bucket_(text, length)];
        for (const Name& present : bucket)
            if (std::strcmp(present.text, text) == 0) return;
        bucket.push_back(Name{text, length, RString(RString::Constant, text)});
    }

    // A search looks at the one or two names of a bucket.
    std::vector<Name> buckets_[kBuckets];
};

RString attributeName(const char* bytes, int length) {
    // Created on first use and never deleted, so the shared strings are still there while other
    // static objects are destroyed at exit.
    static const CommonNames* const common = new CommonNames();
    const RString* shared = common->find(bytes, length);
    // A name outside the table gets a string of its own, made from exactly length bytes.
    return shared ? *shared : RString(bytes, length);
}

bool hasLineBreak(const char* bytes, int length) {
    return std::memchr(bytes, '\r', static_cast<size_t>(length)) != nullptr ||
           std::memchr(bytes, '\n', static_cast<size_t>(length)) != nullptr;
}

}  // namespace

// ---------------------------------------------------------------- AttributeEntry

AttributeEntry::AttributeEntry(const RString& name, const RString& value) : name_(name) {
    addValue(value);
}

// Records are split at line feeds, so a line break left in a value would cut it and make its rest
// look like another attribute. "a\r\nb" becomes "ab"; a value without breaks is returned without
// building a new text.
RString AttributeEntry::stripLineBreaks(const RString& value) {
    if (!hasLineBreak(value.c_str(), value.length())) return value;
    std::string kept;
    kept.reserve(static_cast<size_t>(value.length()));
    for (int i = 0; i < value.length(); ++i) {
        const char c = value[i];
        if (c != '\r' && c != '\n') kept += c;
    }
    return RString(kept.data(), static_cast<int>(kept.size()));
}

void AttributeEntry::addValue(const RString& value) {
    values_.insert(stripLineBreaks(value));
}

// The union of both value sets. An empty entry takes the other set over as a whole instead of
// merging into nothing. The name of the other entry is not compared.
void AttributeEntry::addValues(const AttributeEntry& other) {
    if (values_.count() == 0) {
        values_ = other.values_;
        return;
    }
    values_.unite(other.values_);
}

void AttributeEntry::replaceValue(const RString& oldValue, const RString& newValue) {
    // Stripped into a copy before the removal, because newValue may refer to a value held in this
    // very entry.
    const RString stripped = stripLineBreaks(newValue);
    // oldValue is matched as given, without stripping. The new value is inserted whether or not
    // the old one was there.
    values_.remove(oldValue);
    values_.insert(stripped);
}

// An entry without values and one whose first value is empty give the same result; count() tells
// them apart.
RString AttributeEntry::firstValue() const {
    return values_.count() > 0 ? values_[0] : RString();
}

bool AttributeEntry::shortestValue(RString& out) const {
    if (values_.count() == 0) {
        out = RString();
        return false;
    }
    int best = 0;
    for (int i = 1; i < values_.count(); ++i) {
        // The strict comparison keeps the earlier of two equally short values: of "abc", "de" and
        // "fg" the result is "de".
        if (values_[i].length() < values_[best].length()) best = i;
    }
    out = values_[best];
    return true;
}

bool AttributeEntry::isSystem() const {
    return systemNames().contains(name_);
}
bool AttributeEntry::isSingleValued() const {
    return singleValuedNames().contains(name_);
}
bool AttributeEntry::isSQL() const {
    return sqlNames().contains(name_);
}
bool AttributeEntry::isAuthorOrAccount() const {
    return name_ == kAuthor || name_ == kAccount;
}

// -------------------------------------------------------------------- Attributes

Attributes Attributes::parse(const RString& record) {
    Attributes list;
    list.addRecord(record);
    return list;
}

void Attributes::addRecord(const RString& record) {
    addRecord(record.c_str(), record.length());
}

// Adds to what the list already holds, so several records can be read into one list.
void Attributes::addRecord(const char* record, int length) {
    // The text ends at its first NUL byte, as the line tokenizer sees it.
    const char* nul =
        static_cast<const char*>(std::memchr(record, '\0', static_cast<size_t>(length)));
    const char* end = nul ? nul : record + length;
    const char* p = record;
    while (p < end) {
        const char* lineEnd =
            static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        // The last line needs no line feed at its end.
        if (!lineEnd) lineEnd = end;
        // Empty lines are skipped.
        if (lineEnd > p) addLine_(p, static_cast<int>(lineEnd - p));
        p = lineEnd + 1;
    }
}

// Splits one line at its first equals sign, so "Path=a=b" gives the name "Path" and the value
// "a=b". "Path=" adds an empty value.
void Attributes::addLine_(const char* line, int length) {
    const char* equals =
        static_cast<const char*>(std::memchr(line, '=', static_cast<size_t>(length)));
    // A line without an equals sign is ignored.
    if (!equals) return;
    const int nameLength = static_cast<int>(equals - line);
    const char* valueStart = equals + 1;
    const int valueLength = length - nameLength - 1;

    RString value;
    // Only carriage returns have to go here, since the caller already split at line feeds. This
    // takes the place of stripLineBreaks, and values can therefore be inserted directly below.
    if (std::memchr(valueStart, '\r', static_cast<size_t>(valueLength))) {
        std::string kept;
        kept.reserve(static_cast<size_t>(valueLength));
        for (const char* c = valueStart; c < valueStart + valueLength; ++c) {
            if (*c != '\r') kept += *c;
        }
        value = RString(kept.data(), static_cast<int>(kept.size()));
    } else {
        value = RString(valueStart, valueLength);
    }

    // Records mostly repeat a name on consecutive lines and often come
    // sorted: look at the last entry before searching.
    const int n = count();
    if (n > 0) {
        AttributeEntry& last = (*this)[n - 1];
        const RString& lastName = last.name_;
        const int common = std::min(lastName.length(), nameLength);
        // Only the common length may be compared, as the name in the record is not terminated; the
        // lengths settle a tie. This must agree with the order findName searches by, or appending
        // would break the sorting.
        const int order = std::memcmp(lastName.c_str(), line, static_cast<size_t>(common));
        if (order == 0 && lastName.length() == nameLength) {
            last.values_.insert(value);
            return;
        }
        // The new name sorts behind the last one: after "Title", the name "TitleX" ties over five
        // bytes and is longer, so it is appended. "Name" after "Title" goes on to the search
        // instead.
        if (order < 0 || (order == 0 && lastName.length() < nameLength)) {
            // Filled in place: copying a filled entry would copy its values.
            append(AttributeEntry());
            AttributeEntry& entry = (*this)[n];
            entry.name_ = attributeName(line, nameLength);
            entry.values_.insert(value);
            return;
        }
    }
    const RString name = attributeName(line, nameLength);
    int index;
    // On a miss, index is the place where the name belongs, and inserting there keeps the list
    // sorted.
    if (findName(name, index)) {
        (*this)[index].values_.insert(value);
    } else {
        Array<AttributeEntry>::insert(index, AttributeEntry(name));
        (*this)[index].values_.insert(value);
    }
}

RString Attributes::toRecord() const {
    int typeIndex;
    // -1 matches no position, so without a TType entry the loops below treat all entries alike.
    if (!findName(kTType, typeIndex)) typeIndex = -1;

    // First pass: adds up the exact size, with 2 for the equals sign and the line feed. "Name=ab"
    // takes 4 + 2 + 2 = 8 bytes. It must count exactly the lines the second pass writes, or the
    // buffer would overflow.
    size_t total = 0;
    for (int i = 0; i < count(); ++i) {
        const AttributeEntry& e = entry(i);
        if (i == typeIndex) {
            // Of TType just the first value is counted and written.
            if (e.count() > 0)
                total += static_cast<size_t>(e.name_.length() + e.values_[0].length() + 2);
            continue;
        }
        for (const RString& v : e.values_)
            total += static_cast<size_t>(e.name_.length() + v.length() + 2);
    }
    // Entries without values write no line, so a list that has entries can still give an empty
    // record.
    if (total == 0) return RString();

    char* buffer = new char[total + 1];
    char* out = buffer;
    auto line = [&out](const RString& name, const RString& value) {
        std::memcpy(out, name.c_str(), static_cast<size_t>(name.length()));
        out += name.length();
        *out++ = '=';
        std::memcpy(out, value.c_str(), static_cast<size_t>(value.length()));
        out += value.length();
        *out++ = '\n';
    };
    // The index is tested first because entry must not be asked for position -1.
    if (typeIndex >= 0 && entry(typeIndex).count() > 0) line(kTType, entry(typeIndex).values_[0]);
    for (int i = 0; i < count(); ++i) {
        if (i == typeIndex) continue;
        const AttributeEntry& e = entry(i);
        for (const RString& v : e.values_) line(e.name_, v);
    }
    *out = '\0';
    // The length passed includes the terminating NUL. The buffer is not deleted here, since a
    // string made with EAT takes it over.
    return RString(RString::EAT, buffer, static_cast<int>(total + 1));
}

// Reports through index where the name is or, when the result is false, where it would have to be
// inserted. The accessor returns a reference so that no name is copied during the search.
bool Attributes::findName(const RString& name, int& index) const {
    return search_(name, index, [](const AttributeEntry& e) -> const RString& { return e.name_; });
}

bool Attributes::contains(const RString& name) const {
    int index;
    return findName(name, index);
}

// The pointer leads into the list itself. Use it before the next insertion or removal, which can
// move the entries.
const AttributeEntry* Attributes::get(const RString& name) const {
    int index;
    return findName(name, index) ? &entry(index) : nullptr;
}

AttributeEntry* Attributes::getMutable_(const RString& name) {
    int index;
    return findName(name, index) ? &(*this)[index] : nullptr;
}

// Copies the entry out, so the result does not depend on later changes to the list. On a miss, out
// is left alone.
bool Attributes::lookup(const RString& name, AttributeEntry& out) const {
    const AttributeEntry* e = get(name);
    if (!e) return false;
    out = *e;
    return true;
}

AttributeEntry Attributes::attribute(const RString& name) const {
    const AttributeEntry* e = get(name);
    // An absent name gives an entry with neither name nor values.
    return e ? *e : AttributeEntry();
}

bool Attributes::value(const RString& name, RString& out) const {
    const AttributeEntry* e = get(name);
    // An entry that exists but has no values counts as a miss, and out is then unchanged.
    if (!e || e->count() == 0) return false;
    out = e->values_[0];
    return true;
}

RString Attributes::value(const RString& name) const {
    const AttributeEntry* e = get(name);
    return e ? e->firstValue() : RString();
}

RString Attributes::shortestValue(const RString& name) const {
    RString out;
    const AttributeEntry* e = get(name);
    // The result of the call can be ignored: out is an empty string both for a missing entry and
    // for one without values.
    if (e) e->shortestValue(out);
    return out;
}

// Merges the values when the name is already present, so that a name keeps a single entry.
void Attributes::insert(const AttributeEntry& entry) {
    int index;
    if (findName(entry.name_, index)) {
        (*this)[index].addValues(entry);
    } else {
        Array<AttributeEntry>::insert(index, entry);
    }
}

void Attributes::add(const RString& name, const RString& value) {
    int index;
    if (findName(name, index)) {
        (*this)[index].addValue(value);
    } else {
        Array<AttributeEntry>::insert(index, AttributeEntry(name, value));
    }
}

// Unlike add, which keeps the present values, this leaves the entry with the given value alone.
void Attributes::set(const RString& name, const RString& value) {
    int index;
    if (findName(name, index)) {
        AttributeEntry& e = (*this)[index];
        e.values_.clear();
        e.addValue(value);
    } else {
        Array<AttributeEntry>::insert(index, AttributeEntry(name, value));
    }
}

void Attributes::replaceValue(const RString& name, const RString& oldValue,
                              const RString& newValue) {
    AttributeEntry* e = getMutable_(name);
    if (e) {
        e->replaceValue(oldValue, newValue);
    } else {
        // Without such an entry the new value is added all the same, and oldValue plays no part.
        add(name, newValue);
    }
}

bool Attributes::remove(const RString& name) {
    int index;
    // The check has to come first: on a miss, index is the insertion place, and removing there
    // would hit a neighbouring entry.
    return findName(name, index) && removeAt(index);
}

void Attributes::merge(const Attributes& other) {
    unite(other);
}

// What has to be added to from to get the values of to. If from has Name {a, b} and to has Name
// {b, c}, the result is Name {c}. Values found only in from are not reported.
Attributes Attributes::difference(const Attributes& from, const Attributes& to) {
    Attributes result;
    for (const AttributeEntry& e : to) {
        const AttributeEntry* present = from.get(e.name_);
        if (!present) {
            // Appending keeps the result sorted because to is walked in its own sorted order. An
            // entry whose name is new is taken whole, even without values.
            result.append(e);
            continue;
        }
        AttributeEntry rest(e.name_, e.values_);
        rest.values_.subtract(present->values_);
        // An entry whose values are all present already is left out instead of staying behind
        // empty.
        if (rest.count() > 0) result.append(rest);
    }
    return result;
}

// Keeps just the values found in both lists; names left without a shared value disappear. The
// result is built aside because get still searches this list during the loop.
void Attributes::intersectValues(const Attributes& other) {
    Attributes result;
    for (const AttributeEntry& e : other) {
        const AttributeEntry* mine = get(e.name_);
        if (!mine) continue;
        AttributeEntry shared(e.name_, e.values_);
        shared.values_.intersect(mine->values_);
        if (shared.count() > 0) result.append(shared);
    }
    *this = std::move(result);
}

void Attributes::subtractValues(const Attributes& other) {
    *this = difference(other, *this);
}

// Groups titles by the language prefix in front of the text, which starts at position 3: "en:Home"
// adds "Home". Two titles of one language land in the same entry.
void Attributes::splitTitles_(const AttributeEntry& titles, Attributes& byLanguage) {
    for (const RString& title : titles.values_) {
        byLanguage.add(title.substring(0, 1), title.substring(3));
    }
}

AttributeEntry Attributes::joinTitles_(const Attributes& byLanguage) {
    AttributeEntry titles(kTitle);
    for (const AttributeEntry& language : byLanguage) {
        // Only the first value of a language is written back, so "Home" and "Start" under one
        // language leave just "Home". Splitting and joining thus limits the titles to one per
        // language.
        titles.addValue(language.name_ + ":" + language.firstValue());
    }
    return titles;
}

// Drops what must not be sent with an update, then tidies what is left. The order matters: the
// removals shift entries, so the pointer to the title entry is fetched after them.
void Attributes::filterForUpdate(const SortedArray<RString>& excluded, bool keepPath,
                                 bool keepAuthor, bool authorMayChange, bool keepTimeModified) {
    Attributes kept;
    for (const AttributeEntry& e : *this) {
        if (e.isSystem() || excluded.contains(e.name_)) continue;
        // Without permission to change the author, both Author and Account go, whatever keepAuthor
        // says.
        if (!authorMayChange && e.isAuthorOrAccount()) continue;
        kept.append(e);
    }
    *this = std::move(kept);
    // With permission but without keepAuthor just Author is removed; Account stays.
    if (!keepAuthor && authorMayChange) remove(kAuthor);
    if (!keepPath) remove(kPath);
    if (!keepTimeModified) remove(kTimeModified);

    for (AttributeEntry& e : *this) {
        if (e.count() > 1 && e.isSingleValued()) {
            // A copy, because clearing the values destroys the element it is taken from.
            const RString first = e.values_[0];
            e.values_.clear();
            e.values_.insert(first);
        }
    }

    // Brings the titles down to one per language.
    AttributeEntry* titles = getMutable_(kTitle);
    if (titles) {
        Attributes byLanguage;
        splitTitles_(*titles, byLanguage);
        *titles = joinTitles_(byLanguage);
    }
}

// This list holds the wanted attributes and current the present ones. Names missing here are taken
// from current; for names in both, the wanted values win or the two sets are joined, depending on
// the name.
void Attributes::mergeForUpdate(const Attributes& current, bool replaceValues) {
    for (const AttributeEntry& present : current) {
        // Looked up anew for each entry, since the insertion below can move the entries and leave
        // an older pointer stale.
        AttributeEntry* wanted = getMutable_(present.name_);
        if (!wanted) {
            insert(present);
            continue;
        }
        // The wanted values stand as they are; with replaceValues this holds for every name
        // present in both lists.
        if (replaceValues || present.isSingleValued()) continue;

        if (present.name_ == kTitle) {
            Attributes wantedLanguages;
            Attributes presentLanguages;
            splitTitles_(*wanted, wantedLanguages);
            splitTitles_(present, presentLanguages);
            for (const AttributeEntry& language : presentLanguages) {
                // Titles are merged by language: a present title is taken over only for a language
                // without a wanted one. A plain union would leave two titles in the same language.
                if (!wantedLanguages.contains(language.name_)) wantedLanguages.insert(language);
            }
            *wanted = joinTitles_(wantedLanguages);
        } else if (present.name_ == kName) {
            // A present name that differs from a wanted one only in case or
            // accents gives way to the wanted spelling; other present names
            // stay.
            const SortedArray<RString> wantedNames = wanted->values_;
            for (const RString& w : wantedNames) {
                RString wantedKey = w;
                wantedKey.transliterate();
                for (const RString& c : present.values_) {
                    RString presentKey = c;
                    presentKey.transliterate();
                    if (wantedKey == presentKey) {
                        replaceValue(kName, c, w);
                    } else {
                        add(kName, c);
                    }
                }
            }
        } else {
            // All other names keep the wanted values and gain the present ones.
            wanted->addValues(present);
        }
    }
}

// Writes the name on one line and its values on the next, each followed by a space. The line feed
// and space that end an entry indent the name of the following one.
void Attributes::print(std::ostream& out) const {
    for (const AttributeEntry& e : *this) {
        out << e.name_ << '\n';
        for (const RString& v : e.values_) out << v << ' ';
        out << '\n' << ' ';
    }
    out << '\n';
}

void Attributes::print(FILE* out) const {
    for (const AttributeEntry& e : *this) {
        // Written by length and not as a C string, so a NUL byte inside a name or value does not
        // cut the output short.
        std::fwrite(e.name_.c_str(), 1, static_cast<size_t>(e.name_.length()), out);
        std::fputc('\n', out);
        for (const RString& v : e.values_) {
            std::fwrite(v.c_str(), 1, static_cast<size_t>(v.length()), out);
            std::fputc(' ', out);
        }
        std::fflush(out);
        std::fputs("\n ", out);
    }
    std::fputc('\n', out);
    std::fflush(out);
}

std::ostream& operator<<(std::ostream& out, const Attributes& attributes) {
    attributes.print(out);
    return out;
}

// --------------------------------------------------------------- AttributesArray

AttributesArray::Item AttributesArray::item_(const Attributes& attributes) {
    // The SelPos value is stored beside the attributes as the item's key; without that attribute
    // the key is an empty string.
    return Item{attributes.value(kSelPos), attributes};
}

bool AttributesArray::insert(const Attributes& attributes) {
    return items_.insert(item_(attributes));
}

bool AttributesArray::contains(const Attributes& attributes) const {
    // The probe carries the position and an empty list, so finding a stored item relies on items
    // being compared by position and not by their attributes.
    return items_.contains(Item{attributes.value(kSelPos), Attributes()});
}

void AttributesArray::print(std::ostream& out) const {
    for (const Item& item : items_) out << item.attributes << ' ';
    out << '\n';
}

std::ostream& operator<<(std::ostream& out, const AttributesArray& array) {
    array.print(out);
    return out;
}
