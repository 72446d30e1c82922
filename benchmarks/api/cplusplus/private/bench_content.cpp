// Content download speed at 32 KiB (inline, one native reply), 1 MB and
// 100 MB (piped from the document cache behind its header): get_plain and
// a 64 KiB read loop on the content, side by side with a raw copy loop of
// 64 KiB reads on a plain socket to the same cache, which the same server
// pipes the same document to. The peer is the loopback test server
// (tests/server), so both modes pay for its preparing the document alike;
// the modes alternate in each repetition, best and median are printed.
//
//   bench_content [--reps R]   (R for 100 MB; the smaller sizes run 20x R)

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "api/cplusplus/private/get_content.h"
#include "common/communication/editstub.h"
#include "support/peerprocess.h"

namespace {

const size_t kPiece = 64 * 1024;

struct Size {
    const char* name;
    size_t bytes;
    uint32_t id;
    bool inlineText;  // the record states the size, at the inline threshold
};

const Size kSizes[] = {{"32 KiB", 32768, 0x501, true},
                       {"1 MB", 1000000, 0x502, false},
                       {"100 MB", 100000000, 0x503, false}};

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

RString recordOf(const Size& size) {
    char text[96];
    if (size.inlineText)
        std::snprintf(text, sizeof text, "ObjectID=0x%08x\nPath=/d %zu\n", size.id, size.bytes);
    else
        std::snprintf(text, sizeof text, "ObjectID=0x%08x\nPath=/d\n", size.id);
    return RString(text);
}

// Seconds for get_plain and reading the content to its end; -1 on failure.
double throughContent(EditStub& stub, const Size& size) {
    static std::vector<char> buffer(kPiece);
    const double start = now();
    ContentImplPtr content;
    if (get_plain(stub, recordOf(size), content, 32768).error()) return -1;
    ContentPrivate reader(content, nullptr);
    size_t total = 0;
    for (;;) {
        const int got = reader.read(buffer.data(), int(kPiece));
        if (got < 0) return -1;
        if (got == 0) break;
        total += size_t(got);
    }
    return total == size.bytes ? now() - start : -1;
}

bool readUntilNul(int fd) {
    char byte = 1;
    while (byte != 0)
        if (::read(fd, &byte, 1) != 1) return false;
    return true;
}

// Seconds for the same document piped to a plain socket and read in a raw
// loop (its header skipped); -1 on failure.
double throughRawSocket(EditStub& stub, const Size& size) {
    static std::vector<char> buffer(kPiece);
    INETAddress cache;
    if (!stub.dcServerAddress(cache)) return -1;
    const double start = now();
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(cache.port()));
    inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    static const char header[] = "ODHDR\nver=1\ntype=7\nZ=0\n";
    double seconds = -1;
    socklen_t length = sizeof address;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::write(fd, header, sizeof header) == ssize_t(sizeof header) && readUntilNul(fd) &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        stub.pipeDocument(RString("127.0.0.1"), ntohs(address.sin_port), ObjectID(size.id), 1L);
        size_t total = 0;
        if (stub.state() == 0 && readUntilNul(fd)) {
            for (;;) {
                const ssize_t got = ::read(fd, buffer.data(), kPiece);
                if (got <= 0) break;
                total += size_t(got);
            }
        }
        if (total == size.bytes) seconds = now() - start;
    }
    ::close(fd);
    return seconds;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    signal(SIGPIPE, SIG_IGN);
    int reps = 5;
    for (int i = 1; i + 1 < argc; i += 2)
        if (std::string(argv[i]) == "--reps") reps = std::max(1, std::atoi(argv[i + 1]));
    std::vector<std::string> options = {"native", "--dcache", "--idle-timeout", "600"};
    for (const Size& size : kSizes) {
        options.push_back("--document");
        options.push_back(std::to_string(size.id) + ":" + std::to_string(size.bytes));
    }
    TestServer server(options);
    if (!server.ok()) {
        std::fprintf(stderr, "no test server\n");
        return 1;
    }
    EditStubPtr stub = new EditStub("127.0.0.1", server.port(), true, true, false);
    if (stub->state() != 0) {
        std::fprintf(stderr, "no connection\n");
        return 1;
    }
    std::printf("%-8s %12s %12s %12s %12s %8s\n", "size", "content best", "median", "raw best",
                "median", "x raw");
    for (const Size& size : kSizes) {
        const int runs = size.bytes > 10000000 ? reps : 20 * reps;
        std::vector<double> content, raw;
        for (int rep = 0; rep < runs; ++rep) {
            for (int turn = 0; turn < 2; ++turn) {
                const bool viaContent = (turn == 0) == (rep % 2 == 0);
                const double seconds =
                    viaContent ? throughContent(*stub, size) : throughRawSocket(*stub, size);
                if (seconds <= 0) {
                    std::fprintf(stderr, "%s: %s transfer failed\n", size.name,
                                 viaContent ? "content" : "raw");
                    return 1;
                }
                (viaContent ? content : raw).push_back(double(size.bytes) / 1e6 / seconds);
            }
        }
        std::printf("%-8s %12.1f %12.1f %12.1f %12.1f %8.2f\n", size.name,
                    *std::max_element(content.begin(), content.end()), median(content),
                    *std::max_element(raw.begin(), raw.end()), median(raw),
                    median(content) / median(raw));
    }
    return 0;
}
