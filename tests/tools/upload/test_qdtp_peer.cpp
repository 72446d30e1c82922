// The peer of qdupload -qdtp's first request, through the real program: a
// peer, or a proxy, that accepts and says nothing is given up after the
// opening's limit (20 s, or QD_IDLE_TIMEOUT when that is shorter), while a
// later request waits for QD_IDLE_TIMEOUT only; bytes that are no HTTP, a
// reset before any byte, or the native protocol's letters end the run at
// once, with a line that names the peer to blame (the proxy, where one is
// used) and what it sent.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/cutproxy.h"
#include "support/peerprocess.h"
#include "tools/upload/interruptedrun.h"
#include "tools/upload/messagetree.h"
#include "tools/upload/uploadmode.h"
#include "tools/upload/uploadtest.h"

namespace {

using interrupttest::GroupRun;
using Clock = std::chrono::steady_clock;

// A peer on a free port, its first line: sys.argv[1] "silent" says nothing,
// "reset" resets each connection once it has the request's head, anything
// else is sent as a greeting with a line end; then it reads to the close.
// Each connection is served on a thread of its own.
const char kPeer[] =
    "import socket, struct, sys, threading\n"
    "mode = sys.argv[1]\n"
    "s = socket.socket()\n"
    "s.bind(('127.0.0.1', 0))\n"
    "s.listen(16)\n"
    "print(s.getsockname()[1], flush=True)\n"
    "def serve(c):\n"
    "    try:\n"
    "        if mode == 'reset':\n"
    "            head = b''\n"
    "            while b'\\r\\n\\r\\n' not in head:\n"
    "                more = c.recv(65536)\n"
    "                if not more: break\n"
    "                head += more\n"
    "            c.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack('ii', 1, 0))\n"
    "            c.close()\n"
    "            return\n"
    "        if mode != 'silent': c.sendall(mode.encode('latin-1') + b'\\r\\n')\n"
    "        while c.recv(65536): pass\n"
    "    except OSError:\n"
    "        pass\n"
    "    c.close()\n"
    "while True:\n"
    "    c, _ = s.accept()\n"
    "    threading.Thread(target=serve, args=(c,), daemon=True).start()\n";

const char kSmtp[] = "220 mail.example.org ESMTP Postfix";
const char kSsh[] = "SSH-2.0-OpenSSH_9.2p1 Debian-2";

class QdtpPeer : public UploadProgramDir {
  protected:
    void SetUp() override {
        UploadProgramDir::SetUp();
        unsetenv("QD_IDLE_TIMEOUT");
        makeDir("www");
        writeFile("www/a.txt", "text\n");
        writeFile("www/b.txt", "more text\n");
    }
    void TearDown() override {
        unsetenv("QD_IDLE_TIMEOUT");
        UploadProgramDir::TearDown();
    }

    // A peer of kPeer's in the mode; its port, 0 when it did not start.
    int startPeer(const std::string& mode) {
        peers_.emplace_back(new PeerProcess(PeerProcess::python({"-c", kPeer, mode})));
        return peers_.back()->readPort();
    }

    // qdupload -qdtp at the server at port, or with proxyPort through the
    // proxy there to docs.example.org port 80; then `more`.
    static std::vector<std::string> command(int port, int proxyPort = 0,
                                            const std::vector<std::string>& more = {}) {
        std::vector<std::string> args = {uploadmode::kQdupload, "-qdtp", "-statistics", "-basedir",
                                         "www"};
        if (proxyPort == 0) {
            args.insert(args.end(), {"-qdport", std::to_string(port)});
        } else {
            args.insert(args.end(), {"-qdhost", "docs.example.org", "-qdport", "80", "-proxy",
                                     "127.0.0.1", "-proxyport", std::to_string(proxyPort)});
        }
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }

    // The whole standard error of a run that ended at its opening.
    static std::string fatalEnd(const std::string& line, bool identify = false) {
        return std::string("Using QDTP Protocol...\n") + uploadmode::kQdupload +
               ". Fatal error: " + line + "\n" + uploadmode::kQdupload +
               " terminated with exit code " + (identify ? "-1" : "-15") + ".\n";
    }
    static std::string silentServer(int port, int seconds) {
        return "the server at localhost port " + std::to_string(port) +
               " gave no answer to QDTP within " + std::to_string(seconds) +
               " s: it is silent, or it is no HTTP server";
    }
    static std::string silentProxy(int port, int seconds) {
        return "the proxy at 127.0.0.1 port " + std::to_string(port) +
               " (on the way to the server at docs.example.org port 80) gave no answer to QDTP "
               "within " +
               std::to_string(seconds) +
               " s: it is silent, or no HTTP proxy, or it waits for a silent server";
    }

