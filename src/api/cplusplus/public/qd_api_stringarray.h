#ifndef QD_API_CPLUSPLUS_PUBLIC_QD_API_STRINGARRAY_H
#define QD_API_CPLUSPLUS_PUBLIC_QD_API_STRINGARRAY_H

#include "api/cplusplus/public/qd_api_string.h"

class RString;
template <class T>
class SortedArray;

// A set of byte strings kept in ascending unsigned byte order without
// duplicates: attribute selectors, language lists, key lists.
class QD_API_StringArray {
  public:
    QD_API_StringArray();
    // Inserts every text of a null-terminated list.
    explicit QD_API_StringArray(const char* const* list);
    QD_API_StringArray(const QD_API_StringArray& other);
    ~QD_API_StringArray();
    QD_API_StringArray& operator=(const QD_API_StringArray& other);

    int count() const;
    // False, and out unchanged, for an index outside 0..count-1.
    bool string(int index, QD_API_String& out) const;
    // False, and no change, when an equal string is present.
    bool insert(const QD_API_String& s);
    bool remove(const QD_API_String& s);

    // For the implementations: the core set behind the handle.
    const SortedArray<RString>& impl_() const { return *strings_; }
    explicit QD_API_StringArray(const SortedArray<RString>& strings);

  private:
    QD_API_Handle<SortedArray<RString>> strings_;
};

QD_API_StringArray operator+(const QD_API_StringArray& a, const QD_API_StringArray& b);
bool operator==(const QD_API_StringArray& a, const QD_API_StringArray& b);

#endif
