#ifndef QD_COMMON_HTTP_HDRFIELDS_H
#define QD_COMMON_HTTP_HDRFIELDS_H

// Named header fields: the collection behind every HTTP header block, every
// HTTP message and the mail header, also used for key/value lists and form
// data. Names compare without regard to ASCII letter case; one name holds a
// list of values; the collection is written out with caller-chosen separators.

#include "common/utils/array.h"
#include "common/utils/sortedarray.h"
#include "common/utils/str.h"

class HeaderField {
  public:
    HeaderField() = default;
    explicit HeaderField(const RString& name) : name_(name) {}
    HeaderField(const RString& name, const RString& value) : name_(name) { values_.append(value); }

    const RString& name() const { return name_; }
    void setName(const RString& name) { name_ = name; }
    const Array<RString>& values() const { return values_; }
    Array<RString>& values() { return values_; }

    void addValue(const RString& value) { values_.append(value); }
    void addValues(const Array<RString>& values);

    // Order and equality look at the names only, ignoring ASCII letter case.
    bool operator==(const HeaderField& other) const;
    bool operator!=(const HeaderField& other) const { return !(*this == other); }
    bool operator<(const HeaderField& other) const;

    static const HeaderField& empty();

  private:
    RString name_;
    Array<RString> values_;
};

// Compares two names as strcasecmp does (bytes, A to Z folded to a to z).
int compareFieldNames(const RString& a, const RString& b);

class HeaderFields : public SortedArray<HeaderField> {
  public:
    // Appends the field's values to the entry of the same name, or inserts
    // the field unchanged when there is none (the entry keeps its first
    // letter case).
    void add(const HeaderField& field);
    void add(HeaderField&& field);
    void add(const RString& name, const RString& value);
    // Replaces every value of the name by this one; the name takes the
    // letter case given here.
    void set(const RString& name, const RString& value);

    const RString& get(const RString& name) const;
    const Array<RString>& values(const RString& name) const;
    const HeaderField& getField(const RString& name) const;
    const RString& shortest(const RString& name) const;
    bool contains(const RString& name) const;
    bool remove(const RString& name);
    // Removes every field; the storage stays for the fields of the next
    // message.
    void removeAll();
    using SortedArray<HeaderField>::contains;
    using SortedArray<HeaderField>::remove;

    // Length in bytes of what all() gives with the same arguments.
    int All(const RString& fieldSep, const RString& fieldEnd, const RString& end) const;
    // For every entry and every value of it: name, fieldSep, value, fieldEnd;
    // then end.
    RString all(const RString& fieldSep, const RString& fieldEnd, const RString& end) const;

    static const RString& emptyString();
    static const Array<RString>& emptyValues();

  private:
    const HeaderField* lookup_(const RString& name) const;
};

#endif
