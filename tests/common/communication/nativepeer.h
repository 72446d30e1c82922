#ifndef QD_TESTS_COMMON_COMMUNICATION_NATIVEPEER_H
#define QD_TESTS_COMMON_COMMUNICATION_NATIVEPEER_H

// An in-process native-protocol peer for byte fixtures: it listens on
// 127.0.0.1, negotiates the RPC stream, answers READY with a given word and
// body, and for every COMMAND without reply (flag 0) that the client sends
// it writes the next queued fixture bytes. Frames are built from the wire
// description (WireFrame), not with the client's encoder.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

// When the two sides announce different byte orders, each writes integers
// in the other's order: the peer reads the client's requests in its own
// order (bigEndian) and writes its replies little-endian.
struct WireMode {
    bool binary;
    bool bigEndian;  // the peer's byte order (binary mode)
};

// One frame: length field, request number, type, body.
class WireFrame {
  public:
    explicit WireFrame(WireMode mode) : mode_(mode) {}
    WireFrame& u32(uint32_t v) {
        if (!mode_.binary) {
            body_ += std::to_string(v) + " ";
            return *this;
        }
        for (int i = 0; i < 4; ++i) {
            const int shift = mode_.bigEndian ? 8 * (3 - i) : 8 * i;
            body_ += char((v >> shift) & 0xff);
        }
        return *this;
    }
    WireFrame& i32(int32_t v) {
        if (!mode_.binary) {
            body_ += std::to_string(v) + " ";
            return *this;
        }
        return u32(uint32_t(v));
    }
    WireFrame& text(const std::string& s) {  // a number or float in its text form
        body_ += s + " ";
        return *this;
    }
    WireFrame& str(const std::string& s) {
        body_ += s;
        body_ += '\0';
        return *this;
    }
    WireFrame& raw(const std::string& s) {
        body_ += s;
        return *this;
    }
    // The whole frame for a request number and type.
    std::string frame(uint32_t number, uint32_t type) const {
        WireFrame head(mode_);
        head.u32(number).u32(type);
        const std::string rest = head.body_ + body_;
        const uint32_t total = uint32_t((mode_.binary ? 4 : 11) + rest.size());
        if (mode_.binary) {
            WireFrame length(mode_);
            length.u32(total);
            return length.body_ + rest;
        }
        char field[16];
        std::snprintf(field, sizeof field, "%10u ", total);
        return field + rest;
    }
    const std::string& body() const { return body_; }

  private:
    WireMode mode_;
    std::string body_;
};

class NativePeer {
  public:
    NativePeer(WireMode mode, uint32_t readyWord, const std::string& readyBody = "")
        : mode_(mode), readyWord_(readyWord), readyBody_(readyBody) {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(listener_, 1);
        socklen_t size = sizeof address;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve_(); });
    }
    ~NativePeer() {
        stop_ = true;
        thread_.join();
        if (connection_ >= 0) close(connection_);
        close(listener_);
    }
    NativePeer(const NativePeer&) = delete;
    NativePeer& operator=(const NativePeer&) = delete;

    int port() const { return port_; }
    // Bytes to send at the next trigger (one or more frames, or any bytes).
    void queue(const std::string& bytes) {
        std::lock_guard<std::mutex> lock(mutex_);
        fixtures_.push_back(bytes);
    }
    int requests() const { return requests_; }

    // Replies travel in the reader's byte order: this host's (little-endian
    // on the machines the tests run on), whatever the peer announced.
    WireMode replyMode_() const { return WireMode{mode_.binary, false}; }

  private:
    // Waits up to ten seconds for input; false on time-out or stop.
    bool readable_(int fd) {
        for (int waited = 0; waited < 10000 && !stop_; waited += 50) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 50) > 0) return true;
        }
        return false;
    }
    bool readExactly_(std::string& out, size_t n) {
        while (out.size() < n) {
            if (!readable_(connection_)) return false;
            char block[4096];
            const ssize_t got = recv(connection_, block, std::min(sizeof block, n - out.size()), 0);
            if (got <= 0) return false;
            out.append(block, size_t(got));
        }
        return true;
    }
    uint32_t word_(const std::string& bytes, size_t at) const {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            const unsigned char c = static_cast<unsigned char>(bytes[at + size_t(i)]);
            v |= uint32_t(c) << (mode_.bigEndian ? 8 * (3 - i) : 8 * i);
        }
        return v;
    }
    void send_(const std::string& bytes) {
        size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n =
                ::send(connection_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return;
            sent += size_t(n);
        }
    }
    void serve_() {
        if (!readable_(listener_)) return;
        connection_ = accept(listener_, nullptr, nullptr);
        int one = 1;
        setsockopt(connection_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        send_(mode_.binary ? "T" : "F");
        std::string letter;
        if (!readExactly_(letter, 1)) return;
        const bool binary = mode_.binary && letter == "T";
        if (binary) {
            send_(mode_.bigEndian ? "B" : "l");
            letter.clear();
            if (!readExactly_(letter, 1)) return;
        }
        mode_.binary = binary;
        for (;;) {
            std::string head;
            const size_t width = binary ? 4 : 11;
            if (!readExactly_(head, width)) return;
            const uint32_t length = binary ? word_(head, 0) : uint32_t(std::stoul(head));
            std::string rest;
            if (length < width || !readExactly_(rest, length - width)) return;
            ++requests_;
            // The request number comes first; the peer answers by type only.
            uint32_t type, flag = 1;
            if (binary) {
                type = word_(rest, 4);
                if (rest.size() >= 12) flag = word_(rest, 8);
            } else {
                unsigned long t = 0, f = 1;
                std::sscanf(rest.c_str(), "%*u %lu %lu", &t, &f);
                type = uint32_t(t);
                flag = uint32_t(f);
            }
            if (type == 25) {
                WireFrame ready(replyMode_());
                ready.raw(readyBody_);
                send_(ready.frame(readyWord_, 25));
            } else if (type == 26 && flag == 0) {
                std::string bytes;
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    if (fixtures_.empty()) continue;
                    bytes = fixtures_.front();
                    fixtures_.pop_front();
                }
                send_(bytes);
            }
        }
    }

    WireMode mode_;
    uint32_t readyWord_;
    std::string readyBody_;
    int listener_ = -1;
    int connection_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::deque<std::string> fixtures_;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
};

#endif
