#ifndef QD_COMMON_DISPATCH_DISPATCHER_BASE_H
#define QD_COMMON_DISPATCH_DISPATCHER_BASE_H

#include <sys/select.h>

class IOHandler;
class ChildHandler;
class ChildQueue;
class QDEventHandler;
struct QDEvent;

// Descriptor masks of link, unlink, handler and setReady.
enum DispatcherMask { DISPATCH_READ = 0, DISPATCH_WRITE = 1, DISPATCH_EXCEPT = 2 };

// The operations of the event loop.  Times are (seconds, microseconds) pairs.
class DispatcherBase {
  public:
    virtual ~DispatcherBase() = default;

    virtual void link(int fd, int mask, IOHandler* handler) = 0;
    virtual IOHandler* handler(int fd, int mask) const = 0;
    // Removes the descriptor from all three masks.
    virtual void unlink(int fd) = 0;
    virtual void unlink(int fd, int mask) = 0;

    // One expiry sec seconds and usec microseconds from now.
    virtual void startTimer(long sec, long usec, IOHandler* handler) = 0;
    // Cancels the handler's earliest pending expiry.
    virtual void stopTimer(IOHandler* handler) = 0;

    // One pass, waiting until a descriptor is ready or a timer is due.
    virtual bool dispatch() = 0;
    // One pass waiting at most (sec, usec); on return they hold the time left.
    virtual bool dispatch(long& sec, long& usec) = 0;
    // The current or next wait returns at once; safe from a signal handler.
    virtual void wakeUp() = 0;

    virtual void registerChild(int pid, ChildHandler* handler) = 0;
    virtual void unregisterChild(int pid) = 0;
    // A child changed state: the next pass reaps children.  Safe from a
    // signal handler.
    virtual void childSignalled() = 0;
    virtual ChildQueue* childQueue() = 0;

    virtual void registerEventHandler(void* object, int type, QDEventHandler* handler) = 0;
    virtual void unregisterEventHandler(void* object, int type) = 0;
    virtual void sendEvent(const QDEvent& event) = 0;
    virtual int eventsSent() = 0;
    virtual int eventsReceived() = 0;

    // Serves only the given descriptor sets until restoreMasks.
    virtual void replaceMasks(const fd_set& read, const fd_set& write, const fd_set& except) = 0;
    virtual void restoreMasks() = 0;
};

#endif
