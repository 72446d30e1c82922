#include "common/utils/mutexlock.h"

#include "common/utils/qdassert.h"

void QDMutexLock::unlock() {
    QD_ASSERT(depth_ > 0, "QDMutexLock::unlock(): lock is not held");
    --depth_;
}
