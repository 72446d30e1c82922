// Files on FIFOs and terminals: their reads and writes wait for the peer as
// a blocking file would (a non-blocking description must never show as a
// short read or write), they stay buffered as the C library buffers such
// files, and a failed write fails as before.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>

#include "qdjs_io_fixture.h"
#include "support/peerprocess.h"
#include "support/stopwhen.h"

namespace {

class FileOnAPeerTest : public qdtest::ScriptIOFixture {
  protected:
    void SetUp() override {
        ScriptIOFixture::SetUp();
        // A reader that has gone is an error of the write, never the end.
        previousPipeAction_ = std::signal(SIGPIPE, SIG_IGN);
        ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
    }
    void TearDown() override {
        std::signal(SIGPIPE, previousPipeAction_);
        ScriptIOFixture::TearDown();
    }

    // The FIFO's other end, opened on a thread of its own (the open waits
    // for the script's); -1 until then.
    std::thread openTheOtherEnd(int flags, int& fd) {
        const std::string fifo = path("fifo");
        return std::thread([fifo, flags, &fd] { fd = ::open(fifo.c_str(), flags); });
    }

    // Everything the descriptor gives until its end.
    static std::string readToTheEnd(int fd) {
        std::string bytes;
        char piece[4096];
        ssize_t got;
        while ((got = ::read(fd, piece, sizeof piece)) > 0) bytes.append(piece, size_t(got));
        return bytes;
    }

    void (*previousPipeAction_)(int) = SIG_DFL;
};

// The writer sends a line in two pieces, the second once the script waits
// for it: readln gives the line whole, then the next, then the end.
TEST_F(FileOnAPeerTest, ReadsWaitForTheWriter) {
    int writer = -1;
    std::thread opening = openTheOtherEnd(O_WRONLY, writer);
    ASSERT_TRUE(run("var f = new File(dir + '/fifo'); f.open('r');"));
    opening.join();
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, "first ha", 8), 8);
    {
        WhenAsleep later([writer] {
            const std::string rest = "lf\nsecond\n";
            if (::write(writer, rest.data(), rest.size()) == ssize_t(rest.size())) {
                ::close(writer);
            }
        });
        EXPECT_EQ(evalBytes("var lines = [f.readln()]; lines[0]"), "first half");
    }
    EXPECT_EQ(evalBytes("lines.push(f.readln(), f.readln(), f.eof(), f.error());"
                        "lines.join('|')"),
              "first half|second||true|0");
}

// A reader that takes a piece at a time, each once the script waits for
// room: every byte of a write far larger than the FIFO arrives, in order.
TEST_F(FileOnAPeerTest, WritesWaitForTheReader) {
    int reader = -1;
    std::thread opening = openTheOtherEnd(O_RDONLY, reader);
    ASSERT_TRUE(run("var f = new File(dir + '/fifo'); f.open('w');"));
    opening.join();
    ASSERT_GE(reader, 0);
    std::string arrived;
    const std::string sent = std::string(300000, 'a') + "tail\n";
    {
        WhenAsleep slowReader([&] { arrived = readToTheEnd(reader); });
        EXPECT_EQ(evalBytes("[f.write('a'.repeat(300000)), f.writeln('tail'), f.close(),"
                            " f.error()].join()"),
                  "true,true,true,0");
    }
    ::close(reader);
    EXPECT_EQ(arrived.size(), sent.size());
    EXPECT_TRUE(arrived == sent);
}

// A write to a FIFO whose reader has gone fails with EPIPE, as on a
// blocking descriptor, and the script goes on.
TEST_F(FileOnAPeerTest, AWriteAfterTheReaderHasGoneFails) {
    int reader = -1;
    std::thread opening = openTheOtherEnd(O_RDONLY, reader);
    ASSERT_TRUE(run("var f = new File(dir + '/fifo'); f.open('w');"));
    opening.join();
    ASSERT_GE(reader, 0);
    ::close(reader);
    EXPECT_EQ(evalBytes("[f.write('x'.repeat(10000)), f.error()].join()"),
              "false," + std::to_string(EPIPE));
}

// A File on a terminal writes each line as it ends, without a flush, as
// the C library buffers a terminal.
TEST_F(FileOnAPeerTest, ATerminalTakesEachLineAsItEnds) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string terminal = ::ptsname(master);
    ASSERT_TRUE(run("var t = new File('" + terminal + "'); t.open('w'); t.write('line');"));
    pollfd shown{master, POLLIN, 0};
    // Nothing before the line ends; the line at once after.
    EXPECT_EQ(::poll(&shown, 1, 0), 0);
    ASSERT_TRUE(run("t.writeln(' ends');"));
    ASSERT_EQ(::poll(&shown, 1, kPeerWaitMs), 1);
    char got[64];
    const ssize_t n = ::read(master, got, sizeof got);
    EXPECT_EQ(std::string(got, n > 0 ? size_t(n) : 0), "line ends\r\n");
    ASSERT_TRUE(run("t.close();"));
    ::close(master);
}

}  // namespace
