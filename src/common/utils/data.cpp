#include "common/utils/data.h"

#include <cstring>

#include "common/utils/qdassert.h"

namespace {

int liveBlocks = 0;

}  // namespace

Data::Data(char* bytes, int length) : bytes_(bytes), length_(length), ownsBytes_(true) {
    QD_ASSERT(length > 0, "Data::Data(): null size");
    ++liveBlocks;
}

Data::Data(const char* bytes, int length, Borrowed)
    : bytes_(bytes), length_(length), ownsBytes_(false) {
    QD_ASSERT(length > 0, "Data::Data(): null size");
    ++liveBlocks;
}

Data::~Data() {
    if (ownsBytes_) delete[] bytes_;
    --liveBlocks;
}

DataPtr Data::copyOf(const void* bytes, int length) {
    QD_ASSERT(length > 0, "Data::Data(): null size");
    char* copy = new char[length];
    std::memcpy(copy, bytes, length);
    return DataPtr(new Data(copy, length));
}

namespace {

// A piece of another block, read in place.
class DataSlice : public Data {
  public:
    DataSlice(const DataPtr& block, int offset, int length)
        : Data(block->bytes() + offset, length, BORROWED), block_(block) {}

  private:
    DataPtr block_;
};

}  // namespace

DataPtr Data::sliceOf(const DataPtr& block, int offset, int length) {
    QD_ASSERT(block.ok() && offset >= 0 && length > 0 && offset + length <= block->length(),
              "Data::sliceOf(): outside the block");
    if (offset == 0 && length == block->length()) return block;
    return DataPtr(new DataSlice(block, offset, length));
}

bool Data::split(int offset, DataPtr& head, DataPtr& tail) {
    QD_ASSERT(offset >= 0, "Data::split(): negative offset");
    // The outputs may hold the last reference to this block: every output
    // that takes this block is assigned before one that lets it go, and
    // nothing of the block is read after the last assignment.
    if (offset >= length_) {
        const bool exact = offset == length_;
        head = this;
        tail = nullptr;
        return exact;
    }
    if (offset == 0) {
        tail = this;
        head = nullptr;
        return true;
    }
    DataPtr front = copyOf(bytes_, offset);
    DataPtr back = copyOf(bytes_ + offset, length_ - offset);
    head = front;
    tail = back;
    return true;
}

bool Data::part(int offset, DataPtr& out, int which) {
    QD_ASSERT(offset >= 0, "Data::part(): negative offset");
    if (which != Head && which != Tail) return true;
    // out may hold the last reference to this block: decide everything
    // before assigning it.
    const bool keepsAll = which == Head ? offset >= length_ : offset == 0;
    const bool keepsNone = which == Head ? offset == 0 : offset >= length_;
    const bool result = offset >= length_ ? offset == length_ : true;
    if (keepsAll) {
        out = this;
    } else if (keepsNone) {
        out = nullptr;
    } else {
        out = which == Head ? copyOf(bytes_, offset) : copyOf(bytes_ + offset, length_ - offset);
    }
    return result;
}

int Data::count() {
    return liveBlocks;
}
