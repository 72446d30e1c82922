#ifndef QD_TESTS_COMMON_UTILS_SOCKETPEER_H
#define QD_TESTS_COMMON_UTILS_SOCKETPEER_H

// Runs tests/common/utils/socketpeer.py as the other end of a socket test.
// Every wait is bounded; the destructor ends the peer.

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

class SocketPeer {
  public:
    explicit SocketPeer(const std::vector<std::string>& args) {
        int in[2], out[2];
        if (::pipe(in) < 0 || ::pipe(out) < 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::close(in[0]), ::close(in[1]), ::close(out[0]), ::close(out[1]);
            std::vector<std::string> all{"python3", "-S",
                                         QD_SOURCE_DIR "/tests/common/utils/socketpeer.py"};
            all.insert(all.end(), args.begin(), args.end());
            std::vector<char*> argv;
            for (auto& a : all) argv.push_back(&a[0]);
            argv.push_back(nullptr);
            ::execvp("python3", argv.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        toPeer_ = in[1];
        fromPeer_ = out[0];
    }

    ~SocketPeer() {
        closeInput();
        if (fromPeer_ >= 0) ::close(fromPeer_);
        if (pid_ > 0) {
            for (int i = 0; i < 50; ++i) {  // up to 5 seconds for a clean exit
                if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return;
                ::usleep(100000);
            }
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    SocketPeer(const SocketPeer&) = delete;
    SocketPeer& operator=(const SocketPeer&) = delete;

    // One line of the peer's output without its line end; empty after
    // 30 seconds without a complete line (a loaded machine starts Python slowly).
    std::string line() {
        std::string text;
        char c;
        while (readByte(c) && c != '\n') text += c;
        return text;
    }

    int port() { return std::stoi("0" + line()); }

    // Everything the peer writes until it exits (bounded by 30 seconds a byte).
    std::string rest() {
        std::string text;
        char c;
        while (readByte(c)) text += c;
        return text;
    }

    void closeInput() {
        if (toPeer_ >= 0) ::close(toPeer_);
        toPeer_ = -1;
    }

  private:
    bool readByte(char& c) {
        pollfd p{fromPeer_, POLLIN, 0};
        int ready;
        do {
            ready = ::poll(&p, 1, 30000);
        } while (ready < 0 && errno == EINTR);
        if (ready <= 0) return false;
        ssize_t n;
        do {
            n = ::read(fromPeer_, &c, 1);
        } while (n < 0 && errno == EINTR);
        return n == 1;
    }

    pid_t pid_ = -1;
    int toPeer_ = -1;
    int fromPeer_ = -1;
};

#endif
