#ifndef QD_API_CPLUSPLUS_PRIVATE_OBJECTFIELD_PRIVATE_H
#define QD_API_CPLUSPLUS_PRIVATE_OBJECTFIELD_PRIVATE_H

#include <cstdio>
#include <iosfwd>

#include "api/cplusplus/private/object_private.h"

// How a list of objects is sorted: the sort order, the preferred languages
// and the attributes' type information, each with a flag that keeps it
// against a caller's weak one.
class QD_Private_SortParams {
  public:
    void setSortOrder(const RString& sortOrder, bool strong) {
        sortOrder_ = sortOrder;
        sortOrderStrong_ = strong;
    }
    void setLanguages(const Array<RString>& languages, bool strong) {
        languages_ = languages;
        languagesStrong_ = strong;
    }
    void setTypeInfo(const Attributes& typeInfo, bool strong) {
        typeInfo_ = typeInfo;
        typeInfoStrong_ = strong;
    }

    const RString& sortOrder() const { return sortOrder_; }
    bool sortOrderStrong() const { return sortOrderStrong_; }
    const Array<RString>& languages() const { return languages_; }
    bool languagesStrong() const { return languagesStrong_; }
    const Attributes& typeInfo() const { return typeInfo_; }
    bool typeInfoStrong() const { return typeInfoStrong_; }

    // The parameters a sort uses: each of the caller's replaces this set's
    // own unless it is empty, or this set's is strong and the caller's not.
    QD_Private_SortParams effective(const QD_Private_SortParams& user) const;

  private:
    RString sortOrder_;
    bool sortOrderStrong_ = false;
    Array<RString> languages_;
    bool languagesStrong_ = false;
    Attributes typeInfo_;
    bool typeInfoStrong_ = false;
};

// The objects of a list with the list's own sort parameters.
class QD_Private_ObjectField {
  public:
    Array<QD_Private_Object> objects;
    QD_Private_SortParams params;

    // Computes every key and sorts by them; always true.
    bool sort(const QD_Private_SortParams& user);
    // One object per text, synthetic attributes dropped.
    void assignTexts(const Array<RString>& texts);

    void print(std::ostream& out) const;
    void print(FILE* out) const;
};

#endif