    // A run started now, with QD_IDLE_TIMEOUT as given ("" for unset).
    struct TimedRun {
        std::unique_ptr<GroupRun> run;
        Clock::time_point began;
        int seconds;       // the limit its line names
        std::string line;  // after "Fatal error: "
        bool identify;
    };
    TimedRun startRun(const std::vector<std::string>& args, const std::string& idleTimeout,
                      int seconds, const std::string& line, bool identify = false,
                      bool big = false) {
        if (idleTimeout.empty())
            unsetenv("QD_IDLE_TIMEOUT");
        else
            setenv("QD_IDLE_TIMEOUT", idleTimeout.c_str(), 1);
        TimedRun timed{nullptr, Clock::now(), seconds, line, identify};
        timed.run.reset(new GroupRun(args, path(runFolder_(big))));
        unsetenv("QD_IDLE_TIMEOUT");
        return timed;
    }
    // Waits for the run; it ended with the line of its opening, not before
    // the limit that line names nor long after it. A '#' in the line stands
    // for a count above 0 (the bytes a trickling peer got out in time).
    static void expectGivenUp(TimedRun& timed) {
        SCOPED_TRACE(timed.line);
        EXPECT_EQ(timed.run->wait(), timed.identify ? 255 : 241) << timed.run->err();
        const auto took = Clock::now() - timed.began;
        expectLine(timed.run->err(), fatalEnd(timed.line, timed.identify));
        EXPECT_EQ(timed.run->out(), "");
        EXPECT_GE(took, std::chrono::seconds(timed.seconds));
        EXPECT_LT(took, std::chrono::seconds(timed.seconds + 8));
    }
    static void expectLine(const std::string& said, const std::string& expected) {
        const size_t count = expected.find('#');
        if (count == std::string::npos) {
            EXPECT_EQ(said, expected);
            return;
        }
        const std::string before = expected.substr(0, count);
        const std::string after = expected.substr(count + 1);
        ASSERT_GT(said.size(), before.size() + after.size()) << said;
        EXPECT_EQ(said.substr(0, before.size()), before) << said;
        EXPECT_EQ(said.substr(said.size() - after.size()), after) << said;
        const std::string digits =
            said.substr(before.size(), said.size() - before.size() - after.size());
        EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << said;
        EXPECT_GT(std::atoi(digits.c_str()), 0) << said;
    }
    // Whether text begins with pattern, each '#' of which stands for a count
    // above 0: the length of text it takes, or npos.
    static size_t countedPrefix(const std::string& text, const std::string& pattern) {
        size_t at = 0;
        for (size_t from = 0;;) {
            const size_t count = pattern.find('#', from);
            const std::string piece = pattern.substr(from, count - from);
            if (text.compare(at, piece.size(), piece) != 0) return std::string::npos;
            at += piece.size();
            if (count == std::string::npos) return at;
            const size_t digits = text.find_first_not_of("0123456789", at);
            if (digits == at || std::atol(text.c_str() + at) <= 0) return std::string::npos;
            at = digits == std::string::npos ? text.size() : digits;
            from = count + 1;
        }
    }
    // The run's one fatal line begins with the reason `line` ('#' for a
    // count), followed by the run's own words after a ';' or by the line's
    // end.
    static void expectFatalReason(const std::string& said, const std::string& line) {
        ASSERT_EQ(countOf(said, "Fatal error: "), 1u) << said;
        const size_t at = said.find("Fatal error: ") + std::strlen("Fatal error: ");
        const std::string rest = said.substr(at, said.find('\n', at) - at);
        const size_t took = countedPrefix(rest, line);
        ASSERT_NE(took, std::string::npos) << "expected: " << line << "\nsaid: " << said;
        EXPECT_TRUE(took == rest.size() || rest[took] == ';') << said;
    }
    // The line of a peer that sent `bytes` of its first reply head ('#' for
    // a count) and no more within the limit; through a proxy, the proxy.
    static std::string slowServer(int port, int seconds, const std::string& bytes) {
        return "the server at localhost port " + std::to_string(port) +
               " gave no whole answer to QDTP within " + std::to_string(seconds) + " s: only " +
               bytes + " of its reply head came";
    }
    static std::string slowProxy(int port, int seconds, const std::string& bytes) {
        return "the proxy at 127.0.0.1 port " + std::to_string(port) +
               " (on the way to the server at docs.example.org port 80) gave no whole answer to "
               "QDTP within " +
               std::to_string(seconds) + " s: only " + bytes + " of its reply head came";
    }

