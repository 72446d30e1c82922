// Bounded random input for the header, request-line and status-line parsers:
// they must never crash or read out of bounds (the sanitizers watch), must
// account for every byte they take, and what they parse completely must
// survive being written out and parsed again.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "common/http/httprequest.h"
#include "common/http/httpresponse.h"
#include "headerdump.h"
#include "support/bytes.h"

namespace {

const RString kBlank(" ");
const RString kCRLF("\r\n");
const RString kSep(": ");

// Random texts made mostly of the pieces the parsers care about, so that
// the inputs reach deep states, with arbitrary bytes mixed in.
class Noise {
  public:
    // The seed is fixed in each test, so a failing round comes back on the next run with the same
    // standard library.
    explicit Noise(uint32_t seed) : random_(seed) {}

    // Joins one of the starts with 0 to 59 further pieces. A start such as a whole request line
    // lets the noise after it land in the header fields, which random pieces alone would seldom
    // reach. startCount must not exceed the number of entries in starts.
    std::string text(const char* const* starts, size_t startCount) {
        static const char* const pieces[] = {
            "\r\n", "\n",       "\r",  " ",   "\t", ":", ": ",   "Host", "Cookie", "a=1; b", ";",
            "x",    "HTTP/1.0", "200", "GET", "/",  "(", "\xe4", "=",    "-",      "1"};
        std::string out = starts[pick(startCount)];
        const size_t pieceCount = sizeof pieces / sizeof pieces[0];
        const int length = static_cast<int>(pick(60));
        for (int i = 0; i < length; ++i) {
            // About one step in eight appends an arbitrary byte, NUL included, so the text has to
            // be handed on with its size and not as a C string.
            if (pick(8) == 0) {
                out += static_cast<char>(pick(256));
            } else {
                out += pieces[pick(pieceCount)];
            }
        }
        return out;
    }

  private:
    // Gives 0 to n - 1, both included. n must be at least 1, because n - 1 wraps round to the
    // largest size_t when n is 0.
    size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random_); }

    std::mt19937 random_;
};

const int kRounds = 20000;

TEST(HttpFuzz, HeaderParser) {
    static const char* const starts[] = {"", "A: 1\r\n", "Cookie: a=1; b=2\r\n", " "};
    Noise noise(1);
    int completed = 0;
    for (int round = 0; round < kRounds; ++round) {
        const std::string input = noise.text(starts, 4);
        HttpCookieHeader header;
        const int accepted = header.add(input.data(), static_cast<int>(input.size()));
        ASSERT_GE(accepted, 0);
        ASSERT_LE(accepted, static_cast<int>(input.size()));
        if (!header.ok()) continue;
        if (!header.complete()) {
            // A parser that has neither finished nor failed is still waiting for input, so it may
            // not have left any bytes behind.
            ASSERT_EQ(accepted, static_cast<int>(input.size()));
            continue;
        }
        ++completed;
        // The round trip uses HttpHeader, which keeps a Cookie line as one field, so the text
        // written here has the same lines as the input had.
        HttpHeader plain;
        plain.add(input.data(), static_cast<int>(input.size()));
        const RString written = plain.fields().all(kSep, kCRLF, kCRLF);
        HttpHeader reparsed;
        ASSERT_EQ(reparsed.add(written.c_str(), written.length()), written.length()) << input;
        ASSERT_TRUE(reparsed.complete());
        ASSERT_EQ(dump(reparsed.fields()), dump(plain.fields())) << input;
    }
    // More than 400 of the 20000 rounds must finish a header. Without this floor a change to the
    // noise could leave the round trip untested and the test still green.
    EXPECT_GT(completed, kRounds / 50);
}

TEST(HttpFuzz, RequestParser) {
    static const char* const starts[] = {"GET ", "POST /x ", "GET / HTTP/1.0\r\n", "G"};
    Noise noise(2);
    int completed = 0;
    for (int round = 0; round < kRounds; ++round) {
        const std::string input = noise.text(starts, 4);
        HTTPRequest request;
        const int accepted = request.add(input.data(), static_cast<int>(input.size()));
        ASSERT_LE(accepted, static_cast<int>(input.size()));
        // A request without a version ends at its first line end. Written out it would still get
        // the separators and the closing CR LF, so the second parser would finish early and the
        // length check below would fail.
        if (!request.complete() || request.version().length() == 0) continue;
        ++completed;
        const RString written = request.get(kBlank, kBlank, kCRLF, kSep, kCRLF, kCRLF);
        HTTPRequest reparsed;
        ASSERT_EQ(reparsed.add(written.c_str(), written.length()), written.length()) << input;
        ASSERT_TRUE(reparsed.complete());
        ASSERT_EQ(str(reparsed.method()), str(request.method()));
        ASSERT_EQ(str(reparsed.uri()), str(request.uri()));
        ASSERT_EQ(str(reparsed.version()), str(request.version()));
        ASSERT_EQ(dump(reparsed.header().fields()), dump(request.header().fields()));
    }
    EXPECT_GT(completed, kRounds / 50);
}

TEST(HttpFuzz, ResponseParser) {
    static const char* const starts[] = {"HTTP/1.0 200 OK\r\n", "http/1.1 ", "HTTP/1.0 404", "H"};
    Noise noise(3);
    int completed = 0;
    for (int round = 0; round < kRounds; ++round) {
        const std::string input = noise.text(starts, 4);
        HTTPResponse response;
        const int accepted = response.add(input.data(), static_cast<int>(input.size()));
        ASSERT_LE(accepted, static_cast<int>(input.size()));
        if (!response.complete()) continue;
        ++completed;
        // Responses are not written out again here. A complete one must have a status of three
        // characters and a reason that starts after the blank before it.
        ASSERT_EQ(response.status().length(), 3);
        if (response.reason().length() > 0 &&
            (response.reason()[0] == ' ' || response.reason()[0] == '\t')) {
            FAIL() << "reason starts with a blank: " << input;
        }
    }
    EXPECT_GT(completed, kRounds / 100);
}

}  // namespace
