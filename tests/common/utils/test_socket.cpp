/*
 * Runs Socket and the free descriptor helpers against real kernel sockets and pipes, with the test
 * playing the peer on the other raw descriptor. Many checks are about time: a lower bound shows
 * that a wait was really made, an upper bound that it was not the wrong, longer one. Threads act
 * as a late or draining peer and use the test's locals, so they have to finish before those go
 * away. The last tests run a table of waits against stop requests, withdrawing the previous
 * request before each round. Verbose settings and signal handlers belong to the whole process, so
 * tests that change them put them back.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/utils/interrupter.h"
#include "common/utils/socket.h"
#include "common/utils/str.h"
#include "common/utils/verbose.h"
#include "support/stopwhen.h"

namespace {

using Clock = std::chrono::steady_clock;

// The steady clock is not moved by changes to the system time, so measured waits cannot jump.
double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Two connected stream sockets: 'ours' wrapped in a Socket, 'peer' a plain
// descriptor the test drives directly.
struct Connected {
    // Assigning the raw pointer makes ours the first holder, so the Socket is released with this
    // struct. The peer is a bare number closed by the destructor; a copy of the struct would close
    // it twice, which is why it is passed by reference.
    Connected() {
        int fds[2];
        ::socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
        ours = new Socket(fds[0]);
        peer = fds[1];
    }
    ~Connected() {
        if (peer >= 0) ::close(peer);
    }
    void closePeer() {
        ::close(peer);
        // Marks the peer as closed. Without this the destructor would close the same number again,
        // and by then it could belong to another descriptor.
        peer = -1;
    }
    SmartPtr<Socket> ours;
    int peer;
};

// On a blocking descriptor this waits until atMost bytes have come, and it stops early just on end
// of file or an error. Asking for more than the peer sends while the peer stays open would hang.
// For 100000 bytes, a full first read of 65536 leaves a request for at most 34464, so nothing
// beyond atMost is taken.
std::string readAvailable(int fd, size_t atMost) {
    std::string all;
    char buffer[65536];
    while (all.size() < atMost) {
        ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, atMost - all.size()));
        if (n <= 0) break;
        all.append(buffer, size_t(n));
    }
    return all;
}

// Reads whatever is queued on fd without waiting.
void drainQueued(int fd) {
    char buffer[65536];
    // MSG_DONTWAIT holds for this one call, so the descriptor's own mode is untouched. The loop
    // ends with -1 on an empty queue or 0 on a closed peer.
    while (::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
    }
}

// Writes until the kernel takes no more, so that the next write on fd has to wait. The descriptor
// is made non-blocking for this, since otherwise the last write would sleep forever, and then gets
// back the mode it had.
void fillSendBuffer(int fd) {
    int before = getBlocking(fd);
    setBlocking(fd, false);
    char block[4096] = {};
    while (::write(fd, block, sizeof block) > 0) {
    }
    setBlocking(fd, before == 1);
}

}  // namespace

TEST(SocketTest, BlockingModeIsReadOnAttachAndSwitchedOnlyWhenItDiffers) {
    Connected c;
    EXPECT_TRUE(c.ours->isBlocking());
    EXPECT_FALSE(c.ours->isListening());
    EXPECT_TRUE(c.ours->blocking(false));
    EXPECT_FALSE(c.ours->isBlocking());
    EXPECT_EQ(getBlocking(c.ours->fd()), 0);

    // Behind the object's back: a second blocking(false) makes no call and so
    // leaves the descriptor as it is.
    ASSERT_EQ(setBlocking(c.ours->fd(), true), 0);
    EXPECT_TRUE(c.ours->blocking(false));
    EXPECT_EQ(getBlocking(c.ours->fd()), 1);

    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fds), 0);
    // This descriptor is non-blocking before the object sees it, so the mode has to be read from
    // it and not assumed.
    Socket nonBlocking(fds[0]);
    ::close(fds[1]);
    EXPECT_FALSE(nonBlocking.isBlocking());
    EXPECT_TRUE(nonBlocking.close());
    // There is no descriptor left to ask, so the answer comes from the mode the object remembers.
    EXPECT_FALSE(nonBlocking.isBlocking());
}

TEST(SocketTest, BlockingWriteSendsEverything) {
    Connected c;
    const std::string data(100000, 'q');
    std::string received;
    // The reader must run at the same time: if 100000 bytes exceed what the socket buffers hold, a
    // blocking write with nobody reading would never return.
    std::thread reader([&] { received = readAvailable(c.peer, data.size()); });
    EXPECT_EQ(c.ours->write(data.data(), int(data.size())), 100000);
    reader.join();
    EXPECT_EQ(received, data);
}

TEST(SocketTest, NonBlockingWriteSendsAtMost64KiBPerCall) {
    Connected c;
    ASSERT_TRUE(c.ours->blocking(false));
    std::string data(100000, '\0');
    // The pattern repeats every 251 bytes, which does not divide 65536. Offset 65536 holds 65536 %
    // 251 = 25 while offset 0 holds 0, so sending the start again in the second call would show up
    // in the comparison.
    for (size_t i = 0; i < data.size(); ++i) data[i] = char(i % 251);
    int first = c.ours->write(data.data(), int(data.size()));
    EXPECT_EQ(first, 65536);
    // Emptying the queue first makes room, so the second call can send the remaining 34464 bytes
    // without a wait.
    std::string received = readAvailable(c.peer, size_t(first));
    int second = c.ours->write(data.data() + first, int(data.size()) - first);
    EXPECT_EQ(second, 100000 - 65536);
    received += readAvailable(c.peer, size_t(second));
    EXPECT_EQ(received, data);
}

// Enables the socket recovery traces for one scope and collects standard
// error, where they go.
class RecoveryTrace {
  public:
    RecoveryTrace() {
        Verbose::instance().setLevel(RString("utils_socket"));
        testing::internal::CaptureStderr();
    }
    ~RecoveryTrace() { Verbose::instance().setLevel(RString()); }
    // Fetching the text also ends the capture, so this may be called once per object.
    std::string lines() { return testing::internal::GetCapturedStderr(); }
};

TEST(SocketTest, NonBlockingWriteToAStalledPeerGivesUpAfterOneFiveSecondWait) {
    Connected c;
    ASSERT_TRUE(c.ours->blocking(false));
    fillSendBuffer(c.ours->fd());
    // Created after the buffer is filled, so the captured text holds nothing but what the write
    // under test prints.
    RecoveryTrace trace;
    auto start = Clock::now();
    EXPECT_EQ(c.ours->write("more", 4), -1);
    double waited = secondsSince(start);
    EXPECT_EQ(trace.lines(),
              "Socket::write(): EAGAIN; trying to recover...\n"
              "Socket::write(): EAGAIN; ...select TIMEOUT!\n"
              "Socket::write(): end loop after 1 retries\n");
    EXPECT_EQ(c.ours->error(), EAGAIN);
    // Slightly under 5 s to allow for timer rounding. The upper bound of 8 s excludes a second
    // wait, which would bring the total to about 10 s.
    EXPECT_GE(waited, 4.9);
    EXPECT_LT(waited, 8.0);
}

TEST(SocketTest, NonBlockingWriteRecoversWhenThePeerDrainsDuringTheWait) {
    Connected c;
    ASSERT_TRUE(c.ours->blocking(false));
    fillSendBuffer(c.ours->fd());
    std::thread drainer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        drainQueued(c.peer);
    });
    RecoveryTrace trace;
    auto start = Clock::now();
    EXPECT_EQ(c.ours->write("more", 4), 4);
    // Room appears after 0.3 s. Returning well before 5 s shows that the wait ended on that room
    // and not on its time-out.
    EXPECT_LT(secondsSince(start), 4.0);
    drainer.join();
    EXPECT_EQ(trace.lines(),
              "Socket::write(): EAGAIN; trying to recover...\n"
              "Socket::write(): EAGAIN; ...select ok; try again\n"
              "Socket::write(): end loop after 1 retries\n");
}

TEST(SocketTest, NonBlockingReadWaitsForLateDataAndGivesUpAfterFiveSeconds) {
    Connected c;
    ASSERT_TRUE(c.ours->blocking(false));
    std::thread sender([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        (void)!::write(c.peer, "late", 4);
    });
    char buffer[16];
    EXPECT_EQ(c.ours->read(buffer, sizeof buffer), 4);
    EXPECT_EQ(std::string(buffer, 4), "late");
    sender.join();

    // Tracing starts after the first read, which also had to wait and would otherwise add its
    // recovery lines to the expected text.
    RecoveryTrace trace;
    auto start = Clock::now();
    EXPECT_EQ(c.ours->read(buffer, sizeof buffer), -1);
    EXPECT_EQ(c.ours->error(), EAGAIN);
    EXPECT_GE(secondsSince(start), 4.9);
    // The end-of-loop line of a read is a plain diagnostic, not a trace.
    EXPECT_EQ(trace.lines(),
              "Socket::read(): EAGAIN; trying to recover...\n"
              "Socket::read(): EAGAIN; ...select TIMEOUT!\n");
}

TEST(SocketTest, ReadRawDoesNotWait) {
    Connected c;
    ASSERT_TRUE(c.ours->blocking(false));
    char buffer[16];
    auto start = Clock::now();
    EXPECT_EQ(c.ours->readRaw(buffer, sizeof buffer), -1);
    EXPECT_EQ(c.ours->error(), EAGAIN);
    EXPECT_LT(secondsSince(start), 4.0);  // read() would wait 5 seconds
    (void)!::write(c.peer, "raw", 3);
    EXPECT_EQ(c.ours->readRaw(buffer, sizeof buffer), 3);
}

TEST(SocketTest, ReadGivesZeroAtOrderlyCloseAndRestartsAfterInterruption) {
    Connected c;
    int peer = c.peer;
    // The read is disturbed by two signals and must still return the five bytes; passing the
    // interruption on would give -1. The descriptor is captured by value, so the action does not
    // touch c from another thread.
    Interrupter interrupter(2, [peer] { (void)!::write(peer, "after", 5); });
    char buffer[16];
    EXPECT_EQ(c.ours->read(buffer, sizeof buffer), 5);
    interrupter.join();
    EXPECT_EQ(Interrupter::delivered().load(), 2);
    c.closePeer();
    EXPECT_EQ(c.ours->read(buffer, sizeof buffer), 0);
}

timeval receiveTimeout(int fd) {
    // The -1 values stay if getsockopt fails, so a failed query cannot look like one of the
    // expected time-outs.
    timeval value{-1, -1};
    socklen_t size = sizeof value;
    getsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &value, &size);
    return value;
}

TEST(SocketTest, SendWithoutDelaySetsNoDelayOnTcpOnly) {
    Socket tcp(::socket(AF_INET, SOCK_STREAM, 0));
    ASSERT_TRUE(tcp.valid());
    int on = 0;
    socklen_t size = sizeof on;
    ASSERT_EQ(::getsockopt(tcp.fd(), IPPROTO_TCP, TCP_NODELAY, &on, &size), 0);
    // The option has to be off at first, or finding it on later would prove nothing about
    // sendWithoutDelay().
    ASSERT_EQ(on, 0);
    EXPECT_TRUE(tcp.sendWithoutDelay());
    ASSERT_EQ(::getsockopt(tcp.fd(), IPPROTO_TCP, TCP_NODELAY, &on, &size), 0);
    EXPECT_NE(on, 0);
    Connected local;  // a stream socket of another family has no such option
    EXPECT_FALSE(local.ours->sendWithoutDelay());
    EXPECT_NE(local.ours->error(), 0);
}

TEST(SocketTest, KeptBlockingDescriptorCarriesTheNonBlockingModeInEachCall) {
    Connected c;
    const int fd = c.ours->fd();
    // From the next call on, two modes differ: the object reports non-blocking while the
    // descriptor itself stays blocking.
    ASSERT_TRUE(c.ours->blocking(false));
    ASSERT_TRUE(c.ours->keepDescriptorBlocking(true));
    EXPECT_TRUE(c.ours->keepsDescriptorBlocking());
    EXPECT_FALSE(c.ours->isBlocking());
    EXPECT_EQ(getBlocking(fd), 1);
    // Mode switches now leave the descriptor alone.
    ASSERT_TRUE(c.ours->blocking(true));
    ASSERT_TRUE(c.ours->blocking(false));
    EXPECT_EQ(getBlocking(fd), 1);

    // A write that does not fit returns short at once, as on a non-blocking
    // descriptor; a plain write would wait here for the send time-out.
    const timeval guard{3, 0};
    // A safety limit: if the write did wait, it would come back after 3 s and fail the 1.5 s check
    // instead of hanging.
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &guard, sizeof guard);
    fillSendBuffer(fd);
    char room[8192];
    // Takes up to 8 KiB out of the full queue. The following write of 65536 bytes then finds some
    // room but not enough, which is what a short count between 0 and 65536 needs.
    ASSERT_GT(::read(c.peer, room, sizeof room), 0);
    const std::string data(65536, 'w');
    const auto start = Clock::now();
    const int written = c.ours->write(data.data(), int(data.size()));
    EXPECT_LT(secondsSince(start), 1.5);
    EXPECT_GT(written, 0);
    EXPECT_LT(written, 65536);

    ASSERT_TRUE(c.ours->keepDescriptorBlocking(false));
    EXPECT_FALSE(c.ours->keepsDescriptorBlocking());
    EXPECT_EQ(getBlocking(fd), 0);  // back to the object's mode
}

TEST(SocketTest, ReadWaitingEndsAtItsLimitAndTakesWhatIsQueued) {
    struct Case {
        const char* name;
        timeval limit;
        double atLeast, below;  // seconds the read waits without input
    };
    // Without time left the read must not wait at all: a receive time-out
    // of zero would mean no limit.
    const Case cases[] = {
        {"zero", {0, 0}, 0.0, 0.5},
        {"negative", {-1, 0}, 0.0, 0.5},
        // A limit below a millisecond is waited out, not taken as none
        // left: poll() is given the whole millisecond.
        {"one microsecond", {0, 1}, 0.000001, 0.5},
        {"900 microseconds", {0, 900}, 0.0009, 0.5},
        {"1001 microseconds", {0, 1001}, 0.001001, 0.5},
        {"200 ms", {0, 200000}, 0.15, 3.0},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        // A fresh pair for each case, because the end of the loop body closes the peer.
        Connected c;
        ASSERT_TRUE(c.ours->keepDescriptorBlocking(true));
        char buffer[16];
        auto start = Clock::now();
        EXPECT_EQ(c.ours->readWaiting(buffer, sizeof buffer, &t.limit), -1);
        EXPECT_EQ(c.ours->error(), EAGAIN);
        // The bounds catch rounding down: 1001 microseconds cut to one millisecond could end
        // before 0.001001 s.
        EXPECT_GE(secondsSince(start), t.atLeast);
        EXPECT_LT(secondsSince(start), t.below);
        // With input already queued, even the zero and negative limits must deliver it; the limit
        // governs the waiting, not the reading.
        ASSERT_EQ(::write(c.peer, "abc", 3), 3);
        EXPECT_EQ(c.ours->readWaiting(buffer, sizeof buffer, &t.limit), 3);
        EXPECT_EQ(std::string(buffer, 3), "abc");
        c.closePeer();
        // A closed peer gives 0, which callers can tell from the -1 with EAGAIN of an expired
        // limit.
        EXPECT_EQ(c.ours->readWaiting(buffer, sizeof buffer, &t.limit), 0);
    }
}

// A blocking read is the recv itself, within the receive time-out the
// object keeps: a time-out of 2 s is waited out in full (a hang guard above),
// by read(2)'s one call as by the time-out a later read sets again.
TEST(SocketTest, ABlockingReadWaitsOutItsWholeReceiveTimeOut) {
    Connected c;
    ASSERT_TRUE(c.ours->setReceiveTimeout(timeval{2, 0}));
    EXPECT_EQ(receiveTimeout(c.ours->fd()).tv_sec, 2);
    char buffer[4];
    // The second round repeats the measurement after readWaiting has put its 100 ms on the socket.
    // If that limit stuck, the blocking read would return after 0.1 s instead of 2 s.
    for (const char* moment : {"first read", "after a readWaiting set its limit"}) {
        SCOPED_TRACE(moment);
        // The event the wait is measured from: the peer's byte is taken.
        ASSERT_EQ(::write(c.peer, "e", 1), 1);
        // Taking the byte leaves the queue empty, so the next read has to wait from this moment.
        ASSERT_EQ(c.ours->readRaw(buffer, 1), 1);
        const auto start = Clock::now();
        EXPECT_EQ(c.ours->readRaw(buffer, 1), -1);
        EXPECT_EQ(c.ours->error(), EAGAIN);
        EXPECT_GE(secondsSince(start), 2.0);
        EXPECT_LT(secondsSince(start), 60.0);
        // readWaiting has the socket wait for its own limit.
        ASSERT_TRUE(c.ours->keepDescriptorBlocking(true));
        const timeval short_{0, 100000};
        EXPECT_EQ(c.ours->readWaiting(buffer, 1, &short_), -1);
        EXPECT_EQ(c.ours->error(), EAGAIN);
        // Restores the blocking descriptor mode of the object's own reads for the next round.
        ASSERT_TRUE(c.ours->keepDescriptorBlocking(false));
    }
}

// readWaiting waits for its limit, not for the receive time-out of the
// blocking reads, and they wait for theirs again afterwards; no limit takes
// late input.
TEST(SocketTest, ReadWaitingAndTheBlockingReadsKeepTheirOwnTimeOuts) {
    Connected c;
    ASSERT_TRUE(c.ours->setReceiveTimeout(timeval{1, 0}));
    ASSERT_TRUE(c.ours->keepDescriptorBlocking(true));
    char buffer[4];
    // The limit of 0.2 s and the receive time-out of 1 s lie far enough apart for the elapsed time
    // to tell which one was used.
    const timeval short_{0, 200000};
    auto start = Clock::now();
    EXPECT_EQ(c.ours->readWaiting(buffer, 1, &short_), -1);
    EXPECT_EQ(c.ours->error(), EAGAIN);
    EXPECT_GE(secondsSince(start), 0.2);
    EXPECT_LT(secondsSince(start), 0.9) << "waited for the blocking reads' time-out";
    ASSERT_EQ(::write(c.peer, "xy", 2), 2);
    // Takes just the 'x'. The 'y' stays queued, so the call without a limit returns at once.
    EXPECT_EQ(c.ours->readWaiting(buffer, 1, &short_), 1);
    EXPECT_EQ(c.ours->readWaiting(buffer, 1, nullptr), 1);

    // No limit: late input is still taken.
    const int peer = c.peer;
    std::thread late([peer] {
        // 1.5 s is longer than both the 1 s receive time-out and the earlier 0.2 s limit. If a
        // null limit fell back to either, the read would return -1 before the byte arrives.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        (void)!::write(peer, "z", 1);
    });
    start = Clock::now();
    EXPECT_EQ(c.ours->readWaiting(buffer, 1, nullptr), 1);
    EXPECT_GE(secondsSince(start), 1.4);
    late.join();
    EXPECT_EQ(buffer[0], 'z');

    start = Clock::now();
    EXPECT_EQ(c.ours->readRaw(buffer, 1), -1);
    EXPECT_EQ(c.ours->error(), EAGAIN);
    EXPECT_GE(secondsSince(start), 1.0) << "the blocking read kept readWaiting's limit";
    // Asks the kernel as well: the socket option itself must be back at 1 s, not just the observed
    // wait.
    EXPECT_EQ(receiveTimeout(c.ours->fd()).tv_sec, 1);
}

TEST(SocketTest, ReadWaitingIsNotRestartedAfterASignal) {
    Connected c;
    ASSERT_TRUE(c.ours->keepDescriptorBlocking(true));
    Interrupter interrupter(1, nullptr);
    char buffer[4];
    // With a limit of 20 s and a bound of 10 s, an early return can be put down to the signal.
    // Unlike read(), which starts again, this call hands EINTR to its caller.
    const timeval limit{20, 0};
    const auto start = Clock::now();
    EXPECT_EQ(c.ours->readWaiting(buffer, sizeof buffer, &limit), -1);
    EXPECT_EQ(c.ours->error(), EINTR);
    EXPECT_LT(secondsSince(start), 10.0);
    interrupter.join();
    EXPECT_EQ(Interrupter::delivered().load(), 1);
}

TEST(SocketTest, BrokenPipeIsReportedOnlyWhenVerbose) {
    // By default SIGPIPE ends the process. Ignoring it lets the write to a closed peer return -1
    // with EPIPE, and the old handler is put back after the loop.
    SignalHandler previous = setSignal(SIGPIPE, SIG_IGN);
    for (int verbose : {0, 1}) {
        Connected c;
        c.closePeer();
        verboseFlag = verbose;
        testing::internal::CaptureStderr();
        EXPECT_EQ(c.ours->write("x", 1), -1);
        std::string errors = testing::internal::GetCapturedStderr();
        // The flag is global, so it is reset right after the write it was set for.
        verboseFlag = 0;
        EXPECT_EQ(c.ours->error(), EPIPE);
        if (verbose)
            EXPECT_EQ(errors, "Socket::write()\nOdFile::write(): ::write(): Broken pipe\n");
        else
            EXPECT_EQ(errors, "");
    }
    setSignal(SIGPIPE, previous);
}

TEST(SocketTest, WholeBufferHelpersOnPipes) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    EXPECT_EQ(writeAll(fds[1], "abcd", 4), 4);
    ::close(fds[1]);
    char buffer[10];
    // The write end is closed, so the read meets end of file after 4 bytes. The helper returns
    // that short count and does not treat it as an error.
    EXPECT_EQ(readAll(fds[0], buffer, 10), 4);
    EXPECT_EQ(std::string(buffer, 4), "abcd");
    ::close(fds[0]);
    // The number is closed and nothing has been opened since, so the four calls must fail. Opening
    // a descriptor before them could reuse the number and let them succeed.
    EXPECT_LT(getBlocking(fds[0]), 0);
    EXPECT_LT(setBlocking(fds[0], false), 0);
    EXPECT_EQ(readAll(fds[0], buffer, 10), -1);
    EXPECT_EQ(writeAll(fds[0], "x", 1), -1);
}

TEST(SocketTest, WholeBufferHelpersSurviveInterruptions) {
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    // One MiB is meant to exceed the socket buffers, so writeAll has to sleep and continue from
    // partial writes while the signals arrive.
    const std::string data(1 << 20, 'z');
    std::string received;
    int reader = fds[1];
    {
        Interrupter interrupter(3, [&] {
            char buffer[1 << 16];
            size_t got = 0;
            while (got < data.size()) {
                ssize_t n = ::read(reader, buffer, sizeof buffer);
                if (n <= 0) break;
                got += size_t(n);
                // This runs as the Interrupter's action, so the test looks at received just after
                // the enclosing block has ended.
                received.append(buffer, size_t(n));
            }
        });
        EXPECT_EQ(writeAll(fds[0], data.data(), int(data.size())), int(data.size()));
    }
    EXPECT_EQ(received.size(), data.size());
    {
        Interrupter interrupter(3, [&] { (void)!::write(fds[0], "0123456789", 10); });
        char buffer[10];
        // The roles are swapped here: the action writes and the interrupted side is readAll, which
        // has to collect ten bytes without losing or repeating one.
        EXPECT_EQ(readAll(reader, buffer, 10), 10);
        EXPECT_EQ(std::string(buffer, 10), "0123456789");
    }
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST(SocketTest, SetSignalReturnsThePreviousHandler) {
    SignalHandler first = setSignal(SIGUSR2, SIG_IGN);
    // The returned SIG_IGN is the handler set one line earlier, which proves that the first call
    // took effect.
    EXPECT_EQ(setSignal(SIGUSR2, SIG_DFL), SIG_IGN);
    // The system does not let a process ignore SIGKILL, so this is a dependable way to get a
    // failure.
    EXPECT_EQ(setSignal(SIGKILL, SIG_IGN), SIG_ERR);
    setSignal(SIGUSR2, first);
}

TEST(SocketDeathTest, MisuseIsFatal) {
    // The statement runs in a child process, so the abort does not end the test program. The
    // second argument is a regular expression, hence the escaped parentheses.
    EXPECT_DEATH(
        {
            Connected c;
            int fd;
            c.ours->accept(fd);
        },
        "Socket::accept\\(\\): not listening");
    EXPECT_DEATH(
        {
            int fd;
            Socket().accept(fd);
        },
        "Socket::accept\\(\\): not using a file number yet");
    // A default-constructed Socket has no descriptor, so the call must stop at the object's own
    // check before any system call.
    EXPECT_DEATH(Socket().write("x", 1), "Socket::write\\(\\): invalid file number");
    EXPECT_DEATH(
        {
            char c;
            Socket().read(&c, 1);
        },
        "Socket::read\\(\\): invalid file number");
    EXPECT_DEATH(Socket().setListening(true),
                 "Socket::set_listening_\\(\\): not using a file number yet");
    // Relies on 999 not being an open descriptor, so the query for its blocking state fails in the
    // constructor.
    EXPECT_DEATH(Socket(999),
                 "Socket::check_blocking_\\(\\): could not get blocking state of socket");
}

namespace {

// Every wait of a Socket on a silent peer, each in the mode that makes it.
// A socket time-out (far beyond any test) keeps a wait that misses the stop
// from hanging the test: it then fails with EAGAIN instead.
struct SocketWait {
    const char* name;
    // Runs before the call and brings the socket into the state in which that call has to wait,
    // for example with a full send buffer.
    std::function<void(Connected&)> prepare;
    // Gives -1 when the wait is cut short and a positive byte count once the peer has answered.
    std::function<int(Connected&)> call;
    std::function<void(Connected&)> answer;  // the peer's answer that ends the wait
};

void guardTimeouts(Socket& socket) {
    // The division gives whole seconds, so a kPeerWaitMs below 1000 would become 0, which means no
    // time-out for a socket and would remove the guard.
    const timeval guard{kPeerWaitMs / 1000, 0};
    // The receive side goes through the object because it keeps this value and sets it again after
    // a readWaiting.
    socket.setReceiveTimeout(guard);
    setsockopt(socket.fd(), SOL_SOCKET, SO_SNDTIMEO, &guard, sizeof guard);
}

std::vector<SocketWait> socketWaits() {
    // Static, like the block below, because the returned functions use both after this function
    // has returned.
    static char buffer[16];
    static const std::string block(65536, 'b');
    const auto sends = [](Connected& c) { (void)!::write(c.peer, "x", 1); };
    const auto drains = [](Connected& c) { drainQueued(c.peer); };
    const auto full = [](Connected& c) { fillSendBuffer(c.ours->fd()); };
    const auto read = [](Connected& c) { return c.ours->read(buffer, sizeof buffer); };
    const auto write = [](Connected& c) { return c.ours->write(block.data(), int(block.size())); };
    return {
        {"blocking read", [](Connected&) {}, read, sends},
        {"blocking readv", [](Connected&) {},
         [](Connected& c) {
             iovec one{buffer, sizeof buffer};
             return c.ours->readv(&one, 1);
         },
         sends},
        {"blocking readRaw", [](Connected&) {},
         [](Connected& c) { return c.ours->readRaw(buffer, sizeof buffer); }, sends},
        {"blocking write", full, write, drains},
        {"non-blocking read", [](Connected& c) { c.ours->blocking(false); }, read, sends},
        {"non-blocking write",
         [full](Connected& c) {
             // The fill hands the descriptor back in the mode it found, so the socket is still
             // non-blocking when the write starts.
             c.ours->blocking(false);
             full(c);
         },
         write, drains},
        {"waiting read", [](Connected& c) { c.ours->keepDescriptorBlocking(true); },
         [](Connected& c) {
             // As long as the guard itself, so a missed stop still ends this wait, with EAGAIN
             // instead of ECANCELED.
             const timeval limit{kPeerWaitMs / 1000, 0};
             return c.ours->readWaiting(buffer, sizeof buffer, &limit);
         },
         sends},
    };
}

class SocketStopTest : public StopFixture {};

TEST_F(SocketStopTest, AStopNowEndsEveryWaitWithECANCELED) {
    for (const SocketWait& wait : socketWaits()) {
        for (const StopMoment moment : {StopMoment::BEFORE, StopMoment::DURING}) {
            SCOPED_TRACE(std::string(wait.name) + ", " + momentName(moment));
            // Clears the request of the round before, which would otherwise end the next wait too
            // early. Seven waits at two moments make 14 rounds, each on its own socket pair.
            withdrawStop();
            Connected c;
            guardTimeouts(*c.ours);
            wait.prepare(c);
            EXPECT_EQ(callStopped(moment, [&] { return wait.call(c); }), -1);
            EXPECT_EQ(c.ours->error(), ECANCELED);
        }
    }
}

TEST_F(SocketStopTest, AStopBetweenTasksLetsEveryWaitGoOn) {
    for (const SocketWait& wait : socketWaits()) {
        SCOPED_TRACE(wait.name);
        withdrawStop();
        Connected c;
        guardTimeouts(*c.ours);
        wait.prepare(c);
        // Declared after c, so it is destroyed first and its action cannot outlive the sockets it
        // uses.
        WhenAsleep peer([&] {
            // The request comes before the answer, so the wait is still open when the stop is
            // made. The other way round, the call could finish first and the test would show
            // nothing.
            requestStop(false);
            wait.answer(c);
        });
        EXPECT_GT(wait.call(c), 0) << c.ours->error();
    }
}

TEST_F(SocketStopTest, AStopNowEndsTheWaitOfABlockingListener) {
    for (const StopMoment moment : {StopMoment::BEFORE, StopMoment::DURING}) {
        SCOPED_TRACE(momentName(moment));
        withdrawStop();
        int port = 0;
        Socket listener(listenLoopback(port));
        ASSERT_TRUE(listener.valid());
        // Needed before accept(), which is fatal on a socket not marked as listening.
        listener.setListening(true);
        int accepted = -1;
        // No client ever connects, so the stop is what ends this wait. Failure shows as false
        // here, not as -1 as with the reads and writes.
        EXPECT_FALSE(callStopped(moment, [&] { return listener.accept(accepted); }));
        EXPECT_EQ(listener.error(), ECANCELED);
    }
}

}  // namespace
