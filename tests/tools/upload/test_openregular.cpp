// A name that is a regular file when openRegularFile looks at it and is
// given to something else before it opens it: the open neither blocks nor
// hands out a descriptor of anything but a regular file. The test swaps the
// name between the two steps.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "support/peerprocess.h"
#include "tools/upload/tfileio.h"

namespace {

class SwappedName : public testing::Test {
  protected:
    void SetUp() override {
        char name[] = "/tmp/qd-openregular-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir_ = name;
    }
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }

    // The open's outcome in a child, so that an open that blocks is seen
    // (and ended) rather than hanging the test: 0 when it refused with "not
    // a regular file", 1 when it gave a descriptor, 2 on another refusal,
    // -1 when it did not return.
    static int openInChild(const std::string& name) {
        const pid_t child = ::fork();
        if (child == 0) {
            RString reason;
            const int fd = openLookedRegular(name.c_str(), reason);
            ::_exit(fd >= 0 ? 1 : reason == "not a regular file" ? 0 : 2);
        }
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(kPeerWaitMs);
        int status = 0;
        while (::waitpid(child, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(child, SIGKILL);
                ::waitpid(child, &status, 0);
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string dir_;
};

TEST_F(SwappedName, WhatTakesTheNameAfterTheLookIsCheckedOnceOpen) {
    const struct {
        const char* what;
        const char* make;  // shell words that make "other" in the folder
        int outcome;
    } swaps[] = {
        {"a FIFO without a writer", "mkfifo other", 0},
        {"a link to a FIFO", "mkfifo pipe && ln -s pipe other", 0},
        {"a directory", "mkdir other", 0},
        {"a device", "ln -s /dev/null other", 0},
        {"another regular file", "echo other > other", 1},
    };
    for (const auto& swap : swaps) {
        SCOPED_TRACE(swap.what);
        std::system(("rm -rf '" + dir_ + "'/*").c_str());
        std::ofstream(path("name")) << "regular\n";
        RString reason;
        ASSERT_TRUE(looksRegular(path("name").c_str(), reason)) << reason.c_str();
        ASSERT_EQ(std::system(("cd '" + dir_ + "' && " + swap.make).c_str()), 0);
        // A directory cannot replace a file in one rename: the file goes
        // first.
        ASSERT_EQ(::unlink(path("name").c_str()), 0);
        ASSERT_EQ(std::rename(path("other").c_str(), path("name").c_str()), 0);
        EXPECT_EQ(openInChild(path("name")), swap.outcome);
    }
}

// Both steps together: the look refuses what is no regular file before any
// open.
TEST_F(SwappedName, TheLookRefusesWhatIsNoRegularFile) {
    ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);
    RString reason;
    EXPECT_FALSE(looksRegular(path("pipe").c_str(), reason));
    EXPECT_STREQ(reason.c_str(), "not a regular file");
    EXPECT_EQ(openRegularFile(path("pipe").c_str(), reason), -1);
    EXPECT_STREQ(reason.c_str(), "not a regular file");
    EXPECT_FALSE(looksRegular(path("missing").c_str(), reason));
    EXPECT_STREQ(reason.c_str(), "No such file or directory");
}

}  // namespace
