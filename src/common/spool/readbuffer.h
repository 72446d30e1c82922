#ifndef QD_COMMON_SPOOL_READBUFFER_H
#define QD_COMMON_SPOOL_READBUFFER_H

#include <memory>

#include "common/utils/data.h"
#include "common/utils/smartptr.h"

// The buffer that one vector read fills, cut into blocks of blocksize bytes.
// Each block handed out is a Data record built inside the buffer: cutting a
// 64 KiB read into sixteen blocks allocates nothing, and a block keeps the
// buffer alive through its plain reference count.  When the last block of
// a read has gone the buffer is idle, and its holder fills it again, so a
// steady transfer reads into the same buffer over and over instead of
// allocating one per read.
class ReadBuffer : public RefCountedNotMTSafe {
  public:
    // Room for `blocks` blocks of `blocksize` bytes (both above 0).
    ReadBuffer(int blocksize, int blocks);
    ~ReadBuffer() override;
    ReadBuffer(const ReadBuffer&) = delete;
    ReadBuffer& operator=(const ReadBuffer&) = delete;

    int blocksize() const { return blocksize_; }
    int blocks() const { return blocks_; }
    // The first byte of block `index`, where a read puts its bytes.
    char* blockBytes(int index) const;
    // Held by the one holder who asks, and by no block of an earlier read.
    bool idle() const { return refcount() == 1; }
    // Block `index` of what the last read brought: its first `length` bytes
    // (1 to blocksize).  Each block of a read is taken once.
    DataPtr block(int index, int length);

  private:
    class Block;
    struct Slot;

    void blockGone_(int index);

    int blocksize_;
    int blocks_;
    std::unique_ptr<char[]> bytes_;
    std::unique_ptr<Slot[]> slots_;
};

typedef SmartPtr<ReadBuffer> ReadBufferPtr;

#endif
