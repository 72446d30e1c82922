// The script class Socket against real peers on 127.0.0.1: socat as echo
// server and as sink, a peer that sends a few bytes and closes, one that
// resets the connection, one that stays silent, a refused port and a listen
// queue that is full.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "api/javascript/engine/jsengine.h"
#include "api/javascript/qdjssocket.h"
#include "common/utils/inetsocket.h"
#include "support/engine_fixture.h"
#include "support/peerprocess.h"

namespace {

// The tests evaluate script text that calls a Socket and mostly join the results into one string,
// so a single comparison checks every value and its order. The helpers start a child process as
// the peer and return its port, or 0 when it did not start, and that port is spliced into the
// script as text. Variables a script declares stay on the global, so a later script in the same
// test can go on using the same socket. Where a peer is waited for, its connection has to end
// first, because an exit status of 0 is part of the check. Waiting is limited by the third
// argument of open or by QD_IDLE_TIMEOUT, which belongs to the whole process.
const char* const kSocketPeer = QD_SOURCE_DIR "/tests/common/utils/socketpeer.py";

using Clock = std::chrono::steady_clock;

// The steady clock never steps back, so a change of the system time cannot upset the bounds
// checked with this.
double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Every byte value once, in order, then the same backwards.
std::string allBytes() {
    std::string bytes;
    // The counter is an int because a char could not reach 256. The zero byte is appended like the
    // others, so the result must be handled by its length, not as a C string.
    for (int i = 0; i < 256; ++i) bytes += char(i);
    // The counter has to be signed: the loop ends when it reaches -1. Together the two loops give
    // 512 bytes.
    for (int i = 255; i >= 0; --i) bytes += char(i);
    return bytes;
}

// The script expression of the same bytes.
const char kAllBytesScript[] =
    "(function () { var s = ''; for (var i = 0; i < 256; i++) s += String.fromCharCode(i);"
    " for (var i = 255; i >= 0; i--) s += String.fromCharCode(i); return s; })()";

// Binary mode and the stream buffer keep every byte, zeros included. A file that cannot be opened
// reads as an empty string.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A port on 127.0.0.1 where nobody listens.
int unusedPort() {
    int port = 0;
    const int fd = listenLoopback(port);
    // Closing the listener is what makes the port refuse: while it listened, the system would
    // complete connections to it even if nobody accepted them.
    if (fd >= 0) close(fd);
    return port;
}

class SocketClassTest : public qdtest::EngineFixture {
  protected:
    void SetUp() override {
        EngineFixture::SetUp();
        // A limit inherited from the calling shell would shorten the waits in tests that do not
        // set one.
        unsetenv("QD_IDLE_TIMEOUT");
        // A fatal failure here makes gtest skip the test body, so no test runs without the class.
        ASSERT_TRUE(QDJS_Socket::install(cx, *global));
    }
    void TearDown() override {
        // Cleared here rather than at the end of a test because TearDown also runs after a failed
        // ASSERT has left the body early.
        unsetenv("QD_IDLE_TIMEOUT");
        EngineFixture::TearDown();
    }

    // socat with these address arguments, its log on the peer's output; the
    // port it listens on, 0 when it did not start.
    static int startSocat(PeerProcess& peer, const std::string& addresses) {
        // With exec, socat takes the place of the shell, so the exit status seen by wait() is its
        // own. The two -d options make it report the listening address, and 2>&1 brings that
        // report from stderr to where readLine() finds it.
        if (!peer.start({"/bin/sh", "-c", "exec socat -d -d " + addresses + " 2>&1"})) return 0;
        for (;;) {
            const std::string line = peer.readLine();
            // An empty line counts as the end of the output. Without this exit, a socat that fails
            // to start listening would keep the loop running.
            if (line.empty()) return 0;
            if (line.find("listening on") != std::string::npos)
                return std::atoi(line.substr(line.rfind(':') + 1).c_str());
        }
    }

