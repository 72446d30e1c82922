/*
 * Opens Unix-domain stream sockets, either as a client that retries a refused connection or as a
 * listener bound to a path. connect and listen both build the address with makeAddress and work on
 * a local descriptor, which they hand to OdFile::attach only once every system call has succeeded.
 * After a failed connect or bind the descriptor is closed and the object stays unattached, so the
 * same object can be used again. Both require an object that holds no descriptor yet.
 */
#include "common/utils/unixsocket.h"

#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/utils/qdassert.h"
#include "common/utils/stoprequest.h"
#include "common/utils/verbose.h"

namespace {

const int kConnectAttempts = 3;
const int kListenBacklog = 128;

// The address of a path; its length counts the family and the path's bytes,
// no terminating byte.
socklen_t makeAddress(const char* path, sockaddr_un& address) {
    // Zeroing the whole structure also ends the path with a zero byte, as kMaxPath (102) is
    // smaller than sun_path.
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    size_t length = std::strlen(path);
    std::memcpy(address.sun_path, path, length);
    // With Linux's two-byte family field, "/tmp/s" gives 2 + 6 = 8.
    return socklen_t(sizeof address.sun_family + length);
}

// ::close() may overwrite errno, and the caller should still find the error of the call that
// failed.
void closeKeepingErrno(int fd) {
    int saved = errno;
    ::close(fd);
    errno = saved;
}

}  // namespace

UNIXSocket::UNIXSocket(const char* path) {
    connect(path);
}

UNIXSocket::~UNIXSocket() {
    if (valid()) Socket::close();
}

bool UNIXSocket::connect(const char* path) {
    QD_ASSERT(invalid(), "UNIXSocket::connect(): already using a file number");
    QD_ASSERT(std::strlen(path) <= size_t(kMaxPath), "UNIXSocket::connect(): path too long");
    sockaddr_un address;
    socklen_t length = makeAddress(path, address);

    // The loop has no end condition: each pass returns or continues. Every attempt makes a new
    // socket, as the refused one has been closed.
    for (int attempt = 1;; ++attempt) {
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0) {
            QD_VERBOSE_TEXT("UNIXSocket::connect(): could not create socket");
            return failedCall_("UNIXSocket::connect(): ::socket()");
        }
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0) {
            OdFile::attach(fd);
            return true;
        }
        // Only a refused connection is retried; a missing path, for example, fails at once.
        // Attempts 1 and 2 may pause and go on, while a refusal on attempt 3 falls through to the
        // error report below, so there are at most two pauses.
        if (errno == ECONNREFUSED && attempt < kConnectAttempts) {
            ::close(fd);
            // A stop now ends the pause between the attempts.
            if (sleepUnlessStopped(1000)) continue;
            // The descriptor is already closed here, so a stop during the pause leaves nothing to
            // release and is told apart from a refusal by its error code.
            setError(ECANCELED);
            return false;
        }
        QD_VERBOSE_TEXT("UNIXSocket::connect(): cannot connect");
        saveErrno_();
        perror_("UNIXSocket::connect(): ::connect()");
        closeKeepingErrno(fd);
        return false;
    }
}

bool UNIXSocket::listen(const char* path) {
    QD_ASSERT(invalid(), "UNIXSocket::listen(): this already in use");
    QD_ASSERT(std::strlen(path) <= size_t(kMaxPath), "UNIXSocket::listen(): path too long");
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) {
        QD_VERBOSE_TEXT("UNIXSocket::listen(): could not create socket");
        return failedCall_("UNIXSocket::listen(): ::socket()");
    }
    sockaddr_un address;
    socklen_t length = makeAddress(path, address);
    ::unlink(path);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) < 0) {
        QD_VERBOSE_TEXT("UNIXSocket::listen(): ::bind() error");
        saveErrno_();
        perror_("UNIXSocket::listen(): ::bind()");
        closeKeepingErrno(fd);
        return false;
    }
    if (::listen(fd, kListenBacklog) < 0) {
        QD_VERBOSE_TEXT("UNIXSocket::listen(): ::listen() error");
        saveErrno_();
        perror_("UNIXSocket::listen(): ::listen()");
        closeKeepingErrno(fd);
        return false;
    }
    // Attached only now, so valid() never holds for a socket that is bound but not yet listening.
    OdFile::attach(fd);
    set_listening_(true);
    return true;
}

bool UNIXSocket::sendFd(int) {
    QD_ASSERT(valid(), "UNIXSocket::sendFd(): not using a file number yet");
    // No return statement follows, because QD_FAIL does not come back.
    QD_FAIL("UNIXSocket::sendFd(): operation not supported");
}

bool UNIXSocket::recvFd(int&) {
    QD_FAIL("UNIXSocket::recvFd(): operation not supported");
}
