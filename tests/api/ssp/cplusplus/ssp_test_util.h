/*
 * Checks the reasons of an ErrorPrivate against the list a test expects and words the failure
 * message. hasReasons compares both lists in order and, when they differ, prints the actual one
 * through describe next to the expected one. The x position takes no part in the comparison and
 * appears just in the message.
 */
#ifndef QD_TESTS_API_SSP_CPLUSPLUS_SSP_TEST_UTIL_H
#define QD_TESTS_API_SSP_CPLUSPLUS_SSP_TEST_UTIL_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/cplusplus/private/error_private.h"

// One reason as the tests spell it: source/code, quote and file.
struct ExpectedReason {
    int source;
    int code;
    std::string quote = "";
    std::string file = "";
};

inline std::string describe(const ErrorPrivate& error) {
    std::string text;
    for (const UniversalErrorEntry& r : error.reasons()) {
        text += std::to_string(r.source()) + "/" + std::to_string(r.code()) + " quote=\"" +
                r.quote().c_str() + "\" file=\"" + r.file().c_str() +
                "\" x=" + std::to_string(r.xPos()) + "; ";
    }
    // An empty list gets words of its own, so the failure message does not show a blank.
    return text.empty() ? "(no reasons)" : text;
}

// The whole reason list, every other field of each record 0 or empty.
inline ::testing::AssertionResult hasReasons(const ErrorPrivate& error,
                                             const std::vector<ExpectedReason>& expected) {
    const UniversalError& reasons = error.reasons();
    // The counts are compared first because the loop indexes `expected` by the position in the
    // actual list; unequal lengths skip the loop.
    bool same = reasons.count() == static_cast<int>(expected.size());
    for (int i = 0; same && i < reasons.count(); ++i) {
        const UniversalErrorEntry& r = reasons[i];
        const ExpectedReason& e = expected[i];
        same = r.source() == e.source && r.code() == e.code && e.quote == r.quote().c_str() &&
               e.file == r.file().c_str() && r.sourceName().length() == 0 && r.yPos() == 0 &&
               r.zPos() == 0 && r.line() == 0 && !r.unrolled() &&
               r.type() == UniversalErrorEntry::ERROR;
    }
    if (same) return ::testing::AssertionSuccess();
    std::string wanted;
    for (const ExpectedReason& e : expected)
        wanted += std::to_string(e.source) + "/" + std::to_string(e.code) + " quote=\"" + e.quote +
                  "\" file=\"" + e.file + "\"; ";
    return ::testing::AssertionFailure()
           << "got " << describe(error) << "wanted " << (wanted.empty() ? "(none)" : wanted);
}

#endif
