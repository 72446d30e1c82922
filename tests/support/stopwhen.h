#ifndef QD_TESTS_SUPPORT_STOPWHEN_H
#define QD_TESTS_SUPPORT_STOPWHEN_H

// Tests of the waits that a stop now ends (common/utils/stoprequest.h).
//
// WhenAsleep runs an action on another thread once the thread that made it
// sleeps in the kernel, as in a wait for a peer: the event that the call
// under test has begun to wait. The action is a stop request, or a peer's
// answer after a stop between tasks, which must not cut the wait short.
// Whether the stop lands while the call sleeps or a moment before it began
// to, the call must fail the same way, so the test does not depend on the
// moment.
//
// StopFixture withdraws every request around each test.

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "common/utils/stoprequest.h"
#include "support/peerprocess.h"

class WhenAsleep {
  public:
    explicit WhenAsleep(std::function<void()> action) {
        const long target = ::syscall(SYS_gettid);
        thread_ = std::thread([target, action] {
            waitUntilAsleep(target);
            action();
        });
    }
    ~WhenAsleep() { join(); }
    WhenAsleep(const WhenAsleep&) = delete;
    WhenAsleep& operator=(const WhenAsleep&) = delete;

    void join() {
        if (thread_.joinable()) thread_.join();
    }

    // Waits until the thread sleeps in the kernel, at most the peer wait.
    static void waitUntilAsleep(long threadId) {
        const std::string path = "/proc/self/task/" + std::to_string(threadId) + "/stat";
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(kPeerWaitMs);
        while (std::chrono::steady_clock::now() < deadline) {
            std::ifstream in(path);
            const std::string stat((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
            const size_t close = stat.rfind(')');
            if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'S')
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

  private:
    std::thread thread_;
};

// A stop now once the calling thread waits.
inline std::function<void()> stopNowAction() {
    return [] { requestStop(true); };
}

class StopFixture : public ::testing::Test {
  protected:
    void SetUp() override { withdrawStop(); }
    void TearDown() override { withdrawStop(); }
};

// How a wait is stopped in a case of a table: before it begins, or while it
// waits.
enum class StopMoment { BEFORE, DURING };

inline const char* momentName(StopMoment moment) {
    return moment == StopMoment::BEFORE ? "stop before the wait" : "stop during the wait";
}

// Runs call with a stop now at the moment; the call's result.
template <class Call>
auto callStopped(StopMoment moment, Call call) -> decltype(call()) {
    if (moment == StopMoment::BEFORE) {
        requestStop(true);
        return call();
    }
    WhenAsleep stopper(stopNowAction());
    return call();
}

#endif
