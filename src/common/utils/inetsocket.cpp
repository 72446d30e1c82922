#include "common/utils/inetsocket.h"

#include <netdb.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "common/utils/qdassert.h"
#include "common/utils/stoprequest.h"
#include "common/utils/verbose.h"

namespace {

const int kListenBacklog = 128;

// The socket's own or its peer's address as getsockname or getpeername
// gives it; false on failure, with errno set.
bool queryAddress(int (*query)(int, sockaddr*, socklen_t*), int fd, sockaddr_in& address,
                  const char* lengthAssertion) {
    std::memset(&address, 0, sizeof address);
    socklen_t length = sizeof address;
    if (query(fd, reinterpret_cast<sockaddr*>(&address), &length) < 0) return false;
    QD_ASSERT(length == sizeof address, lengthAssertion);
    return true;
}

// Copies a found endpoint; false when there is none.
bool copyAddress(const INETAddress* found, INETAddress& address) {
    if (found == nullptr) return false;
    address = *found;
    return true;
}

}  // namespace

INETSocket::INETSocket() = default;

INETSocket::INETSocket(int fd, int /*marker*/) {
    attach(fd);
}

INETSocket::INETSocket(const char* host, int port, unsigned long timeout) {
    connect(host, port, timeout);
}

INETSocket::INETSocket(const INETAddress& address, unsigned long timeout) {
    connect(address, timeout);
}

INETSocket::INETSocket(int port) {
    listen(port);
}

INETSocket::~INETSocket() {
    if (valid()) INETSocket::close();
}

bool INETSocket::close() {
    QD_ASSERT(valid(), "INETSocket::close(): not using a file number");
    return Socket::close();
}

void INETSocket::discard_(int fd) {
    int saved = errno;
    ::close(fd);
    errno = saved;
}

bool INETSocket::connect(const char* host, int port, unsigned long timeout) {
    QD_ASSERT(invalid(), "INETSocket::connect(): this already in use");
    QD_ASSERT(!isListening(), "INETSocket::connect(): called though listening");

    INETAddress dotted(host, port);
    if (dotted.isSet()) return connect(dotted, timeout);

    if (std::strpbrk(host, " \t\n") != nullptr) {
        setError(EFAULT);
        return false;
    }
    const std::vector<INETAddress> found = nameAddresses_(host, port);
    if (found.empty()) return false;
    return connect(found[0], timeout);
}

std::vector<INETAddress> INETSocket::addressesOf(const char* host, int port) {
    INETAddress dotted(host, port);
    if (dotted.isSet()) return {dotted};
    if (std::strpbrk(host, " \t\n") != nullptr) return {};
    return nameAddresses_(host, port);
}

std::vector<INETAddress> INETSocket::nameAddresses_(const char* host, int port) {
    hostent* entry = ::gethostbyname(host);
    if (entry == nullptr) {
        QD_VERBOSE_TEXT("INETSocket::connect(): no such host");
        return {};
    }
    if (entry->h_addrtype != AF_INET || entry->h_length != int(sizeof(in_addr))) {
        QD_VERBOSE_TEXT("INETSocket::connect(): not an internet host");
        return {};
    }
    std::vector<INETAddress> addresses;
    for (char** address = entry->h_addr_list; *address != nullptr; ++address) {
        sockaddr_in resolved;
        std::memset(&resolved, 0, sizeof resolved);
        resolved.sin_family = AF_INET;
        resolved.sin_port = htons(uint16_t(port));
        std::memcpy(&resolved.sin_addr, *address, sizeof resolved.sin_addr);
        addresses.emplace_back(resolved);
    }
    return addresses;
}

bool INETSocket::connect(const INETAddress& address, unsigned long timeout) {
    QD_VERBOSE_TEXT("INETSocket::connect(const INETAddress&, unsigned long)");
    QD_ASSERT(invalid(), "INETSocket::connect(): this already in use");
    QD_ASSERT(!isListening(), "INETSocket::connect(): called though listening");
    QD_ASSERT(address.isSet(), "INETSocket::connect(): addr not ok");

    // A stop now that came first reaches no peer at all.
    if (stopNow()) {
        setError(ECANCELED);
        return false;
    }
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        QD_VERBOSE_TEXT("INETSocket::connect(): could not create socket");
        return failedCall_("INETSocket::connect(): ::socket()");
    }
    if (timeout == 0) QD_VERBOSE_TEXT("INETSocket::connect(): connecting with system tcp timeout");
    if (!connectWithTimeout_(fd, address, timeout)) {
        discard_(fd);
        return false;
    }
    QD_VERBOSE_TEXT("INETSocket::connect(): connected");
    // The descriptor is in blocking mode; the object's flag is left as it is.
    OdFile::attach(fd);
    return true;
}

