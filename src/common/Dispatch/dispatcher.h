#ifndef QD_COMMON_DISPATCH_DISPATCHER_H
#define QD_COMMON_DISPATCH_DISPATCHER_H

#include <sys/select.h>

#include <csignal>
#include <memory>
#include <vector>

#include "common/Dispatch/childqueue.h"
#include "common/Dispatch/dispatcher_unix.h"
#include "common/Dispatch/expiryqueue.h"
#include "common/Dispatch/iohandler.h"

class QDEventDispatcher_UNIX;
class QDEventHandler;
struct QDEvent;

// Descriptor masks of link, unlink, handler and setReady.
enum DispatcherMask { DISPATCH_READ = 0, DISPATCH_WRITE = 1, DISPATCH_EXCEPT = 2 };

// The process-wide event loop.  There is no main loop: a caller that waits
// for something runs dispatch passes until its condition holds, and every
// callback runs inside such a pass.  The loop holds one handler per
// descriptor and mask, descriptors marked ready for the next pass, one saved
// copy of the masks for the exclusive mode of a channel, the expiry queue of
// timers, the child queue and the posted-event channel; only the wait itself
// is the platform's (Dispatcher_UNIX).  Times are (seconds, microseconds).
//
// When one descriptor, for reading, is all a pass can serve (no other
// descriptor, no timer due within the pass's limit, no child, no wake-up)
// its handler is asked to wait itself (IOHandler::awaitInput): a request's
// caller then waits for the reply in the read that takes it, one system
// call instead of select() and a read.
//
// A stop now (common/utils/stoprequest.h) ends every pass at once, whether
// it came before the pass or during its wait: the pass then serves nothing
// and returns false. Its descriptor is in every wait; a handler's own wait
// watches it as well. A caller that runs passes until its condition holds
// must test stopNow() too and give up, as it gives up on a silent peer.
//
// Timers: new code uses QDTimer (common/Dispatch/qdtimer.h), one object per
// timer that can be started, stopped and adjusted.  startTimer below and
// TimerManager serve the transport classes built on them.
class Dispatcher {
  public:
    // The process-wide loop, made on first use.
    static Dispatcher* instance();
    // Installs another loop (nil: the next instance() makes a new one).  The
    // previous one is neither returned nor destroyed.
    static void instance(Dispatcher* dispatcher);

    Dispatcher();
    virtual ~Dispatcher();
    Dispatcher(const Dispatcher&) = delete;
    Dispatcher& operator=(const Dispatcher&) = delete;

    void link(int fd, int mask, IOHandler* handler);
    IOHandler* handler(int fd, int mask) const;
    // Removes the descriptor from all three masks.
    void unlink(int fd);
    void unlink(int fd, int mask);
    // Marks the descriptor ready for that mask so that the next pass calls its
    // handler without waiting; false when no handler is linked there.
    bool setReady(int fd, int mask);
    // Whether the next pass calls that handler without waiting.
    bool isReady(int fd, int mask) const;

    // One expiry sec seconds and usec microseconds from now.
    void startTimer(long sec, long usec, IOHandler* handler);
    // Cancels the handler's earliest pending expiry.
    void stopTimer(IOHandler* handler);

    // One pass, waiting until a descriptor is ready or a timer is due.
    bool dispatch();
    // One pass waiting at most (sec, usec); on return they hold the time left.
    bool dispatch(long& sec, long& usec);
    // The current or next wait returns at once; safe from a signal handler.
    void wakeUp();

    void registerChild(int pid, ChildHandler* handler);
    void unregisterChild(int pid);
    // A child changed state: the next pass reaps children.  Safe from a
    // signal handler.
    void childSignalled();
    ChildQueue* childQueue() { return &children_; }

    void registerEventHandler(void* object, int type, QDEventHandler* handler);
    void unregisterEventHandler(void* object, int type);
    void sendEvent(const QDEvent& event);
    int eventsSent() const;
    int eventsReceived() const;

    // Serves only the given descriptor sets until restoreMasks.
    void replaceMasks(const fd_set& read, const fd_set& write, const fd_set& except);
    void restoreMasks();

    // One more than the highest descriptor with a handler; 0 when none.
    int nfds() const { return nfds_; }
    // Descriptors at or above it cannot be linked.
    long limit() const { return limit_; }

  protected:
    static constexpr int MASKS = Dispatcher_UNIX::MASKS;

    // The wait of a pass (Dispatcher_UNIX::wait): a loop made to watch
    // what the passes ask of their waits (a test's) replaces it.
    virtual int wait_(fd_set sets[MASKS], int nfds, const timeval* timeout);

  private:
    bool dispatchPass_(const timeval* limit);
    // The handler's own wait when one descriptor's input is all the pass
    // serves; UNSUPPORTED otherwise.
    AwaitResult awaitSoleInput_(const timeval* limit, const timeval* deadline);
    // The one descriptor linked, and linked only for reading; -1 otherwise.
    int soleReadDescriptor_() const;
    bool readyPending_() const;
    int takeReady_(fd_set pass[MASKS]);
    int waitForDescriptors_(fd_set pass[MASKS], const timeval* limit);
    // The stop descriptor when select() can watch it; -1 otherwise.
    int watchedStopDescriptor_() const;
    // The wait's time-out: the caller's time left, cut short by the earliest
    // timer; null waits without limit.
    const timeval* nextWaitTimeout_(const timeval* deadline, timeval& wait) const;
    void dropInvalidDescriptors_();
    void notify_(fd_set pass[MASKS], int n);
    void serve_(int fd, int mask);
    void waitForChild_();
    void detach_(int fd);
    void detach_(int fd, int mask);
    void shrinkNfds_(int fd);
    bool linked_(int fd) const;
    QDEventDispatcher_UNIX* eventChannel_();

    int nfds_ = 0;
    fd_set registered_[MASKS];
    fd_set ready_[MASKS];
    bool saved_ = false;
    fd_set savedRegistered_[MASKS];
    fd_set savedReady_[MASKS];
    std::vector<IOHandler*> handlers_[MASKS];
    volatile std::sig_atomic_t wake_ = 0;
    ChildQueue children_;
    volatile std::sig_atomic_t childFlag_ = 0;
    std::unique_ptr<QDEventDispatcher_UNIX> channel_;
    ExpiryQueue timers_;
    long limit_ = 0;
};

#endif
