/*
 * Delivers a byte range of an open file, a data block or a string in pieces. The constructors of
 * the three sources learn the size and pass it to fitTo_, which lets adjust_range_ turn the
 * requested range into absolute offsets and then puts position_ on the first one. Each read asks
 * readable_ how much it may deliver, copies from position_ and advances it. A range that cannot be
 * fitted clears ok_, after which remaining() is 0.
 */
#include "tools/qdwebload/dcistream.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/utils/qdassert.h"
#include "common/utils/verbose.h"

DcIStream::DcIStream(const StreamRange& range) : requested_(range), effective_() {}

DcIStream::~DcIStream() = default;

// effective_.end is included, hence the + 1: at position 800 of 800..999 there are 200 bytes left.
// An empty source is fitted as 0..-1, which gives 0.
int64_t DcIStream::remaining() const {
    if (!ok_ || position_ < 0) return 0;
    const int64_t left = effective_.end - position_ + 1;
    return left > 0 ? left : 0;
}

bool DcIStream::adjust_range_() {
    StreamRange& r = requested_;
    const StreamRange whole;
    if (r.kind != StreamRange::SPAN && r.kind != StreamRange::SUFFIX) r = whole;
    if (r.kind == StreamRange::SUFFIX) {
        // The last 200 of 1000 bytes become 800..999; a suffix of 1000 or more gives the whole
        // source.
        if (size_ > r.end) {
            r = StreamRange(StreamRange::SPAN, size_ - r.end, size_ - 1);
            effective_ = r;
            return true;
        }
        QD_VERBOSE_LINE(
            "DcIStream::adjust_range_(): suffix range exceeds (or equals) size, truncating "
            "(%ld->%ld)",
            long(r.end), long(size_));
        effective_ = StreamRange(StreamRange::SPAN, 0, size_ - 1);
        r = whole;
        return true;
    }
    if (r.isDefault()) {
        QD_VERBOSE_LINE("DcIStream::adjust_range_(): default range, size is %ld", long(size_));
        effective_ = StreamRange(StreamRange::SPAN, 0, size_ - 1);
        return true;
    }
    if (r.begin > r.end && r.end >= 0) {
        QD_VERBOSE_LINE("DcIStream::adjust_range_(): begin exceeds end offset");
        ok_ = false;
        return false;
    }
    // Comes after the suffix and default cases, so those still succeed on an empty source, where
    // an explicit 0..5 fails here.
    if (r.begin >= size_) {
        QD_VERBOSE_LINE("DcIStream::adjust_range_(): begin exceeds size (begin: %ld, size: %ld)",
                        long(r.begin), long(size_));
        ok_ = false;
        return false;
    }
    if (r.end >= size_ - 1) {
        QD_VERBOSE_LINE(
            "DcIStream::adjust_range_(): truncating end offset to last offset (%ld->%ld)",
            long(r.end), long(size_ - 1));
    } else if (r.end >= 0) {
        QD_VERBOSE_LINE("DcIStream::adjust_range_(): *real* subrange (beg: %ld, end: %ld)",
                        long(r.begin), long(r.end));
        effective_ = r;
        return true;
    } else if (r.begin > 0) {
        QD_VERBOSE_LINE("DcIStream::adjust_range_(): negative endoff, rest of doc");
    } else {
        QD_VERBOSE_LINE("DcIStream::adjust_range_(): negative endoff, whole doc");
    }
    // The range reaches the last byte: from its begin, or the whole source.
    if (r.begin > 0) {
        r = StreamRange(StreamRange::SPAN, r.begin, size_ - 1);
        effective_ = r;
    } else {
        effective_ = StreamRange(StreamRange::SPAN, 0, size_ - 1);
        r = whole;
    }
    return true;
}

bool DcIStream::fitTo_(int64_t size, const char* who) {
    // adjust_range_ reads size_, so it is set first. On failure position_ keeps its -1.
    size_ = size;
    if (!adjust_range_()) {
        ok_ = false;
        return false;
    }
    QD_ASSERT(effective_.kind == StreamRange::SPAN, who);
    position_ = effective_.begin;
    return true;
}

int DcIStream::readable_(int len) const {
    if (len <= 0) return 0;
    const int64_t left = remaining();
    return left < int64_t(len) ? int(left) : len;
}

IFStream::IFStream(const PlainFilePtr& file, const StreamRange& range)
    : DcIStream(range), file_(file) {
    init_();
}

void IFStream::init_() {
    QD_ASSERT(file_.get() != nullptr, "IFStream::init_(): nil file");
    QD_ASSERT(file_->fd() >= 0, "IFStream::init_(): file not ok");
    if (!ok_) return;
    struct stat status;
    if (fstat(file_->fd(), &status) != 0) {
        // The trace line may change errno, which perror reads, so it is kept and put back.
        const int error = errno;
        QD_VERBOSE_LINE("IFStream::IFStream(): ::fstat() failed, errno was: %d", error);
        errno = error;
        std::perror("IFStream::IFStream(): ::fstat()");
        ok_ = false;
        return;
    }
    fitTo_(int64_t(status.st_size), "IFStream::IFStream(): have no absolute range now");
}

int IFStream::read(char* buffer, int len) {
    QD_ASSERT(ok_, "IFStream::read(): this not ok");
    const int wanted = readable_(len);
    if (wanted < 1) return 0;
    ssize_t n;
    do {
        n = pread(file_->fd(), buffer, size_t(wanted), off_t(position_));
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        problem_ = std::strerror(errno);
        return -1;
    }
    // A file that ends inside its range shrank; one whose range is read
    // whole is checked for bytes it gained meanwhile.
    if (n == 0 || (position_ + n > effective_.end && requested_.isDefault() && sizeChanged_())) {
        // For n == 0 the condition above skipped sizeChanged_, so it is called here, and words the
        // problem itself when the size differs.
        if (n == 0 && !sizeChanged_()) problem_ = "it ended inside its range";
        return -1;
    }
    position_ += n;
    return int(n);
}

// Compares with the size_ fitted at the start and writes problem_ only on a difference; a failing
// fstat counts as no change.
bool IFStream::sizeChanged_() {
    struct stat status;
    if (fstat(file_->fd(), &status) != 0 || int64_t(status.st_size) == size_) return false;
    problem_ = RString(status.st_size < size_ ? "shrank from " : "grew from ") +
               decimal_text(long(size_)) + " to " + decimal_text(long(status.st_size)) +
               " bytes while it was sent";
    return true;
}

IStrStream::IStrStream(const DataPtr& data, const StreamRange& range)
    : DcIStream(range), data_(data) {
    QD_ASSERT(data_.get() != nullptr, "IStrStream::init_(): nil data");
    if (ok_) fitTo_(data_->length(), "IStrStream::init_(): have no absolute range now");
}

// Needs no test of ok_: on a stream that was not fitted readable_ gives 0, so data_ is not
// touched.
int IStrStream::read(char* buffer, int len) {
    const int n = readable_(len);
    if (n < 1) return 0;
    std::memcpy(buffer, data_->bytes() + position_, size_t(n));
    position_ += n;
    return n;
}

IRStringStream::IRStringStream(const RString& text, const StreamRange& range)
    : DcIStream(range), text_(text) {
    if (ok_) fitTo_(text_.length(), "IRStringStream::IRStringStream(): have no absolute range now");
}

int IRStringStream::read(char* buffer, int len) {
    const int n = readable_(len);
    if (n < 1) return 0;
    std::memcpy(buffer, text_.c_str() + position_, size_t(n));
    position_ += n;
    return n;
}
