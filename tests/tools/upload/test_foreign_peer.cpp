// A peer on the native port that is no native server, through both real
// programs over the native protocol: one that answers with bytes of its own
// protocol ends the run at once, whatever the inactivity limit; one that
// waits for a request of its own (a web server: Python's http.server, the
// QDTP test server) is given up after the opening's limit, 20 s or
// QD_IDLE_TIMEOUT when that is shorter. Each line says what the peer is
// likely to be, qdupload's with the option that speaks QDTP; the statuses
// are those of a server that does not answer.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/peerprocess.h"
#include "tools/upload/interruptedrun.h"
#include "tools/upload/uploadmode.h"
#include "tools/upload/uploadtest.h"

namespace {

using interrupttest::GroupRun;
using uploadmode::Mode;

const Mode kNativeModes[] = {uploadmode::kQduploadNative, uploadmode::kQdwebloadDisk};

// Answers the first byte of every connection as a web server answers a
// request it cannot read, then hangs up.
const char kHttpAnswerer[] =
    "import socket\n"
    "s = socket.socket()\n"
    "s.bind(('127.0.0.1', 0))\n"
    "s.listen(8)\n"
    "print(s.getsockname()[1], flush=True)\n"
    "while True:\n"
    "    c, _ = s.accept()\n"
    "    c.recv(1)\n"
    "    c.sendall(b'HTTP/1.0 400 Bad Request\\r\\nContent-Type: text/html\\r\\n\\r\\n')\n"
    "    c.close()\n";

// Sends the native protocol's mode letter as a server does when it
// accepts, and no byte-order letter: then stays silent ("silent") or hangs
// up ("close").
const char kModeLetterOnly[] =
    "import socket, sys\n"
    "s = socket.socket()\n"
    "s.bind(('127.0.0.1', 0))\n"
    "s.listen(8)\n"
    "print(s.getsockname()[1], flush=True)\n"
    "held = []\n"
    "while True:\n"
    "    c, _ = s.accept()\n"
    "    c.sendall(b'T')\n"
    "    if sys.argv[1] == 'close':\n"
    "        c.shutdown(socket.SHUT_RDWR)\n"
    "        c.close()\n"
    "    else:\n"
    "        held.append(c)\n";

// Greets every connection with its line, as a telnet or mail server does,
// and reads until the client hangs up. With "late", the line's first byte
// goes alone and the rest only once the client's READY has come, after its
// negotiation ended.
const char kGreeter[] =
    "import socket, sys, threading\n"
    "s = socket.socket()\n"
    "s.bind(('127.0.0.1', 0))\n"
    "s.listen(8)\n"
    "print(s.getsockname()[1], flush=True)\n"
    "line = sys.argv[1].encode() + b'\\r\\n'\n"
    "def talk(c):\n"
    "    try:\n"
    "        if len(sys.argv) > 2:\n"
    "            c.sendall(line[:1])\n"
    "            got = b''\n"
    "            while len(got) < 2:\n"
    "                more = c.recv(65536)\n"
    "                if not more: return\n"
    "                got += more\n"
    "            line_rest = line[1:]\n"
    "        else:\n"
    "            line_rest = line\n"
    "        c.sendall(line_rest)\n"
    "        while c.recv(65536): pass\n"
    "    except OSError:\n"
    "        pass\n"
    "    c.close()\n"
    "while True:\n"
    "    c, _ = s.accept()\n"
    "    threading.Thread(target=talk, args=(c,), daemon=True).start()\n";

class ForeignPeer : public UploadProgramDir {
  protected:
    void SetUp() override {
        UploadProgramDir::SetUp();
        makeDir("www");
        writeFile("www/a.txt", "text\n");
    }
    void TearDown() override {
        unsetenv("QD_IDLE_TIMEOUT");
        UploadProgramDir::TearDown();
    }

