// Pull-driven spool sources: blocks are read only when the spooler asks,
// the header goes first, the end and read errors reach the spooler.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "common/ordale/dcheader.h"
#include "common/spool/spooler.h"
#include "common/spool/spooltestutil.h"
#include "common/utils/buffer.h"
#include "tools/qdwebload/fromelsewhere.h"

namespace {

std::string headerBytes(long size, long refno) {
    QDDcHeader header(0);
    header.size(size);
    header.refno(refno);
    OBuffer out(64);
    header.write(out);
    return std::string(out.data(), size_t(out.length()));
}

// Packs the bytes into a user block marked HEADER, which the source sends ahead of its data. The
// content is not checked here, and one test passes plain text.
FromArgs headerArgs(const std::string& header) {
    FromArgs args;
    args.userdata.push_back(
        SpoolDataPtr(Data::copyOf(header.data(), int(header.size())), SpoolDataPtr::HEADER));
    return args;
}

// A sink that takes `room` blocks and then waits until it is given more.
class GatedSink : public CollectSink {
  public:
    // Each put() uses up one unit of room, and test() answers WAIT once none is left.
    explicit GatedSink(int room) : room_(room) {}
    int put(const SpoolDataPtr& dp, bool finished) override {
        --room_;
        return CollectSink::put(dp, finished);
    }
    // WAIT replaces only an OK state; a sink in any other state reports that state even when it
    // has no room.
    int test() override { return state() == OK && room_ <= 0 ? int(WAIT) : state(); }
    // Only raises the count. A transfer that has stopped goes on when the test calls spool()
    // again.
    void open(int more) { room_ += more; }

  private:
    int room_;
};

// A byte-range stream whose source fails after `good` bytes.
class FailingStream : public DcIStream {
  public:
    explicit FailingStream(int good) : good_(good) {}
    // Hands out exactly the good bytes and fails on the read after them. With 5000 and reads of
    // 4096 the results are 4096, 904 and then -1.
    int read(char* buffer, int len) override {
        if (good_ == 0) return -1;
        const int n = len < good_ ? len : good_;
        std::fill(buffer, buffer + n, 'x');
        good_ -= n;
        return n;
    }

