#ifndef QD_TESTS_TOOLS_UPLOAD_ENDSMATRIX_H
#define QD_TESTS_TOOLS_UPLOAD_ENDSMATRIX_H

// The ends of an upload, through the real programs, in every mode (qdupload
// over the native protocol and over QDTP, qdwebload from the disk and from a
// tar archive): a run that a user, the system or the network ends in the
// middle of the tree, then the rerun the README gives (the same command with
// -exist). Each end's status and last line are as the README gives them,
// the rerun ends 0 and says it completes the object the end left
// incomplete, and the store, read back through the client API, equals what
// an uninterrupted upload of the same tree stores: every object, every page
// with all its anchors, every document with all its bytes.
//
// The ends: a second stop (Ctrl-C twice, 0.3 s apart) while a page is on its
// way; GNU timeout's own end (as it comes, and with its two SIGTERMs taken
// apart); the terminal of an interactive shell closed
// while the upload is its foreground job; SIGKILL to the group in a page's
// anchors, between a document's insertion and its content, and at a
// collection; the server lost at a byte of either direction, by a proxy that
// closes, resets or stalls the connection.
//
// A file of tests takes one mode and some of the rows, so that ctest runs
// the matrix side by side.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/cutproxy.h"
#include "support/peerprocess.h"
#include "tools/upload/endstore.h"
#include "tools/upload/interruptedrun.h"
#include "tools/upload/stopacts.h"
#include "tools/upload/uploadmode.h"

