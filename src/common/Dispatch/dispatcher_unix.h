#ifndef QD_COMMON_DISPATCH_DISPATCHER_UNIX_H
#define QD_COMMON_DISPATCH_DISPATCHER_UNIX_H

#include <csignal>
#include <memory>
#include <vector>

#include "common/Dispatch/childqueue.h"
#include "common/Dispatch/dispatcher_base.h"
#include "common/Dispatch/expiryqueue.h"

class QDEventDispatcher_UNIX;

// The select() loop behind Dispatcher: one handler per descriptor and mask,
// descriptors marked ready for the next pass, one saved copy of the masks for
// the exclusive mode of a channel, the expiry queue of timers, the child
// queue and the posted-event channel.
class Dispatcher_UNIX : public DispatcherBase {
  public:
    Dispatcher_UNIX();
    ~Dispatcher_UNIX() override;
    Dispatcher_UNIX(const Dispatcher_UNIX&) = delete;
    Dispatcher_UNIX& operator=(const Dispatcher_UNIX&) = delete;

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
    virtual bool setReady(int fd, int mask);

    // One more than the highest descriptor with a handler; 0 when none.
    int nfds() const { return nfds_; }
    long limit() const { return limit_; }

  private:
    static constexpr int MASKS = 3;

    bool dispatchPass_(const timeval* limit);
    bool readyPending_() const;
    int takeReady_(fd_set pass[MASKS]);
    int waitForDescriptors_(fd_set pass[MASKS], const timeval* limit);
    // The select() time-out: the caller's time left, cut short by the
    // earliest timer; null waits without limit.
    const timeval* nextWaitTimeout_(const timeval* deadline, timeval& wait) const;
    void dropInvalidDescriptors_();
    void notify_(fd_set pass[MASKS], int n);
    void serve_(int fd, int mask, fd_set pass[MASKS]);
    void waitForChild_();
    void detach_(int fd);
    void detach_(int fd, int mask);
    void shrinkNfds_(int fd);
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
