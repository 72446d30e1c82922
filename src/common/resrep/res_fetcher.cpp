#include "common/resrep/res_fetcher.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/resrep/res_errors.h"
#include "common/utils/verbose.h"

namespace {

// Reads the whole regular file into text; false on any failure. A FIFO or
// device is refused rather than read, so a lookup can never block on one.
bool readRegularFile(const char* path, RString& text) {
    int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat status;
    bool ok = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    char chunk[8192];
    while (ok) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        text.append(chunk, static_cast<int>(n));
    }
    ::close(fd);
    return ok;
}

}  // namespace

FileFetcher::FileFetcher(const RString& path) : path_(path) {
    QD_TRACE("DEB_QD_RESCALL", "FileFetcher::FileFetcher(path) called.");
    QD_TRACE("DEB_QD_RES", "FileFetcher::FileFetcher: Adr. of FileFetcher: " << tracePointer(this));
    QD_TRACE("DEB_QD_RES", "FileFetcher::FileFetcher: Path: " << path_);
}

FileFetcher::~FileFetcher() = default;

ErrorPrivate FileFetcher::read(RString& buff) {
    QD_TRACE("DEB_QD_RESCALL", "FileFetcher::read(buff) called!");
    QD_TRACE("DEB_QD_RES", "FileFetcher::read: Addr. of Filefetcher: " << tracePointer(this));
    QD_TRACE("DEB_QD_RES", "FileFetcher::read: File to read: " << path_);
    QD_TRACE("DEB_QD_RES", "FileFetcher::read: Adr. of buff: " << tracePointer(&buff));
    ErrorPrivate result;
    if (path_.isEmpty()) {
        result.add(resReason(RES_ERR_FETCHER, 3, UniversalErrorEntry::WARNING));
        return result;
    }
    // Read into a text of its own so that a failure half-way leaves buff as
    // it was.
    RString text;
    if (!readRegularFile(path_.c_str(), text)) {
        result.add(resReason(RES_ERR_FETCHER, 1));
        return result;
    }
    buff += text;
    return result;
}