  private:
    // Each run in a folder of its own, with the tree, so that runs at once
    // write their output apart.
    // With big, the tree holds a document larger than the buffers of a
    // loopback connection, so that a peer that stops taking it, or resets the
    // connection, meets qdupload while it writes.
    std::string runFolder_(bool big = false) {
        const std::string name = "run" + std::to_string(++runs_);
        makeDir(name);
        makeDir(name + "/www");
        writeFile(name + "/www/a.txt", "text\n");
        writeFile(name + "/www/b.txt", "more text\n");
        if (big) writeFile(name + "/www/big.txt", std::string(8 << 20, 'x'));
        return name;
    }

    std::vector<std::unique_ptr<PeerProcess>> peers_;
    int runs_ = 0;
};

// Under a short QD_IDLE_TIMEOUT the opening's limit is that: a silent peer,
// the same with the identification as the first request, and a silent
// proxy, each given up after 2 s with the line that names it. The run once
// waited QD_IDLE_TIMEOUT and blamed the server behind a silent proxy.
TEST_F(QdtpPeer, ASilentPeerOrProxyIsGivenUpAfterTheOpeningsLimit) {
    const int silent = startPeer("silent");
    ASSERT_GT(silent, 0);
    std::vector<TimedRun> runs;
    runs.push_back(startRun(command(silent), "2", 2, silentServer(silent, 2)));
    runs.push_back(startRun(command(silent, 0, {"-identify", "jane secret"}), "2", 2,
                            silentServer(silent, 2), true));
    runs.push_back(startRun(command(0, silent), "2", 2, silentProxy(silent, 2)));
    for (TimedRun& timed : runs) expectGivenUp(timed);
}

// The whole first reply head is inside the opening's limit, not only its
// first byte: a server, or a proxy, that sends a byte of it and stops, or
// trickles it a byte every half second, is given up after QD_IDLE_TIMEOUT's
// 2 s, each with the line that names it and what came. The run once waited
// QD_IDLE_TIMEOUT again after the byte, blaming the server behind a proxy,
// and never gave up the trickle.
TEST_F(QdtpPeer, AFirstReplyHeadThatStopsOrTricklesIsGivenUpAtTheOpeningsLimit) {
    // A server a run, since a fault counts the replies over its server.
    std::vector<std::unique_ptr<TestServer>> servers;
    const auto server = [&servers](const char* fault) {
        servers.emplace_back(new TestServer({"qdtp", "--user", "jane:secret", "--fault", fault}));
        EXPECT_TRUE(servers.back()->ok());
        return servers.back()->port();
    };
    std::vector<TimedRun> runs;
    int port = server("stall-head=1:1");
    runs.push_back(startRun(command(port), "2", 2, slowServer(port, 2, "1 byte")));
    port = server("stall-head=1:1");
    runs.push_back(startRun(command(port, 0, {"-identify", "jane secret"}), "2", 2,
                            slowServer(port, 2, "1 byte"), true));
    port = server("stall-head=1:1");
    runs.push_back(startRun(command(0, port), "2", 2, slowProxy(port, 2, "1 byte")));
    port = server("trickle-head=1:500");
    runs.push_back(startRun(command(port), "2", 2, slowServer(port, 2, "# bytes")));
    port = server("trickle-head=1:500");
    runs.push_back(startRun(command(0, port), "2", 2, slowProxy(port, 2, "# bytes")));
    for (TimedRun& timed : runs) expectGivenUp(timed);
}

// A later request's reply head that comes slower than the opening's limit
// in all, but steadily, is not cut off: only the first head has a deadline.
TEST_F(QdtpPeer, ALaterReplyHeadSlowerThanTheLimitButSteadyIsNotCutOff) {
    TestServer slow({"qdtp", "--shared-store", "--fault", "trickle-head=2:25"});
    ASSERT_TRUE(slow.ok());
    setenv("QD_IDLE_TIMEOUT", "1", 1);
    const Clock::time_point began = Clock::now();
    GroupRun run(command(slow.port()), dir_);
    const int status = run.wait();
    unsetenv("QD_IDLE_TIMEOUT");
    EXPECT_EQ(status, 0) << run.err();
    EXPECT_EQ(run.err().find("Fatal error"), std::string::npos) << run.err();
    // The trickled head took longer than the 1 s an opening would be given.
    EXPECT_GT(Clock::now() - began, std::chrono::milliseconds(1500));
    EXPECT_EQ(slow.events("fault").size(), 1u);
}

// A server, or a proxy, that stops answering in the middle of a run (a
// request's reply head or body silent for QD_IDLE_TIMEOUT) ends the run
// with one line that names the peer that went silent, as the opening's
// lines do: through a proxy the proxy, the only peer talked to.
TEST_F(QdtpPeer, APeerLostInTheMiddleOfARunIsNamed) {
    const struct {
        const char* fault;
        bool proxy;
        std::string place;
    } cases[] = {
        {"stall-head=2:0", false, "after 0 bytes of the reply head"},
        {"stall-head=2:0", true, "after 0 bytes of the reply head"},
        {"stall-head=2:5", true, "after 5 bytes of the reply head"},
        {"stall-body=2:3", false, "after 3 of "},
        {"stall-body=2:3", true, "after 3 of "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fault) + (c.proxy ? " through a proxy" : ""));
        TestServer lost({"qdtp", "--shared-store", "--fault", c.fault});
        ASSERT_TRUE(lost.ok());
        setenv("QD_IDLE_TIMEOUT", "1", 1);
        GroupRun run(c.proxy ? command(0, lost.port()) : command(lost.port()), dir_);
        const int status = run.wait();
        unsetenv("QD_IDLE_TIMEOUT");
        EXPECT_EQ(status, 241) << run.err();
        const std::string peer =
            c.proxy ? "the proxy at 127.0.0.1 port " + std::to_string(lost.port()) +
                          " on the way to the server at docs.example.org port 80"
                    : "the server at localhost port " + std::to_string(lost.port());
        const std::string said = run.err();
        EXPECT_EQ(countOf(said, "Fatal error: "), 1u) << said;
        const std::string line =
            "Fatal error: The server's reply timed out: nothing came for 1 s "
            "(QD_IDLE_TIMEOUT) " +
            c.place;
        const size_t at = said.find(line);
        ASSERT_NE(at, std::string::npos) << said;
        // The peer ends the reason's text: the run's own words follow it.
        const std::string reason = said.substr(at, said.find('\n', at) - at) + "\n";
        const std::string named = " from " + peer;
        const size_t from = reason.find(named);
        ASSERT_NE(from, std::string::npos) << said;
        EXPECT_NE(std::string(";\n").find(reason[from + named.size()]), std::string::npos) << said;
    }
}

