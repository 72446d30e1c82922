#ifndef QD_TESTS_COMMON_DISPATCH_LOOPFIXTURE_H
#define QD_TESTS_COMMON_DISPATCH_LOOPFIXTURE_H

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <vector>

#include "common/Dispatch/dispatcher.h"
#include "common/Dispatch/iohandler.h"

// A fresh event loop installed as the process-wide one for each test.
class LoopTest : public ::testing::Test {
  protected:
    void SetUp() override {
        loop_ = new Dispatcher;
        Dispatcher::instance(loop_);
    }
    void TearDown() override {
        Dispatcher::instance(nullptr);
        delete loop_;
        for (int fd : fds_) close(fd);
    }
    Dispatcher& loop() { return *loop_; }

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

    // Runs passes until done() holds, at most for the given seconds.
    bool runUntil(const std::function<bool()>& done, double seconds = 5.0) {
        long sec = long(seconds), usec = long((seconds - double(sec)) * 1e6);
        while (!done()) {
            if (sec == 0 && usec == 0) return false;
            loop_->dispatch(sec, usec);
        }
        return true;
    }

  private:
    Dispatcher* loop_ = nullptr;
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
