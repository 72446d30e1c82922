#ifndef QD_COMMON_DISPATCH_PUTBACK_H
#define QD_COMMON_DISPATCH_PUTBACK_H

#include <cstddef>
#include <vector>

#include "common/Dispatch/qdtimer.h"

// Bytes given back by a reader, delivered again before any new input.
// Blocks given back last come out first, so a reader that gives back the
// tail it could not use restores the order in which the bytes arrived.
class PutbackList {
  public:
    void putBack(const void* data, int length);
    // Up to size bytes from the front; 0 when size is 0 or below or nothing
    // is held.
    int read(void* buffer, int size);
    bool empty() const { return blocks_.empty(); }
    int bytes() const { return bytes_; }
    int blocks() const { return int(blocks_.size()); }

  private:
    struct Block {
        std::vector<char> bytes;
        size_t from = 0;  // the bytes before it are delivered
    };
    // The block given back last is the last one here. The storage of a
    // block used up serves a later one (spare_), so that a reader that
    // gives back a tail at every read allocates nothing once it runs.
    std::vector<Block> blocks_;
    std::vector<std::vector<char>> spare_;
    int bytes_ = 0;
};

class QDPutbackArea;

class QDPutbackAreaUser {
  public:
    // The user reads the area from inside this call.
    virtual void pbDataReady(QDPutbackArea* area) = 0;

  protected:
    ~QDPutbackAreaUser() = default;
};

// A stand-alone put-back holder that calls its user back from the next pass
// while it holds bytes.
class QDPutbackArea : public QDTimerHandler {
  public:
    QDPutbackArea();
    ~QDPutbackArea() override;

    void putback(const void* data, int length);
    int read(void* buffer, int size);
    void registerCallback(QDPutbackAreaUser* user);
    int bytes() const { return list_.bytes(); }

    void timerExpired(QDTimer* timer, const TimeVal& now) override;

  private:
    void startTimer_();
    void stopTimer_();

    PutbackList list_;
    QDPutbackAreaUser* user_ = nullptr;
    SmartPtr<QDTimer> timer_;
};

#endif
