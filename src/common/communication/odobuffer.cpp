#include "common/communication/odobuffer.h"

#include <cstdio>
#include <cstring>

#include "common/Dispatch/iostreamb.h"
#include "common/Dispatch/tiorpcbuf.h"
#include "common/utils/qdassert.h"

OdOBuffer::OdOBuffer(int initialCapacity) {
    capacity_ = initialCapacity > 0 ? initialCapacity : 1;
    data_ = new char[size_t(capacity_)];
}

OdOBuffer::~OdOBuffer() {
    delete[] data_;
}

void OdOBuffer::grow_(int count) {
    QD_ASSERT(count >= 0 && count <= INT32_MAX - length_, "OdOBuffer::grow_(): request too large");
    const long needed = long(length_) + count;
    if (needed <= capacity_) return;
    long capacity = capacity_ > 0 ? capacity_ : 1;
    while (capacity < needed) capacity *= 2;
    if (capacity > INT32_MAX) capacity = INT32_MAX;
    char* block = new char[size_t(capacity)];
    if (length_ > 0) std::memcpy(block, data_, size_t(length_));
    delete[] data_;
    data_ = block;
    capacity_ = int(capacity);
}

void OdOBuffer::start(uint32_t requestId, uint32_t type) {
    length_ = 0;
    *this << OD_UL32(requestId) << OD_UL32(type);
}

void OdOBuffer::putWord_(uint32_t word) {
    grow_(4);
    // Integers go in the peer's order: ours unless the peer announced the
    // other one.
    const bool bigEndian = (hostOrderLetter() == 'B') != swapped_;
    unsigned char* out = reinterpret_cast<unsigned char*>(data_ + length_);
    for (int i = 0; i < 4; ++i) {
        const int shift = bigEndian ? 8 * (3 - i) : 8 * i;
        out[i] = static_cast<unsigned char>((word >> shift) & 0xff);
    }
    length_ += 4;
}

void OdOBuffer::putText_(const char* text, int count) {
    grow_(count);
    std::memcpy(data_ + length_, text, size_t(count));
    length_ += count;
}

OdOBuffer& OdOBuffer::operator<<(OD_UL32 value) {
    if (binary_) {
        putWord_(value.value);
    } else {
        char text[128];
        const int n =
            std::snprintf(text, sizeof text, "%lu ", static_cast<unsigned long>(value.value));
        putText_(text, n);
    }
    return *this;
}

OdOBuffer& OdOBuffer::operator<<(OD_L32 value) {
    if (binary_) {
        putWord_(static_cast<uint32_t>(value.value));
    } else {
        char text[128];
        const int n = std::snprintf(text, sizeof text, "%ld ", static_cast<long>(value.value));
        putText_(text, n);
    }
    return *this;
}

OdOBuffer& OdOBuffer::operator<<(const ObjIdArray& ids) {
    grow_(ids.count() + 1);
    *this << OD_L32(ids.count());
    for (const ObjectID& id : ids) *this << OD_UL32(id.id());
    return *this;
}

OdOBuffer& OdOBuffer::operator<<(const RString& text) {
    // The terminating NUL is part of the string's storage.
    putText_(text.c_str(), text.length() + 1);
    return *this;
}

void OdOBuffer::write(const char* bytes, int count) {
    if (count <= 0) return;
    putText_(bytes, count);
}

void OdOBuffer::send(TIOrpcstream& stream) const {
    if (stream.fail() || stream.rdbuf()->begin_request() != 0) {
        stream.setstate(std::ios::failbit);
        return;
    }
    stream.write(data_, length_);
}
