#include "tools/upload/samestop.h"

bool SameStopWindow::isSecondStop(long long nowMs) {
    long long first = kNoSignal;
    if (firstMs_.compare_exchange_strong(first, nowMs)) return false;
    // A signal taken on another thread may have read the clock before the
    // first one did: it is as early as that, and so the same stop.
    return nowMs - first >= kWindowMs;
}
