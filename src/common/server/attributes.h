#ifndef QD_COMMON_SERVER_ATTRIBUTES_H
#define QD_COMMON_SERVER_ATTRIBUTES_H

#include <cstdio>
#include <iosfwd>

#include "common/utils/sortedarray.h"
#include "common/utils/str.h"

class OdStub;

// One attribute of an object: its name and the set of its distinct values.
// Entries are ordered and compared by name alone, so that a sorted set of
// entries is a map from names to value sets.
class AttributeEntry {
  public:
    AttributeEntry() = default;
    explicit AttributeEntry(const RString& name) : name_(name) {}
    AttributeEntry(const RString& name, const RString& value);
    AttributeEntry(const RString& name, const SortedArray<RString>& values)
        : name_(name), values_(values) {}

    const RString& name() const { return name_; }
    const SortedArray<RString>& values() const { return values_; }
    int count() const { return values_.count(); }
    const RString& value(int index) const { return values_[index]; }

    // Adds the value with every carriage return and line feed removed (a
    // record line cannot hold them); a value already present is kept once.
    void addValue(const RString& value);
    // Adds the other entry's values as they are.
    void addValues(const AttributeEntry& other);
    // Removes old (when present) and adds new as addValue does.
    void replaceValue(const RString& oldValue, const RString& newValue);
    bool removeValue(const RString& value) { return values_.remove(value); }

    // The smallest value, or "" when there is none.
    RString firstValue() const;
    // The shortest value (the first in set order among equally short ones);
    // false and "" when there is none.
    bool shortestValue(RString& out) const;

    // Attributes that an update never touches.
    bool isSystem() const;
    // Attributes that hold one value only; an update keeps the smallest.
    bool isSingleValued() const;
    // Attributes that the server keeps in its SQL index.
    bool isSQL() const;
    bool isAuthorOrAccount() const;

    bool lessThan(const AttributeEntry& other) const { return name_ < other.name_; }
    bool operator<(const AttributeEntry& other) const { return name_ < other.name_; }
    bool operator==(const AttributeEntry& other) const { return name_ == other.name_; }
    bool operator!=(const AttributeEntry& other) const { return !(name_ == other.name_); }

    // The value without carriage returns and line feeds (shared when it has
    // none).
    static RString stripLineBreaks(const RString& value);

  private:
    friend class Attributes;
    RString name_;
    SortedArray<RString> values_;
};

// An object's attribute list, sorted by attribute name, as read from and
// written to the object record text: lines of a name, "=" and one value, an
// attribute with several values on several lines.
//
// The inherited set operations (intersect, subtract, ==) work by name.
class Attributes : public SortedArray<AttributeEntry> {
  public:
    Attributes() = default;
    // Reads an object record. Empty lines and lines without "=" are skipped,
    // the first "=" of a line ends the name, carriage returns are dropped
    // from values and repeated values are kept once. Reading stops at a NUL
    // byte.
    static Attributes parse(const RString& record);
    // Adds the lines of a record to this list.
    void addRecord(const RString& record);
    // Adds the lines of a record of length bytes.
    void addRecord(const char* record, int length);

    // The record text: "TType" first (its smallest value only), then every
    // other attribute in name order, one line per value in value order.
    RString toRecord() const;

    const AttributeEntry& entry(int index) const { return (*this)[index]; }

    // Binary search by name: true and the index, or false and the index
    // where the name would go.
    bool find_(const AttributeEntry& name, int& index) const {
        return findName(name.name(), index);
    }
    bool findName(const RString& name, int& index) const;
    bool contains(const RString& name) const;
    // A copy of the entry; false and out unchanged when the name is absent.
    bool lookup(const RString& name, AttributeEntry& out) const;
    // The entry, or null when the name is absent.
    const AttributeEntry* get(const RString& name) const;
    // A copy of the entry, or an entry with an empty name and no values.
    AttributeEntry attribute(const RString& name) const;
    // The first value: false and out unchanged when the name is absent or
    // has no value.
    bool value(const RString& name, RString& out) const;
    RString value(const RString& name) const;
    RString shortestValue(const RString& name) const;

