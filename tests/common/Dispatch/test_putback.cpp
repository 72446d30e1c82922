/*
 * Checks that bytes given back by a reader are delivered again, ahead of newer input: first in the
 * plain list, then in a wrapper around a channel, then in an area that calls its user back. The
 * channel is a string that the test fills through arrive(), which calls the registered reader
 * directly. Bytes given back to the wrapper or the area are instead delivered from passes of the
 * event loop, so a test has to run the loop before it looks for them.
 */
#include <string>

#include "common/Dispatch/putback.h"
#include "common/Dispatch/tiobr.h"
#include "loopfixture.h"

namespace {

// A channel whose input is a string; input arrives when the test says so.
struct FakeChannel : TransparentIO {
    std::string input;
    int registrations = 0;
    void registerOutput(TransparentIOUser* writer) override { writer_ = writer; }
    void registerInput(TransparentIOUser* reader) override {
        // Unregistering is not counted, so a count of 0 means that no reader was ever attached to
        // this channel.
        if (reader) ++registrations;
        reader_ = reader;
    }
    int read(void* buffer, int size) override {
        int count = std::min(size, int(input.size()));
        input.copy(static_cast<char*>(buffer), size_t(count));
        input.erase(0, size_t(count));
        return count;
    }
    int write(const void*, int length) override { return length; }
    void egoist(bool) override {}
    bool doTheHack(Hack) override { return true; }
    void arrive(const std::string& bytes) {
        input += bytes;
        // The reader is called once for each arrival, even if it leaves bytes behind. Those stay
        // in input until the next call, so arrive("") can offer them again.
        if (reader_) reader_->inputReady(this);
    }
};

// Reads everything it is offered, a few bytes at a time.
struct Collector : TransparentIOUser {
    std::string got;
    int chunk = 64;
    int calls = 0;
    void inputReady(TransparentIO* io) override {
        ++calls;
        char buffer[64];
        // One read per call, bounded by both chunk and the local buffer; the rest needs another
        // call.
        int n = io->read(buffer, std::min(chunk, int(sizeof buffer)));
        if (n > 0) got.append(buffer, size_t(n));
    }
    void outputReady(TransparentIO*) override {}
};

TEST(PutbackList, LastGivenBackComesFirst) {
    struct Case {
        std::vector<std::string> putBacks;
        int readSize;
        std::string expected;
        int blocksLeft;
    };
    // A read crosses from one block into the next: three bytes from "xy" over "abc" use up "xy"
    // and take 'a', leaving one block with "bc". A read of size 0 takes nothing and keeps the
    // block.
    const Case cases[] = {
        {{"abc", "xy"}, 10, "xyabc", 0},
        {{"abcde"}, 2, "ab", 1},
        {{"abc", "xy"}, 3, "xya", 1},
        {{"abc"}, 0, "", 1},
    };
    for (const auto& c : cases) {
        PutbackList list;
        for (auto& bytes : c.putBacks) list.putBack(bytes.data(), int(bytes.size()));
        char buffer[16];
        int n = list.read(buffer, c.readSize);
        EXPECT_EQ(std::string(buffer, size_t(n)), c.expected);
        EXPECT_EQ(list.blocks(), c.blocksLeft);
    }
    PutbackList list;
    list.putBack("abcde", 5);
    char buffer[8];
    list.read(buffer, 2);
    // A block read in part goes on where it stopped, and a read larger than what is left returns
    // just the rest.
    EXPECT_EQ(list.read(buffer, 8), 3);
    EXPECT_EQ(std::string(buffer, 3), "cde");
}

// Bytes given back between reads come before what is left of earlier
// blocks, and a block's storage serves the next one without mixing their
// bytes, however the reads cut them.
TEST(PutbackList, GivenBackBetweenReadsComesBeforeTheRest) {
    PutbackList list;
    char buffer[16];
    // After 'a' is read, "bcd" is left. Putting "xy" on top gives two blocks with five bytes;
    // reading three takes "xyb" and leaves "cd", and 'Q' then goes in front of that.
    list.putBack("abcd", 4);
    ASSERT_EQ(list.read(buffer, 1), 1);
    list.putBack("xy", 2);
    EXPECT_EQ(list.blocks(), 2);
    EXPECT_EQ(list.bytes(), 5);
    ASSERT_EQ(list.read(buffer, 3), 3);
    EXPECT_EQ(std::string(buffer, 3), "xyb");
    EXPECT_EQ(list.blocks(), 1);
    list.putBack("Q", 1);
    ASSERT_EQ(list.read(buffer, 16), 3);
    EXPECT_EQ(std::string(buffer, 3), "Qcd");
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.bytes(), 0);
    // Used-up blocks give their storage to later ones, longer and shorter.
    for (const std::string& bytes : {std::string("0123456789"), std::string("ab")}) {
        list.putBack(bytes.data(), int(bytes.size()));
        ASSERT_EQ(list.read(buffer, 16), int(bytes.size()));
        EXPECT_EQ(std::string(buffer, bytes.size()), bytes);
    }
    EXPECT_EQ(list.read(buffer, 16), 0);
}

