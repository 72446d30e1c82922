#include "common/utils/stopcut.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "common/utils/stoprequest.h"

namespace {

// Places of the calls in progress; 0 is free. A signal handler reads them:
// no lock.
constexpr int kPlaces = 32;
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler reads the places");

// A place for value (> 0); -1 when all are taken.
int takePlace(std::atomic<int> (&places)[kPlaces], int value) {
    for (int i = 0; i < kPlaces; ++i) {
        int free = 0;
        if (places[i].compare_exchange_strong(free, value)) return i;
    }
    return -1;
}

// Sockets being read, as descriptor + 1.
std::atomic<int> reads[kPlaces];

// Threads writing, by thread id.
std::atomic<int> writers[kPlaces];

// The signal that ends a listed write: its default is to be ignored, so a
// stray one harms no program, and nothing here uses it otherwise.
constexpr int kCutSignal = SIGURG;

// Does nothing: the signal's work is to end the system call it interrupts.
void onCutSignal(int) {}

// Installed without SA_RESTART, the handler ends the write it interrupts;
// it would end any other wait as well (an open of a FIFO, a read, a
// connect) that such a signal from outside lands in (kill -URG, a socket's
// urgent data). So it is installed only while a stop now stands, when every
// wait gives up anyway; at any other time the signal keeps the disposition
// it had, ignored by default, and ends nothing. Read in signal handlers: no
// lock.
std::atomic<bool> cutSignalTaken{false};
static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler takes the signal");
struct sigaction cutSignalBefore;  // what takeCutSignal replaced

// How often the cutting thread signals a listed write while a stop now
// stands: the write may have been listed a moment before it entered the
// kernel, where the first signal found it still running.
constexpr int kResignalMs = 1;
// How often it looks for new listings while the stop stands.
constexpr int kLookAgainMs = 10;

void sleepMs(int ms) {
    const timespec piece{0, long(ms) * 1000000L};
    ::nanosleep(&piece, nullptr);
}

// Signals every listed writer; whether there was one.
bool signalWriters() {
    bool any = false;
    const pid_t process = ::getpid();
    for (auto& place : writers) {
        const int thread = place.load();
        if (thread <= 0) continue;
        any = true;
        ::syscall(SYS_tgkill, process, thread, kCutSignal);
    }
    return any;
}

void* cutWrites(void*) {
    const int stopFd = stopDescriptor();
    for (;;) {
        pollfd stop{stopFd, POLLIN, 0};
        if (::poll(&stop, 1, -1) < 0 || !stopNow()) {
            // A poll that failed for want of memory, or a descriptor that
            // withdrawStop is draining: look again in a moment.
            sleepMs(kResignalMs);
            continue;
        }
        while (stopNow()) sleepMs(signalWriters() ? kResignalMs : kLookAgainMs);
    }
}

std::mutex startLock;
std::atomic<bool> cutterRunning{false};
bool forkHandlerSet = false;  // under startLock

// A child made by fork() has no cutting thread of its own.
void forgetCutter() {
    cutterRunning.store(false);
}

// Starts the cutting thread once; false when it cannot run.
bool startCutter() {
    std::lock_guard<std::mutex> hold(startLock);
    if (cutterRunning.load()) return true;
    if (stopDescriptor() < 0) return false;
    if (!forkHandlerSet) forkHandlerSet = ::pthread_atfork(nullptr, nullptr, forgetCutter) == 0;
    // The thread takes no signal meant for the process: those go to the
    // threads whose waits they end.
    sigset_t all, previous;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    pthread_t thread;
    const bool started = ::pthread_create(&thread, nullptr, cutWrites, nullptr) == 0;
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (!started) return false;
    ::pthread_detach(thread);
    cutterRunning.store(true);
    return true;
}

bool cutterReady() {
    return cutterRunning.load() || startCutter();
}

int ownThreadId() {
    thread_local const int id = int(::syscall(SYS_gettid));
    return id;
}

// Whether the calling thread takes the signal, as it stood at its first
// listed write (a thread made with every signal blocked, as the programs'
// own helper threads are, never does).
bool takesCutSignal() {
    thread_local const bool takes = [] {
        sigset_t mask;
        return ::pthread_sigmask(SIG_BLOCK, nullptr, &mask) == 0 &&
               sigismember(&mask, kCutSignal) == 0;
    }();
    return takes;
}

}  // namespace

CutReadOnStop::CutReadOnStop(int fd) {
    if (fd >= 0) place_ = takePlace(reads, fd + 1);
}

CutReadOnStop::~CutReadOnStop() {
    if (place_ >= 0) reads[place_].store(0);
}

CutWriteOnStop::CutWriteOnStop() {
    // A write that begins while a stop now stands is not listed: it must not
    // wait at all.
    if (stopNow() || !takesCutSignal() || !cutterReady()) return;
    place_ = takePlace(writers, ownThreadId());
}

CutWriteOnStop::~CutWriteOnStop() {
    if (place_ >= 0) writers[place_].store(0);
}

void cutListedReads() {
    const int saved = errno;
    for (auto& place : reads) {
        const int listed = place.load();
        // A descriptor closed and opened again since costs its reads too:
        // at a stop now every read gives up.
        if (listed > 0) ::shutdown(listed - 1, SHUT_RD);
    }
    errno = saved;
}

void takeCutSignal() {
    bool taken = false;
    if (!cutSignalTaken.compare_exchange_strong(taken, true)) return;
    const int saved = errno;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = onCutSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: the interrupted write returns
    ::sigaction(kCutSignal, &action, &cutSignalBefore);
    errno = saved;
}

void leaveCutSignal() {
    if (!cutSignalTaken.load()) return;
    // A signal still pending is dropped with the handler.
    ::sigaction(kCutSignal, &cutSignalBefore, nullptr);
    cutSignalTaken.store(false);
}
