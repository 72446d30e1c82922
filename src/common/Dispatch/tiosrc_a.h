#ifndef QD_COMMON_DISPATCH_TIOSRC_A_H
#define QD_COMMON_DISPATCH_TIOSRC_A_H

#include "common/Dispatch/tio.h"

class TIOSourceActive;

class TIOSourceActiveUser {
  public:
    virtual void tioSrcAError(TIOSourceActive* source) = 0;
    virtual void tioSrcAReady(TIOSourceActive* source, const TransparentIOPtr& io) = 0;

  protected:
    ~TIOSourceActiveUser() = default;
};

// Makes outgoing connections to one fixed target for any number of users.
class TIOSourceActive : public RefCountedMTSafe {
  public:
    enum { FAILED = -1, PENDING = 0, CONNECTED = 1 };
    // CONNECTED with io set, PENDING (the user is called back later) or
    // FAILED.
    virtual int make(TransparentIOPtr& io, TIOSourceActiveUser* user) = 0;
    virtual void cancel(TIOSourceActiveUser* user) = 0;
};

#endif