// A connection lost in the middle of a run, in a reply's head or body or
// while a request goes out, ends the run with one line that names the peer
// on the connection: the server, or through -proxy the proxy on the way to
// it, the only peer talked to. The lines once said "the server closed the
// connection" for a proxy's close, named nobody for a reset, and a request
// that could not be sent was "Write failed: " and nothing more. The test
// server breaks a reply; the cutting proxy in front of it stops taking, or
// resets, the request of a document larger than the connection's buffers,
// or closes the connection on it, which qdupload meets at the reply.
TEST_F(QdtpPeer, AConnectionLostInTheMiddleOfARunNamesThePeer) {
    using Cut = CutProxy::Cut;
    using Kind = CutProxy::Kind;
    const std::string broke = "The HTTP reply broke off before its end: ";
    const std::string head = "The HTTP reply head ended early or is malformed: ";
    const std::string write = "Write failed: ";
    const struct {
        const char* fault;  // of the test server, or nullptr for the cut
        Kind kind;
        bool proxy;
        std::string line;  // PEER for the peer's words, '#' for a count
    } cases[] = {
        {"cut-body=2:3", Kind::close, false,
         broke + "PEER closed the connection after 3 of # bytes of the reply body"},
        {"cut-body=2:3", Kind::close, true,
         broke + "PEER closed the connection after 3 of # bytes of the reply body"},
        {"reset-body=2:3", Kind::close, true,
         broke + "Connection reset by peer, after 3 of # bytes of the reply body from PEER"},
        {"cut-head=2:5", Kind::close, false,
         head + "PEER closed the connection after 5 bytes of the reply head"},
        {"cut-head=2:5", Kind::close, true,
         head + "PEER closed the connection after 5 bytes of the reply head"},
        {"reset-head=2:0", Kind::close, true,
         head + "Connection reset by peer, after 0 bytes of the reply head from PEER"},
        {nullptr, Kind::stall, false,
         write + "nothing was taken for 2 s (QD_IDLE_TIMEOUT) after # of # bytes of the request "
                 "by PEER"},
        {nullptr, Kind::stall, true,
         write + "nothing was taken for 2 s (QD_IDLE_TIMEOUT) after # of # bytes of the request "
                 "by PEER"},
        {nullptr, Kind::reset, false,
         write + "Connection reset by peer, after # of # bytes of the request to PEER"},
        {nullptr, Kind::reset, true,
         write + "Connection reset by peer, after # of # bytes of the request to PEER"},
        {nullptr, Kind::close, true,
         head + "PEER closed the connection after 0 bytes of the reply head"},
    };
    // A server, and a cutting proxy in front of it, a run, all at once.
    std::vector<std::unique_ptr<TestServer>> servers;
    std::vector<std::unique_ptr<CutProxy>> cuts;
    std::vector<TimedRun> runs;
    for (const auto& c : cases) {
        std::vector<std::string> options = {"qdtp", "--shared-store"};
        if (c.fault) options.insert(options.end(), {"--fault", c.fault});
        servers.emplace_back(new TestServer(options));
        ASSERT_TRUE(servers.back()->ok());
        int port = servers.back()->port();
        if (!c.fault) {
            // Inside the big document's request: the requests before it are
            // a few hundred bytes each.
            cuts.emplace_back(new CutProxy(port, Cut{c.kind, CutProxy::Direction::up, 100000}));
            ASSERT_TRUE(cuts.back()->ok());
            port = cuts.back()->port();
        }
        const std::string peer = c.proxy ? "the proxy at 127.0.0.1 port " + std::to_string(port) +
                                               " on the way to the server at docs.example.org "
                                               "port 80"
                                         : "the server at localhost port " + std::to_string(port);
        std::string line = c.line;
        line.replace(line.find("PEER"), 4, peer);
        runs.push_back(
            startRun(c.proxy ? command(0, port) : command(port), "2", 2, line, false, !c.fault));
    }
    for (TimedRun& timed : runs) {
        SCOPED_TRACE(timed.line);
        EXPECT_EQ(timed.run->wait(), 241) << timed.run->err();
        expectFatalReason(timed.run->err(), timed.line);
        // Within the one bound, not after a second wait.
        EXPECT_LT(Clock::now() - timed.began, std::chrono::seconds(2 + 8));
    }
}

