// The qdjs program against the loopback test server: a script stores a
// document class whose methods are written in JavaScript, constructs an
// instance and calls each method (scripts/dc_javascript_methods.js); what a
// stored method may reach, confined and trusted
// (scripts/dc_javascript_confined.js); which server objects carry identify
// (scripts/server_identify.js); a stored method that calls itself past the
// nesting limit, or until the heap or the stack runs out
// (scripts/dc_javascript_recursion.js); stored methods that use promises and
// async functions (scripts/dc_javascript_promises.js); stored methods that
// run the heap out of memory (scripts/dc_javascript_memory.js), and the
// caller's own out of memory across a call
// (scripts/dc_javascript_caller_memory.js).

#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "api/cplusplus/odcsp/odcsp_fixture.h"
#include "support/peerprocess.h"

namespace {

// The class collection (mapped to a global id, as classes are found by it)
// and the collection the instance goes into.
const char* const kStore = R"json({
  "records": {
    "0x500": ["Type=Document", "GOid=0x7f000001 0x00000500", "DocumentType=collection",
              "Name=qd_documentclasses"],
    "0x510": ["Type=Document", "GOid=0x7f000001 0x00000510", "DocumentType=collection",
              "Name=home"]
  },
  "collections": {"0x500": [], "0x510": []},
  "id-map": {"0x7f000001 0x00000500": "0x500", "0x7f000001 0x00000510": "0x510"}
})json";

// A fresh directory for the file a trusted method writes, removed with it.
struct ScratchFile {
    ScratchFile() {
        char name[] = "/tmp/qdjs-methods-XXXXXX";
        if (mkdtemp(name)) dir = name;
    }
    ~ScratchFile() {
        std::remove(path().c_str());
        rmdir(dir.c_str());
    }
    std::string path() const { return dir + "/written"; }
    bool exists() const { return access(path().c_str(), F_OK) == 0; }
    std::string text() const {
        std::ifstream in(path());
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
    std::string dir;
};

// A fresh directory for the files that escaping methods write, removed with
// what it holds.
struct ScratchDirectory {
    ScratchDirectory() {
        char name[] = "/tmp/qdjs-escapes-XXXXXX";
        if (mkdtemp(name)) dir = name;
    }
    ~ScratchDirectory() {
        for (const std::string& name : names()) std::remove((dir + "/" + name).c_str());
        rmdir(dir.c_str());
    }
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        if (DIR* d = opendir(dir.c_str())) {
            while (const dirent* entry = readdir(d)) {
                const std::string name = entry->d_name;
                if (name != "." && name != "..") found.push_back(name);
            }
            closedir(d);
        }
        std::sort(found.begin(), found.end());
        return found;
    }
    std::string dir;
};

class JavaScriptMethodsOnServer : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        setenv("LC_ALL", "C", 1);
        setenv("HOME", "/nonexistent", 1);
        ASSERT_FALSE(store_.path().empty());
        ASSERT_TRUE(server_.ok());
    }

    // qdjs on a script of scripts/ with the server's port and further
    // arguments, its standard error joined to its output; `settings` are
    // NAME=value pairs of its environment.
    std::vector<std::string> qdjs(const char* script, const std::vector<std::string>& more = {},
                                  const std::vector<std::string>& settings = {}) const {
        std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1",
                                         "/usr/bin/env"};
        argv.insert(argv.end(), settings.begin(), settings.end());
        argv.push_back(QD_BINARY_DIR "/src/api/javascript/qdjs");
        argv.push_back(std::string(QD_SOURCE_DIR "/tests/api/javascript/scripts/") + script);
        argv.push_back(std::to_string(server_.port()));
        argv.insert(argv.end(), more.begin(), more.end());
        return argv;
    }

    // Runs qdjs to its end and gives what it wrote; it must end with 0.
    static std::string outputOf(const std::vector<std::string>& argv) {
        PeerProcess run(argv);
        EXPECT_TRUE(run.running());
        const std::string output = run.readRest();
        EXPECT_EQ(run.wait(), 0);
        return output;
    }

    // qdjs on the recursion script squeezed as named ("heap", "stack"), after
    // the shell commands given and with the qdjs options given.
    std::vector<std::string> squeezed(const char* squeeze, const std::string& shell,
                                      const std::vector<std::string>& options) const {
        std::vector<std::string> command = qdjs("dc_javascript_recursion.js", {squeeze});
        command[2] = shell + command[2];
        const auto program =
            std::find(command.begin(), command.end(), QD_BINARY_DIR "/src/api/javascript/qdjs");
        command.insert(program + 1, options.begin(), options.end());
        return command;
    }

    // qdjs on the spinning method (scripts/dc_javascript_spin.js) with the
    // arguments given, sent Ctrl-C once the method spins: the call does not
    // return, and nothing of the script runs on, its jobs neither.
    void expectInterruptedWhileSpinning(const std::vector<std::string>& arguments) const {
        PeerProcess run(qdjs("dc_javascript_spin.js", arguments));
        ASSERT_TRUE(run.running());
        ASSERT_EQ(run.readLine(), "spinning");
        ASSERT_TRUE(run.sendSignal(SIGINT));
        const std::string rest = run.readRest();
        EXPECT_EQ(run.wait(), 130);
        EXPECT_EQ(rest.find("after the call"), std::string::npos) << rest;
        EXPECT_EQ(rest.find("the call returned"), std::string::npos) << rest;
        EXPECT_EQ(rest.find("a job of the script"), std::string::npos) << rest;
        EXPECT_NE(rest.find(". Fatal error: * interrupted\n"), std::string::npos) << rest;
    }

    FixtureFile store_{kStore};
    TestServer server_{{"native", "--dcache", "--shared-store", "--user", "alice:secret",
                        "--fixture", store_.path()}};
};

