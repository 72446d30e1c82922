#ifndef QD_COMMON_DISPATCH_DISPATCHER_H
#define QD_COMMON_DISPATCH_DISPATCHER_H

#include "common/Dispatch/dispatcher_base.h"

class Dispatcher_UNIX;

// The process-wide event loop.  There is no main loop: a caller that waits
// for something runs dispatch passes until its condition holds, and every
// callback runs inside such a pass.  Every operation forwards to the Unix
// implementation.
class Dispatcher : public DispatcherBase {
  public:
    // The process-wide loop, made on first use.
    static Dispatcher* instance();
    // Installs another loop (nil: the next instance() makes a new one).  The
    // previous one is neither returned nor destroyed.
    static void instance(Dispatcher* dispatcher);

    Dispatcher();
    ~Dispatcher() override;
    Dispatcher(const Dispatcher&) = delete;
    Dispatcher& operator=(const Dispatcher&) = delete;

    void link(int fd, int mask, IOHandler* handler) override;
    IOHandler* handler(int fd, int mask) const override;
    void unlink(int fd) override;
    void unlink(int fd, int mask) override;
    void startTimer(long sec, long usec, IOHandler* handler) override;
    void stopTimer(IOHandler* handler) override;
    bool dispatch() override;
    bool dispatch(long& sec, long& usec) override;
    void wakeUp() override;
    void registerChild(int pid, ChildHandler* handler) override;
    void unregisterChild(int pid) override;
    void childSignalled() override;
    ChildQueue* childQueue() override;
    void registerEventHandler(void* object, int type, QDEventHandler* handler) override;
    void unregisterEventHandler(void* object, int type) override;
    void sendEvent(const QDEvent& event) override;
    int eventsSent() override;
    int eventsReceived() override;
    void replaceMasks(const fd_set& read, const fd_set& write, const fd_set& except) override;
    void restoreMasks() override;

    // Marks the descriptor ready for that mask so that the next pass calls its
    // handler without waiting; false when no handler is linked there.
    virtual bool setReady(int fd, int mask);

  private:
    Dispatcher_UNIX* impl_;
};

#endif
