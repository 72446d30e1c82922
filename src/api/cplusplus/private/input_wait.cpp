/*
 * Blocks its caller by running the dispatcher until the channel reports input, the timer fires or
 * a stop is requested, and withdraws timer and reader before returning.
 */
#include "api/cplusplus/private/input_wait.h"

#include "common/Dispatch/dispatcher.h"
#include "common/utils/idletimeout.h"
#include "common/utils/stoprequest.h"

InputWait::InputWait(TransparentIO& io)
    : io_(io), timer_(new QDTimer(TimeVal(idleTimeoutSeconds()), this)) {}

bool InputWait::wait() {
    ready_ = expired_ = false;
    io_.registerInput(this);
    timer_->start();
    while (!ready_ && !expired_ && !stopNow()) Dispatcher::instance()->dispatch();
    if (timer_->isRunning()) timer_->stop();
    io_.registerInput(nullptr);
    return ready_;
}
