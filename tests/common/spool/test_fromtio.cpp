// The channel source of the spooler, driven by a scripted channel: caller
// blocks and the header before the channel's bytes, a queue far beyond
// maxdata that loses nothing, the end of input, a read error, and vector
// reads that fill several blocks per input event.

#include <gtest/gtest.h>
#include <sys/uio.h>

#include <deque>
#include <string>
#include <vector>

#include "common/Dispatch/tio.h"
#include "common/spool/fromtio.h"
#include "common/spool/spooler.h"
#include "common/spool/spooltestutil.h"

namespace {

// A channel whose reads return scripted chunks, then the end of input (0)
// or, when told, an error (-1).  The test reports input by fire().
class ScriptedIO : public TransparentIO {
  public:
    void registerOutput(TransparentIOUser* writer) override { writer_ = writer; }
    void registerInput(TransparentIOUser* reader) override { reader_ = reader; }
    int read(void* buffer, int size) override {
        ++reads;
        if (chunks.empty()) return failAtEnd ? -1 : 0;
        std::string& next = chunks.front();
        const int n = std::min(size, int(next.size()));
        next.copy(static_cast<char*>(buffer), size_t(n));
        next.erase(0, size_t(n));
        if (next.empty()) chunks.pop_front();
        return n;
    }
    int write(const void*, int) override { return -1; }
    void egoist(bool) override {}
    bool doTheHack(Hack) override { return false; }
    // One input event, when a reader is registered; false otherwise.
    bool fire() {
        if (!reader_) return false;
        reader_->inputReady(this);
        return true;
    }

