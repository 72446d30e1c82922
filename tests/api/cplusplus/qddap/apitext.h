#ifndef QD_TESTS_API_CPLUSPLUS_QDDAP_APITEXT_H
#define QD_TESTS_API_CPLUSPLUS_QDDAP_APITEXT_H

// Client API values as standard strings, so that the directory tests compare
// them with literals.

#include <string>
#include <vector>

#include "api/cplusplus/public/qd_api_object.h"
#include "api/cplusplus/public/qd_api_string.h"
#include "api/cplusplus/public/qd_api_stringarray.h"

inline std::string s(const QD_API_String& value) {
    return std::string(value.string(), size_t(value.length()));
}

inline std::vector<std::string> list(const QD_API_StringArray& array) {
    std::vector<std::string> out;
    QD_API_String element;
    for (int i = 0; array.string(i, element); ++i) out.push_back(s(element));
    return out;
}

// The value of one attribute of an object, empty when it has none.
inline std::string value(const QD_API_Object& object, const char* key) {
    QD_API_String found;
    return object.value(key, found) ? s(found) : "";
}

#endif
