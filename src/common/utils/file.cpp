/*
 * Holds at most one descriptor and passes reading, writing and closing on to the system; a
 * negative fd_ means that none is held. Writing loops over the virtual writeSome_, so a derived
 * class can change how one piece is sent and keep the restart and partial-count handling. Failed
 * calls leave their errno in error_, which a later success does not reset.
 */
#include "common/utils/file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "common/utils/qdassert.h"
#include "common/utils/verbose.h"

int OdFile::count_ = 0;

OdFile::OdFile() {
    ++count_;
}

OdFile::OdFile(int fd) {
    ++count_;
    attach(fd);
}

OdFile::~OdFile() {
    // Calls the non-virtual helper, since an override of close() in a derived class can no longer
    // be reached from here.
    closeDescriptor_();
    --count_;
}

int OdFile::count() {
    return count_;
}

void OdFile::perror_(const char* prefix) {
    if (verboseFlag) std::perror(prefix);
}

int OdFile::saveErrno_() {
    error_ = errno;
    return error_;
}

bool OdFile::failedCall_(const char* call) {
    // Saved before printing, because perror may change errno.
    saveErrno_();
    perror_(call);
    return false;
}

bool OdFile::close() {
    return closeDescriptor_();
}

bool OdFile::closeDescriptor_() {
    if (fd_ < 0) return true;
    if (::close(fd_) < 0) {
        saveErrno_();
        return false;
    }
    fd_ = -1;
    return true;
}

void OdFile::attach(int fd) {
    QD_ASSERT(fd >= 0, "OdFile::attach(): invalid file number");
    QD_ASSERT(fd_ < 0, "OdFile::attach(): already using a file number");
    fd_ = fd;
}

int OdFile::write(const char* data, int length) {
    QD_ASSERT(fd_ >= 0, "OdFile::write: invalid file number");
    return writeFully_(data, length, true);
}

int OdFile::writeFully_(const char* data, int length, bool alwaysReport) {
    int written = 0;
    // With length 10, a first piece of 6 makes the next start at data + 6 for 4 bytes; an error
    // there returns 6, so callers must compare the result with length.
    while (written < length) {
        ssize_t n = writeSome_(data + written, size_t(length - written));
        if (n >= 0) {
            written += int(n);
            continue;
        }
        if (errno == EINTR) {
            if (verboseFlag) {
                std::fputs("OdFile::write(): interrupted system call; restarting\n", stderr);
                std::fflush(stderr);
            }
            continue;
        }
        saveErrno_();
        if (alwaysReport)
            std::perror("OdFile::write(): ::write()");
        else
            perror_("OdFile::write(): ::write()");
        errno = error_;  // perror() may change errno (glibc's reopens the stream)
        return written > 0 ? written : -1;
    }
    return length;
}

ssize_t OdFile::writeSome_(const char* data, size_t length) {
    return ::write(fd_, data, length);
}

int OdFile::read(char* buffer, int size) {
    QD_ASSERT(fd_ >= 0, "OdFile::read(): invalid file number");
    ssize_t n;
    do {
        n = ::read(fd_, buffer, size_t(size));
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        saveErrno_();
        perror_("OdFile::read()");
        return -1;
    }
    return int(n);
}
