#include "tools/upload/tfilestream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "tools/upload/tfileio.h"

namespace {

// The first bytes of content of that size into content, at most maxBytes
// (negative: all), each read at most 1 MiB: read(at, bytes, offset) gives
// how many it read, 0 or less at the end or on a failure. Whether all that
// were wanted came.
template <typename Read>
bool readUpTo(std::string& content, long size, long maxBytes, Read read) {
    const long wanted = maxBytes >= 0 && maxBytes < size ? maxBytes : size;
    content.resize(size_t(wanted));
    long got = 0;
    while (got < wanted) {
        const long piece = wanted - got > (1 << 20) ? (1 << 20) : wanted - got;
        const long n = read(&content[size_t(got)], size_t(piece), got);
        if (n <= 0) break;
        got += n;
    }
    content.resize(size_t(got));
    return got == wanted;
}

}  // namespace

TFileOutStream::TFileOutStream(const RString& path, const TarPtr& tar, bool tarMode)
    : std::ostream(nullptr), path_(path), tar_(tar), tarMode_(tarMode) {
    rdbuf(&buffer_);
    if (!tarMode_) file_ = new PlainFile(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0664);
}

TFileOutStream::~TFileOutStream() {
    close();
}

bool TFileOutStream::close() {
    if (!open_) return false;
    open_ = false;
    const std::string content = buffer_.str();
    const int length = int(content.size());
    if (tarMode_) {
        if (!tar_.ok() || !tar_->open(path_, true, length)) return false;
        const bool written = length == 0 || tar_->write(content.data(), length) == length;
        tar_->close();
        return written;
    }
    if (!file_->valid()) return false;
    const bool written = length == 0 || file_->write(content.data(), length) == length;
    return file_->close() && written;
}

TFileInStream::TFileInStream(const RString& path, const TarPtr& tar, bool tarMode, long maxBytes)
    : std::istream(nullptr) {
    serve_(load_(path, tar, tarMode, maxBytes));
}

TFileInStream::TFileInStream(const PlainFilePtr& file, long maxBytes) : std::istream(nullptr) {
    serve_(file.ok() && loadOpen_(file, maxBytes));
}

void TFileInStream::serve_(bool complete) {
    rdbuf(&buffer_);
    buffer_.str(content_);
    if (!complete) setstate(std::ios::failbit);
}

// Reads only what is wanted: a content sample never loads the whole file.
bool TFileInStream::load_(const RString& path, const TarPtr& tar, bool tarMode, long maxBytes) {
    if (!tarMode) {
        // Only a regular file is opened: a FIFO would make the reader wait.
        RString reason;
        const int fd = openRegularFile(path, reason);
        return fd >= 0 && loadOpen_(new PlainFile(fd), maxBytes);
    }
    if (!tar.ok() || !tar->open(path, false, 0)) return false;
    const bool complete = readUpTo(
        content_, tar->currentSize(), maxBytes,
        [&tar](char* at, size_t bytes, long) { return long(tar->read(at, unsigned(bytes))); });
    tar->close();
    return complete;
}

bool TFileInStream::loadOpen_(const PlainFilePtr& file, long maxBytes) {
    struct stat status;
    if (::fstat(file->fd(), &status) != 0) return false;
    // By offset: the file may have been read before, and its descriptor is
    // shared.
    const int fd = file->fd();
    return readUpTo(content_, long(status.st_size), maxBytes,
                    [fd](char* at, size_t bytes, long offset) {
                        ssize_t n;
                        do {
                            n = ::pread(fd, at, bytes, off_t(offset));
                        } while (n < 0 && errno == EINTR);
                        return long(n);
                    });
}
