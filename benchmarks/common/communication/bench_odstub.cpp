// COMMAND round trips of the native stub against a canned-reply server, side
// by side with a raw blocking-socket ping-pong of the same frames against the
// same server, in text and binary mode. Reports the slowest round trip and
// how many took 40 ms or more (a sign of Nagle's algorithm meeting delayed
// acknowledgements).
//
//   bench_odstub [--benchmark_min_time=2s]

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>

#include "common/communication/odstub.h"

namespace {

// Runs the same command and reply through OdStub and through a hand-written socket client, both
// against the one CannedServer of the process. frame and readFrame are the two directions of the
// wire format and serve both the server and the raw client. Each connection starts with an
// exchange of letters that settles text or binary mode, and only then do frames flow. RoundTrips
// turns the measured times into counters, and RatioReporter picks the trips/s counter out of the
// finished runs to compare the two clients per mode.
const std::string COMMAND_TEXT = "stat";
const std::string REPLY_TEXT = "Server statistics\nRequests=1000\nUptime=3600\n";

// Integers of this host's order (the benchmark's peers are on this host).
std::string word(uint32_t v) {
    return std::string(reinterpret_cast<const char*>(&v), 4);
}

// The length at the front counts itself: 4 bytes in binary, 11 in text (ten columns and a space).
// Number 7, type 26 and body "x" give "7 26 x" in text, 6 characters, so the field holds 17; in
// binary the total is 4 + 8 + 1 = 13.
std::string frame(bool binary, uint32_t number, uint32_t type, const std::string& body) {
    std::string rest = binary ? word(number) + word(type)
                              : std::to_string(number) + " " + std::to_string(type) + " ";
    rest += body;
    const size_t total = (binary ? 4 : 11) + rest.size();
    if (binary) return word(uint32_t(total)) + rest;
    char field[16];
    std::snprintf(field, sizeof field, "%10zu ", total);
    return field + rest;
}

// In text the space ends the number, so whatever follows it in the body can be told apart.
std::string integer(bool binary, int32_t v) {
    return binary ? word(uint32_t(v)) : std::to_string(v) + " ";
}

bool readExactly(int fd, std::string& out, size_t n) {
    out.clear();
    while (out.size() < n) {
        char block[4096];
        // Never asks for more than is still missing, so bytes of the next frame stay in the
        // socket.
        const ssize_t got = ::read(fd, block, std::min(sizeof block, n - out.size()));
        if (got <= 0) return false;
        out.append(block, size_t(got));
    }
    return true;
}

// Reads one frame; false at the end of the connection.
bool readFrame(int fd, bool binary, std::string& whole, uint32_t& number, uint32_t& type) {
    std::string head, rest;
    const size_t width = binary ? 4 : 11;
    if (!readExactly(fd, head, width)) return false;
    uint32_t length = 0;
    // In text, stoul skips the padding before the digits and stops at the space after them.
    if (binary)
        std::memcpy(&length, head.data(), 4);
    else
        length = uint32_t(std::stoul(head));
    // A length no greater than its own field is refused before the subtraction, which is unsigned
    // and would wrap to a huge count.
    if (length <= width || !readExactly(fd, rest, length - width)) return false;
    whole = head + rest;
    if (binary) {
        std::memcpy(&number, rest.data(), 4);
        std::memcpy(&type, rest.data() + 4, 4);
    } else {
        unsigned long n = 0, t = 0;
        std::sscanf(rest.c_str(), "%lu %lu", &n, &t);
        number = uint32_t(n);
        type = uint32_t(t);
    }
    return true;
}

void writeAll(int fd, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        // This program leaves SIGPIPE at its default, so the flag is what turns a closed
        // connection into an error return and not the end of the process.
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += size_t(n);
    }
}

