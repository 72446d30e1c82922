#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "common/utils/interrupter.h"
#include "common/utils/standardoutput.h"
#include "support/stopwhen.h"

namespace {

// Standard error is put on the test's own files, and back afterwards.
class StandardOutputTest : public StopFixture {
  protected:
    void SetUp() override {
        StopFixture::SetUp();
        saved_ = ::dup(STDERR_FILENO);
        ASSERT_GE(saved_, 0);
    }
    void TearDown() override {
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        for (int fd : opened_) ::close(fd);
        StopFixture::TearDown();
    }

    // Standard error on a new pipe (or socket pair); its reading end.
    int onAPipe(bool socket = false) {
        int ends[2];
        if (socket ? ::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0 : ::pipe(ends) != 0)
            std::abort();
        ::dup2(ends[1], STDERR_FILENO);
        ::close(ends[1]);
        opened_.push_back(ends[0]);
        return ends[0];
    }

    // Fills standard error's pipe or socket until it takes no byte more,
    // through a description of its own; how many bytes went in.
    static size_t fill() {
        const int fd = ::dup(STDERR_FILENO);
        // Set on the description standard error shares, and taken back.
        ::fcntl(fd, F_SETFL, O_NONBLOCK);
        size_t filled = 0;
        for (size_t piece : {size_t(4096), size_t(1)}) {
            const std::string block(piece, 'f');
            for (ssize_t n; (n = ::write(fd, block.data(), block.size())) > 0;) filled += n;
        }
        ::fcntl(fd, F_SETFL, 0);
        ::close(fd);
        return filled;
    }

    static std::string readExactly(int fd, size_t length) {
        std::string bytes(length, '\0');
        for (size_t got = 0; got < length;) {
            const ssize_t n = ::read(fd, &bytes[got], length - got);
            if (n <= 0) return bytes.substr(0, got);
            got += static_cast<size_t>(n);
        }
        return bytes;
    }

    static bool blocking(int fd) { return (::fcntl(fd, F_GETFL) & O_NONBLOCK) == 0; }

