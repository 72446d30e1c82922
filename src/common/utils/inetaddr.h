#ifndef QD_COMMON_UTILS_INETADDR_H
#define QD_COMMON_UTILS_INETADDR_H

#include <netinet/in.h>
#include <sys/socket.h>

// An IPv4 endpoint laid out exactly as sockaddr_in, so that it can be handed
// to connect, bind, accept, getsockname and getpeername directly. Built from
// dotted-decimal text (host names are not resolved here) or from an address
// the system returned.
class INETAddress {
  public:
    // The wildcard address, port 0.
    INETAddress();
    // Address and port stay 0 when the text is not a dotted address.
    INETAddress(const char* dotted, int port);
    INETAddress(const sockaddr_in& address);
    INETAddress& operator=(const sockaddr_in& address);

    // Dotted text; lives in the system library's buffer until the next
    // conversion.
    const char* host() const;
    int port() const;
    // True when the address or the port is not zero.
    bool isSet() const { return address_.sin_addr.s_addr != 0 || address_.sin_port != 0; }

    const sockaddr* sockAddr() const { return reinterpret_cast<const sockaddr*>(&address_); }
    const sockaddr_in& sockAddrIn() const { return address_; }
    static constexpr socklen_t sockAddrLength() { return socklen_t(sizeof(sockaddr_in)); }

    bool operator==(const INETAddress& other) const;
    bool operator!=(const INETAddress& other) const { return !(*this == other); }
    // A total order for sorted containers (not the numeric order of the
    // addresses): the stored network-order bytes read as host-order numbers.
    bool operator<(const INETAddress& other) const;

  private:
    sockaddr_in address_;
};

#endif
