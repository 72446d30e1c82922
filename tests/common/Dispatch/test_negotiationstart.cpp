// What a client of another protocol takes for the start of this stream's
// negotiation: the peer's mode letter alone, or 'T' and its byte-order
// letter; one byte more, or any other byte, is no such start.
#include <gtest/gtest.h>

#include <string>

#include "common/Dispatch/iostreamb.h"

namespace {

TEST(NegotiationStart, OnlyTheLettersAPeerSendsFirstAreOne) {
    const struct {
        std::string bytes;
        bool start;
    } cases[] = {
        {"T", true},     {"F", true},         {"Tl", true},        {"TB", true},
        {"", false},     {"t", false},        {"f", false},        {"H", false},
        {"Tx", false},   {"Tb", false},       {"Fl", false},       {"TlB", false},
        {"Tl\n", false}, {"HTTP/1.0", false}, {"220 mail", false}, {std::string("T\0", 2), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isNegotiationStart(c.bytes.data(), c.bytes.size()), c.start) << c.bytes;
}

}  // namespace
