#include "common/spool/totio.h"

#include "common/spool/spooler.h"
#include "common/utils/idletimeout.h"
#include "common/utils/qdassert.h"
#include "common/utils/verbose.h"

namespace {
long effectiveTimeout(long timeout) {
    return timeout > 0 ? timeout : long(idleTimeoutSeconds());
}
}  // namespace

ToTransparentIO::ToTransparentIO(Spooler* spooler, const TransparentIOPtr& io, long timeout,
                                 int maxwrite, int maxcache)
    : To(spooler, maxwrite, maxcache), io_(io), timer_(TimeVal(effectiveTimeout(timeout)), this) {
    QD_ASSERT(io.ok(), "ToTransparentIO::ToTransparentIO(): io not ok");
    QD_ASSERT(maxcache >= 1, "ToTransparentIO::ToTransparentIO(): zero cache size");
}

ToTransparentIO::ToTransparentIO(Spooler* spooler, long timeout, int maxwrite, int maxcache)
    : To(spooler, maxwrite, maxcache), timer_(TimeVal(effectiveTimeout(timeout)), this) {
    QD_ASSERT(maxcache >= 1, "ToTransparentIO::ToTransparentIO(): zero cache size");
}

ToTransparentIO::~ToTransparentIO() {
    QD_VERBOSE_LINE("ToTransparentIO::~ToTransparentIO()");
    if (timer_.isRunning()) timer_.stop();
    if (registered_ && io_.ok()) io_->registerOutput(nullptr);
}

void ToTransparentIO::set_io_(const TransparentIOPtr& io) {
    QD_ASSERT(io.ok(), "ToTransparentIO::set_io_(): io not set");
    QD_ASSERT(!io_.ok(), "ToTransparentIO::set_io_(): already set");
    io_ = io;
}

void ToTransparentIO::register_(bool on) {
    if (on == registered_) return;
    registered_ = on;
    io_->registerOutput(on ? this : nullptr);
    if (on)
        restartTimer_();
    else if (timer_.isRunning())
        timer_.stop();
}

void ToTransparentIO::restartTimer_() {
    if (timer_.isRunning()) timer_.stop();
    timer_.start();
}

int ToTransparentIO::put(const SpoolDataPtr& dp, bool finished) {
    QD_VERBOSE_LINE("ToTransparentIO::put(): finished: %d", int(finished));
    QD_ASSERT(finished || dp.ok(), "ToTransparentIO::put(): ! (finished||!finished&&dp.ok())");
    QD_ASSERT(state() != DCERROR && state() != FINISHED,
              "ToTransparentIO::put(): state()==To::DCERROR || state()==To::FINISHED");
    QD_ASSERT(queued() < maxcache(), "ToTransparentIO::put(): called though no space left");
    finished_ = finished;
    if (dp.ok() && !consume_(dp)) append_(dp);
    if (!finished_ || queued() > 0) return OK;
    state_ = FINISHED;
    return FINISHED;
}

int ToTransparentIO::test() {
    QD_ASSERT(running(), "ToTransparentIO::test() called before started");
    if (state() == FINISHED || state() == DCERROR) return state();
    QD_ASSERT(queued() <= maxcache(), "To::test(): more than maxcache_ in datalist_");
    return queued() == maxcache() ? int(WAIT) : int(OK);
}

void ToTransparentIO::start_() {
    QD_VERBOSE_LINE("ToTransparentIO::start_()");
    QD_ASSERT(io_.ok(), "ToTransparentIO::start_(): got no destination");
    register_(true);
}

void ToTransparentIO::stop_() {
    QD_VERBOSE_LINE("ToTransparentIO::stop_()");
    register_(false);
}

void ToTransparentIO::suspend_() {
    QD_ASSERT(io_.ok(), "ToTransparentIO::suspend_(): got no destination");
    // A sink with blocks keeps writing them while the source waits.
    if (queued() > 0) return;
    QD_VERBOSE_LINE("ToTransparentIO::suspend_(): got no data, suspending actually");
    register_(false);
}

void ToTransparentIO::wakeup_() {
    QD_ASSERT(io_.ok(), "ToTransparentIO::wakeup_(): got no destination");
    register_(true);
}

// Blocks are usually 4 KiB, and one system call per block made a transfer
// several times slower than a copy loop with 64 KiB buffers: the blocks
// that wait go out together, in order, in one write.
void ToTransparentIO::takeGathered_(const char*& bytes, int& length, SpoolDataPtr& first) {
    first = take_();
    QD_ASSERT(first.ok(), "ToTransparentIO::write_(): dp is empty");
    bytes = first.data->bytes();
    length = first.data->length();
    if (queued() == 0 || length >= GATHER_LIMIT) return;
    gather_.assign(bytes, bytes + length);
    while (queued() > 0) {
        SpoolDataPtr next = take_();
        QD_ASSERT(next.ok(), "ToTransparentIO::write_(): dp is empty");
        if (gather_.size() + size_t(next.length()) > size_t(GATHER_LIMIT)) {
            putBack_(next);
            break;
        }
        gather_.insert(gather_.end(), next.data->bytes(), next.data->bytes() + next.length());
    }
    bytes = gather_.data();
    length = int(gather_.size());
}

bool ToTransparentIO::write_() {
    QD_ASSERT(queued() > 0, "ToTransparentIO::write_(): called though datalist_ empty");
    QD_ASSERT(io_.ok(), "ToTransparentIO::write_(): IO not ok");
    const char* bytes = nullptr;
    int length = 0;
    SpoolDataPtr first;
    takeGathered_(bytes, length, first);
    const int n = io_->write(bytes, length);
    if (n < 0) {
        QD_VERBOSE_LINE("ToTransparentIO::write_(): could not write");
        error(DcError(DcErrorBase::DC_SOCKET_WRITE_ERROR));
        return false;
    }
    if (n < length) {
        QD_VERBOSE_LINE("ToTransparentIO::write_(): putting back rest");
        putBack_(SpoolDataPtr(Data::copyOf(bytes + n, length - n), 0));
    }
    return true;
}

void ToTransparentIO::outputReady(TransparentIO* io) {
    QD_ASSERT(io == io_.get(), "ToTransparentIO::outputReady(): wrong file number");
    QD_ASSERT(running(), "ToTransparentIO::outputReady() called before started");
    QD_ASSERT(spooler(), "ToTransparentIO::outputReady(): spooler_ nil");
    restartTimer_();
    if (queued() == 0) {
        // The spooler may stop and drop this sink: touch nothing after -1.
        if (spooler()->spool() < 0 || queued() == 0) return;
    }
    if (write_()) {
        if (queued() > 0 || !finished_) {
            state_ = OK;
            return;
        }
        state_ = FINISHED;
    }
    spooler()->spool();
}

void ToTransparentIO::timerExpired(QDTimer*, const TimeVal&) {
    QD_VERBOSE_LINE("ToTransparentIO::timerExpired()");
    error(DcError(DcErrorBase::DC_JOB_TIMED_OUT));
    QD_ASSERT(spooler(), "ToTransparentIO::timerExpired(): spooler_ nil");
    spooler()->spool();
}
