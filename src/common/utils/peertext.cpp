#include "common/utils/peertext.h"

std::string peerText(const char* bytes, size_t count) {
    std::string text;
    for (size_t i = 0; i < count && text.size() < kPeerTextBytes; ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c == '\r' || c == '\n') break;
        text += c >= 0x20 && c < 0x7f ? char(c) : '?';
    }
    return text;
}
