#include "common/utils/idlesocket.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <climits>

#include "common/utils/idletimeout.h"
#include "common/utils/stoprequest.h"

IdleLimitSocket::IdleLimitSocket(const char* host, int port, unsigned long timeout) {
    connectWithin(host, port, timeout);
}

bool IdleLimitSocket::connectWithin(const char* host, int port, unsigned long timeout) {
    return connect(host, port,
                   timeout > 0 ? timeout : static_cast<unsigned long>(idleTimeoutSeconds()));
}

bool IdleLimitSocket::wait_(short event) {
    const int seconds = idleTimeoutSeconds();
    pollfd p{fd(), event, 0};
    const int ready = pollUnlessStopped(&p, 1, seconds > INT_MAX / 1000 ? INT_MAX : seconds * 1000);
    if (ready > 0) return true;
    if (ready == 0)
        setError(ETIMEDOUT);
    else
        saveErrno_();
    return false;
}

// Whatever the descriptor's mode, the call is tried without waiting first,
// so a ready peer costs one system call, and poll() waits only when it would
// block.
template <class Call>
ssize_t IdleLimitSocket::transfer_(short event, Call call) {
    for (;;) {
        if (stopNow()) {
            setError(ECANCELED);
            return -1;
        }
        const ssize_t n = call(MSG_DONTWAIT);
        if (n >= 0) return n;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            saveErrno_();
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
        // A send may take part of the bytes: the peer is taking them, so the
        // loop goes on.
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
