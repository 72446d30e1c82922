#ifndef QD_COMMON_DISPATCH_EXPIRYQUEUE_H
#define QD_COMMON_DISPATCH_EXPIRYQUEUE_H

#include <sys/time.h>

class IOHandler;

// Time pairs of the loop: seconds and microseconds of the platform's timeval.
namespace timepair {
timeval sum(const timeval& a, const timeval& b);
timeval difference(const timeval& a, const timeval& b);
inline bool later(const timeval& a, const timeval& b) {
    return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_usec > b.tv_usec);
}
inline bool earlier(const timeval& a, const timeval& b) {
    return later(b, a);
}
timeval now();
}  // namespace timepair

// Pending timer expiries of the loop, earliest first.  It holds plain
// pointers: a handler removes its entries (stopTimer) before it goes.
class ExpiryQueue {
  public:
    ExpiryQueue() = default;
    ExpiryQueue(const ExpiryQueue&) = delete;
    ExpiryQueue& operator=(const ExpiryQueue&) = delete;
    virtual ~ExpiryQueue();

    // Ties go after the first entry but before older entries of the same
    // time: [A 5, B 5] plus C 5 gives [A, C, B].
    void insert(const timeval& when, IOHandler* handler);
    // Removes the earliest entry of that handler; false when it has none.
    bool remove(IOHandler* handler);
    bool empty() const { return first_ == nullptr; }
    const timeval& earliest() const { return first_->when; }
    // Calls every handler whose time is strictly earlier than now, each entry
    // taken off before its handler runs.
    void expire(const timeval& now);

  private:
    struct Entry {
        timeval when;
        IOHandler* handler;
        Entry* next;
    };
    Entry* first_ = nullptr;
};

#endif
