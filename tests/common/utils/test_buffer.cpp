/*
 * Checks OBuffer, a growing byte buffer, by comparing its contents, length and capacity after each
 * kind of change. The tests cover growth by doubling, writing over used bytes, and the warning
 * printed for large sizes. Others follow the ownership of the storage as it is released, adopted,
 * borrowed or copied, where the data pointer shows whether the bytes stayed in place or moved.
 * Misuse ends the process, so those cases are death tests that match the message.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/utils/buffer.h"
#include "common/utils/str.h"

namespace {

// Takes the length from the buffer, so embedded NUL bytes are compared too.
std::string contents(const OBuffer& b) {
    return std::string(b.data(), b.length());
}

int countOccurrences(const std::string& text, const std::string& line) {
    int n = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
    return n;
}

// Compared byte for byte with the captured stderr, line end included, so it has to match the
// message OBuffer prints.
const char kWarning[] = "OBuffer::do_enlarge_(): size exceeds 1 Mb!\n";

}  // namespace

// Doubling goes on until the bytes fit: 100 bytes at once take 16 through 32 and 64 to 128, and an
// initial 3 goes through 6 and 12 to 24 for 20 bytes. Exactly filling the room does not grow it.
TEST(OBuffer, CapacityStartsAt16OrTheInitialOneAndDoubles) {
    struct Case {
        int initial;
        int bytes;
        bool oneByOne;
        int capacity;
    };
    for (Case c : {Case{0, 0, true, 0}, Case{0, 1, true, 16}, Case{0, 16, true, 16},
                   Case{0, 17, true, 32}, Case{0, 17, false, 32}, Case{0, 100, false, 128},
                   Case{5, 6, true, 10}, Case{3, 20, false, 24}, Case{4, 4, false, 4}}) {
        OBuffer b(c.initial);
        EXPECT_EQ(b.capacity(), c.initial);
        const std::string bytes(c.bytes, 'x');
        if (c.oneByOne) {
            for (char ch : bytes) b.append(ch);
        } else {
            b.append(bytes.data(), c.bytes);
        }
        EXPECT_EQ(b.length(), c.bytes);
        EXPECT_EQ(b.capacity(), c.capacity) << c.initial << " + " << c.bytes;
        EXPECT_EQ(contents(b), bytes);
    }
}

TEST(OBuffer, AppendForms) {
    OBuffer b;
    b.append("ab");
    // A null C string appends nothing.
    b.append(static_cast<const char*>(nullptr));
    b.append(RString("c\0d", 3));
    b.append("zz", 0);
    b << 'e' << "fg";
    EXPECT_EQ(contents(b), std::string("abc\0defg", 8));
    EXPECT_TRUE(b.notEmpty());
    // Empties the buffer but keeps its storage, unlike clear(), which drops the capacity to 0.
    b.reset();
    EXPECT_TRUE(b.isEmpty());
    EXPECT_EQ(b.capacity(), 16);
}

TEST(OBuffer, AppendFromItsOwnStorageWhileGrowing) {
    OBuffer b(4);
    b.append("abcd");
    // The buffer is full and the source lies in the storage being replaced, so those bytes must be
    // read before the old storage goes away.
    b.append(b.data() + 1, 3);
    EXPECT_EQ(contents(b), "abcdbcd");
    EXPECT_EQ(b.capacity(), 8);
}

TEST(OBuffer, WarnsOnEveryEnlargementPastOneMegabyte) {
    OBuffer b;
    const std::vector<char> block(1000000, 'q');
    testing::internal::CaptureStderr();
    // Doubling from 16 reaches 1048576, which holds 600000 bytes. That is exactly one megabyte and
    // not past it, so nothing is printed.
    b.append(block.data(), 600000);
    const std::string upToOneMegabyte = testing::internal::GetCapturedStderr();
    EXPECT_EQ(b.capacity(), 1048576);
    EXPECT_EQ(upToOneMegabyte, "");

    testing::internal::CaptureStderr();
    b.append(block.data(), 600000);
    const std::string first = testing::internal::GetCapturedStderr();
    EXPECT_EQ(b.capacity(), 2097152);
    EXPECT_EQ(first, kWarning);

    testing::internal::CaptureStderr();
    // The total of 2200000 exceeds 2097152, so the capacity doubles once more, with one warning.
    b.append(block.data(), 1000000);
    b.append('x');  // fits: no enlargement, no line
    const std::string second = testing::internal::GetCapturedStderr();
    EXPECT_EQ(b.capacity(), 4194304);
    EXPECT_EQ(countOccurrences(second, kWarning), 1);
    EXPECT_EQ(b.length(), 2200001);
}

TEST(OBuffer, FixupOverwritesInsideAndExtends) {
    OBuffer b;
    b.append("hello");
    // Overwrites the final 'o' and runs two bytes past the end, so the length goes from 5 to 7.
    b.fixup(4, "XYZ", 3);
    EXPECT_EQ(contents(b), "hellXYZ");
    b.fixup(0, "J", 1);
    EXPECT_EQ(contents(b), "JellXYZ");
    OBuffer small(2);
    small.append("ab");
    small.fixup(1, "0123456789", 10);  // must grow
    EXPECT_EQ(contents(small), "a0123456789");
    OBuffer empty;
    // Position 0 is already outside an empty buffer, yet writing zero bytes there is accepted and
    // changes nothing.
    empty.fixup(0, "ignored", 0);
    EXPECT_EQ(empty.length(), 0);
}

TEST(OBufferDeathTest, FixupOutsideUsedPartIsFatal) {
    OBuffer b;
    b.append("abc");
    // The position must be below the length: 3 is refused for three bytes, even though it is where
    // an append would write.
    EXPECT_DEATH(b.fixup(3, "x", 1), "OBuffer::fixup\\(\\) pos is not in range");
    EXPECT_DEATH(b.fixup(-1, "x", 1), "OBuffer::fixup\\(\\) pos is not in range");
    EXPECT_DEATH(b.append("x", -1), "OBuffer::append\\(\\): negative count");
}

TEST(OBuffer, ReleaseAndAdoptRestoreTheBuffer) {
    OBuffer b;
    b.append("payload");
    const int length = b.length(), capacity = b.capacity();
    // From here the test owns the storage, until adopt() gives it back; the length and capacity
    // are saved first because release() zeroes both.
    char* storage = b.release();
    ASSERT_NE(storage, nullptr);
    EXPECT_EQ(b.data(), nullptr);
    EXPECT_EQ(b.length(), 0);
    EXPECT_EQ(b.capacity(), 0);
    EXPECT_EQ(b.release(), nullptr);
    b.adopt(length, storage, capacity);
    EXPECT_EQ(b.data(), storage);
    EXPECT_EQ(b.capacity(), capacity);
    EXPECT_EQ(contents(b), "payload");
    b.append('!');
    EXPECT_EQ(contents(b), "payload!");

    b.adopt(3, new char[3]{'a', 'b', 'c'}, 1);  // capacity at least the length
    EXPECT_EQ(b.capacity(), 3);
    EXPECT_EQ(contents(b), "abc");
    b.adopt(0, nullptr, 0);
    EXPECT_EQ(b.data(), nullptr);
    b.append('z');
    EXPECT_EQ(contents(b), "z");
    b.clear();
    EXPECT_EQ(b.data(), nullptr);
    EXPECT_EQ(b.capacity(), 0);
}

// Borrowed storage lives on the stack here: freeing it by mistake is a
// sanitizer finding.
TEST(OBuffer, BorrowedStorageIsUsedInPlaceAndNeverFreed) {
    char storage[8] = {'a', 'b', 'c'};
    OBuffer grows;
    grows.borrow(storage, 3, 8);
    EXPECT_EQ(grows.data(), storage);
    grows.append("defgh");  // fills the room exactly: still in place
    EXPECT_EQ(grows.data(), storage);
    EXPECT_EQ(std::string(storage, 8), "abcdefgh");
    grows.append('i');  // one past the room: moves to storage of its own
    EXPECT_NE(grows.data(), storage);
    EXPECT_EQ(contents(grows), "abcdefghi");
    // The move copied the bytes out; the borrowed array keeps what was written while it was in
    // use.
    EXPECT_EQ(std::string(storage, 8), "abcdefgh");

    OBuffer released;
    released.borrow(storage, 2, 8);
    char* owned = released.release();  // the caller frees it: a copy
    ASSERT_NE(owned, storage);
    EXPECT_EQ(std::string(owned, 2), "ab");
    // Passing 8 as the capacity relies on the released copy having the full borrowed room, not
    // just its two used bytes.
    released.adopt(2, owned, 8);
    released.append('!');
    EXPECT_EQ(contents(released), "ab!");

    OBuffer cleared;
    cleared.borrow(storage, 4, 8);
    cleared.clear();
    EXPECT_EQ(cleared.data(), nullptr);
    cleared.append('z');
    EXPECT_EQ(contents(cleared), "z");

    OBuffer adopting;
    adopting.borrow(storage, 4, 8);
    adopting.adopt(2, new char[2]{'x', 'y'}, 2);
    EXPECT_EQ(contents(adopting), "xy");

    OBuffer copied;
    copied.borrow(storage, 3, 8);
    // Copying from a borrowing buffer must not share the borrowed pointer, since the copy could
    // outlive that storage.
    OBuffer copy(copied);
    EXPECT_NE(copy.data(), storage);
    OBuffer assigned;
    assigned.append("old");
    assigned = copied;
    EXPECT_NE(assigned.data(), storage);
    copied = copy;  // the borrowed side is replaced, not freed
    EXPECT_NE(copied.data(), storage);
    EXPECT_EQ(contents(copy) + contents(assigned) + contents(copied), "abcabcabc");

    OBuffer empty;
    empty.borrow(storage, 0, 0);  // nothing to borrow
    EXPECT_EQ(empty.data(), nullptr);
    empty.append('q');
    EXPECT_EQ(contents(empty), "q");
}

TEST(OBufferDeathTest, BorrowingNeedsAnEmptyBuffer) {
    char storage[4] = {};
    OBuffer holding;
    holding.append('a');
    EXPECT_DEATH(holding.borrow(storage, 0, 4), "OBuffer::borrow\\(\\): the buffer has storage");
    OBuffer fresh;
    // The length of 5 is greater than the capacity of 4.
    EXPECT_DEATH(fresh.borrow(storage, 5, 4), "OBuffer::borrow\\(\\): bad length");
}

// Each buffer is changed after being copied from or to, so shared storage would show up in one of
// the others.
TEST(OBuffer, CopiesAreDeep) {
    OBuffer a;
    a.append("one");
    OBuffer b(a);
    b.append("two");
    OBuffer c;
    c = b;
    c.fixup(0, "X", 1);
    EXPECT_EQ(contents(a), "one");
    EXPECT_EQ(contents(b), "onetwo");
    EXPECT_EQ(contents(c), "Xnetwo");
}
