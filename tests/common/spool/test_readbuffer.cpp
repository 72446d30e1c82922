// The buffer of a vector read and the block records cut from it: blocks
// share its bytes, it is idle again once they are gone, the last block frees
// a buffer its holder dropped, and a slot or length out of range aborts.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/spool/readbuffer.h"

namespace {

std::string text(const DataPtr& block) {
    return std::string(block->bytes(), size_t(block->length()));
}

ReadBufferPtr filled(const char* bytes, int blocksize, int blocks) {
    ReadBufferPtr buffer(new ReadBuffer(blocksize, blocks));
    std::memcpy(buffer->blockBytes(0), bytes, std::strlen(bytes));
    return buffer;
}

TEST(ReadBufferTest, BlocksShareTheBufferWhichIsIdleAgainOnceTheyAreGone) {
    const int before = Data::count();
    ReadBufferPtr buffer = filled("abcdefghij", 4, 3);
    EXPECT_TRUE(buffer->idle());
    DataPtr first = buffer->block(0, 4);
    DataPtr second = buffer->block(1, 4);
    DataPtr last = buffer->block(2, 2);
    EXPECT_EQ(text(first), "abcd");
    EXPECT_EQ(text(second), "efgh");
    EXPECT_EQ(text(last), "ij");
    EXPECT_EQ(second->bytes(), first->bytes() + 4);
    EXPECT_EQ(Data::count(), before + 3);
    // Copies and pieces of a block hold it like any other.
    DataPtr copy = second;
    DataPtr head, tail;
    EXPECT_TRUE(last->split(1, head, tail));
    first = nullptr;
    second = nullptr;
    last = nullptr;
    EXPECT_FALSE(buffer->idle());
    EXPECT_EQ(text(copy), "efgh");
    EXPECT_EQ(text(head) + text(tail), "ij");
    copy = nullptr;
    EXPECT_TRUE(buffer->idle());
    EXPECT_EQ(Data::count(), before + 2);  // the two copied pieces
    // The slots serve the next read.
    std::memcpy(buffer->blockBytes(0), "klmnop", 6);
    DataPtr again = buffer->block(0, 4);
    EXPECT_EQ(text(again), "klmn");
    EXPECT_EQ(text(buffer->block(1, 1)), "o");
}

TEST(ReadBufferTest, TheLastBlockFreesABufferItsHolderDropped) {
    const int before = Data::count();
    ReadBufferPtr buffer = filled("abcdefgh", 4, 2);
    DataPtr first = buffer->block(0, 4);
    DataPtr second = buffer->block(1, 4);
    buffer = nullptr;
    second = nullptr;
    // Still readable: the block holds the buffer (the sanitizers watch).
    EXPECT_EQ(text(first), "abcd");
    first = nullptr;
    EXPECT_EQ(Data::count(), before);
}

TEST(ReadBufferTest, SlotsAndLengthsOutOfRangeAbort) {
    ReadBufferPtr buffer = filled("abcdefgh", 4, 2);
    // The ends of both ranges are taken.
    EXPECT_EQ(buffer->block(1, 4)->length(), 4);
    EXPECT_EQ(buffer->block(0, 1)->length(), 1);
    EXPECT_DEATH(buffer->block(2, 1), "no such block");
    EXPECT_DEATH(buffer->block(-1, 1), "no such block");
    EXPECT_DEATH(buffer->block(0, 5), "bad length");
    EXPECT_DEATH(buffer->block(0, 0), "bad length");
    EXPECT_DEATH(buffer->blockBytes(2), "no such block");
    DataPtr held = buffer->block(0, 4);
    EXPECT_DEATH(buffer->block(0, 4), "block still in use");
}

}  // namespace
