// The shared inactivity limit read from QD_IDLE_TIMEOUT, and the opening's
// limit that it may shorten.

#include <gtest/gtest.h>

#include <cstdlib>

#include "common/utils/idletimeout.h"

namespace {

TEST(IdleTimeout, SettingOrDefault) {
    struct Case {
        const char* value;  // nullptr: unset
        int seconds;
    };
    const Case cases[] = {
        {nullptr, 600},
        {"", 600},
        {"1", 1},
        {"0", 600},
        {"-1", 600},
        {"30", 30},
        {"30s", 600},
        {"abc", 600},
        {"2147483647", 2147483647},
        {"2147483648", 600},
        {"99999999999999999999", 600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        if (c.value)
            setenv(IDLE_TIMEOUT_SETTING, c.value, 1);
        else
            unsetenv(IDLE_TIMEOUT_SETTING);
        EXPECT_EQ(idleTimeoutSeconds(), c.seconds);
    }
    unsetenv(IDLE_TIMEOUT_SETTING);
}

// The opening's 20 s, or the inactivity limit where that is shorter; a
// setting that gives the default inactivity limit gives the 20 s.
TEST(IdleTimeout, OpeningLimitIsTwentySecondsOrTheShorterSetting) {
    struct Case {
        const char* value;  // nullptr: unset
        int seconds;
    };
    const Case cases[] = {
        {nullptr, 20}, {"1", 1},    {"2", 2},  {"19", 19},  {"20", 20},
        {"21", 20},    {"600", 20}, {"0", 20}, {"abc", 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        if (c.value)
            setenv(IDLE_TIMEOUT_SETTING, c.value, 1);
        else
            unsetenv(IDLE_TIMEOUT_SETTING);
        EXPECT_EQ(openingLimitSeconds(), c.seconds);
    }
    unsetenv(IDLE_TIMEOUT_SETTING);
}

}  // namespace
