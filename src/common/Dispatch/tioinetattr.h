#ifndef QD_COMMON_DISPATCH_TIOINETATTR_H
#define QD_COMMON_DISPATCH_TIOINETATTR_H

#include <vector>

#include "common/utils/inetaddr.h"

// The target of a TCP connection request: address and port, or the
// addresses of one host name, which a blocking connect tries in turn.
class TIOINETAttributes {
  public:
    TIOINETAttributes() = default;
    explicit TIOINETAttributes(const INETAddress& address) : addresses_{address} {}
    // addresses must not be empty.
    explicit TIOINETAttributes(const std::vector<INETAddress>& addresses) : addresses_(addresses) {}
    // The first address.
    const INETAddress& address() const { return addresses_.front(); }
    const std::vector<INETAddress>& addresses() const { return addresses_; }
    bool isSet() const { return address().isSet(); }

  private:
    std::vector<INETAddress> addresses_{INETAddress()};
};

// Both ends of an established connection.
struct TIOINETEndpoints {
    INETAddress thisEnd;
    INETAddress thatEnd;
};

#endif
