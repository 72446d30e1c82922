// The channel source of the spooler, driven by a scripted channel: caller
// blocks and the header before the channel's bytes, a queue far beyond
// maxdata that loses nothing, the end of input, and a read error.

#include <gtest/gtest.h>

#include <deque>
#include <string>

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

TEST(FromTransparentIOTest, NilChannelWithoutErrorAbortsAtStart) {
    FromTIOArgs args;
    SpoolerPtr spooler(new Spooler);
    spooler->from(new FromTransparentIO(args));
    spooler->to(new CollectSink);
    EXPECT_DEATH(spooler->begin(), "IO not yet set and no error");
}

}  // namespace
