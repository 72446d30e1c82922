#include "common/utils/shellcommand.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "common/utils/stoprequest.h"

extern char** environ;

namespace {

enum class Wait { ENDED, STOPPED, TIMED_OUT };

// Without a process descriptor (a kernel before 5.3) the wait looks for the
// child's end this often.
const int POLL_PERIOD_MS = 10;

long long monotonicMs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// A descriptor that becomes readable when the child ends; -1 when the
// system has none.
int processDescriptor(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

// Waits up to `timeoutMs` (< 0: without limit) for the child to end and
// reaps it; with `heedingStops`, a stop now ends the wait first.
Wait awaitChild(pid_t pid, int pidfd, int timeoutMs, bool heedingStops, int& status) {
    const long long deadline = timeoutMs < 0 ? -1 : monotonicMs() + timeoutMs;
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) return Wait::ENDED;
        if (done < 0 && errno != EINTR) {
            status = -1;  // reaped by someone else
            return Wait::ENDED;
        }
        long long left = -1;
        if (deadline >= 0) {
            left = deadline - monotonicMs();
            if (left <= 0) return Wait::TIMED_OUT;
        }
        if (pidfd < 0 && (left < 0 || left > POLL_PERIOD_MS)) left = POLL_PERIOD_MS;
        const int piece = left > INT_MAX ? INT_MAX : static_cast<int>(left);
        pollfd child{pidfd, POLLIN, 0};  // a negative descriptor is left out
        const int ready =
            heedingStops ? pollUnlessStopped(&child, 1, piece) : ::poll(&child, 1, piece);
        if (ready < 0 && errno == ECANCELED) return Wait::STOPPED;
    }
}

// Ends a child that the caller no longer waits for: SIGINT, as a terminal
// would have sent it, then SIGKILL; it is reaped either way.
void endChild(pid_t pid, int pidfd, int& status) {
    ::kill(pid, SIGINT);
    if (awaitChild(pid, pidfd, COMMAND_GRACE_MS, false, status) == Wait::ENDED) return;
    ::kill(pid, SIGKILL);
    awaitChild(pid, pidfd, -1, false, status);
}

// The child starts with the caller's signal mask, and with Ctrl-C and
// Ctrl-\ at their defaults even where the caller ignores them.
bool spawnShell(const char* command, pid_t& pid) {
    posix_spawnattr_t attributes;
    if (posix_spawnattr_init(&attributes) != 0) return false;
    sigset_t defaults, mask;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGQUIT);
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &mask);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    char shell[] = "sh", option[] = "-c";
    char* argv[] = {shell, option, const_cast<char*>(command), nullptr};
    const int failed = posix_spawn(&pid, "/bin/sh", nullptr, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    return failed == 0;
}

}  // namespace

bool runShellCommand(const char* command, int& status) {
    status = -1;
    if (stopNow()) return false;
    struct sigaction ignore {
    }, quit{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGQUIT, &ignore, &quit);
    pid_t pid = -1;
    bool ended = true;
    if (!spawnShell(command, pid)) {
        // As if the shell had ended with _exit(127).
        status = 127 << 8;
    } else {
        const int pidfd = processDescriptor(pid);
        if (awaitChild(pid, pidfd, -1, true, status) == Wait::STOPPED) {
            endChild(pid, pidfd, status);
            ended = false;
        }
        if (pidfd >= 0) ::close(pidfd);
    }
    ::sigaction(SIGQUIT, &quit, nullptr);
    return ended;
}
