/*
 * Lets a test drive one end of a TCP connection through the event loop. Registering a reader or
 * writer links the descriptor with the loop for that direction; when the loop reports it ready,
 * the channel passes the call to the registered user, who then calls read() or write(). The
 * Dispatcher is looked up at each change, so one must be installed before the first registration.
 * The channel owns its descriptor and closes it at the end.
 */
#ifndef QD_TESTS_COMMON_DISPATCH_RAWCHANNEL_H
#define QD_TESTS_COMMON_DISPATCH_RAWCHANNEL_H

// Test helpers: a TCP connection to 127.0.0.1 and a minimal transparent IO
// channel over a plain descriptor, linked with the process-wide loop like
// the socket channel is (non-blocking while someone is registered).

#include "common/Dispatch/dispatcher.h"
#include "common/Dispatch/iohandler.h"
#include "common/Dispatch/tio.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

inline int connectLoopback(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

class RawChannel : public TransparentIO, public IOHandler {
public:
    explicit RawChannel(int fd) : fd_(fd) {}
    ~RawChannel() override {
        if (fd_ >= 0) close(fd_);
    }
    void registerInput(TransparentIOUser* reader) override {
        if (reader == reader_) return;
        reader_ = reader;
        if (reader)
            Dispatcher::instance()->link(fd_, DISPATCH_READ, this);
        else
            Dispatcher::instance()->unlink(fd_, DISPATCH_READ);
        setMode_();
    }
    void registerOutput(TransparentIOUser* writer) override {
        if (writer == writer_) return;
        writer_ = writer;
        if (writer)
            Dispatcher::instance()->link(fd_, DISPATCH_WRITE, this);
        else
            Dispatcher::instance()->unlink(fd_, DISPATCH_WRITE);
        setMode_();
    }
    // Returns 0 at the end of the stream and -1 on an error, which includes a non-blocking
    // descriptor that has nothing to read yet; an interrupted call is repeated.
    int read(void* buffer, int size) override {
        ssize_t n;
        do n = ::read(fd_, buffer, size_t(size));
        while (n < 0 && errno == EINTR);
        return int(n);
    }
    int write(const void* data, int length) override {
        int done = 0;
        while (done < length) {
            ssize_t n = ::write(fd_, static_cast<const char*>(data) + done, size_t(length - done));
            if (n < 0 && errno == EINTR) continue;
            // Bytes already sent win over the error: if 6 of 10 went out before the descriptor
            // would block, the result is 6, and the caller must offer the other 4 again.
            if (n <= 0) return done ? done : -1;
            done += int(n);
        }
        return done;
    }
    void egoist(bool) override {}
    bool doTheHack(int action, void* argument) override {
        if (action == HACK_SET_READY)
            Dispatcher::instance()->setReady(fd_, *static_cast<int*>(argument));
        return true;
    }
    int inputReady(int) override {
        reader_->inputReady(this);
        return 0;
    }
    int outputReady(int) override {
        writer_->outputReady(this);
        return 0;
    }
    int fd() const { return fd_; }

private:
    // One registered user is enough for non-blocking mode: when the reader leaves while a writer
    // stays, O_NONBLOCK stays set.
    void setMode_() {
        int flags = fcntl(fd_, F_GETFL);
        fcntl(fd_, F_SETFL, (reader_ || writer_) ? flags | O_NONBLOCK : flags & ~O_NONBLOCK);
    }
    int fd_;
};

#endif
