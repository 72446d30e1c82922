#ifndef QD_COMMON_DISPATCH_IOHANDLER_H
#define QD_COMMON_DISPATCH_IOHANDLER_H

// What a descriptor callback asks of the event loop once it returns.
enum class IOResult {
    DETACH,  // unlink the descriptor from all three masks
    DONE,    // wait for the descriptor as before
    AGAIN,   // call again in the next pass without waiting
};

// Callback interface of everything the event loop calls: descriptor users and
// timers.  The descriptor callbacks detach by default.
class IOHandler {
  public:
    virtual ~IOHandler() = default;
    virtual IOResult inputReady(int fd) { return IOResult::DETACH; }
    virtual IOResult outputReady(int fd) { return IOResult::DETACH; }
    virtual IOResult exceptionReady(int fd) { return IOResult::DETACH; }
    // sec and usec: the time of day at which the pass processed the expiry.
    virtual void timerExpired(long sec, long usec) {}
};

#endif
