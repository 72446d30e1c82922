// The QDTP client against a loopback server with canned replies, side by
// side with ab and curl against the same server in the same run:
//
// - object operations per second with a new connection per request, with
//   keep-alive, and with keep-alive through squid, next to `ab -c 1`
//   without and with -k (and `ab -k` through the same squid) posting the
//   very body the client posts; with each, the slowest request and how many
//   took 30 ms or more (a Nagle / delayed-ACK stall costs 40 ms);
// - the upload of a document with insert and its download with content,
//   next to `curl --data-binary` and `curl -o` moving the same bytes, with
//   the peak memory of a small and of the large transfer.
//
//   bench_qdtp [--requests N] [--mb M] [--reps R]
//   bench_qdtp --keepalive-only [--other OTHER_BENCH_QDTP] [--requests N] [--reps R]
//       (kept-alive requests of this build, of another build's bench_qdtp and
//       of ab -k, each a process of its own, in alternating rounds)
//   bench_qdtp --one-keepalive PORT N   (N kept-alive requests, used by the above)
//   bench_qdtp --serve                  (the server alone: its port, until stdin ends)
//
// The system calls of one kept-alive request are counted with strace -c,
// when it is installed, as the difference of a run of 2N and of N requests.
//
// Every measured run is a process of its own (so its peak memory is its
// own), the runs of one table alternate in every repetition so that a busy
// machine slows them alike, and the best and the median are printed.

#include <fcntl.h>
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
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "api/cplusplus/public/qd_api_content.h"
#include "api/qdtp/apiqdtp.h"
#include "api/qdtp/qdtppeers.h"
#include "support/stracecount.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// ------------------------------------------------------------ the server

const char* const kObjects =
    "QD_API_QDTP_TYPE=String\n0x00000002\n\nQD_API_QDTP_TYPE=String\n\n"
    "QD_API_QDTP_TYPE=StringArray\n\n";

std::string message(const std::string& action, const std::string& objects) {
    return "Version=8\nAction=QD_API_QDTP_" + action +
           "\nContentLength=" + std::to_string(objects.size()) + "\n\n" + objects;
}

bool sendAll(int fd, const char* data, size_t length) {
    while (length > 0) {
        const ssize_t n = ::send(fd, data, length, MSG_NOSIGNAL);
        if (n <= 0) return false;
        data += n;
        length -= size_t(n);
    }
    return true;
}

