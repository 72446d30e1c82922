#ifndef QD_TESTS_COMMON_DISPATCH_LOOPFIXTURE_H
#define QD_TESTS_COMMON_DISPATCH_LOOPFIXTURE_H

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <vector>

#include "common/Dispatch/dispatcher.h"
#include "common/Dispatch/expiryqueue.h"
#include "common/Dispatch/iohandler.h"

// The longest a wait of the tests' loop may last: every wait of these tests
// ends within milliseconds, on an event the test made or at a limit of a few
// seconds at most. A pass that waits without limit for what is due at once
// would otherwise hold the test until ctest's time-out.
constexpr long kHangSeconds = 10;

// The real loop, except that a wait asked to last longer than kHangSeconds,
// or without limit, ends after kHangSeconds: one that ended so is a hang,
// and counted.
class HangCatchingLoop : public Dispatcher {
  public:
    int hangs() const { return hangs_; }

  protected:
    int wait_(fd_set sets[MASKS], int nfds, const timeval* timeout) override {
        const timeval bound{kHangSeconds, 0};
        if (timeout && !timepair::later(*timeout, bound))
            return Dispatcher::wait_(sets, nfds, timeout);
        const int n = Dispatcher::wait_(sets, nfds, &bound);
        if (n == 0) ++hangs_;
        return n;
    }

  private:
    int hangs_ = 0;
};

// A fresh event loop installed as the process-wide one for each test.
class LoopTest : public ::testing::Test {
  protected:
    void SetUp() override {
        loop_ = new HangCatchingLoop;
        Dispatcher::instance(loop_);
    }
    void TearDown() override {
        EXPECT_EQ(loop_->hangs(), 0) << "a wait of the loop found nothing for " << kHangSeconds
                                     << " s: it was not due to end at once or at its limit";
        Dispatcher::instance(nullptr);
        delete loop_;
        for (int fd : fds_) close(fd);
    }
    Dispatcher& loop() { return *loop_; }
    // Whether a wait of the loop hung (see HangCatchingLoop).
    bool hung() const { return loop_->hangs() > 0; }

    // A pipe whose two ends are closed after the test (unless closed earlier
    // through forget()).
    void makePipe(int& readEnd, int& writeEnd) {
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        readEnd = ends[0];
        writeEnd = ends[1];
        fds_.push_back(readEnd);
        fds_.push_back(writeEnd);
    }
    void forget(int fd) {
        for (auto& held : fds_)
            if (held == fd) held = -1;
    }

    // Runs passes until done() holds, at most for the given seconds; false
    // when they are over first or a wait hung.
    bool runUntil(const std::function<bool()>& done, double seconds = 5.0) {
        const int hangsBefore = loop_->hangs();
        long sec = long(seconds), usec = long((seconds - double(sec)) * 1e6);
        while (!done()) {
            if ((sec == 0 && usec == 0) || loop_->hangs() > hangsBefore) return false;
            loop_->dispatch(sec, usec);
        }
        return loop_->hangs() == hangsBefore;
    }

  private:
    HangCatchingLoop* loop_ = nullptr;
    std::vector<int> fds_;
};

// A handler that records its calls and answers with a chosen result.
struct RecordingHandler : IOHandler {
    IOResult result = IOResult::DONE;
    std::vector<std::pair<char, int>> calls;  // ('r' | 'w' | 'x', fd)
    std::function<void(int)> onInput;

    IOResult inputReady(int fd) override {
        calls.emplace_back('r', fd);
        if (onInput) onInput(fd);
        return result;
    }
    IOResult outputReady(int fd) override {
        calls.emplace_back('w', fd);
        return result;
    }
    IOResult exceptionReady(int fd) override {
        calls.emplace_back('x', fd);
        return result;
    }
    int count(char kind) const {
        int n = 0;
        for (auto& call : calls) n += call.first == kind;
        return n;
    }
};

#endif