// The opening's limit is 20 s when QD_IDLE_TIMEOUT is unset or longer, and
// QD_IDLE_TIMEOUT when that is shorter (19); all at once, so the test waits
// 20 s once. Meanwhile a later request of a run against a QDTP server that
// holds it waits longer than the opening's limit and is answered: only the
// first request has that limit.
TEST_F(QdtpPeer, TheOpeningsLimitIsTwentySecondsAndLaterRequestsWaitLonger) {
    const int silent = startPeer("silent");
    ASSERT_GT(silent, 0);
    TestServer held({"qdtp", "--shared-store", "--hold", "request:2"});
    ASSERT_TRUE(held.ok());
    GroupRun slow(command(held.port()), dir_);
    ASSERT_TRUE(slow.started());
    // The version agreement answered, the next request held.
    ASSERT_EQ(held.events("held").size(), 1u) << slow.err();

    // A byte of the first reply head and silence, and a head that comes a
    // byte every half second, are bounded as the silent peer is: the run
    // once waited QD_IDLE_TIMEOUT after the first byte, and sat out the
    // trickle whatever its length.
    TestServer stalled({"qdtp", "--fault", "stall-head=1:1"});
    TestServer trickled({"qdtp", "--fault", "trickle-head=1:500"});
    ASSERT_TRUE(stalled.ok() && trickled.ok());
    std::vector<TimedRun> runs;
    for (const char* idle : {"", "21", "20"})
        runs.push_back(startRun(command(silent), idle, 20, silentServer(silent, 20)));
    runs.push_back(startRun(command(0, silent), "19", 19, silentProxy(silent, 19)));
    runs.push_back(
        startRun(command(stalled.port()), "", 20, slowServer(stalled.port(), 20, "1 byte")));
    runs.push_back(
        startRun(command(trickled.port()), "30", 20, slowServer(trickled.port(), 20, "# bytes")));
    for (TimedRun& timed : runs) expectGivenUp(timed);

    // Held for at least the openings' 19 s and more.
    ASSERT_TRUE(held.release());
    EXPECT_EQ(slow.wait(), 0) << slow.err();
    EXPECT_EQ(slow.err().find("Fatal error"), std::string::npos) << slow.err();
    EXPECT_NE(slow.err().find("- document: b.txt\ninserting document\n"), std::string::npos)
        << slow.err();
}

