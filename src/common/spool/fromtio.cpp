/*
 * Feeds a spooler from an IO channel, driven by events. Input leads to inputReady(), which reads
 * through read_(), queues through process_data_() and then calls spool(), so that the spooler
 * fetches the blocks with get(). A timer restarted at each input event turns silence into an error
 * that takes the same way. Registration with the channel and the timer go together: both are
 * dropped on suspension, stop and end of data.
 */
#include "common/spool/fromtio.h"

#include <sys/uio.h>

#include <algorithm>
#include <memory>

#include "common/spool/spooler.h"
#include "common/utils/idletimeout.h"
#include "common/utils/qdassert.h"
#include "common/utils/verbose.h"

namespace {
// Resolved once, at construction: a later change of the shared limit does not reach an existing
// source.
long effectiveTimeout(long timeout) {
    return timeout > 0 ? timeout : long(idleTimeoutSeconds());
}
}  // namespace

// timer_ is built from timeout_, so timeout_ must stay declared before it in the class.
FromTransparentIO::FromTransparentIO(const FromTIOArgs& args)
    : From(args),
      io_(args.io),
      timeout_(effectiveTimeout(args.timeout)),
      timer_(TimeVal(timeout_), this) {
    QD_VERBOSE_LINE("FromTransparentIO::FromTransparentIO(const FromTIOArgs&)");
}

FromTransparentIO::~FromTransparentIO() {
    stopTimer_();
    // The channel holds a plain pointer to this object, which must be withdrawn before the object
    // goes.
    if (registered_ && io_.ok()) io_->registerInput(nullptr);
}

void FromTransparentIO::init_io_(const TransparentIOPtr& io) {
    // For a channel not given at construction: it can be set once, and must be there before
    // start_() unless an error is already recorded.
    QD_ASSERT(!io_.ok(), "FromTransparentIO::init_io_(): already set");
    QD_ASSERT(io.ok(), "FromTransparentIO::init_io_(): io nil");
    io_ = io;
}

void FromTransparentIO::startTimer_() {
    // Stopped first, so that the full limit counts again from now.
    if (timer_.isRunning()) timer_.stop();
    timer_.start();
}

void FromTransparentIO::stopTimer_() {
    if (timer_.isRunning()) timer_.stop();
}

void FromTransparentIO::spool_(const char* who) {
    QD_ASSERT(spooler(), who);
    spooler()->spool();
}

void FromTransparentIO::start_() {
    QD_VERBOSE_LINE("FromTransparentIO::start_()");
    QD_ASSERT(io_.ok() || failed(), "FromTransparentIO::start_(): IO not yet set and no error");
    // No event would ever report this error, so the spooler is called here and finds it through
    // get().
    if (failed()) {
        spool_("FromTransparentIO::start_(): spooler_ not yet set (1)");
        return;
    }
    registered_ = true;
    io_->registerInput(this);
    startTimer_();
    // User data queued by start() raises no input event, so it is passed on at once.
    if (queued() > 0 || state() == FINISHED || state() == ERROR)
        spool_("FromTransparentIO::start_(): spooler_ not yet set (2)");
}

void FromTransparentIO::stop_() {
    QD_VERBOSE_LINE("FromTransparentIO::stop_()");
    if (!io_.ok()) return;
    if (registered_) io_->registerInput(nullptr);
    registered_ = false;
    stopTimer_();
}

void FromTransparentIO::suspend_() {
    QD_VERBOSE_LINE("FromTransparentIO::suspend_()");
    QD_ASSERT(
        io_.ok(),
        "FromTransparentIO::suspend_(): I must not be suspended if I havent got a source yet");
    if (registered_) io_->registerInput(nullptr);
    registered_ = false;
    // Time spent held back by a slow sink must not count as silence of the source.
    stopTimer_();
}

void FromTransparentIO::wakeup_() {
    QD_VERBOSE_LINE("FromTransparentIO::wakeup_()");
    QD_ASSERT(io_.ok(), "FromTransparentIO::wakeup_(): IO not set");
    if (!registered_) io_->registerInput(this);
    registered_ = true;
    startTimer_();
}

void FromTransparentIO::try_read_() {
    QD_ASSERT(ok() && state_ == OK, "FromTransparentIO::try_read_() called though not OK");
    QD_ASSERT(queued() == 0, "FromTransparentIO::try_read_() called though data present");
    // Nothing is read here, as that waits for the next input event. Leaving OK is what ends the
    // loop in get().
    state_ = WAIT;
}

int FromTransparentIO::blocksPerRead() const {
    const int byBytes = MAX_READ_BYTES / blocksize();
    const int room = maxdata() - queued();
    // With 4096-byte blocks, maxdata 20 and an empty queue this is min(16, 20, 64) = 16; with 15
    // blocks queued, room is 5 and so is the result. A full queue or a blocksize above 65536 gives
    // 0 or less, which becomes 1.
    const int blocks = std::min({byBytes, room, MAX_BLOCKS_PER_READ});
    return blocks > 1 ? blocks : 1;
}

