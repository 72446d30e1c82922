/*
 * Moves blocks from one source to all sinks without blocking. Each round of spool() first tests
 * the sinks, then takes one block from the source and puts it to every sink left. A waiting sink
 * suspends the source, and a source with nothing to give suspends the sinks; the event handlers
 * call spool() again later. The source and at least one sink must be set before begin(), and end()
 * stops whatever is left.
 */
#include "common/spool/spooler.h"

#include <string>

#include "common/utils/qdassert.h"
#include "common/utils/verbose.h"

Spooler::~Spooler() {
    QD_VERBOSE_LINE("Spooler::~Spooler(): spooled %ld bytes", spooled_);
    // A source must not be running when it is destroyed, so it is stopped before from_ lets it go.
    end();
}

void Spooler::from(const FromPtr& source) {
    QD_ASSERT(!from_.ok(), "Spooler::from(): from_ already set");
    QD_ASSERT(source.ok(), "Spooler::from(): f not ok()");
    // A source that was given its spooler at construction keeps it, as setSpooler() accepts no
    // second call.
    if (!source->spooler()) source->setSpooler(this);
    from_ = source;
}

void Spooler::to(const ToPtr& sink) {
    QD_ASSERT(sink.ok(), "Spooler::to(): t not ok()");
    if (!sink->spooler()) sink->setSpooler(this);
    tolist_.push_back(sink);
}

void Spooler::begin() {
    QD_VERBOSE_LINE("Spooler::begin()");
    QD_ASSERT(!running_, "Spooler::begin(): this already running_");
    QD_ASSERT(from_.ok(), "Spooler::begin(): from_ not set");
    QD_ASSERT(!tolist_.empty(), "Spooler::begin(): nothing to spool to");
    running_ = true;
    // Sinks first: a source may spool from its start.
    for (const ToPtr& sink : tolist_) sink->start();
    from_->start();
}

// Runs once per block: sinks that are done leave the list in place rather
// than the list being rebuilt.
bool Spooler::testSinks_(int& waiting) {
    QD_ASSERT(!tolist_.empty(), "Spooler::spool(): called though tolist_ empty");
    waiting = 0;
    for (size_t i = 0; i < tolist_.size();) {
        // A reference of its own keeps the sink alive while it is stopped and erased.
        const ToPtr sink = tolist_[i];
        switch (sink->test()) {
            case To::OK:
                ++i;
                continue;
            case To::WAIT:
                ++waiting;
                ++i;
                continue;
            case To::FINISHED:
                sink->stop();
                break;
            case To::DCERROR:
                QD_ASSERT(sink->error().failed(),
                          "Spooler::spool(): To::test() returned ERROR though no error set");
                QD_VERBOSE_LINE("Spooler::spool(): test==ERROR (%s)", sink->name());
                sink->stop();
                // The first failing sink supplies the error; later ones just raise the count.
                if (sinkFailures_++ == 0 && error_.ok()) error_ = sink->error();
                break;
            default:
                QD_FAIL("Spooler::spool(): bad return value from To::test()");
        }
        // i stays as it is, because the next sink moves into this place: with A, B, C and B done,
        // C is tested next at index 1.
        tolist_.erase(tolist_.begin() + long(i));
    }
    return !tolist_.empty();
}

void Spooler::suspendSource_() {
    if (from_->suspended()) return;
    // The flag is set here and the hook called directly, so From::suspend() is not involved.
    from_->suspended(true);
    from_->suspend_();
}

int Spooler::finish_() {
    // Set before done_(), so that a spool() call made from there returns -1 at once.
    ended_ = true;
    done_();
    return -1;
}

int Spooler::sourceFailed_() {
    QD_VERBOSE_LINE("Spooler::spool(): from_->get(): ERROR (%d)", from_->error().dcCode());
    QD_ASSERT(from_->error().failed(),
              "Spooler::spool(): from_ OK though state indicates an error");
    // The source's failure replaces a sink's failure recorded earlier.
    error_ = from_->error();
    from_->stop();
    for (const ToPtr& sink : tolist_) sink->stop();
    return finish_();
}

int Spooler::spool() {
    QD_VERBOSE_LINE("Spooler::spool()");
    // Events that were already queued may still arrive after the end.
    if (ended_) return -1;
    for (;;) {
        int waiting = 0;
        if (!testSinks_(waiting)) {
            QD_VERBOSE_LINE("Spooler::spool(): finished (nothing to spool to anymore)");
            from_->stop();
            return finish_();
        }
        // One full sink holds back all of them, since a block is taken just when every sink can
        // accept it.
        if (waiting > 0) {
            suspendSource_();
            return 0;
        }
        // The last block has been handed out, but some sinks are not done with it. Their events
        // call again until testSinks_() finds none left.
        if (finished_) return 0;
        if (from_->suspended()) {
            from_->suspended(false);
            from_->wakeup_();
        }
        SpoolDataPtr dp;
        switch (from_->get(dp)) {
            case From::OK:
                break;
            case From::WAIT:
                // They have nothing to write until the next block, before which each is woken
                // again.
                for (const ToPtr& sink : tolist_) sink->suspend_();
                return 0;
            case From::FINISHED:
                // The block that comes with this state may be nil; it is still put, as the flag
                // tells the sinks that the data ends.
                finished_ = true;
                suspendSource_();
                break;
            case From::ERROR:
                return sourceFailed_();
            default:
                QD_FAIL("Spooler::spool(): bad return value from From::get()");
        }
        const int n = dp.length();
        // Counted once per block, however many sinks there are: 4096 bytes to two sinks add 4096.
        // A header block counts too, a nil block adds 0.
        spooled_ += n;
        if (observer_) observer_->spooled(n);
        for (const ToPtr& sink : tolist_) {
            sink->wakeup_();
            // A sink that finishes or fails here stays in the list until testSinks_() removes it
            // in the next round.
            const int r = sink->put(dp, finished_);
            QD_ASSERT(r != To::WAIT, "Spooler::spool(): To::WAIT returned from To::put()");
            QD_ASSERT(r == To::OK || r == To::FINISHED || r == To::DCERROR,
                      "Spooler::spool(): bad return value from To::put()");
        }
    }
}

void Spooler::end() {
    QD_VERBOSE_LINE("Spooler::end()");
    if (!running_) {
        QD_VERBOSE_LINE("Spooler::end(): not yet running_ ");
        return;
    }
    for (const ToPtr& sink : tolist_) sink->stop();
    QD_ASSERT(from_.ok(), "Spooler::end(): from_ not set though running_");
    // Harmless after a finished transfer, as From::stop() returns at once when the source is not
    // running.
    from_->stop();
    running_ = false;
}
