#ifndef QD_COMMON_SPOOL_TOTIO_H
#define QD_COMMON_SPOOL_TOTIO_H

#include <sys/uio.h>

#include <vector>

#include "common/Dispatch/qdtimer.h"
#include "common/Dispatch/tio.h"
#include "common/spool/to.h"

// A sink that writes to a transparent IO channel.  It writes first: a full
// queue, and the last block, go out at once in gathered writes for as long
// as the channel takes each write whole.  A short write (the rest stays
// first in the queue) makes it wait for the event loop to report room, and
// so does PASS_LIMIT bytes written since the loop last did, so that other
// channels (the request that announced the transfer, above all) are served
// between bursts.  Blocks that wait while the source has nothing go out when
// the loop next reports room, together with whatever input comes meanwhile.
// A channel that takes nothing for the timeout fails the sink with
// DC_JOB_TIMED_OUT.
class ToTransparentIO : public To, public TransparentIOUser, public QDTimerHandler {
  public:
    // The most bytes of consecutive queued blocks that one write carries.
    enum { GATHER_LIMIT = 64 * 1024 };
    // The most bytes written between two reports of room by the event loop.
    enum { PASS_LIMIT = 1024 * 1024 };

    // The queue length for bulk data in blocks of blocksize bytes: a full
    // queue is one gathered write of GATHER_LIMIT bytes.  Loopback TCP moved
    // 40 KiB writes (ten 4 KiB blocks) a fifth slower than 64 KiB ones.
    static int bulkMaxcache(int blocksize) {
        return blocksize > 0 && blocksize < GATHER_LIMIT ? GATHER_LIMIT / blocksize : 1;
    }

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
    // A write came back short, or PASS_LIMIT bytes went out: nothing more is
    // written before the event loop reports room.
    bool waitingForRoom() const { return waitingForRoom_; }
    long timeout() const { return long(timer_.interval().seconds()); }

  protected:
    void set_io_(const TransparentIOPtr& io);
    void start_() override;
    void stop_() override;
    bool write_() override;
    bool consume_(const SpoolDataPtr&) override { return false; }

  private:
    // After a write: failed, wait for the loop to report room, or go on.
    enum WriteResult { WRITE_FAILED, WRITE_WAIT, WRITE_MORE };

    void register_(bool on);
    void restartTimer_();
    // One gathered write of the oldest blocks, up to GATHER_LIMIT bytes (a
    // larger block goes alone); what it did not take goes back in order.
    WriteResult writeGathered_();
    void putBackUnwritten_(size_t written);
    // Writes while the channel takes everything offered; false on failure,
    // with the error set.
    bool drain_();

    TransparentIOPtr io_;
    std::vector<SpoolDataPtr> taken_;
    std::vector<iovec> vector_;
    bool finished_ = false;
    bool registered_ = false;
    bool waitingForRoom_ = false;
    size_t writtenThisPass_ = 0;
    QDTimer timer_;
};

#endif
