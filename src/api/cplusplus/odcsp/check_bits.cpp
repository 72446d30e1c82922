#include "api/cplusplus/odcsp/check_bits.h"

#include <string>

#include "common/utils/qdassert.h"

namespace {

// The first unknown bit: 0 for highest 0, else one above highest's bit; -1
// when highest is no power of two.
int startBit(uint32_t highest) {
    if (highest == 0) return 0;
    for (int bit = 0; bit < 32; ++bit)
        if (highest == (uint32_t(1) << bit)) return bit + 1;
    return -1;
}

}  // namespace

ErrorPrivate check_bits(uint32_t bits, uint32_t highest) {
    const int start = startBit(highest);
    if (start < 0) {
        const std::string text =
            "check_bits(): could not determine start bit for highest==" + std::to_string(highest);
        QD_FAIL(text.c_str());
    }
    ErrorPrivate reasons;
    for (int bit = start; bit < 32; ++bit)
        if (bits & (uint32_t(1) << bit))
            reasons.add(makeApiReason(QD_API_UNKNOWN_OPTION_BIT).setXPos(bit));
    return reasons;
}