    static int startPeer(PeerProcess& peer, const std::vector<std::string>& mode) {
        std::vector<std::string> args = {"-S", kSocketPeer};
        // The mode words follow the path of the program, so Python hands them to it as its own
        // arguments.
        args.insert(args.end(), mode.begin(), mode.end());
        return peer.start(PeerProcess::python(args)) ? peer.readPort() : 0;
    }
};

TEST_F(SocketClassTest, ArgumentErrorsAreScriptErrors) {
    // The socket is never opened, so the errors below come from checking the arguments and not
    // from a connection.
    ASSERT_TRUE(run("var s = new Socket();"));
    // The messages are compared as a whole. Those for connect name Socket.open because both names
    // hold the same function. Socket(undefined) shows that arguments passed are counted, whatever
    // their value, and 2147483648 is one more than a 32-bit integer can hold.
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"new Socket(1)", "Socket.constructor: too many arguments"},
        {"Socket(undefined)", "Socket.constructor: too many arguments"},
        {"s.open('127.0.0.1')", "Socket.open: missing argument"},
        {"s.open('127.0.0.1', 1, 1, 1)", "Socket.open: too many arguments"},
        {"s.connect()", "Socket.open: missing argument"},
        {"s.connect('127.0.0.1', 1, 1, 1)", "Socket.open: too many arguments"},
        {"s.open(Symbol(), 1)", "Socket.open: first argument must be a string"},
        {"s.open('127.0.0.1', '1')", "Socket.open: second argument must be an integer"},
        {"s.open('127.0.0.1', undefined)", "Socket.open: second argument must be an integer"},
        {"s.connect('127.0.0.1', 1.5)", "Socket.open: second argument must be an integer"},
        {"s.open('127.0.0.1', 1, 2.5)", "Socket.open: third argument must be an integer"},
        {"s.open('127.0.0.1', 1, '2')", "Socket.open: third argument must be an integer"},
        {"s.read()", "Socket.read: missing argument"},
        {"s.read(1, 2)", "Socket.read: too many arguments"},
        {"s.read('1')", "Socket.read: argument must be an integer"},
        {"s.read(0.5)", "Socket.read: argument must be an integer"},
        {"s.read(2147483648)", "Socket.read: argument must be an integer"},
        {"s.eof(1)", "Socket.eof: too many arguments"},
        {"s.close(1)", "Socket.close: too many arguments"},
        {"s.error(1)", "Socket.error: too many arguments"},
        {"new s.open('127.0.0.1', 1)", "Socket.open is not a constructor"},
        {"new s.connect('127.0.0.1', 1)", "Socket.open is not a constructor"},
        {"new s.close()", "Socket.close is not a constructor"},
        {"new s.read(1)", "Socket.read is not a constructor"},
        {"new s.write()", "Socket.write is not a constructor"},
        {"new s.eof()", "Socket.eof is not a constructor"},
        {"new s.error()", "Socket.error is not a constructor"},
        {"Socket.prototype.read(1)", "Socket.read: not a Socket object"},
        {"s.close.call({})", "Socket.close: not a Socket object"},
    };
    for (const Case& c : cases) expectOneReport(c.text, c.message);
}

TEST_F(SocketClassTest, AnUnconnectedSocketReadsNothingAndWritesNothing) {
    // The refused open near the end of the script must leave the object as unconnected as it was
    // before: read, close and error answer the same on both sides of it. Of the writes, only the
    // one without arguments gives true; write('') gives false.
    const int port = unusedPort();
    EXPECT_EQ(
        evalBytes("var s = Socket(); var t = new Socket();\n"
                  "[s instanceof Socket, t.connect === t.open, s.read(10) === '', s.eof(),\n"
                  " s.write('x'), s.write(''), s.write(), s.close(), s.error(),\n"
                  " s.open('127.0.0.1', " +
                  std::to_string(port) + "), s.read(10) === '', s.close(), s.error()].join()"),
        "true,true,true,false,false,false,true,false,1,false,true,false,1");
}

TEST_F(SocketClassTest, EchoThroughSocat) {
    PeerProcess peer;
    const int port = startSocat(peer, "TCP4-LISTEN:0,bind=127.0.0.1 PIPE");
    ASSERT_GT(port, 0);
    // The host as a number is its text: 2130706433 is 127.0.0.1.
    EXPECT_EQ(evalBytes("var s = new Socket();\n"
                        "[s.connect(2130706433, " +
                        std::to_string(port) +
                        ", 5), s.write('a', 1, true), s.read(0), s.read(-1), s.read(6),\n"
                        " s.write('\\u0141\\u00ff'), s.read(2) === 'A\\u00ff', s.eof()].join()"),
              "true,true,,,a1true,true,true,false");
    // Every byte goes out and comes back as it was.
    EXPECT_EQ(evalBytes(std::string("var bytes = ") + kAllBytesScript +
                        "; s.write(bytes); s.read(bytes.length)"),
              allBytes());
    // Without the fork option socat serves one connection and then exits, so this close is what
    // lets the wait below finish.
    EXPECT_EQ(evalBytes("s.close()"), "true");
    EXPECT_EQ(peer.wait(), 0);
}