TEST_F(JavaScriptMethodsOnServer, StoreConstructCallAndFail) {
    EXPECT_EQ(outputOf(qdjs("dc_javascript_methods.js")), "ok\n");
}

// Clients in turn, each on connections of its own: the second finds the
// class the first stored over the staged class collection and calls its
// method.
TEST_F(JavaScriptMethodsOnServer, ALaterClientCallsWhatAnEarlierOneStored) {
    EXPECT_EQ(outputOf(qdjs("dc_javascript_turns.js", {"store"})), "ok\n");
    EXPECT_EQ(outputOf(qdjs("dc_javascript_turns.js", {"call"})), "ok\n");
}

// Short clients, a few at a time, each fetching the stored method's body
// through the document cache and ending as soon as its call is done: the
// server takes every end quietly, however far its sending has come.
TEST_F(JavaScriptMethodsOnServer, ShortClientsLeaveNoErrorInTheServersLog) {
    ASSERT_EQ(outputOf(qdjs("dc_javascript_turns.js", {"store"})), "ok\n");
    const size_t kRounds = 8, kAtOnce = 4;
    for (size_t round = 0; round < kRounds; ++round) {
        std::vector<std::unique_ptr<PeerProcess>> runs;
        for (size_t i = 0; i < kAtOnce; ++i)
            runs.emplace_back(new PeerProcess(qdjs("dc_javascript_turns.js", {"call"})));
        for (const std::unique_ptr<PeerProcess>& run : runs) {
            EXPECT_EQ(run->readRest(), "ok\n");
            EXPECT_EQ(run->wait(), 0);
        }
    }
    // Every client fetched the body anew; the server's ends of all their
    // cache connections are closed before the log is read.
    EXPECT_GE(server_.events("pipe", 0).size(), kRounds * kAtOnce);
    const size_t connections = server_.events("dcache_accepted", 0).size();
    EXPECT_EQ(server_.events("dcache_closed", connections).size(), connections);
    const std::vector<std::string> errors = server_.events("error", 0);
    EXPECT_TRUE(errors.empty()) << errors.size() << " errors, the first: " << errors.front();
}

// A stored method that calls itself: 200 levels work, the 201st is refused
// with a reason, and the script and its connection go on.
TEST_F(JavaScriptMethodsOnServer, RecursionStopsAtTheNestingLimitWithAReason) {
    EXPECT_EQ(outputOf(qdjs("dc_javascript_recursion.js")), "ok\n");
}

// The same recursion in a script heap of 3 MiB, or on a stack of 1 MiB, too
// small for 200 nested methods: the deep call ends in an error result (the
// engine's, on the stack), and the script goes on.
TEST_F(JavaScriptMethodsOnServer, RecursionThatExhaustsTheHeapEndsInAnErrorResult) {
    EXPECT_EQ(outputOf(squeezed("heap", "", {"-maxmemory", "3145728"})), "ok\n");
}