    static std::vector<std::string> command(const Mode& mode, int port) {
        std::vector<std::string> args = uploadmode::connectionArguments(mode, port);
        args.insert(args.end(), {"-statistics", "-basedir", "www"});
        return args;
    }
    // The fatal error line of the mode's program for a peer at port: the
    // text, and for qdupload the way to QDTP.
    static std::string fatalLine(const Mode& mode, int port, const std::string& text) {
        const std::string at =
            std::string(mode.webload ? "127.0.0.1" : "localhost") + " port " + std::to_string(port);
        return std::string(mode.program()) + ". Fatal error: the peer at " + at + " " + text +
               (mode.webload ? "" : "; -qdtp speaks QDTP") + "\n";
    }
    static int silentStatus(const Mode& mode) { return mode.webload ? 16 : 241; }
    static int foreignStatus(const Mode& mode) { return mode.webload ? 7 : 241; }
    static std::string silentText(int seconds) {
        return "gave no answer to the native protocol's opening within " + std::to_string(seconds) +
               " s: it is silent, or it does not speak the native protocol and waits for a "
               "request of its own, as a web server does";
    }

    // A run of the mode against port that ends with status and line, having
    // stored nothing and walked nothing.
    void expectEnd(const Mode& mode, int port, int status, const std::string& line) {
        GroupRun run(command(mode, port), dir_);
        EXPECT_EQ(run.wait(), status) << run.err();
        const std::string protocolLine = mode.webload ? "" : "Using ODCSP Protocol...\n";
        EXPECT_EQ(run.err(), protocolLine + line + std::string(mode.program()) +
                                 " terminated with exit code " +
                                 (mode.webload ? std::to_string(status) : "-15") + ".\n");
        EXPECT_EQ(run.out(), "");
    }
};

// Foreign bytes end the run at once under the default inactivity limit of
// ten minutes: a wait would outlast the test's own limit.
TEST_F(ForeignPeer, AnAnswerInAnotherProtocolEndsTheRunAtOnce) {
    PeerProcess http(PeerProcess::python({"-c", kHttpAnswerer}));
    const int httpPort = http.readPort();
    ASSERT_GT(httpPort, 0);
    // A first letter that no native server sends, and a right first letter
    // followed by a wrong byte-order letter.
    TestServer wrongMode({"rpc", "--fault", "mode-letter=H"});
    TestServer wrongOrder({"rpc", "--fault", "order-letter=X"});
    ASSERT_TRUE(wrongMode.ok() && wrongOrder.ok());
    // Greetings whose first letter is one of the native protocol's: "T"
    // (binary mode) followed by no byte-order letter, and "F" (text mode)
    // followed by bytes where a native server says nothing until READY.
    PeerProcess telnet(PeerProcess::python({"-c", kGreeter, "TELNET ready"}));
    PeerProcess foo(PeerProcess::python({"-c", kGreeter, "FOO bar"}));
    // The line's rest after the READY, taken as the READY's answer.
    const char kLong[] = "FOO bar, with more than a length field's bytes";
    PeerProcess late(PeerProcess::python({"-c", kGreeter, kLong, "late"}));
    const int telnetPort = telnet.readPort(), fooPort = foo.readPort(), latePort = late.readPort();
    ASSERT_GT(telnetPort, 0);
    ASSERT_GT(fooPort, 0);
    ASSERT_GT(latePort, 0);
    const struct {
        int port;
        const char* answer;
    } peers[] = {
        {httpPort, "HTTP/1.0 400 Bad Request"}, {wrongMode.port(), "H"}, {wrongOrder.port(), "TX"},
        {telnetPort, "TELNET ready"},           {fooPort, "FOO bar"},
    };
    for (const Mode& mode : kNativeModes) {
        for (const auto& peer : peers) {
            SCOPED_TRACE(std::string(mode.name) + ", answer " + peer.answer);
            expectEnd(mode, peer.port, foreignStatus(mode),
                      fatalLine(mode, peer.port,
                                std::string("does not speak the native protocol: it answered \"") +
                                    peer.answer + "\""));
        }
    }
    // The reader, finding no length field in the line's rest, ends the
    // connection and says so on a line of its own first.
    for (const Mode& mode : kNativeModes) {
        SCOPED_TRACE(std::string(mode.name) + ", the rest of the line after the READY");
        GroupRun run(command(mode, latePort), dir_);
        EXPECT_EQ(run.wait(), foreignStatus(mode)) << run.err();
        EXPECT_NE(run.err().find(fatalLine(mode, latePort,
                                           "does not speak the native protocol: it answered "
                                           "\"FOO bar, with more than \"")),
                  std::string::npos)
            << run.err();
    }
    // Nothing went past the letters: no request reached either server.
    EXPECT_TRUE(wrongMode.events("request", 0).empty());
    EXPECT_TRUE(wrongOrder.events("request", 0).empty());
}

// Web servers wait for a request line; the native client's first letter is
// none. Python's http.server and the QDTP test server stay silent, and the
// run is given up after the inactivity limit, set short here.
TEST_F(ForeignPeer, AWebServerThatWaitsForARequestIsGivenUpAfterTheLimit) {
    PeerProcess web(PeerProcess::python(
        {"-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory", path("www")}));
    // "Serving HTTP on 127.0.0.1 port N (http://127.0.0.1:N/) ..."
    const std::string banner = web.readLine();
    const size_t at = banner.find(" port ");
    ASSERT_NE(at, std::string::npos) << banner;
    const int webPort = std::atoi(banner.c_str() + at + 6);
    TestServer qdtp({"qdtp"});
    ASSERT_TRUE(qdtp.ok());
    setenv("QD_IDLE_TIMEOUT", "1", 1);
    for (const Mode& mode : kNativeModes) {
        for (int port : {webPort, qdtp.port()}) {
            SCOPED_TRACE(std::string(mode.name) + (port == webPort ? ", http.server" : ", qdtp"));
            expectEnd(mode, port, silentStatus(mode), fatalLine(mode, port, silentText(1)));
        }
    }
    EXPECT_TRUE(qdtp.events("request", 0).empty());
}

// A native server that refuses the opening (a READY answered with an error
// code) or is lost in it (closed or silent up to the identification's
// answer) ends both programs before their walks, with a line that says
// where and why; qdupload once walked the tree, made every object an error
// of that kind and ended with status 0, or ended at its first object.
TEST_F(ForeignPeer, AServerRefusingOrLostInTheOpeningEndsTheRunBeforeItsWalk) {
    const std::string cut =
        "server not responding: the server at P ended the connection before "
        "its whole answer to the native protocol's READY";
    const std::string closed =
        "server not responding: the server at P answered READY and then "
        "ended the connection at the identification that follows it";
    const std::string silent =
        "connection timed out: the server at P answered READY but gave no "
        "answer to the identification that follows it";
    const struct {
        std::vector<std::string> fault;  // the server's options
        int webloadStatus;
        std::string line;  // after "Fatal error: ", P for the peer's host and port
    } cases[] = {
        {{"--ready-error", "40"}, 40, "reorganization in progress, try again later"},
        {{"--ready-error", "256"}, 255, "no description for this error available"},
        {{"--fault", "truncate=4@1"}, 7, cut},
        {{"--fault", "close-after=1"}, 7, closed},
        {{"--fault", "truncate=4@2"}, 7, closed},
        {{"--fault", "stall@2"}, 16, silent},
    };
    setenv("QD_IDLE_TIMEOUT", "1", 1);
    for (const auto& c : cases) {
        std::vector<std::string> options = {"native", "--shared-store", "--dcache"};
        options.insert(options.end(), c.fault.begin(), c.fault.end());
        TestServer server(options);
        ASSERT_TRUE(server.ok());
        for (const Mode& mode : kNativeModes) {
            SCOPED_TRACE(std::string(mode.name) + ", " + c.fault[0] + " " + c.fault[1]);
            GroupRun run(command(mode, server.port()), dir_);
            EXPECT_EQ(run.wait(), mode.webload ? c.webloadStatus : 241) << run.err();
            std::string line = c.line;
            const size_t at = line.find("at P ");
            if (at != std::string::npos)
                line.replace(at + 3, 1,
                             std::string(mode.webload ? "127.0.0.1" : "localhost") + " port " +
                                 std::to_string(server.port()));
            const std::string fatal = std::string(mode.program()) + ". Fatal error: " + line + "\n";
            EXPECT_NE(run.err().find(fatal), std::string::npos) << run.err();
            // Nothing walked, nothing stored.
            EXPECT_EQ(run.out(), "");
            EXPECT_TRUE(server.events("insert", 0).empty());
        }
    }
}

// A peer that sends the native protocol's mode letter speaks it: lost
// before its byte-order letter, it is a native server lost in the opening
// (the statuses of a silent and of a closed one), never a silent peer or
// one that said no word of the protocol, and qdupload's line points to no
// other protocol.
TEST_F(ForeignPeer, AServerLostAfterItsModeLetterIsNamedAsANativeServer) {
    const struct {
        const char* how;
        int webloadStatus;
        const char* line;  // after "Fatal error: ", P for the peer's host and port
    } cases[] = {
        {"silent", 16,
         "connection timed out: the server at P sent the native protocol's mode letter but no "
         "byte-order letter within 1 s"},
        {"close", 7,
         "server not responding: the server at P ended the connection after the native "
         "protocol's mode letter, before its byte-order letter"},
    };
    setenv("QD_IDLE_TIMEOUT", "1", 1);
    for (const auto& c : cases) {
        PeerProcess peer(PeerProcess::python({"-c", kModeLetterOnly, c.how}));
        const int port = peer.readPort();
        ASSERT_GT(port, 0);
        for (const Mode& mode : kNativeModes) {
            SCOPED_TRACE(std::string(mode.name) + ", " + c.how);
            std::string line = c.line;
            line.replace(line.find("at P ") + 3, 1,
                         std::string(mode.webload ? "127.0.0.1" : "localhost") + " port " +
                             std::to_string(port));
            expectEnd(mode, port, mode.webload ? c.webloadStatus : 241,
                      std::string(mode.program()) + ". Fatal error: " + line + "\n");
        }
    }
}

// Under the default inactivity limit the opening waits its own 20 s, not
// the ten minutes of a wait for a request's answer: both programs at once
// against one web server.
TEST_F(ForeignPeer, TheOpeningWaitsTwentySecondsByDefault) {
    PeerProcess web(PeerProcess::python(
        {"-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory", path("www")}));
    const std::string banner = web.readLine();
    const size_t at = banner.find(" port ");
    ASSERT_NE(at, std::string::npos) << banner;
    const int port = std::atoi(banner.c_str() + at + 6);
    makeDir("second");
    makeDir("second/www");
    writeFile("second/www/a.txt", "text\n");
    GroupRun upload(command(uploadmode::kQduploadNative, port), dir_);
    GroupRun webload(command(uploadmode::kQdwebloadDisk, port), path("second"));
    ASSERT_TRUE(upload.started() && webload.started());
    EXPECT_EQ(upload.wait(), 241) << upload.err();
    EXPECT_EQ(webload.wait(), 16) << webload.err();
    EXPECT_NE(upload.err().find(fatalLine(uploadmode::kQduploadNative, port, silentText(20))),
              std::string::npos)
        << upload.err();
    EXPECT_NE(webload.err().find(fatalLine(uploadmode::kQdwebloadDisk, port, silentText(20))),
              std::string::npos)
        << webload.err();
}

// Whether a connect to port on the loopback waits for the answer to its SYN
// now (a line of /proc/net/tcp in state SYN_SENT, 02, to that port).
bool connectWaitsAt(int port) {
    char wanted[8];
    std::snprintf(wanted, sizeof wanted, ":%04X", unsigned(port));
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);  // the heading
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        if (state == "02" && remote.size() > 5 && remote.compare(remote.size() - 5, 5, wanted) == 0)
            return true;
    }
    return false;
}

