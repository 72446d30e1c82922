#ifndef QD_TESTS_COMMON_UTILS_INTERRUPTER_H
#define QD_TESTS_COMMON_UTILS_INTERRUPTER_H

// Interrupts the calling thread's blocking system calls: a helper thread sends
// SIGUSR1 (installed without SA_RESTART, so the call fails with EINTR) a given
// number of times, then runs a final action such as draining the peer. Each
// signal is sent only once the thread sleeps in a system call, and the next
// one only after the handler ran, so that none is lost or merged.

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "common/utils/socket.h"

class Interrupter {
  public:
    static std::atomic<int>& delivered() {
        static std::atomic<int> count{0};
        return count;
    }

    Interrupter(int signals, std::function<void()> then) {
        delivered() = 0;
        previous_ = setSignal(SIGUSR1, [](int) { ++delivered(); });
        pthread_t target = pthread_self();
        long targetId = ::syscall(SYS_gettid);
        thread_ = std::thread([=] {
            for (int i = 0; i < signals; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                waitUntilSleeping(targetId);
                pthread_kill(target, SIGUSR1);
                for (int w = 0; w < 5000 && delivered() <= i; ++w)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (then) then();
        });
    }

    ~Interrupter() {
        join();
        setSignal(SIGUSR1, previous_);
    }

    void join() {
        if (thread_.joinable()) thread_.join();
    }

  private:
    // Waits (at most 5 seconds) until the thread sleeps, as in a blocking
    // read or write.
    static void waitUntilSleeping(long threadId) {
        const std::string path = "/proc/self/task/" + std::to_string(threadId) + "/stat";
        for (int i = 0; i < 5000; ++i) {
            std::ifstream in(path);
            std::string stat((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
            size_t close = stat.rfind(')');
            if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'S') {
                // Settle, in case the thread was only between two calls.
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    std::thread thread_;
    SignalHandler previous_;
};

#endif
