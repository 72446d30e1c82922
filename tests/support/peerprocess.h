#ifndef QD_TESTS_SUPPORT_PEERPROCESS_H
#define QD_TESTS_SUPPORT_PEERPROCESS_H

// The other end of a test: a program run as a peer (a Python helper, curl,
// the loopback test server ...). Its standard input is a pipe held until
// closeInput() or the end (helpers end when it closes), its standard output
// is read line by line with a time limit, and it is ended and reaped when the
// object goes, so no test can hang on a peer or leave one behind.
//
// Also: the loopback test server of tests/server as a PeerProcess, and
// time-limited loopback sockets. Every address is 127.0.0.1.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

// How long a test waits for a peer's line, event or end, or for a socket to
// move, before it calls the peer wedged. It only catches hangs: a passing
// test never waits it out, so it is long enough for a machine many times
// slower than a quiet one (busy with twice as many processes as it has
// cores, under the sanitizers), and shorter than ctest's time limits, so a
// wedged test still reports what it waited for.
constexpr int kPeerWaitMs = 120000;

class PeerProcess {
  public:
    PeerProcess() = default;
    explicit PeerProcess(const std::vector<std::string>& argv) { start(argv); }
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;
    ~PeerProcess() { stop(); }

    // The Python interpreter with these arguments; the system one starts
    // fastest, any python3 on PATH does.
    static std::vector<std::string> python(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3"
                                                                               : "python3"};
        argv.insert(argv.end(), args.begin(), args.end());
        return argv;
    }

    // Starts argv[0] (looked up in PATH); false when it could not be.
    bool start(const std::vector<std::string>& argv) {
        stop();
        int input[2], output[2];
        if (pipe2(input, O_CLOEXEC) != 0) return false;
        if (pipe2(output, O_CLOEXEC) != 0) {
            close(input[0]), close(input[1]);
            return false;
        }
        std::vector<char*> args;
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            dup2(input[0], 0);  // dup2 clears close-on-exec on 0 and 1
            dup2(output[1], 1);
            execvp(args[0], args.data());
            _exit(127);
        }
        close(input[0]);
        close(output[1]);
        if (pid_ < 0) {
            close(input[1]), close(output[0]);
            return false;
        }
        toPeer_ = input[1];
        fromPeer_ = output[0];
        return true;
    }

    bool running() const { return pid_ > 0; }

    // The next line of the peer's output without its line end, or "" when
    // none came within the time limit or the output ended.
    std::string readLine(int timeoutMs = kPeerWaitMs) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const size_t newline = pending_.find('\n');
            if (newline != std::string::npos) {
                std::string line = pending_.substr(0, newline);
                pending_.erase(0, newline + 1);
                return line;
            }
            if (!readMore_(deadline)) return std::string();
        }
    }

    // Everything the peer writes until it closes its output (or the time
    // limit passes).
    std::string readRest(int timeoutMs = kPeerWaitMs) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (readMore_(deadline)) {
        }
        std::string rest;
        rest.swap(pending_);
        return rest;
    }

    // The first line read as a port number (helpers that listen print it
    // first); 0 when none came.
    int readPort(int timeoutMs = kPeerWaitMs) { return std::atoi(readLine(timeoutMs).c_str()); }

    // Writes text to the peer's standard input; false when not all of it
    // could be written.
    bool write(const std::string& text) {
        for (size_t done = 0; done < text.size();) {
            if (toPeer_ < 0) return false;
            const ssize_t n = ::write(toPeer_, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }

    // Sends the peer a signal (SIGINT, say); false when it is not running.
    bool sendSignal(int number) { return pid_ > 0 && kill(pid_, number) == 0; }

    void closeInput() {
        if (toPeer_ >= 0) close(toPeer_);
        toPeer_ = -1;
    }

    // Waits for the peer to end by itself: its exit status, or -1 when it
    // died of a signal or had to be killed after the time limit.
    int wait(int timeoutMs = kPeerWaitMs) {
        if (pid_ <= 0) return -1;
        int status = 0;
        if (!reap_(status, timeoutMs)) {
            stop();
            return -1;
        }
        closeOutput_();
        closeInput();
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Ends the peer: closes its input (a helper's cue to end), then
    // SIGTERM and, when that is not enough, SIGKILL.
    void stop() {
        closeInput();
        if (pid_ > 0) {
            int status = 0;
            kill(pid_, SIGTERM);
            if (!reap_(status, 5000)) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                pid_ = -1;
            }
        }
        closeOutput_();
        pending_.clear();
    }

  private:
    using Clock = std::chrono::steady_clock;

    bool readMore_(Clock::time_point deadline) {
        for (;;) {
            if (fromPeer_ < 0) return false;
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())
                    .count();
            if (left <= 0) return false;
            pollfd p{fromPeer_, POLLIN, 0};
            const int ready = poll(&p, 1, static_cast<int>(left));
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) return false;
            char buffer[4096];
            const ssize_t got = read(fromPeer_, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return false;
            pending_.append(buffer, static_cast<size_t>(got));
            return true;
        }
    }

    // Reaps the peer within the time limit; false while it still runs.
    bool reap_(int& status, int timeoutMs) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const pid_t done = waitpid(pid_, &status, WNOHANG);
            if (done == pid_ || (done < 0 && errno != EINTR)) {
                pid_ = -1;
                return true;
            }
            if (Clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    void closeOutput_() {
        if (fromPeer_ >= 0) close(fromPeer_);
        fromPeer_ = -1;
    }

    pid_t pid_ = -1;
    int toPeer_ = -1;
    int fromPeer_ = -1;
    std::string pending_;
};

// The loopback test server (tests/server/testserver.py) for one test, with
// its log of events. It ends with the test.
class TestServer {
  public:
    // protocolAndOptions: the protocol module and its options, e.g.
    // {"rpc", "--mode", "F", "--fault", "truncate=5"}.
    explicit TestServer(const std::vector<std::string>& protocolAndOptions) {
        char name[] = "/tmp/qdserver-log-XXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0) return;
        close(fd);
        logPath_ = name;
        std::vector<std::string> args = {QD_SOURCE_DIR "/tests/server/testserver.py", "--lifetime",
                                         "120", "--log", logPath_};
        args.insert(args.end(), protocolAndOptions.begin(), protocolAndOptions.end());
        if (process_.start(PeerProcess::python(args))) port_ = process_.readPort();
    }
    ~TestServer() {
        process_.stop();
        if (!logPath_.empty()) std::remove(logPath_.c_str());
    }
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    int port() const { return port_; }
    bool ok() const { return port_ > 0; }

    // Lets the thread that --hold stopped go on.
    bool release() { return process_.write("go\n"); }
    // Ends the faults counted over the whole server (gone-after,
    // silent-after), so that the test can read the store back; the log's
    // `healed` entry says when.
    bool heal() {
        if (!process_.write("heal\n")) return false;
        ++healed_;
        return events("healed", healed_).size() >= healed_;
    }
    // Loses the server from now on, until heal(): a native request read
    // later (a held one too) is dropped with its connection before it is
    // carried out, and a new connection is closed at accept; true once the
    // server has it (its `lost` entry).
    bool lose() {
        if (!process_.write("lose\n")) return false;
        ++lost_;
        return events("lost", lost_).size() >= lost_;
    }
    // Puts a new hold (EVENT:N[:TEXT], as --hold takes it) in the place of
    // the last, counted from now on; true once the server has it.
    bool hold(const std::string& spec) {
        if (!process_.write("hold " + spec + "\n")) return false;
        ++armed_;
        return events("armed", armed_).size() >= armed_;
    }

    // The log lines of this event, waiting until at least `count` of them
    // are there (or the time limit passes). With count 0 it only reads: use
    // that after a barrier event, never to wait for something not to happen.
    std::vector<std::string> events(const std::string& event, size_t count = 1,
                                    int timeoutMs = kPeerWaitMs) const {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            std::vector<std::string> found;
            std::ifstream in(logPath_);
            std::string line;
            while (std::getline(in, line))
                if (line.find("\"event\": \"" + event + "\"") != std::string::npos)
                    found.push_back(line);
            if (found.size() >= count || std::chrono::steady_clock::now() > deadline) return found;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    // Every line of the log, in order (read only: use after a barrier).
    std::vector<std::string> lines() const {
        std::vector<std::string> all;
        std::ifstream in(logPath_);
        for (std::string line; std::getline(in, line);) all.push_back(line);
        return all;
    }

    // The value of a field in one log line (a text without its quotes).
    static std::string field(const std::string& line, const std::string& name) {
        const std::string key = "\"" + name + "\": ";
        size_t at = line.find(key);
        if (at == std::string::npos) return "";
        at += key.size();
        if (line[at] == '"') {
            const size_t end = line.find('"', at + 1);
            return line.substr(at + 1, end - at - 1);
        }
        const size_t end = line.find_first_of(",}", at);
        return line.substr(at, end - at);
    }

    // Bytes as the log writes them: lower-case hex.
    static std::string hex(const std::string& bytes) {
        static const char digits[] = "0123456789abcdef";
        std::string out;
        for (unsigned char c : bytes) {
            out += digits[c >> 4];
            out += digits[c & 15];
        }
        return out;
    }

  private:
    PeerProcess process_;
    std::string logPath_;
    size_t armed_ = 0;   // holds put in place by hold()
    size_t healed_ = 0;  // heal() lines sent
    size_t lost_ = 0;    // lose() lines sent
    int port_ = 0;
};

// A TCP connection to 127.0.0.1 with receive and send time limits; -1 on
// failure.
inline int connectLoopback(int port, int timeoutSeconds = kPeerWaitMs / 1000) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    timeval limit{timeoutSeconds, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// A listening socket on 127.0.0.1 and a free port chosen by the system.
inline int listenLoopback(int& port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd, 4) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(fd);
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

// Accepts one connection within the time limit (with receive and send time
// limits on it); -1 when none came.
inline int acceptWithin(int listenFd, int timeoutMs = kPeerWaitMs) {
    pollfd p{listenFd, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return -1;
    const int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return -1;
    timeval limit{kPeerWaitMs / 1000, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    return fd;
}

// A listener on 127.0.0.1 that never accepts, its queue filled: a further
// connect hears nothing back, so it can only time out. port() is 0 when the
// queue could not be filled.
class FullListenQueue {
  public:
    FullListenQueue() {
        int port = 0;
        listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listenFd_ < 0 || !bindLoopback_(listenFd_, port) || listen(listenFd_, 0) != 0) return;
        // The queue holds one connection more than the backlog; the first
        // connect that goes unanswered for a second shows it full.
        for (int i = 0; i < 8; ++i) {
            const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (fd < 0) return;
            fillers_.push_back(fd);
            sockaddr_in address = loopback_(port);
            if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 &&
                errno != EINPROGRESS)
                return;
            pollfd p{fd, POLLOUT, 0};
            if (poll(&p, 1, 1000) == 0) {
                // Its retries would take a room made later (makeRoom).
                close(fd);
                fillers_.pop_back();
                port_ = port;
                return;
            }
        }
    }
    ~FullListenQueue() {
        for (int fd : fillers_) close(fd);
        if (listenFd_ >= 0) close(listenFd_);
    }
    FullListenQueue(const FullListenQueue&) = delete;
    FullListenQueue& operator=(const FullListenQueue&) = delete;

    int port() const { return port_; }

    // Takes the queued connections: a connect waiting now is taken at its
    // SYN's next retry (about a second after its first) and then left in
    // the queue, as by a peer slow to accept and then silent.
    void makeRoom() {
        pollfd queued{listenFd_, POLLIN, 0};
        while (poll(&queued, 1, 0) == 1) {
            const int taken = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (taken < 0) break;
            close(taken);
        }
    }

  private:
    static sockaddr_in loopback_(int port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return address;
    }
    static bool bindLoopback_(int fd, int& port) {
        sockaddr_in address = loopback_(0);
        socklen_t length = sizeof address;
        if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return false;
        port = ntohs(address.sin_port);
        return true;
    }

    int listenFd_ = -1;
    int port_ = 0;
    std::vector<int> fillers_;
};

#endif
