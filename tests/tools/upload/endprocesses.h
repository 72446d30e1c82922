#ifndef QD_TESTS_TOOLS_UPLOAD_ENDPROCESSES_H
#define QD_TESTS_TOOLS_UPLOAD_ENDPROCESSES_H

// The processes of the ends matrix: waits on them through /proc (a child
// started, a signal taken, an orphan reaped), a process group killed when a
// test goes, and an interactive shell on a terminal that the test closes.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "support/peerprocess.h"

namespace endsmatrix {

// Waits on processes, all with the peers' time limit

using Clock = std::chrono::steady_clock;

inline Clock::time_point deadline() {
    return Clock::now() + std::chrono::milliseconds(kPeerWaitMs);
}

// A field of /proc/PID/status as a mask ("SigIgn:", "ShdPnd:" ...); 0 when
// the process is gone.
inline unsigned long long statusMask(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.compare(0, field.size(), field) == 0)
            return std::strtoull(line.c_str() + field.size(), nullptr, 16);
    return 0;
}

inline bool hasBit(unsigned long long mask, int signal) {
    return (mask >> (signal - 1)) & 1;
}

// The first child of a process; -1 when it has none within the time limit.
inline pid_t childOf(pid_t parent) {
    const std::string path =
        "/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children";
    const auto limit = deadline();
    while (Clock::now() < limit) {
        std::ifstream children(path);
        long child = 0;
        if (children >> child) return pid_t(child);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return -1;
}

// Waits until a signal sent to a process is pending no more (or the process
// has ended): the process has taken it.
inline bool signalTaken(pid_t pid, int signal) {
    const auto limit = deadline();
    while (hasBit(statusMask(pid, "ShdPnd:"), signal) ||
           hasBit(statusMask(pid, "SigPnd:"), signal)) {
        if (Clock::now() > limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The exit status of a process that this one reaps (a child, or an orphan
// that came to this process as its subreaper); -1 when it died of a signal,
// -2 when it was not reaped within the time limit.
inline int reap(pid_t pid) {
    const auto limit = deadline();
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (done < 0 && errno != ECHILD && errno != EINTR) return -2;
        if (Clock::now() > limit) return -2;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Kills a process group when it goes: the processes a row started in a
// group other than its run's.
class GroupKiller {
  public:
    explicit GroupKiller(pid_t group) : group_(group) {}
    ~GroupKiller() { ::killpg(group_, SIGKILL); }
    GroupKiller(const GroupKiller&) = delete;
    GroupKiller& operator=(const GroupKiller&) = delete;

  private:
    pid_t group_;
};

// ---------------------------------------------------------------------------
// An interactive shell on a terminal: what a user has in a terminal window
// or an ssh session. The test types a command (the shell runs it as its
// foreground job, in a group of its own) and closes the terminal: the kernel
// hangs it up, the shell passes SIGHUP on to its job and ends, and every
// later write of the job to the terminal fails. The job is reaped here,
// since this process is made the subreaper of its orphans.
class ShellOnTerminal {
  public:
    explicit ShellOnTerminal(const std::string& directory) {
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
        const std::string slave = ::ptsname(master_);
        shell_ = ::fork();
        if (shell_ == 0) {
            // A session of its own, the terminal its controlling one.
            const int fd = ::setsid() < 0 ? -1 : ::open(slave.c_str(), O_RDWR);
            if (fd < 0 || ::chdir(directory.c_str()) != 0) ::_exit(126);
            ::dup2(fd, 0), ::dup2(fd, 1), ::dup2(fd, 2);
            if (fd > 2) ::close(fd);
            for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) ::signal(signal, SIG_DFL);
            ::execl("/bin/bash", "bash", "--norc", "--noprofile", "-i", nullptr);
            ::_exit(127);
        }
        // What the shell and its job write is read, so that the terminal
        // never fills.
        if (shell_ > 0) reader_ = std::thread([this] { readTerminal_(); });
    }
    ~ShellOnTerminal() {
        hangUp();
        if (shell_ > 0) {
            ::kill(shell_, SIGKILL);
            reap(shell_);
        }
    }
    ShellOnTerminal(const ShellOnTerminal&) = delete;
    ShellOnTerminal& operator=(const ShellOnTerminal&) = delete;

    bool started() const { return shell_ > 0; }
    pid_t shell() const { return shell_; }

    bool type(const std::string& line) {
        return master_ >= 0 && ::write(master_, line.data(), line.size()) == ssize_t(line.size());
    }

    // Closes the terminal, as its window closes or its connection drops.
    void hangUp() {
        reading_ = false;
        if (reader_.joinable()) reader_.join();
        if (master_ >= 0) ::close(master_);
        master_ = -1;
    }

    // The shell's own end: its exit status, -1 for a signal.
    int waitShell() {
        const int status = reap(shell_);
        shell_ = -1;
        return status;
    }

  private:
    void readTerminal_() {
        char buffer[4096];
        while (reading_) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 20) > 0 && ::read(master_, buffer, sizeof buffer) <= 0) break;
        }
    }

    int master_ = -1;
    pid_t shell_ = -1;
    std::atomic<bool> reading_{true};
    std::thread reader_;
};

}  // namespace endsmatrix

#endif
