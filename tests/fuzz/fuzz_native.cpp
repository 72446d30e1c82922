// Compressed blocks of native replies. Any block inflates or is refused
// without harm, never past the reader's block limit; a block the encoder
// makes (12-bit codes, block mode) inflates back to what it encoded.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/communication/odreader.h"
#include "common/utils/lzw.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size > 8192) return 0;
    const std::string input(reinterpret_cast<const char*>(bytes), size);
    RString block(input.data(), static_cast<int>(input.size()));
    if (ODReader::inflate(block)) FUZZ_CHECK(block.length() <= ODReader::MAX_BLOCK);
    if (input.empty()) return 0;

    int inLength = static_cast<int>(input.size());
    char* out = nullptr;
    int outLength = 0;
    FUZZ_CHECK(lzwEncode(input.data(), inLength, out, outLength, ODReader::LZW_BITS, 0) == 0);
    RString coded(out, outLength);
    std::free(out);
    FUZZ_CHECK(ODReader::inflate(coded));
    FUZZ_CHECK(std::string(coded.c_str(), coded.length()) == input);
    return 0;
}
