#ifndef QD_BENCHMARKS_COMMON_MULTIMIME_BENCHBODY_H
#define QD_BENCHMARKS_COMMON_MULTIMIME_BENCHBODY_H

// The multipart body both benchmarks split (bench_multimime and
// bench_multimime_email.py build it byte for byte alike): `parts` parts of
// equal size filling `total` bytes, each a one-line header and bytes cut
// from a 64 KiB block of xorshift noise.

#include <cstdint>
#include <string>

namespace benchbody {

const char* const kBoundary = "--qdbenchBOUNDARYqdbench";
const char* const kPartHeader = "Content-Type: application/octet-stream\r\n\r\n";

inline std::string noiseBlock() {
    std::string block(65536, '\0');
    uint32_t state = 19;
    for (char& c : block) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        c = static_cast<char>(state & 0xff);
    }
    return block;
}

inline std::string makeBody(size_t total, int parts) {
    const std::string block = noiseBlock();
    const std::string doubled = block + block;
    const std::string boundary = kBoundary;
    const size_t overhead = boundary.size() + 2 + std::string(kPartHeader).size() + 2;
    const size_t payload = total / size_t(parts) > overhead ? total / size_t(parts) - overhead : 1;
    std::string body;
    body.reserve(total + 64);
    for (int i = 0; i < parts; ++i) {
        body += boundary + "\r\n" + kPartHeader;
        size_t left = payload;
        size_t offset = (size_t(i) * 7919) % block.size();
        while (left > 0) {
            const size_t n = std::min(left, block.size());
            body.append(doubled, offset, n);
            left -= n;
        }
        body += "\r\n";
    }
    body += boundary + "--\r\n";
    return body;
}

}  // namespace benchbody

#endif
