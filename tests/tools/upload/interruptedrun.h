#ifndef QD_TESTS_TOOLS_UPLOAD_INTERRUPTEDRUN_H
#define QD_TESTS_TOOLS_UPLOAD_INTERRUPTEDRUN_H

// What the stop tests of both uploaders share: a small tree whose first
// page has many links, an uploader run in a process group of its own (as a
// terminal starts it) that the test stops with a signal as a terminal, kill
// or a lost session do, or on a terminal that the test closes, and what the
// store holds of the tree afterwards, read back through the client API.

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "api/cplusplus/public/qd_api.h"
#include "support/peerprocess.h"

namespace interrupttest {

// The links of the tree's first page: enough that a held anchor is one of
// many, as on a real index page.
constexpr int kBigLinks = 40;

// One object of the tree: its name on the server, and for a page the
// number of its links (-1 for anything else).
struct TreeObject {
    const char* name;
    int links;
};

// The tree below www, in the order both uploaders take its files: "big.html"
// is the first page of each, so the third anchor either inserts is one of
// its own. "sub" is a collection.
inline const std::vector<TreeObject>& treeObjects() {
    static const std::vector<TreeObject> objects = {
        {"a.txt", -1}, {"big.html", kBigLinks}, {"index.html", 2},
        {"sub", -1},   {"sub/c.html", 1},       {"sub/d.txt", -1},
    };
    return objects;
}

inline void writeTree(const std::string& www) {
    auto write = [&](const std::string& name, const std::string& text) {
        std::ofstream(www + "/" + name, std::ios::binary) << text;
    };
    ::mkdir(www.c_str(), 0755);
    ::mkdir((www + "/sub").c_str(), 0755);
    write("a.txt", "text\n");
    std::string big = "<html><title>Big</title><body>\n";
    for (int i = 0; i < kBigLinks; ++i)
        big += "<a href=\"a.txt#p" + std::to_string(i) + "\">link " + std::to_string(i) + "</a>\n";
    write("big.html", big + "</body></html>\n");
    write("index.html",
          "<html><title>Index</title><body><a href=\"big.html\">big</a> "
          "<a href=\"sub/c.html\">c</a></body></html>\n");
    write("sub/c.html", "<html><title>C</title><body><a href=\"d.txt\">d</a></body></html>\n");
    write("sub/d.txt", "more text\n");
}

// The name of a stop signal, for the names of the cases.
inline const char* signalName(int signal) {
    switch (signal) {
        case SIGINT:
            return "SIGINT";
        case SIGTERM:
            return "SIGTERM";
        case SIGHUP:
            return "SIGHUP";
        default:
            return "SIGNAL";
    }
}

// The stop signals of a case: the first one sent, and the second one sent
// when the test asks for a stop now. Each pair is of two kinds, so that a
// second signal is taken as one of its own whatever the first was.
struct StopSignals {
    int first;
    int second;
};

inline std::string caseName(const StopSignals& signals) {
    return std::string(signalName(signals.first)) + "_then_" + signalName(signals.second);
}

inline void PrintTo(const StopSignals& signals, std::ostream* out) {
    *out << caseName(signals);
}

// Every stop signal comes first once, and every kind follows another.
inline std::vector<StopSignals> stopSignalCases() {
    return {{SIGINT, SIGTERM}, {SIGTERM, SIGHUP}, {SIGHUP, SIGINT}};
}

// The status a shell reports for a program that stopped at this signal.
inline int stoppedStatus(int signal) {
    return 128 + signal;
}

// The uploaders take the stop signals that come within a short window of
// the first one as that one stop (the signals one act sends: timeout's two,
// a closed terminal's two SIGHUPs) and a signal 0.2 s or more after the
// first as a second stop. A second stop in the tests comes so much later.
constexpr int kSecondActMs = 300;

// Whether a signal sent to the process waits to be taken: its bit in the
// signals pending for the whole process. A process that has ended takes
// none.
inline bool signalPending(pid_t pid, int number) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, 6, "State:") == 0 && line.find('Z') != std::string::npos) return false;
        if (line.compare(0, 7, "ShdPnd:") != 0) continue;
        const unsigned long long pending = std::strtoull(line.c_str() + 7, nullptr, 16);
        return (pending >> (number - 1)) & 1;
    }
    return false;
}

