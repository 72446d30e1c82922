#ifndef QD_TESTS_COMMON_UTILS_INTERRUPTER_H
#define QD_TESTS_COMMON_UTILS_INTERRUPTER_H

// Interrupts the calling thread's blocking system calls: a helper thread sends
// SIGUSR1 (installed without SA_RESTART, so the call fails with EINTR) a given
// number of times, then runs a final action such as draining the peer.

#include "common/utils/socket.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <pthread.h>
#include <thread>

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
        thread_ = std::thread([=] {
            for (int i = 0; i < signals; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                pthread_kill(target, SIGUSR1);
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
    std::thread thread_;
    SignalHandler previous_;
};

#endif