using BufferedReadTest = LoopTest;

TEST_F(BufferedReadTest, PutBackBytesComeBeforeNewInput) {
    SmartPtr<FakeChannel> channel(new FakeChannel);
    // The wrapper registers itself as the reader of the channel and passes the calls on to its own
    // reader.
    SmartPtr<TransparentBReadIO> buffered(new TransparentBReadIO(channel.get()));
    Collector reader;
    reader.chunk = 3;
    buffered->registerInput(&reader);
    EXPECT_EQ(channel->reader(), buffered.get());

    channel->arrive("hello");  // reader takes "hel"
    EXPECT_EQ(reader.got, "hel");
    // "lo" is still in the channel at this point. The wrapper now holds "el", detaches from the
    // channel so that "lo" cannot overtake it, and starts a timer to deliver it.
    buffered->putBack("el", 2);  // gives back the tail it did not want
    // Cut back to what the reader kept, so that the second delivery of "el" makes "hel" again.
    reader.got = "h";
    EXPECT_EQ(channel->reader(), nullptr);  // new input waits behind the bytes
    EXPECT_TRUE(buffered->timerRunning());
    EXPECT_TRUE(runUntil([&] { return buffered->heldBytes() == 0; }, 1.0))
        << "the bytes given back were not delivered from a zero timer's pass";
    EXPECT_EQ(reader.got, "hel");
    EXPECT_EQ(channel->reader(), buffered.get());  // attached again
    EXPECT_FALSE(buffered->timerRunning());
    long sec = 0, usec = 0;
    loop().dispatch(sec, usec);
    reader.chunk = 64;
    channel->arrive("");  // the rest of the wrapped channel's input
    EXPECT_EQ(reader.got, "hello");
    buffered->registerInput(nullptr);
}

TEST_F(BufferedReadTest, BytesWithoutReaderWaitForOne) {
    SmartPtr<FakeChannel> channel(new FakeChannel);
    SmartPtr<TransparentBReadIO> buffered(new TransparentBReadIO(channel.get()));
    // With no reader there is nobody to deliver to, so the bytes are held and no timer runs.
    // Registering a reader starts the timer, and the channel is not asked for input while bytes
    // are held.
    buffered->putBack("xyz", 3);
    buffered->putBack("", 0);  // nothing at all
    EXPECT_FALSE(buffered->timerRunning());
    Collector reader;
    buffered->registerInput(&reader);
    EXPECT_TRUE(buffered->timerRunning());
    EXPECT_EQ(channel->registrations, 0);
    // Unregistering keeps the bytes and stops the timer.
    buffered->registerInput(nullptr);
    EXPECT_FALSE(buffered->timerRunning());
    EXPECT_EQ(buffered->heldBytes(), 3);
    buffered->registerInput(&reader);
    EXPECT_TRUE(runUntil([&] { return reader.got == "xyz"; }, 1.0))
        << "the held bytes did not reach the reader registered for them";
    buffered->registerInput(nullptr);
}

TEST_F(BufferedReadTest, MisuseIsFatal) {
    SmartPtr<FakeChannel> channel(new FakeChannel);
    SmartPtr<TransparentBReadIO> buffered(new TransparentBReadIO(channel.get()));
    Collector reader;
    EXPECT_DEATH(buffered->putBack(nullptr, 3), "TransparentBReadIO::putBack\\(\\)  nil ptr");
    buffered->registerInput(&reader);
    // Even the same reader may not be registered twice; null has to come in between. The failing
    // call runs in a child process, so here the first registration still stands.
    EXPECT_DEATH(buffered->registerInput(&reader),
                 "TransparentBReadIO::registerInput\\(non-nil\\): already registered");
    buffered->registerInput(nullptr);
}

struct AreaUser : QDPutbackAreaUser {
    std::string got;
    // Two bytes per callback, so the five bytes of the test need at least three callbacks: the
    // area has to call again while it still holds some.
    int chunk = 2;
    void pbDataReady(QDPutbackArea* area) override {
        char buffer[16];
        int n = area->read(buffer, chunk);
        got.append(buffer, size_t(n));
    }
};

TEST_F(BufferedReadTest, PutbackAreaDeliversFromTheNextPasses) {
    QDPutbackArea area;
    AreaUser user;
    area.putback("abc", 3);
    area.putback("xy", 2);
    area.registerCallback(&user);
    // Registering does not call the user back directly; the first delivery waits for a pass.
    EXPECT_EQ(user.got, "");
    EXPECT_TRUE(runUntil([&] { return area.bytes() == 0; }, 1.0))
        << "the area did not deliver its bytes from the next passes";
    EXPECT_EQ(user.got, "xyabc");
    // user is declared after area and so destroyed before it; the area must not keep the pointer.
    area.registerCallback(nullptr);
    // A length of zero is fatal here, whereas TransparentBReadIO::putBack() accepts it and does
    // nothing.
    EXPECT_DEATH(area.putback("a", 0), "QDPutbackArea::putback\\(\\): zero or negative length");
}

}  // namespace
