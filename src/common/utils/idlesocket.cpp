#include "common/utils/idlesocket.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <climits>

#include "common/utils/idletimeout.h"

IdleLimitSocket::IdleLimitSocket(const char* host, int port, unsigned long timeout) {
    connectWithin(host, port, timeout);
}

bool IdleLimitSocket::connectWithin(const char* host, int port, unsigned long timeout) {
    appliedLimit_ = 0;
    return connect(host, port,
                   timeout > 0 ? timeout : static_cast<unsigned long>(idleTimeoutSeconds()));
}

bool IdleLimitSocket::close() {
    appliedLimit_ = 0;
    return INETSocket::close();
}

bool IdleLimitSocket::applyLimit_() {
    const int seconds = idleTimeoutSeconds();
    if (seconds == appliedLimit_) return true;
    const timeval limit{seconds, 0};
    if (::setsockopt(fd(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) < 0 ||
        ::setsockopt(fd(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) < 0) {
        saveErrno_();
        appliedLimit_ = 0;
        return false;
    }
    appliedLimit_ = seconds;
    return true;
}

bool IdleLimitSocket::wait_(short event) {
    const int seconds = idleTimeoutSeconds();
    const int limitMs = seconds > INT_MAX / 1000 ? INT_MAX : seconds * 1000;
    for (;;) {
        pollfd p{fd(), event, 0};
        const int ready = ::poll(&p, 1, limitMs);
        if (ready > 0) return true;
        if (ready == 0) {
            setError(ETIMEDOUT);
            return false;
        }
        if (errno != EINTR) {
            saveErrno_();
            return false;
        }
    }
}

// Blocking descriptor: the call itself is the wait, bounded by the socket's
// time-outs, so a ready peer costs one system call and a would-block result
// means the limit passed. Non-blocking descriptor: the call is tried first
// and poll() waits only when it would block.
template <class Call>
ssize_t IdleLimitSocket::transfer_(short event, Call call) {
    const bool blocking = isBlocking();
    if (blocking && !applyLimit_()) return -1;
    for (;;) {
        const ssize_t n = call(blocking ? 0 : MSG_DONTWAIT);
        if (n >= 0) return n;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            saveErrno_();
            return -1;
        }
        if (blocking) {
            setError(ETIMEDOUT);
            return -1;
        }
        if (!wait_(event)) return -1;
    }
}

int IdleLimitSocket::read(char* buffer, int size) {
    return int(
        transfer_(POLLIN, [&](int flags) { return ::recv(fd(), buffer, size_t(size), flags); }));
}

int IdleLimitSocket::readv(const iovec* buffers, int count) {
    if (count <= 0) return 0;
    return read(static_cast<char*>(buffers[0].iov_base), int(buffers[0].iov_len));
}

int IdleLimitSocket::write(const char* data, int length) {
    written_ = 0;
    while (written_ < length) {
        // A blocking send may return part of the bytes when the limit passes
        // after some went out: the peer is taking them, so the loop goes on.
        const ssize_t n = transfer_(POLLOUT, [&](int flags) {
            return ::send(fd(), data + written_, size_t(length - written_), MSG_NOSIGNAL | flags);
        });
        if (n < 0) return -1;
        written_ += int(n);
    }
    return written_;
}

bool IdleLimitSocket::idleAndOpen() {
    char byte;
    for (;;) {
        const ssize_t n = ::recv(fd(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        if (n >= 0) return false;
        if (errno != EINTR) return errno == EAGAIN || errno == EWOULDBLOCK;
    }
}