namespace endsmatrix {

using interrupttest::GroupRun;

// ---------------------------------------------------------------------------
// The modes

using uploadmode::kQduploadNative;
using uploadmode::kQduploadQdtp;
using uploadmode::kQdwebloadDisk;
using uploadmode::kQdwebloadTar;
using uploadmode::Mode;

// ---------------------------------------------------------------------------
// The rows

enum class End { secondStop, timeout, timeoutApart, terminalClosed, kill, cut };

// Where the server holds the run for the ends that come at a chosen moment.
enum class Moment { page, document, collection };

struct Row {
    End end;
    Moment moment = Moment::page;
    CutProxy::Kind kind = CutProxy::Kind::close;
    CutProxy::Direction direction = CutProxy::Direction::up;
    // The cut's byte: in percent of the direction's bytes of a whole run, or
    // (at the moment) the bytes of the direction that had gone through when
    // the server held the run at the row's moment, so that the held request
    // goes through whole and nothing of its answer does.
    int percent = 0;
    bool atTheMoment = false;
};

inline std::string rowName(const Row& row) {
    static const char* const moments[] = {"InAPagesAnchors", "BetweenADocumentAndItsContent",
                                          "AtACollection"};
    switch (row.end) {
        case End::secondStop:
            return "SecondStop";
        case End::timeout:
            return "Timeout";
        case End::timeoutApart:
            return "TimeoutWithItsSignalsApart";
        case End::terminalClosed:
            return "TerminalClosed";
        case End::kill:
            return std::string("Kill") + moments[int(row.moment)];
        case End::cut:
            break;
    }
    std::string kind = CutProxy::kindName(row.kind);
    kind[0] = char(kind[0] - 'a' + 'A');
    kind += row.direction == CutProxy::Direction::up ? "Requests" : "Answers";
    if (row.atTheMoment) return kind + moments[int(row.moment)];
    return kind + "At" + std::to_string(row.percent) + "Percent";
}

inline void PrintTo(const Row& row, std::ostream* out) {
    *out << rowName(row);
}

struct RowName {
    std::string operator()(const testing::TestParamInfo<Row>& info) const {
        return rowName(info.param);
    }
};

// The ends a user or the system makes.
inline std::vector<Row> stopRows() {
    return {{End::secondStop}, {End::timeout}, {End::timeoutApart}, {End::terminalClosed}};
}
inline std::vector<Row> killRows() {
    return {
        {End::kill, Moment::page}, {End::kill, Moment::document}, {End::kill, Moment::collection}};
}
// The server lost: each kind at two bytes, in the requests and in the
// answers; and each kind right after the insertion of the large document
// (the request whole, its answer not begun).
inline std::vector<Row> cutRows() {
    using K = CutProxy::Kind;
    using D = CutProxy::Direction;
    const Moment page = Moment::page, document = Moment::document;
    return {{End::cut, page, K::close, D::up, 50},
            {End::cut, page, K::close, D::down, 30},
            {End::cut, page, K::reset, D::up, 75},
            {End::cut, page, K::reset, D::down, 60},
            {End::cut, page, K::stall, D::up, 40},
            {End::cut, page, K::stall, D::down, 85},
            {End::cut, document, K::close, D::up, 0, true},
            {End::cut, document, K::reset, D::down, 0, true},
            {End::cut, document, K::stall, D::up, 0, true}};
}

// ---------------------------------------------------------------------------
// The matrix

// A shell word of a path or argument.
inline std::string shellWord(const std::string& word) {
    std::string out = "'";
    for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// What an uninterrupted upload of the tree gives for a mode: the store, and
// the bytes each way through the proxy.
struct Reference {
    Store store;
    CutProxy::Totals totals;
};

class EndsMatrix : public testing::TestWithParam<Row> {
  protected:
    virtual const Mode& mode() const = 0;

    void SetUp() override {
        // A server or proxy that ends must not end the test with it.
        ::signal(SIGPIPE, SIG_IGN);
        std::string pattern = "/tmp/qd-ends-XXXXXX";
        ASSERT_NE(::mkdtemp(&pattern[0]), nullptr);
        root_ = pattern;
        fixEnvironment_(root_);
    }
    void TearDown() override {
        unsetenv("QD_IDLE_TIMEOUT");
        std::system(("rm -rf " + shellWord(root_)).c_str());
    }

    // The whole row: the end, then the rerun, then the store against the
    // reference.
    void runRow(const Row& row) {
        const Reference& reference = referenceOf_();
        ASSERT_FALSE(HasFatalFailure());
        const std::string folder = freshFolder_("row");
        ASSERT_NO_FATAL_FAILURE(writeTree(folder, mode().tar));
        std::unique_ptr<TestServer> server = serverFor_(row);
        ASSERT_TRUE(server->ok());
        switch (row.end) {
            case End::secondStop:
                secondStop_(*server, folder);
                break;
            case End::timeout:
                timeoutEnds_(*server, folder, false);
                break;
            case End::timeoutApart:
                timeoutEnds_(*server, folder, true);
                break;
            case End::terminalClosed:
                terminalCloses_(*server, folder);
                break;
            case End::kill:
                killed_(*server, folder, row.moment);
                break;
            case End::cut:
                serverLost_(*server, folder, row, cutByte_(row, reference));
                break;
        }
        if (HasFatalFailure()) return;
        // The same command again: through the proxy, healed, when the run
        // went through one, since the record of the object on its way names
        // the server the command names.
        ASSERT_TRUE(!proxy_ || proxy_->heal());
        rerunCompletes_(proxy_ ? proxy_->port() : server->port(), folder);
        EXPECT_EQ(readStore(mode().qdtp, server->port()), reference.store);
    }

  private:
    // What the row's end left: the object its run left incomplete, as its
    // end names it (empty for none), and for a lost server the proxy.
    std::string incomplete_;
    std::unique_ptr<CutProxy> proxy_;

    // The environment the programs read: HOME and the state folder of this
    // test, the time zone, the locale, and none of the settings that would
    // change a run.
    static void fixEnvironment_(const std::string& root) {
        for (const char* name : {"QDUSER", "QDHOST", "QDPORT", "QDLANGUAGE", "QDPARENT",
                                 "QDVERBOSE", "QD_IDLE_TIMEOUT", "ODCOMPRESS", "ODDISTRIBUTED"})
            unsetenv(name);
        const std::string home = root + "/home", state = home + "/.local/state";
        ::mkdir(home.c_str(), 0755);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_STATE_HOME", state.c_str(), 1);
        setenv("TZ", "UTC", 1);
        setenv("LC_ALL", "C", 1);
    }

    std::string freshFolder_(const std::string& name) const {
        const std::string folder = root_ + "/" + name;
        ::mkdir(folder.c_str(), 0755);
        return folder;
    }

    std::vector<std::string> serverArguments_(const std::string& hold = "") const {
        if (hold.empty()) return uploadmode::serverArguments(mode());
        return uploadmode::serverArguments(mode(), {"--hold", hold});
    }

    // Where the server holds the run for a moment: the request that stores
    // the object, or over the native protocol for a page its third anchor.
    static std::string heldObject_(Moment moment) {
        static const char* const names[] = {"big.html", "large.txt", "sub"};
        return names[int(moment)];
    }
    std::string holdAt_(Moment moment) const {
        const std::string name = heldObject_(moment);
        if (mode().qdtp) return "request:1:" + TestServer::hex("Name=" + name + "\n");
        if (moment == Moment::page) return "insert:3:\"parameters\": \"Doc=";
        return "insert:1:Name=" + name + "\\n";
    }

    std::unique_ptr<TestServer> serverFor_(const Row& row) const {
        const bool held = row.end != End::cut;
        return std::unique_ptr<TestServer>(
            new TestServer(serverArguments_(held ? holdAt_(row.moment) : "")));
    }

    std::vector<std::string> argv_(int port) const {
        return uploadmode::programArguments(mode(), port);
    }

    // The lines of a run's standard error, the last one last.
    static std::vector<std::string> lines_(const std::string& text) {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) lines.push_back(line);
        return lines;
    }
    static std::string lastLine_(const std::string& text) {
        const std::vector<std::string> lines = lines_(text);
        return lines.empty() ? "" : lines.back();
    }

    // The name of what the walk stores last before big.html, the page that
    // the stop rows hold: qdupload takes a folder's documents before its
    // pages, qdwebload the root's pages first.
    std::string storedBeforeThePage_() const {
        return mode().webload ? "no object was stored" : "the last object stored is large.txt";
    }

    // Ctrl-C, and again 0.3 s later, while the page is on its way: two acts
    // of the user, so the second ends the run at once and the last line
    // names the page as left incomplete.
    void secondStop_(TestServer& server, const std::string& folder) {
        GroupRun run(argv_(server.port()), folder);
        ASSERT_TRUE(run.started());
        ASSERT_EQ(server.events("held").size(), 1u);
        ASSERT_TRUE(run.signal(SIGINT));
        // The time between the two presses is the input of this row: signals
        // this far apart are two acts of the user, not the two signals of
        // one (as timeout and a closed terminal send).
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ASSERT_TRUE(run.signal(SIGINT));
        const int status = run.wait();
        ASSERT_TRUE(server.release());
        EXPECT_EQ(status, 130) << run.out() << run.err();
        EXPECT_EQ(lastLine_(run.err()), std::string(mode().program()) +
                                            ": interrupted; big.html is left incomplete; " +
                                            storedBeforeThePage_())
            << run.err();
        incomplete_ = "big.html";
    }

    // GNU timeout's end while the page is on its way: timeout sends SIGTERM
    // to the program and then to its whole group, which is one stop: the
    // page is finished and the run ends with 143 (--preserve-status gives
    // the program's own status). The test makes timeout's timer expire now,
    // with the signal the timer itself sends. Whether the program takes the
    // two SIGTERMs as one pending signal or one after the other depends on
    // the machine: apart, timeout runs as TimeoutRun runs it, which holds
    // each of its kill calls so that the program takes each on its own.
    void timeoutEnds_(TestServer& server, const std::string& folder, bool apart) {
        if (apart) {
            interrupttest::TimeoutRun run(argv_(server.port()), folder);
            ASSERT_TRUE(run.started());
            ASSERT_EQ(server.events("held").size(), 1u);
            ASSERT_TRUE(run.fire());
            timeoutEnded_(server, run);
            return;
        }
        std::vector<std::string> args = {"/usr/bin/timeout", "--preserve-status", "600"};
        for (const std::string& arg : argv_(server.port())) args.push_back(arg);
        GroupRun run(args, folder);
        ASSERT_TRUE(run.started());
        ASSERT_EQ(server.events("held").size(), 1u);
        const pid_t program = interrupttest::waitForChild(run.pid());
        ASSERT_GT(program, 0);
        ASSERT_EQ(::kill(run.pid(), SIGALRM), 0);
        // timeout ignores each signal it sends to its group before sending
        // it, SIGCONT last, and then waits for its command again: once it
        // ignores SIGCONT and waits, every signal is out (see
        // TimeoutRun::fire for why the page must wait for the last SIGCONT).
        const auto limit =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(kPeerWaitMs);
        while (!(ignores_(run.pid(), SIGCONT) && waitsForSignals_(run.pid())) &&
               std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(ignores_(run.pid(), SIGCONT) && waitsForSignals_(run.pid()));
        ASSERT_TRUE(interrupttest::signalTaken(program, SIGTERM));
        timeoutEnded_(server, run);
    }
    // Whether a process sleeps in sigsuspend, as timeout does while its
    // command runs.
    static bool waitsForSignals_(pid_t pid) {
        std::ifstream wchan("/proc/" + std::to_string(pid) + "/wchan");
        std::string where;
        wchan >> where;
        return where.find("sigsuspend") != std::string::npos;
    }
    // Whether a process ignores a signal: its bit in /proc's SigIgn mask.
    static bool ignores_(pid_t pid, int signal) {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.compare(0, 7, "SigIgn:") == 0)
                return (std::strtoull(line.c_str() + 7, nullptr, 16) >> (signal - 1)) & 1;
        return false;
    }
    template <typename Run>
    void timeoutEnded_(TestServer& server, Run& run) {
        ASSERT_TRUE(server.release());
        EXPECT_EQ(run.wait(), 143) << run.out() << run.err();
        EXPECT_EQ(lastLine_(run.err()), std::string(mode().program()) +
                                            ": interrupted; the last object stored is big.html")
            << run.err();
    }

    // The terminal of an interactive shell closed while the upload is the
    // shell's foreground job: one stop, the page is finished and the run
    // ends with 129. Nobody sees its last line.
    void terminalCloses_(TestServer& server, const std::string& folder) {
        interrupttest::ShellJob job(argv_(server.port()), folder);
        ASSERT_TRUE(job.started());
        ASSERT_EQ(server.events("held").size(), 1u);
        ASSERT_TRUE(job.jobStarted());
        ASSERT_TRUE(job.closeTerminal());
        ASSERT_TRUE(server.release());
        EXPECT_EQ(job.wait(), 129) << job.out();
    }

    // SIGKILL to the group at the moment the server holds: nothing of the
    // program runs after it.
    void killed_(TestServer& server, const std::string& folder, Moment moment) {
        GroupRun run(argv_(server.port()), folder);
        ASSERT_TRUE(run.started());
        ASSERT_EQ(server.events("held").size(), 1u);
        ASSERT_EQ(::killpg(run.pid(), SIGKILL), 0);
        EXPECT_EQ(run.wait(), -1);
        ASSERT_TRUE(server.release());
        incomplete_ = heldObject_(moment);
    }

    // The server lost at the row's byte: the run ends at once with the fatal
    // error and 241. A stalled server is given up after the idle limit.
    void serverLost_(TestServer& server, const std::string& folder, const Row& row, long byte) {
        ASSERT_GT(byte, 0);
        proxy_.reset(new CutProxy(server.port(), {row.kind, row.direction, byte}));
        ASSERT_TRUE(proxy_->ok());
        if (row.kind == CutProxy::Kind::stall) setenv("QD_IDLE_TIMEOUT", "1", 1);
        GroupRun run(argv_(proxy_->port()), folder);
        const int status = run.wait();
        unsetenv("QD_IDLE_TIMEOUT");
        ASSERT_TRUE(proxy_->totals().cut) << "the run ended before the cut\n" << run.err();
        EXPECT_EQ(status, 241) << run.out() << run.err();
        const std::vector<std::string> lines = lines_(run.err());
        ASSERT_GE(lines.size(), 2u) << run.err();
        // The fatal error's two lines, the second with the status as the
        // program's exit value (-15, which the shell sees as 241).
        EXPECT_EQ(lines.back(), std::string(mode().program()) + " terminated with exit code -15.")
            << run.err();
        EXPECT_EQ(interrupttest::occurrences(run.err(), ". Fatal error: "), 1) << run.err();
        EXPECT_EQ(run.out().find("gnore or"), std::string::npos) << run.out();
        incomplete_ = leftIncompleteBy_(lines[lines.size() - 2]);
        // An object named so that the server holds nothing of (a request cut
        // before the server took it) is stored by the rerun as any missing
        // object is, with no line of its own.
        const Store before = readStore(mode().qdtp, server.port());
        const auto named = before.find(incomplete_);
        if (named != before.end() && named->second == "missing") incomplete_.clear();
    }

    // The object a fatal error names as left incomplete ("<error>; NAME is
    // left incomplete; the same command again with -exist completes it", or
    // over QDTP, where the reply that would tell never came, "NAME may be
    // left incomplete; ..."), or "" for none.
    static std::string leftIncompleteBy_(const std::string& fatal) {
        static const std::string tail =
            " left incomplete; the same command again with -exist completes it";
        if (fatal.size() < tail.size() ||
            fatal.compare(fatal.size() - tail.size(), tail.size(), tail) != 0)
            return "";
        std::string head = fatal.substr(0, fatal.size() - tail.size());
        for (const std::string verb : {" is", " may be"}) {
            if (head.size() > verb.size() &&
                head.compare(head.size() - verb.size(), verb.size(), verb) == 0) {
                head.resize(head.size() - verb.size());
                break;
            }
        }
        const size_t name = head.rfind("; ");
        return name == std::string::npos ? "" : head.substr(name + 2);
    }

    long cutByte_(const Row& row, const Reference& reference) {
        const CutProxy::Totals totals =
            row.atTheMoment ? totalsAtTheMoment_(row.moment) : reference.totals;
        const long bytes = row.direction == CutProxy::Direction::up ? totals.up : totals.down;
        return row.atTheMoment ? bytes : bytes * row.percent / 100;
    }

    // The bytes each way when the server holds an uninterrupted run at the
    // moment, made once for the file.
    CutProxy::Totals totalsAtTheMoment_(Moment moment) {
        static std::map<std::pair<std::string, int>, CutProxy::Totals> known;
        const auto key = std::make_pair(std::string(mode().name), int(moment));
        const auto found = known.find(key);
        if (found != known.end()) return found->second;
        const std::string folder = freshFolder_("moment");
        writeTree(folder, mode().tar);
        TestServer server(serverArguments_(holdAt_(moment)));
        EXPECT_TRUE(server.ok());
        CutProxy proxy(server.port());
        EXPECT_TRUE(proxy.ok());
        GroupRun run(argv_(proxy.port()), folder);
        EXPECT_EQ(server.events("held").size(), 1u);
        const CutProxy::Totals totals = proxy.totals();
        EXPECT_TRUE(server.release());
        EXPECT_EQ(run.wait(), 0) << run.out() << run.err();
        return known[key] = totals;
    }

    // The README's rerun: the same command with -exist ends 0 with no
    // error, and says that it completes the object the row's end left
    // incomplete (and no other).
    void rerunCompletes_(int port, const std::string& folder) {
        std::vector<std::string> args = argv_(port);
        args.push_back("-exist");
        GroupRun rerun(args, folder);
        EXPECT_EQ(rerun.wait(), 0) << rerun.out() << rerun.err();
        EXPECT_EQ(interrupttest::statistic(rerun.out(), "errors"), 0) << rerun.out();
        EXPECT_EQ(interrupttest::occurrences(rerun.out() + rerun.err(), "rror:"), 0)
            << rerun.out() << rerun.err();
        const std::string completing = std::string(mode().program()) + ": completing ";
        if (incomplete_.empty()) {
            EXPECT_EQ(interrupttest::occurrences(rerun.err(), completing), 0) << rerun.err();
        } else {
            EXPECT_EQ(interrupttest::occurrences(rerun.err(), completing + incomplete_ +
                                                                  ", left incomplete by an "
                                                                  "earlier run\n"),
                      1)
                << rerun.err();
            EXPECT_EQ(interrupttest::occurrences(rerun.err(), completing), 1) << rerun.err();
        }
    }

    // The uninterrupted upload of the mode, made once for the file through
    // a proxy that forwards everything: the store it leaves, checked against
    // the tree itself, and its bytes each way.
    const Reference& referenceOf_() {
        static std::map<std::string, Reference> references;
        auto known = references.find(mode().name);
        if (known != references.end()) return known->second;
        Reference& reference = references[mode().name];
        const std::string folder = freshFolder_("reference");
        writeTree(folder, mode().tar);
        TestServer server(serverArguments_());
        EXPECT_TRUE(server.ok());
        CutProxy proxy(server.port());
        EXPECT_TRUE(proxy.ok());
        GroupRun run(argv_(proxy.port()), folder);
        EXPECT_EQ(run.wait(), 0) << run.out() << run.err();
        reference.totals = proxy.totals();
        reference.store = readStore(mode().qdtp, server.port());
        checkAgainstTheTree_(reference.store, folder + "/www");
        return reference;
    }

    // Every object of the tree is there, every page with one anchor a link,
    // every document with the bytes of its file.
    void checkAgainstTheTree_(const Store& store, const std::string& www) const {
        for (const auto& object : interrupttest::treeObjects()) {
            const std::string& text = store.at(object.name);
            EXPECT_NE(text, "missing") << object.name;
            if (object.links > 0 && !mode().qdtp) {
                EXPECT_NE(text.find(", " + std::to_string(object.links) + " anchors\n"),
                          std::string::npos)
                    << object.name << ": " << text;
            }
        }
        for (const char* document : {"a.txt", "sub/d.txt", "large.txt"})
            EXPECT_EQ(store.at(document),
                      "text, content " + bytesText(readFile(www + "/" + document)))
                << document;
    }

    std::string root_;
};

}  // namespace endsmatrix

#endif
