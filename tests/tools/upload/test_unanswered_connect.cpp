// A port whose connect nothing answers, as behind a firewall that drops its
// packets, through both real programs over both protocols and through a
// proxy: the connect is given the opening's limit (20 s, or QD_IDLE_TIMEOUT
// when that is shorter), not the system's two minutes, and the run ends
// before its walk with one line that names the peer and the status the
// README gives a peer that cannot be reached.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "support/peerprocess.h"
#include "tools/upload/interruptedrun.h"
#include "tools/upload/uploadmode.h"
#include "tools/upload/uploadtest.h"

namespace {

using interrupttest::GroupRun;
using Clock = std::chrono::steady_clock;

// One way to reach the unanswered port.
struct Route {
    const char* name;
    bool webload;
    std::vector<std::string> options;  // a P at an end stands for the port
    const char* protocolLine;          // qdupload's first line
    const char* peer;                  // what the line names, P for the port
    int status;
    const char* exitCode;  // as the program's last line gives it
};

const Route kRoutes[] = {
    {"qdupload native",
     false,
     {"-qdport", "P"},
     "Using ODCSP Protocol...\n",
     "localhost (127.0.0.1) port P",
     241,
     "-15"},
    {"qdupload native -identify",
     false,
     {"-qdport", "P", "-identify", "jane secret"},
     "Using ODCSP Protocol...\n",
     "localhost (127.0.0.1) port P",
     255,
     "-1"},
    {"qdupload qdtp",
     false,
     {"-qdtp", "-qdport", "P"},
     "Using QDTP Protocol...\n",
     "the server at localhost (127.0.0.1) port P",
     241,
     "-15"},
    {"qdupload qdtp -identify",
     false,
     {"-qdtp", "-qdport", "P", "-identify", "jane secret"},
     "Using QDTP Protocol...\n",
     "the server at localhost (127.0.0.1) port P",
     255,
     "-1"},
    {"qdupload qdtp through a proxy",
     false,
     {"-qdtp", "-qdhost", "docs.example.org", "-proxy", "127.0.0.1", "-proxyport", "P"},
     "Using QDTP Protocol...\n",
     "the proxy at 127.0.0.1 port P",
     241,
     "-15"},
    {"qdwebload", true, {"-qdhost", "127.0.0.1", "-qdport", "P"}, "", "127.0.0.1 port P", 7, "7"},
};

// The text with a P at its end standing for the port.
std::string withPort(const std::string& text, int port) {
    if (text.empty() || text.back() != 'P') return text;
    return text.substr(0, text.size() - 1) + std::to_string(port);
}

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

class UnansweredConnect : public UploadProgramDir {
  protected:
    void TearDown() override {
        unsetenv("QD_IDLE_TIMEOUT");
        UploadProgramDir::TearDown();
    }

    // Every route at once against the port, each in a folder of its own;
    // each must end with its line within `seconds` s, not before.
    void expectEveryRouteEndsAfter(int port, int seconds) {
        std::vector<std::unique_ptr<GroupRun>> runs;
        const Clock::time_point start = Clock::now();
        for (const Route& route : kRoutes) {
            const std::string folder = std::to_string(runs.size());
            makeDir(folder);
            makeDir(folder + "/www");
            writeFile(folder + "/www/a.txt", "text\n");
            std::vector<std::string> argv = {route.webload ? uploadmode::kQdwebload
                                                           : uploadmode::kQdupload};
            for (const std::string& option : route.options) argv.push_back(withPort(option, port));
            argv.insert(argv.end(), {"-statistics", "-basedir", "www"});
            runs.emplace_back(new GroupRun(argv, path(folder)));
            ASSERT_TRUE(runs.back()->started()) << route.name;
        }
        for (size_t i = 0; i < runs.size(); ++i) {
            const Route& route = kRoutes[i];
            GroupRun& run = *runs[i];
            SCOPED_TRACE(route.name);
            EXPECT_EQ(run.wait(), route.status) << run.err();
            const double waited = secondsSince(start);
            const std::string program =
                route.webload ? uploadmode::kQdwebload : uploadmode::kQdupload;
            EXPECT_EQ(run.err(), route.protocolLine + program +
                                     ". Fatal error: nothing answered the connection to " +
                                     withPort(route.peer, port) + " within " +
                                     std::to_string(seconds) +
                                     " s: a firewall may drop its packets\n" + program +
                                     " terminated with exit code " + route.exitCode + ".\n");
            EXPECT_EQ(run.out(), "");
            // The runs began together: the first one reaped waited its limit
            // (the later ones' time includes the waits before theirs).
            if (i == 0) {
                EXPECT_GE(waited, double(seconds));
            }
            // Far from the system's own time-out of two minutes.
            EXPECT_LT(waited, seconds + 40.0);
        }
    }
};

// With QD_IDLE_TIMEOUT shorter than the opening's 20 s, the connect ends
// after it; over QDTP it once waited the whole inactivity limit, over the
// native protocol the system's time-out, whatever the setting.
TEST_F(UnansweredConnect, EndsAfterAShorterInactivityLimit) {
    FullListenQueue unanswered;
    ASSERT_GT(unanswered.port(), 0);
    setenv("QD_IDLE_TIMEOUT", "2", 1);
    expectEveryRouteEndsAfter(unanswered.port(), 2);
}

// Without the setting (ten minutes of inactivity by default) the connect
// ends after the opening's 20 s.
TEST_F(UnansweredConnect, EndsAfterTheOpeningLimitByDefault) {
    FullListenQueue unanswered;
    ASSERT_GT(unanswered.port(), 0);
    expectEveryRouteEndsAfter(unanswered.port(), 20);
}

}  // namespace
