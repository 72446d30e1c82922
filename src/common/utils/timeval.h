#ifndef QD_COMMON_UTILS_TIMEVAL_H
#define QD_COMMON_UTILS_TIMEVAL_H

// A time of day or a time-out: seconds and microseconds. Negative seconds
// given to the constructor mean "no time-out": the value becomes the infinite
// value (-1, 0).
//
// Comparisons and arithmetic look at the two fields only: the infinite value
// is less than every finite one, and sums and differences treat it as -1
// seconds, so callers test infinite() first.
class TimeVal {
  public:
    // Microseconds above 999999 are carried into the seconds; negative
    // microseconds are kept as they are.
    TimeVal(long seconds = 0, long microseconds = 0);

    long seconds() const { return seconds_; }
    long microseconds() const { return microseconds_; }
    bool infinite() const { return seconds_ < 0; }

    // Sets the value to the current time of day (since 1970) and returns it.
    const TimeVal& now();

    bool operator<(const TimeVal& other) const {
        return seconds_ < other.seconds_ ||
               (seconds_ == other.seconds_ && microseconds_ < other.microseconds_);
    }
    bool operator>(const TimeVal& other) const { return other < *this; }
    bool operator==(const TimeVal& other) const {
        return seconds_ == other.seconds_ && microseconds_ == other.microseconds_;
    }
    bool operator!=(const TimeVal& other) const { return !(*this == other); }

    // One carry at most. A sum borrows a second for negative microseconds
    // only when its seconds are positive.
    TimeVal operator+(const TimeVal& other) const;
    TimeVal operator-(const TimeVal& other) const;

  private:
    struct Raw {};
    TimeVal(Raw, long seconds, long microseconds)
        : seconds_(seconds), microseconds_(microseconds) {}

    long seconds_;
    long microseconds_;
};

// Milliseconds of a clock that only goes forward (never set back as the time
// of day may be): for deadlines of waits.
long long monotonicMs();

#endif
