// The system calls a socket read costs against a peer whose reply is not
// there yet when the read begins: one blocking recv, with no poll() before
// it (a stop now cuts the recv itself short), and the receive time-out set
// once, not at every read. A line to standard error costs one plain write,
// wherever the descriptor goes. Counted by strace on socket_call_probe
// (beside this test in the build folder).

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

namespace {

const int kRounds = 40;

// Calls by name between the probe's two getppid() marks.
std::map<std::string, int> callsBetweenMarks(const std::string& tracePath) {
    std::map<std::string, int> calls;
    std::ifstream in(tracePath);
    std::string line;
    int marks = 0;
    while (std::getline(in, line)) {
        const std::string name = line.substr(0, line.find('('));
        if (name == "getppid") {
            ++marks;
            continue;
        }
        if (marks == 1) ++calls[name];
    }
    if (marks != 2) calls.clear();
    return calls;
}

std::map<std::string, int> traceProbe(const std::string& mode, const char* reply = "") {
    const std::string trace = ::testing::TempDir() + "socket_calls_" + std::to_string(::getpid()) +
                              "_" + mode + reply + ".trace";
    // LeakSanitizer cannot run under ptrace; the other checks stay on.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string command = "ASAN_OPTIONS=" + std::string(asan ? asan : "") +
                                ":detect_leaks=0 strace -qq -o " + trace +
                                " -e "
                                "trace=getppid,recvfrom,recvmsg,read,readv,poll,ppoll,select,"
                                "pselect6,getsockopt,setsockopt "
                                "./socket_call_probe " +
                                mode + " " + std::to_string(kRounds) + " " + reply;
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
    return callsBetweenMarks(trace);
}

int waits(std::map<std::string, int>& calls) {
    return calls["poll"] + calls["ppoll"] + calls["select"] + calls["pselect6"];
}

}  // namespace

// The receive time-out each kind of read sets once, at its first read: none
// for a blocking Socket without one, the limit for readWaiting, the
// inactivity limit for IdleLimitSocket.
struct ProbeMode {
    const char* name;
    int timeOutsSet;
};
const ProbeMode kModes[] = {{"blocking", 0}, {"waiting", 1}, {"idle", 1}};

TEST(SocketCallsTest, AReplyNotThereYetCostsOneRead) {
    ASSERT_EQ(std::system("strace -V >/dev/null 2>&1"), 0) << "strace is needed";
    for (const ProbeMode& mode : kModes) {
        SCOPED_TRACE(mode.name);
        std::map<std::string, int> calls = traceProbe(mode.name);
        ASSERT_FALSE(calls.empty()) << "no marks in the trace";
        EXPECT_EQ(calls["recvfrom"], kRounds);
        EXPECT_EQ(waits(calls), 0);
        EXPECT_EQ(calls["getsockopt"], 0);
        EXPECT_EQ(calls["setsockopt"], mode.timeOutsSet);
    }
}

// A reply of one byte more than the read asks: the second read finds its
// byte queued and takes it with its one recv too.
TEST(SocketCallsTest, AReadAfterOneThatFilledItsBufferCostsOneReadToo) {
    for (const ProbeMode& mode : kModes) {
        SCOPED_TRACE(mode.name);
        std::map<std::string, int> calls = traceProbe(mode.name, "filled");
        ASSERT_FALSE(calls.empty()) << "no marks in the trace";
        EXPECT_EQ(calls["recvfrom"], 2 * kRounds);
        EXPECT_EQ(waits(calls), 0);
        EXPECT_EQ(calls["setsockopt"], mode.timeOutsSet);
    }
}

// One write(2) a line to /dev/null, a regular file and a pipe, with no look
// at the descriptor, no poll() and no write of another kind.
TEST(SocketCallsTest, ALineToStandardErrorCostsOnePlainWrite) {
    const std::string base = ::testing::TempDir() + "standard_calls_" + std::to_string(::getpid());
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string outputs[] = {"2>/dev/null >/dev/null", "2>" + base + ".out >/dev/null",
                                   "2>&1 >/dev/null | cat >/dev/null"};
    for (const std::string& to : outputs) {
        SCOPED_TRACE(to);
        const std::string trace = base + ".trace";
        const std::string command =
            "ASAN_OPTIONS=" + std::string(asan ? asan : "") + ":detect_leaks=0 strace -qq -o " +
            trace +
            " -e trace=getppid,write,writev,pwrite64,pwritev,pwritev2,poll,ppoll,fstat,newfstatat,"
            "statx,fcntl ./socket_call_probe standard " +
            std::to_string(kRounds) + " " + to;
        const int status = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
        std::map<std::string, int> calls = callsBetweenMarks(trace);
        ASSERT_FALSE(calls.empty()) << "no marks in the trace";
        EXPECT_EQ(calls["write"], kRounds);
        EXPECT_EQ(calls.size(), 1u) << "calls of other kinds between the marks";
    }
}