// A non-blocking connect, then a wait in poll() for the socket to become
// writable: at most timeout seconds, or with a timeout of 0 until the system
// gives up; a stop now ends it (ECANCELED). The socket's pending error tells
// whether it connected.
bool INETSocket::connectWithTimeout_(int fd, const INETAddress& address, unsigned long timeout) {
    if (verboseFlag && timeout > 0) {
        std::fprintf(stderr, "INETSocket::connect(): applying timeout of %lu secs\n", timeout);
        std::fflush(stderr);
    }
    if (setBlocking(fd, false) < 0)
        return failedCall_("INETSocket::connect(): ::fcntl() set nonblocking");
    if (::connect(fd, address.sockAddr(), INETAddress::sockAddrLength()) < 0 &&
        errno != EINPROGRESS) {
        QD_VERBOSE_TEXT("INETSocket::connect(): cannot connect");
        return failedCall_("INETSocket::connect(): ::connect()");
    }
    pollfd writable{fd, POLLOUT, 0};
    const int limitMs = timeout == 0                ? -1
                        : timeout >= INT_MAX / 1000 ? INT_MAX
                                                    : int(timeout) * 1000;
    const int ready = pollUnlessStopped(&writable, 1, limitMs);
    if (ready < 0) {
        saveErrno_();
        QD_VERBOSE_TEXT("INETSocket::connect(): ::poll() error or stopped");
        perror_("INETSocket::connect(): ::poll()");
        return false;
    }
    if (ready == 0) {
        setError(ETIMEDOUT);
        QD_VERBOSE_TEXT("INETSocket::connect(): timed out");
        return false;
    }
    int pending = 0;
    socklen_t length = sizeof pending;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &length) < 0)
        return failedCall_("INETSocket::connect(): ::getsockopt()");
    if (pending != 0) {
        setError(pending);
        QD_VERBOSE_TEXT("INETSocket::connect(): not connected");
        if (pending != ECONNREFUSED) {
            errno = pending;
            perror_("INETSocket::connect(): ::connect()");
        }
        return false;
    }
    if (setBlocking(fd, true) < 0)
        return failedCall_("INETSocket::connect(): ::fcntl() set blocking");
    return true;
}

const INETAddress* INETSocket::endpoint_(std::unique_ptr<INETAddress>& cache, AddressQuery query,
                                         const char* lengthAssertion, const char* failure) {
    if (cache) return cache.get();
    sockaddr_in address;
    if (!queryAddress(query, fd(), address, lengthAssertion)) {
        saveErrno_();
        perror_(failure);
        return nullptr;
    }
    cache.reset(new INETAddress(address));
    return cache.get();
}

const INETAddress* INETSocket::thisAddress() {
    return endpoint_(local_, ::getsockname, "INETSocket::thisAddress(): len not ok",
                     "INETSocket::thisAddress(): ::getsockname()");
}

const INETAddress* INETSocket::thatAddress() {
    return endpoint_(peer_, ::getpeername, "INETSocket::thatAddress(): len not ok",
                     "INETSocket::thatAddress(): ::getpeername()");
}

bool INETSocket::thisAddress(INETAddress& address) {
    QD_ASSERT(valid(), "INETSocket::thisAddress(): not yet using a file number");
    return copyAddress(thisAddress(), address);
}

bool INETSocket::thatAddress(INETAddress& address) {
    QD_ASSERT(valid(), "INETSocket::thatAddress(): not yet using a file number");
    return copyAddress(thatAddress(), address);
}

int INETSocket::port() {
    QD_ASSERT(valid(), "INETSocket::port(): not using a file number yet");
    const INETAddress* local = thisAddress();
    return local ? local->port() : 0;
}

bool INETSocket::listen(int port) {
    QD_ASSERT(invalid(), "INETSocket::listen(): this already in use");
    QD_ASSERT(port >= 0, "INETSocket::listen(int): invalid port number");
    sockaddr_in any;
    std::memset(&any, 0, sizeof any);
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    any.sin_port = htons(uint16_t(port));
    return listen(INETAddress(any));
}

bool INETSocket::listen(const INETAddress& address) {
    QD_ASSERT(invalid(), "INETSocket::listen(): this already in use");
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return failedCall_("INETSocket::listen(): ::socket()");
    int on = 1;
    const char* failed = nullptr;
    if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) < 0)
        failed = "INETSocket::listen(): ::setsockopt()";
    else if (::bind(fd, address.sockAddr(), INETAddress::sockAddrLength()) < 0)
        failed = "INETSocket::listen(): ::bind()";
    else if (::listen(fd, kListenBacklog) < 0)
        failed = "INETSocket::listen(): ::listen()";
    if (failed != nullptr) {
        saveErrno_();
        perror_(failed);
        discard_(fd);
        return false;
    }
    OdFile::attach(fd);
    set_listening_(true);
    return true;
}

bool INETSocket::accept(int& fd) {
    sockaddr_in address;
    std::memset(&address, 0, sizeof address);
    int length = int(sizeof address);
    fd = accept_(reinterpret_cast<sockaddr&>(address), length);
    return fd >= 0;
}

bool INETSocket::accept(SmartPtr<INETSocket>& socket, INETAddress& peer) {
    socket = nullptr;
    sockaddr_in address;
    std::memset(&address, 0, sizeof address);
    int length = int(sizeof address);
    int fd = accept_(reinterpret_cast<sockaddr&>(address), length);
    if (fd < 0) return false;
    if (address.sin_family != AF_INET) {
        ::close(fd);
        setError(EAFNOSUPPORT);
        return false;
    }
    socket = new INETSocket(fd, 1);
    peer = address;
    return true;
}

bool INETSocket::accept(SmartPtr<INETSocket>& socket) {
    INETAddress peer;
    return accept(socket, peer);
}

bool INETSocket::accept(SmartPtr<Socket>& socket) {
    socket = nullptr;
    SmartPtr<INETSocket> accepted;
    if (!accept(accepted)) return false;
    socket = accepted.get();
    return true;
}

std::string connectFailureText(const std::string& at, int error, bool noAddress, int limitSeconds) {
    if (noAddress) return "no connection to " + at + ": the host name gives no address";
    if (error == ECONNREFUSED)
        return "the connection to " + at + " was refused: nothing listens there";
    // A connect that hears nothing back at all is most often a firewall's
    // rule that drops its packets: the line says where to look.
    if (error == ETIMEDOUT)
        return "nothing answered the connection to " + at +
               (limitSeconds > 0 ? " within " + std::to_string(limitSeconds) + " s" : "") +
               ": a firewall may drop its packets";
    if (error > 0) return "no connection to " + at + ": " + std::strerror(error);
    return "no connection to " + at;
}
