/*
 * Reads an encoded request in pieces from a position that reset can move back.
 */
#include "common/Dispatch/qdrpcrequest.h"

#include <algorithm>
#include <cstring>

#include "common/utils/qdassert.h"

void QDRpcORequest::reset(int offset) {
    QD_ASSERT(buffer_.notEmpty(), "QDRpcORequest::reset(): buffer not ok");
    QD_ASSERT(offset >= 0 && offset <= buffer_.length(),
              "QDRpcORequest::reset(): offset outside the request");
    position_ = offset;
}

int QDRpcORequest::read(char* into, int max) {
    // With 10 bytes held and position 8, a max of 4 yields 2; a negative max yields 0.
    const int count = std::max(0, std::min(max, buffer_.length() - position_));
    if (count > 0) std::memcpy(into, buffer_.data() + position_, size_t(count));
    position_ += count;
    return count;
}