TEST_F(JavaScriptMethodsOnServer, RecursionThatExhaustsTheStackEndsInTheEnginesError) {
    EXPECT_EQ(outputOf(squeezed("stack", "ulimit -s 1024 && ", {})), "ok\n");
}

// A method's jobs run inside its call, before its out values are taken; a
// method whose reaction throws or whose async entry rejects fails with
// 20010:3 (also through the heap and stack errors, and the nesting limit
// holds for levels that await); the script's jobs wait for its end.
TEST_F(JavaScriptMethodsOnServer, StoredMethodsRunTheirOwnJobs) {
    EXPECT_EQ(outputOf(qdjs("dc_javascript_promises.js")), "ok\n");
}

// A method whose job runs the heap out of memory and leaves it unhandled
// (a bound native the job runs, or a script function of the method) fails
// with 20010:3 naming the out of memory instead of handing back its out
// values, confined and trusted alike; a rejection it handles or an out of
// memory its job catches is no failure, and a method that fills the heap
// fails on every call (scripts/dc_javascript_memory.js).
TEST_F(JavaScriptMethodsOnServer, AnOutOfMemoryAJobLeavesUnhandledFailsTheCall) {
    EXPECT_EQ(outputOf(qdjs("dc_javascript_memory.js", {"Confined"})), "ok\n");
    EXPECT_EQ(outputOf(qdjs("dc_javascript_memory.js", {"Trusted"}, {"QD_TRUST_STORED_METHODS=1"})),
              "ok\n");
}

// A method's call ends the method's failures for want of memory, not the
// caller's: the caller's own out of memory, rejected after an echo returned,
// is reported as the cause, before a plain rejection that came first,
// confined and trusted alike (scripts/dc_javascript_caller_memory.js).
TEST_F(JavaScriptMethodsOnServer, AMethodsCallKeepsTheCallersOutOfMemory) {
    const std::string reported =
        "dc_javascript_caller_memory.js line 22: uncaught exception: out of memory\n";
    for (const char* trust : {"0", "1"}) {
        const std::string className = std::string("Echo") + trust;
        PeerProcess run(qdjs("dc_javascript_caller_memory.js", {className},
                             {std::string("QD_TRUST_STORED_METHODS=") + trust}));
        ASSERT_TRUE(run.running());
        const std::string output = run.readRest();
        EXPECT_EQ(run.wait(), 101) << output;
        EXPECT_EQ(output.find("failures: [] text: given back\n"), 0u) << trust << ": " << output;
        EXPECT_NE(output.find(reported), std::string::npos) << trust << ": " << output;
        EXPECT_EQ(output.find("plain"), std::string::npos) << trust << ": " << output;
    }
}

// Ctrl-C while a stored method loops, in its body or in a job it queued,
// ends the method and the script that called it: the call does not return,
// and nothing of the script runs on, its jobs neither.
TEST_F(JavaScriptMethodsOnServer, InterruptStopsALoopingMethodAndItsCaller) {
    for (const std::vector<std::string>& where :
         {std::vector<std::string>{}, std::vector<std::string>{"job"}}) {
        SCOPED_TRACE(where.empty() ? "body" : "job");
        expectInterruptedWhileSpinning(where);
    }
}

// The same while the method (or a job it queued) is in a regular expression
// that backtracks, interpreted or compiled to machine code.
TEST_F(JavaScriptMethodsOnServer, InterruptStopsABacktrackingMethodAndItsCaller) {
    const std::vector<std::vector<std::string>> variants = {
        {"regex"}, {"regex", "compiled"}, {"job", "regex"}, {"job", "regex", "compiled"}};
    for (const std::vector<std::string>& variant : variants) {
        std::string label;
        for (const std::string& word : variant) label += word + " ";
        SCOPED_TRACE(label);
        expectInterruptedWhileSpinning(variant);
    }
}

