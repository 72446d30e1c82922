/*
 * Pins down how single error records and lists of them behave as values. Records are built with
 * chained setters, then compared, copied and streamed, while lists are filled, sliced, joined and
 * read back by index. The source number alone decides comparison, and the equality, ordering and
 * sorting of lists are checked against that same rule.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "common/errorhandler/universalerror.h"

namespace {

// The source needs the setter because the one-argument constructor fills only the code and leaves
// the source at 0.
UniversalErrorEntry reason(int32_t source, int32_t code) {
    return UniversalErrorEntry(code).setSource(source);
}

std::string textOf(const UniversalError& list) {
    std::ostringstream out;
    out << list;
    return out.str();
}

}  // namespace

TEST(UniversalErrorEntry, DefaultRecordIsAllZeroAndEmpty) {
    UniversalErrorEntry e;
    EXPECT_EQ(e.source(), 0);
    EXPECT_EQ(e.code(), 0);
    // The OR of the five numbers is zero only when each of them is zero.
    EXPECT_EQ(e.xPos() | e.yPos() | e.zPos() | e.line() | e.type(), 0);
    EXPECT_TRUE(e.sourceName().isEmpty());
    EXPECT_TRUE(e.quote().isEmpty());
    EXPECT_TRUE(e.file().isEmpty());
    EXPECT_FALSE(e.unrolled());

    UniversalErrorEntry quoted(7, "a.html");
    EXPECT_EQ(quoted.code(), 7);
    EXPECT_EQ(quoted.quote(), "a.html");
    EXPECT_EQ(quoted.source(), 0);
}

TEST(UniversalErrorEntry, ChainedSettersAndFullCopy) {
    UniversalErrorEntry e = UniversalErrorEntry().setSourceName("Parser").setSource(12).setCode(5);
    // Line and the three positions get different values, so a copy that swapped two of them would
    // fail below.
    e.setQuote("q")
        .setFile("f")
        .setLine(3)
        .setXPos(1)
        .setYPos(2)
        .setZPos(4)
        .setUnrolled(true)
        .setType(1);
    UniversalErrorEntry copy(e);
    EXPECT_EQ(copy.sourceName(), "Parser");
    EXPECT_EQ(copy.source(), 12);
    EXPECT_EQ(copy.code(), 5);
    EXPECT_EQ(copy.quote(), "q");
    EXPECT_EQ(copy.file(), "f");
    EXPECT_EQ(copy.line(), 3);
    EXPECT_EQ(copy.xPos(), 1);
    EXPECT_EQ(copy.yPos(), 2);
    EXPECT_EQ(copy.zPos(), 4);
    EXPECT_TRUE(copy.unrolled());
    EXPECT_EQ(copy.type(), 1);
}

TEST(UniversalErrorEntry, ComparesBySourceAloneAsUnsigned) {
    UniversalErrorEntry a = reason(5, 1).setQuote("x").setType(2);
    UniversalErrorEntry b = reason(5, 9);
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a < b);
    // Read as unsigned 32-bit, -1 is 4294967295 and ranks after 5; a signed comparison would
    // reverse both results.
    EXPECT_TRUE(reason(5, 0) < reason(-1, 0));
    EXPECT_FALSE(reason(-1, 0) < reason(5, 0));

    std::ostringstream out;
    out << reason(-1, -3);
    EXPECT_EQ(out.str(), "4294967295:-3\n");
}

TEST(UniversalError, ListOperations) {
    UniversalError one(reason(1, 5));
    EXPECT_EQ(one.count(), 1);
    EXPECT_EQ(one.capacity(), 1);

    UniversalError list;
    list.append(reason(1, 1));
    list.append(reason(2, 2));
    EXPECT_TRUE(list.insert(2, reason(3, 3)));  // at count: appends
    EXPECT_FALSE(list.insert(4, reason(9, 9)));
    EXPECT_FALSE(list.insert(-1, reason(9, 9)));
    ASSERT_EQ(list.count(), 3);
    EXPECT_EQ(list[2].code(), 3);
    EXPECT_FALSE(list.removeAt(3));
    EXPECT_TRUE(list.removeAt(0));
    EXPECT_EQ(list[0].code(), 2);

    UniversalError doubled(list);
    // The list is its own operand here, so codes 2, 3 must become 2, 3, 2, 3 without the growing
    // end being read again.
    doubled += doubled;
    ASSERT_EQ(doubled.count(), 4);
    EXPECT_EQ(doubled[0].code(), 2);
    EXPECT_EQ(doubled[1].code(), 3);
    EXPECT_EQ(doubled[2].code(), 2);
    EXPECT_EQ(doubled[3].code(), 3);

    // A negative start is moved to 0 and the requested length of 2 stays whole, not shortened by
    // the 5 skipped positions.
    UniversalError head(doubled, -5, 2);
    ASSERT_EQ(head.count(), 2);
    EXPECT_EQ(head[0].code(), 2);
    // Only one record remains from index 3 of 4, so the length of 10 is cut to 1.
    UniversalError tail(doubled, 3, 10);
    ASSERT_EQ(tail.count(), 1);
    EXPECT_EQ(tail[0].code(), 3);
    EXPECT_EQ(UniversalError(doubled, 4, 1).count(), 0);
    EXPECT_EQ(UniversalError(doubled, 0, 0).count(), 0);

    list.clear();
    EXPECT_EQ(list.count(), 0);
}

TEST(UniversalError, EqualityOrderingAndSortUseTheSource) {
    UniversalError a, b;
    a.append(reason(1, 1));
    a.append(reason(2, 1));
    b.append(reason(1, 7).setQuote("other"));
    b.append(reason(2, 8));
    EXPECT_TRUE(a == b);

    UniversalError shorter(reason(1, 0));
    // The first sources tie at 1, so the list that ends there ranks first.
    EXPECT_TRUE(shorter < a);
    EXPECT_FALSE(a < shorter);

    UniversalError unsorted;
    for (int32_t s : {3, -1, 3, 1}) unsorted.append(reason(s, s));
    unsorted.sort();
    ASSERT_EQ(unsorted.count(), 4);  // equal sources are all kept
    EXPECT_EQ(unsorted[0].source(), 1);
    EXPECT_EQ(unsorted[1].source(), 3);
    EXPECT_EQ(unsorted[2].source(), 3);
    EXPECT_EQ(unsorted[3].source(), -1);
}

TEST(UniversalError, TextForm) {
    UniversalError list;
    EXPECT_EQ(textOf(list), "\n");
    list.append(reason(1, 5));
    list.append(reason(2, 7));
    // Each record brings its own newline and is followed by a space; one last newline closes the
    // list, which is all an empty list prints.
    EXPECT_EQ(textOf(list), "1:5\n 2:7\n \n");
}
