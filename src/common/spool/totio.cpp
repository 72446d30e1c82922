/*
 * Moves queued blocks to a channel in gathered writes, driven from two sides. put() queues a block
 * and drains when the queue is full or the document ends; outputReady() drains when the event loop
 * reports room, then asks the spooler for more. Both go through drain_(), write_() and
 * writeGathered_(), and waitingForRoom_ holds them back until the next report. A failed write or a
 * timeout is recorded with error() before the spooler is called, so state() already says DCERROR
 * by then.
 */
#include "common/spool/totio.h"

#include <climits>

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
    // With 0, test() would answer WAIT from the start and put() could never pass its own check for
    // space.
    QD_ASSERT(maxcache >= 1, "ToTransparentIO::ToTransparentIO(): zero cache size");
}

ToTransparentIO::ToTransparentIO(Spooler* spooler, long timeout, int maxwrite, int maxcache)
    : To(spooler, maxwrite, maxcache), timer_(TimeVal(effectiveTimeout(timeout)), this) {
    QD_ASSERT(maxcache >= 1, "ToTransparentIO::ToTransparentIO(): zero cache size");
}

ToTransparentIO::~ToTransparentIO() {
    QD_VERBOSE_LINE("ToTransparentIO::~ToTransparentIO()");
    if (timer_.isRunning()) timer_.stop();
    // register_() gave the channel a bare pointer to this sink, which has to be withdrawn before
    // the sink goes.
    if (registered_ && io_.ok()) io_->registerOutput(nullptr);
}

void ToTransparentIO::set_io_(const TransparentIOPtr& io) {
    QD_ASSERT(io.ok(), "ToTransparentIO::set_io_(): io not set");
    QD_ASSERT(!io_.ok(), "ToTransparentIO::set_io_(): already set");
    io_ = io;
}

void ToTransparentIO::register_(bool on) {
    // A repeated wakeup must not restart the timer, or it would keep extending the timeout of a
    // channel that takes nothing.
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
    // A select before every write cost more than the write: a full queue
    // and the end of the document go out now, while the channel has room.
    if ((finished_ || queued() >= maxcache()) && !waitingForRoom_ && !drain_()) return DCERROR;
    // Blocks still queued at the end of the document give OK here; outputReady() sets FINISHED
    // once they are out.
    if (!finished_ || queued() > 0) return OK;
    state_ = FINISHED;
    return FINISHED;
}

