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

// The descriptor's description is non-blocking (another program sharing it
// set O_NONBLOCK): room is waited for, stoppably.
bool waitForRoom(int fd) {
    pollfd room{fd, POLLOUT, 0};
    return pollUnlessStopped(&room, 1, -1) >= 0;
}

// One write to fd that a stop now ends: the count, or -1 with errno (EINTR
// when a signal or the stop interrupted it, EAGAIN for a non-blocking
// description without room).
ssize_t writeOnce(int fd, const char* data, size_t length) {
    CutWriteOnStop cut;
    if (cut.listed()) return ::write(fd, data, length);
    // Nothing can cut a write that blocks: it goes once the file has room,
    // no more than a pipe takes without blocking then.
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
