#ifndef QD_TESTS_API_QDTP_QDTPPEERS_H
#define QD_TESTS_API_QDTP_QDTPPEERS_H

// Outside programs the QDTP tests talk through: the HTTP proxies tinyproxy
// and squid, socat as a tap that records the exact bytes a client sends, and
// curl as a client that is not ours. Each runs on 127.0.0.1 with files in a
// temporary folder of its own and is stopped by its process id when the
// object goes.

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/peerprocess.h"

// A folder under /tmp, removed with everything in it at the end.
class TempDir {
  public:
    TempDir() {
        char name[] = "/tmp/qdtp-test-XXXXXX";
        if (mkdtemp(name) != nullptr) path_ = name;
    }
    ~TempDir() {
        if (!path_.empty()) remove_(path_);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

    bool write(const std::string& name, const std::string& bytes) const {
        std::ofstream out(file(name), std::ios::binary);
        out << bytes;
        return bool(out);
    }
    std::string read(const std::string& name) const {
        std::ifstream in(file(name), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

  private:
    static void remove_(const std::string& path) {
        if (DIR* dir = opendir(path.c_str())) {
            while (dirent* entry = readdir(dir)) {
                const std::string name = entry->d_name;
                if (name != "." && name != "..") remove_(path + "/" + name);
            }
            closedir(dir);
            rmdir(path.c_str());
        } else {
            unlink(path.c_str());
        }
    }

    std::string path_;
};

// A port on 127.0.0.1 that nothing listens on right now.
inline int freeLoopbackPort() {
    int port = 0;
    const int fd = listenLoopback(port);
    if (fd >= 0) close(fd);
    return port;
}

// Waits until something accepts connections on the port (bounded).
inline bool waitListening(int port, int timeoutMs = kPeerWaitMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        const int fd = connectLoopback(port, 1);
        if (fd >= 0) {
            close(fd);
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// A shell command line run as a peer (for redirections).
inline std::vector<std::string> shell(const std::string& command) {
    return {"/bin/sh", "-c", command};
}

// An HTTP proxy on a loopback port with a configuration this test wrote.
class HttpProxy {
  public:
    enum Kind { TINYPROXY, SQUID };

    explicit HttpProxy(Kind kind) : kind_(kind) {
        // squid drops root rights: its folder must be open to its own user.
        chmod(dir_.path().c_str(), 0777);
        for (int attempt = 0; attempt < 3 && port_ == 0; ++attempt) {
            const int port = freeLoopbackPort();
            if (port > 0 && start_(port) && waitListening(port)) port_ = port;
            if (port_ == 0) process_.stop();
        }
    }
    ~HttpProxy() { process_.stop(); }
    HttpProxy(const HttpProxy&) = delete;
    HttpProxy& operator=(const HttpProxy&) = delete;

    bool ok() const { return port_ > 0; }
    int port() const { return port_; }
    const char* name() const { return kind_ == TINYPROXY ? "tinyproxy" : "squid"; }

  private:
    bool start_(int port) {
        const std::string p = std::to_string(port);
        if (kind_ == TINYPROXY) {
            dir_.write("tinyproxy.conf", "User nobody\nGroup nogroup\nPort " + p +
                                             "\nListen 127.0.0.1\nTimeout 30\nLogLevel Info\n"
                                             "MaxClients 20\nAllow 127.0.0.1\n");
            return process_.start(shell("exec tinyproxy -d -c " + dir_.file("tinyproxy.conf") +
                                        " >" + dir_.file("tinyproxy.log") + " 2>&1"));
        }
        dir_.write("squid.conf",
                   "http_port 127.0.0.1:" + p +
                       "\nvisible_hostname localhost\nhttp_access allow all\ncache deny all\n"
                       "cache_mem 4 MB\naccess_log none\ncache_store_log none\ncache_log " +
                       dir_.file("cache.log") +
                       "\npid_filename none\nicp_port 0\nhtcp_port 0\npinger_enable off\n"
                       "shutdown_lifetime 0 seconds\ncoredump_dir " +
                       dir_.path() +
                       "\nworkers 1\nclient_persistent_connections on\n"
                       "server_persistent_connections on\n");
        return process_.start(shell("exec squid -N -f " + dir_.file("squid.conf") + " >" +
                                    dir_.file("squid.log") + " 2>&1"));
    }

    Kind kind_;
    TempDir dir_;
    PeerProcess process_;
    int port_ = 0;
};

// socat between a client and a server: it forwards both ways (a new
// connection for each of the client's) and records what the client sends,
// byte for byte.
class SocatTap {
  public:
    explicit SocatTap(int serverPort) {
        // socat reports the port it listens on (chosen by the system).
        process_.start(shell("exec socat -d -d -r " + dir_.file("sent") +
                             " TCP-LISTEN:0,bind=127.0.0.1,reuseaddr,fork TCP:127.0.0.1:" +
                             std::to_string(serverPort) + " 2>&1"));
        for (int lines = 0; lines < 20 && port_ == 0; ++lines) {
            const std::string line = process_.readLine();
            if (line.empty()) break;
            const size_t at = line.find("listening on AF=2 127.0.0.1:");
            if (at != std::string::npos) port_ = std::atoi(line.c_str() + line.rfind(':') + 1);
        }
    }
    ~SocatTap() { process_.stop(); }

    bool ok() const { return port_ > 0; }
    int port() const { return port_; }

    // What the client sent, once at least `count` bytes are there (or the
    // time limit passed).
    std::string sent(size_t count) const {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(kPeerWaitMs);
        for (;;) {
            std::string bytes = dir_.read("sent");
            if (bytes.size() >= count || std::chrono::steady_clock::now() > deadline) return bytes;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

  private:
    TempDir dir_;
    PeerProcess process_;
    int port_ = 0;
};

// curl posts a file's bytes, optionally through a proxy; what it prints is
// the reply's head and body. -q keeps any user configuration out.
inline std::string curlPost(const std::string& bodyFile, int serverPort, int proxyPort = 0) {
    std::vector<std::string> argv = {
        "curl",          "-q",           "-s", "-S",           "-0", "-i", "--max-time", "30",
        "--data-binary", "@" + bodyFile, "-H", "Content-Type:"};
    if (proxyPort > 0) {
        argv.push_back("-x");
        argv.push_back("http://127.0.0.1:" + std::to_string(proxyPort));
    }
    argv.push_back("http://127.0.0.1:" + std::to_string(serverPort) + "/cgi-bin/QD_API_QDTP");
    PeerProcess curl;
    if (!curl.start(argv)) return std::string();
    std::string out = curl.readRest();
    curl.wait();
    return out;
}

#endif
