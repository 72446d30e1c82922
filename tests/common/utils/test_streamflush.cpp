/*
 * Checks that flushUnlessStopped empties a stdio stream, waits for room in a full pipe, gives up
 * that wait once a stop is requested, and reports the unwritten count and the error. The fixture
 * fills a pipe to a chosen degree and puts a stream on its writing end whose bytes still sit in
 * the stdio buffer; a test then flushes and compares what arrives. Filler bytes are 'f' and stream
 * bytes 'h', so the result shows both count and order.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio_ext.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>

#include "common/utils/streamflush.h"
#include "support/stopwhen.h"

namespace {

class StreamFlushTest : public StopFixture {
  protected:
    // The stream is closed while the reading end is still open, because fclose writes what is left
    // in the buffer, and a pipe without a reader answers that with SIGPIPE.
    void TearDown() override {
        if (stream_) std::fclose(stream_);
        if (reader_ >= 0) ::close(reader_);
        StopFixture::TearDown();
    }

    // A stream on a new pipe of `capacity` bytes, holding `held` bytes
    // that `room` bytes of the pipe are left for.
    void streamOnAPipe(size_t held, size_t room, int capacity = 4096) {
        int ends[2];
        if (::pipe(ends) != 0 || ::fcntl(ends[1], F_SETPIPE_SZ, capacity) != capacity) std::abort();
        reader_ = ends[0];
        // With a capacity of 8192 and room for 4096, 4096 filler bytes go in; with room equal to
        // the capacity the filler is empty.
        const std::string filler(static_cast<size_t>(capacity) - room, 'f');
        if (::write(ends[1], filler.data(), filler.size()) != ssize_t(filler.size())) std::abort();
        stream_ = ::fdopen(ends[1], "w");
        // The buffer is larger than any held count used here, at most 6000, so fwrite keeps the
        // bytes in memory and the flush under test is the first to write them.
        std::setvbuf(stream_, buffer_, _IOFBF, sizeof buffer_);
        std::fwrite(std::string(held, 'h').data(), 1, held, stream_);
        ASSERT_EQ(__fpending(stream_), held) << "the stream wrote some already";
    }

    std::string readAll() const {
        std::string bytes;
        char buffer[4096];
        ::fcntl(reader_, F_SETFL, O_NONBLOCK);
        // The writing end may still be open, so an empty pipe gives no end of file; in
        // non-blocking mode read returns -1 and ends the loop.
        for (ssize_t n; (n = ::read(reader_, buffer, sizeof buffer)) > 0;) bytes.append(buffer, n);
        return bytes;
    }

    char buffer_[16384];
    FILE* stream_ = nullptr;
    int reader_ = -1;
};

TEST_F(StreamFlushTest, ARegularFileIsWrittenWholeEvenAfterAStop) {
    stream_ = std::tmpfile();
    std::fputs("every byte", stream_);
    requestStop(true);
    const FlushOutcome outcome = flushUnlessStopped(stream_);
    EXPECT_EQ(outcome.unwritten, 0u);
    EXPECT_EQ(outcome.error, 0);
    char bytes[16] = {};
    EXPECT_EQ(::pread(::fileno(stream_), bytes, sizeof bytes, 0), 10);
    EXPECT_STREQ(bytes, "every byte");
}

TEST_F(StreamFlushTest, APipeWithRoomTakesEverything) {
    streamOnAPipe(1000, 4096);
    EXPECT_EQ(flushUnlessStopped(stream_).unwritten, 0u);
    EXPECT_EQ(readAll(), std::string(1000, 'h'));
}

// The pipe takes what it has room for at once (here a page of its two, or
// none); the rest is dropped from the stream, so that closing it does not
// wait either.
TEST_F(StreamFlushTest, AfterAStopAPipeTakesWhatItHasRoomFor) {
    for (size_t room : {size_t(0), size_t(4096)}) {
        SCOPED_TRACE(room);
        streamOnAPipe(6000, room, 8192);
        requestStop(true);
        const FlushOutcome outcome = flushUnlessStopped(stream_);
        EXPECT_EQ(outcome.unwritten, 6000 - room);
        EXPECT_EQ(outcome.error, 0) << "a stop is no failure";
        EXPECT_EQ(__fpending(stream_), 0u);
        EXPECT_EQ((::fcntl(::fileno(stream_), F_GETFL) & O_NONBLOCK), 0) << "flags kept";
        EXPECT_EQ(std::fclose(stream_), 0);
        stream_ = nullptr;
        EXPECT_EQ(readAll(), std::string(8192 - room, 'f') + std::string(room, 'h'));
        ::close(reader_);
        reader_ = -1;
        withdrawStop();
    }
}

TEST_F(StreamFlushTest, AFullPipeIsWaitedForUntilAStop) {
    streamOnAPipe(1500, 0);
    std::string read;
    {
        // Without a stop the flush waits for the reader, however long.
        WhenAsleep reader([&] {
            char buffer[8192];
            size_t got = 0;
            // The writing end stays open, so the loop counts up to the 5596 bytes expected instead
            // of waiting for an end of file.
            while (got < 4096 + 1500) {
                const ssize_t n = ::read(reader_, buffer, sizeof buffer);
                if (n <= 0) break;
                read.append(buffer, n);
                got += n;
            }
        });
        EXPECT_EQ(flushUnlessStopped(stream_).unwritten, 0u);
    }
    EXPECT_EQ(read, std::string(4096, 'f') + std::string(1500, 'h'));

    std::fwrite("more", 1, 4, stream_);
    // The reader has drained the pipe. Writing to the descriptor goes around the stream, whose 4
    // bytes stay buffered while the pipe fills up again.
    const std::string filler(4096, 'f');
    ASSERT_EQ(::write(::fileno(stream_), filler.data(), filler.size()), 4096);
    WhenAsleep stopper(stopNowAction());
    EXPECT_EQ(flushUnlessStopped(stream_).unwritten, 4u);
}

TEST_F(StreamFlushTest, AReaderGoneIsAFailure) {
    struct sigaction ignore {
    }, previous{};
    // With SIGPIPE at its default the write would kill the test process; ignored, it fails with
    // EPIPE.
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &previous);
    streamOnAPipe(100, 4096);
    ::close(reader_);
    reader_ = -1;
    const FlushOutcome outcome = flushUnlessStopped(stream_);
    EXPECT_EQ(outcome.unwritten, 100u);
    EXPECT_EQ(outcome.error, EPIPE);
    ::sigaction(SIGPIPE, &previous, nullptr);
}

}  // namespace
