#ifndef QD_COMMON_DISPATCH_IOHANDLER_H
#define QD_COMMON_DISPATCH_IOHANDLER_H

#include <sys/time.h>

// What a descriptor callback asks of the event loop once it returns.
enum class IOResult {
    DETACH,  // unlink the descriptor from all three masks
    DONE,    // wait for the descriptor as before
    AGAIN,   // call again in the next pass without waiting
};

// How a handler's own wait for input (awaitInput) ended.
enum class AwaitResult {
    UNSUPPORTED,  // the handler cannot wait itself: the loop waits in select()
    SERVED,       // input, or the end of it, came and was served
    TIMED_OUT,    // the limit passed before any input
    INTERRUPTED,  // a signal or a stop now came before any input
};

// Callback interface of everything the event loop calls: descriptor users and
// timers.  The descriptor callbacks detach by default.
class IOHandler {
  public:
    virtual ~IOHandler() = default;
    virtual IOResult inputReady(int fd) { return IOResult::DETACH; }
    virtual IOResult outputReady(int fd) { return IOResult::DETACH; }
    virtual IOResult exceptionReady(int fd) { return IOResult::DETACH; }
    // Called instead of a wait in select() when fd, for reading, is all the
    // loop serves: waits for input at most limit (nil: without limit) in
    // the read that takes it, and serves it.
    virtual AwaitResult awaitInput(int fd, const timeval* limit) {
        return AwaitResult::UNSUPPORTED;
    }
    // sec and usec: the time of day at which the pass processed the expiry.
    virtual void timerExpired(long sec, long usec) {}
};

#endif
