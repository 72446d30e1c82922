#ifndef QD_COMMON_SPOOL_FROM_H
#define QD_COMMON_SPOOL_FROM_H

#include <deque>
#include <string>

#include "common/ordale/dcerror.h"
#include "common/ordale/dcheader.h"
#include "common/spool/spooldata.h"
#include "common/utils/smartptr.h"

class Spooler;

// The arguments every source takes.
struct FromArgs {
    enum { DEFAULT_BLOCKSIZE = 4096, DEFAULT_MAXDATA = 20 };

    Spooler* spooler = nullptr;
    // 0 or more: a document-cache header with this number goes before the
    // first data byte; negative: no header.
    long refno = -1;
    int blocksize = DEFAULT_BLOCKSIZE;
    // Queue length that is only worth a trace line.
    int maxdata = DEFAULT_MAXDATA;
    QDDcHeader header;
    // Delivered before anything the source reads itself.
    std::deque<SpoolDataPtr> userdata;
};

// The source of a spooler.  Blocks wait in a queue until the spooler takes
// them with get(); the state tells the spooler whether more will come.
class From : public RefCountedMTSafe {
  public:
    enum State { OK = 0, WAIT = 1, FINISHED = 2, ERROR = 3 };

    explicit From(const FromArgs& args);
    ~From() override;

    void setSpooler(Spooler* spooler);
    void start();
    void stop();
    // The oldest block, with OK while more are queued; the last one travels
    // with the state (FINISHED, WAIT, ERROR); nil data when nothing is
    // queued.
    int get(SpoolDataPtr& dp);
    void suspend();
    void wakeup();

    virtual const char* name() const = 0;
    // Called by the spooler, which tracks suspension itself.
    virtual void suspend_() = 0;
    virtual void wakeup_() = 0;

    Spooler* spooler() const { return spooler_; }
    long refno() const { return refno_; }
    int blocksize() const { return blocksize_; }
    int maxdata() const { return maxdata_; }
    const QDDcHeader& header() const { return header_; }
    void header(const QDDcHeader& header) { header_ = header; }
    int queued() const { return int(datalist_.size()); }
    int state() const { return error_.failed() ? int(ERROR) : state_; }
    bool running() const { return running_; }
    bool suspended() const { return suspended_; }
    void suspended(bool on) { suspended_ = on; }
    const DcError& error() const { return error_; }
    void error(const DcError& error);
    bool ok() const { return error_.ok(); }
    bool failed() const { return error_.failed(); }

    static int live();

  protected:
    virtual void start_() = 0;
    virtual void stop_() = 0;
    virtual void try_read_() = 0;
    // True at the end of data.
    virtual bool read_(SpoolDataPtr& dp) = 0;
    virtual int process_data_(SpoolDataPtr& dp) = 0;

    void flush_(const char* bytes, int length, int flags);
    void flush_(const std::string& bytes, int flags);
    void flush_(const SpoolDataPtr& dp);
    void flush_(const QDDcHeader& header);
    void real_flush_(const char* bytes, int length, int flags);

    int state_ = WAIT;

  private:
    void headerFirst_();

    Spooler* spooler_ = nullptr;
    long refno_;
    int blocksize_;
    int maxdata_;
    QDDcHeader header_;
    std::deque<SpoolDataPtr> userdata_;
    bool running_ = false;
    bool suspended_ = false;
    bool headerSent_ = false;
    std::deque<SpoolDataPtr> datalist_;
    DcError error_ = DcError(DcErrorBase::DC_NO_ERROR);
};

typedef SmartPtr<From> FromPtr;

#endif
