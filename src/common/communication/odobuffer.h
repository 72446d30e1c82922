#ifndef QD_COMMON_COMMUNICATION_ODOBUFFER_H
#define QD_COMMON_COMMUNICATION_ODOBUFFER_H

#include <cstdint>

#include "common/ordale/objectid.h"
#include "common/utils/str.h"

class TIOrpcstream;

// The native protocol's unsigned and signed 32-bit values. Distinct types so
// that the encoder's overloads say which wire form a value takes.
struct OD_UL32 {
    explicit OD_UL32(uint32_t v) : value(v) {}
    uint32_t value;
};
struct OD_L32 {
    explicit OD_L32(int32_t v) : value(v) {}
    int32_t value;
};

// Builds one native request (request number, message type, body) in memory;
// send() hands it to the RPC stream, which puts the length field in front.
// One encoder serves every request of a connection and keeps its block, so
// steady traffic allocates nothing once the block fits the largest request.
//
// Integers: in binary mode 4 bytes in the peer's byte order, in text mode
// decimal digits and one blank. Strings: their bytes and a NUL in both modes.
class OdOBuffer {
  public:
    // A capacity of 0 or less gives 1.
    explicit OdOBuffer(int initialCapacity);
    ~OdOBuffer();
    OdOBuffer(const OdOBuffer&) = delete;
    OdOBuffer& operator=(const OdOBuffer&) = delete;

    // Empties the buffer (keeping its block) and writes the request number
    // and the message type.
    void start(uint32_t requestId, uint32_t type);

    OdOBuffer& operator<<(OD_UL32 value);
    OdOBuffer& operator<<(OD_L32 value);
    OdOBuffer& operator<<(const ObjectID& id) { return *this << OD_UL32(id.id()); }
    // A count (signed) and each id (unsigned).
    OdOBuffer& operator<<(const ObjIdArray& ids);
    // The bytes and one NUL.
    OdOBuffer& operator<<(const RString& text);
    OdOBuffer& operator<<(const char* text) { return *this << RString(text); }
    // Raw bytes, unchanged.
    void write(const char* bytes, int count);

    // Writes the request to the stream's output side; a stream that has
    // failed, or that cannot open a request, is left failed and gets nothing.
    // The caller flushes the stream afterwards, which completes the request.
    void send(TIOrpcstream& stream) const;

    int length() const { return length_; }
    int capacity() const { return capacity_; }
    const char* data() const { return data_; }
    bool binary() const { return binary_; }
    bool swapped() const { return swapped_; }
    void binary(bool on) { binary_ = on; }
    // The peer keeps integers in the other byte order than this host.
    void swapped(bool on) { swapped_ = on; }

  private:
    // Makes room for count more bytes.
    void grow_(int count);
    void putWord_(uint32_t word);
    void putText_(const char* text, int count);

    char* data_ = nullptr;
    int capacity_ = 0;
    int length_ = 0;
    bool binary_ = false;
    bool swapped_ = false;
};

#endif
