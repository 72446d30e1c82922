#ifndef QD_TESTS_COMMON_HTTP_HEADERDUMP_H
#define QD_TESTS_COMMON_HTTP_HEADERDUMP_H

#include <string>

#include "common/http/hdrfields.h"
#include "support/bytes.h"

// Every value of every field as "name=value|", in field order: one string
// the tables of the HTTP tests can spell out.
inline std::string dump(const HeaderFields& fields) {
    std::string out;
    for (int i = 0; i < fields.count(); ++i) {
        for (int v = 0; v < fields[i].values().count(); ++v) {
            out += str(fields[i].name()) + "=" + str(fields[i].values()[v]) + "|";
        }
    }
    return out;
}

#endif
