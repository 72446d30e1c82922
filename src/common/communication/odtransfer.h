#ifndef QD_COMMON_COMMUNICATION_ODTRANSFER_H
#define QD_COMMON_COMMUNICATION_ODTRANSFER_H

#include <cstdint>

#include "common/utils/str.h"

// A part of a document: a leading selector word, then the begin and end
// offsets.  The default asks for the whole document.
struct QDRangeSpec {
    QDRangeSpec() = default;
    constexpr QDRangeSpec(uint32_t w, int32_t b, int32_t e) : word(w), begin(b), end(e) {}
    uint32_t word = 0;
    int32_t begin = 0;
    int32_t end = -1;
};

#endif
