// The shared inactivity limit read from QD_IDLE_TIMEOUT, and the opening's
// limit that it may shorten.

#include <gtest/gtest.h>

#include <cstdlib>

#include "common/utils/idletimeout.h"

namespace {

struct Case {
    const char* value;  // nullptr: unset
    int seconds;
};

// Each case's setting, then what limit() reads from it.
template <size_t N, class Limit>
void expectLimits(const Case (&cases)[N], Limit limit) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        if (c.value)
            setenv(IDLE_TIMEOUT_SETTING, c.value, 1);
        else
            unsetenv(IDLE_TIMEOUT_SETTING);
        EXPECT_EQ(limit(), c.seconds);
    }
    unsetenv(IDLE_TIMEOUT_SETTING);
}

TEST(IdleTimeout, SettingOrDefault) {
    const Case cases[] = {
        {nullptr, 600},
        {"", 600},
        {"1", 1},
        {"0", 600},
        {"-1", 600},
        {"30", 30},
        {"30s", 600},
        {"abc", 600},
        // Nine digits and ten, on either side of the plain-digit reading;
        // leading zeros, a sign and a blank as strtol reads them.
        {"999999999", 999999999},
        {"1000000000", 1000000000},
        {"000000030", 30},
        {"000000000", 600},
        {"00", 600},
        {"+30", 30},
        {" 30", 30},
        {"3 0", 600},
        {"2147483647", 2147483647},
        {"2147483648", 600},
        {"99999999999999999999", 600},
    };
    expectLimits(cases, idleTimeoutSeconds);
}

// The opening's 20 s, or the inactivity limit where that is shorter; a
// setting that gives the default inactivity limit gives the 20 s.
TEST(IdleTimeout, OpeningLimitIsTwentySecondsOrTheShorterSetting) {
    const Case cases[] = {
        {nullptr, 20}, {"1", 1},    {"2", 2},  {"19", 19},  {"20", 20},
        {"21", 20},    {"600", 20}, {"0", 20}, {"abc", 20},
    };
    expectLimits(cases, openingLimitSeconds);
}

}  // namespace
