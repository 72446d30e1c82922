#ifndef QD_TESTS_API_CPLUSPLUS_ODCSP_ODCSP_WRITE_FIXTURE_H
#define QD_TESTS_API_CPLUSPLUS_ODCSP_ODCSP_WRITE_FIXTURE_H

// Helpers of the content, insert and replace tests (their staged object
// tree goes to the test server in a FixtureFile): objects built from
// "name=value" lines, contents read whole, and the log lines of one kind of
// server event.

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "api/cplusplus/private/content_private.h"
#include "api/cplusplus/private/get_content.h"
#include "api/cplusplus/private/object_private.h"
#include "api/cplusplus/public/qd_api_content.h"
#include "api/cplusplus/public/qd_api_object.h"
#include "odcsp_fixture.h"
#include "support/bytes.h"

// An object of "name=value" lines.
inline QD_API_Object makeObject(const std::string& lines) {
    return QD_API_Object(QD_Private_Object(rs(lines), true));
}

// Every byte of a content, or "<failed: reasons>".
inline std::string readAll(const QD_API_Content& content) {
    RString text;
    const ErrorPrivate error = eat_content(content.impl_(), text);
    if (error.error()) return "<failed: " + reasonList(error) + ">";
    return str(text);
}

// The test cache's document bytes: byte i is (i * 31 + 7) mod 256.
inline std::string patternBytes(size_t size) {
    std::string out(size, '\0');
    for (size_t i = 0; i < size; ++i) out[i] = static_cast<char>((i * 31 + 7) % 256);
    return out;
}

#endif