// Bytes that are no HTTP, or a reset before any byte, end the run at once
// under the default limits: through a proxy the proxy is named, with what it
// sent, since only it can have sent them (the run once named the server
// behind it); a native server, as server or as proxy, is named as one.
TEST_F(QdtpPeer, APeerThatSpeaksNoHttpIsNamedAtOnce) {
    const int smtp = startPeer(kSmtp);
    const int ssh = startPeer(kSsh);
    const int reset = startPeer("reset");
    ASSERT_TRUE(smtp > 0 && ssh > 0 && reset > 0);
    TestServer native({"native", "--shared-store", "--dcache"});
    // A native server that asks for the text mode sends its other letter.
    TestServer nativeText({"native", "--mode", "F"});
    ASSERT_TRUE(native.ok() && nativeText.ok());
    const auto proxyAt = [](int port) {
        return "the proxy at 127.0.0.1 port " + std::to_string(port);
    };
    const auto nativeServer = [](int port) {
        return "the server at localhost port " + std::to_string(port) +
               " speaks the native protocol, not QDTP; without -qdtp qdupload speaks it";
    };
    const struct {
        std::vector<std::string> args;
        std::string line;
        bool identify;
    } cases[] = {
        {command(0, smtp),
         proxyAt(smtp) + " does not speak HTTP: it answered \"220 mail.example.org ESM\"", false},
        {command(0, ssh),
         proxyAt(ssh) + " does not speak HTTP: it answered \"SSH-2.0-OpenSSH_9.2p1 De\"", false},
        {command(0, reset),
         proxyAt(reset) +
             " reset the connection without a word of HTTP: it does not speak it, or it turned "
             "this client away",
         false},
        {command(0, native.port()),
         proxyAt(native.port()) + " speaks the native protocol, not HTTP", false},
        {command(ssh),
         "the peer at localhost port " + std::to_string(ssh) +
             " does not speak HTTP: it answered \"SSH-2.0-OpenSSH_9.2p1 De\"",
         false},
        {command(native.port()), nativeServer(native.port()), false},
        {command(nativeText.port()), nativeServer(nativeText.port()), false},
        {command(native.port(), 0, {"-identify", "jane secret"}), nativeServer(native.port()),
         true},
    };
    for (const auto& c : cases) {
        GroupRun run(c.args, dir_);
        SCOPED_TRACE(c.line);
        EXPECT_EQ(run.wait(), c.identify ? 255 : 241) << run.err();
        EXPECT_EQ(run.err(), fatalEnd(c.line, c.identify));
        EXPECT_EQ(run.out(), "");
    }
    // The native servers saw only the letters' exchange fail.
    EXPECT_TRUE(native.events("request", 0).empty());
    EXPECT_TRUE(nativeText.events("request", 0).empty());
}