// A read of one block goes into that block's own buffer.  A read of several
// goes into a ReadBuffer: when it fills several blocks, they are records cut
// from that buffer, which serves again once they have all gone; when it
// fills at most one, that block is a copy of its own, so that a trickle pins
// no large buffers, and the buffer serves again at once.
bool FromTransparentIO::read_(SpoolDataPtr& dp) {
    QD_ASSERT(io_.ok(), "FromTransparentIO::read_(): IO not yet set");
    const int count = blocksPerRead();
    const size_t size = size_t(blocksize());
    std::unique_ptr<char[]> single;
    vector_.resize(size_t(count));
    if (count == 1) {
        single.reset(new char[size]);
        vector_[0] = iovec{single.get(), size};
    } else {
        // A buffer with blocks still queued or held by a sink must not be filled again, as their
        // bytes would change. Replacing it is enough: those blocks keep the old one alive until
        // they go.
        if (!readBuffer_.ok() || !readBuffer_->idle() || readBuffer_->blocks() < count)
            readBuffer_ = new ReadBuffer(blocksize(), count);
        for (int i = 0; i < count; ++i)
            vector_[size_t(i)] = iovec{readBuffer_->blockBytes(i), size};
    }
    const int n = io_->readv(vector_.data(), count);
    QD_VERBOSE_LINE("FromTransparentIO::read_(): read %d bytes into %d blocks", n, count);
    // Zero is the end of data and returns true with a nil block; a negative count records an error
    // and returns false.
    if (n <= 0) {
        if (n == 0) {
            dp = SpoolDataPtr(DataPtr(), SpoolDataPtr::END);
            return true;
        }
        dp = SpoolDataPtr(DataPtr(), SpoolDataPtr::READ_ERROR);
        error(DcError(DcErrorBase::DC_SOCKET_READ_ERROR));
        return false;
    }
    if (single) {
        // Until this release() the array belongs to single, which frees it on the returns above.
        dp = SpoolDataPtr(new Data(single.release(), n), 0);
        return false;
    }
    if (size_t(n) <= size) {
        dp = SpoolDataPtr(Data::copyOf(readBuffer_->blockBytes(0), n), 0);
        return false;
    }
    // The full blocks before the last one are queued here; the last goes back
    // to the caller as the one block of a plain read would.
    int left = n;
    // With 4096-byte blocks, 10000 bytes give lengths 4096, 4096 and 1808: two are queued here and
    // the third goes back in dp. For 8192 the second block is the last, so no block of length 0 is
    // ever cut.
    for (int index = 0;; ++index) {
        const int length = left < blocksize() ? left : blocksize();
        left -= length;
        SpoolDataPtr block(readBuffer_->block(index, length), 0);
        if (left == 0) {
            dp = block;
            return false;
        }
        state_ = process_data_(block);
    }
}

int FromTransparentIO::process_data_(SpoolDataPtr& dp) {
    const bool end = dp.flags & SpoolDataPtr::END;
    QD_ASSERT(dp.ok() || end,
              "FromTransparentIO::process_data_(): error not checked before calling this function");
    if (!dp.ok()) return FINISHED;
    // flush_() sets state_ to OK, so callers must store the value returned here afterwards, or
    // FINISHED would be lost.
    flush_(dp);
    return end ? FINISHED : OK;
}

void FromTransparentIO::inputReady(TransparentIO* io) {
    QD_ASSERT(io == io_.get(), "FromTransparentIO::inputReady(): not my IO");
    QD_ASSERT(running(), "FromTransparentIO::inputReady(): called before started");
    startTimer_();
    // Just a trace: blocksPerRead() still gives 1, so the queue can grow past maxdata.
    if (queued() >= maxdata())
        QD_VERBOSE_LINE("FromTransparentIO::inputReady(): datalist_ is full");
    SpoolDataPtr dp;
    const bool eof = read_(dp);
    if (eof || dp.ok()) {
        // Marks data that came together with the end, so that process_data_() answers FINISHED for
        // it too.
        if (eof) dp.flags |= SpoolDataPtr::END;
        state_ = process_data_(dp);
        QD_ASSERT(!(eof && state_ == OK), "FromTransparentIO::inputReady(): state_==OK though eof");
        QD_ASSERT(!(eof && state_ == WAIT),
                  "FromTransparentIO::inputReady(): state_==WAIT though eof");
        if (eof) {
            // Nothing more will come: no reason to be woken or timed.
            if (registered_) io_->registerInput(nullptr);
            registered_ = false;
            stopTimer_();
        }
    } else if (ok()) {
        // Covers an overriding read_() that returns neither data nor an error; the one above has
        // already recorded its own.
        error(DcError(DcErrorBase::DC_SOCKET_READ_ERROR));
    }
    spool_("FromTransparentIO::inputReady(): spooler_ nil");
}

void FromTransparentIO::timerExpired(QDTimer*, const TimeVal&) {
    QD_VERBOSE_LINE("FromTransparentIO::timerExpired()");
    // Blocks still queued are handed out before get() reports this error.
    error(DcError(DcErrorBase::DC_JOB_TIMED_OUT));
    spool_("FromTransparentIO::timerExpired(): spooler_ nil");
}
