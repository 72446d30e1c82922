#ifndef QD_COMMON_UTILS_MUTEXLOCK_H
#define QD_COMMON_UTILS_MUTEXLOCK_H

#include <cstdint>

// The lock that guards reference counts and process-wide resources.
// Every program of the system runs one thread, so locking never waits; the
// lock only keeps track of how deep it is held, which lets code and tests
// check that the locking discipline is kept.
class QDMutexLock {
  public:
    QDMutexLock() = default;
    QDMutexLock(const QDMutexLock&) = delete;
    QDMutexLock& operator=(const QDMutexLock&) = delete;

    void lock() { ++depth_; }
    // Inline: every reference count change takes the lock.
    void unlock() {
        if (depth_ <= 0) unlockFailed_();
        --depth_;
    }
    bool locked() const { return depth_ > 0; }

  private:
    [[noreturn]] static void unlockFailed_();
    int32_t depth_ = 0;
};

// Holds a lock for the lifetime of a scope. The lock must be valid.
class QDMutexGuard {
  public:
    explicit QDMutexGuard(QDMutexLock* lock) : lock_(lock) { lock_->lock(); }
    ~QDMutexGuard() { lock_->unlock(); }
    QDMutexGuard(const QDMutexGuard&) = delete;
    QDMutexGuard& operator=(const QDMutexGuard&) = delete;

  private:
    QDMutexLock* lock_;
};

#endif
