// Document transfer speed over loopback TCP: a download read by the spooler
// from a negotiated document-cache connection and an upload written by the
// spooler to one, side by side with a raw copy loop of 64 KiB reads and
// writes over the same kind of socket.  Also reports the processor time the
// client process spent per MB, in all and in user mode alone (its own code:
// what a loaded machine changes least), the system calls per MB of each (counted by strace -c when
// it is installed) and the peak resident memory of a 1 MB and of a large
// transfer, which must be the same.
//
//   bench_dctransfer [--mb N] [--reps R] [--blocksize B]
//   bench_dctransfer --one MODE --mb N [--blocksize B]   (one run, used by the above)
//
// Every measured transfer runs in a process of its own, against a peer
// process forked from it, and the modes alternate in each repetition so
// that a loaded machine slows them alike; best and median are printed.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "common/Dispatch/dispatcher.h"
#include "common/Dispatch/tioinetattr.h"
#include "common/doccache/common/dcconn.h"
#include "common/doccache/common/dcconnfactory.h"
#include "common/spool/from.h"
#include "common/spool/fromtio.h"
#include "common/spool/spooler.h"
#include "common/spool/to.h"
#include "common/spool/totio.h"
#include "common/utils/buffer.h"
#include "support/stracecount.h"

namespace {

const size_t kCopyBuffer = 64 * 1024;
// raw: 64 KiB read or write loop; dc: through a cache connection and the
// spooler; dc-read: a 64 KiB read loop on a cache connection, as a caller
// that reads a document itself does.
const char* const kModes[] = {"raw-down", "dc-down", "dc-read", "raw-up", "dc-up"};
const size_t kModeCount = sizeof kModes / sizeof kModes[0];

// Peer side ------------------------------------------------------------------

bool writeAll(int fd, const char* data, size_t length) {
    while (length > 0) {
        const ssize_t n = ::write(fd, data, length);
        if (n <= 0) return false;
        data += n;
        length -= size_t(n);
    }
    return true;
}

// Reads up to and including the first NUL (a document-cache header).
bool skipHeader(int fd) {
    char c = 1;
    while (c != 0)
        if (::read(fd, &c, 1) != 1) return false;
    return true;
}

std::string headerText(long size) {
    QDDcHeader header(0);
    if (size > 0) header.size(size);
    header.refno(1);
    OBuffer out(64);
    header.write(out);
    return std::string(out.data(), size_t(out.length()));
}

// The peer: a document cache (header exchange first) or a raw socket end
// that sends `bytes` or reads them and answers one byte when all arrived.
void servePeer(int listener, bool cache, bool download, size_t bytes) {
    const int fd = accept(listener, nullptr, nullptr);
    if (fd < 0) _exit(1);
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (cache) {
        static const char answer[] = "ODHDR\nver=1\ntype=7\nZ=0\n";
        if (!skipHeader(fd) || !writeAll(fd, answer, sizeof answer)) _exit(1);
    }
    std::vector<char> buffer(kCopyBuffer, 'x');
    if (download) {
        if (cache) {
            const std::string header = headerText(long(bytes));
            if (!writeAll(fd, header.data(), header.size())) _exit(1);
        }
        for (size_t sent = 0; sent < bytes;) {
            const size_t n = std::min(buffer.size(), bytes - sent);
            if (!writeAll(fd, buffer.data(), n)) _exit(1);
            sent += n;
        }
    } else {
        if (cache && !skipHeader(fd)) _exit(1);
        size_t got = 0;
        while (got < bytes) {
            const ssize_t n = ::read(fd, buffer.data(), std::min(buffer.size(), bytes - got));
            if (n <= 0) _exit(1);
            got += size_t(n);
        }
        if (!writeAll(fd, "K", 1)) _exit(1);
    }
    close(fd);
    _exit(0);
}

// Client side ----------------------------------------------------------------

// A sink that only counts what it is given.
class CountSink : public To {
  public:
    CountSink() : To(nullptr, DEFAULT_MAXWRITE, DEFAULT_MAXCACHE) {}
    ~CountSink() override { stop(); }
    int put(const SpoolDataPtr& dp, bool finished) override {
        bytes += size_t(dp.length());
        if (finished) state_ = FINISHED;
        return state();
    }
    int test() override { return state(); }
    const char* name() const override { return "CountSink"; }
    void suspend_() override {}
    void wakeup_() override {}
    size_t bytes = 0;

