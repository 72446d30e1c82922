#include "api/cplusplus/public/qd_api_attribute.h"

#include "api/cplusplus/private/object_private.h"
#include "common/server/attributes.h"

QD_API_Attribute::QD_API_Attribute() : entry_(new AttributeEntry()) {}
QD_API_Attribute::QD_API_Attribute(const QD_API_String& key)
    : entry_(new AttributeEntry(key.impl_())) {}
QD_API_Attribute::QD_API_Attribute(const QD_API_String& key, const QD_API_String& value)
    : entry_(new AttributeEntry(key.impl_())) {
    entry_->addValue(value.impl_());
}
QD_API_Attribute::QD_API_Attribute(const QD_API_String& key, const QD_API_StringArray& values)
    : entry_(new AttributeEntry(key.impl_(), values.impl_())) {}
QD_API_Attribute::QD_API_Attribute(const QD_API_Attribute& other) = default;
QD_API_Attribute::QD_API_Attribute(const AttributeEntry& entry)
    : entry_(new AttributeEntry(entry)) {}
QD_API_Attribute::~QD_API_Attribute() = default;
QD_API_Attribute& QD_API_Attribute::operator=(const QD_API_Attribute& other) = default;

QD_API_String QD_API_Attribute::key() const {
    return QD_API_String(entry_->name());
}
QD_API_String QD_API_Attribute::value() const {
    return QD_API_String(entry_->firstValue());
}
QD_API_StringArray QD_API_Attribute::values() const {
    return QD_API_StringArray(entry_->values());
}

QD_API_String QD_API_Attribute::langDepValue(const QD_API_String& languages) const {
    const Array<RString> words = QD_Private_Object::splitLanguageWords(languages.impl_());
    return QD_API_String(QD_Private_Object::languageValue(entry_->values(), words));
}
