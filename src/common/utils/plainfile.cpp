#include "common/utils/plainfile.h"

#include <fcntl.h>
#include <unistd.h>

#include "common/utils/qdassert.h"

PlainFile::PlainFile(const char* path, int flags, int mode) {
    open(path, flags, mode);
}

PlainFile::~PlainFile() {
    if (valid()) OdFile::close();
}

bool PlainFile::open(const char* path, int flags, int mode) {
    QD_ASSERT(invalid(), "PlainFile::open(): already using a file number");
    int fd = ::open(path, flags, mode);
    if (fd < 0) return failedCall_("PlainFile::open(): ::open()");
    attach(fd);
    return true;
}

bool PlainFile::sync() {
    QD_ASSERT(valid(), "PlainFile::sync(): not using a file number yet");
    if (::fsync(fd()) < 0) return failedCall_("PlainFile::sync(): ::fsync()");
    return true;
}

bool PlainFile::trunc(long length) {
    QD_ASSERT(valid(), "PlainFile::trunc(): not using a file number yet");
    if (::ftruncate(fd(), off_t(length)) < 0)
        return failedCall_("PlainFile::trunc(): ::ftruncate()");
    return true;
}

long PlainFile::seek(long offset, int whence) {
    QD_ASSERT(valid(), "PlainFile::seek(): not using a file number yet");
    off_t position = ::lseek(fd(), off_t(offset), whence);
    if (position < 0) {
        saveErrno_();
        perror_("PlainFile::seek(): lseek()");
        return -1;
    }
    return long(position);
}