TEST_F(SocketClassTest, APeerThatSendsFiveBytesAndCloses) {
    PeerProcess peer;
    int port = startPeer(peer, {"slowsend", "0", "12345"});
    ASSERT_GT(port, 0);
    // read(10) returns the five bytes there are, and the same read notices the end, so eof() turns
    // true at once. It stays true after close(), while write() and a second close() on the closed
    // socket give false.
    EXPECT_EQ(evalBytes("var s = new Socket();\n"
                        "[s.open('localhost', " +
                        std::to_string(port) +
                        "), s.eof(), s.read(10), s.eof(), s.read(10) === '', s.eof(),\n"
                        " s.close(), s.eof(), s.read(10) === '', s.write('x'), s.close()].join()"),
              "true,false,12345,true,true,true,true,true,true,false,false");
    // The first peer has to be finished before the same PeerProcess object starts another.
    EXPECT_EQ(peer.wait(), 0);

    // The largest count asks for nothing ahead: the five bytes come back.
    // The end seen before stays seen through a new connection.
    port = startPeer(peer, {"slowsend", "0", "12345"});
    ASSERT_GT(port, 0);
    // The script goes on with the same s, so eof() is true before anything was read from the new
    // connection, and the read still delivers its data. 2147483647 is the largest count that
    // passes as an integer.
    EXPECT_EQ(evalBytes("[s.open('127.0.0.1', " + std::to_string(port) +
                        "), s.eof(), s.read(2147483647), s.close()].join()"),
              "true,true,12345,true");
    EXPECT_EQ(peer.wait(), 0);
}

TEST_F(SocketClassTest, ASinkReceivesEveryByteAsWritten) {
    char path[] = "/tmp/qd_socket_sink_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // Only the name is needed: socat opens the file itself and truncates it.
    close(fd);
    PeerProcess peer;
    // With -u data flows one way only, from the connection into the file.
    const int port =
        startSocat(peer, std::string("-u TCP4-LISTEN:0,bind=127.0.0.1 OPEN:") + path + ",trunc");
    ASSERT_GT(port, 0);
    // A megabyte and more, in one write and in pieces of several values.
    EXPECT_EQ(evalBytes(std::string("var bytes = ") + kAllBytesScript +
                        ", big = bytes.repeat(2048), s = new Socket();\n"
                        "[s.open('127.0.0.1', " +
                        std::to_string(port) +
                        "), s.write(big), s.write('a', 1, true, null, bytes), s.close()].join()"),
              "true,true,true,true");
    // The file may be read only after socat has ended; before that, the last bytes could still be
    // on their way.
    EXPECT_EQ(peer.wait(), 0);
    std::string expected;
    // 2048 times 512 bytes make 1048576.
    for (int i = 0; i < 2048; ++i) expected += allBytes();
    // The values of one write follow each other without a separator, and null is sent as the word
    // "null".
    expected += "a1truenull" + allBytes();
    const std::string received = readFile(path);
    unlink(path);
    EXPECT_EQ(received.size(), expected.size());
    // EXPECT_EQ on the strings would print more than a megabyte each on failure; the sizes
    // compared above already show whether bytes are lacking.
    EXPECT_TRUE(received == expected) << "the sink received other bytes";
}

TEST_F(SocketClassTest, RefusedAndOutOfRangePortsGiveFalse) {
    int port = 0;
    const int listenFd = listenLoopback(port);
    ASSERT_GE(listenFd, 0);
    // Taken while the first listener is still open, so the two ports cannot be the same.
    const int refused = unusedPort();
    const std::string p = std::to_string(port);
    // Ports that wrap round to the listening one are refused without trying.
    EXPECT_EQ(
        evalBytes("var s = new Socket();\n"
                  "[s.open('127.0.0.1', " +
                  std::to_string(refused) + "), s.open('127.0.0.1', 0), s.open('127.0.0.1', " + p +
                  " + 65536), s.open('127.0.0.1', " + p +
                  " - 65536), s.open('127.0.0.1\\0.evil', " + p + "), s.open('no such host', " + p +
                  "), s.error()].join()"),
        "false,false,false,false,false,false,1");
    // A result of false alone would not show that nothing was tried. The listener's queue does, so
    // it is checked before the listener closes.
    EXPECT_LT(acceptWithin(listenFd, 0), 0) << "a refused open connected";
    close(listenFd);

    // Both ends of the range are tried.
    for (int end : {1, 65535}) {
        INETSocket listener;
        if (!listener.listen(INETAddress("127.0.0.1", end))) continue;  // taken, or not root
        // Nobody accepts here: the system completes the connection from the listen queue, which is
        // enough for open to give true.
        EXPECT_EQ(evalBytes("[s.open('127.0.0.1', " + std::to_string(end) + "), s.close()].join()"),
                  "true,true")
            << end;
    }
}

