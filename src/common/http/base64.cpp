#include "common/http/base64.h"

#include <cstdint>
#include <string>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
const uint8_t kNotBase64 = 64;

// Made by the compiler: nothing to build at start or at the first use.
struct DecodeTable {
    uint8_t value[256] = {};
    constexpr DecodeTable() {
        for (int i = 0; i < 256; ++i) value[i] = kNotBase64;
        for (int i = 0; i < 64; ++i)
            value[static_cast<unsigned char>(kAlphabet[i])] = static_cast<uint8_t>(i);
    }
};

constexpr DecodeTable kDecodeTable;

}  // namespace

RString base64Encode(const RString& text) {
    const unsigned char* in = reinterpret_cast<const unsigned char*>(text.c_str());
    const int length = text.length();
    std::string out;
    out.reserve(static_cast<size_t>((length + 2) / 3 * 4));
    int i = 0;
    for (; i + 3 <= length; i += 3) {
        out += kAlphabet[in[i] >> 2];
        out += kAlphabet[((in[i] & 0x03) << 4) | (in[i + 1] >> 4)];
        out += kAlphabet[((in[i + 1] & 0x0f) << 2) | (in[i + 2] >> 6)];
        out += kAlphabet[in[i + 2] & 0x3f];
    }
    if (length - i == 1) {
        out += kAlphabet[in[i] >> 2];
        out += kAlphabet[(in[i] & 0x03) << 4];
        out += "==";
    } else if (length - i == 2) {
        out += kAlphabet[in[i] >> 2];
        out += kAlphabet[((in[i] & 0x03) << 4) | (in[i + 1] >> 4)];
        out += kAlphabet[(in[i + 1] & 0x0f) << 2];
        out += '=';
    }
    return RString(out.data(), static_cast<int>(out.size()));
}

RString base64Decode(const RString& text) {
    const uint8_t* table = kDecodeTable.value;
    const unsigned char* in = reinterpret_cast<const unsigned char*>(text.c_str());
    const int length = text.length();
    int start = 0;
    while (start < length && (in[start] == ' ' || in[start] == '\t')) ++start;
    int end = start;
    while (end < length && table[in[end]] != kNotBase64) ++end;

    std::string out;
    out.reserve(static_cast<size_t>((end - start) / 4 * 3 + 2));
    int i = start;
    for (; i + 4 <= end; i += 4) {
        const uint32_t group = (uint32_t{table[in[i]]} << 18) | (uint32_t{table[in[i + 1]]} << 12) |
                               (uint32_t{table[in[i + 2]]} << 6) | table[in[i + 3]];
        out += static_cast<char>(group >> 16);
        out += static_cast<char>((group >> 8) & 0xff);
        out += static_cast<char>(group & 0xff);
    }
    const int rest = end - i;
    if (rest >= 2) {
        out += static_cast<char>((table[in[i]] << 2) | (table[in[i + 1]] >> 4));
        if (rest == 3)
            out += static_cast<char>(((table[in[i + 1]] & 0x0f) << 4) | (table[in[i + 2]] >> 2));
    }
    return RString(out.data(), static_cast<int>(out.size()));
}
