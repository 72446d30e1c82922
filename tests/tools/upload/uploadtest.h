#ifndef QD_TESTS_TOOLS_UPLOAD_UPLOADTEST_H
#define QD_TESTS_TOOLS_UPLOAD_UPLOADTEST_H

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tools/upload/uploadmode.h"

// A fresh directory under /tmp for one test, removed afterwards, with small
// helpers for files and for running real programs (GNU tar, file) in it.
class UploadTempDir : public testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/qd_upload_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

    std::string path(const std::string& name) const { return dir_ + "/" + name; }

    void writeFile(const std::string& name, const std::string& content) {
        std::ofstream out(path(name), std::ios::binary);
        out << content;
        ASSERT_TRUE(out.good()) << name;
    }
    std::string readFile(const std::string& name) const {
        std::ifstream in(path(name), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    void makeDir(const std::string& name) {
        ASSERT_EQ(::mkdir(path(name).c_str(), 0755), 0) << name;
    }

    // The process id of a process that has ended. Spawned, not forked: a
    // child forked while another thread of the test holds a lock of the
    // sanitizers' allocator would hang.
    static pid_t endedProcess() {
        char program[] = "/bin/true";
        char* const argv[] = {program, nullptr};
        pid_t child = -1;
        EXPECT_EQ(::posix_spawn(&child, program, nullptr, nullptr, argv, environ), 0);
        int status = 0;
        EXPECT_EQ(::waitpid(child, &status, 0), child);
        return child;
    }

    // A tree "www" whose regular files "index.html", "a.txt", "x.html" and
    // "sub/z.txt" lie among files that have no content to read: FIFOs by
    // any name and at every depth ("pipe", "p.txt", "sub/deeper/pipe.html"),
    // FIFOs where side files go ("x.html.qdm" for the page, "sub.qdm" for
    // the folder) and a Unix socket "sock". Their paths below "www", in
    // name order, the top level first.
    std::vector<std::string> writeSpecialFileTree() {
        makeDir("www");
        makeDir("www/sub");
        makeDir("www/sub/deeper");
        writeFile("www/index.html", "<html><title>Index</title><body>here</body></html>\n");
        writeFile("www/a.txt", "readable\n");
        writeFile("www/x.html", "<html><title>X</title><body>x</body></html>\n");
        writeFile("www/sub/z.txt", "after the folder\n");
        const std::vector<std::string> fifos = {"p.txt", "pipe", "sub.qdm", "x.html.qdm",
                                                "sub/deeper/pipe.html"};
        for (const std::string& fifo : fifos)
            EXPECT_EQ(::mkfifo(path("www/" + fifo).c_str(), 0644), 0) << fifo;
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string socketPath = path("www/sock");
        EXPECT_LT(socketPath.size(), sizeof address.sun_path);
        socketPath.copy(address.sun_path, sizeof address.sun_path - 1);
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
        return {"p.txt", "pipe", "sock", "sub.qdm", "x.html.qdm", "sub/deeper/pipe.html"};
    }
    // Device nodes in that tree: a character device "null" (1, 3) and
    // "null.txt", a block device "sub/blk.html" (1, 0). False when they
    // cannot be made (only root may); else their paths below "www".
    bool addDeviceNodes(std::vector<std::string>& devices) {
        const struct {
            const char* name;
            mode_t type;
            unsigned minor;
        } nodes[] = {{"null", S_IFCHR, 3}, {"null.txt", S_IFCHR, 3}, {"sub/blk.html", S_IFBLK, 0}};
        for (const auto& node : nodes) {
            if (::mknod(path(std::string("www/") + node.name).c_str(), node.type | 0644,
                        makedev(1, node.minor)) != 0)
                return false;
            devices.push_back(node.name);
        }
        return true;
    }

    // A tree "www" with folders whose names hold the query operators "&&",
    // "||" and "&!" ("a&&b", "c||d", "e&!f"), with files, pages and folders
    // in them at several depths, then a folder "sub" with "z.txt" walked
    // after them. Over the native protocol such a folder cannot be found by
    // its name, so its content cannot be placed: the paths below "www" of
    // that content, files and folders. Everything else is stored.
    std::vector<std::string> writeOperatorFolderTree() {
        for (const char* folder : {"www", "www/a&&b", "www/a&&b/inner", "www/a&&b/inner/deeper",
                                   "www/c||d", "www/e&!f", "www/e&!f/g", "www/sub"})
            makeDir(folder);
        writeFile("www/index.html", "<html><title>Index</title><body>here</body></html>\n");
        writeFile("www/a&&b/f.txt", "f\n");
        writeFile("www/a&&b/p.html", "<html><title>P</title><a href=\"f.txt\">f</a></html>\n");
        writeFile("www/a&&b/inner/g.txt", "g\n");
        writeFile("www/a&&b/inner/deeper/q.html", "<html><title>Q</title></html>\n");
        writeFile("www/c||d/h.txt", "h\n");
        writeFile("www/e&!f/g/i.txt", "i\n");
        writeFile("www/sub/z.txt", "after them\n");
        return {"a&&b/f.txt",        "a&&b/p.html",
                "a&&b/inner",        "a&&b/inner/g.txt",
                "a&&b/inner/deeper", "a&&b/inner/deeper/q.html",
                "c||d/h.txt",        "e&!f/g",
                "e&!f/g/i.txt"};
    }
    // The names a run's statistics list under ErrorsDocuments and
    // ErrorsCollections (each line "key=name : text"), sorted.
    static std::vector<std::string> failedNames(const std::string& output) {
        std::vector<std::string> names;
        std::istringstream lines(output);
        std::string line;
        while (std::getline(lines, line)) {
            for (const char* key : {"ErrorsDocuments=", "ErrorsCollections="}) {
                const std::string prefix = key;
                if (line.compare(0, prefix.size(), prefix) != 0) continue;
                const size_t end = line.find(" : ", prefix.size());
                names.push_back(line.substr(prefix.size(), end - prefix.size()));
            }
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    // The last components of paths, sorted.
    static std::vector<std::string> lastComponents(const std::vector<std::string>& paths) {
        std::vector<std::string> names;
        for (const std::string& path : paths) names.push_back(path.substr(path.rfind('/') + 1));
        std::sort(names.begin(), names.end());
        return names;
    }

    // A tree "www" of pages whose names need escapes in links: "a#b.html",
    // "100%.html" (linking to "sub/q%3F.html") and "sub/q?.html" (linking up
    // to both, the second with a fragment).
    void writeEscapedNamePages() {
        makeDir("www");
        makeDir("www/sub");
        writeFile("www/a#b.html", "<html><title>Hash</title><body>h</body></html>\n");
        writeFile("www/100%.html",
                  "<html><title>Percent</title><body><a href=\"sub/q%3F.html\">"
                  "q</a></body></html>\n");
        writeFile("www/sub/q?.html",
                  "<html><title>Query</title><body><a href=\"../100%25.html\">up</a> "
                  "<a href=\"../a%23b.html#part\">hash</a></body></html>\n");
    }

    // An attacker's links: line ends and other control bytes, escaped and
    // raw, inside a link, each with the Hint line its anchor must get (none
    // where the link escapes a NUL or a "/", which no name holds). No link
    // may add a line to its anchor: escapes stay escaped, raw line ends are
    // dropped from the attribute value.
    struct ControlLink {
        const char* href;
        const char* hint;
    };
    static std::vector<ControlLink> controlLinks() {
        return {{"a%0AGDest=0x00000102", "Hint=a%0AGDest=0x00000102"},
                {"a%0DGDest=0x00000102", "Hint=a%0DGDest=0x00000102"},
                {"a%0D%0AGDest=0x00000102", "Hint=a%0D%0AGDest=0x00000102"},
                {"a\nGDest=0x00000102", "Hint=aGDest=0x00000102"},
                {"a\r\nType=Document", "Hint=aType=Document"},
                {"a%7F%09%00.html", ""},
                {"a%7f%09.html", "Hint=a%7F%09.html"},
                {"a%2F%0AGDest=0x00000102", ""},
                {"x%0AGDest=0x00000102.txt", "Hint=x%0AGDest=0x00000102.txt"}};
    }
    // "www/index.html" holding the control links, and a file whose name holds
    // a line end, "www/x\nGDest=0x00000102.txt", which the last one names.
    void writeControlLinkPage() {
        makeDir("www");
        std::string page = "<html><title>Links</title><body>";
        for (const ControlLink& link : controlLinks())
            page += std::string("<a href=\"") + link.href + "\">x</a>\n";
        writeFile("www/index.html", page + "</body></html>\n");
        writeFile("www/x\nGDest=0x00000102.txt", "named with a line end\n");
    }

    // Checks what a native server was given for writeControlLinkPage(): the
    // records and insertion parameters of the inserts, in order. Each anchor
    // (its parameters begin with "Doc=") has the parameter line "Doc=" and
    // its Hint line, if any, in link order; the
    // file named with a line end is stored under its escaped name and
    // title; no record holds a line that a link or a name made.
    static void expectControlLinksKeptOnTheirLines(
        const std::vector<std::pair<std::string, std::string>>& inserts) {
        std::vector<std::string> hints;
        bool escapedName = false;
        for (const auto& insert : inserts) {
            const std::vector<std::string> record = linesOf(insert.first);
            for (const std::string& line : record)
                EXPECT_NE(line.rfind("GDest=", 0), 0u) << insert.first;
            escapedName |=
                insert.first.find("\nName=x%0AGDest=0x00000102.txt\n") != std::string::npos &&
                insert.first.find("\nTitle=en:xGDest=0x00000102.txt\n") != std::string::npos;
            if (insert.second.rfind("Doc=", 0) != 0) continue;
            EXPECT_EQ(std::count(record.begin(), record.end(), "Type=Anchor"), 1) << insert.first;
            const std::vector<std::string> parameters = linesOf(insert.second);
            ASSERT_LE(parameters.size(), 2u) << insert.second;
            EXPECT_EQ(parameters[0].rfind("Doc=0x", 0), 0u) << insert.second;
            hints.push_back(parameters.size() == 2 ? parameters[1] : "");
        }
        std::vector<std::string> wanted;
        for (const ControlLink& link : controlLinks()) wanted.push_back(link.hint);
        EXPECT_EQ(hints, wanted);
        EXPECT_TRUE(escapedName);
    }
    // The lines of a text, split at LF and at CR.
    static std::vector<std::string> linesOf(const std::string& text) {
        std::vector<std::string> lines(1);
        for (char c : text) {
            if (c == '\n' || c == '\r')
                lines.emplace_back();
            else
                lines.back() += c;
        }
        if (lines.back().empty()) lines.pop_back();
        return lines;
    }

    // Runs a shell command in the directory; its standard output, and the
    // exit status in status.
    std::string run(const std::string& command, int* status = nullptr) const {
        std::string full = "cd '" + dir_ + "' && " + command;
        FILE* pipe = ::popen(full.c_str(), "r");
        std::string out;
        char piece[4096];
        size_t n;
        while ((n = std::fread(piece, 1, sizeof piece, pipe)) > 0) out.append(piece, n);
        int result = ::pclose(pipe);
        if (status) *status = result;
        return out;
    }
    void mustRun(const std::string& command) const {
        int status = -1;
        std::string out = run(command + " 2>&1", &status);
        ASSERT_EQ(status, 0) << command << ": " << out;
    }

    std::string dir_;
};

// Such a directory for runs of the real uploaders, with their environment
// fixed: no home to read, the state folder "state" and the temporary
// folder "tmp" in the directory.
class UploadProgramDir : public UploadTempDir {
  protected:
    void SetUp() override {
        UploadTempDir::SetUp();
        // A server that the test ends must not end the test with it.
        signal(SIGPIPE, SIG_IGN);
        makeDir("tmp");
        uploadmode::fixEnvironment("/nonexistent", path("state"), path("tmp"));
    }
};

// Whether anything opens, changes or moves what stands at a path (a FIFO,
// a folder and what it holds, a file) from the watch's start: the kernel
// queues each such event, so once the program that might touch it has
// ended, touched() tells without waiting.
class TouchWatch {
  public:
    explicit TouchWatch(const std::string& path) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        ok_ = fd_ >= 0 && ::inotify_add_watch(fd_, path.c_str(),
                                              IN_OPEN | IN_MODIFY | IN_ATTRIB | IN_CREATE |
                                                  IN_DELETE | IN_MOVE | IN_DELETE_SELF |
                                                  IN_MOVE_SELF | IN_DONT_FOLLOW) >= 0;
    }
    ~TouchWatch() {
        if (fd_ >= 0) ::close(fd_);
    }
    TouchWatch(const TouchWatch&) = delete;
    TouchWatch& operator=(const TouchWatch&) = delete;
    bool ok() const { return ok_; }
    bool touched() const {
        alignas(struct inotify_event) char events[4096];
        return ::read(fd_, events, sizeof events) > 0;
    }

  private:
    int fd_;
    bool ok_ = false;
};

#endif
