#ifndef QD_TESTS_API_QDTP_QDTPTESTUTIL_H
#define QD_TESTS_API_QDTP_QDTPTESTUTIL_H

// What the medium tests share: message bodies, reading a reply body, the
// reasons of an error.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "api/cplusplus/private/content_private.h"
#include "api/qdtp/qdtpheader.h"
#include "api/qdtp/qdtpmediumunix.h"
#include "qdtpresults.h"
#include "support/bytes.h"

inline ContentImplPtr bodyOf(const std::string& bytes) {
    return ContentImplPtr(new ContentImpl_RString(rs(bytes)));
}

// The first request a fresh client sends: the version negotiation.
inline std::string negotiationBody() {
    return str(makeQDTPRequestHeader(8, QD_API_QDTP_Action::VERSIONNEGOTIATION, 0));
}

// A message carrying wire objects, and the test server's echo of it.
inline std::string messageBody(const std::string& objects) {
    return str(makeQDTPRequestHeader(8, QD_API_QDTP_Action::OBJECT, long(objects.size()))) +
           objects;
}
inline std::string echoOf(const std::string& objects) {
    return "Version=8\nAction=QD_API_QDTP_OBJECT\nContentLength=" + std::to_string(objects.size()) +
           "\n\n" + objects;
}
const char* const kObjects = "QD_API_QDTP_TYPE=String\nabc\n\nQD_API_QDTP_TYPE=Integer\n42\n\n";

struct BodyRead {
    std::string bytes;
    int last = 0;  // the read that ended it: 0 at the end, -1 on failure
};

// Reads a reply body to its end in small pieces (bounded).
inline BodyRead readBody(ContentPrivate& content) {
    BodyRead read;
    for (int i = 0; i < 1000000; ++i) {
        char piece[300];
        const int n = content.read(piece, int(sizeof piece));
        if (n <= 0) {
            read.last = n;
            break;
        }
        read.bytes.append(piece, size_t(n));
    }
    return read;
}

// Every medium test runs with a bounded inactivity limit.
class QDTPMediumTest : public ::testing::Test {
  protected:
    void SetUp() override { setenv("QD_IDLE_TIMEOUT", "20", 1); }
    void TearDown() override { unsetenv("QD_IDLE_TIMEOUT"); }

    // One message with the standard objects; the response.
    static QDTPResponsePtr exchange(QDTPMediumUnix& medium) {
        return medium.qdtp(bodyOf(messageBody(kObjects)));
    }
    // One message whose reply body must be the echo.
    static void exchangeOk(QDTPMediumUnix& medium) {
        QDTPResponsePtr response = exchange(medium);
        ASSERT_TRUE(response.ok());
        EXPECT_EQ(reasons(response->error), std::vector<std::string>{});
        ASSERT_TRUE(response->content.impl().ok());
        EXPECT_EQ(readBody(response->content).bytes, echoOf(kObjects));
    }
};

#endif
