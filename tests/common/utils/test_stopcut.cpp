// The blocking calls a stop now cuts short: the socket reads listed when it
// comes, the writes listed while it stands, and what the callers do when
// every place is taken.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/utils/socket.h"
#include "common/utils/standardoutput.h"
#include "common/utils/stopcut.h"
#include "support/peerprocess.h"
#include "support/stopwhen.h"

namespace {

// The places of each kind, as stopcut.h gives them.
const int kPlaces = 32;

struct SocketPair {
    SocketPair() {
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) ends[0] = ends[1] = -1;
    }
    ~SocketPair() {
        for (int fd : ends)
            if (fd >= 0) ::close(fd);
    }
    int ends[2];
};

// A pipe whose write end has no room left (its own: no one shares it).
struct FullPipe {
    FullPipe() {
        if (::pipe(ends) != 0) return;
        ::fcntl(ends[1], F_SETFL, O_NONBLOCK);
        const std::string block(4096, 'f');
        while (::write(ends[1], block.data(), block.size()) > 0) {
        }
        while (::write(ends[1], "f", 1) > 0) {
        }
        ::fcntl(ends[1], F_SETFL, 0);
    }
    ~FullPipe() {
        ::close(ends[0]);
        ::close(ends[1]);
    }
    int ends[2] = {-1, -1};
};

// A hang guard only: frees a write that nothing cut, long after a cut was
// due, by reading the pipe (the test then fails on the write's result).
class FreeAfterThePeerWait {
  public:
    explicit FreeAfterThePeerWait(int readEnd)
        : thread_([this, readEnd] {
              std::unique_lock<std::mutex> hold(lock_);
              if (!done_.wait_for(hold, std::chrono::milliseconds(kPeerWaitMs),
                                  [this] { return over_; })) {
                  char bytes[4096];
                  (void)!::read(readEnd, bytes, sizeof bytes);
              }
          }) {}
    ~FreeAfterThePeerWait() {
        {
            std::lock_guard<std::mutex> hold(lock_);
            over_ = true;
        }
        done_.notify_all();
        thread_.join();
    }

  private:
    std::mutex lock_;
    std::condition_variable done_;
    bool over_ = false;
    std::thread thread_;
};

