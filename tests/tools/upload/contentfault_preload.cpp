// Loaded into an uploader with LD_PRELOAD by the tests of a file whose
// content changes or fails while it is sent: at the first read of the file
// at or past an offset (so after the content test's and a page parser's
// reads of its start, in the middle of sending it), once in the process's
// life, deterministically:
//   QD_FAULT_FILE   the file (an absolute path), judged by its device and
//                   inode, so that any descriptor of it counts
//   QD_FAULT_KIND   "shrink": the file is cut to QD_FAULT_SIZE bytes before
//                   the read; "grow": QD_FAULT_SIZE bytes are added to its
//                   end before the read; "eio": the read fails with EIO
//   QD_FAULT_AT     the offset (8192 when unset)
// Built without the sanitizers: it wraps the calls that their runtime wraps
// in the program too.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

bool done = false;

template <typename Function>
Function real(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

bool isTheFile(int fd) {
    const char* path = getenv("QD_FAULT_FILE");
    struct stat wanted, opened;
    return path && fstat(fd, &opened) == 0 && stat(path, &wanted) == 0 && S_ISREG(opened.st_mode) &&
           opened.st_dev == wanted.st_dev && opened.st_ino == wanted.st_ino;
}

long faultOffset() {
    const char* at = getenv("QD_FAULT_AT");
    return at ? atol(at) : 8192;
}

void broken(const char* what) {
    char line[160];
    const int n = snprintf(line, sizeof line, "contentfault_preload: %s failed\n", what);
    ssize_t ignored = write(2, line, size_t(n));
    (void)ignored;
    _exit(99);
}

// Changes the file as QD_FAULT_KIND says; true when the read is to fail.
bool fault(int fd) {
    done = true;
    const char* kind = getenv("QD_FAULT_KIND");
    const char* size = getenv("QD_FAULT_SIZE");
    if (!kind) broken("QD_FAULT_KIND");
    if (strcmp(kind, "eio") == 0) return true;
    const long bytes = size ? atol(size) : 0;
    if (strcmp(kind, "shrink") == 0) {
        if (ftruncate(fd, off_t(bytes)) != 0) {
            // The descriptor is read only: cut the file by its name.
            if (truncate(getenv("QD_FAULT_FILE"), off_t(bytes)) != 0) broken("the cut");
        }
        return false;
    }
    if (strcmp(kind, "grow") == 0) {
        const int out = open(getenv("QD_FAULT_FILE"), O_WRONLY | O_APPEND | O_CLOEXEC);
        if (out < 0) broken("the open to grow");
        char block[4096];
        memset(block, 'g', sizeof block);
        for (long left = bytes; left > 0; left -= long(sizeof block))
            if (write(out, block, left < long(sizeof block) ? size_t(left) : sizeof block) <= 0)
                broken("the growth");
        close(out);
        return false;
    }
    broken("QD_FAULT_KIND");
    return false;
}

// Whether a read of the file at that offset is to fail, after the fault
// changed the file where it is due.
bool failsAt(int fd, off_t offset) {
    if (done || offset < faultOffset() || !isTheFile(fd)) return false;
    return fault(fd);
}

}  // namespace

extern "C" {

ssize_t read(int fd, void* buffer, size_t count) {
    static auto next = real<ssize_t (*)(int, void*, size_t)>("read");
    if (!done && failsAt(fd, lseek(fd, 0, SEEK_CUR))) {
        errno = EIO;
        return -1;
    }
    return next(fd, buffer, count);
}

ssize_t pread(int fd, void* buffer, size_t count, off_t offset) {
    static auto next = real<ssize_t (*)(int, void*, size_t, off_t)>("pread");
    if (!done && failsAt(fd, offset)) {
        errno = EIO;
        return -1;
    }
    return next(fd, buffer, count, offset);
}

ssize_t pread64(int fd, void* buffer, size_t count, off_t offset) {
    static auto next = real<ssize_t (*)(int, void*, size_t, off_t)>("pread64");
    if (!done && failsAt(fd, offset)) {
        errno = EIO;
        return -1;
    }
    return next(fd, buffer, count, offset);
}
}
