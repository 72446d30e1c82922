#include "common/utils/standardoutput.h"

#include <limits.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>

#include "common/utils/stopcut.h"
#include "common/utils/stoprequest.h"

namespace {

// One write at a time, so that lines of different threads do not mix.
std::mutex writeLock;

// Waits until the file has room, stoppably; a file with room now goes on
// also while a stop now stands. False with errno ECANCELED for the stop.
bool waitForRoom(int fd) {
    pollfd room{fd, POLLOUT, 0};
    if (::poll(&room, 1, 0) > 0) return true;
    return pollUnlessStopped(&room, 1, -1) >= 0;
}

// One write to fd that a stop now ends: the count, or -1 with errno (EINTR
// when a signal or the stop interrupted it, EAGAIN for a description that
// another program made non-blocking, ECANCELED).
ssize_t writeOnce(int fd, const char* data, size_t length) {
    CutWriteOnStop cut;
    if (cut.listed()) return ::write(fd, data, length);
    // Nothing cuts this write: it goes only when the file has room, and no
    // more than a pipe then takes without blocking.
    if (!waitForRoom(fd)) return -1;
    return ::write(fd, data, std::min<size_t>(length, PIPE_BUF));
}

}  // namespace

bool writeStandard(int fd, const char* data, size_t length) {
    if (fd < 0 || fd > 2) {
        errno = EBADF;
        return false;
    }
    std::lock_guard<std::mutex> hold(writeLock);
    while (length > 0) {
        const ssize_t written = writeOnce(fd, data, length);
        if (written > 0) {
            // Part of the bytes: a signal came, or the description does not
            // wait. The rest follows.
            data += written;
            length -= static_cast<size_t>(written);
            continue;
        }
        if (written < 0 && errno == EINTR) {
            if (stopNow()) {
                errno = ECANCELED;
                return false;
            }
            continue;
        }
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waitForRoom(fd)) return false;
            continue;
        }
        if (written == 0) errno = EIO;
        return false;
    }
    return true;
}
