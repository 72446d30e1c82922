#ifndef QD_API_CPLUSPLUS_PRIVATE_OBJECT_PRIVATE_H
#define QD_API_CPLUSPLUS_PRIVATE_OBJECT_PRIVATE_H

#include "common/server/attributes.h"
#include "common/utils/array.h"
#include "common/utils/sortedarray.h"
#include "common/utils/str.h"

// An object of the server as a client sees it: its attribute list and the
// sort key that an object array's sort computes. Objects compare by their
// keys alone.
class QD_Private_Object {
  public:
    QD_Private_Object() = default;
    // Parses an object text ("name=value" lines); the synthetic attributes
    // the server computes (Parent, ObjectID, ...) are dropped.
    explicit QD_Private_Object(const RString& text);
    // The same, keeping the synthetic attributes when asked to.
    QD_Private_Object(const RString& text, bool keepSynthetic);
    // The same, keeping a synthetic attribute only when the selector names it.
    QD_Private_Object(const RString& text, const SortedArray<RString>& selector);
    explicit QD_Private_Object(const Attributes& attributes) : attributes_(attributes) {}

    void insert(const AttributeEntry& entry) { attributes_.insert(entry); }
    bool remove(const RString& key) { return attributes_.remove(key); }
    // The first value; false when absent or empty.
    bool value(const RString& key, RString& value) const;
    int count() const { return attributes_.count(); }
    // False for an index outside 0..count-1 or an entry with an empty name.
    bool attribute(int index, AttributeEntry& attribute) const;
    bool attribute(const RString& key, AttributeEntry& attribute) const;
    bool attributeEditable(const RString& key, const RString& user, bool force) const;
    // The title in the first listed language that has one, else the first
    // title; the language prefix removed.
    RString title(const Array<RString>& languages) const;

    const Attributes& attributes() const { return attributes_; }
    const RString& key() const { return key_; }
    void setKey(const RString& key) { key_ = key; }

    // Computes the sort key for the order, languages and type information.
    void MainKey(const RString& sortOrder, const Array<RString>& languages,
                 const Attributes& typeInfo);

    bool operator<(const QD_Private_Object& other) const { return key_ < other.key_; }
    bool operator==(const QD_Private_Object& other) const { return key_ == other.key_; }

    // Makes the names of the attributes the server computes (and a record
    // never keeps); reading a record makes them as well.
    static void initSyntheticAttributes();
    // Words of a language list: maximal runs of the bytes 0x41..0x7F, in
    // order, repeated words kept.
    static Array<RString> splitLanguageWords(const RString& text);
    static SortedArray<RString> splitLanguageList(const RString& text);
    // The value of the first word's language among values (values with "xx:"
    // in front), else the first value, without its prefix; "" for no values.
    static RString languageValue(const SortedArray<RString>& values, const Array<RString>& words);

  private:
    void parse_(const RString& text, bool keepSynthetic, const SortedArray<RString>* selector);
    // Makes room in the attributes for the lines of a record text.
    void reserveLines_(const RString& text);

    RString key_;
    Attributes attributes_;
};

std::ostream& operator<<(std::ostream& out, const QD_Private_Object& object);

#endif
