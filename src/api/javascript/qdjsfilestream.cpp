#include "api/javascript/qdjsfilestream.h"

#include <fcntl.h>
#include <poll.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cwchar>
#include <new>

#include "common/utils/stoprequest.h"

namespace {

// Whether reads and writes of the file may wait for a peer.
bool mayKeepTheCallerWaiting(const struct stat& file) {
    return S_ISFIFO(file.st_mode) || S_ISCHR(file.st_mode);
}

// The mode of a stream on a description opened with these flags: what
// fopen made of the File's mode, whatever letters it was written with.
const char* streamMode(int flags) {
    const bool appends = (flags & O_APPEND) != 0;
    switch (flags & O_ACCMODE) {
        case O_RDONLY:
            return "r";
        case O_WRONLY:
            return appends ? "a" : "w";
        default:
            return appends ? "a+" : "r+";
    }
}

// A copy of the descriptor with the same close-on-exec flag, so that the
// commands a script starts see the File's descriptor as they did.
int duplicateKeepingCloseOnExec(int fd) {
    const int descriptorFlags = ::fcntl(fd, F_GETFD);
    if (descriptorFlags < 0) return -1;
    return ::fcntl(fd, (descriptorFlags & FD_CLOEXEC) ? F_DUPFD_CLOEXEC : F_DUPFD, 0);
}

}  // namespace

QDJS_FileStream::QDJS_FileStream(int fd, size_t bufferSize)
    : fd_(fd), buffer_(new (std::nothrow) char[bufferSize]) {}

QDJS_FileStream::~QDJS_FileStream() = default;

FILE* QDJS_FileStream::takeOver(FILE* opened, QDJS_FileStream*& stream) {
    stream = nullptr;
    const int fd = ::fileno(opened);
    struct stat file;
    // A stream fopen made wide (",ccs=") is left as it is.
    if (fd < 0 || std::fwide(opened, 0) != 0 || ::fstat(fd, &file) != 0 ||
        !mayKeepTheCallerWaiting(file))
        return opened;
    const int statusFlags = ::fcntl(fd, F_GETFL);
    const int own = statusFlags < 0 ? -1 : duplicateKeepingCloseOnExec(fd);
    if (own < 0) return opened;
    const size_t blockSize = file.st_blksize > 0 ? size_t(file.st_blksize) : size_t(BUFSIZ);
    FILE* replacement = open(own, statusFlags, blockSize, stream);
    if (!replacement) return opened;
    std::fclose(opened);
    return replacement;
}

FILE* QDJS_FileStream::open(int fd, int statusFlags, size_t bufferSize, QDJS_FileStream*& stream) {
    auto* made = new (std::nothrow) QDJS_FileStream(fd, bufferSize);
    const cookie_io_functions_t functions = {readCookie, writeCookie, seekCookie, closeCookie};
    FILE* opened =
        made && made->buffer_ ? ::fopencookie(made, streamMode(statusFlags), functions) : nullptr;
    if (!opened) {
        delete made;
        ::close(fd);
        return nullptr;
    }
    // The C library buffers a terminal by lines and any other file by its
    // block; so does this stream. (A valid mode before the first call
    // cannot fail.)
    (void)std::setvbuf(opened, made->buffer_.get(), ::isatty(fd) ? _IOLBF : _IOFBF, bufferSize);
    // The description is the File's own (fopen opened it): the shell's and
    // other programs' descriptions of the same pipe or terminal keep
    // blocking.
    ::fcntl(fd, F_SETFL, statusFlags | O_NONBLOCK);
    stream = made;
    return opened;
}

FlushOutcome QDJS_FileStream::flushAtTheEnd(FILE* file) {
    FlushOutcome outcome;
    flockfile(file);
    const size_t held = __fpending(file);
    const size_t writtenBefore = written_;
    const size_t droppedBefore = droppedAtStop_;
    if (held > 0 && std::fflush(file) != 0) {
        // The C library lets go of the bytes of a write that failed.
        const size_t handled = (written_ - writtenBefore) + (droppedAtStop_ - droppedBefore);
        outcome.unwritten = held > handled ? held - handled : 0;
        outcome.error = error_;
    }
    outcome.unwritten += droppedAtStop_;
    droppedAtStop_ = 0;
    funlockfile(file);
    return outcome;
}

void QDJS_FileStream::keepReadAhead(FILE* file) {
    flockfile(file);
    // The C library's buffer holds no count of its unread bytes but its
    // read pointers (a stream that writes has them equal). Reading exactly
    // that many is served from the buffer, without a call of readCookie.
    const size_t ahead = size_t(file->_IO_read_end - file->_IO_read_ptr);
    if (ahead > 0) {
        std::string taken(ahead, '\0');
        taken.resize(std::fread(&taken[0], 1, ahead, file));
        // What was kept before and not yet read follows them.
        taken.append(kept_, keptServed_, std::string::npos);
        kept_.swap(taken);
        keptServed_ = 0;
    }
    funlockfile(file);
}

ssize_t QDJS_FileStream::read(char* into, size_t size) {
    if (keptServed_ < kept_.size()) {
        const size_t served = std::min(size, kept_.size() - keptServed_);
        std::memcpy(into, kept_.data() + keptServed_, served);
        keptServed_ += served;
        if (keptServed_ == kept_.size()) {
            kept_.clear();
            keptServed_ = 0;
        }
        return ssize_t(served);
    }
    for (;;) {
        const ssize_t got = ::read(fd_, into, size);
        if (got >= 0) return got;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
        // A stop now ends the wait with ECANCELED, a failed read.
        pollfd data{fd_, POLLIN, 0};
        if (pollUnlessStopped(&data, 1, -1) < 0) return -1;
    }
}

ssize_t QDJS_FileStream::write(const char* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t taken = ::write(fd_, data + done, size - done);
        if (taken > 0) {
            done += size_t(taken);
            continue;
        }
        if (taken < 0 && errno == EINTR) continue;
        if (taken < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A reader that has gone wakes the wait too; the next write says so.
            pollfd room{fd_, POLLOUT, 0};
            if (pollUnlessStopped(&room, 1, -1) >= 0) continue;
            if (errno == ECANCELED) {
                written_ += done;
                droppedAtStop_ += size - done;
                return ssize_t(size);
            }
        }
        error_ = taken == 0 ? EIO : errno;
        break;
    }
    written_ += done;
    // Short: the C library marks the stream failed, and errno says why.
    if (done < size) errno = error_;
    return ssize_t(done);
}

ssize_t QDJS_FileStream::readCookie(void* self, char* into, size_t size) {
    return static_cast<QDJS_FileStream*>(self)->read(into, size);
}

ssize_t QDJS_FileStream::writeCookie(void* self, const char* data, size_t size) {
    return static_cast<QDJS_FileStream*>(self)->write(data, size);
}

int QDJS_FileStream::seekCookie(void* self, off64_t* position, int whence) {
    const off64_t at = ::lseek64(static_cast<QDJS_FileStream*>(self)->fd_, *position, whence);
    if (at < 0) return -1;
    *position = at;
    return 0;
}

int QDJS_FileStream::closeCookie(void* self) {
    auto* stream = static_cast<QDJS_FileStream*>(self);
    const int result = ::close(stream->fd_);
    const int closeErrno = errno;
    delete stream;
    errno = closeErrno;
    return result;
}
