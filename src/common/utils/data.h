#ifndef QD_COMMON_UTILS_DATA_H
#define QD_COMMON_UTILS_DATA_H

#include "common/utils/smartptr.h"

class Data;
using DataPtr = SmartPtr<Data>;

// An immutable block of at least one byte, shared through DataPtr. Splitting
// copies the pieces into new blocks and never changes the block itself, so
// blocks can be shared freely.
class Data : public RefCountedMTSafe {
  public:
    // Takes over bytes allocated with new[]; length must be above 0.
    Data(char* bytes, int length);
    Data(const Data&) = delete;
    Data& operator=(const Data&) = delete;
    ~Data() override;

    // A new block holding a copy of the given bytes (length above 0).
    static DataPtr copyOf(const void* bytes, int length);
    // The length bytes of block from offset on, sharing its bytes instead
    // of copying them: the slice keeps the block alive. The whole block is
    // the block itself.
    static DataPtr sliceOf(const DataPtr& block, int offset, int length);

    int length() const { return length_; }
    const char* bytes() const { return bytes_; }

    // Cuts the block at offset: head gets the bytes before it, tail the bytes
    // from it on; a side with no bytes is nil, a side with all of them is
    // this block itself. False (head = this block, tail nil) when the offset
    // lies beyond the end.
    bool split(int offset, DataPtr& head, DataPtr& tail);

    enum Side { Head = 0, Tail = 1 };
    // One side of split. When offset reaches the end, out is this block for
    // the head and nil for the tail, and the result tells whether the offset
    // was exactly the length.
    bool part(int offset, DataPtr& out, int which);

    // The number of blocks alive in the process.
    static int count();

  protected:
    enum Borrowed { BORROWED };
    // The length bytes at bytes, which a subclass keeps alive for as long
    // as the block lives (length above 0).
    Data(const char* bytes, int length, Borrowed);

  private:
    const char* bytes_;
    int length_;
    bool ownsBytes_;
};

#endif
