/*
 * Keeps timer expiries in a linked list sorted by time and does the carry arithmetic on time
 * pairs. The queue owns its entries but not the handlers. A handler may add or remove timers while
 * it runs, so expire() starts from the head again after each call.
 */
#include "common/Dispatch/expiryqueue.h"

#include "common/Dispatch/iohandler.h"

namespace timepair {

timeval sum(const timeval& a, const timeval& b) {
    timeval result{a.tv_sec + b.tv_sec, a.tv_usec + b.tv_usec};
    // One carry is enough for normalised inputs: (1, 700000) plus (0, 500000) gives (1, 1200000),
    // then (2, 200000).
    if (result.tv_usec > 999999) {
        result.tv_usec -= 1000000;
        result.tv_sec += 1;
    } else if (result.tv_sec > 0 && result.tv_usec < 0) {
        result.tv_usec += 1000000;
        result.tv_sec -= 1;
    }
    return result;
}

timeval difference(const timeval& a, const timeval& b) {
    timeval result{a.tv_sec - b.tv_sec, a.tv_usec - b.tv_usec};
    // Borrows a second: (5, 200000) minus (3, 700000) gives (2, -500000), then (1, 500000).
    if (result.tv_usec < 0) {
        result.tv_usec += 1000000;
        result.tv_sec -= 1;
    } else if (result.tv_usec > 999999) {
        result.tv_usec -= 1000000;
        result.tv_sec += 1;
    }
    return result;
}

timeval now() {
    timeval result;
    gettimeofday(&result, nullptr);
    return result;
}

}  // namespace timepair

ExpiryQueue::~ExpiryQueue() {
    while (first_) {
        Entry* next = first_->next;
        delete first_;
        first_ = next;
    }
}

void ExpiryQueue::insert(const timeval& when, IOHandler* handler) {
    if (!first_ || timepair::earlier(when, first_->when)) {
        first_ = new Entry{when, handler, first_};
        return;
    }
    Entry* before = first_;
    while (before->next && timepair::earlier(before->next->when, when)) before = before->next;
    before->next = new Entry{when, handler, before->next};
}

bool ExpiryQueue::remove(IOHandler* handler) {
    // link is the address of the pointer that leads to the entry, so the head and a later entry
    // are taken out by the same assignment.
    for (Entry** link = &first_; *link; link = &(*link)->next) {
        if ((*link)->handler == handler) {
            Entry* entry = *link;
            *link = entry->next;
            delete entry;
            return true;
        }
    }
    return false;
}

void ExpiryQueue::expire(const timeval& now) {
    while (first_ && timepair::earlier(first_->when, now)) {
        Entry* entry = first_;
        first_ = entry->next;
        IOHandler* handler = entry->handler;
        delete entry;
        handler->timerExpired(now.tv_sec, now.tv_usec);
    }
}