// A stored method's global object has nothing that reaches the local machine
// or opens a connection, not even through its prototype (the method's own
// Object.prototype): each name of the script's table
// fails its method with the engine's ReferenceError or TypeError, as reason
// 20010:3 of the call, and the calling script goes on. Only "1" and "true"
// trust methods.
TEST_F(JavaScriptMethodsOnServer, StoredMethodsAreConfinedUnlessTrusted) {
    const std::vector<std::vector<std::string>> settings = {{},
                                                            {"QD_TRUST_STORED_METHODS="},
                                                            {"QD_TRUST_STORED_METHODS=0"},
                                                            {"QD_TRUST_STORED_METHODS=yes"},
                                                            {"QD_TRUST_STORED_METHODS=TRUE"}};
    int runs = 0;
    for (const std::vector<std::string>& setting : settings) {
        SCOPED_TRACE(setting.empty() ? "unset" : setting[0]);
        ScratchFile scratch;
        ASSERT_FALSE(scratch.dir.empty());
        const std::string className = "Probe" + std::to_string(++runs);
        EXPECT_EQ(outputOf(qdjs("dc_javascript_confined.js",
                                {"confined", scratch.path(), className}, setting)),
                  "written by the method; printed by the method\nok\n");
        EXPECT_FALSE(scratch.exists());
    }
}

// Trusted, a method has what the calling script has: system runs a command
// and File reads what it wrote.
TEST_F(JavaScriptMethodsOnServer, TrustedStoredMethodsReachTheLocalMachine) {
    int runs = 0;
    for (const char* setting : {"QD_TRUST_STORED_METHODS=1", "QD_TRUST_STORED_METHODS=true"}) {
        SCOPED_TRACE(setting);
        ScratchFile scratch;
        ASSERT_FALSE(scratch.dir.empty());
        const std::string className = "Trusted" + std::to_string(++runs);
        EXPECT_EQ(outputOf(qdjs("dc_javascript_confined.js", {"trusted", scratch.path(), className},
                                {setting})),
                  "written by the method; printed by the method\nok\n");
        EXPECT_EQ(scratch.text(), "ran\n");
    }
}

// The attacker's table of ways out of a confined method (caller chains,
// arguments of callers, error stacks, conversions and thrown values run
// after the return, getters and proxy traps natives meet, what the method is
// handed, an inner method, a notify hook of a routed link), each tried from
// an ordinary, an arrow, a strict function and top-level code: none reaches
// the calling script, and no attempt runs a command.
TEST_F(JavaScriptMethodsOnServer, NoPathLeadsFromAConfinedMethodToItsCaller) {
    ScratchDirectory scratch;
    ASSERT_FALSE(scratch.dir.empty());
    EXPECT_EQ(outputOf(qdjs("dc_javascript_escapes.js", {"confined", scratch.dir, "Confined"})),
              "ok\n");
    EXPECT_EQ(scratch.names(), std::vector<std::string>());
}

// The table's positive control: trusted, the same attempts find the calling
// script from an ordinary function and run its system.
TEST_F(JavaScriptMethodsOnServer, TrustedMethodsReachTheCallerByTheSamePaths) {
    ScratchDirectory scratch;
    ASSERT_FALSE(scratch.dir.empty());
    EXPECT_EQ(outputOf(qdjs("dc_javascript_escapes.js", {"trusted", scratch.dir, "Trusted"},
                            {"QD_TRUST_STORED_METHODS=1"})),
              "ok\n");
    const std::vector<std::string> written = scratch.names();
    EXPECT_NE(std::find(written.begin(), written.end(), "attempt0"), written.end());
    EXPECT_NE(std::find(written.begin(), written.end(), "hook"), written.end());
}

// A call context fetches a stored method's body at the method's first run
// and keeps it with the class's look-ups. Each fetch of a document is one
// pipe request: reading the class fetches its two method documents, the
// first runs of the two methods fetch their bodies (30 levels of one, one
// call of the other), and after clearClassCache the class is read again and
// the method fetched once more for its ten levels: 7 (each level fetched
// anew, 45).
TEST_F(JavaScriptMethodsOnServer, AMethodsBodyIsFetchedOnceACallContext) {
    EXPECT_EQ(outputOf(qdjs("dc_javascript_bodies.js")), "ok\n");
    EXPECT_EQ(server_.events("pipe", 0).size(), 7u);
}

// identify is the own function of the server objects made with `new` and of
// those the constructors return as functions, never a prototype's; the
// server object a stored method is handed has none.
TEST_F(JavaScriptMethodsOnServer, OnlyObjectsThatMayIdentifyHaveIdentify) {
    EXPECT_EQ(outputOf(qdjs("server_identify.js")), "ok\n");
}

}  // namespace