TEST_F(SocketClassTest, ConnectGivesUpOnAFullListenQueue) {
    FullListenQueue queue;
    const int port = queue.port();
    ASSERT_GT(port, 0);

    // The script's own time-out.
    auto start = Clock::now();
    EXPECT_EQ(
        evalBytes("var s = new Socket(); s.open('127.0.0.1', " + std::to_string(port) + ", 1)"),
        "false");
    // The lower bound shows that the call waited instead of failing at once, with some room for
    // timer rounding. The upper one leaves room for a slow machine.
    EXPECT_GE(secondsSince(start), 0.9);
    EXPECT_LT(secondsSince(start), 10.0);

    // Without one (and with 0 or less), the opening's limit: here the shorter
    // inactivity limit.
    ASSERT_EQ(setenv("QD_IDLE_TIMEOUT", "1", 1), 0);
    for (const char* timeout : {"", ", 0", ", -5"}) {
        // Restarted in each round; otherwise the time of earlier rounds would satisfy the lower
        // bound.
        start = Clock::now();
        EXPECT_EQ(evalBytes("s.connect('127.0.0.1', " + std::to_string(port) + timeout + ")"),
                  "false")
            << timeout;
        EXPECT_GE(secondsSince(start), 0.9) << timeout;
        EXPECT_LT(secondsSince(start), 10.0) << timeout;
    }
}

TEST_F(SocketClassTest, AResetInTheMiddleOfAReadKeepsWhatCameBeforeIt) {
    PeerProcess peer;
    // After an orderly close, the read that gets the last bytes already turns eof() true. After a
    // reset it stays false until the next read has returned nothing.
    const int port = startPeer(peer, {"reset", "hello"});
    ASSERT_GT(port, 0);
    // The read that meets the reset returns the bytes before it; the next
    // finds the connection ended.
    EXPECT_EQ(evalBytes("var s = new Socket();\n"
                        "[s.open('127.0.0.1', " +
                        std::to_string(port) +
                        "), s.write('?'), s.read(100), s.eof(), s.read(100) === '', s.eof(),\n"
                        " s.close()].join()"),
              "true,true,hello,false,true,true,true");
    EXPECT_EQ(peer.wait(), 0);
}

TEST_F(SocketClassTest, ASilentPeerIsGivenUpAfterTheInactivityLimit) {
    PeerProcess peer;
    const int port = startPeer(peer, {"stall"});
    ASSERT_GT(port, 0);
    ASSERT_EQ(setenv("QD_IDLE_TIMEOUT", "1", 1), 0);
    auto start = Clock::now();
    // A read that runs into the limit returns an empty string like one at the end of the data, but
    // eof() stays false, which lets a script tell silence from a closed connection.
    EXPECT_EQ(evalBytes("var s = new Socket();\n"
                        "[s.open('127.0.0.1', " +
                        std::to_string(port) + "), s.read(10) === '', s.eof()].join()"),
              "true,true,false");
    EXPECT_GE(secondsSince(start), 0.9);
    EXPECT_LT(secondsSince(start), 10.0);
    // More than the peer's buffers hold: the write cannot finish.
    EXPECT_EQ(evalBytes("[s.write('x'.repeat(64 << 20)), s.close()].join()"), "false,true");
    peer.closeInput();
    EXPECT_EQ(peer.wait(), 0);
}

TEST_F(SocketClassTest, OpeningAgainEndsTheConnectionThatStands) {
    PeerProcess first, second;
    const int firstPort = startSocat(first, "TCP4-LISTEN:0,bind=127.0.0.1 PIPE");
    const int secondPort = startSocat(second, "TCP4-LISTEN:0,bind=127.0.0.1 PIPE");
    ASSERT_GT(firstPort, 0);
    ASSERT_GT(secondPort, 0);
    // The text comes back from the second server, and no close() is called between the two opens.
    EXPECT_EQ(evalBytes("var s = new Socket();\n"
                        "[s.open('127.0.0.1', " +
                        std::to_string(firstPort) + "), s.open('127.0.0.1', " +
                        std::to_string(secondPort) + "), s.write('two'), s.read(3)].join()"),
              "true,true,true,two");
    // The first echo server saw its connection end.
    EXPECT_EQ(first.wait(), 0);
    // An object the script lets go closes its connection when collected.
    ASSERT_TRUE(run("s = null;"));
    // Dropping the last reference closes nothing by itself; the forced collection does, and only
    // then can the second server exit.
    jse::collectGarbage(cx);
    EXPECT_EQ(second.wait(), 0);
}

}  // namespace
