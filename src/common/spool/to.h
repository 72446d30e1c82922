#ifndef QD_COMMON_SPOOL_TO_H
#define QD_COMMON_SPOOL_TO_H

#include <deque>

#include "common/ordale/dcerror.h"
#include "common/spool/spooldata.h"
#include "common/utils/smartptr.h"

class Spooler;

// A sink of a spooler: queues at most maxcache blocks and writes them at the
// pace of its own channel.
class To : public RefCountedMTSafe {
  public:
    enum State { OK = 0, WAIT = 1, FINISHED = 2, DCERROR = 3 };
    enum { DEFAULT_MAXWRITE = 4096, DEFAULT_MAXCACHE = 10 };

    To(Spooler* spooler, int maxwrite, int maxcache);
    ~To() override;

    // finished: no further block follows.  Never answers WAIT.
    virtual int put(const SpoolDataPtr& dp, bool finished) = 0;
    // OK (room for a block), WAIT (full), FINISHED or DCERROR.
    virtual int test() = 0;
    virtual const char* name() const = 0;
    // The source has nothing at the moment / a block is about to come.
    virtual void suspend_() = 0;
    virtual void wakeup_() = 0;

    void setSpooler(Spooler* spooler);
    void start();
    void stop();
    void suspend() { suspend_(); }
    void wakeup() { wakeup_(); }

    Spooler* spooler() const { return spooler_; }
    int maxwrite() const { return maxwrite_; }
    int maxcache() const { return maxcache_; }
    int queued() const { return int(datalist_.size()); }
    int state() const { return error_.failed() ? int(DCERROR) : state_; }
    bool running() const { return running_; }
    const DcError& error() const { return error_; }
    void error(const DcError& error);

    static int live();

  protected:
    virtual void start_() = 0;
    virtual void stop_() = 0;
    // Writes the oldest block; false on failure, with the error set.
    virtual bool write_() = 0;
    // True when the sink took the block itself and it is not queued.
    virtual bool consume_(const SpoolDataPtr& dp) = 0;

    void append_(const SpoolDataPtr& dp) { datalist_.push_back(dp); }
    void putBack_(const SpoolDataPtr& dp) { datalist_.push_front(dp); }
    SpoolDataPtr take_();

    int state_ = OK;

  private:
    Spooler* spooler_;
    bool running_ = false;
    int maxwrite_;
    int maxcache_;
    std::deque<SpoolDataPtr> datalist_;
    DcError error_ = DcError(DcErrorBase::DC_NO_ERROR);
};

typedef SmartPtr<To> ToPtr;

#endif
