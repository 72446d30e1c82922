// The HTML script splitter. The input's first byte chooses the slice length
// (1 to 256) of a second feeding; fed in slices the page must give the same
// pieces with the same lines as fed whole (plain HTML joined, each slice
// end's own report left out), and the pieces never hold more bytes than the
// page.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "support/splitterlog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size < 1 || size > 50000) return 0;
    const size_t sliceLength = size_t(bytes[0]) + 1;
    const std::string page(reinterpret_cast<const char*>(bytes) + 1, size - 1);

    const std::vector<qdtest::SplitPiece> whole = qdtest::splitWhole(page);
    size_t held = 0;
    for (const qdtest::SplitPiece& piece : whole) {
        if (piece.kind != "error") held += piece.text.size();
        FUZZ_CHECK(piece.line >= 1);
    }
    FUZZ_CHECK(held <= page.size());

    bool consistent = false;
    std::vector<size_t> slices(page.size() / sliceLength + 1, sliceLength);
    FUZZ_CHECK(qdtest::splitInSlices(page, slices, consistent) == whole);
    FUZZ_CHECK(consistent);
    return 0;
}
