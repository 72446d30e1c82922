// The spooler between one source and several socket sinks: flow control
// with a slow reader, a failing sink that does not stop the others but
// fails the transfer, and the source's block and header rules.  Sinks write
// as long as their socket takes everything: a full socket makes them wait
// for room, a slow reader keeps memory to the sink's queue, and a write
// error in the middle of that ends the transfer once.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/Dispatch/dispatcher.h"
#include "common/Dispatch/tsockio.h"
#include "common/spool/spooler.h"
#include "common/spool/spooltestutil.h"
#include "common/spool/totio.h"
#include "common/utils/data.h"
#include "common/utils/socket.h"

namespace {

// The far end of one sink: a thread that reads everything, optionally
// pausing between reads, or that closes its end at once.
class SinkPeer {
  public:
    enum Kind { FAST, SLOW, BROKEN };

    explicit SinkPeer(Kind kind) {
        int pair[2];
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        channel = new TransparentSocketIO(SmartPtr<Socket>(new Socket(pair[0])));
        fd_ = pair[1];
        if (kind == BROKEN) {
            close(fd_);
            fd_ = -1;
            return;
        }
        reader_ = std::thread([this, kind] {
            char buffer[8192];
            for (ssize_t n; (n = read(fd_, buffer, sizeof buffer)) > 0;) {
                received.append(buffer, size_t(n));
                // The pause only makes this reader slower than the others.
                if (kind == SLOW) usleep(200);
            }
        });
    }
    ~SinkPeer() {
        channel = nullptr;
        if (reader_.joinable()) reader_.join();
        if (fd_ >= 0) close(fd_);
    }
    // Closes this side's channel so the reader sees the end, then waits.
    std::string finish() {
        channel = nullptr;
        if (reader_.joinable()) reader_.join();
        return received;
    }

    TransparentIOPtr channel;
    std::string received;

  private:
    int fd_ = -1;
    std::thread reader_;
};

// The far end of one sink that reads nothing until opened; then it reads
// everything or, with a limit, that many bytes before it closes its end.
class GatedPeer {
  public:
    explicit GatedPeer(size_t closeAfter = SIZE_MAX) {
        int pair[2];
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        channel = new TransparentSocketIO(SmartPtr<Socket>(new Socket(pair[0])));
        sinkFd = pair[0];
        fd_ = pair[1];
        reader_ = std::thread([this, closeAfter] {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                opened_.wait(lock, [this] { return open_; });
            }
            char buffer[65536];
            while (received.size() < closeAfter) {
                const size_t want = std::min(sizeof buffer, closeAfter - received.size());
                const ssize_t n = read(fd_, buffer, want);
                if (n <= 0) break;
                received.append(buffer, size_t(n));
            }
            // A close, not a shutdown: it drops the unread bytes, so that a
            // sink waiting for room wakes up to a failing write.
            if (closeAfter != SIZE_MAX) {
                close(fd_);
                fd_ = -1;
            }
        });
    }
    ~GatedPeer() { finish(); }
    void open() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        opened_.notify_all();
    }
    // Closes this side's channel so the reader sees the end, then waits.
    std::string finish() {
        channel = nullptr;
        open();
        if (reader_.joinable()) reader_.join();
        // The reader thread has ended: fd_ is this thread's again.
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
        return received;
    }

    TransparentIOPtr channel;
    int sinkFd = -1;  // this side's socket, owned by the channel
    std::string received;

  private:
    int fd_ = -1;
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
    std::thread reader_;
};

bool socketHasRoom(int fd) {
    pollfd entry{fd, POLLOUT, 0};
    return poll(&entry, 1, 0) == 1 && (entry.revents & POLLOUT);
}

// The most data blocks alive at once while the spooler moves blocks.
class LiveBlocks : public SpoolObserver {
  public:
    void spooled(int) override { peak = std::max(peak, Data::count()); }
    int peak = 0;
};

class SpoolerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        signal(SIGPIPE, SIG_IGN);
        loop_ = new Dispatcher;
        Dispatcher::instance(loop_);
    }
    void TearDown() override {
        Dispatcher::instance(nullptr);
        delete loop_;
    }
    bool runUntil(const std::function<bool()>& done, long seconds = 60) {
        long sec = seconds, usec = 0;
        while (!done()) {
            if (sec == 0 && usec == 0) return false;
            loop_->dispatch(sec, usec);
        }
        return true;
    }
    Dispatcher* loop_ = nullptr;
};

struct Fanout {
    std::vector<SinkPeer::Kind> kinds;
    bool transferFails;
};

