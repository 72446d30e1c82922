#include "common/utils/idletimeout.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "common/utils/environ.h"

int idleTimeoutSeconds() {
    // Asked for on every request and every wait: read without a heap copy.
    std::string text;
    if (!Environ::getenv(IDLE_TIMEOUT_SETTING, text) || text.empty())
        return DEFAULT_IDLE_TIMEOUT_SECONDS;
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
