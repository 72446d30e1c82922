/*
 * Feeds a coder bytes and takes its output, from memory or standard streams, behind one interface
 * for each direction. Sources hand out bytes one at a time or in blocks and signal the end with -1
 * or a short count. The memory sink doubles its block as it fills, while the stream classes gather
 * bytes in a fixed buffer between the caller and the stream. Each call records the bytes it moved
 * and adds them to a running total, which counts bytes passed to or from the caller, not bytes
 * still waiting in a buffer.
 */
#include "common/utils/lzwio.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <ostream>

// ---------------------------------------------------------------- sources

LZWMemorySource::LZWMemorySource(const unsigned char* block, int length)
    : next_(block), remaining_(length) {}

int LZWMemorySource::get() {
    if (remaining_ <= 0) {
        remaining_ = -1;
        count_ = 0;
        return -1;
    }
    --remaining_;
    ++total_;
    count_ = 1;
    return *next_++;
}

// Turns false once a request has run past the end, so a drained source is no longer ok; taking
// exactly the last byte leaves it ok with 0 remaining.
bool LZWMemorySource::ok() const {
    return next_ != nullptr && remaining_ >= 0;
}

bool LZWMemorySource::atEnd() const {
    return remaining_ < 0;
}

int LZWMemorySource::read(unsigned char* block, int n) {
    int available = std::max(remaining_, 0);
    int got = std::min(std::max(n, 0), available);
    if (got > 0) std::memcpy(block, next_, static_cast<size_t>(got));
    next_ += got;
    total_ += got;
    count_ = got;
    // A short read marks the end at once. With 3 bytes left, asking for 3 leaves 0, but asking for
    // 5 delivers 3 and leaves -1.
    remaining_ = got < n ? -1 : remaining_ - got;
    return got;
}

LZWStreamSource::LZWStreamSource(std::istream& in, int bufferSize)
    : in_(in), buffer_(static_cast<size_t>(std::max(bufferSize, 1))) {
    // The first block is read during construction, so the stream's own position runs ahead of
    // total().
    fill_();
}

void LZWStreamSource::fill_() {
    position_ = 0;
    valid_ = 0;
    // A short read sets both eofbit and failbit, so after the end each refill leaves an empty
    // buffer, which get() reports as -1.
    if (in_.fail() || in_.eof()) return;
    in_.read(reinterpret_cast<char*>(buffer_.data()), static_cast<std::streamsize>(buffer_.size()));
    valid_ = static_cast<int>(in_.gcount());
}

int LZWStreamSource::get() {
    if (position_ == valid_) fill_();
    if (position_ == valid_) {
        count_ = 0;
        return -1;
    }
    ++total_;
    count_ = 1;
    return buffer_[static_cast<size_t>(position_++)];
}

bool LZWStreamSource::ok() const {
    // Tests bad() rather than fail(), because reaching the end normally also sets failbit.
    return !buffer_.empty() && !in_.bad();
}

bool LZWStreamSource::atEnd() const {
    // eof is set only when a read comes up short: with 8 bytes and a buffer of 4, this stays false
    // after the eighth get() and turns true on the ninth.
    return in_.eof() && position_ == valid_;
}

int LZWStreamSource::read(unsigned char* block, int n) {
    int got = std::min(std::max(n, 0), valid_ - position_);
    if (got > 0) std::memcpy(block, buffer_.data() + position_, static_cast<size_t>(got));
    position_ += got;
    int rest = n - got;
    if (rest > 0 && !in_.fail() && !in_.eof()) {
        // The buffer is drained here, so a large remainder can go straight to the caller's block
        // without breaking byte order.
        if (rest >= static_cast<int>(buffer_.size())) {
            in_.read(reinterpret_cast<char*>(block + got), rest);
            got += static_cast<int>(in_.gcount());
        } else {
            fill_();
            int more = std::min(rest, valid_);
            std::memcpy(block + got, buffer_.data(), static_cast<size_t>(more));
            position_ = more;
            got += more;
        }
    }
    total_ += got;
    count_ = got;
    return got;
}

// ------------------------------------------------------------------ sinks

LZWMemorySink::LZWMemorySink(unsigned char* block, int n) {
    if (block != nullptr && n >= 2) {
        block_ = block;
        capacity_ = n - 1;
        return;
    }
    std::free(block);
    block_ = static_cast<unsigned char*>(std::malloc(2));
    capacity_ = block_ != nullptr ? 1 : 0;
}

