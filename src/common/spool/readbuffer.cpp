#include "common/spool/readbuffer.h"

#include <new>

#include "common/utils/qdassert.h"

// A block of the buffer, built in its slot.  Its count is a plain integer,
// as the buffer's is; when the last holder lets it go, the block is taken
// down in place and gives its slot and its hold on the buffer back.
class ReadBuffer::Block : public Data {
  public:
    Block(ReadBuffer* buffer, int index, int length)
        : Data(buffer->blockBytes(index), length, BORROWED), buffer_(buffer), index_(index) {
        buffer_->ref();
    }

    void ref() override { ++count_; }
    void unref() override {
        if (count_ > 1) {
            --count_;
            return;
        }
        ReadBuffer* const buffer = buffer_;
        const int index = index_;
        this->~Block();
        buffer->blockGone_(index);
    }

  private:
    ReadBuffer* buffer_;
    int index_;
};

struct ReadBuffer::Slot {
    alignas(Block) unsigned char storage[sizeof(Block)];
    bool used = false;
};

ReadBuffer::ReadBuffer(int blocksize, int blocks)
    : blocksize_(blocksize),
      blocks_(blocks),
      bytes_(new char[size_t(blocksize) * size_t(blocks)]),
      slots_(new Slot[size_t(blocks)]) {
    QD_ASSERT(blocksize > 0 && blocks > 0, "ReadBuffer::ReadBuffer(): no room");
}

ReadBuffer::~ReadBuffer() = default;

char* ReadBuffer::blockBytes(int index) const {
    QD_ASSERT(index >= 0 && index < blocks_, "ReadBuffer::blockBytes(): no such block");
    return bytes_.get() + size_t(index) * size_t(blocksize_);
}

DataPtr ReadBuffer::block(int index, int length) {
    QD_ASSERT(index >= 0 && index < blocks_, "ReadBuffer::block(): no such block");
    QD_ASSERT(length > 0 && length <= blocksize_, "ReadBuffer::block(): bad length");
    Slot& slot = slots_[size_t(index)];
    QD_ASSERT(!slot.used, "ReadBuffer::block(): block still in use");
    slot.used = true;
    return DataPtr(new (slot.storage) Block(this, index, length));
}

void ReadBuffer::blockGone_(int index) {
    slots_[size_t(index)].used = false;
    // The block's hold: the last one frees a buffer its holder has dropped.
    unref();
}
