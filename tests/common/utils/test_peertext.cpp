// The quote of a foreign peer's first bytes: up to 24 of them, to the first
// line end, each byte that is not printable ASCII as '?'.
#include <gtest/gtest.h>

#include <string>

#include "common/utils/peertext.h"

namespace {

TEST(PeerText, QuotesTheFirstLineUpToItsLimit) {
    const std::string limit(kPeerTextBytes, 'a');
    const struct {
        std::string bytes;
        std::string text;
    } cases[] = {
        {"", ""},
        {"T", "T"},
        {"220 mail.example.org ESMTP Postfix\r\n", "220 mail.example.org ESM"},
        {"HTTP/1.0 400 Bad Request\r\nServer: x\r\n", "HTTP/1.0 400 Bad Request"},
        {"SSH-2.0-x\r\n", "SSH-2.0-x"},
        {"one\ntwo", "one"},
        {"\r\nlater", ""},
        {limit.substr(1), limit.substr(1)},
        {limit, limit},
        {limit + "b", limit},
        {std::string("a\0b\x7f\x1b\xe9 ", 7), "a?b??? "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(peerText(c.bytes.data(), c.bytes.size()), c.text) << c.bytes;
}

}  // namespace