// The opening's limit counts from before the connect: a listener whose
// queue is full takes the connect only at its SYN's retry, a second later,
// and then says nothing. The run ends the limit after it began, with the
// silent peer's line, not the limit after the connect.
TEST_F(ForeignPeer, TheOpeningsLimitCountsTheSlowConnectToo) {
    setenv("QD_IDLE_TIMEOUT", "3", 1);
    for (const Mode& mode : kNativeModes) {
        SCOPED_TRACE(mode.name);
        FullListenQueue late;
        ASSERT_GT(late.port(), 0);
        GroupRun run(command(mode, late.port()), dir_);
        ASSERT_TRUE(run.started());
        const auto until =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(kPeerWaitMs);
        while (!connectWaitsAt(late.port()) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_TRUE(connectWaitsAt(late.port())) << "the connect never came";
        // The connect began before this moment; it is taken about a second
        // after it.
        const auto sent = std::chrono::steady_clock::now();
        late.makeRoom();
        const int status = run.wait();
        const double waited =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
        EXPECT_EQ(status, silentStatus(mode)) << run.err();
        EXPECT_NE(run.err().find(fatalLine(mode, late.port(), silentText(3))), std::string::npos)
            << run.err();
        // A limit that began at the connect would end a second later.
        EXPECT_LT(waited, 3.6) << run.err();
    }
}

}  // namespace
