// What the libraries that the uploader tests preload share: the real
// function a wrapper passes a call on to, the mode an open call carries,
// the absolute path it opens, and the four open calls themselves, each of
// which goes through aroundOpen (defined by the including file) to reach
// the real one. Each preload library includes it from its one file.
#pragma once

#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <unistd.h>

namespace {

template <typename Function>
Function real(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

mode_t modeOf(int flags, va_list arguments) {
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? mode_t(va_arg(arguments, int))
                                                                 : 0;
}

// The absolute path a call with dirfd and path opens, written to out (false
// when it cannot be told).
bool absolutePath(int dirfd, const char* path, char* out, size_t size) {
    if (!path) return false;
    if (path[0] == '/') return snprintf(out, size, "%s", path) < int(size);
    char base[PATH_MAX];
    if (dirfd == AT_FDCWD) {
        if (!getcwd(base, sizeof base)) return false;
    } else {
        char link[64];
        snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
        const ssize_t n = readlink(link, base, sizeof base - 1);
        if (n <= 0) return false;
        base[n] = '\0';
    }
    return snprintf(out, size, "%s/%s", base, path) < int(size);
}

// What the library does around an open call; open() makes the real call
// and returns its result.
template <typename Open>
int aroundOpen(int dirfd, const char* path, int flags, Open open);

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    static auto next = real<int (*)(const char*, int, ...)>("open");
    return aroundOpen(AT_FDCWD, path, flags, [&] { return next(path, flags, mode); });
}

int open64(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    static auto next = real<int (*)(const char*, int, ...)>("open64");
    return aroundOpen(AT_FDCWD, path, flags, [&] { return next(path, flags, mode); });
}

int openat(int dirfd, const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    static auto next = real<int (*)(int, const char*, int, ...)>("openat");
    return aroundOpen(dirfd, path, flags, [&] { return next(dirfd, path, flags, mode); });
}

int openat64(int dirfd, const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    static auto next = real<int (*)(int, const char*, int, ...)>("openat64");
    return aroundOpen(dirfd, path, flags, [&] { return next(dirfd, path, flags, mode); });
}

}  // extern "C"
