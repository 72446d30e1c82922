#include "api/cplusplus/public/qd_api_object.h"

#include <utility>

#include "api/cplusplus/private/object_private.h"

QD_API_Object::QD_API_Object() : object_(new QD_Private_Object()) {}
QD_API_Object::QD_API_Object(const QD_API_Object& other) = default;
QD_API_Object::QD_API_Object(const QD_Private_Object& object)
    : object_(new QD_Private_Object(object)) {}
QD_API_Object::QD_API_Object(QD_Private_Object&& object)
    : object_(new QD_Private_Object(std::move(object))) {}
QD_API_Object::~QD_API_Object() = default;
QD_API_Object& QD_API_Object::operator=(const QD_API_Object& other) = default;
QD_API_Object& QD_API_Object::operator=(QD_API_Object&& other) noexcept = default;

void QD_API_Object::insert(const QD_API_Attribute& attribute) {
    object_->insert(attribute.impl_());
}
bool QD_API_Object::remove(const QD_API_String& key) {
    return object_->remove(key.impl_());
}

bool QD_API_Object::value(const QD_API_String& key, QD_API_String& value) const {
    RString found;
    if (!object_->value(key.impl_(), found)) return false;
    value = QD_API_String(found);
    return true;
}

int QD_API_Object::count() const {
    return object_->count();
}

bool QD_API_Object::attribute(int index, QD_API_Attribute& attribute) const {
    AttributeEntry entry;
    if (!object_->attribute(index, entry)) return false;
    attribute = QD_API_Attribute(entry);
    return true;
}

bool QD_API_Object::attribute(const QD_API_String& key, QD_API_Attribute& attribute) const {
    AttributeEntry entry;
    if (!object_->attribute(key.impl_(), entry)) return false;
    attribute = QD_API_Attribute(entry);
    return true;
}

bool QD_API_Object::attributeEditable(const QD_API_String& key, const QD_API_String& user,
                                      bool force) const {
    return object_->attributeEditable(key.impl_(), user.impl_(), force);
}

bool QD_API_Object::attributeEditable(const QD_API_Attribute& attribute, const QD_API_String& user,
                                      bool force) const {
    return object_->attributeEditable(attribute.impl_().name(), user.impl_(), force);
}

QD_API_String QD_API_Object::title(const QD_API_String& languages) const {
    return QD_API_String(object_->title(QD_Private_Object::splitLanguageWords(languages.impl_())));
}
