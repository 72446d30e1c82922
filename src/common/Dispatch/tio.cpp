/*
 * Supplies the default gathered write: a single buffer goes straight to write(), several are first
 * joined in order into a temporary copy.
 */
#include "common/Dispatch/tio.h"

#include <vector>

int TransparentIO::tryWritev(const iovec* buffers, int count) {
    if (count == 1) return write(buffers[0].iov_base, int(buffers[0].iov_len));
    std::vector<char> joined;
    for (int i = 0; i < count; ++i) {
        const char* bytes = static_cast<const char*>(buffers[i].iov_base);
        joined.insert(joined.end(), bytes, bytes + buffers[i].iov_len);
    }
    return write(joined.data(), int(joined.size()));
}
