#ifndef QD_COMMON_UTILS_INETSOCKET_H
#define QD_COMMON_UTILS_INETSOCKET_H

#include <memory>
#include <string>
#include <vector>

#include "common/utils/inetaddr.h"
#include "common/utils/socket.h"

// A TCP socket: connects to a host given by name or dotted address, optionally
// within a time-out in whole seconds; listens with address reuse; accepts
// connections as new INETSocket objects; tells its endpoints. Constructors
// report nothing: the caller tests valid() and error().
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
    // wait for the peer with error() ECANCELED.
    bool connect(const char* host, int port, unsigned long timeout);
    bool connect(const INETAddress& address, unsigned long timeout);
    // The addresses connect(host, ...) may reach, resolved as it resolves
    // them: a dotted address as it stands, else the name's IPv4 addresses in
    // the resolver's order (connect takes the first). Empty when the host
    // stands for none.
    static std::vector<INETAddress> addressesOf(const char* host, int port);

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
    // A host name's IPv4 addresses; empty when it has none.
    static std::vector<INETAddress> nameAddresses_(const char* host, int port);
    // Closes a descriptor that never became the object's, keeping errno.
    static void discard_(int fd);
    bool connectWithTimeout_(int fd, const INETAddress& address, unsigned long timeout);

    std::unique_ptr<INETAddress> local_;
    std::unique_ptr<INETAddress> peer_;
};

typedef SmartPtr<INETSocket> INETSocketPtr;

// Why a connect to `at` ("HOST port N", or a longer name of the peer)
// failed, in words for the user: the host gives no address, nothing listens
// there (ECONNREFUSED), nothing answered it within limitSeconds, the connect's
// time-out (ETIMEDOUT; 0: the system's own), or the system's reason for error
// (0: none known).
std::string connectFailureText(const std::string& at, int error, bool noAddress, int limitSeconds);

#endif
