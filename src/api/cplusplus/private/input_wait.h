#ifndef QD_API_CPLUSPLUS_PRIVATE_INPUT_WAIT_H
#define QD_API_CPLUSPLUS_PRIVATE_INPUT_WAIT_H

#include "common/Dispatch/qdtimer.h"
#include "common/Dispatch/tio.h"

// Waits in the event loop until a channel has input (or its end) to read,
// at most the shared inactivity limit, so that a peer that stays silent
// cannot hold a blocking read for ever; a stop now ends it at once. Bytes
// the channel holds already (given back with putBack) count as input. The
// channel must have no reader of its own while it waits.
class InputWait : public TransparentIOUser, public QDTimerHandler {
  public:
    explicit InputWait(TransparentIO& io);

    // False when the limit passed first, or a stop now ended the wait
    // (stopped() tells).
    bool wait();
    bool stopped() const { return !ready_ && !expired_; }

    void inputReady(TransparentIO*) override { ready_ = true; }
    void outputReady(TransparentIO*) override {}
    void timerExpired(QDTimer*, const TimeVal&) override { expired_ = true; }

  private:
    TransparentIO& io_;
    SmartPtr<QDTimer> timer_;
    bool ready_ = false;
    bool expired_ = false;
};

#endif
