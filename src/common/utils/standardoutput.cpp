#include "common/utils/standardoutput.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <mutex>

#include "common/utils/stoprequest.h"

namespace {

enum class Kind {
    DIRECT,  // a regular file: written as it is
    SOCKET,  // sent to without waiting
    OWN,     // a pipe, FIFO or terminal: written through a description of our own
    POLLED,  // one we could not open again: written a piece at a time once it has room
};

// How a standard descriptor is written, for the file it is open on.
struct Route {
    bool known = false;
    dev_t device = 0;
    ino_t inode = 0;
    Kind kind = Kind::DIRECT;
    int own = -1;         // the description without blocking (OWN)
    unsigned unseen = 0;  // writes to a regular file since it was looked at
};

// A regular file is written without a look at the descriptor first (a look
// costs half a write); every so many writes it is looked at again, so that
// a pipe or terminal put in its place is soon written to as one.
const unsigned REGULAR_WRITES_UNSEEN = 64;

std::mutex routesLock;
Route routes[3];

// A description of the descriptor's file of our own, which never blocks; -1
// when it cannot be had (a FIFO whose reader has gone, a terminal that hung
// up).
int openWithoutBlocking(int fd) {
    char path[32];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    return ::open(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
}

// Makes the route fit the file the descriptor is open on now; false when
// it is open on none (EBADF).
bool follow(int fd, Route& route) {
    struct stat now;
    if (::fstat(fd, &now) != 0) return false;
    if (route.known && route.device == now.st_dev && route.inode == now.st_ino) return true;
    if (route.own >= 0) ::close(route.own);
    route = Route();
    route.known = true;
    route.device = now.st_dev;
    route.inode = now.st_ino;
    if (S_ISSOCK(now.st_mode)) {
        route.kind = Kind::SOCKET;
    } else if (S_ISFIFO(now.st_mode) || S_ISCHR(now.st_mode)) {
        route.own = openWithoutBlocking(fd);
        route.kind = route.own >= 0 ? Kind::OWN : Kind::POLLED;
    }
    return true;
}

// One write that does not wait: what it wrote, or -1 with EAGAIN when the
// file has no room.
ssize_t writeSome(const Route& route, int fd, const char* data, size_t length) {
    switch (route.kind) {
        case Kind::SOCKET:
            return ::send(fd, data, length, MSG_DONTWAIT | MSG_NOSIGNAL);
        case Kind::OWN:
            return ::write(route.own, data, length);
        case Kind::POLLED: {
            // A pipe that has room takes PIPE_BUF bytes without blocking.
            pollfd room{fd, POLLOUT, 0};
            if (::poll(&room, 1, 0) == 0) {
                errno = EAGAIN;
                return -1;
            }
            return ::write(fd, data, std::min<size_t>(length, PIPE_BUF));
        }
        case Kind::DIRECT:
            break;
    }
    return ::write(fd, data, length);
}

// Writes through the route, waiting for room with pollUnlessStopped.
bool writeByRoute(int fd, const Route& route, const char* data, size_t length) {
    while (length > 0) {
        const ssize_t written = writeSome(route, fd, data, length);
        if (written > 0) {
            data += written;
            length -= static_cast<size_t>(written);
            continue;
        }
        if (written < 0 && errno == EINTR) continue;
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A file that hung up or lost its reader wakes the wait too; the
            // next write then says why.
            pollfd room{route.kind == Kind::OWN ? route.own : fd, POLLOUT, 0};
            if (pollUnlessStopped(&room, 1, -1) < 0) return false;
            continue;
        }
        if (written == 0) errno = EIO;
        return false;
    }
    return true;
}

// A write to the descriptor itself that does not wait: pipes, sockets and
// /dev/null take it; other files say EOPNOTSUPP (EINVAL or ENOSYS on older
// kernels).
ssize_t writeWithoutWaiting(int fd, const char* data, size_t length) {
    iovec piece{const_cast<char*>(data), length};
    return ::pwritev2(fd, &piece, 1, -1, RWF_NOWAIT);
}

bool cannotSayWhetherItWaits(int error) {
    return error == EOPNOTSUPP || error == EINVAL || error == ENOSYS;
}

}  // namespace

bool writeStandard(int fd, const char* data, size_t length) {
    if (fd < 0 || fd > 2) {
        errno = EBADF;
        return false;
    }
    std::lock_guard<std::mutex> hold(routesLock);
    Route& route = routes[fd];
    // The usual files cost one call a write.
    if (route.known && route.kind == Kind::DIRECT) {
        if (++route.unseen >= REGULAR_WRITES_UNSEEN) {
            route.unseen = 0;
            if (!follow(fd, route)) return false;
        }
        if (route.kind == Kind::DIRECT) {
            if (writeByRoute(fd, route, data, length)) return true;
            route.known = false;  // looked at again next time
            return false;
        }
    }
    while (length > 0) {
        const ssize_t written = writeWithoutWaiting(fd, data, length);
        if (written > 0) {
            data += written;
            length -= static_cast<size_t>(written);
            continue;
        }
        if (written < 0 && errno == EINTR) continue;
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!follow(fd, route)) return false;
            // A regular file whose file system would have waited a moment.
            if (route.kind == Kind::DIRECT) return writeByRoute(fd, route, data, length);
            pollfd room{fd, POLLOUT, 0};
            if (pollUnlessStopped(&room, 1, -1) < 0) return false;
            continue;
        }
        if (written < 0 && cannotSayWhetherItWaits(errno)) break;
        if (written == 0) errno = EIO;
        return false;
    }
    if (length == 0) return true;
    // A regular file, a terminal, a pipe of an older kernel.
    return follow(fd, route) && writeByRoute(fd, route, data, length);
}
