// Loaded into an uploader with LD_PRELOAD by the output path tests: it
// plays another local user who puts a symbolic link of theirs at a name in
// a folder everyone may write in, after the program looked at the name and
// found nothing there, right before the open that would make the file:
//   QD_CREATESWAP_PATH    the name (an absolute path)
//   QD_CREATESWAP_TARGET  what the link leads to
//   QD_CREATESWAP_OWNER   the link's owner (a user id)
// once in the process's life, at the first open of the name that may make
// it (O_CREAT). Built without the sanitizers: it wraps the calls that
// their runtime wraps in the program too.
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace {

bool swapped = false;

// The absolute path the call opens, written to out (false when it cannot
// be told).
bool openedPath(int dirfd, const char* path, char* out, size_t size) {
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

void swapIfDue(int dirfd, const char* path, int flags) {
    const char* name = getenv("QD_CREATESWAP_PATH");
    const char* target = getenv("QD_CREATESWAP_TARGET");
    const char* owner = getenv("QD_CREATESWAP_OWNER");
    char opened[PATH_MAX];
    if (swapped || !(flags & O_CREAT) || !name || !target || !owner ||
        !openedPath(dirfd, path, opened, sizeof opened) || strcmp(opened, name) != 0)
        return;
    swapped = true;
    const uid_t user = uid_t(strtoul(owner, nullptr, 10));
    if (symlink(target, name) != 0 || lchown(name, user, gid_t(user)) != 0) {
        static const char failed[] = "createswap_preload: the swap failed\n";
        ssize_t ignored = write(2, failed, sizeof failed - 1);
        (void)ignored;
        _exit(99);
    }
}

template <typename Function>
Function real(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

mode_t modeOf(int flags, va_list arguments) {
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? mode_t(va_arg(arguments, int))
                                                                 : 0;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    static auto next = real<int (*)(const char*, int, ...)>("open");
    swapIfDue(AT_FDCWD, path, flags);
    return next(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    static auto next = real<int (*)(const char*, int, ...)>("open64");
    swapIfDue(AT_FDCWD, path, flags);
    return next(path, flags, mode);
}

int openat(int dirfd, const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    static auto next = real<int (*)(int, const char*, int, ...)>("openat");
    swapIfDue(dirfd, path, flags);
    return next(dirfd, path, flags, mode);
}

int openat64(int dirfd, const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    static auto next = real<int (*)(int, const char*, int, ...)>("openat64");
    swapIfDue(dirfd, path, flags);
    return next(dirfd, path, flags, mode);
}

}  // extern "C"