// A web server that answers the gateway's path with a page of its own, or a
// server of a QDTP version this client cannot agree on, speaks HTTP but not
// QDTP, as does one whose first reply head breaks off part-way: the line
// says so and ends with the reason's text, without the colon of its empty
// quote; it once said the server gave no answer.
TEST_F(QdtpPeer, AWholeReplyThatIsNoQdtpReplyIsNamedAtOnce) {
    const struct {
        const char* fault;
        const char* reason;
    } cases[] = {
        {"body=<html><body>Welcome</body></html>", "Header unreadable"},
        {"wrong-version=99", "Version mismatch"},
        // The peer that broke its head off is named once, where it once was
        // named twice, before and in the reason.
        {"cut-head=1:61",
         "The HTTP reply head ended early or is malformed: it closed the connection after 61 "
         "bytes of the reply head"},
        {"reset-head=1:61",
         "The HTTP reply head ended early or is malformed: Connection reset by peer, after 61 "
         "bytes of the reply head"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        TestServer server({"qdtp", "--fault", c.fault});
        ASSERT_TRUE(server.ok());
        GroupRun run(command(server.port()), dir_);
        EXPECT_EQ(run.wait(), 241) << run.err();
        EXPECT_EQ(run.err(),
                  fatalEnd("the server at localhost port " + std::to_string(server.port()) +
                           " does not answer QDTP: " + c.reason));
        EXPECT_EQ(run.out(), "");
        // The first request was answered, and nothing followed it.
        EXPECT_EQ(server.events("request", 0).size(), 1u);
    }
}

// An identification answered with an error status other than an
// authentication's refusal (a web server without the gateway answers 404)
// was no refusal of the credential: the line names the server as one that
// does not answer QDTP, with the reply's reason phrase, where it once said
// the server refused the credential. A 407 comes from a proxy (the peer
// taken for the server is one) asking for proxy credentials, which are
// never sent: it once read as the server refusing the credential. A
// refusal (401, 403) keeps its own line.
TEST_F(QdtpPeer, AnIdentificationAnsweredWithAnErrorStatusNamesThePeer) {
    const struct {
        int status;
        const char* said;  // nullptr: the refusal; "": the line of a 407
    } cases[] = {{404, "404 Not Found"},
                 {500, "500 Internal Server Error"},
                 {401, nullptr},
                 {403, nullptr},
                 {407, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        TestServer server(
            {"qdtp", "--user", "jane:secret", "--fault", "status=" + std::to_string(c.status)});
        ASSERT_TRUE(server.ok());
        GroupRun run(command(server.port(), 0, {"-identify", "jane secret"}), dir_);
        EXPECT_EQ(run.wait(), 255) << run.err();
        const std::string port = std::to_string(server.port());
        if (!c.said) {
            EXPECT_EQ(run.err(),
                      "Using QDTP Protocol...\nQD_API_Error: Identify refused: the server "
                      "refused the credential, which is forgotten\n");
        } else if (!*c.said) {
            EXPECT_EQ(run.err(), fatalEnd("the peer at localhost port " + port +
                                              " asks for proxy credentials, which this client "
                                              "does not send: 407 Proxy Authentication Required",
                                          true));
        } else {
            EXPECT_EQ(run.err(), fatalEnd("the server at localhost port " + port +
                                              " does not answer QDTP: The HTTP reply has an "
                                              "error status: " +
                                              c.said,
                                          true));
        }
        EXPECT_EQ(run.out(), "");
        EXPECT_EQ(server.events("request", 0).size(), 1u);
    }
}

// A proxy that answers 407 asks for credentials of its own, which qdupload
// does not send: the line names the proxy, where it once blamed the server
// behind it, with or without -identify. A proxy's 502 or 504 says that it
// could not reach the server, and its 503 (squid's, where it cannot
// connect) that it could not or the server is unavailable: the line names
// the proxy and what it said, where it once said the server did not answer
// QDTP. Any other error status
// through the proxy is the server's answer as the proxy gives it, quoted
// with its reason phrase, and so is a server's own 500 without a proxy.
TEST_F(QdtpPeer, AProxysErrorStatusNamesThePeerWithItsPhrase) {
    TestServer askingProxy({"qdtp", "--user", "jane:secret", "--fault", "status=407"});
    TestServer gateway({"qdtp", "--fault", "status=502"});
    TestServer late({"qdtp", "--user", "jane:secret", "--fault", "status=504"});
    TestServer failing({"qdtp", "--fault", "status=500"});
    TestServer unavailable({"qdtp", "--fault", "status=503"});
    ASSERT_TRUE(askingProxy.ok() && gateway.ok() && late.ok() && failing.ok() && unavailable.ok());
    const std::string asks = "the proxy at 127.0.0.1 port " + std::to_string(askingProxy.port()) +
                             " asks for proxy credentials, which this client does not send: 407 "
                             "Proxy Authentication Required";
    const auto unreached = [](const TestServer& proxy, const char* status) {
        return "the proxy at 127.0.0.1 port " + std::to_string(proxy.port()) +
               " could not reach the server at docs.example.org port 80: " + status;
    };
    const struct {
        std::vector<std::string> args;
        std::string line;
        bool identify;
    } cases[] = {
        {command(0, askingProxy.port()), asks, false},
        {command(0, askingProxy.port(), {"-identify", "jane secret"}), asks, true},
        {command(0, gateway.port()), unreached(gateway, "502 Bad Gateway"), false},
        {command(0, late.port()), unreached(late, "504 Gateway Timeout"), false},
        {command(0, late.port(), {"-identify", "jane secret"}),
         unreached(late, "504 Gateway Timeout"), true},
        {command(0, unavailable.port()),
         "the proxy at 127.0.0.1 port " + std::to_string(unavailable.port()) +
             " could not reach the server at docs.example.org port 80, or the server is "
             "unavailable: 503 Service Unavailable",
         false},
        {command(failing.port()),
         "the server at localhost port " + std::to_string(failing.port()) +
             " does not answer QDTP: The HTTP reply has an error status: 500 Internal Server "
             "Error",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        GroupRun run(c.args, dir_);
        EXPECT_EQ(run.wait(), c.identify ? 255 : 241) << run.err();
        EXPECT_EQ(run.err(), fatalEnd(c.line, c.identify));
        EXPECT_EQ(run.out(), "");
    }
}

// The first reply (the version agreement) closed, reset or stalled inside
// its body ends the run with a line that says what broke and where, naming
// the peer on the connection: the server, or through -proxy the proxy on the
// way to it. It once said "the server ... does not answer QDTP: Header
// unreadable" for all of them, through a proxy naming the server. The test
// server breaks its own reply, also as the proxy; the cutting proxy, used as
// the HTTP proxy in front of a test server, loses the server inside the
// reply's body. A body cut after its last byte is a whole reply, and the run
// goes on.
TEST_F(QdtpPeer, AFirstReplyBrokenInItsBodyNamesThePeerAndWhatBroke) {
    using Cut = CutProxy::Cut;
    using Kind = CutProxy::Kind;
    const std::string broke = "The HTTP reply broke off before its end: ";
    const std::string late =
        "The server's reply timed out: nothing came for 2 s (QD_IDLE_TIMEOUT) ";
    // The first reply's head, as the cutting proxy counts it: a server that
    // sends the head and no byte of the body, through an uncut proxy.
    TestServer headOnly({"qdtp", "--fault", "cut-body=1:0"});
    ASSERT_TRUE(headOnly.ok());
    CutProxy counter(headOnly.port());
    ASSERT_TRUE(counter.ok());
    TimedRun probe = startRun(command(0, counter.port()), "2", 2, "");
    EXPECT_EQ(probe.run->wait(), 241) << probe.run->err();
    const std::string proxyPeer = "the proxy at 127.0.0.1 port " + std::to_string(counter.port()) +
                                  " on the way to the server at docs.example.org port 80";
    expectFatalReason(probe.run->err(), proxyPeer + " gave no whole answer to QDTP: " + broke +
                                            "it closed the connection after 0 of # bytes of the "
                                            "reply body");
    const long head = counter.totals().down;
    ASSERT_GT(head, 0);
    const long body =
        long(headOnly.events("answer", 1).empty()
                 ? 0
                 : std::atol(TestServer::field(headOnly.events("answer", 1)[0], "length").c_str()));
    ASSERT_GT(body, 17);
    const std::string of = " of " + std::to_string(body) + " bytes of the reply body";

    const struct {
        std::string fault;  // of the test server, or "" for the cutting proxy's cut
        Kind kind;
        long byte;  // of the body
        bool proxy;
        std::string line;  // after the peer's name; "" for a run that goes on
    } cases[] = {
        {"cut-body=1:17", Kind::close, 17, false, broke + "it closed the connection after 17" + of},
        {"cut-body=1:0", Kind::close, 0, false, broke + "it closed the connection after 0" + of},
        {"reset-body=1:17", Kind::close, 17, false,
         broke + "Connection reset by peer, after 17" + of},
        {"stall-body=1:17", Kind::close, 17, false, late + "after 17" + of},
        {"cut-body=1:17", Kind::close, 17, true, broke + "it closed the connection after 17" + of},
        {"stall-body=1:17", Kind::close, 17, true, late + "after 17" + of},
        {"", Kind::close, 17, true, broke + "it closed the connection after 17" + of},
        {"", Kind::close, body - 1, true,
         broke + "it closed the connection after " + std::to_string(body - 1) + of},
        {"", Kind::reset, 17, true, broke + "Connection reset by peer, after 17" + of},
        {"", Kind::stall, 17, true, late + "after 17" + of},
        // The whole body came: the close after it ends nothing.
        {"cut-body=1:" + std::to_string(body), Kind::close, body, false, ""},
        {"cut-body=1:" + std::to_string(body), Kind::close, body, true, ""},
    };
    std::vector<std::unique_ptr<TestServer>> servers;
    std::vector<std::unique_ptr<CutProxy>> cuts;
    std::vector<TimedRun> runs;
    for (const auto& c : cases) {
        std::vector<std::string> options = {"qdtp", "--shared-store"};
        if (!c.fault.empty()) options.insert(options.end(), {"--fault", c.fault});
        servers.emplace_back(new TestServer(options));
        ASSERT_TRUE(servers.back()->ok());
        int port = servers.back()->port();
        if (c.fault.empty()) {
            cuts.emplace_back(
                new CutProxy(port, Cut{c.kind, CutProxy::Direction::down, head + c.byte}));
            ASSERT_TRUE(cuts.back()->ok());
            port = cuts.back()->port();
        }
        const std::string peer = c.proxy ? "the proxy at 127.0.0.1 port " + std::to_string(port) +
                                               " on the way to the server at docs.example.org "
                                               "port 80"
                                         : "the server at localhost port " + std::to_string(port);
        const std::string line =
            c.line.empty() ? "" : peer + " gave no whole answer to QDTP: " + c.line;
        runs.push_back(startRun(c.proxy ? command(0, port) : command(port), "2", 2, line));
    }
    for (TimedRun& timed : runs) {
        SCOPED_TRACE(timed.line);
        if (timed.line.empty()) {
            EXPECT_EQ(timed.run->wait(), 0) << timed.run->err();
            EXPECT_EQ(countOf(timed.run->err(), "Fatal error"), 0u) << timed.run->err();
            continue;
        }
        EXPECT_EQ(timed.run->wait(), 241) << timed.run->err();
        expectLine(timed.run->err(), fatalEnd(timed.line));
        EXPECT_EQ(timed.run->out(), "");
        // A stall is given up after QD_IDLE_TIMEOUT's 2 s, not later.
        EXPECT_LT(Clock::now() - timed.began, std::chrono::seconds(2 + 8));
    }
}

}  // namespace