void noDelay(int fd) {
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// Answers READY, IDENTIFY and COMMAND with canned replies; one thread a
// connection; lives as long as the process.
class CannedServer {
  public:
    CannedServer() {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(listener_, 16);
        socklen_t size = sizeof address;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
        // Detached and holding this, so the server object has to outlive every accept; server()
        // keeps it in a static for that reason.
        std::thread([this] {
            for (;;) {
                const int fd = accept(listener_, nullptr, nullptr);
                if (fd < 0) return;
                // A thread per connection keeps accept free for the next client while earlier
                // connections are still open. The descriptor is captured by value because it
                // changes with each round.
                std::thread([fd] { serve(fd); }).detach();
            }
        }).detach();
    }
    int port() const { return port_; }

  private:
    static void serve(int fd) {
        noDelay(fd);
        // The server sends its letter without waiting for the client's, so it makes no difference
        // which side starts.
        writeAll(fd, "T");
        std::string letter;
        // The comma expression closes the socket and still yields void, as a return in a void
        // function must.
        if (!readExactly(fd, letter, 1)) return close(fd), void();
        // Any letter other than "T" means text mode. Binary mode takes one more exchange of
        // letters before the first frame.
        const bool binary = letter == "T";
        if (binary) {
            writeAll(fd, "l");
            if (!readExactly(fd, letter, 1)) return close(fd), void();
        }
        std::string whole;
        uint32_t number = 0, type = 0;
        while (readFrame(fd, binary, whole, number, type)) {
            // The reply to type 25 carries the fixed number 752; the others repeat the number of
            // the request. Other types get no answer, and the connection stays open. The NUL is
            // added as a character because one inside a literal would end the string early.
            if (type == 25)
                writeAll(fd, frame(binary, 752, 25, integer(binary, 0)));
            else if (type == 24)
                writeAll(fd, frame(binary, number, 24, std::string("0x00010001 bench") + '\0'));
            else if (type == 26)
                writeAll(fd, frame(binary, number, 26, REPLY_TEXT + '\0'));
        }
        close(fd);
    }

    int listener_;
    int port_;
};

CannedServer& server() {
    // Built on first use, so the server starts with the first benchmark that asks for its port.
    static CannedServer instance;
    return instance;
}

// Times each round trip; the slowest and the stalls become counters.
class RoundTrips {
  public:
    void add(std::chrono::steady_clock::duration d) {
        const double us = std::chrono::duration<double, std::micro>(d).count();
        slowest_ = std::max(slowest_, us);
        // The limit is in microseconds, and a trip of exactly 40 ms counts.
        if (us >= 40000) ++stalls_;
    }
    void report(benchmark::State& state) const {
        // kIsRate divides the count by the run's time, which is wall-clock time here because of
        // UseRealTime.
        state.counters["trips/s"] =
            benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
        state.counters["slowest_us"] = slowest_;
        state.counters["stalls_40ms"] = stalls_;
    }

  private:
    double slowest_ = 0;
    double stalls_ = 0;
};

void BM_StubCommand(benchmark::State& state) {
    const bool binary = state.range(0) != 0;
    OdStubPtr stub(new OdStub("bench", "pw", "127.0.0.1", server().port(), binary, false, false,
                              OdStub::CLIENT_VERSION, 0));
    if (stub->state() != 0) {
        state.SkipWithError("no connection");
        return;
    }
    RoundTrips trips;
    RString reply;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        stub->command(COMMAND_TEXT.c_str(), reply);
        trips.add(std::chrono::steady_clock::now() - start);
        // Checked after the clock has been read, so the check adds nothing to the measured trip.
        // The expected length leaves out the NUL the server sends after the text.
        if (reply.length() != int(REPLY_TEXT.size())) {
            state.SkipWithError("wrong reply");
            break;
        }
    }
    trips.report(state);
}

void BM_RawPingPong(benchmark::State& state) {
    const bool binary = state.range(0) != 0;
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(uint16_t(server().port()));
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        state.SkipWithError("no connection");
        return;
    }
    noDelay(fd);
    std::string letter;
    // "F" stands for text mode here, as the server takes only "T" for binary.
    writeAll(fd, binary ? "T" : "F");
    readExactly(fd, letter, 1);
    if (binary) {
        writeAll(fd, "l");
        readExactly(fd, letter, 1);
    }
    RoundTrips trips;
    std::string whole;
    uint32_t number = 0, type = 0, counter = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // Building the frame is part of the timed trip. The first text request is "1 26 1 stat"
        // and a NUL, 12 bytes, with a length field of 23; in binary the same request is 21 bytes.
        writeAll(fd, frame(binary, ++counter, 26, integer(binary, 1) + COMMAND_TEXT + '\0'));
        if (!readFrame(fd, binary, whole, number, type)) {
            state.SkipWithError("connection lost");
            break;
        }
        trips.add(std::chrono::steady_clock::now() - start);
    }
    trips.report(state);
    close(fd);
}

// Stub and raw runs of a mode follow each other, so both meet similar machine load. The argument
// name and UseRealTime shape the run names, such as BM_StubCommand/binary:0/real_time, which
// Finalize looks up; changing either here means changing it there.
BENCHMARK(BM_StubCommand)->Arg(0)->ArgName("binary")->UseRealTime();
BENCHMARK(BM_RawPingPong)->Arg(0)->ArgName("binary")->UseRealTime();
BENCHMARK(BM_StubCommand)->Arg(1)->ArgName("binary")->UseRealTime();
BENCHMARK(BM_RawPingPong)->Arg(1)->ArgName("binary")->UseRealTime();

// Prints the stub's rate against the raw rate per mode after the runs.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            auto it = run.counters.find("trips/s");
            // The counter has already been turned into a rate when runs are reported. A later run
            // of the same name replaces the earlier value.
            if (it != run.counters.end()) rates_[run.benchmark_name()] = it->second.value;
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const char* mode : {"binary:0", "binary:1"}) {
            // A benchmark left out by a filter has no entry, so the lookup gives 0 and the line
            // for that mode is skipped. With 20000 trips/s for the stub and 25000 raw, the line
            // shows 1.25x.
            const double stub = rates_[std::string("BM_StubCommand/") + mode + "/real_time"];
            const double raw = rates_[std::string("BM_RawPingPong/") + mode + "/real_time"];
            if (stub > 0 && raw > 0)
                std::printf("%s mode: stub %.0f trips/s, raw %.0f trips/s, raw/stub %.2fx\n",
                            std::strcmp(mode, "binary:1") == 0 ? "binary" : "text", stub, raw,
                            raw / stub);
        }
    }

  private:
    std::map<std::string, double> rates_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
