#ifndef QD_COMMON_DISPATCH_TIOBR_H
#define QD_COMMON_DISPATCH_TIOBR_H

#include "common/Dispatch/putback.h"
#include "common/Dispatch/timermanager.h"
#include "common/Dispatch/tio.h"

// A channel in front of another channel that takes bytes back (putBack).
// While it holds put-back bytes it is detached from the wrapped channel's
// input and calls its reader from the next pass instead, so the reader
// cannot tell given-back bytes from new input.
class TransparentBReadIO : public TransparentIO, public TransparentIOUser, public TimerUser {
  public:
    explicit TransparentBReadIO(const TransparentIOPtr& io);
    ~TransparentBReadIO() override;

    void registerOutput(TransparentIOUser* writer) override;
    void registerInput(TransparentIOUser* reader) override;
    // Put-back bytes first; a read never mixes them with new input.
    int read(void* buffer, int size) override;
    // Put-back bytes fill the first buffer only, as read() gives them.
    int readv(const iovec* buffers, int count) override;
    int write(const void* data, int length) override;
    int tryWritev(const iovec* buffers, int count) override;
    void egoist(bool on) override;
    bool doTheHack(Hack action) override;
    virtual void putBack(const void* data, int length);

    int heldBytes() const { return list_.bytes(); }
    bool timerRunning() const { return timerRunning_; }

    // From the wrapped channel.
    void inputReady(TransparentIO* io) override;
    void outputReady(TransparentIO* io) override;
    // From the timer manager.
    void timerExpired(long sec, long usec) override;

  private:
    void startTimer_();
    void stopTimer_();

    bool timerRunning_ = false;
    TransparentIOPtr io_;
    PutbackList list_;
};

#endif