std::string lower(std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The value of a header field in a lower-cased head, "" without it.
std::string fieldOf(const std::string& head, const std::string& name) {
    const size_t at = head.find("\r\n" + name + ":");
    if (at == std::string::npos) return "";
    size_t start = at + name.size() + 3;
    while (start < head.size() && head[start] == ' ') ++start;
    return head.substr(start, head.find("\r\n", start) - start);
}

// One connection: requests until the client closes or asks for no
// keep-alive. A CONTENT message is answered with downloadBytes of document,
// anything else with one canned Object.
void serveConnection(int fd, long downloadBytes) {
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    std::vector<char> buffer(256 * 1024);
    std::string pending;
    const std::string object = "QD_API_QDTP_TYPE=Object\nName=bench\nTitle=canned reply\n\n";
    const std::string objectReply = message("OBJECT", object);
    const std::string contentHead = message("CONTENT", "");
    for (;;) {
        size_t end;
        while ((end = pending.find("\r\n\r\n")) == std::string::npos) {
            const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
            if (n <= 0) return close(fd), void();
            pending.append(buffer.data(), size_t(n));
        }
        const std::string head = lower(pending.substr(0, end + 2));
        pending.erase(0, end + 4);
        long length = std::atol(fieldOf(head, "content-length").c_str());
        const std::string connection = fieldOf(head, "connection");
        const bool http11 = head.find(" http/1.1\r\n") != std::string::npos;
        const bool keep = http11 ? connection != "close" : connection == "keep-alive";
        // The body: its start tells the action; the rest is read and dropped.
        std::string start = pending.substr(0, size_t(std::min<long>(length, long(pending.size()))));
        long left = length - long(start.size());
        pending.erase(0, start.size());
        while (left > 0) {
            const ssize_t n =
                ::recv(fd, buffer.data(), size_t(std::min<long>(left, long(buffer.size()))), 0);
            if (n <= 0) return close(fd), void();
            if (start.size() < 200) start.append(buffer.data(), size_t(std::min<ssize_t>(n, 200)));
            left -= n;
        }
        const bool content = start.find("\nAction=QD_API_QDTP_CONTENT\n") != std::string::npos;
        const long bodyLength =
            content ? long(contentHead.size()) + downloadBytes : long(objectReply.size());
        std::string reply =
            "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n"
            "Content-Length: " +
            std::to_string(bodyLength) + "\r\nConnection: " + (keep ? "Keep-Alive" : "close") +
            "\r\n\r\n";
        reply += content ? contentHead : objectReply;
        if (!sendAll(fd, reply.data(), reply.size())) return close(fd), void();
        if (content) {
            std::memset(buffer.data(), 'd', buffer.size());
            for (long sent = 0; sent < downloadBytes;) {
                const size_t piece =
                    size_t(std::min<long>(downloadBytes - sent, long(buffer.size())));
                if (!sendAll(fd, buffer.data(), piece)) return close(fd), void();
                sent += long(piece);
            }
        }
        if (!keep) {
            shutdown(fd, SHUT_WR);
            while (::recv(fd, buffer.data(), buffer.size(), 0) > 0) {
            }
            close(fd);
            return;
        }
    }
}

// The server runs in a process of its own with a thread per connection.
struct Server {
    pid_t pid = -1;
    int port = 0;
};

Server startServer(long downloadBytes) {
    Server server;
    const int fd = listenLoopback(server.port);
    if (fd < 0) return server;
    server.pid = fork();
    if (server.pid == 0) {
        for (;;) {
            const int client = accept(fd, nullptr, nullptr);
            if (client < 0) continue;
            std::thread(serveConnection, client, downloadBytes).detach();
        }
    }
    close(fd);
    return server;
}

// ------------------------------------------------------------- the runs

// What one measured run reports.
struct Result {
    double seconds = 0;    // of the measured part
    double perSecond = 0;  // requests per second, or MB/s
    double slowestMs = 0;
    long stalls = 0;   // requests of 30 ms or more
    long peakKiB = 0;  // the run's peak resident memory
    bool ok = false;
};

// Runs work in a child process, which reports through a pipe; the parent
// adds the child's peak memory.
Result inChild(const std::function<Result()>& work) {
    int fds[2];
    if (pipe(fds) != 0) return Result();
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const Result result = work();
        (void)!::write(fds[1], &result, sizeof result);
        _exit(0);
    }
    close(fds[1]);
    Result result;
    if (::read(fds[0], &result, sizeof result) != ssize_t(sizeof result)) result.ok = false;
    close(fds[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    result.peakKiB = usage.ru_maxrss;
    return result;
}

// An outside program; its standard output, and its peak memory and wall
// time (start to exit).
struct Program {
    std::string output;
    double seconds = 0;
    long peakKiB = 0;
    int status = -1;
};

Program runProgram(const std::vector<std::string>& argv) {
    Program program;
    int fds[2];
    if (pipe(fds) != 0) return program;
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        close(fds[0]);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(fds[1]);
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        program.output.append(buffer, size_t(n));
    close(fds[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    program.seconds = secondsSince(start);
    program.peakKiB = usage.ru_maxrss;
    program.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return program;
}

QD_API_object_In objectInput() {
    QD_API_object_In in;
    in.objectIdentifier = "0x00000002";
    return in;
}

// requests object operations on one client after one untimed call (the
// version negotiation).
Result objectRequests(int port, int proxyPort, bool keepAlive, long requests) {
    Result result;
    std::unique_ptr<QD_API_QDTP> api(
        proxyPort > 0 ? new QD_API_QDTP("127.0.0.1", port, "127.0.0.1", proxyPort)
                      : new QD_API_QDTP(QD_API_String("127.0.0.1"), port));
    api->setKeepAlive(keepAlive);
    const QD_API_object_In in = objectInput();
    if (api->object(in).error.error()) return result;
    const auto start = Clock::now();
    for (long i = 0; i < requests; ++i) {
        const auto one = Clock::now();
        if (api->object(in).error.error()) return result;
        const double ms = secondsSince(one) * 1000.0;
        result.slowestMs = std::max(result.slowestMs, ms);
        if (ms >= 30.0) ++result.stalls;
    }
    result.seconds = secondsSince(start);
    result.perSecond = double(requests) / result.seconds;
    result.ok = true;
    return result;
}

// requests kept-alive object requests by a build's own bench_qdtp
// (--one-keepalive), each run a process of its own: the time of requests + 1
// requests less that of one, so that the process's start and the version
// negotiation are left out, as the in-process rows leave them out.
Result processRequests(const std::string& program, int port, long requests) {
    Result result;
    const Program one = runProgram({program, "--one-keepalive", std::to_string(port), "1"});
    const Program all = runProgram(
        {program, "--one-keepalive", std::to_string(port), std::to_string(requests + 1)});
    result.seconds = all.seconds - one.seconds;
    if (one.status != 0 || all.status != 0 || result.seconds <= 0) return result;
    result.perSecond = double(requests) / result.seconds;
    result.stalls = -1;
    result.peakKiB = all.peakKiB;
    result.ok = true;
    return result;
}

std::string loadText() {
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) != 3) return "unknown";
    char text[64];
    std::snprintf(text, sizeof text, "%.2f %.2f %.2f", load[0], load[1], load[2]);
    return text;
}

std::string ownPath() {
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return std::string();
    return std::string(self, size_t(length));
}

Result abRequests(const std::string& bodyFile, int port, int proxyPort, bool keepAlive,
                  long requests) {
    std::vector<std::string> argv = {"ab", "-q",
                                     "-c", "1",
                                     "-n", std::to_string(requests),
                                     "-p", bodyFile,
                                     "-T", "application/octet-stream"};
    if (keepAlive) argv.push_back("-k");
    if (proxyPort > 0) {
        argv.push_back("-X");
        argv.push_back("127.0.0.1:" + std::to_string(proxyPort));
    }
    argv.push_back("http://127.0.0.1:" + std::to_string(port) + "/cgi-bin/QD_API_QDTP");
    const Program ab = runProgram(argv);
    Result result;
    const size_t rate = ab.output.find("Requests per second:");
    const size_t failed = ab.output.find("Failed requests:");
    if (ab.status != 0 || rate == std::string::npos || failed == std::string::npos ||
        std::atol(ab.output.c_str() + failed + 16) != 0)
        return result;
    result.perSecond = std::atof(ab.output.c_str() + rate + 20);
    const size_t longest = ab.output.find("(longest request)");
    if (longest != std::string::npos) {
        const size_t line = ab.output.rfind("100%", longest);
        result.slowestMs = std::atof(ab.output.c_str() + line + 4);
    }
    result.stalls = -1;  // ab does not tell
    result.peakKiB = ab.peakKiB;
    result.ok = true;
    return result;
}

// The upload of a document of the file's size with insert.
Result qdtpUpload(int port, const std::string& documentFile, long bytes) {
    Result result;
    QD_API_QDTP api(QD_API_String("127.0.0.1"), port);
    if (api.object(objectInput()).error.error()) return result;
    QD_API_insert_In in;
    in.content = QD_API_Content(QD_API_Content::File(), documentFile.c_str());
    const auto start = Clock::now();
    if (api.insert(in).error.error()) return result;
    result.seconds = secondsSince(start);
    result.slowestMs = result.seconds * 1000.0;
    result.stalls = -1;
    result.perSecond = double(bytes) / 1e6 / result.seconds;
    result.ok = true;
    return result;
}

// The download of the server's document with content, read in 64 KiB reads.
Result qdtpDownload(int port, long bytes) {
    Result result;
    QD_API_QDTP api(QD_API_String("127.0.0.1"), port);
    if (api.object(objectInput()).error.error()) return result;
    const auto start = Clock::now();
    QD_API_content_Out out = api.content(QD_API_content_In());
    if (out.error.error()) return result;
    std::vector<char> buffer(64 * 1024);
    long got = 0;
    for (int n; (n = out.content.read(buffer.data(), int(buffer.size()))) > 0;) got += n;
    result.seconds = secondsSince(start);
    result.slowestMs = result.seconds * 1000.0;
    result.stalls = -1;
    result.perSecond = double(bytes) / 1e6 / result.seconds;
    result.ok = got == bytes;
    return result;
}

Result curlTransfer(const std::string& bodyFile, int port, long bytes) {
    const Program curl = runProgram(
        {"curl", "-q", "-s", "-S", "-0", "-o", "/dev/null", "--data-binary", "@" + bodyFile, "-H",
         "Content-Type:", "http://127.0.0.1:" + std::to_string(port) + "/cgi-bin/QD_API_QDTP"});
    Result result;
    result.seconds = curl.seconds;
    result.slowestMs = result.seconds * 1000.0;
    result.stalls = -1;
    result.perSecond = double(bytes) / 1e6 / curl.seconds;
    result.peakKiB = curl.peakKiB;
    result.ok = curl.status == 0;
    return result;
}

// ----------------------------------------------------------- the tables

struct Row {
    std::string name;
    std::function<Result()> run;
    std::vector<Result> results;
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Runs every row once per repetition, in turn (every other repetition in
// the reverse order, so that no row always runs first or last after
// another), and prints best and median.
void table(const char* title, const char* unit, std::vector<Row>& rows, int reps) {
    for (int rep = 0; rep < reps; ++rep)
        for (size_t i = 0; i < rows.size(); ++i) {
            Row& row = rows[rep % 2 == 0 ? i : rows.size() - 1 - i];
            row.results.push_back(row.run());
        }
    std::printf("\n%s\n%-34s %12s %12s %12s %8s %10s\n", title, "",
                (std::string("best ") + unit).c_str(), (std::string("median ") + unit).c_str(),
                "slowest ms", "stalls", "peak KiB");
    for (const Row& row : rows) {
        std::vector<double> values;
        double slowest = 0;
        long stalls = 0, peak = 0;
        bool failed = false;
        for (const Result& r : row.results) {
            failed = failed || !r.ok;
            values.push_back(r.perSecond);
            slowest = std::max(slowest, r.slowestMs);
            stalls = r.stalls < 0 ? -1 : stalls + r.stalls;
            peak = std::max(peak, r.peakKiB);
        }
        if (failed) {
            std::printf("%-34s FAILED\n", row.name.c_str());
            continue;
        }
        const std::string stallText = stalls < 0 ? "-" : std::to_string(stalls);
        std::printf("%-34s %12.1f %12.1f %12.2f %8s %10ld\n", row.name.c_str(),
                    *std::max_element(values.begin(), values.end()), median(values), slowest,
                    stallText.c_str(), peak);
    }
    std::fflush(stdout);
}

double medianOf(const Row& row) {
    std::vector<double> values;
    for (const Result& r : row.results) values.push_back(r.perSecond);
    return median(values);
}

double bestOf(const Row& row) {
    double best = 0;
    for (const Result& r : row.results) best = std::max(best, r.perSecond);
    return best;
}

bool writeFile(const std::string& path, const std::string& prefix, long zeros) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    std::fwrite(prefix.data(), 1, prefix.size(), file);
    std::vector<char> block(1 << 20, 'u');
    for (long left = zeros; left > 0;) {
        const size_t piece = size_t(std::min<long>(left, long(block.size())));
        std::fwrite(block.data(), 1, piece, file);
        left -= long(piece);
    }
    return std::fclose(file) == 0;
}

// The system calls (strace -c) of a client making requests kept-alive object
// requests; -1 when strace cannot run here.
long countCalls(int port, long requests) {
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return -1;
    self[length] = '\0';
    char path[] = "/tmp/qdbench-strace-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return -1;
    close(fd);
    const Program strace = runProgram({"strace", "-c", "-o", path, self, "--one-keepalive",
                                       std::to_string(port), std::to_string(requests)});
    const long calls = strace.status == 0 ? straceTotalCalls(path) : -1;
    std::remove(path);
    return calls;
}

// The system calls of one kept-alive request, without those of starting
// and ending the client.
double callsPerRequest(int port, long requests) {
    const long once = countCalls(port, requests);
    const long twice = countCalls(port, 2 * requests);
    if (once < 0 || twice < 0) return -1;
    return double(twice - once) / double(requests);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--one-keepalive") {
        setenv("QD_IDLE_TIMEOUT", "60", 1);
        return objectRequests(std::atoi(argv[2]), 0, true, std::atol(argv[3])).ok ? 0 : 1;
    }
    if (argc == 2 && std::string(argv[1]) == "--serve") {
        // The benchmark's server alone, for --one-keepalive under valgrind:
        // its port on standard output, served until standard input ends.
        const Server server = startServer(1000 * 1000);
        if (server.pid <= 0) return 1;
        std::printf("%d\n", server.port);
        std::fflush(stdout);
        char buffer[256];
        while (::read(0, buffer, sizeof buffer) > 0) {
        }
        kill(server.pid, SIGTERM);
        waitpid(server.pid, nullptr, 0);
        return 0;
    }
    long requests = 2000;
    long megabytes = 100;
    int reps = 3;
    std::string other;
    bool keepAliveOnly = false;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--keepalive-only") keepAliveOnly = true;
        if (i + 1 >= argc) continue;
        if (option == "--requests") requests = std::atol(argv[i + 1]);
        if (option == "--mb") megabytes = std::atol(argv[i + 1]);
        if (option == "--reps") reps = std::atoi(argv[i + 1]);
        if (option == "--other") other = argv[i + 1];
    }
    if (keepAliveOnly) {
        // This build's and the other's kept-alive requests, each as a process
        // of its own, next to ab -k, in alternating rounds.
        signal(SIGPIPE, SIG_IGN);
        const Server server = startServer(1000 * 1000);
        if (server.pid <= 0) return 1;
        TempDir dir;
        const std::string objectBody = dir.file("object.body");
        writeFile(objectBody, message("OBJECT", kObjects), 0);
        const std::string self = ownPath();
        std::printf("bench_qdtp: %ld kept-alive object requests a run, %d rounds; load %s\n",
                    requests, reps, loadText().c_str());
        std::vector<Row> rows = {
            {"this build, keep-alive",
             [&] { return processRequests(self, server.port, requests); },
             {}},
            {"ab -c 1 -k",
             [&] { return abRequests(objectBody, server.port, 0, true, requests); },
             {}},
        };
        if (!other.empty())
            rows.push_back({"other build (" + other.substr(other.rfind('/') + 1) + "), keep-alive",
                            [&] { return processRequests(other, server.port, requests); },
                            {}});
        table("kept-alive object operations", "req/s", rows, reps);
        // The median of the rounds' ratios: each round's rows ran side by side.
        const auto ratio = [&rows](size_t a, size_t b) {
            std::vector<double> values;
            for (size_t i = 0; i < rows[a].results.size() && i < rows[b].results.size(); ++i)
                if (rows[b].results[i].perSecond > 0)
                    values.push_back(rows[a].results[i].perSecond / rows[b].results[i].perSecond);
            return median(values);
        };
        std::printf("this build / ab -k = %.2f (median of the rounds)\n", ratio(0, 1));
        if (rows.size() > 2) {
            std::printf("other build / ab -k = %.2f (median of the rounds)\n", ratio(2, 1));
            std::printf("this build / other build = %.2f (median of the rounds)\n", ratio(0, 2));
        }
        std::printf("load after: %s\n", loadText().c_str());
        kill(server.pid, SIGTERM);
        waitpid(server.pid, nullptr, 0);
        return 0;
    }
    signal(SIGPIPE, SIG_IGN);
    setenv("QD_IDLE_TIMEOUT", "60", 1);
    const long bytes = megabytes * 1000 * 1000;

    const Server server = startServer(bytes);
    if (server.pid <= 0) {
        std::fprintf(stderr, "bench_qdtp: no server\n");
        return 1;
    }
    TempDir dir;
    HttpProxy squid(HttpProxy::SQUID);
    const std::string objectBody = dir.file("object.body");
    const std::string insertHead = message("INSERT",
                                           "QD_API_QDTP_TYPE=Object\n\n"
                                           "QD_API_QDTP_TYPE=Object\n\n"
                                           "QD_API_QDTP_TYPE=StringArray\n\n"
                                           "QD_API_QDTP_TYPE=Integer\n0\n\n");
    writeFile(objectBody, message("OBJECT", kObjects), 0);
    writeFile(dir.file("document"), "", bytes);
    writeFile(dir.file("upload.body"), insertHead, bytes);
    writeFile(dir.file("content.body"),
              message("CONTENT",
                      "QD_API_QDTP_TYPE=String\n\nQD_API_QDTP_TYPE=Object\n\n"
                      "QD_API_QDTP_TYPE=Integer\n1\n\n"),
              0);
    std::printf("bench_qdtp: %ld object requests a run, %ld MB documents, %d repetitions%s\n",
                requests, megabytes, reps, squid.ok() ? "" : " (squid did not start)");

    const int port = server.port;
    const int proxy = squid.ok() ? squid.port() : 0;
    std::vector<Row> rates = {
        {"qdtp object, new connection each",
         [&] { return inChild([&] { return objectRequests(port, 0, false, requests); }); },
         {}},
        {"ab -c 1", [&] { return abRequests(objectBody, port, 0, false, requests); }, {}},
        {"qdtp object, keep-alive",
         [&] { return inChild([&] { return objectRequests(port, 0, true, requests); }); },
         {}},
        {"ab -c 1 -k", [&] { return abRequests(objectBody, port, 0, true, requests); }, {}},
    };
    if (proxy > 0) {
        rates.push_back(
            {"qdtp object, keep-alive via squid",
             [&] { return inChild([&] { return objectRequests(port, proxy, true, requests); }); },
             {}});
        rates.push_back({"ab -c 1 -k via squid",
                         [&] { return abRequests(objectBody, port, proxy, true, requests); },
                         {}});
    }
    table("object operations", "req/s", rates, reps);
    std::printf("keep-alive: qdtp / ab -k = %.2f (best), %.2f (median)\n",
                bestOf(rates[2]) / bestOf(rates[3]), medianOf(rates[2]) / medianOf(rates[3]));
    const double calls = callsPerRequest(port, requests);
    if (calls >= 0) std::printf("system calls per kept-alive request: %.2f\n", calls);

    const std::string document = dir.file("document");
    std::vector<Row> transfers = {
        {"qdtp insert (upload)",
         [&] { return inChild([&] { return qdtpUpload(port, document, bytes); }); },
         {}},
        {"curl --data-binary",
         [&] { return curlTransfer(dir.file("upload.body"), port, bytes); },
         {}},
        {"qdtp content (download)",
         [&] { return inChild([&] { return qdtpDownload(port, bytes); }); },
         {}},
        {"curl -o /dev/null",
         [&] { return curlTransfer(dir.file("content.body"), port, bytes); },
         {}},
    };
    table((std::to_string(megabytes) + " MB documents").c_str(), "MB/s", transfers, reps);
    std::printf("upload: qdtp / curl = %.2f, download: qdtp / curl = %.2f\n",
                bestOf(transfers[0]) / bestOf(transfers[1]),
                bestOf(transfers[2]) / bestOf(transfers[3]));

    // Flat memory: the peak of a 1 MB transfer against the large one's.
    const std::string small = dir.file("small");
    writeFile(small, "", 1000 * 1000);
    const Result smallUp = inChild([&] { return qdtpUpload(port, small, 1000 * 1000); });
    std::printf("peak memory of a 1 MB upload: %ld KiB (the large one: see above)\n",
                smallUp.peakKiB);

    kill(server.pid, SIGTERM);
    waitpid(server.pid, nullptr, 0);
    return 0;
}
