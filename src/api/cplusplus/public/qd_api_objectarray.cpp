#include "api/cplusplus/public/qd_api_objectarray.h"

#include "api/cplusplus/private/objectfield_private.h"

QD_API_SortParams::QD_API_SortParams() : params_(new QD_Private_SortParams()) {}
QD_API_SortParams::QD_API_SortParams(const QD_API_SortParams& other) = default;
QD_API_SortParams::~QD_API_SortParams() = default;
QD_API_SortParams& QD_API_SortParams::operator=(const QD_API_SortParams& other) = default;

void QD_API_SortParams::setSortOrder(const QD_API_String& sortOrder, bool strong) {
    params_->setSortOrder(sortOrder.impl_(), strong);
}

void QD_API_SortParams::setLanguages(const QD_API_String& languages, bool strong) {
    params_->setLanguages(QD_Private_Object::splitLanguageWords(languages.impl_()), strong);
}

void QD_API_SortParams::setTypeInfo(const QD_API_Object& typeInfo, bool strong) {
    params_->setTypeInfo(typeInfo.impl_().attributes(), strong);
}

QD_API_ObjectArray::QD_API_ObjectArray() : field_(new QD_Private_ObjectField()) {}
QD_API_ObjectArray::QD_API_ObjectArray(const QD_API_ObjectArray& other) = default;
QD_API_ObjectArray::~QD_API_ObjectArray() = default;
QD_API_ObjectArray& QD_API_ObjectArray::operator=(const QD_API_ObjectArray& other) = default;

int QD_API_ObjectArray::count() const {
    return field_->objects.count();
}

bool QD_API_ObjectArray::object(int index, QD_API_Object& object) const {
    if (index < 0 || index >= count()) return false;
    object = QD_API_Object(field_->objects[index]);
    return true;
}

void QD_API_ObjectArray::insert(const QD_API_Object& object) {
    field_->objects.append(object.impl_());
}

bool QD_API_ObjectArray::sort(const QD_API_SortParams& params) {
    return field_->sort(params.impl_());
}
