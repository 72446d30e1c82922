#include "api/cplusplus/public/qd_api_string.h"

#include "common/utils/str.h"

QD_API_String::QD_API_String() : string_(new RString()) {}
QD_API_String::QD_API_String(const QD_API_String& other) = default;
QD_API_String::QD_API_String(const char* text) : string_(new RString(text)) {}
QD_API_String::QD_API_String(const char* bytes, int n)
    : string_(bytes && n > 0 ? new RString(bytes, n) : new RString()) {}
QD_API_String::QD_API_String(const RString& text) : string_(new RString(text)) {}
QD_API_String::~QD_API_String() = default;
QD_API_String& QD_API_String::operator=(const QD_API_String& other) = default;

int QD_API_String::length() const {
    return string_->length();
}
const char* QD_API_String::string() const {
    return string_->c_str();
}

QD_API_String& QD_API_String::operator+=(const QD_API_String& other) {
    *string_ += *other.string_;
    return *this;
}
QD_API_String& QD_API_String::operator+=(const char* text) {
    if (text && *text) *string_ += text;
    return *this;
}
QD_API_String& QD_API_String::operator+=(char byte) {
    *string_ += byte;
    return *this;
}
QD_API_String& QD_API_String::append(const char* bytes, int n) {
    if (bytes && n > 0) string_->append(bytes, n);
    return *this;
}

int QD_API_String::compare(const QD_API_String& other) const {
    return strCompare(string(), other.string());
}
int QD_API_String::compare(const char* text) const {
    return strCompare(string(), text);
}
int QD_API_String::compare(const char* text, const QD_API_String& s) {
    return strCompare(text, s.string());
}

QD_API_String operator+(const QD_API_String& a, const QD_API_String& b) {
    QD_API_String result;
    result += a;
    result += b;
    return result;
}
