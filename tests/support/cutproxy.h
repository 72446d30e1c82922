#ifndef QD_TESTS_SUPPORT_CUTPROXY_H
#define QD_TESTS_SUPPORT_CUTPROXY_H

// The cutting proxy of tests/support/cutproxy.py for one test: between a
// client and a server on 127.0.0.1, it loses the server (a close, a reset
// or a stall) once a number of bytes of one direction has gone through,
// counted over all connections, and says whether it did.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/peerprocess.h"

class CutProxy {
  public:
    enum class Kind { close, reset, stall };
    enum class Direction { up, down };  // up: what the client sends

    struct Cut {
        Kind kind;
        Direction direction;
        long byte;  // bytes 0 to byte-1 go through
    };

    // A proxy that forwards everything.
    explicit CutProxy(int targetPort) { start_(targetPort, ""); }
    CutProxy(int targetPort, const Cut& cut) { start_(targetPort, cutText(cut)); }
    CutProxy(const CutProxy&) = delete;
    CutProxy& operator=(const CutProxy&) = delete;

    bool ok() const { return port_ > 0; }
    int port() const { return port_; }

    // The bytes forwarded so far each way, the connections accepted, and
    // whether the proxy has cut (its report comes before any later answer).
    struct Totals {
        long up = -1, down = -1, connections = -1;
        bool cut = false;
    };
    Totals totals() {
        Totals totals;
        if (!process_.write("totals\n")) return totals;
        for (std::string line = process_.readLine(); !line.empty(); line = process_.readLine()) {
            if (line.compare(0, 4, "cut ") == 0) cut_ = true;
            if (line.compare(0, 7, "totals ") != 0) continue;
            std::sscanf(line.c_str(), "totals %ld %ld %ld", &totals.up, &totals.down,
                        &totals.connections);
            break;
        }
        totals.cut = cut_;
        return totals;
    }

    // Ends the lost state: later connections are forwarded again.
    bool heal() {
        if (!process_.write("heal\n")) return false;
        for (std::string line = process_.readLine(); !line.empty(); line = process_.readLine()) {
            if (line.compare(0, 4, "cut ") == 0) cut_ = true;
            if (line == "healed") return true;
        }
        return false;
    }

    static const char* kindName(Kind kind) {
        return kind == Kind::close ? "close" : kind == Kind::reset ? "reset" : "stall";
    }
    static const char* directionName(Direction direction) {
        return direction == Direction::up ? "up" : "down";
    }
    static std::string cutText(const Cut& cut) {
        return std::string(kindName(cut.kind)) + ":" + directionName(cut.direction) + ":" +
               std::to_string(cut.byte);
    }

  private:
    void start_(int targetPort, const std::string& cut) {
        std::vector<std::string> args = {QD_SOURCE_DIR "/tests/support/cutproxy.py", "--target",
                                         std::to_string(targetPort)};
        if (!cut.empty()) args.insert(args.end(), {"--cut", cut});
        if (process_.start(PeerProcess::python(args))) port_ = process_.readPort();
    }

    PeerProcess process_;
    int port_ = 0;
    bool cut_ = false;
};

#endif
