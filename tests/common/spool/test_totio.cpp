// The channel sink against a channel that takes at most a given number of
// bytes per write: the blocks waiting in the sink go out together, the part
// a write did not take goes first next time, and nothing is lost or
// reordered.

#include <gtest/gtest.h>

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
        if (c.limit >= 10 * 4096) EXPECT_EQ(io->writes.size(), 3u);
        spooler->end();
    }
}

}  // namespace
