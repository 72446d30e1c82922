#include "common/utils/stoprequest.h"

#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "common/utils/stopcut.h"
#include "common/utils/timeval.h"

namespace {

enum Strength : int { NONE = 0, BETWEEN_TASKS = 1, NOW = 2 };

// Read and written in signal handlers: they must need no lock.
std::atomic<int> strength{NONE};
std::atomic<int> wakeDescriptor{-1};
static_assert(std::atomic<int>::is_always_lock_free, "signal handlers use the request");

// Made once; a counter above 0 keeps it readable, and nothing reads it but
// withdrawStop.
int makeWakeDescriptor() {
    return ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

void wakeWaits() {
    const int fd = wakeDescriptor.load();
    if (fd < 0) return;
    const uint64_t one = 1;
    // Can only fail when the counter is at its maximum: readable already.
    ssize_t ignored = ::write(fd, &one, sizeof one);
    (void)ignored;
}

// The program's handler of the stop signals, and the first signal taken.
std::atomic<void (*)(int)> programHandler{nullptr};
std::atomic<int> firstSignal{0};
static_assert(std::atomic<void (*)(int)>::is_always_lock_free, "the signal handler reads it");

// The wait the signal interrupted sees its own errno.
void takeStopSignal(int signal) {
    const int interrupted = errno;
    int none = 0;
    firstSignal.compare_exchange_strong(none, signal);
    if (void (*handler)(int) = programHandler.load()) handler(signal);
    errno = interrupted;
}

// Whether the program was started with the signal ignored, as nohup starts
// it for SIGHUP.
bool ignoredAtStart(int signal) {
    struct sigaction current;
    return ::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

int cancelled() {
    errno = ECANCELED;
    return -1;
}

}  // namespace

void requestStop(bool now) {
    const int wanted = now ? NOW : BETWEEN_TASKS;
    int held = strength.load();
    while (held < wanted && !strength.compare_exchange_weak(held, wanted)) {
    }
    if (!now) return;
    // Before the cutting thread wakes: its signal must find the handler.
    takeCutSignal();
    wakeWaits();
    // The reads made as one blocking call watch no descriptor.
    cutListedReads();
}

bool stopRequested() {
    return strength.load() != NONE;
}

bool stopNow() {
    return strength.load() == NOW;
}

int stopDescriptor() {
    static std::once_flag made;
    std::call_once(made, [] { wakeDescriptor.store(makeWakeDescriptor()); });
    return wakeDescriptor.load();
}

void handleStopSignals(void (*handler)(int)) {
    (void)stopDescriptor();
    programHandler.store(handler);
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = takeStopSignal;
    // One stop signal at a time: the program's handler counts them, and a
    // second one must find the first one counted.
    sigemptyset(&action.sa_mask);
    for (int signal : kStopSignals) sigaddset(&action.sa_mask, signal);
    action.sa_flags = SA_RESTART;
    for (int signal : kStopSignals)
        if (!(signal == SIGHUP && ignoredAtStart(SIGHUP))) ::sigaction(signal, &action, nullptr);
}

int stopSignal() {
    return firstSignal.load();
}

int stoppedStatus() {
    const int signal = firstSignal.load();
    return 128 + (signal > 0 ? signal : SIGINT);
}

void withdrawStop() {
    leaveCutSignal();
    strength.store(NONE);
    firstSignal.store(0);
    const int fd = stopDescriptor();
    uint64_t count;
    if (fd >= 0) {
        ssize_t ignored = ::read(fd, &count, sizeof count);
        (void)ignored;
    }
}

int pollUnlessStopped(pollfd* fds, nfds_t count, int timeoutMs) {
    const int stopFd = stopDescriptor();
    // The caller's descriptors and the stop's, on the stack for the usual few.
    pollfd few[8];
    std::vector<pollfd> many;
    pollfd* watched = few;
    if (count + 1 > sizeof few / sizeof few[0]) {
        many.resize(count + 1);
        watched = many.data();
    }
    for (nfds_t i = 0; i < count; ++i) watched[i] = fds[i];
    watched[count] = pollfd{stopFd, POLLIN, 0};
    const long long deadline = timeoutMs < 0 ? -1 : monotonicMs() + timeoutMs;
    for (;;) {
        // Checked after the descriptor exists: a request made before it was
        // made had nothing to wake.
        if (stopNow()) return cancelled();
        int left = -1;
        if (deadline >= 0) {
            const long long remaining = deadline - monotonicMs();
            left = remaining <= 0 ? 0 : remaining > INT_MAX ? INT_MAX : int(remaining);
        }
        const int ready = ::poll(watched, count + 1, left);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return ready;
        if (watched[count].revents != 0 || stopNow()) return cancelled();
        for (nfds_t i = 0; i < count; ++i) fds[i].revents = watched[i].revents;
        return ready;
    }
}

bool sleepUnlessStopped(long ms) {
    if (ms <= 0) return !stopNow();
    // Long sleeps go in pieces that poll() can express.
    const long long deadline = monotonicMs() + ms;
    for (;;) {
        const long long remaining = deadline - monotonicMs();
        if (remaining <= 0) return !stopNow();
        const int piece = remaining > INT_MAX ? INT_MAX : int(remaining);
        if (pollUnlessStopped(nullptr, 0, piece) < 0) return false;
    }
}
