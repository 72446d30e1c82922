/*
 * Checks how Data blocks are divided, sliced, counted and released through their DataPtr handles.
 * split() and part() hand out new blocks, or the block itself when a side covers all of it,
 * whereas sliceOf() reads the bytes in place and keeps the block alive. Data::count() makes the
 * lifetimes visible, and the death tests cover the sizes and ranges that end the program.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/utils/data.h"

namespace {

// The text must not be empty, since a block of size 0 is fatal.
DataPtr block(const std::string& bytes) {
    return Data::copyOf(bytes.data(), static_cast<int>(bytes.size()));
}

// "self" for the block itself, "" for nil, else the bytes of a new block.
std::string describe(const DataPtr& piece, const DataPtr& original) {
    // Nil has to be ruled out first because the last line dereferences the handle. Comparing
    // addresses then tells the shared block from a copy with equal bytes.
    if (!piece.ok()) return "";
    if (piece.get() == original.get()) return "self";
    return std::string(piece->bytes(), piece->length());
}

}  // namespace

TEST(Data, SplitAndPartOfATenByteBlock) {
    struct Case {
        int offset;
        bool result;
        std::string head, tail;
    };
    // Offsets 0 and 10 leave one side nil and give the other the block itself instead of a copy.
    // Offset 11 lies outside the ten bytes: the result is false, yet the head still receives the
    // whole block and the tail becomes nil.
    for (const Case& c : {Case{4, true, "0123", "456789"}, Case{1, true, "0", "123456789"},
                          Case{9, true, "012345678", "9"}, Case{0, true, "", "self"},
                          Case{10, true, "self", ""}, Case{11, false, "self", ""}}) {
        DataPtr original = block("0123456789");
        // The outputs start out filled so that a side left untouched would show up as "old" where
        // nil is expected.
        DataPtr head = block("old"), tail = block("old");
        EXPECT_EQ(original->split(c.offset, head, tail), c.result) << c.offset;
        EXPECT_EQ(describe(head, original), c.head) << c.offset;
        EXPECT_EQ(describe(tail, original), c.tail) << c.offset;
        EXPECT_EQ(std::string(original->bytes(), original->length()), "0123456789");

        DataPtr out;
        EXPECT_EQ(original->part(c.offset, out, Data::Head), c.result) << c.offset;
        EXPECT_EQ(describe(out, original), c.head) << c.offset;
        EXPECT_EQ(original->part(c.offset, out, Data::Tail), c.result) << c.offset;
        EXPECT_EQ(describe(out, original), c.tail) << c.offset;
    }
}

TEST(Data, PartWithUnknownSideDoesNothing) {
    DataPtr original = block("abc");
    DataPtr out = block("keep");
    // Offset 1 is valid, so the side alone decides here: the call succeeds and leaves the output
    // as it was.
    EXPECT_TRUE(original->part(1, out, 2));
    EXPECT_EQ(std::string(out->bytes(), out->length()), "keep");
}

TEST(Data, SplitIntoTheBlocksOnlyHolder) {
    // The output that held the last reference lets go of the block while
    // the split still runs.
    DataPtr d = block("abcdef");
    DataPtr tail;
    // At offset 0 the head is nil, and the head output is the handle the call was made through.
    // The tail must have taken hold of the block before that handle drops it.
    EXPECT_TRUE(d->split(0, d, tail));
    EXPECT_FALSE(d.ok());
    EXPECT_EQ(std::string(tail->bytes(), tail->length()), "abcdef");

    DataPtr e = block("xyz");
    DataPtr head;
    EXPECT_FALSE(e->split(4, head, e));
    EXPECT_FALSE(e.ok());
    EXPECT_EQ(head->length(), 3);

    DataPtr f = block("xyz");
    // Nobody else receives the block here, so its last reference goes during the call and the
    // result must not depend on it afterwards.
    EXPECT_FALSE(f->part(5, f, Data::Tail));
    EXPECT_FALSE(f.ok());

    DataPtr g = block("abcdef");
    EXPECT_TRUE(g->part(2, g, Data::Tail));
    EXPECT_EQ(std::string(g->bytes(), g->length()), "cdef");
}

TEST(Data, LiveBlockCounter) {
    // The counter covers the whole process, so the tests compare differences and not absolute
    // values.
    const int before = Data::count();
    {
        DataPtr a = block("a");
        DataPtr head, tail;
        block("abcd")->split(2, head, tail);
        // The three are a, head and tail. The four-byte block was a temporary and went at the end
        // of the statement, which shows that the pieces of a split do not hold on to it.
        EXPECT_EQ(Data::count(), before + 3);
    }
    EXPECT_EQ(Data::count(), before);
}

TEST(Data, SliceReadsTheBlockInPlaceAndKeepsItAlive) {
    const int before = Data::count();
    {
        DataPtr slice;
        const char* start = nullptr;
        {
            DataPtr whole = block("0123456789");
            start = whole->bytes();
            // A slice of the full range is the block itself, with no object in between.
            EXPECT_EQ(Data::sliceOf(whole, 0, 10).get(), whole.get());
            slice = Data::sliceOf(whole, 3, 4);
            EXPECT_EQ(slice->bytes(), start + 3);
            EXPECT_EQ(Data::sliceOf(whole, 9, 1)->bytes(), start + 9);
        }
        // The block outlives its last own handle while a slice reads it.
        EXPECT_EQ(Data::count(), before + 2);
        EXPECT_EQ(std::string(slice->bytes(), slice->length()), "3456");
    }
    EXPECT_EQ(Data::count(), before);
}

TEST(DataDeathTest, SliceOutsideTheBlockIsFatal) {
    DataPtr whole = block("0123");
    // Offset 1 plus length 4 ends at 5, one past the four bytes. The other calls break the
    // remaining rules in turn: no negative offset, no empty slice, no nil block.
    EXPECT_DEATH(Data::sliceOf(whole, 1, 4), "Data::sliceOf\\(\\): outside the block");
    EXPECT_DEATH(Data::sliceOf(whole, -1, 2), "Data::sliceOf\\(\\): outside the block");
    EXPECT_DEATH(Data::sliceOf(whole, 2, 0), "Data::sliceOf\\(\\): outside the block");
    EXPECT_DEATH(Data::sliceOf(DataPtr(), 0, 1), "Data::sliceOf\\(\\): outside the block");
}

TEST(DataDeathTest, EmptyBlockIsFatal) {
    // EXPECT_DEATH runs its statement in a child process, so the array is not allocated in the
    // test program itself.
    EXPECT_DEATH(Data(new char[1], 0), "Data::Data\\(\\): null size");
    EXPECT_DEATH(Data::copyOf("x", -2), "Data::Data\\(\\): null size");
}
