/*
 * Lets an object receive posted events through one virtual call, made with a complete event.
 */
#ifndef QD_COMMON_DISPATCH_EVENTHANDLER_H
#define QD_COMMON_DISPATCH_EVENTHANDLER_H

#include "common/Dispatch/dpevent.h"

// Callback of posted events (Dispatcher::sendEvent).
class QDEventHandler {
  public:
    virtual ~QDEventHandler() = default;
    virtual void handleEvent(const QDEvent& event) = 0;
};

#endif
