#include "common/utils/inetsocket.h"

#include <netdb.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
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
    return connect(resolveHost(host, port), timeout);
}

bool INETSocket::connect(const ConnectReport& resolved, unsigned long timeout) {
    QD_ASSERT(invalid(), "INETSocket::connect(): this already in use");
    QD_ASSERT(!isListening(), "INETSocket::connect(): called though listening");
    report_ = resolved;
    report_.tries.clear();
    if (report_.unusableName) {
        setError(EFAULT);
        return false;
    }
    if (report_.noAddress()) return false;
    return connectInTurn_(timeout);
}

bool INETSocket::connect(const INETAddress& address, unsigned long timeout) {
    return connect(std::vector<INETAddress>{address}, timeout);
}

bool INETSocket::connect(const std::vector<INETAddress>& addresses, unsigned long timeout) {
    QD_ASSERT(!addresses.empty(), "INETSocket::connect(): addr not ok");
    report_ = ConnectReport();
    report_.host = addresses.front().host();
    report_.port = addresses.front().port();
    report_.dotted = addresses.size() == 1;
    report_.addresses = addresses;
    return connectInTurn_(timeout);
}

std::vector<INETAddress> INETSocket::addressesOf(const char* host, int port) {
    return resolveHost(host, port).addresses;
}

bool INETSocket::connectInTurn_(unsigned long timeout) {
    using Clock = std::chrono::steady_clock;
    // Longer than any wait (68 years), and short enough that the deadline
    // cannot overflow the clock's nanoseconds and land in the past.
    const unsigned long seconds = std::min(timeout, static_cast<unsigned long>(INT_MAX));
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(seconds);
    const size_t count = report_.addresses.size();
    for (size_t i = 0; i < count; ++i) {
        long limitMs = 0;
        if (timeout > 0) {
            // Rounded up: a lone address gets the whole of the time.
            const long leftUs =
                long(std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now())
                         .count());
            const long left = (leftUs + 999) / 1000;
            // Rounded up, and never none: the last address gets what is left.
            limitMs = std::max(1L, (left + long(count - i) - 1) / long(count - i));
        }
        const INETAddress& address = report_.addresses[i];
        const bool connected = connectOne_(address, limitMs);
        report_.tries.push_back(ConnectTry{address, connected ? 0 : error(), limitMs});
        if (connected) return true;
        if (error() == ECANCELED) return false;
        if (i + 1 < count) QD_VERBOSE_TEXT("INETSocket::connect(): trying the next address");
    }
    return false;
}

bool INETSocket::connectOne_(const INETAddress& address, long limitMs) {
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
    if (limitMs == 0) QD_VERBOSE_TEXT("INETSocket::connect(): connecting with system tcp timeout");
    if (!connectWithTimeout_(fd, address, limitMs)) {
        discard_(fd);
        return false;
    }
    if (!::sendWithoutDelay(fd)) QD_VERBOSE_TEXT("INETSocket::connect(): TCP_NODELAY not set");
    QD_VERBOSE_TEXT("INETSocket::connect(): connected");
    // The descriptor is in blocking mode; the object's flag is left as it is.
    OdFile::attach(fd);
    return true;
}

// A non-blocking connect, then a wait in poll() for the socket to become
// writable: at most limitMs, or with a limit of 0 until the system gives
// up; a stop now ends it (ECANCELED). The socket's pending error tells
// whether it connected.
bool INETSocket::connectWithTimeout_(int fd, const INETAddress& address, long limitMs) {
    if (verboseFlag && limitMs > 0) {
        std::fprintf(stderr, "INETSocket::connect(): applying timeout of %ld secs\n",
                     (limitMs + 999) / 1000);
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
    const int pollMs = limitMs == 0 ? -1 : int(std::min<long>(limitMs, INT_MAX));
    const int ready = pollUnlessStopped(&writable, 1, pollMs);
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
