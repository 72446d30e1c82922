/*
 * Builds, adds and subtracts pairs of seconds and microseconds, carrying at most one second per
 * sum or difference, and reads the time of day and the monotonic clock.
 */
#include "common/utils/timeval.h"

#include <sys/time.h>
#include <time.h>

#include <cstdio>

#include "common/utils/verbose.h"

namespace {
constexpr long kMicrosecondsPerSecond = 1000000;
}

TimeVal::TimeVal(long seconds, long microseconds) {
    if (seconds < 0) {
        seconds_ = -1;
        // Zeroed so that all infinite values made here compare equal.
        microseconds_ = 0;
        if (verboseFlag) {
            std::fputs("TimeVal::TimeVal(long,long): infinite timeout\n", stderr);
            std::fflush(stderr);
        }
        return;
    }
    seconds_ = seconds;
    microseconds_ = microseconds;
    if (microseconds_ >= kMicrosecondsPerSecond) {
        // For example, (1, 2500000) becomes (3, 500000).
        seconds_ += microseconds_ / kMicrosecondsPerSecond;
        microseconds_ %= kMicrosecondsPerSecond;
    }
}

const TimeVal& TimeVal::now() {
    timeval current;
    gettimeofday(&current, nullptr);
    seconds_ = current.tv_sec;
    microseconds_ = current.tv_usec;
    return *this;
}

TimeVal TimeVal::operator+(const TimeVal& other) const {
    long seconds = seconds_ + other.seconds_;
    long microseconds = microseconds_ + other.microseconds_;
    if (microseconds >= kMicrosecondsPerSecond) {
        microseconds -= kMicrosecondsPerSecond;
        // At zero seconds a borrow would give -1, which infinite() reports as no time-out, so the
        // negative microseconds stay.
        ++seconds;
    } else if (seconds > 0 && microseconds < 0) {
        microseconds += kMicrosecondsPerSecond;
        --seconds;
    }
    return TimeVal(Raw{}, seconds, microseconds);
}

TimeVal TimeVal::operator-(const TimeVal& other) const {
    long seconds = seconds_ - other.seconds_;
    long microseconds = microseconds_ - other.microseconds_;
    if (microseconds < 0) {
        microseconds += kMicrosecondsPerSecond;
        --seconds;
    } else if (microseconds >= kMicrosecondsPerSecond) {
        microseconds -= kMicrosecondsPerSecond;
        ++seconds;
    }
    // Raw skips the folding of negative seconds into (-1, 0): (1, 200000) minus (3, 500000) stays
    // (-3, 700000), that is -2.3 seconds.
    return TimeVal(Raw{}, seconds, microseconds);
}

long long monotonicMs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Widened before multiplying, so the product is computed in long long; part milliseconds are
    // dropped.
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}