LZWMemorySink::~LZWMemorySink() {
    std::free(block_);
}

unsigned char* LZWMemorySink::release() {
    unsigned char* block = block_;
    // With the pointer cleared, the destructor frees nothing and later writes fail, while
    // position() and capacity() still describe the block handed out.
    block_ = nullptr;
    return block;
}

bool LZWMemorySink::ok() const {
    return block_ != nullptr && position_ >= 0 && position_ <= capacity_;
}

// Doubles the capacity until `needed` more bytes fit; the block stays one
// byte larger than the capacity for the terminating NUL. Refuses to grow
// past what an int can count.
bool LZWMemorySink::grow_(int needed) {
    if (block_ == nullptr) return false;
    // Computed in long long so that neither the sum nor the doubling overflows an int. Capacity 1
    // holding 1 byte, with 4 more needed, goes 1, 2, 4, 8 and allocates 9 bytes.
    long long wanted = static_cast<long long>(position_) + needed;
    long long capacity = std::max(capacity_, 1);
    while (capacity < wanted) capacity *= 2;
    if (capacity >= INT_MAX) return false;
    auto* bigger = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(capacity) + 1));
    // On failure the old block and its contents stay in place and owned by the sink.
    if (bigger == nullptr) return false;
    std::memcpy(bigger, block_, static_cast<size_t>(position_));
    std::free(block_);
    block_ = bigger;
    capacity_ = static_cast<int>(capacity);
    return true;
}

bool LZWMemorySink::put(unsigned char byte) {
    count_ = 0;
    if (!ok()) return false;
    if (position_ == capacity_ && !grow_(1)) return false;
    block_[position_++] = byte;
    ++total_;
    count_ = 1;
    return true;
}

bool LZWMemorySink::write(const unsigned char* block, int n) {
    count_ = 0;
    if (!ok()) return false;
    if (n <= 0) return true;
    // Compared by subtraction, since position_ + n could overflow an int.
    if (capacity_ - position_ < n && !grow_(n)) return false;
    std::memcpy(block_ + position_, block, static_cast<size_t>(n));
    position_ += n;
    total_ += n;
    count_ = n;
    return true;
}

LZWStreamSink::LZWStreamSink(std::ostream& out, int bufferSize)
    : out_(out), buffer_(static_cast<size_t>(std::max(bufferSize, 1))) {}

LZWStreamSink::~LZWStreamSink() {
    // A failure here cannot be reported, so a caller that needs the result must call flush()
    // first.
    flush();
}

bool LZWStreamSink::ok() const {
    return !buffer_.empty() && !out_.fail();
}

bool LZWStreamSink::flush() {
    if (used_ > 0) {
        out_.write(reinterpret_cast<const char*>(buffer_.data()), used_);
        used_ = 0;
    }
    return ok();
}

bool LZWStreamSink::put(unsigned char byte) {
    count_ = 0;
    // A full buffer is written only when another byte arrives, so the last bytes wait for flush()
    // or the destructor.
    if (used_ == static_cast<int>(buffer_.size()) && !flush()) return false;
    buffer_[static_cast<size_t>(used_++)] = byte;
    ++total_;
    count_ = 1;
    return ok();
}

bool LZWStreamSink::write(const unsigned char* block, int n) {
    count_ = 0;
    if (n <= 0) return ok();
    const int size = static_cast<int>(buffer_.size());
    int room = size - used_;
    if (n <= room) {
        std::memcpy(buffer_.data() + used_, block, static_cast<size_t>(n));
        used_ += n;
    } else {
        std::memcpy(buffer_.data() + used_, block, static_cast<size_t>(room));
        used_ = size;
        // The result can be ignored because a failed stream stays failed and the closing ok()
        // reports it.
        flush();
        int rest = n - room;
        // With size 4 and 3 bytes used, writing 6 leaves a rest of 5, which bypasses the buffer;
        // writing 5 leaves 4, which just fits in it.
        if (rest > size) {
            out_.write(reinterpret_cast<const char*>(block + room), rest);
        } else {
            std::memcpy(buffer_.data(), block + room, static_cast<size_t>(rest));
            used_ = rest;
        }
    }
    total_ += n;
    count_ = n;
    return ok();
}
