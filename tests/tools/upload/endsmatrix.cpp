// The ends matrix's fixture (endsmatrix.h), compiled once for the folder's
// program rather than in each of the matrix's files.
#include "tools/upload/endsmatrix.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>
#include <utility>

#include "tools/upload/interruptedrun.h"
#include "tools/upload/stopacts.h"

namespace endsmatrix {

using interrupttest::GroupRun;

void EndsMatrix::SetUp() {
    // A server or proxy that ends must not end the test with it.
    ::signal(SIGPIPE, SIG_IGN);
    std::string pattern = "/tmp/qd-ends-XXXXXX";
    ASSERT_NE(::mkdtemp(&pattern[0]), nullptr);
    root_ = pattern;
    fixEnvironment_(root_);
}
void EndsMatrix::TearDown() {
    unsetenv("QD_IDLE_TIMEOUT");
    std::system(("rm -rf " + shellWord(root_)).c_str());
}

void EndsMatrix::runRow(const Row& row) {
    const Reference& reference = referenceOf_();
    ASSERT_FALSE(HasFatalFailure());
    const std::string folder = freshFolder_("row");
    ASSERT_NO_FATAL_FAILURE(writeTree(folder, mode().tar));
    std::unique_ptr<TestServer> server = serverFor_(row);
    ASSERT_TRUE(server->ok());
    switch (row.end) {
        case End::firstStop:
            firstStop_(*server, folder, row.signal);
            break;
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

void EndsMatrix::fixEnvironment_(const std::string& root) const {
    const std::string home = root + "/home", state = home + "/.local/state";
    const std::string temporary = root + "/tmp";
    ::mkdir(home.c_str(), 0755);
    ::mkdir(temporary.c_str(), 0755);
    uploadmode::fixEnvironment(home, homeWritable_() ? state : "", temporary);
    if (!homeWritable_()) {
        ::mkdir((home + "/.local").c_str(), 0755);
        std::ofstream(state) << "not a folder\n";
    }
}

std::string EndsMatrix::freshFolder_(const std::string& name) const {
    const std::string folder = root_ + "/" + name;
    ::mkdir(folder.c_str(), 0755);
    return folder;
}

std::vector<std::string> EndsMatrix::serverArguments_(const std::string& hold) const {
    if (hold.empty()) return uploadmode::serverArguments(mode());
    return uploadmode::serverArguments(mode(), {"--hold", hold});
}

std::string EndsMatrix::heldObject_(Moment moment) {
    static const char* const names[] = {"big.html", "large.txt", "sub", "index.html"};
    return names[int(moment)];
}

std::string EndsMatrix::holdAt_(Moment moment) const {
    if (moment == Moment::head)
        return mode().qdtp ? "request:1:" + TestServer::hex("FullCollectionHead")
                           : "change:1:FullCollectionHead";
    const std::string name = heldObject_(moment);
    if (mode().qdtp) return "request:1:" + TestServer::hex("Name=" + name + "\n");
    if (moment == Moment::page) return "insert:3:\"parameters\": \"Doc=";
    return "insert:1:Name=" + name + "\\n";
}

std::unique_ptr<TestServer> EndsMatrix::serverFor_(const Row& row) const {
    const bool held = row.end != End::cut;
    return std::unique_ptr<TestServer>(
        new TestServer(serverArguments_(held ? holdAt_(row.moment) : "")));
}

std::vector<std::string> EndsMatrix::argv_(int port) const {
    return uploadmode::programArguments(mode(), port);
}

std::vector<std::string> EndsMatrix::lines_(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

std::string EndsMatrix::lastLine_(const std::string& text) {
    const std::vector<std::string> lines = lines_(text);
    return lines.empty() ? "" : lines.back();
}

std::string EndsMatrix::storedBeforeThePage_() const {
    return mode().webload ? "no object was stored" : "the last object stored is large.txt";
}

void EndsMatrix::firstStop_(TestServer& server, const std::string& folder, int signal) {
    GroupRun run(argv_(server.port()), folder);
    ASSERT_TRUE(run.started());
    ASSERT_EQ(server.events("held").size(), 1u);
    ASSERT_TRUE(run.signal(signal));
    ASSERT_TRUE(server.release());
    EXPECT_EQ(run.wait(), 128 + signal) << run.out() << run.err();
    EXPECT_EQ(lastLine_(run.err()),
              std::string(mode().program()) + ": interrupted; the last object stored is big.html")
        << run.err();
}

void EndsMatrix::secondStop_(TestServer& server, const std::string& folder) {
    GroupRun run(argv_(server.port()), folder);
    ASSERT_TRUE(run.started());
    ASSERT_EQ(server.events("held").size(), 1u);
    ASSERT_TRUE(run.signal(SIGINT));
    // The time between the two presses is the input of this row: signals
    // this far apart (from when the first was taken) are two acts of the
    // user, not the two signals of one (as timeout and a closed terminal
    // send).
    ASSERT_TRUE(run.signalAfter(SIGINT, interrupttest::kSecondActMs));
    const int status = run.wait();
    ASSERT_TRUE(server.release());
    EXPECT_EQ(status, 130) << run.out() << run.err();
    EXPECT_EQ(lastLine_(run.err()), std::string(mode().program()) +
                                        ": interrupted; big.html is left incomplete; " +
                                        storedBeforeThePage_())
        << run.err();
    incomplete_ = "big.html";
}

void EndsMatrix::timeoutEnds_(TestServer& server, const std::string& folder, bool apart) {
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
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPeerWaitMs);
    while (!(ignores_(run.pid(), SIGCONT) && waitsForSignals_(run.pid())) &&
           std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(ignores_(run.pid(), SIGCONT) && waitsForSignals_(run.pid()));
    ASSERT_TRUE(interrupttest::signalTaken(program, SIGTERM));
    timeoutEnded_(server, run);
}

bool EndsMatrix::waitsForSignals_(pid_t pid) {
    std::ifstream wchan("/proc/" + std::to_string(pid) + "/wchan");
    std::string where;
    wchan >> where;
    return where.find("sigsuspend") != std::string::npos;
}

bool EndsMatrix::ignores_(pid_t pid, int signal) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.compare(0, 7, "SigIgn:") == 0)
            return (std::strtoull(line.c_str() + 7, nullptr, 16) >> (signal - 1)) & 1;
    return false;
}

template <typename Upload>
void EndsMatrix::timeoutEnded_(TestServer& server, Upload& run) {
    ASSERT_TRUE(server.release());
    EXPECT_EQ(run.wait(), 143) << run.out() << run.err();
    EXPECT_EQ(lastLine_(run.err()),
              std::string(mode().program()) + ": interrupted; the last object stored is big.html")
        << run.err();
}

void EndsMatrix::terminalCloses_(TestServer& server, const std::string& folder) {
    interrupttest::ShellJob job(argv_(server.port()), folder);
    ASSERT_TRUE(job.started());
    ASSERT_EQ(server.events("held").size(), 1u);
    ASSERT_TRUE(job.jobStarted());
    ASSERT_TRUE(job.closeTerminal());
    ASSERT_TRUE(server.release());
    EXPECT_EQ(job.wait(), 129) << job.out();
}

void EndsMatrix::killed_(TestServer& server, const std::string& folder, Moment moment) {
    GroupRun run(argv_(server.port()), folder);
    ASSERT_TRUE(run.started());
    ASSERT_EQ(server.events("held").size(), 1u);
    ASSERT_EQ(::killpg(run.pid(), SIGKILL), 0);
    EXPECT_EQ(run.wait(), -1);
    ASSERT_TRUE(server.release());
    incomplete_ = heldObject_(moment);
}

void EndsMatrix::serverLost_(TestServer& server, const std::string& folder, const Row& row,
                             long byte) {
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
    if (!mode().qdtp) expectNativeLossNamed_(lines[lines.size() - 2], row, run.err());
    incomplete_ = leftIncompleteBy_(lines[lines.size() - 2]);
    // Over QDTP an object goes in one request, whose reply would tell
    // whether the server took it: the line can only say that it may be left
    // incomplete. Over the native protocol the run knows.
    if (!incomplete_.empty()) {
        EXPECT_NE(
            lines[lines.size() - 2].find("; " + incomplete_ + (mode().qdtp ? " may be" : " is") +
                                         " left incomplete; "),
            std::string::npos)
            << run.err();
    }
    // An object named so that the server holds nothing of (a request cut
    // before the server took it) is stored by the rerun as any missing
    // object is, with no line of its own.
    const Store before = readStore(mode().qdtp, server.port());
    const auto named = before.find(incomplete_);
    if (named != before.end() && named->second == "missing") incomplete_.clear();
}

// One line a loss, the program's fatal error, which names the server and
// how it was lost as the opening's lines do.
void EndsMatrix::expectNativeLossNamed_(const std::string& fatal, const Row& row,
                                        const std::string& err) const {
    EXPECT_EQ(interrupttest::occurrences(err, "FatalError"), 0) << err;
    // qdwebload names the host it is given; qdupload's default is localhost.
    const std::string server = std::string("the server at ") +
                               (mode().webload ? "127.0.0.1" : "localhost") + " port " +
                               std::to_string(proxy_->port());
    const std::string how = row.kind == CutProxy::Kind::stall
                                ? " sent nothing for 1 s (QD_IDLE_TIMEOUT)"
                                : " ended the connection";
    const std::string said = mode().webload ? "server not responding: " : "Server not responding: ";
    EXPECT_EQ(
        fatal.rfind(std::string(mode().program()) + ". Fatal error: " + said + server + how, 0), 0u)
        << err;
    EXPECT_EQ(fatal.find(" ;"), std::string::npos) << err;
}

std::string EndsMatrix::leftIncompleteBy_(const std::string& fatal) {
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

long EndsMatrix::cutByte_(const Row& row, const Reference& reference) {
    const CutProxy::Totals totals =
        row.atTheMoment ? totalsAtTheMoment_(row.moment) : reference.totals;
    const long bytes = row.direction == CutProxy::Direction::up ? totals.up : totals.down;
    return row.atTheMoment ? bytes : bytes * row.percent / 100;
}

CutProxy::Totals EndsMatrix::totalsAtTheMoment_(Moment moment) {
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

std::vector<std::string> EndsMatrix::respelt_(int port) const {
    std::vector<std::string> args;
    const std::vector<std::string> first = argv_(port);
    for (size_t i = 0; i < first.size(); ++i) {
        const std::string& arg = first[i];
        const std::string before = i > 0 ? first[i - 1] : "";
        if (before == "-qdhost")
            args.push_back(arg == "localhost" ? "127.0.0.1" : "localhost");
        else if (before == "-basedir" || before == "-tarfile")
            args.push_back("./" + arg + (before == "-basedir" ? "/" : ""));
        else
            args.push_back(arg);
    }
    // qdupload's first run takes the default host.
    if (std::find(first.begin(), first.end(), "-qdhost") == first.end())
        args.insert(args.end(), {"-qdhost", "127.0.0.1"});
    args.insert(args.end(), {"-parent", "/", "-exist"});
    return args;
}

void EndsMatrix::rerunCompletes_(int port, const std::string& folder) {
    const std::vector<std::string> args = respelt_(port);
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

const Reference& EndsMatrix::referenceOf_() {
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

void EndsMatrix::checkAgainstTheTree_(const Store& store, const std::string& www) const {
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
        EXPECT_EQ(store.at(document), "text, content " + bytesText(readFile(www + "/" + document)))
            << document;
}
}  // namespace endsmatrix
