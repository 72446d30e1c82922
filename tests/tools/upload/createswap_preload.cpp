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
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "preload_support.h"

namespace {

bool swapped = false;

void swapIfDue(int dirfd, const char* path, int flags) {
    const char* name = getenv("QD_CREATESWAP_PATH");
    const char* target = getenv("QD_CREATESWAP_TARGET");
    const char* owner = getenv("QD_CREATESWAP_OWNER");
    char opened[PATH_MAX];
    if (swapped || !(flags & O_CREAT) || !name || !target || !owner ||
        !absolutePath(dirfd, path, opened, sizeof opened) || strcmp(opened, name) != 0)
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

// The swap comes right before the open.
template <typename Open>
int aroundOpen(int dirfd, const char* path, int flags, Open open) {
    swapIfDue(dirfd, path, flags);
    return open();
}

}  // namespace
