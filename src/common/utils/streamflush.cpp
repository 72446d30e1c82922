#include "common/utils/streamflush.h"

#include <fcntl.h>
#include <poll.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cwchar>

#include "common/utils/stoprequest.h"

namespace {

// Whether a write to the file may wait for a reader or a device.
bool mayKeepAWriterWaiting(int fd) {
    struct stat target;
    return ::fstat(fd, &target) == 0 &&
           (S_ISFIFO(target.st_mode) || S_ISCHR(target.st_mode) || S_ISSOCK(target.st_mode));
}

// Writes the bytes without blocking, waiting for room unless a stop now
// stands; how many went.
size_t writeUnlessStopped(int fd, const char* data, size_t length, int& error) {
    const int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    size_t written = 0;
    while (written < length) {
        const ssize_t n = ::write(fd, data + written, length - written);
        if (n > 0) {
            written += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd room{fd, POLLOUT, 0};
            if (pollUnlessStopped(&room, 1, -1) >= 0) continue;
            if (errno != ECANCELED) error = errno;
            break;
        }
        error = n == 0 ? EIO : errno;
        break;
    }
    ::fcntl(fd, F_SETFL, flags);
    return written;
}

// Where the C library writes a narrow stream's held bytes in a regular
// file: at the end of one opened to append, else where the descriptor
// stands, moved back over what the stream read ahead. -1 when unknown.
off_t whereTheHeldBytesGo(FILE* stream, int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) return -1;
    if (flags & O_APPEND) {
        struct stat file;
        return ::fstat(fd, &file) == 0 ? file.st_size : -1;
    }
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    return at < 0 ? -1 : at - (stream->_IO_read_end - stream->_IO_write_base);
}

// Of the bytes a flush that failed was to write from `start` on, those the
// file took before the failure (a full file system, a file size limit): the
// C library lets go of all of them either way.
size_t takenBeforeTheFailure(int fd, off_t start, size_t held) {
    const off_t end = start < 0 ? -1 : ::lseek(fd, 0, SEEK_CUR);
    if (end <= start) return 0;
    return std::min(size_t(end - start), held);
}

}  // namespace

FlushOutcome flushUnlessStopped(FILE* stream) {
    FlushOutcome outcome;
    flockfile(stream);
    const size_t held = __fpending(stream);
    const int fd = ::fileno(stream);
    if (held == 0) {
        // Nothing to write.
    } else if (fd < 0 || std::fwide(stream, 0) > 0) {
        // A wide stream holds characters, not the bytes they become.
        if (std::fflush(stream) != 0) {
            outcome.unwritten = held;
            outcome.error = errno;
        }
    } else if (!mayKeepAWriterWaiting(fd)) {
        const off_t start = whereTheHeldBytesGo(stream, fd);
        if (std::fflush(stream) != 0) {
            outcome.error = errno;
            outcome.unwritten = held - takenBeforeTheFailure(fd, start, held);
        }
    } else {
        // The C library holds a narrow stream's bytes from _IO_write_base on;
        // once written here they are dropped from the stream.
        const size_t written = writeUnlessStopped(fd, stream->_IO_write_base, held, outcome.error);
        __fpurge(stream);
        outcome.unwritten = held - written;
    }
    funlockfile(stream);
    return outcome;
}