    std::deque<std::string> chunks;
    bool failAtEnd = false;
    int reads = 0;
};

// A sink that takes nothing while it is closed, so blocks pile up in the
// source; spool() after opening lets them through.
class GateSink : public CollectSink {
  public:
    int test() override { return open ? state() : int(WAIT); }
    bool open = false;
};

SpoolDataPtr block(const std::string& bytes) {
    char* copy = new char[bytes.size()];
    bytes.copy(copy, bytes.size());
    return SpoolDataPtr(new Data(copy, int(bytes.size())), 0);
}

// Fires input events until the source has read everything or stopped.
void drain(ScriptedIO& io, const Spooler& spooler) {
    for (int events = 0; events < 10000 && !spooler.ended() && io.fire(); ++events) {
    }
}

std::string withoutHeader(const std::string& stream, QDDcHeader& header) {
    const int used = header.add(stream.data(), int(stream.size()));
    EXPECT_TRUE(header.complete());
    return stream.substr(size_t(used));
}

TEST(FromTransparentIOTest, CallerBlocksComeAfterTheHeaderAndBeforeTheChannel) {
    struct Case {
        bool completeHeader;
        long expectedSize;  // what the header announces (-1: nothing)
    };
    for (const Case& c : {Case{false, -1}, Case{true, 99}}) {
        SCOPED_TRACE(c.completeHeader);
        SmartPtr<ScriptedIO> io(new ScriptedIO);
        io->chunks = {"channel-1", "channel-2"};
        FromTIOArgs args;
        args.io = io.get();
        args.refno = 4;
        if (c.completeHeader) {
            args.header = QDDcHeader(0);
            args.header.size(99).refno(1234);
        }
        args.userdata = {block("caller-1"), block("caller-2")};
        SpoolerPtr spooler(new Spooler);
        spooler->from(new FromTransparentIO(args));
        SmartPtr<CollectSink> sink(new CollectSink);
        spooler->to(sink.get());
        spooler->begin();
        // The caller blocks went out at start, before any channel input.
        EXPECT_EQ(io->reads, 0);
        EXPECT_EQ(sink->blocks, 3);
        drain(*io, *spooler);
        ASSERT_TRUE(spooler->ended());
        EXPECT_TRUE(spooler->error().ok());
        QDDcHeader header;
        EXPECT_EQ(withoutHeader(sink->bytes, header), "caller-1caller-2channel-1channel-2");
        // Only the number is replaced in a header given complete.
        EXPECT_EQ(header.refno(), 4);
        if (c.expectedSize > 0)
            EXPECT_EQ(header.size(), c.expectedSize);
        else
            EXPECT_LE(header.size(), 0);
        spooler->end();
    }
}

TEST(FromTransparentIOTest, QueueBeyondMaxdataLosesNothing) {
    SmartPtr<ScriptedIO> io(new ScriptedIO);
    const std::string channel = patternBytes(100000, 10000);
    io->chunks = {channel};
    FromTIOArgs args;
    args.io = io.get();
    args.maxdata = 2;
    std::string callerBytes;
    for (int i = 0; i < 25; ++i) {
        const std::string bytes = patternBytes(size_t(i) * 4096, 4096);
        args.userdata.push_back(block(bytes));
        callerBytes += bytes;
    }
    SmartPtr<FromTransparentIO> source(new FromTransparentIO(args));
    SpoolerPtr spooler(new Spooler);
    spooler->from(source.get());
    SmartPtr<GateSink> sink(new GateSink);
    spooler->to(sink.get());
    spooler->begin();
    // The closed sink paused the source with every caller block queued.
    EXPECT_EQ(source->queued(), 25);
    EXPECT_TRUE(source->suspended());
    EXPECT_FALSE(io->fire());
    sink->open = true;
    spooler->spool();
    EXPECT_EQ(source->queued(), 0);
    EXPECT_EQ(sink->blocks, 25);
    drain(*io, *spooler);
    ASSERT_TRUE(spooler->ended());
    EXPECT_TRUE(spooler->error().ok());
    EXPECT_TRUE(sink->bytes == callerBytes + channel);
    // The channel was read in blocks of at most blocksize bytes, then once
    // more for the end.
    EXPECT_EQ(io->reads, 3 + 1);
    spooler->end();
}

TEST(FromTransparentIOTest, EndOfInputAndReadErrorAfterData) {
    struct Case {
        bool failAtEnd;
        int spoolerCode;
    };
    for (const Case& c :
         {Case{false, DcErrorBase::DC_NO_ERROR}, Case{true, DcErrorBase::DC_SOCKET_READ_ERROR}}) {
        SCOPED_TRACE(c.failAtEnd);
        SmartPtr<ScriptedIO> io(new ScriptedIO);
        io->chunks = {patternBytes(0, 4097)};
        io->failAtEnd = c.failAtEnd;
        FromTIOArgs args;
        args.io = io.get();
        SmartPtr<FromTransparentIO> source(new FromTransparentIO(args));
        SpoolerPtr spooler(new Spooler);
        spooler->from(source.get());
        SmartPtr<CollectSink> sink(new CollectSink);
        spooler->to(sink.get());
        spooler->begin();
        drain(*io, *spooler);
        ASSERT_TRUE(spooler->ended());
        // What was read before the failure reached the sink, in blocks of
        // 4096 and 1 bytes.
        EXPECT_TRUE(sink->bytes == patternBytes(0, 4097));
        EXPECT_EQ(sink->blocks, 2);
        EXPECT_EQ(spooler->error().dcCode(), c.spoolerCode);
        EXPECT_EQ(source->state(), c.failAtEnd ? From::ERROR : From::FINISHED);
        EXPECT_EQ(source->error().dcCode(), c.spoolerCode);
        // Nothing is registered once the source stopped.
        EXPECT_EQ(io->reader(), nullptr);
        // A finished sink ended the transfer; a failed source stopped it.
        EXPECT_EQ(sink->state(), c.failAtEnd ? To::OK : To::FINISHED);
        spooler->end();
    }
}

TEST(FromTransparentIOTest, LastBlockTravelsWithTheEndThenNothing) {
    // A whole document queued at start: the closed sink keeps it there.
    SmartPtr<MemorySource> source(new MemorySource("xy", -1));
    SpoolerPtr spooler(new Spooler);
    spooler->from(source.get());
    SmartPtr<GateSink> sink(new GateSink);
    spooler->to(sink.get());
    spooler->begin();
    ASSERT_EQ(source->queued(), 1);
    SpoolDataPtr dp;
    EXPECT_EQ(source->get(dp), From::FINISHED);
    ASSERT_TRUE(dp.ok());
    EXPECT_EQ(std::string(dp.data->bytes(), size_t(dp.length())), "xy");
    EXPECT_EQ(source->get(dp), From::FINISHED);
    EXPECT_FALSE(dp.ok());
    EXPECT_EQ(dp.flags, 0);
    spooler->end();
}

// A channel with a vector read: each call takes from one scripted chunk
// (what one system call finds queued) and fills the buffers in turn, so a
// chunk that ends inside the buffers is a short read.
class VectorIO : public ScriptedIO {
  public:
    int readv(const iovec* buffers, int count) override {
        buffersAsked.push_back(count);
        if (chunks.empty()) return failAtEnd ? -1 : 0;
        std::string& next = chunks.front();
        size_t taken = 0;
        for (int i = 0; i < count && taken < next.size(); ++i) {
            const size_t n = std::min(buffers[i].iov_len, next.size() - taken);
            next.copy(static_cast<char*>(buffers[i].iov_base), n, taken);
            taken += n;
        }
        next.erase(0, taken);
        if (next.empty()) chunks.pop_front();
        return int(taken);
    }