    int saved_ = -1;
    std::vector<int> opened_;
};

TEST_F(StandardOutputTest, AFullPipeIsWaitedForAndKeepsItsFlags) {
    for (bool socket : {false, true}) {
        SCOPED_TRACE(socket ? "socket" : "pipe");
        const int reader = onAPipe(socket);
        const size_t filled = fill();
        std::string read;
        {
            // The reader takes everything once the write waits.
            WhenAsleep drain([&] { read = readExactly(reader, filled + 5); });
            EXPECT_TRUE(writeStandard(STDERR_FILENO, "hello", 5));
        }
        EXPECT_EQ(read, std::string(filled, 'f') + "hello");
        EXPECT_TRUE(blocking(STDERR_FILENO)) << "the shared description lost its blocking";
    }
}

// More than a pipe or socket takes at once, written while the file takes it
// in parts: a signal ends a blocked write after part of the bytes, and a
// description another program made non-blocking takes what has room. Every
// byte reaches the reader, in order, and the description keeps its flags.
TEST_F(StandardOutputTest, EveryByteOfALongWriteReachesTheReader) {
    std::string bytes(200000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char('a' + i % 23);
    struct Case {
        const char* name;
        bool socket;
        bool nonBlocking;  // set on the shared description
        bool interrupted;  // a signal while the write waits, before the reader reads
    };
    const Case cases[] = {
        {"pipe read along", false, false, false},
        {"pipe, a signal while it waits", false, false, true},
        {"socket, a signal while it waits", true, false, true},
        {"non-blocking pipe", false, true, false},
        {"non-blocking socket", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int reader = onAPipe(c.socket);
        if (c.nonBlocking) ::fcntl(STDERR_FILENO, F_SETFL, O_NONBLOCK);
        // Read to the end, which comes once standard error is put back.
        std::string read;
        const auto readAll = [&] { read = readExactly(reader, bytes.size() + 1); };
        bool written = false;
        if (c.interrupted) {
            Interrupter interrupter(1, readAll);
            written = writeStandard(STDERR_FILENO, bytes.data(), bytes.size());
            EXPECT_EQ(::fcntl(STDERR_FILENO, F_GETFL) & O_NONBLOCK, 0);
            ::dup2(saved_, STDERR_FILENO);
            interrupter.join();
            EXPECT_EQ(Interrupter::delivered().load(), 1);
        } else {
            std::thread drain(readAll);
            written = writeStandard(STDERR_FILENO, bytes.data(), bytes.size());
            EXPECT_EQ(::fcntl(STDERR_FILENO, F_GETFL) & O_NONBLOCK, c.nonBlocking ? O_NONBLOCK : 0);
            ::dup2(saved_, STDERR_FILENO);
            drain.join();
        }
        EXPECT_TRUE(written);
        EXPECT_EQ(read.size(), bytes.size());
        EXPECT_TRUE(read == bytes) << "the bytes came changed or out of order";
    }
}

TEST_F(StandardOutputTest, AStopNowEndsTheWaitButNotWhatGoesAtOnce) {
    for (bool socket : {false, true}) {
        SCOPED_TRACE(socket ? "socket" : "pipe");
        const int reader = onAPipe(socket);
        requestStop(true);
        EXPECT_TRUE(writeStandard(STDERR_FILENO, "room", 4)) << "what fits goes, stop or not";
        EXPECT_EQ(readExactly(reader, 4), "room");
        fill();
        errno = 0;
        EXPECT_FALSE(writeStandard(STDERR_FILENO, "late", 4));
        EXPECT_EQ(errno, ECANCELED);
        withdrawStop();
        for (StopMoment moment : {StopMoment::BEFORE, StopMoment::DURING}) {
            SCOPED_TRACE(momentName(moment));
            errno = 0;
            EXPECT_FALSE(callStopped(moment, [] { return writeStandard(STDERR_FILENO, "x", 1); }));
            EXPECT_EQ(errno, ECANCELED);
            withdrawStop();
        }
    }
}

TEST_F(StandardOutputTest, TheFileNowInTheDescriptorsPlaceIsWrittenTo) {
    const int first = onAPipe();
    EXPECT_TRUE(writeStandard(STDERR_FILENO, "one", 3));
    const int second = onAPipe();
    EXPECT_TRUE(writeStandard(STDERR_FILENO, "two", 3));
    const int third = onAPipe(true);
    EXPECT_TRUE(writeStandard(STDERR_FILENO, "three", 5));
    EXPECT_EQ(readExactly(first, 3), "one");
    EXPECT_EQ(readExactly(second, 3), "two");
    EXPECT_EQ(readExactly(third, 5), "three");
    // Nothing more, and no description of ours keeps the first two open.
    EXPECT_EQ(readExactly(first, 1), "");
    EXPECT_EQ(readExactly(second, 1), "");
}

// A regular file is written without a look at the descriptor: a pipe put in
// its place still gets the next write, and is soon waited for as a pipe.
TEST_F(StandardOutputTest, APipeInARegularFilesPlaceIsWrittenTo) {
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    ::dup2(::fileno(file), STDERR_FILENO);
    EXPECT_TRUE(writeStandard(STDERR_FILENO, "file", 4));
    const int reader = onAPipe();
    for (int i = 0; i < 100; ++i) EXPECT_TRUE(writeStandard(STDERR_FILENO, "p", 1));
    EXPECT_EQ(readExactly(reader, 100), std::string(100, 'p'));
    char bytes[8] = {};
    EXPECT_EQ(::pread(::fileno(file), bytes, sizeof bytes, 0), 4);
    std::fclose(file);
    fill();
    EXPECT_FALSE(
        callStopped(StopMoment::DURING, [] { return writeStandard(STDERR_FILENO, "x", 1); }));
}

// A regular file is written at the offset its description shares with
// every other descriptor on it (2>&1, say).
TEST_F(StandardOutputTest, ARegularFileIsWrittenWhereItsDescriptionStands) {
    char path[] = "/tmp/qd_standardoutput_XXXXXX";
    const int file = ::mkstemp(path);
    ASSERT_GE(file, 0);
    ::unlink(path);
    opened_.push_back(file);
    ::dup2(file, STDERR_FILENO);
    EXPECT_TRUE(writeStandard(STDERR_FILENO, "abc", 3));
    ASSERT_EQ(::write(file, "def", 3), 3);
    EXPECT_TRUE(writeStandard(STDERR_FILENO, "ghi", 3));
    char bytes[16] = {};
    EXPECT_EQ(::pread(file, bytes, sizeof bytes, 0), 9);
    EXPECT_STREQ(bytes, "abcdefghi");
}

TEST_F(StandardOutputTest, AClosedOrBrokenDescriptorFails) {
    ::close(STDERR_FILENO);
    errno = 0;
    EXPECT_FALSE(writeStandard(STDERR_FILENO, "x", 1));
    EXPECT_EQ(errno, EBADF);
    EXPECT_FALSE(writeStandard(7, "x", 1)) << "only the standard descriptors";
    ::dup2(saved_, STDERR_FILENO);

    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &previous);
    const int reader = onAPipe();
    EXPECT_TRUE(writeStandard(STDERR_FILENO, "x", 1));
    ::close(reader);
    opened_.pop_back();
    errno = 0;
    EXPECT_FALSE(writeStandard(STDERR_FILENO, "x", 1));
    EXPECT_EQ(errno, EPIPE);
    ::sigaction(SIGPIPE, &previous, nullptr);
}

}  // namespace
