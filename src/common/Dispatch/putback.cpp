/*
 * Stores bytes that a reader gave back and hands them out again, the newest block first. Around
 * that store, an area runs a zero-interval timer that calls a registered user while bytes are
 * held. The timer is one-shot: a read that leaves bytes behind, a new putback or a registration
 * starts it again, and emptying the store or removing the user stops it. A user that reads nothing
 * in its callback is therefore not called again until one of these happens.
 */
#include "common/Dispatch/putback.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "common/utils/qdassert.h"
#include "common/utils/verbose.h"

void PutbackList::putBack(const void* data, int length) {
    const char* bytes = static_cast<const char*>(data);
    Block block;
    if (!spare_.empty()) {
        block.bytes = std::move(spare_.back());
        spare_.pop_back();
    }
    block.bytes.assign(bytes, bytes + length);
    blocks_.push_back(std::move(block));
    bytes_ += length;
}

// After putBack("cd", 2) and putBack("ab", 2), a read of 3 returns "abc": "ab" is used up and
// removed, and "cd" stays with from at 1.
int PutbackList::read(void* buffer, int size) {
    char* out = static_cast<char*>(buffer);
    int count = 0;
    while (count < size && !blocks_.empty()) {
        Block& block = blocks_.back();
        const int left = int(block.bytes.size() - block.from);
        const int take = std::min(size - count, left);
        std::memcpy(out + count, block.bytes.data() + block.from, size_t(take));
        count += take;
        block.from += size_t(take);
        // An empty block also ends here, with take and left both 0, so the loop moves on.
        if (take == left) {
            block.bytes.clear();
            spare_.push_back(std::move(block.bytes));
            blocks_.pop_back();
        }
    }
    bytes_ -= count;
    return count;
}

QDPutbackArea::QDPutbackArea() : timer_(new QDTimer(TimeVal(0, 0), this)) {}

// The user has to be removed with registerCallback(nullptr) first, which stops the timer as well.
QDPutbackArea::~QDPutbackArea() {
    QD_ASSERT(!user_, "QDPutbackArea::~QDPutbackArea(): still have a user");
    QD_ASSERT(!timer_->isRunning(), "QDPutbackArea::~QDPutbackArea(): timer still running");
}

void QDPutbackArea::startTimer_() {
    if (user_ && !timer_->isRunning()) timer_->start();
}

void QDPutbackArea::stopTimer_() {
    if (timer_->isRunning()) timer_->stop();
}

void QDPutbackArea::putback(const void* data, int length) {
    QD_VERBOSE_LINE("QDPutbackArea::putback(): %d bytes", length);
    QD_ASSERT(length >= 1, "QDPutbackArea::putback(): zero or negative length");
    QD_ASSERT(data, "QDPutbackArea::putback(): nil data");
    list_.putBack(data, length);
    startTimer_();
}

int QDPutbackArea::read(void* buffer, int size) {
    const int count = list_.read(buffer, size);
    // Inside pbDataReady the timer is already idle, so a partial read rearms it and the rest is
    // announced in a later pass.
    if (list_.empty())
        stopTimer_();
    else
        startTimer_();
    return count;
}

void QDPutbackArea::registerCallback(QDPutbackAreaUser* user) {
    QD_VERBOSE_LINE("QDPutbackArea::registerCallback(%s)", tracePointer(user).c_str());
    if (user) {
        QD_ASSERT(!user_, "QDPutbackArea::registerCallback(): already have one");
        user_ = user;
        if (!list_.empty()) startTimer_();
    } else if (user_) {
        user_ = nullptr;
        stopTimer_();
    }
}

void QDPutbackArea::timerExpired(QDTimer* timer, const TimeVal&) {
    QD_VERBOSE_LINE("QDPutbackArea::timerExpired()");
    QD_ASSERT(timer == timer_.get(), "QDPutbackArea::timerExpired(): not my timer");
    QD_ASSERT(user_, "QDPutbackArea::timerExpired(): no user");
    user_->pbDataReady(this);
}