    std::vector<int> buffersAsked;
};

// Records the length of every block, in order.
class BlockSizeSink : public CollectSink {
  public:
    int put(const SpoolDataPtr& dp, bool finished) override {
        if (dp.ok()) sizes.push_back(dp.length());
        return CollectSink::put(dp, finished);
    }
    std::vector<int> sizes;
};

std::vector<int> repeated(int count, int size, std::vector<int> tail = {}) {
    std::vector<int> sizes(size_t(count), size);
    sizes.insert(sizes.end(), tail.begin(), tail.end());
    return sizes;
}

TEST(FromTransparentIOTest, OneVectorReadFillsSeveralBlocks) {
    struct Case {
        const char* what;
        std::vector<size_t> chunks;
        int blocksize;
        int maxdata;
        std::vector<int> blockSizes;
        std::vector<int> buffersAsked;  // per read, the last one finds the end
    };
    const int k = 4096;
    const std::vector<Case> cases = {
        {"three blocks and a piece", {3 * k + 100}, k, 20, repeated(3, k, {100}), {16, 16}},
        {"short read in the middle", {k + 10, 2 * k}, k, 20, {k, 10, k, k}, {16, 16, 16}},
        {"maxdata reached exactly", {3 * k}, k, 3, repeated(3, k), {3, 3}},
        {"maxdata reached mid-read", {3 * k + 1}, k, 3, repeated(3, k, {1}), {3, 3, 3}},
        {"64 KiB exactly", {16 * k}, k, 20, repeated(16, k), {16, 16}},
        {"64 KiB and one byte", {16 * k + 1}, k, 20, repeated(16, k, {1}), {16, 16, 16}},
        {"small blocks, at most 64",
         {3 * 1000 + 999},
         1000,
         100,
         {1000, 1000, 1000, 999},
         {64, 64}},
        {"block over 64 KiB", {70001}, 70000, 20, {70000, 1}, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SmartPtr<VectorIO> io(new VectorIO);
        std::string expected;
        for (size_t size : c.chunks) {
            io->chunks.push_back(patternBytes(expected.size(), size));
            expected += io->chunks.back();
        }
        FromTIOArgs args;
        args.io = io.get();
        args.blocksize = c.blocksize;
        args.maxdata = c.maxdata;
        SmartPtr<FromTransparentIO> source(new FromTransparentIO(args));
        SpoolerPtr spooler(new Spooler);
        spooler->from(source.get());
        SmartPtr<BlockSizeSink> sink(new BlockSizeSink);
        spooler->to(sink.get());
        spooler->begin();
        drain(*io, *spooler);
        ASSERT_TRUE(spooler->ended());
        EXPECT_TRUE(spooler->error().ok());
        EXPECT_TRUE(sink->bytes == expected);
        EXPECT_EQ(sink->sizes, c.blockSizes);
        EXPECT_EQ(io->buffersAsked, c.buffersAsked);
        EXPECT_EQ(io->reads, 0);
        spooler->end();
    }
}

TEST(FromTransparentIOTest, EndOrErrorRightAfterAMultiBlockRead) {
    for (const bool failAtEnd : {false, true}) {
        SCOPED_TRACE(failAtEnd);
        SmartPtr<VectorIO> io(new VectorIO);
        io->chunks = {patternBytes(0, 3 * 4096)};
        io->failAtEnd = failAtEnd;
        FromTIOArgs args;
        args.io = io.get();
        SmartPtr<FromTransparentIO> source(new FromTransparentIO(args));
        SpoolerPtr spooler(new Spooler);
        spooler->from(source.get());
        SmartPtr<BlockSizeSink> sink(new BlockSizeSink);
        spooler->to(sink.get());
        spooler->begin();
        ASSERT_TRUE(io->fire());
        // The first event delivered all three blocks at once.
        EXPECT_EQ(sink->sizes, repeated(3, 4096));
        EXPECT_FALSE(spooler->ended());
        ASSERT_TRUE(io->fire());
        ASSERT_TRUE(spooler->ended());
        EXPECT_TRUE(sink->bytes == patternBytes(0, 3 * 4096));
        EXPECT_EQ(sink->blocks, 3);
        const int code = failAtEnd ? DcErrorBase::DC_SOCKET_READ_ERROR : DcErrorBase::DC_NO_ERROR;
        EXPECT_EQ(spooler->error().dcCode(), code);
        EXPECT_EQ(source->state(), failAtEnd ? From::ERROR : From::FINISHED);
        EXPECT_EQ(sink->state(), failAtEnd ? To::OK : To::FINISHED);
        EXPECT_EQ(io->reader(), nullptr);
        EXPECT_EQ(io->buffersAsked, std::vector<int>({16, 16}));
        spooler->end();
    }
}

TEST(FromTransparentIOTest, NilChannelWithoutErrorAbortsAtStart) {
    FromTIOArgs args;
    SpoolerPtr spooler(new Spooler);
    spooler->from(new FromTransparentIO(args));
    spooler->to(new CollectSink);
    EXPECT_DEATH(spooler->begin(), "IO not yet set and no error");
}

// Keeps every block it is given.
class KeepingSink : public CollectSink {
  public:
    int put(const SpoolDataPtr& dp, bool finished) override {
        if (dp.ok()) kept.push_back(dp.data);
        return CollectSink::put(dp, finished);
    }
    std::vector<DataPtr> kept;
};

// The blocks of one read are cut from one buffer, which lives as long as any
// of them, also after the source has gone; a short read makes a block of
// its own.
TEST(FromTransparentIOTest, BlocksOfOneReadShareItsBufferAndOutliveTheSource) {
    const int k = 4096;
    SmartPtr<VectorIO> io(new VectorIO);
    std::string expected;
    for (size_t size : {size_t(3 * k + 100), size_t(10), size_t(2 * k)}) {
        io->chunks.push_back(patternBytes(expected.size(), size));
        expected += io->chunks.back();
    }
    SmartPtr<KeepingSink> sink(new KeepingSink);
    {
        FromTIOArgs args;
        args.io = io.get();
        SmartPtr<FromTransparentIO> source(new FromTransparentIO(args));
        SpoolerPtr spooler(new Spooler);
        spooler->from(source.get());
        spooler->to(sink.get());
        spooler->begin();
        drain(*io, *spooler);
        ASSERT_TRUE(spooler->ended());
        spooler->end();
    }
    ASSERT_EQ(sink->lengths, (std::vector<int>{k, k, k, 100, 10, k, k}));
    std::string kept;
    for (const DataPtr& block : sink->kept) kept.append(block->bytes(), size_t(block->length()));
    EXPECT_TRUE(kept == expected);
    for (size_t i : {0, 1, 2, 5}) EXPECT_EQ(sink->kept[i + 1]->bytes(), sink->kept[i]->bytes() + k);
}

// Where every block it is given lies, without keeping any.
class AddressSink : public CollectSink {
  public:
    int put(const SpoolDataPtr& dp, bool finished) override {
        if (dp.ok()) addresses.push_back(dp.data->bytes());
        return CollectSink::put(dp, finished);
    }
    std::vector<const char*> addresses;
};

// Blocks that have all gone leave their buffer to the next read, so a steady
// transfer allocates nothing per read.
TEST(FromTransparentIOTest, ReadsReuseTheBufferOnceItsBlocksHaveGone) {
    const int k = 4096;
    SmartPtr<VectorIO> io(new VectorIO);
    std::string expected;
    for (size_t size : {size_t(2 * k + 1), size_t(10), size_t(3 * k), size_t(16 * k)}) {
        io->chunks.push_back(patternBytes(expected.size(), size));
        expected += io->chunks.back();
    }
    FromTIOArgs args;
    args.io = io.get();
    SmartPtr<FromTransparentIO> source(new FromTransparentIO(args));
    SpoolerPtr spooler(new Spooler);
    spooler->from(source.get());
    SmartPtr<AddressSink> sink(new AddressSink);
    spooler->to(sink.get());
    spooler->begin();
    drain(*io, *spooler);
    ASSERT_TRUE(spooler->ended());
    EXPECT_TRUE(sink->bytes == expected);
    std::vector<int> lengths = {k, k, 1, 10};
    lengths.insert(lengths.end(), 3 + 16, k);
    ASSERT_EQ(sink->lengths, lengths);
    const std::vector<const char*>& at = sink->addresses;
    // The reads of 3 and 16 blocks went where the first one went.
    EXPECT_EQ(at[4], at[0]);
    EXPECT_EQ(at[7], at[0]);
    EXPECT_EQ(at[22], at[0] + 15 * k);
    spooler->end();
}

}  // namespace