// Waits until the process has taken a signal sent to it; false when it is
// still pending after the time limit.
inline bool signalTaken(pid_t pid, int number) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPeerWaitMs);
    while (signalPending(pid, number)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// How far apart a program took two signals, as far as the test that sent
// them can tell: no less than from the first one's being seen taken to the
// second one's sending, no more than from the first one's sending to the
// second one's being seen taken.
struct SignalGap {
    long long atLeastMs = 0;
    long long atMostMs = 0;
};

// A terminal: a program runs on its slave side, and the test types into its
// master side or closes it (the terminal goes away, as when its window is
// closed or the connection of a remote session drops).
class Terminal {
  public:
    Terminal() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ >= 0 && (::grantpt(master_) != 0 || ::unlockpt(master_) != 0)) hangUp();
        if (master_ >= 0) slave_ = ::ptsname(master_);
    }
    ~Terminal() { hangUp(); }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    bool ok() const { return master_ >= 0; }
    const std::string& path() const { return slave_; }
    bool type(const std::string& text) {
        return ::write(master_, text.data(), text.size()) == ssize_t(text.size());
    }
    // Closes the master side: the kernel hangs the terminal up, sends SIGHUP
    // to the session it controls, and the program's later reads and writes
    // on it fail.
    void hangUp() {
        if (master_ >= 0) ::close(master_);
        master_ = -1;
    }

  private:
    int master_ = -1;
    std::string slave_;
};

// Where a program's standard descriptors are: standard input read from a
// path, the two outputs in files of the run's directory; or all three on a
// terminal that controls the program's session; and any of the three
// closed at the start (`<&-`, `>&-`, `2>&-`). A detached program leads a
// session of its own without a terminal, as under a daemon or cron: what
// it would ask the terminal it cannot ask. The stop signals are at their
// defaults when the program starts, as a terminal's shell starts a
// command, but for those it is told to start ignoring (as nohup does).
struct Streams {
    std::string input = "/dev/null";
    const Terminal* terminal = nullptr;
    std::vector<int> closed;
    bool detached = false;
    std::vector<int> ignored;

    static Streams onTerminal(const Terminal& terminal, const std::vector<int>& ignored = {}) {
        Streams streams;
        streams.terminal = &terminal;
        streams.ignored = ignored;
        return streams;
    }
    static Streams detachedWithout(const std::vector<int>& closed) {
        Streams streams;
        streams.closed = closed;
        streams.detached = true;
        return streams;
    }
};

