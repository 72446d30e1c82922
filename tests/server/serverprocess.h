#ifndef QD_TESTS_SERVER_SERVERPROCESS_H
#define QD_TESTS_SERVER_SERVERPROCESS_H

// Starts the loopback test server (tests/server/testserver.py) for one test
// and ends it with the test: the server exits when its standard input
// closes, which happens in the destructor (or when this process dies).

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

class ServerProcess {
  public:
    // options: the protocol module and its options, e.g. {"rpc", "--mode", "F"}.
    explicit ServerProcess(const std::vector<std::string>& options) {
        char name[] = "/tmp/qdserver-log-XXXXXX";
        int fd = mkstemp(name);
        if (fd >= 0) close(fd);
        logPath_ = name;
        int input[2], output[2];
        if (pipe(input) != 0 || pipe(output) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(input[0], 0);
            dup2(output[1], 1);
            close(input[1]);
            close(output[0]);
            // The system interpreter starts fastest; any python3 on PATH does.
            const char* python =
                access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
            std::vector<std::string> args = {
                python,  QD_SOURCE_DIR "/tests/server/testserver.py", "--lifetime", "60", "--log",
                logPath_};
            args.insert(args.end(), options.begin(), options.end());
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execvp(python, argv.data());
            _exit(127);
        }
        close(input[0]);
        close(output[1]);
        fcntl(input[1], F_SETFD, FD_CLOEXEC);
        stdin_ = input[1];
        std::string line;
        char c;
        while (read(output[0], &c, 1) == 1 && c != '\n') line += c;
        close(output[0]);
        port_ = std::atoi(line.c_str());
    }
    ~ServerProcess() {
        if (stdin_ >= 0) close(stdin_);
        if (pid_ > 0) {
            // Bounded wait; a server that does not end is killed.
            for (int i = 0; i < 100 && waitpid(pid_, nullptr, WNOHANG) == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (waitpid(pid_, nullptr, WNOHANG) == 0) {
                kill(pid_, SIGKILL);
                waitpid(pid_, nullptr, 0);
            }
        }
        std::remove(logPath_.c_str());
    }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    int port() const { return port_; }
    bool ok() const { return port_ > 0; }

    // The lines of the log whose "event" is the given one, waiting up to two
    // seconds for at least `count` of them to appear.
    std::vector<std::string> events(const std::string& event, size_t count = 1) const {
        std::vector<std::string> found;
        for (int attempt = 0; attempt < 100; ++attempt) {
            found.clear();
            std::ifstream in(logPath_);
            std::string line;
            while (std::getline(in, line))
                if (line.find("\"event\": \"" + event + "\"") != std::string::npos)
                    found.push_back(line);
            if (found.size() >= count) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return found;
    }

    // The text value of a field in one log line.
    static std::string field(const std::string& line, const std::string& name) {
        const std::string key = "\"" + name + "\": ";
        size_t at = line.find(key);
        if (at == std::string::npos) return "";
        at += key.size();
        if (line[at] == '"') {
            size_t end = line.find('"', at + 1);
            return line.substr(at + 1, end - at - 1);
        }
        size_t end = line.find_first_of(",}", at);
        return line.substr(at, end - at);
    }

    static std::string hex(const std::string& bytes) {
        static const char digits[] = "0123456789abcdef";
        std::string out;
        for (unsigned char c : bytes) {
            out += digits[c >> 4];
            out += digits[c & 15];
        }
        return out;
    }

  private:
    int pid_ = -1;
    int stdin_ = -1;
    int port_ = 0;
    std::string logPath_;
};

#endif
