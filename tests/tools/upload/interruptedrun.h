#ifndef QD_TESTS_TOOLS_UPLOAD_INTERRUPTEDRUN_H
#define QD_TESTS_TOOLS_UPLOAD_INTERRUPTEDRUN_H

// What the Ctrl-C tests of both uploaders share: a small tree whose first
// page has many links, an uploader run in a process group of its own (as a
// terminal starts it) that the test interrupts as a terminal does, and what
// the store holds of the tree afterwards, read back through the client API.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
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

// A program run in a process group of its own, in a directory, standard
// input read from a path (empty unless told), its two output streams in
// files there. It is killed and reaped when the object goes.
class GroupRun {
  public:
    GroupRun(const std::vector<std::string>& argv, const std::string& directory,
             const std::string& input = "/dev/null")
        : directory_(directory) {
        // Everything the child needs is made before the fork.
        std::vector<char*> args;
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        const std::string out = directory + "/out.txt", err = directory + "/err.txt";
        // An earlier run's output must not pass for this one's.
        std::remove(out.c_str());
        std::remove(err.c_str());
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setpgid(0, 0);
            const int in = ::open(input.c_str(), O_RDONLY);
            const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (in < 0 || o < 0 || e < 0 || ::chdir(directory.c_str()) != 0) ::_exit(126);
            ::dup2(in, 0), ::dup2(o, 1), ::dup2(e, 2);
            ::execv(args[0], args.data());
            ::_exit(127);
        }
        // Both sides set the group, so that it stands whichever runs first.
        if (pid_ > 0) ::setpgid(pid_, pid_);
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

    // Ctrl-C as a terminal sends it: SIGINT to the whole group. True once
    // the program has taken it (it is pending no more): what the test does
    // next comes after the handler, and a second Ctrl-C is one of its own,
    // never merged with the first.
    bool interrupt() {
        if (pid_ <= 0 || ::killpg(pid_, SIGINT) != 0) return false;
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(kPeerWaitMs);
        while (interruptPending_()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // The exit status, or -1 when the program died of a signal or was still
    // running after the time limit (it is killed then).
    int wait(int timeoutMs = kPeerWaitMs) {
        if (pid_ <= 0) return -1;
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        int status = 0;
        for (;;) {
            const pid_t done = ::waitpid(pid_, &status, WNOHANG);
            if (done == pid_) break;
            if (done < 0 && errno != EINTR) return -1;
            if (std::chrono::steady_clock::now() > deadline) {
                ::killpg(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                pid_ = -1;
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
    // Whether a SIGINT sent to the process waits to be taken: its bit in
    // the signals pending for the whole process. A process that has ended
    // takes none.
    bool interruptPending_() const {
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.compare(0, 6, "State:") == 0 && line.find('Z') != std::string::npos)
                return false;
            if (line.compare(0, 7, "ShdPnd:") != 0) continue;
            const unsigned long long pending = std::strtoull(line.c_str() + 7, nullptr, 16);
            return (pending >> (SIGINT - 1)) & 1;
        }
        return false;
    }

    std::string read_(const char* name) const {
        std::ifstream in(directory_ + "/" + name, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::string directory_;
    pid_t pid_ = -1;
};

// A statistics counter from a program's output ("inserted=3"); -1 when it
// is not there.
inline int statistic(const std::string& out, const std::string& key) {
    const size_t statistics = out.find("\nStatistics:\n");
    if (statistics == std::string::npos) return -1;
    const size_t at = out.find("\n" + key + "=", statistics);
    return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + key.size() + 2);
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
