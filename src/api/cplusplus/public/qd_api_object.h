#ifndef QD_API_CPLUSPLUS_PUBLIC_QD_API_OBJECT_H
#define QD_API_CPLUSPLUS_PUBLIC_QD_API_OBJECT_H

#include "api/cplusplus/public/qd_api_attribute.h"
#include "api/cplusplus/public/qd_api_string.h"

class QD_Private_Object;

// An object of the server: its attributes sorted by name, and the sort key
// an object array's sort computes. Copies are independent; objects compare
// by their sort keys alone.
class QD_API_Object {
  public:
    QD_API_Object();
    QD_API_Object(const QD_API_Object& other);
    virtual ~QD_API_Object();
    QD_API_Object& operator=(const QD_API_Object& other);
    QD_API_Object& operator=(QD_API_Object&& other) noexcept;

    // A new name goes to its sorted place; the values of a present name are
    // joined with the attribute's.
    void insert(const QD_API_Attribute& attribute);
    bool remove(const QD_API_String& key);
    // The first value; false, and value unchanged, when absent or empty.
    bool value(const QD_API_String& key, QD_API_String& value) const;
    int count() const;
    bool attribute(int index, QD_API_Attribute& attribute) const;
    bool attribute(const QD_API_String& key, QD_API_Attribute& attribute) const;
    bool attributeEditable(const QD_API_String& key, const QD_API_String& user, bool force) const;
    bool attributeEditable(const QD_API_Attribute& attribute, const QD_API_String& user,
                           bool force) const;
    QD_API_String title(const QD_API_String& languages) const;

    // For the implementations.
    explicit QD_API_Object(const QD_Private_Object& object);
    // Takes the object's attributes over instead of copying them.
    explicit QD_API_Object(QD_Private_Object&& object);
    const QD_Private_Object& impl_() const { return *object_; }
    QD_Private_Object& impl_() { return *object_; }

  private:
    QD_API_Handle<QD_Private_Object> object_;
};

#endif
