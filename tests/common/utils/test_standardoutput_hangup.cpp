// Standard error on a terminal that hangs up (its window closed, the
// remote session dropped): every later write fails with EIO at once, the
// bytes are dropped, and no stop is asked for, so that the program goes on
// with what it was doing (an uploader finishes the object on its way).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

#include "common/utils/standardoutput.h"
#include "common/utils/stoprequest.h"
#include "support/peerprocess.h"

namespace {

// Asks for a stop now if the test has not gone on within the peer wait: a
// write that kept trying on the dead terminal then ends, and the test fails
// on what it reports instead of hanging.
class StopIfStuck {
  public:
    StopIfStuck()
        : thread_([this] {
              std::unique_lock<std::mutex> hold(lock_);
              if (!wake_.wait_for(hold, std::chrono::milliseconds(kPeerWaitMs),
                                  [this] { return done_; }))
                  requestStop(true);
          }) {}
    ~StopIfStuck() {
        {
            std::lock_guard<std::mutex> hold(lock_);
            done_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }

  private:
    std::mutex lock_;
    std::condition_variable wake_;
    bool done_ = false;
    std::thread thread_;
};

// Whether standard error was written to before the terminal hung up: its
// way of writing was then set up on the terminal while it stood.
struct HangUpCase {
    const char* name;
    bool writtenBefore;
};

void PrintTo(const HangUpCase& row, std::ostream* out) {
    *out << row.name;
}

class StandardErrorOnATerminalThatHangsUp : public testing::TestWithParam<HangUpCase> {
  protected:
    void SetUp() override {
        withdrawStop();
        saved_ = ::dup(STDERR_FILENO);
        ASSERT_GE(saved_, 0);
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(master_, 0);
        ASSERT_EQ(::grantpt(master_), 0);
        ASSERT_EQ(::unlockpt(master_), 0);
        const int slave = ::open(::ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(slave, 0);
        ::dup2(slave, STDERR_FILENO);
        ::close(slave);
    }
    void TearDown() override {
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        if (master_ >= 0) ::close(master_);
        withdrawStop();
    }
    void hangUp() {
        ::close(master_);
        master_ = -1;
    }

    int saved_ = -1;
    int master_ = -1;
};

INSTANTIATE_TEST_SUITE_P(Cases, StandardErrorOnATerminalThatHangsUp,
                         testing::Values(HangUpCase{"WrittenToBefore", true},
                                         HangUpCase{"FirstWrittenAfter", false}),
                         [](const testing::TestParamInfo<HangUpCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_P(StandardErrorOnATerminalThatHangsUp, FailsWithEIOAndAsksForNoStop) {
    if (GetParam().writtenBefore) {
        ASSERT_TRUE(writeStandard(STDERR_FILENO, "before\n", 7));
        char echoed[16];
        EXPECT_GT(::read(master_, echoed, sizeof echoed), 0);
    }
    hangUp();
    StopIfStuck guard;
    for (int line = 0; line < 3; ++line) {
        errno = 0;
        EXPECT_FALSE(writeStandard(STDERR_FILENO, "after\n", 6)) << "line " << line;
        EXPECT_EQ(errno, EIO) << "line " << line;
    }
    EXPECT_FALSE(stopRequested());
}

}  // namespace
