// Loaded into an uploader with LD_PRELOAD by the record's tests: it plays
// another local user who, where the temporary folder is open to everyone
// without the sticky bit, moves the user's checked private folder away and
// puts a link to a folder of theirs in its place, at the one moment that
// does the most harm, deterministically:
//   QD_SWAP_FOLDER  the folder (an absolute path)
//   QD_SWAP_ASIDE   where it is moved
//   QD_SWAP_LINK    what the link put in its place leads to
//   QD_SWAP_WHEN    "before-open": right before the program first opens the
//                   folder or a file in it (it checked the folder by its
//                   name already, or checks what it opened); "after-open":
//                   right after that open returned
//   QD_SWAP_FIFO    when set, a FIFO is put in the place instead of a link
//                   (QD_SWAP_LINK unused): another user who swaps a file of
//                   the tree, QD_SWAP_FOLDER naming the file, for a FIFO
//                   that no one writes to, at an open of its content (an
//                   O_PATH open, a look at the name, is let by)
//   QD_SWAP_DEVICE  when set, as QD_SWAP_FIFO with a character device
//                   (a copy of /dev/null, made as root) in place of the FIFO
// once in the process's life. Built without the sanitizers: it wraps the
// calls that their runtime wraps in the program too.
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "preload_support.h"

namespace {

bool swapped = false;

// The absolute path the call opens, written to out (false when it cannot
// be told).
bool openedPath(int dirfd, const char* path, char* out, size_t size) {
    if (!path) return false;
    // A descriptor opened again through procfs opens what it holds: its
    // path is the one the descriptor was opened by.
    static const char again[] = "/proc/self/fd/";
    if (strncmp(path, again, sizeof again - 1) == 0) {
        const ssize_t n = readlink(path, out, size - 1);
        if (n <= 0) return false;
        out[n] = '\0';
        return true;
    }
    return absolutePath(dirfd, path, out, size);
}

// Whether the call opens the folder or something in it.
bool opensTheFolder(int dirfd, const char* path) {
    const char* folder = getenv("QD_SWAP_FOLDER");
    char opened[PATH_MAX];
    if (!folder || !openedPath(dirfd, path, opened, sizeof opened)) return false;
    const size_t length = strlen(folder);
    return strncmp(opened, folder, length) == 0 &&
           (opened[length] == '\0' || opened[length] == '/');
}

void swapTheFolder() {
    swapped = true;
    const char* folder = getenv("QD_SWAP_FOLDER");
    const char* aside = getenv("QD_SWAP_ASIDE");
    const char* link = getenv("QD_SWAP_LINK");
    const bool device = getenv("QD_SWAP_DEVICE") != nullptr;
    const bool fifo = device || getenv("QD_SWAP_FIFO") != nullptr;
    if (!aside || (!fifo && !link) || rename(folder, aside) != 0 ||
        (device ? mknod(folder, S_IFCHR | 0666, makedev(1, 3))
         : fifo ? mkfifo(folder, 0644)
                : symlink(link, folder)) != 0) {
        static const char failed[] = "swapfolder_preload: the swap failed\n";
        ssize_t ignored = write(2, failed, sizeof failed - 1);
        (void)ignored;
        _exit(99);
    }
}

// A file of the tree is swapped at an open of its content: an O_PATH open
// only looks at the name (as a walk along a path does), and reads nothing.
bool due(const char* when, int dirfd, const char* path, int flags) {
    const char* wanted = getenv("QD_SWAP_WHEN");
    if ((getenv("QD_SWAP_FIFO") || getenv("QD_SWAP_DEVICE")) && (flags & O_PATH)) return false;
    return !swapped && wanted && strcmp(wanted, when) == 0 && opensTheFolder(dirfd, path);
}

// The open calls, each between the two moments.
template <typename Open>
int aroundOpen(int dirfd, const char* path, int flags, Open open) {
    const bool before = due("before-open", dirfd, path, flags);
    if (before) swapTheFolder();
    const bool after = !before && due("after-open", dirfd, path, flags);
    const int fd = open();
    if (after && fd >= 0) swapTheFolder();
    return fd;
}

}  // namespace

// opendir, besides the open calls that preload_support.h wraps.
extern "C" {

DIR* opendir(const char* path) {
    static auto next = real<DIR* (*)(const char*)>("opendir");
    const bool before = due("before-open", AT_FDCWD, path, 0);
    if (before) swapTheFolder();
    const bool after = !before && due("after-open", AT_FDCWD, path, 0);
    DIR* folder = next(path);
    if (after && folder) swapTheFolder();
    return folder;
}

}  // extern "C"
