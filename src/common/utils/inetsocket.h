#ifndef QD_COMMON_UTILS_INETSOCKET_H
#define QD_COMMON_UTILS_INETSOCKET_H

#include <memory>
#include <string>
#include <vector>

#include "common/utils/connectreport.h"
#include "common/utils/inetaddr.h"
#include "common/utils/socket.h"

// A TCP socket: connects to a host given by name or dotted address, optionally
// within a time-out in whole seconds; listens with address reuse; accepts
// connections as new INETSocket objects; tells its endpoints. Constructors
// report nothing: the caller tests valid() and error(), and
// connectReport() says what the connect met, for the line of a failure.
//
// A connected socket sends without Nagle's algorithm (TCP_NODELAY): the
// clients write a request in pieces and then wait for its answer, and a
// last piece held back until the peer acknowledges the one before waits
// for the peer's delayed acknowledgement (40 ms on Linux, up to 200 ms
// elsewhere). The bytes on the wire stay the same.
class INETSocket : public Socket {
  public:
    INETSocket();
    // Takes over an open descriptor; the marker only tells this form from the
    // listening constructor (callers pass 1).
    INETSocket(int fd, int marker);
    INETSocket(const char* host, int port, unsigned long timeout);
    INETSocket(const INETAddress& address, unsigned long timeout);
    // Listens on all local interfaces.
    explicit INETSocket(int port);
    ~INETSocket() override;

    bool close() override;

    // timeout 0 means the system's own connect time-out. A stop now ends the
    // wait for the peer with error() ECANCELED. A name is resolved with
    // resolveHost(); of several IPv4 addresses each is tried in turn until
    // one connects, all within the one time-out: each try is given an equal
    // share of the time left, so that an address whose packets are dropped
    // leaves time for the next. error() is then the last try's.
    bool connect(const char* host, int port, unsigned long timeout);
    // The same with the host resolved before (resolveHost(); its tries are
    // not read): a client that connects to one host many times looks it up
    // once. Fails as connect(host, ...) fails for that host.
    bool connect(const ConnectReport& resolved, unsigned long timeout);
    bool connect(const INETAddress& address, unsigned long timeout);
    bool connect(const std::vector<INETAddress>& addresses, unsigned long timeout);
    // The addresses connect(host, ...) may reach, resolved as it resolves
    // them: a dotted address as it stands, else the name's IPv4 addresses in
    // the resolver's order (connect tries them in this order). Empty when
    // the host stands for none.
    static std::vector<INETAddress> addressesOf(const char* host, int port);
    // The host, its addresses and what each try of the last connect met.
    const ConnectReport& connectReport() const { return report_; }

    // The endpoints, fetched once per object and cached; null when they
    // cannot be had.
    const INETAddress* thisAddress();
    const INETAddress* thatAddress();
    bool thisAddress(INETAddress& address);
    bool thatAddress(INETAddress& address);
    // The local port, 0 when it cannot be had.
    int port();

    bool listen(int port);
    bool listen(const INETAddress& address);

    bool accept(int& fd);
    bool accept(SmartPtr<INETSocket>& socket, INETAddress& peer);
    bool accept(SmartPtr<INETSocket>& socket);
    bool accept(SmartPtr<Socket>& socket);

  private:
    // getsockname or getpeername.
    using AddressQuery = int (*)(int, sockaddr*, socklen_t*);

    // The endpoint in cache, asked of the system on first use.
    const INETAddress* endpoint_(std::unique_ptr<INETAddress>& cache, AddressQuery query,
                                 const char* lengthAssertion, const char* failure);
    // Closes a descriptor that never became the object's, keeping errno.
    static void discard_(int fd);
    // Tries report_'s addresses in turn within timeout seconds in all (0:
    // each with the system's own time-out), noting each try.
    bool connectInTurn_(unsigned long timeout);
    // One connect within limitMs (0: the system's own time-out).
    bool connectOne_(const INETAddress& address, long limitMs);
    bool connectWithTimeout_(int fd, const INETAddress& address, long limitMs);

    std::unique_ptr<INETAddress> local_;
    std::unique_ptr<INETAddress> peer_;
    ConnectReport report_;
};

typedef SmartPtr<INETSocket> INETSocketPtr;

#endif
