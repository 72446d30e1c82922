#ifndef QD_TESTS_API_QDTP_QDTPRESULTS_H
#define QD_TESTS_API_QDTP_QDTPRESULTS_H

// Reading what a QDTP operation gave back, as texts the tests compare: the
// reasons of an error, an attribute's value, a content's bytes.

#include <string>
#include <vector>

#include "api/cplusplus/private/error_private.h"
#include "api/cplusplus/public/qd_api_content.h"
#include "api/cplusplus/public/qd_api_error.h"
#include "api/cplusplus/public/qd_api_object.h"
#include "support/bytes.h"

using Trail = std::vector<std::string>;

// module:code of every reason, in order.
inline Trail reasons(const ErrorPrivate& error) {
    Trail out;
    for (const UniversalErrorEntry& r : error.reasons())
        out.push_back(std::to_string(r.source()) + ":" + std::to_string(r.code()));
    return out;
}
inline Trail trail(const QD_API_Error& error) {
    return reasons(error.impl_());
}

// module:code of every reason, a warning marked with "w".
inline Trail markedTrail(const ErrorPrivate& error) {
    Trail out;
    for (const UniversalErrorEntry& r : error.reasons())
        out.push_back(std::to_string(r.source()) + ":" + std::to_string(r.code()) +
                      (r.type() == UniversalErrorEntry::WARNING ? "w" : ""));
    return out;
}
inline Trail markedTrail(const QD_API_Error& error) {
    return markedTrail(error.impl_());
}

inline const UniversalErrorEntry& lastReason(const ErrorPrivate& error) {
    return error.reasons()[error.reasons().count() - 1];
}

// The quote of the last reason; "" when there is none.
inline std::string lastQuote(const QD_API_Error& error) {
    const UniversalError& all = error.impl_().reasons();
    return all.count() ? str(all[all.count() - 1].quote()) : std::string();
}

// The first value of an attribute; "<none>" when the object has none.
inline std::string value(const QD_API_Object& object, const char* name) {
    QD_API_String text;
    return object.value(name, text) ? std::string(text.string()) : std::string("<none>");
}

// The bytes of a content, read in small pieces (bounded).
inline std::string readAll(QD_API_Content content) {
    std::string bytes;
    for (int i = 0; i < 100000; ++i) {
        char piece[64];
        const int n = content.read(piece, int(sizeof piece));
        if (n <= 0) break;
        bytes.append(piece, size_t(n));
    }
    return bytes;
}

#endif
