#include "common/utils/standardfds.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

bool openClosedStandardDescriptors() {
    bool allOpen = true;
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free number: this one, since those below it are open.
        const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened != fd && opened >= 0) {
            // Only when a lower one was closed under us meanwhile.
            allOpen = ::dup2(opened, fd) == fd && allOpen;
            ::close(opened);
        }
        if (opened < 0) allOpen = false;
    }
    return allOpen;
}
