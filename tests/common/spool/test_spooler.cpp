// The spooler between one source and several socket sinks: flow control
// with a slow reader, a failing sink that does not stop the others but
// fails the transfer, and the source's block and header rules.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/Dispatch/dispatcher.h"
#include "common/Dispatch/tsockio.h"
#include "common/spool/spooler.h"
#include "common/spool/spooltestutil.h"
#include "common/spool/totio.h"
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
