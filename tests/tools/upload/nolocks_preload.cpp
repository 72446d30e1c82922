// Loaded into an uploader with LD_PRELOAD by the record's tests: it plays a
// file system that keeps no POSIX record locks (as some network file
// systems mounted without a lock service), for the files whose name ends
// in ".lock": each request to lock one, or to ask who holds it, fails with
// ENOLCK. Built without the sanitizers: their runtime is the program's.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

namespace {

using Fcntl = int (*)(int, int, ...);

bool namesALock(int fd) {
    char link[64], path[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, sizeof path - 1);
    if (n < 5) return false;
    path[n] = '\0';
    return strcmp(path + n - 5, ".lock") == 0;
}

bool isRecordLock(int cmd) {
    return cmd == F_SETLK || cmd == F_SETLKW || cmd == F_GETLK || cmd == F_OFD_SETLK ||
           cmd == F_OFD_SETLKW || cmd == F_OFD_GETLK;
}

int wrapped(const char* name, int fd, int cmd, void* argument) {
    if (isRecordLock(cmd) && namesALock(fd)) {
        errno = ENOLCK;
        return -1;
    }
    static Fcntl next = nullptr;
    if (!next) next = reinterpret_cast<Fcntl>(dlsym(RTLD_NEXT, name));
    return next(fd, cmd, argument);
}

}  // namespace

extern "C" {

int fcntl(int fd, int cmd, ...) {
    va_list arguments;
    va_start(arguments, cmd);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    return wrapped("fcntl", fd, cmd, argument);
}

int fcntl64(int fd, int cmd, ...) {
    va_list arguments;
    va_start(arguments, cmd);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    return wrapped("fcntl64", fd, cmd, argument);
}

}  // extern "C"