  protected:
    void start_() override {}
    void stop_() override {}
    bool write_() override { return true; }
    bool consume_(const SpoolDataPtr&) override { return true; }
};

// A source that hands out one shared block over and over, as a caller with
// the document in its own buffers would, so that memory stays flat.
class RepeatSource : public From {
  public:
    RepeatSource(size_t bytes, int blocksize)
        : From(args_(bytes, blocksize)), left_(bytes), block_(makeBlock_(blocksize)) {}
    ~RepeatSource() override { stop(); }
    const char* name() const override { return "RepeatSource"; }
    void suspend_() override {}
    void wakeup_() override {}

  protected:
    void start_() override {
        if (left_ == 0) {
            // No data to carry the header: it goes alone.
            QDDcHeader empty = header();
            empty.refno(refno());
            flush_(empty);
            state_ = FINISHED;
        } else {
            state_ = OK;  // get() asks try_read_() for every block
        }
        spooler()->spool();
    }
    void stop_() override {}
    void try_read_() override {
        const size_t n = std::min(left_, size_t(block_.length()));
        flush_(n == size_t(block_.length()) ? block_
                                            : SpoolDataPtr(new Data(new char[n](), int(n)), 0));
        left_ -= n;
        if (left_ == 0) state_ = FINISHED;
    }
    bool read_(SpoolDataPtr&) override { return true; }
    int process_data_(SpoolDataPtr&) override { return OK; }

