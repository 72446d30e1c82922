#ifndef QD_TESTS_COMMON_HTTP_HEADERDUMP_H
#define QD_TESTS_COMMON_HTTP_HEADERDUMP_H

#include <algorithm>
#include <string>
#include <vector>

#include "common/http/hdrfields.h"
#include "support/bytes.h"

// Every value of every field as "name=value|", in field order: one string
// the tables of the HTTP tests can spell out.
inline std::string dump(const HeaderFields& fields) {
    std::string out;
    for (int i = 0; i < fields.count(); ++i) {
        for (int v = 0; v < fields[i].values().count(); ++v) {
            out += str(fields[i].name()) + "=" + str(fields[i].values()[v]) + "|";
        }
    }
    return out;
}

// Feeds the input in pieces of `piece` bytes (0: one add(char) a byte)
// until the message completes or fails; the bytes accepted.
template <class Message>
int feed(Message& message, const std::string& input, size_t piece) {
    int accepted = 0;
    for (size_t at = 0; at < input.size() && !message.complete() && message.ok();) {
        if (piece == 0) {
            if (message.add(input[at])) ++accepted;
            ++at;
            continue;
        }
        const size_t length = std::min(piece, input.size() - at);
        accepted += message.add(input.data() + at, static_cast<int>(length));
        at += length;
    }
    return accepted;
}

// Whole, in pieces that cut lines and fields, and byte by byte.
inline std::vector<size_t> pieceSizes(const std::string& input) {
    return {input.size(), 3, 1, 0};
}

#endif
