/*
 * Holds what is common to sinks: the spooler link, the running flag, the last error and a count of
 * live sinks, with start() and stop() wrapping the subclass's hooks.
 */
#include "common/spool/to.h"

#include "common/utils/qdassert.h"
#include "common/utils/verbose.h"

namespace {
int liveSinks = 0;
}

int To::live() {
    return liveSinks;
}

To::To(Spooler* spooler, int maxwrite, int maxcache)
    : spooler_(spooler), maxwrite_(maxwrite), maxcache_(maxcache) {
    QD_ASSERT(maxwrite > 0, "To::To(): maxwrite <= 0");
    QD_ASSERT(maxcache >= 0, "To::To(): maxcache < 0");
    ++liveSinks;
}

To::~To() {
    // stop_() belongs to the subclass, whose part is already destroyed here, so stop() must have
    // been called earlier.
    QD_ASSERT(!running_, "To::~To(): this still running_");
    --liveSinks;
}

void To::error(const DcError& error) {
    error_ = error;
    if (error_.failed()) state_ = DCERROR;
}

void To::setSpooler(Spooler* spooler) {
    QD_ASSERT(!spooler_, "To::setSpooler(): spooler already set");
    QD_ASSERT(spooler, "To::setSpooler(): nil Spooler");
    spooler_ = spooler;
}

void To::start() {
    QD_ASSERT(!running_, "To::start(): this already running_");
    start_();
    running_ = true;
}

void To::stop() {
    QD_VERBOSE_LINE("To::stop()");
    if (running_) stop_();
    running_ = false;
}

// The queue must not be empty: front() on an empty deque is undefined.
SpoolDataPtr To::take_() {
    SpoolDataPtr dp = datalist_.front();
    datalist_.pop_front();
    return dp;
}
