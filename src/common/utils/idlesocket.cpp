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

IdleLimitSocket::IdleLimitSocket(const ConnectReport& resolved, unsigned long timeout) {
    connectWithin(resolved, timeout);
}

bool IdleLimitSocket::connectWithin(const char* host, int port, unsigned long timeout) {
    return connectWithin(resolveHost(host, port), timeout);
}

bool IdleLimitSocket::connectWithin(const ConnectReport& resolved, unsigned long timeout) {
    return connect(resolved,
                   timeout > 0 ? timeout : static_cast<unsigned long>(openingLimitSeconds()));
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

// Whatever the descriptor's mode, the call itself never waits: poll() does,
// for the peer and the stop. With waitFirst it waits before the first call.
template <class Call>
ssize_t IdleLimitSocket::transfer_(short event, bool waitFirst, Call call) {
    for (bool wait = waitFirst;; wait = true) {
        if (wait) {
            if (!wait_(event)) return -1;
        } else if (stopNow()) {
            setError(ECANCELED);
            return -1;
        }
        ssize_t n;
        do {
            n = call(MSG_DONTWAIT);
        } while (n < 0 && errno == EINTR);
        if (n >= 0) return n;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            saveErrno_();
            return -1;
        }
    }
}

// On a blocking descriptor the read is the one blocking recv, with the
// inactivity limit as the socket's receive time-out and cut short by a stop
// now: a reply costs that one call. On a non-blocking one it waits first
// in poll(), as the answer is seldom there yet when a read begins.
int IdleLimitSocket::read(char* buffer, int size) {
    if (isBlocking() || keepsDescriptorBlocking()) {
        const int seconds = idleTimeoutSeconds();
        const ssize_t n =
            receive_(buffer, size_t(size), seconds > INT_MAX / 1000 ? INT_MAX : seconds * 1000);
        if (n >= 0) return int(n);
        setError(errno == EAGAIN || errno == EWOULDBLOCK ? ETIMEDOUT : errno);
        return -1;
    }
    return int(transfer_(POLLIN, true,
                         [&](int flags) { return ::recv(fd(), buffer, size_t(size), flags); }));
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
        // A send buffer mostly has room: the send comes first.
        const ssize_t n = transfer_(POLLOUT, false, [&](int flags) {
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