// A program run in a process group of its own, in a directory, standard
// input read from a path (empty unless told), its two output streams in
// files there. On a terminal it leads a session of its own, the terminal
// its controlling one. It is killed and reaped when the object goes.
class GroupRun {
  public:
    GroupRun(const std::vector<std::string>& argv, const std::string& directory,
             const std::string& input = "/dev/null")
        : GroupRun(argv, directory, withInput(input)) {}
    GroupRun(const std::vector<std::string>& argv, const std::string& directory,
             const Streams& streams)
        : directory_(directory) {
        // Everything the child needs is made before the fork.
        std::vector<char*> args;
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        const std::string out = directory + "/out.txt", err = directory + "/err.txt";
        const std::string terminal = streams.terminal ? streams.terminal->path() : "";
        // An earlier run's output must not pass for this one's.
        std::remove(out.c_str());
        std::remove(err.c_str());
        pid_ = ::fork();
        if (pid_ == 0) {
            int in, o, e;
            if (!terminal.empty() || streams.detached) {
                if (::setsid() < 0) ::_exit(126);
            } else {
                ::setpgid(0, 0);
            }
            if (!terminal.empty()) {
                // A session leader that opens a terminal makes it its own.
                in = o = e = ::open(terminal.c_str(), O_RDWR);
            } else {
                in = ::open(streams.input.c_str(), O_RDONLY);
                o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            }
            if (in < 0 || o < 0 || e < 0 || ::chdir(directory.c_str()) != 0) ::_exit(126);
            ::dup2(in, 0), ::dup2(o, 1), ::dup2(e, 2);
            for (int fd : {in, o, e})
                if (fd > 2) ::close(fd);
            for (int fd : streams.closed) ::close(fd);
            for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::signal(signal, SIG_DFL);
            for (int signal : streams.ignored) ::signal(signal, SIG_IGN);
            ::execv(args[0], args.data());
            ::_exit(127);
        }
        // Both sides set the group, so that it stands whichever runs first.
        // A session leader has its group already, and must not have it before
        // it makes the session.
        if (pid_ > 0 && terminal.empty() && !streams.detached) ::setpgid(pid_, pid_);
    }
    ~GroupRun() {
        if (pid_ <= 0) return;
        ::killpg(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    GroupRun(const GroupRun&) = delete;
    GroupRun& operator=(const GroupRun&) = delete;

    bool started() const { return pid_ > 0; }
    // The process started (the group's leader), for a signal to it alone.
    pid_t pid() const { return pid_; }

    // Ctrl-C as a terminal sends it: SIGINT to the whole group.
    bool interrupt() { return signal(SIGINT); }

    // The signal to the whole group, as a terminal, kill or timeout send it.
    // True once the program has taken it (it is pending no more): what the
    // test does next comes after the handler, and a second signal is one of
    // its own, never merged with the first.
    bool signal(int number) {
        if (pid_ <= 0) return false;
        lastSent_ = std::chrono::steady_clock::now();
        if (::killpg(pid_, number) != 0 || !taken(number)) return false;
        lastTaken_ = std::chrono::steady_clock::now();
        return true;
    }

    // The signal to the whole group `gapMs` after the program took the one
    // the test sent before (0: as soon as it took it, as `kill; kill` sends
    // two), and true once the program has taken this one too. `gap`, when
    // given, says how far apart the program took the two.
    bool signalAfter(int number, int gapMs, SignalGap* gap = nullptr) {
        const auto firstSent = lastSent_, firstTaken = lastTaken_;
        std::this_thread::sleep_until(firstTaken + std::chrono::milliseconds(gapMs));
        if (!signal(number)) return false;
        if (gap) {
            gap->atLeastMs = millisecondsBetween(firstTaken, lastSent_);
            gap->atMostMs =
                std::chrono::ceil<std::chrono::milliseconds>(lastTaken_ - firstSent).count();
        }
        return true;
    }

    // Waits until the program has taken a signal sent to it (by the test or
    // by the kernel); false when it is still pending after the time limit.
    bool taken(int number) const { return signalTaken(pid_, number); }
    // The exit status, or -1 when the program died of a signal or was still
    // running after the time limit (it is killed then).
    int wait(int timeoutMs = kPeerWaitMs) {
        int status = 0;
        return reap_(timeoutMs, status) && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // The signal the program died of, or -1 when it exited or was still
    // running after the time limit (it is killed then).
    int waitForItsSignal(int timeoutMs = kPeerWaitMs) {
        int status = 0;
        return reap_(timeoutMs, status) && WIFSIGNALED(status) ? WTERMSIG(status) : -1;
    }

    // Waits until the standard output holds text; false when it did not
    // come within the time limit.
    bool waitForOutput(const std::string& text) const {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(kPeerWaitMs);
        while (out().find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    std::string out() const { return read_("out.txt"); }
    std::string err() const { return read_("err.txt"); }

  private:
    // Waits for the program's end and reaps it; false when it did not end
    // within the time limit (it is killed and reaped then).
    bool reap_(int timeoutMs, int& status) {
        if (pid_ <= 0) return false;
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const pid_t done = ::waitpid(pid_, &status, WNOHANG);
            if (done == pid_) break;
            if (done < 0 && errno != EINTR) return false;
            if (std::chrono::steady_clock::now() > deadline) {
                ::killpg(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                pid_ = -1;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        pid_ = -1;
        return true;
    }

    static Streams withInput(const std::string& input) {
        Streams streams;
        streams.input = input;
        return streams;
    }

    static long long millisecondsBetween(std::chrono::steady_clock::time_point from,
                                         std::chrono::steady_clock::time_point to) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
    }

    std::string read_(const char* name) const {
        std::ifstream in(directory_ + "/" + name, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::string directory_;
    pid_t pid_ = -1;
    // When the test sent the last signal, and when it saw it taken.
    std::chrono::steady_clock::time_point lastSent_, lastTaken_;
};

// A statistics counter from a program's output ("inserted=3"); -1 when it
// is not there.
inline int statistic(const std::string& out, const std::string& key) {
    const size_t statistics = out.find("\nStatistics:\n");
    if (statistics == std::string::npos) return -1;
    const size_t at = out.find("\n" + key + "=", statistics);
    return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + key.size() + 2);
}

// Waits until the server has closed every connection it accepted (as many
// "closed" entries as "accepted" ones): a dead client's held request is
// then served to its end. False when they did not come within the limit.
inline bool everyConnectionClosed(const TestServer& server) {
    const size_t accepted = server.events("accepted", 0).size();
    return server.events("closed", accepted).size() == accepted;
}

// How often part occurs in text.
inline int occurrences(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// What the store holds of one object of the tree: whether it is there, and
// the source anchors of a page (-1 when it is not there).
struct StoredObject {
    bool found = false;
    int anchors = -1;
};

// Each object of the tree as the store holds it, by its name.
inline std::map<std::string, StoredObject> readBack(QD_API& api) {
    std::map<std::string, StoredObject> stored;
    for (const TreeObject& object : treeObjects()) {
        StoredObject& one = stored[object.name];
        QD_API_object_In find;
        find.objectIdentifier = object.name;
        one.found = !api.object(find).error.error();
        if (!one.found || object.links < 0) continue;
        QD_API_srcAnchors_In anchors;
        anchors.objectIdentifier = object.name;
        const QD_API_srcAnchors_Out out = api.srcAnchors(anchors);
        if (!out.error.error()) one.anchors = out.objects.count();
    }
    return stored;
}

// The pages of the store that hold fewer anchors than their links, with
// what they hold: empty when every stored page is whole.
inline std::string pagesMissingAnchors(const std::map<std::string, StoredObject>& stored) {
    std::string missing;
    for (const TreeObject& object : treeObjects()) {
        const StoredObject& one = stored.at(object.name);
        if (object.links >= 0 && one.found && one.anchors < object.links)
            missing += std::string(object.name) + " holds " + std::to_string(one.anchors) + " of " +
                       std::to_string(object.links) + " anchors\n";
    }
    return missing;
}

}  // namespace interrupttest

#endif