int ToTransparentIO::test() {
    QD_ASSERT(running(), "ToTransparentIO::test() called before started");
    if (state() == FINISHED || state() == DCERROR) return state();
    QD_ASSERT(queued() <= maxcache(), "To::test(): more than maxcache_ in datalist_");
    // put() has already tried to write a full queue, so WAIT means that the channel must report
    // room first.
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

// Deregistering also stops the timer, so time spent waiting for a slow source does not count
// against the channel.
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

ToTransparentIO::WriteResult ToTransparentIO::writeGathered_() {
    QD_ASSERT(queued() > 0, "ToTransparentIO::write_(): called though datalist_ empty");
    QD_ASSERT(io_.ok(), "ToTransparentIO::write_(): IO not ok");
    // Both vectors are members so that their storage is reused from write to write.
    taken_.clear();
    vector_.clear();
    size_t offered = 0;
    while (queued() > 0 && vector_.size() < size_t(IOV_MAX)) {
        SpoolDataPtr next = take_();
        QD_ASSERT(next.ok(), "ToTransparentIO::write_(): dp is empty");
        const size_t length = size_t(next.length());
        // The first block is exempt from the limit, otherwise one above GATHER_LIMIT could never
        // leave. With 4096-byte blocks, sixteen make exactly 65536 and go together; a seventeenth
        // is put back.
        if (!taken_.empty() && offered + length > size_t(GATHER_LIMIT)) {
            putBack_(next);
            break;
        }
        vector_.push_back(iovec{const_cast<char*>(next.data->bytes()), length});
        taken_.push_back(next);
        offered += length;
    }
    const int n = io_->tryWritev(vector_.data(), int(vector_.size()));
    if (n < 0) {
        QD_VERBOSE_LINE("ToTransparentIO::write_(): could not write");
        // Until here taken_ kept the bytes alive that vector_ points to. After a failure the
        // blocks are dropped, not queued again.
        taken_.clear();
        error(DcError(DcErrorBase::DC_SOCKET_WRITE_ERROR));
        return WRITE_FAILED;
    }
    // Any progress renews the timeout; a write that took 0 bytes leaves the timer running.
    if (n > 0) restartTimer_();
    writtenThisPass_ += size_t(n);
    // Sixteen writes of 65536 bytes reach PASS_LIMIT exactly, so the sixteenth answers WRITE_WAIT
    // although the channel took all of it.
    if (size_t(n) == offered) {
        taken_.clear();
        return writtenThisPass_ < size_t(PASS_LIMIT) ? WRITE_MORE : WRITE_WAIT;
    }
    QD_VERBOSE_LINE("ToTransparentIO::write_(): putting back rest");
    putBackUnwritten_(size_t(n));
    return WRITE_WAIT;
}

// The blocks behind the one the write ended in go back untouched; only the
// unwritten tail of that one is copied.
void ToTransparentIO::putBackUnwritten_(size_t written) {
    // The caller passes less than the total offered, so the loop stops inside taken_. For three
    // 4096-byte blocks and 5000 written, it ends with first at 1 and written at 904: the third
    // block goes back whole, then the 3192-byte tail of the second in front of it.
    size_t first = 0;
    while (written >= size_t(taken_[first].length())) written -= size_t(taken_[first++].length());
    // putBack_() adds at the front, so the last block has to go first to restore the order.
    for (size_t i = taken_.size() - 1; i > first; --i) putBack_(taken_[i]);
    const SpoolDataPtr& partial = taken_[first];
    if (written == 0)
        putBack_(partial);
    else
        putBack_(SpoolDataPtr(
            Data::copyOf(partial.data->bytes() + written, partial.length() - int(written)),
            partial.flags));
    taken_.clear();
}

bool ToTransparentIO::write_() {
    const WriteResult result = writeGathered_();
    // Only outputReady() clears this flag again; until then drain_() writes nothing.
    if (result == WRITE_WAIT) waitingForRoom_ = true;
    return result != WRITE_FAILED;
}

bool ToTransparentIO::drain_() {
    // Writing needs the channel non-blocking, which it is while registered.
    register_(true);
    while (queued() > 0 && !waitingForRoom_)
        if (!write_()) return false;
    return true;
}

void ToTransparentIO::outputReady(TransparentIO* io) {
    QD_ASSERT(io == io_.get(), "ToTransparentIO::outputReady(): wrong file number");
    QD_ASSERT(running(), "ToTransparentIO::outputReady() called before started");
    QD_ASSERT(spooler(), "ToTransparentIO::outputReady(): spooler_ nil");
    // The spooler may stop and drop this sink from inside spool().
    const ToPtr self(this);
    restartTimer_();
    // Both are reset before drain_(), which would otherwise return at once or end its burst early.
    waitingForRoom_ = false;
    writtenThisPass_ = 0;
    if (!drain_()) {
        spooler()->spool();
        return;
    }
    // The sink stays registered, so the next report of room continues with the rest.
    if (queued() > 0) return;
    if (finished_) {
        state_ = FINISHED;
        spooler()->spool();
        return;
    }
    // Room and nothing queued: the source's blocks are written as they come.
    if (spooler()->spool() < 0) return;
    // Nothing came (the source or another sink waits): no need to be called
    // again before the spooler brings a block.
    if (running() && queued() == 0 && state() == OK) register_(false);
}

void ToTransparentIO::timerExpired(QDTimer*, const TimeVal&) {
    QD_VERBOSE_LINE("ToTransparentIO::timerExpired()");
    const ToPtr self(this);
    // The error is set first so that the spooler finds the sink in DCERROR when it runs.
    error(DcError(DcErrorBase::DC_JOB_TIMED_OUT));
    QD_ASSERT(spooler(), "ToTransparentIO::timerExpired(): spooler_ nil");
    spooler()->spool();
}
