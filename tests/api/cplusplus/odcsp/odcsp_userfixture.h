#ifndef QD_TESTS_API_CPLUSPLUS_ODCSP_ODCSP_USERFIXTURE_H
#define QD_TESTS_API_CPLUSPLUS_ODCSP_ODCSP_USERFIXTURE_H

// Helpers of the user, statistics, progress, lock and configuration tests:
// client API values as standard strings (the fixture file for the test
// server's store is odcsp_fixture.h's FixtureFile).

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "api/cplusplus/public/qd_api_attribute.h"
#include "api/cplusplus/public/qd_api_object.h"
#include "api/cplusplus/public/qd_api_objectarray.h"
#include "api/cplusplus/public/qd_api_string.h"
#include "api/cplusplus/public/qd_api_stringarray.h"
#include "odcsp_fixture.h"

inline std::string str(const QD_API_String& value) {
    return std::string(value.string(), size_t(value.length()));
}

// Every attribute as "name=value|value;", in the object's order.
inline std::string dump(const QD_API_Object& object) {
    std::string out;
    QD_API_Attribute attribute;
    for (int i = 0; object.attribute(i, attribute); ++i) {
        out += str(attribute.key()) + "=";
        const QD_API_StringArray values = attribute.values();
        QD_API_String value;
        for (int v = 0; values.string(v, value); ++v) out += (v ? "|" : "") + str(value);
        out += ";";
    }
    return out;
}

inline std::vector<std::string> dumpAll(const QD_API_ObjectArray& array) {
    std::vector<std::string> out;
    QD_API_Object object;
    for (int i = 0; array.object(i, object); ++i) out.push_back(dump(object));
    return out;
}

#endif
