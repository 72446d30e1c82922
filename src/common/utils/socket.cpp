#include "common/utils/socket.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "common/utils/qdassert.h"
#include "common/utils/stopcut.h"
#include "common/utils/stoprequest.h"
#include "common/utils/verbose.h"

namespace {

// The most one read or write asks of a socket.
const int kMaxTransfer = 65536;
// How many times a would-block condition is waited out, and for how long.
const int kMaxWaits = 5;
const int kWaitSeconds = 5;

// Trace lines of the socket recovery, printed when the debug category
// "UTILS_SOCKET" is enabled.  Reads and writes are hot: their lines are
// formatted only when they print.
#define SOCKET_TRACE(...) QD_TRACEF("UTILS_SOCKET", __VA_ARGS__)

// Waits until one descriptor is ready, or a stop now; 1 ready, 0 timed out,
// -1 with errno (ECANCELED for the stop).
int waitReady(int fd, bool forWriting) {
    pollfd watched{fd, short(forWriting ? POLLOUT : POLLIN), 0};
    const int ready = pollUnlessStopped(&watched, 1, kWaitSeconds * 1000);
    return ready > 0 ? 1 : ready;
}

// A limit as poll() takes it: milliseconds rounded up, -1 for none.
int limitMs(const timeval* limit) {
    if (!limit) return -1;
    const long long ms = limit->tv_sec * 1000LL + (limit->tv_usec + 999) / 1000;
    return ms > INT_MAX ? INT_MAX : int(ms);
}

// What a blocking call on fd waits for the event at most: the socket's own
// receive or send time-out in milliseconds, -1 when it has none.
int ownTimeoutMs(int fd, short event) {
    timeval limit{0, 0};
    socklen_t size = sizeof limit;
    if (::getsockopt(fd, SOL_SOCKET, event == POLLIN ? SO_RCVTIMEO : SO_SNDTIMEO, &limit, &size) !=
            0 ||
        (limit.tv_sec == 0 && limit.tv_usec == 0))
        return -1;
    return limitMs(&limit);
}

// A time-out of ownTimeoutMs standing for "ask the socket when it comes to a
// wait": a write seldom waits, so it should not pay for the question.
const int kAskTheSocket = -2;

// call(flags) on a blocking descriptor as the blocking call would go, except
// that a stop now ends its wait, which poll() makes, at most timeoutMs (-1
// none). The call itself is made with MSG_DONTWAIT. With waitFirst the wait
// comes before the first call: against a peer an answer is seldom there yet
// when a read begins, so a read costs the blocking call and one poll(). The
// call's result, or -1 with errno EAGAIN after the time-out (what the
// blocking call reports) or ECANCELED for the stop.
template <class Call>
ssize_t callBlocking(int fd, short event, bool waitFirst, int timeoutMs, Call call) {
    for (bool wait = waitFirst;; wait = true) {
        if (stopNow()) {
            errno = ECANCELED;
            return -1;
        }
        if (wait) {
            if (timeoutMs == kAskTheSocket) timeoutMs = ownTimeoutMs(fd, event);
            pollfd watched{fd, event, 0};
            const int ready = pollUnlessStopped(&watched, 1, timeoutMs);
            if (ready == 0) errno = EAGAIN;
            if (ready <= 0) return -1;
        }
        ssize_t n;
        do {
            n = call(MSG_DONTWAIT);
        } while (n < 0 && errno == EINTR);
        if (n >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return n;
    }
}

// The longest receive time-out a read that waits without limit sets: a
// time-out set on the socket keeps a signal ending the read (recv is not
// restarted then), and this one is never reached in practice.
const int kLongestTimeoutMs = INT_MAX;

long long monotonicUs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

// Milliseconds from now to deadlineUs (-1: none), rounded up; 0 when past.
int msUntil(long long deadlineUs) {
    if (deadlineUs < 0) return -1;
    const long long left = deadlineUs - monotonicUs();
    if (left <= 0) return 0;
    const long long ms = (left + 999) / 1000;
    return ms > INT_MAX ? INT_MAX : int(ms);
}

// When a wait of timeoutMs (-1: none) that begins now ends: -1 for none.
long long deadlineOf(int timeoutMs) {
    return timeoutMs < 0 ? -1 : monotonicUs() + timeoutMs * 1000LL;
}

// A read of a blocking descriptor as one blocking call(flags), within the
// socket's receive time-out (which the caller has set to end at
// deadlineUs, -1 for none), that a stop now cuts short (CutReadOnStop): no
// poll() comes before it. The call's result, or -1 with errno EAGAIN after
// the time-out, ECANCELED for a stop now, EINTR for a signal when
// endOnSignal. Without a place to list the read (where a signal does not
// end it), and after a signal that does not end it, the read waits in poll()
// for what is left of the time.
template <class Call>
ssize_t readCutOnStop(int fd, long long deadlineUs, bool endOnSignal, Call call) {
    ssize_t n;
    {
        CutReadOnStop cut(fd);
        if (!cut.listed()) return callBlocking(fd, POLLIN, true, msUntil(deadlineUs), call);
        if (stopNow()) {
            errno = ECANCELED;
            return -1;
        }
        n = call(0);
    }
    // A cut read sees the end of the stream.
    if (n >= 0 || errno == EINTR) {
        if (stopNow()) {
            errno = ECANCELED;
            return -1;
        }
        if (n >= 0 || endOnSignal) return n;
        return callBlocking(fd, POLLIN, true, msUntil(deadlineUs), call);
    }
    if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
    // The kernel counts the time-out in clock ticks and may end it up to one
    // tick early: what is left is waited out.
    if (deadlineUs >= 0 && monotonicUs() < deadlineUs)
        return callBlocking(fd, POLLIN, true, msUntil(deadlineUs), call);
    errno = EAGAIN;
    return -1;
}

}  // namespace

static int __survive_write__(int fd) {
    return waitReady(fd, true);
}
static int __survive_read__(int fd) {
    return waitReady(fd, false);
}

namespace {

// The read or write loop of a socket: one system call, restarted after EINTR;
// a would-block condition is waited out up to kMaxWaits times. Returns the
// call's result; error receives the errno that ended the loop.
template <class Call>
int transferWithRecovery(int fd, const char* name, bool forWriting, Call call, int& error,
                         int& waits) {
    for (;;) {
        if (stopNow()) {
            error = ECANCELED;
            return -1;
        }
        ssize_t n = call();
        if (n >= 0) return int(n);
        if (errno == EINTR) continue;
        if (errno != EAGAIN || waits >= kMaxWaits) {
            error = errno;
            return -1;
        }
        ++waits;
        SOCKET_TRACE("Socket::%s(): EAGAIN; trying to recover...", name);
        int ready = forWriting ? __survive_write__(fd) : __survive_read__(fd);
        if (ready == 1) {
            SOCKET_TRACE("Socket::%s(): EAGAIN; ...select ok; try again", name);
            continue;
        }
        if (ready == 0) {
            SOCKET_TRACE("Socket::%s(): EAGAIN; ...select TIMEOUT!", name);
            error = EAGAIN;
            return -1;
        }
        error = errno;
        SOCKET_TRACE("Socket::%s(): __survive_%s__ returned unknown status; errno=%d", name, name,
                     error);
        return -1;
    }
}

}  // namespace

Socket::Socket(int fd) {
    attach(fd);
}

Socket::~Socket() {
    if (valid()) Socket::close();
}

bool Socket::close() {
    bool closed = OdFile::close();
    if (closed) {
        blocking_ = false;
        listening_ = false;
        descriptorKeptBlocking_ = false;
    }
    return closed;
}

void Socket::attach(int fd) {
    OdFile::attach(fd);
    blocking_ = check_blocking_(fd);
    receiveTimeoutMs_ = ownTimeoutMs(fd, POLLIN);
    appliedTimeoutMs_ = receiveTimeoutMs_;
}

bool Socket::setReceiveTimeout(const timeval& limit) {
    const int wanted = limit.tv_sec == 0 && limit.tv_usec == 0 ? -1 : limitMs(&limit);
    appliedTimeoutMs_ = kTimeoutUnknown;  // set again, whatever the socket has
    if (!applyReceiveTimeout_(wanted)) return false;
    receiveTimeoutMs_ = wanted;
    return true;
}

bool Socket::applyReceiveTimeout_(int ms) {
    if (ms == appliedTimeoutMs_) return true;
    const timeval limit = ms < 0 ? timeval{0, 0} : timeval{ms / 1000, (ms % 1000) * 1000};
    if (::setsockopt(fd(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) != 0) {
        saveErrno_();
        appliedTimeoutMs_ = kTimeoutUnknown;
        return false;
    }
    appliedTimeoutMs_ = ms;
    return true;
}

ssize_t Socket::receive_(char* buffer, size_t size, int timeoutMs) {
    if (!applyReceiveTimeout_(timeoutMs)) return -1;
    return readCutOnStop(fd(), deadlineOf(timeoutMs), false,
                         [&](int flags) { return ::recv(fd(), buffer, size, flags); });
}

bool Socket::blocking(bool on) {
    if (on == blocking_) return true;
    if (!descriptorKeptBlocking_ && !set_blocking_(fd(), on)) return false;
    blocking_ = on;
    return true;
}

bool Socket::sendWithoutDelay() {
    if (::sendWithoutDelay(fd())) return true;
    saveErrno_();
    return false;
}

bool sendWithoutDelay(int fd) {
    const int on = 1;
    return ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) == 0;
}

bool Socket::keepDescriptorBlocking(bool on) {
    if (on == descriptorKeptBlocking_) return true;
    if (on) {
        if (!blocking_ && !set_blocking_(fd(), true)) return false;
        descriptorKeptBlocking_ = true;
        return true;
    }
    if (!blocking_ && !set_blocking_(fd(), false)) return false;
    descriptorKeptBlocking_ = false;
    // The descriptor gets back the receive time-out readWaiting replaced.
    return applyReceiveTimeout_(receiveTimeoutMs_);
}

int Socket::readWaiting(char* buffer, int size, const timeval* limit) {
    QD_ASSERT(valid(), "Socket::readWaiting(): invalid file number");
    QD_ASSERT(descriptorKeptBlocking_, "Socket::readWaiting(): descriptor not kept blocking");
    const size_t chunk = size_t(size < kMaxTransfer ? size : kMaxTransfer);
    const auto receive = [&](int flags) { return ::recv(fd(), buffer, chunk, flags); };
    ssize_t n = -1;
    if (limit && (limit->tv_sec < 0 || (limit->tv_sec == 0 && limit->tv_usec <= 0))) {
        // No time left: the read must not wait at all.
        if (stopNow())
            errno = ECANCELED;
        else
            n = receive(MSG_DONTWAIT);
    } else if (applyReceiveTimeout_(limit ? limitMs(limit) : kLongestTimeoutMs)) {
        // The wait is the read itself, with the limit as the receive
        // time-out (set only when it changes); a signal ends it.
        const long long deadline =
            limit ? monotonicUs() + limit->tv_sec * 1000000LL + limit->tv_usec : -1;
        n = readCutOnStop(fd(), deadline, true, receive);
    }
    if (n >= 0) {
        QD_VERBOSE_LINE("Socket::readWaiting() read %d bytes", int(n));
        return int(n);
    }
    saveErrno_();
    QD_VERBOSE_LINE("Socket::readWaiting(): errno=%d", error());
    return -1;
}

void Socket::set_listening_(bool on) {
    QD_ASSERT(valid(), "Socket::set_listening_(): not using a file number yet");
    listening_ = on;
}

bool Socket::check_blocking_(int fd) {
    int state = getBlocking(fd);
    if (state < 0) {
        perror_("Socket::check_blocking_(): fcntl() get flags");
        QD_FAIL("Socket::check_blocking_(): could not get blocking state of socket");
    }
    return state == 1;
}

bool Socket::set_blocking_(int fd, bool on) {
    int result = setBlocking(fd, on);
    if (result < 0) {
        perror_("Socket::set_blocking_(): ::fcntl() error");
        return false;
    }
    QD_ASSERT(result == 0, "Socket::set_blocking_(): invalid return value");
    return true;
}

int Socket::write(const char* data, int length) {
    QD_VERBOSE_LINE("Socket::write()");
    QD_ASSERT(valid(), "Socket::write(): invalid file number");
    if (blocking_) return writeFully_(data, length, false);

    int waits = 0, error = 0;
    const size_t chunk = size_t(length < kMaxTransfer ? length : kMaxTransfer);
    int result = transferWithRecovery(
        fd(), "write", true,
        [&] {
            return descriptorKeptBlocking_ ? ::send(fd(), data, chunk, MSG_DONTWAIT)
                                           : ::write(fd(), data, chunk);
        },
        error, waits);
    if (waits > 0) SOCKET_TRACE("Socket::write(): end loop after %d retries", waits);
    if (result < 0) setError(error);
    QD_VERBOSE_LINE("Socket::write() wrote %d bytes", result);
    return result;
}

ssize_t Socket::writeSome_(const char* data, size_t length) {
    // A send buffer mostly has room: the send comes first.
    return callBlocking(fd(), POLLOUT, false, kAskTheSocket,
                        [&](int flags) { return ::send(fd(), data, length, flags); });
}

int Socket::read(char* buffer, int size) {
    QD_VERBOSE_LINE("Socket::read()");
    QD_ASSERT(valid(), "Socket::read(): invalid file number");

    int waits = 0, error = 0;
    const size_t chunk = size_t(size < kMaxTransfer ? size : kMaxTransfer);
    int result = transferWithRecovery(
        fd(), "read", false,
        [&] {
            if (blocking_) return receive_(buffer, chunk, receiveTimeoutMs_);
            return descriptorKeptBlocking_ ? ::recv(fd(), buffer, chunk, MSG_DONTWAIT)
                                           : ::read(fd(), buffer, chunk);
        },
        error, waits);
    if (waits > 0) QD_VERBOSE_LINE("Socket::read(): end loop after %d retries", waits);
    if (result < 0) {
        setError(error);
        QD_VERBOSE_LINE("Socket::read(): errno=%d", error);
    }
    QD_VERBOSE_LINE("Socket::read() read %d bytes", result);
    return result;
}

int Socket::readv(const iovec* buffers, int count) {
    QD_VERBOSE_LINE("Socket::readv()");
    QD_ASSERT(valid(), "Socket::readv(): invalid file number");
    QD_ASSERT(count > 0, "Socket::readv(): no buffer");
    const int used = count < IOV_MAX ? count : IOV_MAX;
    int waits = 0, error = 0;
    int result = transferWithRecovery(
        fd(), "readv", false,
        [&] {
            if (!descriptorKeptBlocking_ && !blocking_) return ::readv(fd(), buffers, used);
            msghdr message{};
            message.msg_iov = const_cast<iovec*>(buffers);
            message.msg_iovlen = size_t(used);
            if (!blocking_) return ::recvmsg(fd(), &message, MSG_DONTWAIT);
            if (!applyReceiveTimeout_(receiveTimeoutMs_)) return ssize_t(-1);
            return readCutOnStop(fd(), deadlineOf(receiveTimeoutMs_), false,
                                 [&](int flags) { return ::recvmsg(fd(), &message, flags); });
        },
        error, waits);
    if (result < 0) setError(error);
    QD_VERBOSE_LINE("Socket::readv() read %d bytes", result);
    return result;
}

int Socket::readRaw(char* buffer, int size) {
    QD_VERBOSE_LINE("Socket::readRaw()");
    QD_ASSERT(valid(), "Socket::readRaw(): invalid file number");
    ssize_t n;
    do {
        n = blocking_ ? receive_(buffer, size_t(size), receiveTimeoutMs_)
                      : ::read(fd(), buffer, size_t(size));
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        saveErrno_();
        QD_VERBOSE_LINE("Socket::readRaw(): errno=%d", error());
    }
    QD_VERBOSE_LINE("Socket::readRaw() read %d bytes", int(n));
    return int(n);
}

bool Socket::accept(int& fd) {
    QD_ASSERT(valid(), "Socket::accept(): not using a file number yet");
    QD_ASSERT(listening_, "Socket::accept(): not listening");
    sockaddr_un address;
    std::memset(&address, 0, sizeof address);
    int length = int(sizeof address);
    fd = accept_(reinterpret_cast<sockaddr&>(address), length);
    return fd >= 0;
}

bool Socket::accept(int& fd, sockaddr& address, int& length) {
    QD_ASSERT(valid(), "Socket::accept(): not using a file number yet");
    QD_ASSERT(listening_, "Socket::accept(): not listening");
    fd = accept_(address, length);
    return fd >= 0;
}

bool Socket::accept(SmartPtr<Socket>& socket) {
    int newFd;
    if (!accept(newFd)) {
        socket = nullptr;
        return false;
    }
    socket = new Socket(newFd);
    return true;
}

int Socket::accept_(sockaddr& address, int& length) {
    QD_ASSERT(valid(), "Socket::accept_(sockaddr&,int&): not using a file number yet");
    QD_ASSERT(listening_, "Socket::accept_(sockaddr&,int&): not listening");
    int probe = ::dup(fd());
    if (probe < 0) {
        saveErrno_();
        perror_("Socket::accept_(sockaddr&,int&): ::dup()");
        return -1;
    }
    ::close(probe);
    // A blocking listener waits in poll(), where a stop now ends the wait.
    pollfd pending{fd(), POLLIN, 0};
    if (blocking_ && pollUnlessStopped(&pending, 1, -1) < 0) {
        saveErrno_();
        return -1;
    }
    socklen_t size = socklen_t(length);
    int newFd = ::accept(fd(), &address, &size);
    if (newFd < 0) {
        saveErrno_();
        perror_("Socket::accept_(sockaddr&,int&): ::accept()");
        return -1;
    }
    length = int(size);
    return newFd;
}

int Socket::acceptUnchecked() {
    sockaddr_un address;
    std::memset(&address, 0, sizeof address);
    socklen_t size = sizeof address;
    int newFd = ::accept(fd(), reinterpret_cast<sockaddr*>(&address), &size);
    if (newFd < 0) saveErrno_();
    return newFd;
}

int writeAll(int fd, const void* data, int length) {
    const char* bytes = static_cast<const char*>(data);
    int written = 0;
    while (written < length) {
        ssize_t n = ::write(fd, bytes + written, size_t(length - written));
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        written += int(n);
    }
    return length;
}

int readAll(int fd, void* buffer, int size) {
    char* bytes = static_cast<char*>(buffer);
    int got = 0;
    while (got < size) {
        ssize_t n = ::read(fd, bytes + got, size_t(size - got));
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) break;
        got += int(n);
    }
    return got;
}

SignalHandler setSignal(int signal, SignalHandler handler) {
    struct sigaction action, previous;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = handler;
    sigfillset(&action.sa_mask);
    action.sa_flags = 0;
    if (::sigaction(signal, &action, &previous) < 0) return SIG_ERR;
    return previous.sa_handler;
}

int setBlocking(int fd, bool blocking) {
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) return flags;
    flags = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
    int result = ::fcntl(fd, F_SETFL, flags);
    return result < 0 ? result : 0;
}

int getBlocking(int fd) {
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) return flags;
    return (flags & O_NONBLOCK) ? 0 : 1;
}
