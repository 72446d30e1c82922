#ifndef QD_TESTS_TOOLS_UPLOAD_STOPACTS_H
#define QD_TESTS_TOOLS_UPLOAD_STOPACTS_H

// Two acts of a user's that each send an uploader its stop signal twice,
// run for real: GNU timeout, which signals the program and then its
// process group, and an interactive bash in a terminal window with the
// upload as its foreground job, the window closed (bash passes SIGHUP on to
// its job, and the kernel sends the job SIGHUP again once bash has ended).

#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/peerprocess.h"
#include "tools/upload/interruptedrun.h"

extern char** environ;

namespace interrupttest {

// Two signals, the second some time after the program took the first:
// whether that is one stop or a second one.
struct SecondSignal {
    const char* name;
    int first;
    int second;
    int gapMs;
    bool secondStop;
};

inline void PrintTo(const SecondSignal& row, std::ostream* out) {
    *out << row.name;
}

// Signals within a short window of the first are the same stop; one that
// comes 0.2 s after the first or later is a second stop.
constexpr SecondSignal kSecondSignals[] = {
    {"KillTwiceBackToBack", SIGTERM, SIGTERM, 0, false},
    {"CtrlCAgainJustInsideTheWindow", SIGINT, SIGINT, 100, false},
    {"CtrlCAgainAFifthOfASecondLater", SIGINT, SIGINT, 200, true},
};

// Below this gap the uploaders take two signals as one stop.
constexpr long long kSameStopMs = 150;

// The first child of a process (bash's job, strace's tracee, timeout's
// command); -1 when it has none.
inline pid_t firstChild(pid_t parent) {
    std::ifstream children("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) +
                           "/children");
    long child = -1;
    return children >> child ? pid_t(child) : -1;
}

// Waits for the first child of a process; -1 when none came within the
// time limit.
inline pid_t waitForChild(pid_t parent) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPeerWaitMs);
    for (;;) {
        const pid_t child = firstChild(parent);
        if (child > 0 || std::chrono::steady_clock::now() > deadline) return child;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Waits for a child to end: its exit status; -1 when it died of a signal,
// was no child of ours (yet) or still ran after the time limit.
inline int waitForExit(pid_t child, int* signalled = nullptr) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPeerWaitMs);
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child) {
            if (signalled) *signalled = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        // A process orphaned to us is no child of ours until its parent ends.
        if (done < 0 && errno != ECHILD && errno != EINTR) return -1;
        if (std::chrono::steady_clock::now() > deadline) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// The program run under the real GNU timeout in a process group of the
// test's (timeout makes a group of its own for itself and the program):
// `timeout --preserve-status -s TERM 1h PROGRAM...`, so that the status is
// the program's. The test fires timeout's timer itself, when it chooses,
// by the signal the timer sends (SIGALRM): timeout then signals the program
// and its group as at the end of its time. timeout runs under strace, which
// holds each of its kill calls 20 ms, as a busy machine may: so the program
// takes the first SIGTERM before the second comes, which on an idle machine
// would often come while the first is still pending and merge with it, and
// the test would not tell one stop from two.
class TimeoutRun {
  public:
    TimeoutRun(const std::vector<std::string>& argv, const std::string& directory)
        : trace_(directory + "/timeout-kills.txt"), run_(command(argv, trace_), directory) {}
    ~TimeoutRun() {
        // timeout's group holds the program; the test's group only strace,
        // which may have ended already (so timeout is remembered).
        const pid_t timeout = timeout_ > 0 ? timeout_ : firstChild(tracer());
        if (timeout > 0) ::killpg(timeout, SIGKILL);
    }
    TimeoutRun(const TimeoutRun&) = delete;
    TimeoutRun& operator=(const TimeoutRun&) = delete;

    bool started() const { return run_.started(); }

    // Fires the timer, waits until timeout has sent both SIGTERMs and both
    // SIGCONTs (each to the program, then to its group) and the program has
    // taken the SIGTERM. Only then may the test let the program end: a
    // SIGCONT that came while it ends would cancel the stop that the leak
    // checker of the sanitizer build sends the process it inspects, and the
    // checker would wait for it for ever.
    bool fire() {
        timeout_ = waitForChild(tracer());
        if (timeout_ <= 0) return false;
        const pid_t program = waitForChild(timeout_);
        if (program <= 0 || ::kill(timeout_, SIGALRM) != 0) return false;
        return bothSent_("SIGTERM") && bothSent_("SIGCONT") && signalTaken(program, SIGTERM);
    }
    // The status of the program, as timeout passes it on.
    int wait() { return run_.wait(); }
    std::string out() const { return run_.out(); }
    std::string err() const { return run_.err(); }

  private:
    static std::vector<std::string> command(const std::vector<std::string>& argv,
                                            const std::string& trace) {
        std::vector<std::string> all = {"/usr/bin/strace",
                                        "-o",
                                        trace,
                                        "-e",
                                        "trace=kill",
                                        "-e",
                                        "inject=kill:delay_exit=20000",
                                        "/usr/bin/timeout",
                                        "--preserve-status",
                                        "-s",
                                        "TERM",
                                        "1h"};
        all.insert(all.end(), argv.begin(), argv.end());
        return all;
    }
    pid_t tracer() const { return run_.pid(); }
    // The two kill calls with the signal logged, each once it has returned.
    bool bothSent_(const char* signal) const {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(kPeerWaitMs);
        for (;;) {
            std::ifstream in(trace_);
            std::string line;
            int sent = 0;
            while (std::getline(in, line))
                if (line.compare(0, 5, "kill(") == 0 && line.find(signal) != std::string::npos &&
                    line.find(" = 0") != std::string::npos)
                    ++sent;
            if (sent >= 2) return true;
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    std::string trace_;
    GroupRun run_;
    pid_t timeout_ = -1;
};

// An interactive bash (no start-up files) on a terminal of its own, as in a
// terminal window, running the program as its foreground job in a
// directory: its standard input and error on the terminal, its standard
// output in the file out.txt there, so that the test reads what the run
// says there once the terminal is gone. The test process takes in the
// processes orphaned below it (PR_SET_CHILD_SUBREAPER) for as long, so that
// it gets the job's status once bash has ended.
class ShellJob {
  public:
    ShellJob(const std::vector<std::string>& argv, const std::string& directory)
        : out_(directory + "/out.txt") {
        std::remove(out_.c_str());
        if (!terminal_.ok() || ::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) return;
        // Everything the child needs is made before the fork.
        const std::vector<std::string> environment = shellEnvironment();
        std::vector<char*> envp;
        for (const std::string& entry : environment)
            envp.push_back(const_cast<char*>(entry.c_str()));
        envp.push_back(nullptr);
        const std::string slave = terminal_.path();
        shell_ = ::fork();
        if (shell_ == 0) {
            // A session leader that opens a terminal makes it its own.
            if (::setsid() < 0) ::_exit(126);
            const int fd = ::open(slave.c_str(), O_RDWR);
            if (fd < 0 || ::chdir(directory.c_str()) != 0) ::_exit(126);
            ::dup2(fd, 0), ::dup2(fd, 1), ::dup2(fd, 2);
            if (fd > 2) ::close(fd);
            for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) ::signal(signal, SIG_DFL);
            const char* const args[] = {"bash", "--norc", "--noprofile", "-i", nullptr};
            ::execve("/bin/bash", const_cast<char* const*>(args), envp.data());
            ::_exit(127);
        }
        // bash takes the lines from the terminal once it reads it. Its exit
        // takes a moment, as with an EXIT trap or history written to a slow
        // disk: so the job takes bash's SIGHUP before the kernel sends the
        // second one, which on an idle machine could otherwise come while
        // the first is still pending and merge with it.
        if (shell_ > 0) typed_ = terminal_.type("trap 'sleep 0.02' EXIT\n" + commandLine(argv));
    }
    ~ShellJob() {
        if (shell_ > 0) {
            ::kill(shell_, SIGKILL);
            ::waitpid(shell_, nullptr, 0);
        }
        if (job_ > 0) {
            ::killpg(job_, SIGKILL);
            ::kill(job_, SIGKILL);
            waitForExit(job_);
        }
        ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    }
    ShellJob(const ShellJob&) = delete;
    ShellJob& operator=(const ShellJob&) = delete;

    bool started() const { return shell_ > 0 && typed_; }

    // Finds the job bash started; false when none came.
    bool jobStarted() {
        job_ = waitForChild(shell_);
        return job_ > 0;
    }

    // Closes the terminal window: hangs the terminal up, waits until bash
    // has ended (it passes SIGHUP on to its job first, and the kernel sends
    // the job SIGHUP again as bash ends) and then until the job has taken
    // SIGHUP. True when bash ended of SIGHUP, as a shell does.
    bool closeTerminal() {
        terminal_.hangUp();
        int signalled = 0;
        waitForExit(shell_, &signalled);
        shell_ = -1;
        return signalled == SIGHUP && signalTaken(job_, SIGHUP);
    }

    // The job's exit status, -1 when it died of a signal or still ran after
    // the time limit.
    int wait() {
        const int status = waitForExit(job_);
        if (status >= 0) job_ = -1;
        return status;
    }
    std::string out() const {
        std::ifstream in(out_, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

  private:
    // The test's environment, which the job inherits, with a plain prompt
    // and terminal.
    static std::vector<std::string> shellEnvironment() {
        std::vector<std::string> environment;
        for (char** entry = environ; *entry; ++entry) {
            const std::string text = *entry;
            if (text.compare(0, 4, "PS1=") != 0 && text.compare(0, 5, "TERM=") != 0)
                environment.push_back(text);
        }
        environment.push_back("PS1=$ ");
        environment.push_back("TERM=dumb");
        return environment;
    }
    static std::string commandLine(const std::vector<std::string>& argv) {
        std::string line;
        for (const std::string& arg : argv) line += (line.empty() ? "'" : " '") + arg + "'";
        return line + " >out.txt\n";
    }

    std::string out_;
    Terminal terminal_;
    pid_t shell_ = -1;
    pid_t job_ = -1;
    bool typed_ = false;
};

}  // namespace interrupttest

#endif
