#include "common/utils/smartptr.h"

void RefCountedMTSafe::ref() {
    countLock_.lock();
    ++count_;
    countLock_.unlock();
}

void RefCountedMTSafe::unref() {
    countLock_.lock();
    if (count_ != 0) --count_;
    if (count_ == 0) {
        // The lock lives inside the object: never destroy it while held.
        countLock_.unlock();
        delete this;
        return;
    }
    countLock_.unlock();
}

void RefCountedNotMTSafe::ref() {
    ++count_;
}

void RefCountedNotMTSafe::unref() {
    if (count_ != 0) --count_;
    if (count_ == 0) delete this;
}