    // Adds the entry, or its values to the present entry of the same name.
    void insert(const AttributeEntry& entry);
    void add(const RString& name, const RString& value);
    // The attribute afterwards holds just the value.
    void set(const RString& name, const RString& value);
    void replaceValue(const RString& name, const RString& oldValue, const RString& newValue);
    bool remove(const AttributeEntry& name) { return remove(name.name()); }
    bool remove(const RString& name);
    bool remove(const char* name) { return remove(RString(name)); }

    // Union by name; of two entries with the same name this list's stays
    // (values are not combined).
    void merge(const Attributes& other);
    // What to has that from lacks: names from lacks with all their values,
    // and for shared names the values from lacks.
    static Attributes difference(const Attributes& from, const Attributes& to);
    // Keeps the name and value pairs that other also has.
    void intersectValues(const Attributes& other);
    // Drops the name and value pairs that other has.
    void subtractValues(const Attributes& other);

    // Strips what an update must not or need not change, keeps one value of
    // every single-valued attribute and one title per language.
    void filterForUpdate(const SortedArray<RString>& excluded, bool keepPath, bool keepAuthor,
                         bool authorMayChange, bool keepTimeModified);
    // Folds the object's present attributes into this list of wanted ones
    // so that an update adds values rather than replacing them (unless
    // replaceValues is set).
    void mergeForUpdate(const Attributes& current, bool replaceValues);

    // Lines of a modify command (changeattr.cpp): "\nadd " or "\nrem ", the
    // name, "=" and one value per value, in name and value order. The plain
    // builders leave out system attributes and "Name", and "Path" and
    // "Author" unless allowed; the name builders write "Name" alone.
    RString addLines(bool allowPath, bool allowAuthor) const;
    RString remLines(bool allowPath, bool allowAuthor) const;
    RString addNameLines() const;
    RString remNameLines() const;

    // Brings the object of record (its present object record) to the wanted
    // attributes: both lists are prepared for the update, their difference
    // is sent as modify commands (ChangeAttr). True when every request
    // succeeded or nothing had to be sent.
    static bool updateAttributes(OdStub& stub, const RString& record, const Attributes& wanted,
                                 const SortedArray<RString>& excluded, bool keepPath,
                                 bool replaceValues, bool keepAuthor, bool authorMayChange,
                                 bool keepTime);

    // Debug form: per entry the name and a line feed, each value and a
    // blank, a line feed and a blank; a final line feed.
    void print(std::ostream& out) const;
    void print(FILE* out) const;

  private:
    AttributeEntry* getMutable_(const RString& name);
    void addLine_(const char* line, int length);
    // "Title" values grouped by their two-letter language prefix.
    static void splitTitles_(const AttributeEntry& titles, Attributes& byLanguage);
    // One "Title" entry with the first text of each language.
    static AttributeEntry joinTitles_(const Attributes& byLanguage);
};

std::ostream& operator<<(std::ostream& out, const Attributes& attributes);

// Attribute lists ordered by the first value of their "SelPos" attribute,
// compared as strings; two lists with the same first "SelPos" value are the
// same element.
class AttributesArray {
  public:
    // False, and no change, when a list with the same first "SelPos" value
    // is present.
    bool insert(const Attributes& attributes);
    void clear() { items_.clear(); }
    int count() const { return items_.count(); }
    const Attributes& operator[](int index) const { return items_[index].attributes; }
    bool contains(const Attributes& attributes) const;
    // Each list as Attributes::print does, followed by a blank; then a line
    // feed.
    void print(std::ostream& out) const;

  private:
    struct Item {
        RString selPos;
        Attributes attributes;
        bool operator<(const Item& other) const { return selPos < other.selPos; }
        bool operator==(const Item& other) const { return selPos == other.selPos; }
    };
    static Item item_(const Attributes& attributes);
    SortedArray<Item> items_;
};

std::ostream& operator<<(std::ostream& out, const AttributesArray& array);

#endif
