/*
 * Pins down how TimeVal stores, adds, subtracts and compares pairs of seconds and microseconds,
 * and how it reads the clock. Tables of raw pairs are turned into TimeVal objects, and expectParts
 * compares a result field by field with a pair that has not passed through TimeVal itself.
 * Negative seconds given to the constructor become the infinite mark (-1, 0), which arithmetic and
 * comparison then treat as ordinary numbers.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <ostream>

#include "common/utils/timeval.h"
#include "common/utils/verbose.h"

// Stands in the global namespace, where GoogleTest finds it by argument-dependent lookup; failure
// messages and PrintToString then show the pair instead of raw bytes.
void PrintTo(const TimeVal& value, std::ostream* out) {
    *out << "(" << value.seconds() << ", " << value.microseconds() << ")";
}

namespace {

struct Parts {
    long seconds;
    long microseconds;
};

void expectParts(const TimeVal& value, Parts expected) {
    EXPECT_EQ(value.seconds(), expected.seconds);
    EXPECT_EQ(value.microseconds(), expected.microseconds);
}

TEST(TimeValTest, ConstructionCarriesMicrosecondsAndMarksInfinity) {
    struct Case {
        Parts given;
        Parts stored;
    };
    // Whole seconds are carried out of the microseconds: 31000001 adds 31 to 7 and leaves 1.
    // Negative microseconds stay as given, as in (3, -20).
    const Case cases[] = {
        {{2, 2500000}, {4, 500000}},
        {{0, 999999}, {0, 999999}},
        {{0, 1000000}, {1, 0}},
        {{-5, 7}, {-1, 0}},
        {{-1, 0}, {-1, 0}},
        {{3, -20}, {3, -20}},
        {{0, 0}, {0, 0}},
        {{7, 31000001}, {38, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "(" << c.given.seconds << ", " << c.given.microseconds << ")");
        expectParts(TimeVal(c.given.seconds, c.given.microseconds), c.stored);
    }
    expectParts(TimeVal(), {0, 0});
    EXPECT_TRUE(TimeVal(-5, 7).infinite());
    EXPECT_FALSE(TimeVal(0, 0).infinite());
}

TEST(TimeValTest, InfiniteValueIsReportedOnlyWhenVerbose) {
    verboseFlag = 0;
    ::testing::internal::CaptureStderr();
    TimeVal quiet(-5, 7);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

    verboseFlag = 1;
    ::testing::internal::CaptureStderr();
    TimeVal loud(-5, 7);
    TimeVal finite(5, 7);
    // The flag is global, so it is cleared before the check, and later tests start quiet.
    verboseFlag = 0;
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "TimeVal::TimeVal(long,long): infinite timeout\n");
}

TEST(TimeValTest, Sum) {
    struct Case {
        Parts a;
        Parts b;
        Parts sum;
    };
    // (3, 0) + (0, -200000) first gives 3 seconds and -200000 microseconds; borrowing one second
    // makes it (2, 800000).
    const Case cases[] = {
        {{1, 800000}, {0, 300000}, {2, 100000}},
        {{3, 0}, {0, -200000}, {2, 800000}},
        {{0, 0}, {0, -5}, {0, -5}},  // no borrow when the seconds are not positive
        {{1, 999999}, {1, 1}, {3, 0}},
        {{1, 2}, {3, 4}, {4, 6}},
        {{-1, 0}, {5, 0}, {4, 0}},  // an infinite value is not special
    };
    for (const Case& c : cases) {
        TimeVal a(c.a.seconds, c.a.microseconds);
        TimeVal b(c.b.seconds, c.b.microseconds);
        SCOPED_TRACE(::testing::PrintToString(a) + " + " + ::testing::PrintToString(b));
        expectParts(a + b, c.sum);
    }
}

TEST(TimeValTest, Difference) {
    struct Case {
        Parts a;
        Parts b;
        Parts difference;
    };
    // Here a borrow also happens at zero seconds: (0, 0) - (0, 1) becomes (-1, 999999), while the
    // sum above leaves (0, -5) alone.
    const Case cases[] = {
        {{2, 100000}, {0, 300000}, {1, 800000}},
        {{0, 0}, {1, 0}, {-1, 0}},  // looks like the infinite value
        {{5, 500000}, {2, 200000}, {3, 300000}},
        {{5, 0}, {5, 0}, {0, 0}},
        {{1, 0}, {0, -1000000}, {2, 0}},  // a carry upwards
        {{0, 0}, {0, 1}, {-1, 999999}},
    };
    for (const Case& c : cases) {
        TimeVal a(c.a.seconds, c.a.microseconds);
        TimeVal b(c.b.seconds, c.b.microseconds);
        SCOPED_TRACE(::testing::PrintToString(a) + " - " + ::testing::PrintToString(b));
        expectParts(a - b, c.difference);
    }
}

TEST(TimeValTest, Comparisons) {
    struct Case {
        TimeVal a;
        TimeVal b;
        bool less;
        bool equal;
    };
    // Seconds decide first, and microseconds only on a tie. The infinite mark has -1 seconds and
    // so sorts below zero: it compares as a short time, not as the longest.
    const Case cases[] = {
        {TimeVal(-1, 0), TimeVal(0, 0), true, false},
        {TimeVal(1, 5), TimeVal(1, 6), true, false},
        {TimeVal(1, 999999), TimeVal(2, 0), true, false},
        {TimeVal(2, 0), TimeVal(1, 999999), false, false},
        {TimeVal(3, 3), TimeVal(3, 3), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.a) + " vs " + ::testing::PrintToString(c.b));
        EXPECT_EQ(c.a < c.b, c.less);
        EXPECT_EQ(c.b > c.a, c.less);
        EXPECT_EQ(c.a == c.b, c.equal);
        EXPECT_EQ(c.a != c.b, !c.equal);
        EXPECT_EQ(c.a > c.b, !c.less && !c.equal);
    }
}

TEST(TimeValTest, NowReadsTheTimeOfDay) {
    const long before = static_cast<long>(std::time(nullptr));
    TimeVal value;
    // now() fills the object it is called on and returns a reference to it; binding that without a
    // copy lets the addresses be compared.
    const TimeVal& returned = value.now();
    const long after = static_cast<long>(std::time(nullptr));
    EXPECT_EQ(&returned, &value);
    EXPECT_GE(value.seconds(), before);
    EXPECT_LE(value.seconds(), after + 1);  // time() may lag the finer clock
    EXPECT_GE(value.microseconds(), 0);
    EXPECT_LE(value.microseconds(), 999999);
}

}  // namespace
