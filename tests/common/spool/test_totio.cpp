// The channel sink against a channel that takes at most a given number of
// bytes per write: the blocks waiting in the sink go out together, the part
// a write did not take goes first next time, and nothing is lost or
// reordered.  The sink writes before the loop reports room, and after a
// short write only once it has.

#include <gtest/gtest.h>
#include <sys/uio.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/Dispatch/tio.h"
#include "common/spool/spooler.h"
#include "common/spool/spooltestutil.h"
#include "common/spool/totio.h"

namespace {

class LimitedWriterIO : public TransparentIO {
  public:
    explicit LimitedWriterIO(int limit) : limit_(limit) {}
    void registerOutput(TransparentIOUser* writer) override { writer_ = writer; }
    void registerInput(TransparentIOUser* reader) override { reader_ = reader; }
    int read(void*, int) override { return -1; }
    int write(const void* data, int length) override {
        const int n = std::min(length, limit_);
        received.append(static_cast<const char*>(data), size_t(n));
        writes.push_back(length);
        return n;
    }
    void egoist(bool) override {}
    bool doTheHack(Hack) override { return false; }
    bool fire() {
        if (!writer_) return false;
        writer_->outputReady(this);
        return true;
    }

    std::string received;
    std::vector<int> writes;  // the length offered to each write

  private:
    int limit_;
};

TEST(ToTransparentIOTest, WaitingBlocksGoOutTogetherInOrder) {
    struct Case {
        int limit;  // bytes one write takes
    };
    const std::string document = patternBytes(0, 25 * 4096 + 100);
    for (const Case& c : {Case{1 << 20}, Case{10000}, Case{1000}}) {
        SCOPED_TRACE(c.limit);
        SmartPtr<LimitedWriterIO> io(new LimitedWriterIO(c.limit));
        SpoolerPtr spooler(new Spooler);
        spooler->from(new MemorySource(document, -1));
        SmartPtr<ToTransparentIO> sink(new ToTransparentIO(nullptr, io.get(), -1));
        spooler->to(sink.get());
        spooler->begin();
        for (int events = 0; events < 10000 && !spooler->ended() && io->fire(); ++events) {
        }
        ASSERT_TRUE(spooler->ended());
        EXPECT_EQ(sink->state(), To::FINISHED);
        EXPECT_TRUE(io->received == document);
        // A full cache of ten 4 KiB blocks is one write, never more than the limit.
        const int largest = *std::max_element(io->writes.begin(), io->writes.end());
        EXPECT_EQ(largest, 10 * 4096);
        EXPECT_LE(largest, int(ToTransparentIO::GATHER_LIMIT));
        if (c.limit >= 10 * 4096) {
            EXPECT_EQ(io->writes.size(), 3u);
        }
        spooler->end();
    }
}

// A channel with a vector write that takes the next count of a script per
// write (cycling; 0 is "no room") and, after a write it did not take whole,
// has no room until the test reports some with fire().
class ScriptedRoomIO : public TransparentIO {
  public:
    explicit ScriptedRoomIO(std::vector<size_t> script) : script_(std::move(script)) {}
    void registerOutput(TransparentIOUser* writer) override { writer_ = writer; }
    void registerInput(TransparentIOUser* reader) override { reader_ = reader; }
    int read(void*, int) override { return -1; }
    int write(const void*, int) override {
        ADD_FAILURE() << "the sink wrote without a vector write";
        return -1;
    }
    int tryWritev(const iovec* buffers, int count) override {
        if (!room_) ++writesWithoutRoom;
        size_t offered = 0;
        for (int i = 0; i < count; ++i) offered += buffers[i].iov_len;
        offers.push_back(offered);
        size_t left = std::min(offered, script_[next_++ % script_.size()]);
        const size_t taken = left;
        for (int i = 0; i < count && left > 0; ++i) {
            const size_t n = std::min(left, buffers[i].iov_len);
            received.append(static_cast<const char*>(buffers[i].iov_base), n);
            left -= n;
        }
        if (taken < offered) room_ = false;
        return int(taken);
    }
    void egoist(bool) override {}
    bool doTheHack(Hack) override { return false; }
    // Room again, reported to a registered writer; false when none is.
    bool fire() {
        if (!writer_) return false;
        room_ = true;
        writer_->outputReady(this);
        return true;
    }

