#ifndef QD_COMMON_SPOOL_TOTIO_H
#define QD_COMMON_SPOOL_TOTIO_H

#include <vector>

#include "common/Dispatch/qdtimer.h"
#include "common/Dispatch/tio.h"
#include "common/spool/to.h"

// A sink that writes to a transparent IO channel whenever the event loop
// says the channel can take output.  A channel that takes nothing for the
// timeout fails the sink with DC_JOB_TIMED_OUT.
class ToTransparentIO : public To, public TransparentIOUser, public QDTimerHandler {
  public:
    // The most bytes of consecutive queued blocks that one write carries.
    enum { GATHER_LIMIT = 64 * 1024 };

    // timeout 0 or less: the shared inactivity limit (idleTimeoutSeconds()).
    ToTransparentIO(Spooler* spooler, const TransparentIOPtr& io, long timeout,
                    int maxwrite = DEFAULT_MAXWRITE, int maxcache = DEFAULT_MAXCACHE);
    ToTransparentIO(Spooler* spooler, long timeout, int maxwrite = DEFAULT_MAXWRITE,
                    int maxcache = DEFAULT_MAXCACHE);
    ~ToTransparentIO() override;

    int put(const SpoolDataPtr& dp, bool finished) override;
    int test() override;
    const char* name() const override { return "ToTransparentIO"; }
    void suspend_() override;
    void wakeup_() override;

    void inputReady(TransparentIO*) override {}
    void outputReady(TransparentIO* io) override;
    void timerExpired(QDTimer* timer, const TimeVal& now) override;

    bool registered() const { return registered_; }
    long timeout() const { return long(timer_.interval().seconds()); }

  protected:
    void set_io_(const TransparentIOPtr& io);
    void start_() override;
    void stop_() override;
    bool write_() override;
    bool consume_(const SpoolDataPtr&) override { return false; }

  private:
    void register_(bool on);
    void restartTimer_();

    // Takes the oldest block, joined with the blocks behind it up to
    // GATHER_LIMIT bytes (copied into gather_) when more than one waits.
    void takeGathered_(const char*& bytes, int& length, SpoolDataPtr& first);

    TransparentIOPtr io_;
    std::vector<char> gather_;
    bool finished_ = false;
    bool registered_ = false;
    QDTimer timer_;
};

#endif
