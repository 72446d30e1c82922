#ifndef QD_COMMON_DISPATCH_IOHANDLER_H
#define QD_COMMON_DISPATCH_IOHANDLER_H

// Callback interface of everything the event loop calls: descriptor users and
// timers.  A descriptor callback returns below 0 to have its descriptor
// detached from all three masks, 0 when done, above 0 to be called again in
// the next pass without waiting.  The defaults detach.
class IOHandler {
  public:
    virtual ~IOHandler() = default;
    virtual int inputReady(int fd) { return -1; }
    virtual int outputReady(int fd) { return -1; }
    virtual int exceptionReady(int fd) { return -1; }
    // sec and usec: the time of day at which the pass processed the expiry.
    virtual void timerExpired(long sec, long usec) {}
};

#endif
