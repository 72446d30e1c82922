#ifndef QD_API_CPLUSPLUS_PUBLIC_QD_API_OBJECTARRAY_H
#define QD_API_CPLUSPLUS_PUBLIC_QD_API_OBJECTARRAY_H

#include "api/cplusplus/public/qd_api_object.h"

class QD_Private_ObjectField;
class QD_Private_SortParams;

// A caller's sort parameters: sort order, preferred languages and type
// information, each with a strong flag.
class QD_API_SortParams {
  public:
    QD_API_SortParams();
    QD_API_SortParams(const QD_API_SortParams& other);
    ~QD_API_SortParams();
    QD_API_SortParams& operator=(const QD_API_SortParams& other);

    void setSortOrder(const QD_API_String& sortOrder, bool strong);
    // The words of the text (as object titles read language lists).
    void setLanguages(const QD_API_String& languages, bool strong);
    void setTypeInfo(const QD_API_Object& typeInfo, bool strong);

    const QD_Private_SortParams& impl_() const { return *params_; }

  private:
    QD_API_Handle<QD_Private_SortParams> params_;
};

// A list of objects with its own sort parameters, set by the operation that
// filled it.
class QD_API_ObjectArray {
  public:
    QD_API_ObjectArray();
    QD_API_ObjectArray(const QD_API_ObjectArray& other);
    ~QD_API_ObjectArray();
    QD_API_ObjectArray& operator=(const QD_API_ObjectArray& other);

    int count() const;
    bool object(int index, QD_API_Object& object) const;
    void insert(const QD_API_Object& object);
    // The caller's parameters replace the array's own unless they are empty,
    // or the array's are strong and the caller's are not; always true.
    bool sort(const QD_API_SortParams& params);

    const QD_Private_ObjectField& impl_() const { return *field_; }
    QD_Private_ObjectField& impl_() { return *field_; }

  private:
    QD_API_Handle<QD_Private_ObjectField> field_;
};

#endif
