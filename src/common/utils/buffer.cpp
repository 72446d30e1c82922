/*
 * Manages one byte array through its pointer, capacity, length and a flag that tells whether the
 * array is borrowed. Writes that do not fit go through do_enlarge_(), which moves the bytes to a
 * larger array that the buffer owns. release() and adopt() pass ownership out and in, and each
 * path that frees storage checks the flag first.
 */
#include "common/utils/buffer.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <iostream>
#include <utility>

#include "common/utils/qdassert.h"
#include "common/utils/str.h"

namespace {

// Compared with the new capacity: growing to exactly 1048576 is silent, growing to 2097152 warns.
constexpr int64_t kWarnAbove = 1048576;

}  // namespace

OBuffer::OBuffer(int initialCapacity) {
    if (initialCapacity > 0) {
        storage_ = new char[initialCapacity];
        capacity_ = initialCapacity;
    }
}

// The copy owns its array even when other only borrows, since borrowed_ keeps its default of
// false.
OBuffer::OBuffer(const OBuffer& other) {
    if (other.capacity_ > 0) {
        storage_ = new char[other.capacity_];
        capacity_ = other.capacity_;
        if (other.length_ > 0) std::memcpy(storage_, other.storage_, other.length_);
        length_ = other.length_;
    }
}

OBuffer& OBuffer::operator=(const OBuffer& other) {
    if (&other != this) {
        // The copy is made before anything changes, so a failed allocation leaves this buffer
        // intact. The flag is swapped along with the old storage, so the copy's destructor frees
        // it only if it was owned.
        OBuffer copy(other);
        std::swap(storage_, copy.storage_);
        std::swap(capacity_, copy.capacity_);
        std::swap(length_, copy.length_);
        std::swap(borrowed_, copy.borrowed_);
    }
    return *this;
}

OBuffer::~OBuffer() {
    if (!borrowed_) delete[] storage_;
}

// Bytes taken from this buffer must be found again after it moved.
const char* OBuffer::enlargeKeeping_(int n, const char* source) {
    // std::less orders pointers into unrelated arrays, for which a plain < gives no dependable
    // result.
    const std::less<const char*> before;
    const bool inside =
        storage_ && !before(source, storage_) && before(source, storage_ + capacity_);
    const int64_t offset = inside ? source - storage_ : 0;
    do_enlarge_(n);
    return inside ? storage_ + offset : source;
}

void OBuffer::append(const void* bytes, int count) {
    QD_ASSERT(count >= 0, "OBuffer::append(): negative count");
    if (count == 0) return;
    const char* source = static_cast<const char*>(bytes);
    if (capacity_ < length_ + count) source = enlargeKeeping_(count, source);
    std::memmove(storage_ + length_, source, count);
    length_ += count;
}

void OBuffer::append(const char* text) {
    if (text) append(text, static_cast<int>(std::strlen(text)));
}

void OBuffer::append(const RString& text) {
    append(text.c_str(), text.length());
}

void OBuffer::fixup(int pos, const void* bytes, int count) {
    // An empty write at 0 is allowed on an empty buffer, where the range check below would fail.
    if (pos == 0 && count == 0) return;
    QD_ASSERT(pos >= 0 && pos < length_, "OBuffer::fixup() pos is not in range");
    QD_ASSERT(count >= 0, "OBuffer::fixup(): negative count");
    const char* source = static_cast<const char*>(bytes);
    // Growth is counted from length_, not from pos: with length 10, pos 8 and count 5, it asks for
    // 3 more bytes and the length becomes 13.
    if (capacity_ < pos + count) source = enlargeKeeping_(pos + count - length_, source);
    // The source may overlap the bytes being overwritten, which memcpy does not allow.
    std::memmove(storage_ + pos, source, count);
    if (pos + count > length_) length_ = pos + count;
}

char* OBuffer::release() {
    // The caller frees what it gets: borrowed bytes are copied first.
    if (borrowed_) do_enlarge_(0);
    char* storage = storage_;
    storage_ = nullptr;
    capacity_ = 0;
    length_ = 0;
    return storage;
}

void OBuffer::clear() {
    if (borrowed_) {
        storage_ = nullptr;
        capacity_ = length_ = 0;
        borrowed_ = false;
        return;
    }
    delete[] release();
}

void OBuffer::adopt(int length, char* storage, int capacity) {
    QD_ASSERT(length >= 0, "OBuffer::adopt(): negative length");
    QD_ASSERT(!borrowed_ || storage != storage_, "OBuffer::adopt(): storage is borrowed");
    // A caller may hand back the buffer's own array after working in it; then only length and
    // capacity change.
    if (storage != storage_ && !borrowed_) delete[] storage_;
    borrowed_ = false;
    length_ = length;
    capacity_ = capacity > length ? capacity : length;
    // Storage without room for a single byte is not kept: the buffer then
    // owns nothing, so that it never writes through a stale pointer.
    if (capacity_ == 0) {
        delete[] storage;
        storage = nullptr;
    }
    storage_ = storage;
}

void OBuffer::borrow(char* storage, int length, int capacity) {
    QD_ASSERT(storage_ == nullptr, "OBuffer::borrow(): the buffer has storage");
    QD_ASSERT(length >= 0 && capacity >= length, "OBuffer::borrow(): bad length");
    storage_ = storage;
    length_ = length;
    capacity_ = capacity;
    borrowed_ = capacity > 0;
    if (!borrowed_) storage_ = nullptr;
}

void OBuffer::do_enlarge_(int n) {
    // 64-bit arithmetic keeps the doubling from overflowing before the check. With length 10,
    // capacity 16 and n 30, 40 bytes are needed and the capacity goes to 32, then 64.
    const int64_t needed = static_cast<int64_t>(length_) + n;
    int64_t capacity = capacity_ == 0 ? 16 : capacity_;
    while (capacity < needed) capacity *= 2;
    QD_ASSERT(capacity <= INT32_MAX, "OBuffer::do_enlarge_(): size exceeds 2 Gb");
    if (capacity > kWarnAbove)
        std::cerr << "OBuffer::do_enlarge_(): size exceeds 1 Mb!" << std::endl;
    char* storage = new char[capacity];
    if (length_ > 0) std::memcpy(storage, storage_, length_);
    if (!borrowed_) delete[] storage_;
    borrowed_ = false;
    storage_ = storage;
    capacity_ = static_cast<int>(capacity);
}
