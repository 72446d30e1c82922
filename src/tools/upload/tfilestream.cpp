#include "tools/upload/tfilestream.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "tools/upload/tfileio.h"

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
    rdbuf(&buffer_);
    const bool complete = load_(path, tar, tarMode, maxBytes);
    buffer_.str(content_);
    if (!complete) setstate(std::ios::failbit);
}

// Reads only what is wanted: a content sample never loads the whole file.
bool TFileInStream::load_(const RString& path, const TarPtr& tar, bool tarMode, long maxBytes) {
    long size;
    PlainFilePtr file;
    if (tarMode) {
        if (!tar.ok() || !tar->open(path, false, 0)) return false;
        size = tar->currentSize();
    } else {
        // Only a regular file is opened: a FIFO would make the reader wait.
        RString reason;
        const int fd = openRegularFile(path, reason);
        if (fd < 0) return false;
        file = new PlainFile(fd);
        struct stat status;
        if (::fstat(file->fd(), &status) != 0) return false;
        size = long(status.st_size);
    }
    const long wanted = maxBytes >= 0 && maxBytes < size ? maxBytes : size;
    content_.resize(size_t(wanted));
    long got = 0;
    while (got < wanted) {
        const int piece = wanted - got > (1 << 20) ? (1 << 20) : int(wanted - got);
        const int n = tarMode ? tar->read(&content_[size_t(got)], unsigned(piece))
                              : file->read(&content_[size_t(got)], piece);
        if (n <= 0) break;
        got += n;
    }
    content_.resize(size_t(got));
    if (tarMode) tar->close();
    return got == wanted;
}
