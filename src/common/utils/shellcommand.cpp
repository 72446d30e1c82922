#include "common/utils/shellcommand.h"

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "common/utils/stoprequest.h"
#include "common/utils/timeval.h"

extern char** environ;

namespace {

enum class Wait { ENDED, STOPPED, TIMED_OUT };

// Without a process descriptor (a kernel before 5.3) the wait looks for the
// child's end this often.
const int POLL_PERIOD_MS = 10;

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

// A process as /proc shows it: its start time tells it from a later one
// that got the same number.
struct Process {
    pid_t pid;
    unsigned long long start;
};

// The parent and start time of a process; false when it is gone or has
// ended (a zombie that its new parent has yet to reap).
bool readProcess(pid_t pid, pid_t& parent, unsigned long long& start) {
    char path[32];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    FILE* file = std::fopen(path, "re");
    if (!file) return false;
    char line[1024];
    const bool read = std::fgets(line, sizeof line, file) != nullptr;
    std::fclose(file);
    // The name in parentheses may hold anything: the fields follow the last ')'.
    const char* fields = read ? std::strrchr(line, ')') : nullptr;
    if (!fields) return false;
    char state = 0;
    int parentNumber = 0;
    // Fields 3 and 4 (state, parent) and 22 (start time).
    if (std::sscanf(fields + 1,
                    " %c %d %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %llu",
                    &state, &parentNumber, &start) != 3)
        return false;
    parent = parentNumber;
    return state != 'Z' && state != 'X';
}

bool stillThere(const Process& process) {
    pid_t parent;
    unsigned long long start;
    return readProcess(process.pid, parent, start) && start == process.start;
}

// Adds the processes now below `root` (its children, theirs ...) to `known`.
void findDescendants(pid_t root, std::vector<Process>& known) {
    std::map<pid_t, std::vector<Process>> byParent;
    DIR* proc = ::opendir("/proc");
    if (!proc) return;
    while (const dirent* entry = ::readdir(proc)) {
        if (!std::isdigit(static_cast<unsigned char>(entry->d_name[0]))) continue;
        Process process{static_cast<pid_t>(std::atoi(entry->d_name)), 0};
        pid_t parent;
        if (readProcess(process.pid, parent, process.start)) byParent[parent].push_back(process);
    }
    ::closedir(proc);
    std::vector<pid_t> toVisit = {root};
    while (!toVisit.empty()) {
        const pid_t at = toVisit.back();
        toVisit.pop_back();
        for (const Process& child : byParent[at]) {
            toVisit.push_back(child.pid);
            bool seen = false;
            for (const Process& old : known)
                seen = seen || (old.pid == child.pid && old.start == child.start);
            if (!seen) known.push_back(child);
        }
    }
}

// Sends the signal to the child (while it has not ended) and to every
// process below it, found now or before.
void signalCommand(pid_t pid, bool childEnded, int signal, std::vector<Process>& below) {
    if (!childEnded) {
        findDescendants(pid, below);
        ::kill(pid, signal);
    }
    for (const Process& process : below)
        if (stillThere(process)) ::kill(process.pid, signal);
}

bool anyStillThere(const std::vector<Process>& processes) {
    for (const Process& process : processes)
        if (stillThere(process)) return true;
    return false;
}

// Waits until none of the processes is there, for at most `ms`.
void awaitTheirEnd(const std::vector<Process>& processes, int ms) {
    const long long deadline = monotonicMs() + ms;
    while (anyStillThere(processes) && monotonicMs() < deadline) ::poll(nullptr, 0, POLL_PERIOD_MS);
}

// Ends a command that the caller no longer waits for, with the processes
// it started (a shell waits for its own): SIGINT, as a terminal would have
// sent it to them all, then SIGKILL to those still there after the grace.
// The child is reaped, and the others have ended when this returns (but
// for one that even SIGKILL does not end within the grace).
void endChild(pid_t pid, int pidfd, int& status) {
    std::vector<Process> below;
    signalCommand(pid, false, SIGINT, below);
    const long long start = monotonicMs();
    const bool ended = awaitChild(pid, pidfd, COMMAND_GRACE_MS, false, status) == Wait::ENDED;
    if (ended) awaitTheirEnd(below, static_cast<int>(start + COMMAND_GRACE_MS - monotonicMs()));
    signalCommand(pid, ended, SIGKILL, below);
    if (!ended) awaitChild(pid, pidfd, -1, false, status);
    awaitTheirEnd(below, COMMAND_GRACE_MS);
}

// The child starts as a program started from a shell would: with an empty
// signal mask, and every signal the caller ignores or handles at its
// default (SIGPIPE above all, which the programs here ignore, so that a
// pipeline's producer ends when its reader has gone). A SIGHUP the caller
// ignores stays ignored: only a caller started so (nohup) ignores it, and
// its commands are to outlive the terminal as well. The C library's own
// internal signals, which it leaves ignored in every program it spawns,
// are not ours to set; each C library takes them over when it needs them.
bool spawnShell(const char* command, pid_t& pid) {
    posix_spawnattr_t attributes;
    if (posix_spawnattr_init(&attributes) != 0) return false;
    sigset_t defaults, mask;
    sigfillset(&defaults);
    struct sigaction hangUp;
    if (::sigaction(SIGHUP, nullptr, &hangUp) == 0 && hangUp.sa_handler == SIG_IGN)
        sigdelset(&defaults, SIGHUP);
    sigemptyset(&mask);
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
