// LZW: the first byte picks the code width (9..16) and the mode. Any code
// stream decodes without harm into no more than its codes can spell; what
// the encoder writes from a non-empty input decodes back to it, whole and
// through the stream coders with small buffers.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "common/utils/lzw.h"
#include "fuzz/fuzz_check.h"

namespace {

std::string decode(const std::string& coded, int bits, int mode, int& rc) {
    char* out = nullptr;
    int count = 0;
    int capacity = 0;
    rc = lzwDecode(coded.data(), static_cast<int>(coded.size()), out, count, capacity,
                   static_cast<uint16_t>(bits), mode);
    FUZZ_CHECK(count >= 0 && count <= capacity);
    std::string plain(out ? out : "", static_cast<size_t>(count));
    std::free(out);
    return plain;
}

std::string encode(const std::string& plain, int bits, int mode) {
    int inLength = static_cast<int>(plain.size());
    char* out = nullptr;
    int outLength = 0;
    const int rc =
        lzwEncode(plain.data(), inLength, out, outLength, static_cast<uint16_t>(bits), mode);
    FUZZ_CHECK(rc == 0);
    FUZZ_CHECK(inLength == static_cast<int>(plain.size()));
    std::string coded(out ? out : "", static_cast<size_t>(outLength));
    std::free(out);
    return coded;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size < 1 || size > 8192) return 0;
    const int bits = 9 + bytes[0] % 8;
    const int mode = (bytes[0] >> 3) % 3;
    const std::string input(reinterpret_cast<const char*>(bytes) + 1, size - 1);

    int rc = 0;
    const std::string plain = decode(input, bits, mode, rc);
    // A code spells at most as many bytes as codes came before it, plus one.
    const size_t codes = input.size() * 8 / 9 + 1;
    FUZZ_CHECK(plain.size() <= codes * (codes + 1) / 2 + codes);

    // An empty input has nothing to encode (the encoder refuses it).
    if (input.empty()) return 0;
    const std::string coded = encode(input, bits, mode);
    FUZZ_CHECK(decode(coded, bits, mode, rc) == input);
    FUZZ_CHECK(rc == 0);

    std::istringstream codedIn(coded);
    std::ostringstream plainOut;
    int inCount = 0, outCount = 0;
    FUZZ_CHECK(lzwDecode(codedIn, inCount, 7, plainOut, outCount, 5, static_cast<uint16_t>(bits),
                         mode) == 0);
    FUZZ_CHECK(plainOut.str() == input);
    return 0;
}
