#ifndef QD_COMMON_DISPATCH_DISPATCHER_UNIX_H
#define QD_COMMON_DISPATCH_DISPATCHER_UNIX_H

#include <sys/select.h>

// The platform's wait step of the event loop: everything else (masks,
// handlers, timers, children, posted events) belongs to Dispatcher, which
// calls only these two functions, so another wait primitive replaces this
// file alone.
namespace Dispatcher_UNIX {

constexpr int MASKS = 3;

// Waits until a descriptor of the sets (below nfds) is ready or the
// time-out (nil: none) has passed; on return the sets hold the ready ones.
// The number of ready descriptors, 0 at the time-out, -1 with errno set.
int wait(fd_set sets[MASKS], int nfds, const timeval* timeout);

// Whether fd, looked at for the given masks, is no open descriptor.
bool isInvalid(int fd, const bool masks[MASKS]);

}  // namespace Dispatcher_UNIX

#endif
