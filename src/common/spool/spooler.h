#ifndef QD_COMMON_SPOOL_SPOOLER_H
#define QD_COMMON_SPOOL_SPOOLER_H

#include <vector>

#include "common/ordale/dcerror.h"
#include "common/spool/from.h"
#include "common/spool/to.h"

// Follows the progress of a spooler: the byte count of each block taken
// from the source.
class SpoolObserver {
  public:
    virtual void spooled(int bytes) = 0;

  protected:
    ~SpoolObserver() = default;
};

// Copies one source to any number of sinks without blocking: spool() moves
// blocks until a sink is full, the source has nothing, or the transfer ends,
// and is called again by the source's and sinks' event handlers.
//
// error() holds the source's failure or, when a sink failed, that sink's
// failure: a caller who looks only at the spooler never mistakes a transfer
// that lost bytes on a sink for a complete one.  The other sinks go on.
class Spooler : public RefCountedMTSafe {
  public:
    Spooler() = default;
    ~Spooler() override;

    void from(const FromPtr& source);
    void to(const ToPtr& sink);
    void begin();
    // -1 once the transfer has ended, 0 while it waits for events.
    int spool();
    void end();
    void observer(SpoolObserver* observer) { observer_ = observer; }

    long spooled() const { return spooled_; }
    bool finished() const { return finished_; }
    // Ended: every sink done or failed, or the source failed.
    bool ended() const { return ended_; }
    const FromPtr& from() const { return from_; }
    const DcError& error() const { return error_; }
    int sinkFailures() const { return sinkFailures_; }

  protected:
    virtual void done_() {}

  private:
    bool testSinks_(int& waiting);
    void suspendSource_();
    int sourceFailed_();
    int finish_();

    FromPtr from_;
    std::vector<ToPtr> tolist_;
    SpoolObserver* observer_ = nullptr;
    bool running_ = false;
    bool finished_ = false;
    bool ended_ = false;
    long spooled_ = 0;
    int sinkFailures_ = 0;
    DcError error_ = DcError(DcErrorBase::DC_NO_ERROR);
};

typedef SmartPtr<Spooler> SpoolerPtr;

#endif
