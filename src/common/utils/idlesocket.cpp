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
    return connect(host, port,
                   timeout > 0 ? timeout : static_cast<unsigned long>(idleTimeoutSeconds()));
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

int IdleLimitSocket::read(char* buffer, int size) {
    for (;;) {
        if (!wait_(POLLIN)) return -1;
        const ssize_t n = ::recv(fd(), buffer, size_t(size), MSG_DONTWAIT);
        if (n >= 0) return int(n);
        if (errno != EINTR && errno != EAGAIN) {
            saveErrno_();
            return -1;
        }
    }
}

int IdleLimitSocket::readv(const iovec* buffers, int count) {
    if (count <= 0) return 0;
    return read(static_cast<char*>(buffers[0].iov_base), int(buffers[0].iov_len));
}

int IdleLimitSocket::write(const char* data, int length) {
    written_ = 0;
    while (written_ < length) {
        if (!wait_(POLLOUT)) return -1;
        const ssize_t n =
            ::send(fd(), data + written_, size_t(length - written_), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0) {
            written_ += int(n);
        } else if (errno != EINTR && errno != EAGAIN) {
            saveErrno_();
            return -1;
        }
    }
    return written_;
}