    std::string received;
    std::vector<size_t> offers;
    int writesWithoutRoom = 0;

  private:
    std::vector<size_t> script_;
    size_t next_ = 0;
    bool room_ = true;
};

TEST(ToTransparentIOTest, ShortGatheredWritesKeepTheRestInOrder) {
    struct Case {
        const char* name;
        std::vector<size_t> script;
    };
    const Case cases[] = {
        {"ends on block edges", {4096}},
        {"ends one past an edge", {4097}},
        {"ends one before an edge", {8191}},
        {"one byte per write", {1}},
        {"no room, then room for all", {0, 1 << 20}},
        {"no room between short writes", {10000, 0, 3, 0}},
        {"a whole write, then a short one", {1 << 20, 5000}},
    };
    const std::string document = stampedBytes(0, 2 * 10 * 4096 + 3 * 4096 + 77);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmartPtr<ScriptedRoomIO> io(new ScriptedRoomIO(c.script));
        SpoolerPtr spooler(new Spooler);
        spooler->from(new MemorySource(document, -1));
        SmartPtr<ToTransparentIO> sink(new ToTransparentIO(nullptr, io.get(), -1));
        spooler->to(sink.get());
        spooler->begin();
        for (size_t events = 0; events < 2 * document.size() && !spooler->ended(); ++events)
            ASSERT_TRUE(io->fire());
        ASSERT_TRUE(spooler->ended());
        EXPECT_TRUE(spooler->error().ok());
        EXPECT_EQ(sink->state(), To::FINISHED);
        EXPECT_EQ(io->received.size(), document.size());
        EXPECT_TRUE(io->received == document);
        EXPECT_EQ(io->writesWithoutRoom, 0);
        EXPECT_LE(*std::max_element(io->offers.begin(), io->offers.end()),
                  size_t(ToTransparentIO::GATHER_LIMIT));
        spooler->end();
    }
}

TEST(ToTransparentIOTest, WritesFirstButLetsTheLoopRunBetweenBursts) {
    // A channel that always has room: the sink writes at once, without
    // waiting to be told, but no more than one burst before the loop runs.
    const size_t size = 4 * size_t(ToTransparentIO::PASS_LIMIT) + 5;
    SmartPtr<ScriptedRoomIO> io(new ScriptedRoomIO({size_t(1) << 30}));
    SpoolerPtr spooler(new Spooler);
    spooler->from(new StampedSource(size));
    SmartPtr<ToTransparentIO> sink(new ToTransparentIO(nullptr, io.get(), -1));
    spooler->to(sink.get());
    spooler->begin();
    EXPECT_GE(io->received.size(), size_t(ToTransparentIO::PASS_LIMIT));
    EXPECT_LT(io->received.size(),
              size_t(ToTransparentIO::PASS_LIMIT + ToTransparentIO::GATHER_LIMIT));
    EXPECT_TRUE(sink->waitingForRoom());
    EXPECT_TRUE(sink->registered());
    int passes = 0;
    for (; passes < 100 && !spooler->ended(); ++passes) {
        const size_t before = io->received.size();
        ASSERT_TRUE(io->fire());
        EXPECT_LT(io->received.size() - before,
                  size_t(ToTransparentIO::PASS_LIMIT + ToTransparentIO::GATHER_LIMIT));
    }
    ASSERT_TRUE(spooler->ended());
    // Every burst but the last fills the pass: no select per write.
    EXPECT_LE(passes, int(size / ToTransparentIO::PASS_LIMIT));
    EXPECT_EQ(sink->state(), To::FINISHED);
    EXPECT_TRUE(io->received == stampedBytes(0, size));
    spooler->end();
}

}  // namespace
