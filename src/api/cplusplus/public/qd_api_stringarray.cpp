#include "api/cplusplus/public/qd_api_stringarray.h"

#include "common/utils/sortedarray.h"
#include "common/utils/str.h"

QD_API_StringArray::QD_API_StringArray() : strings_(new SortedArray<RString>()) {}

QD_API_StringArray::QD_API_StringArray(const char* const* list) : QD_API_StringArray() {
    for (; list && *list; ++list) strings_->insert(RString(*list));
}

QD_API_StringArray::QD_API_StringArray(const QD_API_StringArray& other) = default;

QD_API_StringArray::QD_API_StringArray(const SortedArray<RString>& strings)
    : strings_(new SortedArray<RString>(strings)) {}

QD_API_StringArray::~QD_API_StringArray() = default;
QD_API_StringArray& QD_API_StringArray::operator=(const QD_API_StringArray& other) = default;

int QD_API_StringArray::count() const {
    return strings_->count();
}

bool QD_API_StringArray::string(int index, QD_API_String& out) const {
    if (index < 0 || index >= count()) return false;
    out = QD_API_String((*strings_)[index]);
    return true;
}

bool QD_API_StringArray::insert(const QD_API_String& s) {
    return strings_->insert(s.impl_());
}
bool QD_API_StringArray::remove(const QD_API_String& s) {
    return strings_->remove(s.impl_());
}

QD_API_StringArray operator+(const QD_API_StringArray& a, const QD_API_StringArray& b) {
    SortedArray<RString> joined(a.impl_());
    joined.unite(b.impl_());
    return QD_API_StringArray(joined);
}

bool operator==(const QD_API_StringArray& a, const QD_API_StringArray& b) {
    return a.impl_() == b.impl_();
}
