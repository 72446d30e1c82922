#ifndef QD_COMMON_DISPATCH_EVENTDISPATCHER_UNIX_H
#define QD_COMMON_DISPATCH_EVENTDISPATCHER_UNIX_H

#include <cstddef>
#include <map>

#include "common/Dispatch/dpevent.h"
#include "common/Dispatch/iohandler.h"

class Dispatcher;
class QDEventHandler;

// The posted-event channel of a loop: a socket pair whose read end the loop
// watches.  An event is delivered in a later pass to the handler registered
// for its object and type, never from the sender's call.
class QDEventDispatcher_UNIX : public IOHandler {
  public:
    static constexpr int TYPES = 4;

    explicit QDEventDispatcher_UNIX(Dispatcher* owner);
    ~QDEventDispatcher_UNIX() override;
    QDEventDispatcher_UNIX(const QDEventDispatcher_UNIX&) = delete;
    QDEventDispatcher_UNIX& operator=(const QDEventDispatcher_UNIX&) = delete;

    void registerHandler(void* object, int type, QDEventHandler* handler);
    void unregisterHandler(void* object, int type);
    void send(const QDEvent& event);
    // Reads at most one event a call; the rest wait for the next pass.
    IOResult inputReady(int fd) override;

    int sentCount() const { return sent_; }
    int receivedCount() const { return received_; }

  private:
    int writeFd_ = -1;
    int sent_ = 0;
    int readFd_ = -1;
    int received_ = 0;
    QDEvent event_;
    std::size_t filled_ = 0;
    Dispatcher* owner_;
    std::map<void*, QDEventHandler*> handlers_[TYPES];
};

#endif
