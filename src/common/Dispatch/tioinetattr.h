#ifndef QD_COMMON_DISPATCH_TIOINETATTR_H
#define QD_COMMON_DISPATCH_TIOINETATTR_H

#include "common/utils/inetaddr.h"

// The target of a TCP connection request: address and port.
class TIOINETAttributes {
  public:
    TIOINETAttributes() = default;
    explicit TIOINETAttributes(const INETAddress& address) : address_(address) {}
    const INETAddress& address() const { return address_; }
    bool isSet() const { return address_.isSet(); }

  private:
    INETAddress address_;
};

// Both ends of an established connection.
struct TIOINETEndpoints {
    INETAddress thisEnd;
    INETAddress thatEnd;
};

#endif