TEST_F(SpoolerTest, OneSourceToOneTwoAndFourSinks) {
    const Fanout cases[] = {
        {{SinkPeer::FAST}, false},
        {{SinkPeer::FAST, SinkPeer::SLOW}, false},
        {{SinkPeer::FAST, SinkPeer::BROKEN}, true},
        {{SinkPeer::SLOW, SinkPeer::FAST, SinkPeer::BROKEN, SinkPeer::FAST}, true},
    };
    const std::string document = patternBytes(0, 3 * 1024 * 1024 + 17);
    for (const Fanout& c : cases) {
        SCOPED_TRACE(c.kinds.size());
        std::vector<std::unique_ptr<SinkPeer>> peers;
        std::vector<SmartPtr<ToTransparentIO>> sinks;
        SpoolerPtr spooler(new Spooler);
        spooler->from(new MemorySource(document, -1));
        for (SinkPeer::Kind kind : c.kinds) {
            peers.emplace_back(new SinkPeer(kind));
            sinks.emplace_back(new ToTransparentIO(nullptr, peers.back()->channel, 30));
            spooler->to(sinks.back().get());
        }
        spooler->begin();
        ASSERT_TRUE(runUntil([&] { return spooler->ended(); }));
        EXPECT_EQ(spooler->error().ok(), !c.transferFails);
        EXPECT_EQ(spooler->sinkFailures(), c.transferFails ? 1 : 0);
        EXPECT_EQ(spooler->spooled(), long(document.size()));
        spooler->end();
        for (size_t i = 0; i < peers.size(); ++i) {
            if (c.kinds[i] == SinkPeer::BROKEN) {
                EXPECT_EQ(sinks[i]->state(), To::DCERROR);
                EXPECT_EQ(sinks[i]->error().dcCode(), DcErrorBase::DC_SOCKET_WRITE_ERROR);
                continue;
            }
            EXPECT_EQ(sinks[i]->state(), To::FINISHED);
            sinks[i] = nullptr;  // the sink's hold on the channel goes with it
            const std::string got = peers[i]->finish();
            EXPECT_EQ(got.size(), document.size());
            EXPECT_TRUE(got == document);
        }
    }
}

