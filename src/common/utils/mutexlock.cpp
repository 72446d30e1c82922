#include "common/utils/mutexlock.h"

#include "common/utils/qdassert.h"

void QDMutexLock::unlockFailed_() {
    QD_FAIL("QDMutexLock::unlock(): lock is not held");
}
