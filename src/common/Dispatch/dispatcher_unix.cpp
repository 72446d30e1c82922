/*
 * Puts the event loop's wait and its test for closed descriptors on select(), with no state kept
 * between calls.
 */
#include "common/Dispatch/dispatcher_unix.h"

#include <cerrno>

namespace Dispatcher_UNIX {

int wait(fd_set sets[MASKS], int nfds, const timeval* timeout) {
    // select() may change its time-out: it gets a copy.
    timeval scratch;
    if (timeout) scratch = *timeout;
    return select(nfds, &sets[0], &sets[1], &sets[2], timeout ? &scratch : nullptr);
}

bool isInvalid(int fd, const bool masks[MASKS]) {
    fd_set probe[MASKS];
    for (int mask = 0; mask < MASKS; ++mask) {
        FD_ZERO(&probe[mask]);
        if (masks[mask]) FD_SET(fd, &probe[mask]);
    }
    timeval zero{0, 0};
    // Only EBADF counts as invalid; a probe that fails for another reason, such as a signal, does
    // not.
    return select(fd + 1, &probe[0], &probe[1], &probe[2], &zero) < 0 && errno == EBADF;
}

}  // namespace Dispatcher_UNIX
