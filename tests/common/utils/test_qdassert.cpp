/*
 * Runs QD_ASSERT once with a false condition and once with a true one.
 */
#include <gtest/gtest.h>

#include "common/utils/qdassert.h"

TEST(QdAssertDeathTest, FailedAssertionPrintsTextFileAndLineThenAborts) {
    EXPECT_DEATH(QD_ASSERT(1 + 1 == 3, "Sum::check(): arithmetic is off"),
                 "^Quendle assertion failed: Sum::check\\(\\): arithmetic is off; "
                 "file: tests/common/utils/test_qdassert.cpp; line: [0-9]+\n");
}

TEST(QdAssertDeathTest, HoldingConditionDoesNothing) {
    int evaluated = 0;
    QD_ASSERT(++evaluated == 1, "never printed");
    // A macro that evaluated its condition twice would leave 2 here.
    EXPECT_EQ(evaluated, 1);
}