  private:
    static FromArgs args_(size_t bytes, int blocksize) {
        FromArgs args;
        args.refno = 1;
        args.blocksize = blocksize;
        args.header = QDDcHeader(0);
        args.header.size(long(bytes));
        return args;
    }
    static SpoolDataPtr makeBlock_(int size) {
        return SpoolDataPtr(new Data(new char[size_t(size)](), size), 0);
    }
    size_t left_;
    SpoolDataPtr block_;
};

int connectTo(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(uint16_t(port));
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return -1;
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

bool rawDownload(int port, size_t bytes) {
    const int fd = connectTo(port);
    std::vector<char> buffer(kCopyBuffer);
    size_t got = 0;
    for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;) got += size_t(n);
    close(fd);
    return got == bytes;
}

bool rawUpload(int port, size_t bytes) {
    const int fd = connectTo(port);
    std::vector<char> buffer(kCopyBuffer, 'x');
    for (size_t sent = 0; sent < bytes;) {
        const size_t n = std::min(buffer.size(), bytes - sent);
        if (!writeAll(fd, buffer.data(), n)) return false;
        sent += n;
    }
    char ack = 0;
    const bool ok = ::read(fd, &ack, 1) == 1 && ack == 'K';
    close(fd);
    return ok;
}

void runUntilEnded(Dispatcher& loop, const SpoolerPtr& spooler) {
    while (!spooler->ended()) {
        long seconds = 60, microseconds = 0;
        loop.dispatch(seconds, microseconds);
    }
}

bool cacheDownload(int port, size_t bytes, int blocksize) {
    Dispatcher loop;
    Dispatcher::instance(&loop);
    bool ok = false;
    {
        DcConnectionPtr connection = DcConnectionFactory::instance()->make(
            TIOINETAttributes(INETAddress("127.0.0.1", port)), nullptr);
        if (connection->state() == DcConnection::NEGOTIATED) {
            SpoolerPtr spooler(new Spooler);
            FromTIOArgs args;
            args.io = connection.get();
            args.blocksize = blocksize;
            spooler->from(new FromTransparentIO(args));
            SmartPtr<CountSink> sink(new CountSink);
            spooler->to(sink.get());
            spooler->begin();
            runUntilEnded(loop, spooler);
            ok = spooler->error().ok() && sink->bytes == headerText(long(bytes)).size() + bytes;
            spooler->end();
        }
    }
    Dispatcher::instance(nullptr);
    return ok;
}

bool cacheRead(int port, size_t bytes) {
    Dispatcher loop;
    Dispatcher::instance(&loop);
    size_t got = 0;
    {
        DcConnectionPtr connection = DcConnectionFactory::instance()->make(
            TIOINETAttributes(INETAddress("127.0.0.1", port)), nullptr);
        std::vector<char> buffer(kCopyBuffer);
        if (connection->state() == DcConnection::NEGOTIATED)
            for (int n; (n = connection->read(buffer.data(), int(buffer.size()))) > 0;)
                got += size_t(n);
    }
    Dispatcher::instance(nullptr);
    return got == headerText(long(bytes)).size() + bytes;
}

bool cacheUpload(int port, size_t bytes, int blocksize) {
    Dispatcher loop;
    Dispatcher::instance(&loop);
    bool ok = false;
    {
        DcConnectionPtr connection = DcConnectionFactory::instance()->make(
            TIOINETAttributes(INETAddress("127.0.0.1", port)), nullptr);
        if (connection->state() == DcConnection::NEGOTIATED) {
            SpoolerPtr spooler(new Spooler);
            spooler->from(new RepeatSource(bytes, blocksize));
            // The queue of the upload sink of the client API (spool_content).
            SmartPtr<ToTransparentIO> sink(
                new ToTransparentIO(nullptr, connection.get(), -1, blocksize,
                                    ToTransparentIO::bulkMaxcache(blocksize)));
            spooler->to(sink.get());
            spooler->begin();
            runUntilEnded(loop, spooler);
            char ack = 0;
            ok = spooler->error().ok() && sink->state() == To::FINISHED &&
                 connection->read(&ack, 1) == 1 && ack == 'K';
            spooler->end();
        }
    }
    Dispatcher::instance(nullptr);
    return ok;
}

double seconds(const timeval& time) {
    return double(time.tv_sec) + double(time.tv_usec) / 1e6;
}

// One transfer in this process; prints "seconds peak-rss-kb cpu-seconds
// user-seconds" (the processor time of this process alone, not of the peer).
int runOne(const std::string& mode, size_t bytes, int blocksize) {
    signal(SIGPIPE, SIG_IGN);
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 1) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 1;
    const bool cache = mode.compare(0, 3, "dc-") == 0;
    const bool download = mode.find("down") != std::string::npos || mode == "dc-read";
    const pid_t peer = fork();
    if (peer == 0) servePeer(listener, cache, download, bytes);
    close(listener);
    const int port = ntohs(address.sin_port);
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    const auto start = std::chrono::steady_clock::now();
    bool ok = false;
    if (mode == "raw-down") ok = rawDownload(port, bytes);
    if (mode == "raw-up") ok = rawUpload(port, bytes);
    if (mode == "dc-down") ok = cacheDownload(port, bytes, blocksize);
    if (mode == "dc-read") ok = cacheRead(port, bytes);
    if (mode == "dc-up") ok = cacheUpload(port, bytes, blocksize);
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    int status = 0;
    waitpid(peer, &status, 0);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    if (!ok || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s: transfer failed\n", mode.c_str());
        return 1;
    }
    const double user = seconds(usage.ru_utime) - seconds(before.ru_utime);
    const double system = seconds(usage.ru_stime) - seconds(before.ru_stime);
    std::printf("%.6f %ld %.6f %.6f\n", elapsed, usage.ru_maxrss, user + system, user);
    return 0;
}

// Driver ---------------------------------------------------------------------

struct Run {
    double seconds = 0;
    long rssKb = 0;
    double cpuSeconds = 0;
    double userSeconds = 0;
};

std::string self;

