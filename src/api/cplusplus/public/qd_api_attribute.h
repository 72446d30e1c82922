#ifndef QD_API_CPLUSPLUS_PUBLIC_QD_API_ATTRIBUTE_H
#define QD_API_CPLUSPLUS_PUBLIC_QD_API_ATTRIBUTE_H

#include "api/cplusplus/public/qd_api_string.h"
#include "api/cplusplus/public/qd_api_stringarray.h"

class AttributeEntry;

// One attribute of an object: a key and a sorted set of values. Values
// that exist per language carry a two-letter code and ':' in front.
class QD_API_Attribute {
  public:
    QD_API_Attribute();
    explicit QD_API_Attribute(const QD_API_String& key);
    // The value loses its carriage returns and line feeds.
    QD_API_Attribute(const QD_API_String& key, const QD_API_String& value);
    // The values are taken as they are.
    QD_API_Attribute(const QD_API_String& key, const QD_API_StringArray& values);
    QD_API_Attribute(const QD_API_Attribute& other);
    virtual ~QD_API_Attribute();
    QD_API_Attribute& operator=(const QD_API_Attribute& other);

    QD_API_String key() const;
    // The smallest value; "" when there is none.
    QD_API_String value() const;
    QD_API_StringArray values() const;
    // The value of the first listed language that has one, else the first
    // value; the language prefix removed.
    QD_API_String langDepValue(const QD_API_String& languages) const;

    // For the implementations.
    explicit QD_API_Attribute(const AttributeEntry& entry);
    const AttributeEntry& impl_() const { return *entry_; }

  private:
    QD_API_Handle<AttributeEntry> entry_;
};

#endif
