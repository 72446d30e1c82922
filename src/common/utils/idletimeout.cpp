#include "common/utils/idletimeout.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "common/utils/environ.h"

namespace {

// Digits that always fit an int.
const size_t kPlainDigits = 9;

}  // namespace

int idleTimeoutSeconds() {
    // Asked for on every request and every wait: read without a heap copy.
    std::string text;
    if (!Environ::getenv(IDLE_TIMEOUT_SETTING, text) || text.empty())
        return DEFAULT_IDLE_TIMEOUT_SECONDS;
    // The usual value, a few plain digits, is read without strtol; any
    // other text (a sign, blanks, a long number) is read by it.
    if (text.size() <= kPlainDigits &&
        std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        int value = 0;
        for (const char c : text) value = value * 10 + (c - '0');
        return value > 0 ? value : DEFAULT_IDLE_TIMEOUT_SECONDS;
    }
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || value <= 0 || value > INT_MAX)
        return DEFAULT_IDLE_TIMEOUT_SECONDS;
    return int(value);
}

int openingLimitSeconds() {
    return std::min(OPENING_LIMIT_SECONDS, idleTimeoutSeconds());
}