// A hang guard only: a read that nothing cut fails with EAGAIN after the
// peer wait.
void guardRead(int fd) {
    const timeval guard{kPeerWaitMs / 1000, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
}

class StopCutTest : public StopFixture {};

// The read sleeping in recv when the stop comes sees the end of the stream
// at once; a socket no read listed then keeps its reads.
TEST_F(StopCutTest, AStopNowCutsTheReadsListedThenAndNoOther) {
    SocketPair cut, spared, readBefore;
    ASSERT_GE(cut.ends[0], 0);
    ASSERT_GE(spared.ends[0], 0);
    guardRead(cut.ends[0]);
    { CutReadOnStop ended(readBefore.ends[0]); }
    char byte = 0;
    ssize_t got = -2;
    {
        CutReadOnStop listed(cut.ends[0]);
        ASSERT_TRUE(listed.listed());
        WhenAsleep stop(stopNowAction());
        got = ::recv(cut.ends[0], &byte, 1, 0);
    }
    EXPECT_EQ(got, 0);
    EXPECT_EQ(::recv(cut.ends[0], &byte, 1, MSG_DONTWAIT), 0) << "the later reads are cut too";
    for (SocketPair* pair : {&spared, &readBefore}) {
        ASSERT_EQ(::send(pair->ends[1], "s", 1, MSG_NOSIGNAL), 1);
        EXPECT_EQ(::recv(pair->ends[0], &byte, 1, 0), 1);
        EXPECT_EQ(byte, 's');
    }
}

TEST_F(StopCutTest, ThirtyTwoReadsAreListedAtOnceAndAFreedPlaceIsTakenAgain) {
    std::vector<std::unique_ptr<SocketPair>> pairs;
    std::vector<std::unique_ptr<CutReadOnStop>> held;
    for (int i = 0; i < kPlaces; ++i) {
        pairs.emplace_back(new SocketPair);
        held.emplace_back(new CutReadOnStop(pairs.back()->ends[0]));
        EXPECT_TRUE(held.back()->listed()) << "place " << i;
    }
    SocketPair one;
    {
        CutReadOnStop beyond(one.ends[0]);
        EXPECT_FALSE(beyond.listed());
    }
    held.pop_back();
    CutReadOnStop again(one.ends[0]);
    EXPECT_TRUE(again.listed());
    EXPECT_FALSE(CutReadOnStop(-1).listed()) << "no descriptor, no place";
}

// With every place taken, a blocking Socket read waits in poll() and still
// ends on a stop now, whenever it comes; the listed sockets are cut.
TEST_F(StopCutTest, AReadWithoutAPlaceStillEndsOnAStopNow) {
    std::vector<std::unique_ptr<SocketPair>> pairs;
    std::vector<std::unique_ptr<CutReadOnStop>> held;
    for (int i = 0; i < kPlaces; ++i) {
        pairs.emplace_back(new SocketPair);
        held.emplace_back(new CutReadOnStop(pairs.back()->ends[0]));
    }
    for (const StopMoment moment : {StopMoment::BEFORE, StopMoment::DURING}) {
        SCOPED_TRACE(momentName(moment));
        withdrawStop();
        SocketPair unlisted;
        Socket socket(unlisted.ends[0]);
        unlisted.ends[0] = -1;  // the Socket closes it
        char buffer[4];
        EXPECT_EQ(callStopped(moment, [&] { return socket.read(buffer, sizeof buffer); }), -1);
        EXPECT_EQ(socket.error(), ECANCELED);
    }
    char byte;
    EXPECT_EQ(::recv(pairs[0]->ends[0], &byte, 1, MSG_DONTWAIT), 0);
}

// A listed write sleeping on a full pipe returns when the stop comes; so
// does one whose thread took the first signal a moment before it entered
// the kernel (here: in a sleep of its own, which that signal ended). What
// went before is not touched, and no write is listed once the stop stands.
TEST_F(StopCutTest, AStopNowEndsTheListedWritesThatWait) {
    FullPipe pipe;
    ASSERT_GE(pipe.ends[1], 0);
    for (const bool signalledBefore : {false, true}) {
        SCOPED_TRACE(signalledBefore ? "signalled before the write" : "stop during the write");
        withdrawStop();
        ssize_t written = -2;
        int error = 0;
        {
            FreeAfterThePeerWait guard(pipe.ends[0]);
            CutWriteOnStop listed;
            ASSERT_TRUE(listed.listed());
            std::unique_ptr<WhenAsleep> stop;
            if (signalledBefore) {
                requestStop(true);
                timespec long_{kPeerWaitMs / 1000, 0};
                EXPECT_EQ(::nanosleep(&long_, nullptr), -1);
                EXPECT_EQ(errno, EINTR);
            } else {
                stop.reset(new WhenAsleep(stopNowAction()));
            }
            written = ::write(pipe.ends[1], "x", 1);
            error = errno;
        }
        EXPECT_EQ(written, -1);
        EXPECT_EQ(error, EINTR);
        EXPECT_FALSE(CutWriteOnStop().listed()) << "listed while the stop stands";
    }
    withdrawStop();
    EXPECT_TRUE(CutWriteOnStop().listed());
    char bytes[8];
    EXPECT_EQ(::read(pipe.ends[0], bytes, sizeof bytes), ssize_t(sizeof bytes));
    EXPECT_EQ(std::string(bytes, sizeof bytes), std::string(sizeof bytes, 'f'));
}

// Whether the thread has a signal of this number still to take.
bool pendingFor(long thread, int number) {
    std::ifstream status("/proc/self/task/" + std::to_string(thread) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.compare(0, 7, "SigPnd:") == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> (number - 1)) & 1;
    return false;
}

// Once the cutting thread runs, the signal it cuts with, sent from outside
// while no stop stands, ends no wait: the read goes on and takes its byte.
TEST_F(StopCutTest, TheCutSignalFromOutsideEndsNoWaitWithoutAStop) {
    { ASSERT_TRUE(CutWriteOnStop().listed()); }
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const long reader = ::syscall(SYS_gettid);
    char byte = 0;
    ssize_t got = -2;
    {
        WhenAsleep signalThenWrite([&] {
            for (int i = 0; i < 3; ++i) {
                ::syscall(SYS_tgkill, ::getpid(), reader, SIGURG);
                while (pendingFor(reader, SIGURG)) std::this_thread::yield();
            }
            (void)!::write(ends[1], "r", 1);
        });
        got = ::read(ends[0], &byte, 1);
    }
    EXPECT_EQ(got, 1) << std::strerror(errno);
    EXPECT_EQ(byte, 'r');
    ::close(ends[0]);
    ::close(ends[1]);
}

// A thread that blocks the signal gets no place: its standard writes wait
// the stoppable way, and one on a full pipe still ends on a stop now; what
// has room still goes while the stop stands.
TEST_F(StopCutTest, AThreadThatBlocksTheSignalWritesTheStoppableWay) {
    const int saved = ::dup(STDERR_FILENO);
    ASSERT_GE(saved, 0);
    bool listed = true, written = true, roomWent = false;
    int error = 0;
    std::string room;
    {
        FullPipe pipe;
        FreeAfterThePeerWait guard(pipe.ends[0]);
        ::dup2(pipe.ends[1], STDERR_FILENO);
        sigset_t urgent, previous;
        sigemptyset(&urgent);
        sigaddset(&urgent, SIGURG);
        ::pthread_sigmask(SIG_BLOCK, &urgent, &previous);
        std::thread blocking([&] {
            listed = CutWriteOnStop().listed();
            written = callStopped(StopMoment::DURING,
                                  [] { return writeStandard(STDERR_FILENO, "x", 1); });
            error = errno;
            // The stop stands: a write with room goes.
            char bytes[4096];
            (void)!::read(pipe.ends[0], bytes, sizeof bytes);
            roomWent = writeStandard(STDERR_FILENO, "room", 4);
        });
        ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        blocking.join();
        ::dup2(saved, STDERR_FILENO);
        ::close(saved);
    }
    EXPECT_FALSE(listed);
    EXPECT_FALSE(written);
    EXPECT_EQ(error, ECANCELED);
    EXPECT_TRUE(roomWent);
}

// With every writer's place taken, standard output waits for room in
// poll(): a stop now still ends the wait, and a long write still arrives
// whole.
TEST_F(StopCutTest, AStandardWriteWithoutAPlaceWaitsTheStoppableWay) {
    const int saved = ::dup(STDERR_FILENO);
    ASSERT_GE(saved, 0);
    std::vector<std::unique_ptr<CutWriteOnStop>> held;
    for (int i = 0; i < kPlaces; ++i) {
        held.emplace_back(new CutWriteOnStop);
        ASSERT_TRUE(held.back()->listed()) << "place " << i;
    }
    EXPECT_FALSE(CutWriteOnStop().listed());
    {
        FullPipe pipe;
        ::dup2(pipe.ends[1], STDERR_FILENO);
        errno = 0;
        EXPECT_FALSE(
            callStopped(StopMoment::DURING, [] { return writeStandard(STDERR_FILENO, "x", 1); }));
        EXPECT_EQ(errno, ECANCELED);
        withdrawStop();
        ::dup2(saved, STDERR_FILENO);
    }
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ::dup2(ends[1], STDERR_FILENO);
    ::close(ends[1]);
    const std::string bytes(200000, 'w');
    std::string read;
    std::thread drain([&] {
        char buffer[65536];
        for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;)
            read.append(buffer, size_t(n));
    });
    EXPECT_TRUE(writeStandard(STDERR_FILENO, bytes.data(), bytes.size()));
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    drain.join();
    ::close(ends[0]);
    EXPECT_EQ(read.size(), bytes.size());
}

}  // namespace
