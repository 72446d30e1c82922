#ifndef QD_COMMON_SPOOL_FROMTIO_H
#define QD_COMMON_SPOOL_FROMTIO_H

#include <sys/uio.h>

#include <vector>

#include "common/Dispatch/qdtimer.h"
#include "common/Dispatch/tio.h"
#include "common/spool/from.h"
#include "common/spool/readbuffer.h"

struct FromTIOArgs : FromArgs {
    TransparentIOPtr io;
    // Seconds without input before the source fails with DC_JOB_TIMED_OUT;
    // 0 or less: the shared inactivity limit (idleTimeoutSeconds()), so no
    // transfer waits for ever.
    long timeout = -1;
};

// A source that reads a transparent IO channel as the event loop reports
// input.  One vector read per event fills as many blocks of blocksize bytes
// as the queue has room for below maxdata (at least one, at most 64 KiB in
// all): a block stays the most a sink is handed at once, while bulk input
// costs one system call per 64 KiB instead of one per block, and no
// allocation once the blocks of the read before have gone.
class FromTransparentIO : public From, public TransparentIOUser, public QDTimerHandler {
  public:
    explicit FromTransparentIO(const FromTIOArgs& args);
    ~FromTransparentIO() override;

    const char* name() const override { return "FromTransparentIO"; }
    void suspend_() override;
    void wakeup_() override;

    void inputReady(TransparentIO* io) override;
    void outputReady(TransparentIO*) override {}
    void timerExpired(QDTimer* timer, const TimeVal& now) override;

    long timeout() const { return timeout_; }
    // Blocks the next read may fill.
    int blocksPerRead() const;

    static constexpr int MAX_READ_BYTES = 65536;
    static constexpr int MAX_BLOCKS_PER_READ = 64;

  protected:
    void init_io_(const TransparentIOPtr& io);
    void start_() override;
    void stop_() override;
    void try_read_() override;
    bool read_(SpoolDataPtr& dp) override;
    int process_data_(SpoolDataPtr& dp) override;

  private:
    void startTimer_();
    void stopTimer_();
    void spool_(const char* who);

    TransparentIOPtr io_;
    // The buffer of the last read of several blocks (nil: none yet); the
    // next one fills it again once it is idle.
    ReadBufferPtr readBuffer_;
    std::vector<iovec> vector_;
    long timeout_;
    bool registered_ = false;
    QDTimer timer_;
};

#endif