TEST_F(SpoolerTest, SourceBlocksAndHeaderRule) {
    struct Case {
        size_t size;
        long refno;
        int blocks;  // data blocks, without the header
    };
    const Case cases[] = {{1, -1, 1}, {4096, -1, 1}, {4097, -1, 2}, {8192, 7, 2}, {8193, 0, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        SpoolerPtr spooler(new Spooler);
        spooler->from(new MemorySource(patternBytes(0, c.size), c.refno));
        SmartPtr<CollectSink> sink(new CollectSink);
        spooler->to(sink.get());
        spooler->begin();
        ASSERT_TRUE(spooler->ended());
        const bool header = c.refno >= 0;
        EXPECT_EQ(sink->blocks, c.blocks + (header ? 1 : 0));
        std::string document = sink->bytes;
        if (header) {
            QDDcHeader parsed;
            const int used = parsed.add(document.data(), int(document.size()));
            ASSERT_TRUE(parsed.complete());
            EXPECT_EQ(parsed.refno(), c.refno);
            document = document.substr(size_t(used));
        }
        EXPECT_TRUE(document == patternBytes(0, c.size));
        spooler->end();
    }
}

TEST_F(SpoolerTest, SinkCacheLimitsAndMisuse) {
    SinkPeer peer(SinkPeer::BROKEN);
    EXPECT_DEATH(ToTransparentIO(nullptr, peer.channel, 1, 4096, 0), "zero cache size");
    EXPECT_DEATH(CollectSink().setSpooler(nullptr), "nil Spooler");
    Spooler idle;
    idle.end();  // before begin: nothing to stop
    EXPECT_DEATH(idle.begin(), "from_ not set");
}

TEST_F(SpoolerTest, FullSocketMakesTheSinkWaitForRoomThenResume) {
    const size_t size = 4 * 1024 * 1024 + 3;
    GatedPeer peer;
    SpoolerPtr spooler(new Spooler);
    SmartPtr<StampedSource> source(new StampedSource(size));
    spooler->from(source.get());
    SmartPtr<ToTransparentIO> sink(new ToTransparentIO(nullptr, peer.channel, 30));
    spooler->to(sink.get());
    spooler->begin();
    // Nobody reads: the sink writes until the socket takes no more.
    ASSERT_TRUE(runUntil([&] { return sink->waitingForRoom() && !socketHasRoom(peer.sinkFd); }));
    EXPECT_FALSE(spooler->ended());
    EXPECT_TRUE(sink->registered());
    EXPECT_LT(source->produced(), size);
    peer.open();
    ASSERT_TRUE(runUntil([&] { return spooler->ended(); }));
    EXPECT_TRUE(spooler->error().ok());
    EXPECT_EQ(sink->state(), To::FINISHED);
    spooler->end();
    sink = nullptr;
    const std::string got = peer.finish();
    EXPECT_EQ(got.size(), size);
    EXPECT_TRUE(got == stampedBytes(0, size));
}

TEST_F(SpoolerTest, SlowReaderGetsEveryByteWhileMemoryStaysAtTheQueue) {
    const size_t size = 4 * 1024 * 1024 + 1;
    SinkPeer peer(SinkPeer::SLOW);
    SpoolerPtr spooler(new Spooler);
    spooler->from(new StampedSource(size));
    SmartPtr<ToTransparentIO> sink(new ToTransparentIO(nullptr, peer.channel, 30));
    spooler->to(sink.get());
    LiveBlocks live;
    spooler->observer(&live);
    const int before = Data::count();
    spooler->begin();
    ASSERT_TRUE(runUntil([&] { return spooler->ended(); }));
    EXPECT_TRUE(spooler->error().ok());
    EXPECT_EQ(spooler->spooled(), long(size));
    // The sink's queue, the block on its way and a copied rest: never the
    // megabytes the reader lags behind.
    EXPECT_LE(live.peak - before, To::DEFAULT_MAXCACHE + 3);
    spooler->end();
    sink = nullptr;
    const std::string got = peer.finish();
    EXPECT_EQ(got.size(), size);
    EXPECT_TRUE(got == stampedBytes(0, size));
}

TEST_F(SpoolerTest, WriteErrorWhilePumpingIsReportedOnceAndEndsTheTransfer) {
    struct Case {
        const char* name;
        bool withHealthySink;
    };
    const size_t cut = 300 * 1024 + 5;
    for (const Case& c : {Case{"one sink", false}, Case{"beside a healthy sink", true}}) {
        SCOPED_TRACE(c.name);
        // Large enough that only an ended transfer stops the source early.
        const size_t size = c.withHealthySink ? 8u * 1024 * 1024 : 512u * 1024 * 1024;
        GatedPeer failing(cut);
        failing.open();
        std::unique_ptr<GatedPeer> healthy;
        SpoolerPtr spooler(new Spooler);
        SmartPtr<StampedSource> source(new StampedSource(size));
        spooler->from(source.get());
        SmartPtr<ToTransparentIO> broken(new ToTransparentIO(nullptr, failing.channel, 30));
        spooler->to(broken.get());
        SmartPtr<ToTransparentIO> sink;
        if (c.withHealthySink) {
            healthy.reset(new GatedPeer);
            healthy->open();
            sink = new ToTransparentIO(nullptr, healthy->channel, 30);
            spooler->to(sink.get());
        }
        spooler->begin();
        ASSERT_TRUE(runUntil([&] { return spooler->ended(); }));
        EXPECT_EQ(spooler->error().dcCode(), DcErrorBase::DC_SOCKET_WRITE_ERROR);
        EXPECT_EQ(spooler->sinkFailures(), 1);
        EXPECT_EQ(broken->state(), To::DCERROR);
        EXPECT_FALSE(broken->registered());
        EXPECT_FALSE(source->running());
        spooler->end();
        broken = nullptr;
        EXPECT_TRUE(failing.finish() == stampedBytes(0, cut));
        if (!c.withHealthySink) {
            EXPECT_LT(source->produced(), size);
            continue;
        }
        EXPECT_EQ(sink->state(), To::FINISHED);
        sink = nullptr;
        const std::string got = healthy->finish();
        EXPECT_EQ(got.size(), size);
        EXPECT_TRUE(got == stampedBytes(0, size));
    }
}

TEST_F(SpoolerTest, SilentSinkFailsAfterItsTimeout) {
    // A reader that never reads: the socket buffer fills and stays full.
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    TransparentIOPtr channel(new TransparentSocketIO(SmartPtr<Socket>(new Socket(pair[0]))));
    SpoolerPtr spooler(new Spooler);
    spooler->from(new MemorySource(patternBytes(0, 8 * 1024 * 1024), -1));
    SmartPtr<ToTransparentIO> sink(new ToTransparentIO(nullptr, channel, 1));
    spooler->to(sink.get());
    spooler->begin();
    ASSERT_TRUE(runUntil([&] { return spooler->ended(); }, 20));
    EXPECT_EQ(sink->error().dcCode(), DcErrorBase::DC_JOB_TIMED_OUT);
    EXPECT_TRUE(spooler->error().failed());
    spooler->end();
    close(pair[1]);
}

}  // namespace