  private:
    int good_;
};

// Data goes out in blocks of up to 4096 bytes, so 5000 bytes make 4096 and 904. A size of exactly
// 4096 adds no empty block at the end, and an empty source sends the header alone.
TEST(FromDcStreamTest, FileBlocksFollowTheHeaderAndTheEndFinishes) {
    struct Case {
        size_t size;
        std::vector<int> blocks;  // header first
    };
    // The same header, with size 0, serves every case: the source passes it on unchanged and does
    // not fill in the real length.
    const std::string header = headerBytes(0, 2);
    const int h = int(header.size());
    const Case cases[] = {
        {0, {h}}, {1, {h, 1}}, {4096, {h, 4096}}, {4097, {h, 4096, 1}}, {5000, {h, 4096, 904}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const std::string content = stampedBytes(0, c.size);
        SpoolerPtr spooler(new Spooler);
        SmartPtr<FromDcStream> source(new FromDcStream(
            headerArgs(header), new IRStringStream(RString(content.data(), int(content.size())))));
        spooler->from(source.get());
        SmartPtr<CollectSink> sink(new CollectSink);
        spooler->to(sink.get());
        spooler->begin();
        // No further call to spool() is needed: with a sink that does not wait, begin() carries
        // the transfer to its end.
        EXPECT_TRUE(spooler->ended());
        EXPECT_TRUE(spooler->error().ok());
        EXPECT_EQ(source->state(), From::FINISHED);
        EXPECT_EQ(sink->lengths, c.blocks);
        EXPECT_TRUE(sink->bytes == header + content);
        spooler->end();
    }
}

TEST(FromDcStreamTest, ReadsOnlyAsTheSinkTakesBlocks) {
    const std::string content = stampedBytes(0, 40000);
    // The test keeps its own reference so that it can read the position while the source is using
    // the stream.
    SmartPtr<IRStringStream> stream(
        new IRStringStream(RString(content.data(), int(content.size()))));
    SpoolerPtr spooler(new Spooler);
    spooler->from(new FromDcStream(FromArgs(), stream.get()));
    SmartPtr<GatedSink> sink(new GatedSink(2));
    spooler->to(sink.get());
    spooler->begin();
    // Two blocks went out, a third was read ahead at most.
    EXPECT_LE(stream->position(), 3 * 4096);
    EXPECT_GE(stream->position(), 2 * 4096);
    EXPECT_FALSE(spooler->ended());
    // 40000 bytes make ten blocks, nine full ones and one of 3136. Two are gone, so room for 100
    // more lets the remaining eight pass without another wait.
    sink->open(100);
    spooler->spool();
    EXPECT_TRUE(spooler->ended());
    EXPECT_TRUE(sink->bytes == content);
    spooler->end();
}

// Covers a failure on the very first read and one after data has gone out. An ended transfer is
// not necessarily a successful one, so the error has to be looked at as well.
TEST(FromDcStreamTest, AReadErrorFailsTheTransferWithCannotReadFile) {
    for (int good : {0, 5000}) {
        SCOPED_TRACE(good);
        SpoolerPtr spooler(new Spooler);
        spooler->from(new FromDcStream(FromArgs(), new FailingStream(good)));
        SmartPtr<CollectSink> sink(new CollectSink);
        spooler->to(sink.get());
        spooler->begin();
        EXPECT_TRUE(spooler->ended());
        EXPECT_EQ(spooler->error().dcCode(), DcErrorBase::DC_CANNOT_READ_FILE);
        // The bytes read before the failure still reach the sink; they are not held back or taken
        // away.
        EXPECT_EQ(sink->bytes.size(), size_t(good));
        spooler->end();
    }
}

TEST(FromIStreamTest, StreamContentFollowsItsOwnHeader) {
    const std::string content = stampedBytes(0, 5000);
    SpoolerPtr spooler(new Spooler);
    spooler->from(new FromIStream(spooler.get(), new std::istringstream(content), 2, 4096, 20));
    SmartPtr<CollectSink> sink(new CollectSink);
    spooler->to(sink.get());
    spooler->begin();
    EXPECT_TRUE(spooler->ended());
    QDDcHeader header;
    // add() returns how many bytes the header took up, which is where the content starts.
    const int used = header.add(sink->bytes.data(), int(sink->bytes.size()));
    ASSERT_TRUE(header.complete());
    EXPECT_EQ(header.refno(), 2);
    // The header carries -1 as its size, not the 5000 bytes that follow, so a receiver cannot
    // learn the length from it.
    EXPECT_EQ(header.size(), -1);
    EXPECT_TRUE(sink->bytes.substr(size_t(used)) == content);
    // The header travels as a block of its own; the content is then cut at 4096 bytes, counted
    // without the header.
    EXPECT_EQ(sink->lengths, (std::vector<int>{used, 4096, 904}));
    spooler->end();
}

TEST(FromIStreamTest, AnEmptyStreamSendsOnlyUserBlocks) {
    // Without user blocks nothing at all goes out, not even the header: the
    // source's own header travels only ahead of data.
    for (bool withUserBlock : {false, true}) {
        SCOPED_TRACE(withUserBlock);
        FromArgs args = withUserBlock ? headerArgs("user") : FromArgs();
        // This constructor has no argument for the reference number, so it goes in through the
        // arguments and is read back from the header below.
        args.refno = 2;
        SpoolerPtr spooler(new Spooler);
        spooler->from(new FromIStream(args, new std::istringstream(""), true));
        SmartPtr<CollectSink> sink(new CollectSink);
        spooler->to(sink.get());
        spooler->begin();
        EXPECT_TRUE(spooler->ended());
        // An empty stream ends the transfer normally in both cases, even when nothing was sent.
        EXPECT_TRUE(spooler->error().ok());
        if (withUserBlock) {
            QDDcHeader header;
            const int used = header.add(sink->bytes.data(), int(sink->bytes.size()));
            ASSERT_TRUE(header.complete());
            EXPECT_EQ(header.refno(), 2);
            // The source's own header comes first and the user block after it, although that block
            // is itself marked HEADER.
            EXPECT_EQ(sink->bytes.substr(size_t(used)), "user");
        } else {
            EXPECT_EQ(sink->bytes, "");
        }
        spooler->end();
    }
}

}  // namespace