bool runChild(const std::string& prefix, const std::string& mode, size_t mb, int blocksize,
              std::string& output) {
    const std::string command = prefix + "'" + self + "' --one " + mode + " --mb " +
                                std::to_string(mb) + " --blocksize " + std::to_string(blocksize);
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return false;
    char line[256];
    output.clear();
    while (std::fgets(line, sizeof line, pipe)) output += line;
    return pclose(pipe) == 0;
}

bool measure(const std::string& mode, size_t mb, int blocksize, Run& run) {
    std::string output;
    if (!runChild("", mode, mb, blocksize, output)) return false;
    return std::sscanf(output.c_str(), "%lf %ld %lf %lf", &run.seconds, &run.rssKb, &run.cpuSeconds,
                       &run.userSeconds) == 4;
}

// System calls of the client process (the peer is not followed), by
// strace -c; -1 when strace cannot run here.
long countCalls(const std::string& mode, size_t mb, int blocksize) {
    char path[] = "/tmp/qdbench-strace-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return -1;
    close(fd);
    std::string output;
    const bool ok =
        runChild("strace -c -o " + std::string(path) + " ", mode, mb, blocksize, output);
    const long calls = ok ? straceTotalCalls(path) : -1;
    std::remove(path);
    return calls;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

int drive(size_t mb, int reps, int blocksize) {
    std::map<std::string, std::vector<double>> rates;
    std::map<std::string, std::vector<double>> cpu;
    std::map<std::string, std::vector<double>> user;
    std::map<std::string, long> rss;
    for (int rep = 0; rep < reps; ++rep) {
        // Alternate the order so that no mode always runs first.
        for (size_t i = 0; i < kModeCount; ++i) {
            const std::string mode = kModes[rep % 2 ? kModeCount - 1 - i : i];
            Run run;
            if (!measure(mode, mb, blocksize, run)) {
                std::fprintf(stderr, "%s failed\n", mode.c_str());
                return 1;
            }
            rates[mode].push_back(double(mb) / run.seconds);
            cpu[mode].push_back(run.cpuSeconds / double(mb));
            user[mode].push_back(run.userSeconds / double(mb));
            rss[mode] = std::max(rss[mode], run.rssKb);
        }
    }
    std::printf("%zu MB per transfer, %d repetitions, spool block size %d\n", mb, reps, blocksize);
    std::printf("%-9s %10s %10s %9s %10s %10s %12s %12s %12s\n", "mode", "best MB/s", "median",
                "x raw", "cpu us/MB", "user us/MB", "syscalls/MB", "peak RSS KB", "RSS 1 MB KB");
    for (const char* mode : kModes) {
        const bool upload = std::string(mode).find("-up") != std::string::npos;
        const std::string raw = upload ? "raw-up" : "raw-down";
        const std::vector<double>& r = rates[mode];
        const double best = *std::max_element(r.begin(), r.end());
        const double mid = median(r);
        const long calls = countCalls(mode, mb, blocksize);
        const long baseline = countCalls(mode, 0, blocksize);
        Run small;
        measure(mode, 1, blocksize, small);
        char perMb[32] = "n/a";
        if (calls >= 0 && baseline >= 0)
            std::snprintf(perMb, sizeof perMb, "%.1f", double(calls - baseline) / double(mb));
        std::printf("%-9s %10.1f %10.1f %9.2f %10.1f %10.1f %12s %12ld %12ld\n", mode, best, mid,
                    mid / median(rates[raw]), median(cpu[mode]) * 1e6, median(user[mode]) * 1e6,
                    perMb, rss[mode], small.rssKb);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    self = argv[0];
    std::string one;
    size_t mb = 100;
    int reps = 5;
    int blocksize = FromArgs::DEFAULT_BLOCKSIZE;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--one") one = argv[i + 1];
        if (option == "--mb") mb = size_t(std::atol(argv[i + 1]));
        if (option == "--reps") reps = std::max(1, std::atoi(argv[i + 1]));
        if (option == "--blocksize") blocksize = std::max(1, std::atoi(argv[i + 1]));
    }
    if (!one.empty()) return runOne(one, mb * 1024 * 1024, blocksize);
    return drive(mb, reps, blocksize);
}
