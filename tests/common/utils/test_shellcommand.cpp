#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "common/utils/shellcommand.h"
#include "common/utils/stoprequest.h"
#include "support/peerprocess.h"

namespace {

class ShellCommandTest : public ::testing::Test {
  protected:
    void SetUp() override {
        withdrawStop();
        freshPipe();
    }
    void TearDown() override {
        closePipe();
        withdrawStop();
    }

    // The read end stays with the test; the command writes to the other.
    void freshPipe() {
        ASSERT_EQ(::pipe(said), 0);
        ASSERT_EQ(::fcntl(said[0], F_SETFD, FD_CLOEXEC), 0);
    }
    void closePipe() {
        for (int& end : said) {
            if (end >= 0) ::close(end);
            end = -1;
        }
    }

    // The command with `>&N` for the descriptor it tells the test through.
    std::string telling(const std::string& command) const {
        std::string text = command;
        const std::string mark = "TELL";
        for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark))
            text.replace(at, mark.size(), ">&" + std::to_string(said[1]));
        return text;
    }

    // Asks for a stop now once the command has said its first line.
    std::thread stopWhenTold() {
        return std::thread([this] {
            char c = 0;
            while (::read(said[0], &c, 1) == 1 && c != '\n') {
            }
            requestStop(true);
        });
    }

    // Whatever the command wrote, once every writer has gone.
    std::string told() {
        ::close(said[1]);
        said[1] = -1;
        std::string text;
        char chunk[256];
        ssize_t n;
        while ((n = ::read(said[0], chunk, sizeof chunk)) > 0) text.append(chunk, n);
        return text;
    }

    // Whether every other holder of the write end has closed it (ended),
    // within the time limit that only catches a hang.
    bool nobodyHoldsTheWriteEnd() {
        ::close(said[1]);
        said[1] = -1;
        char c;
        pollfd end{said[0], POLLIN, 0};
        return ::poll(&end, 1, kPeerWaitMs) == 1 && ::read(said[0], &c, 1) == 0;
    }

    // No child of the test is left, not even one to reap.
    static bool noChildLeft() { return ::waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD; }

    int said[2] = {-1, -1};
};

// Each status as the C library's system() gives it for the same command.
TEST_F(ShellCommandTest, StatusesAreThoseOfSystem) {
    ::setenv("QD_SHELL_COMMAND_PROBE", "set", 1);
    const char* const commands[] = {
        "exit 0",
        "exit 3",
        "exit 255",
        "kill -TERM $$",
        "qd-no-such-command 2>/dev/null",
        "test \"$QD_SHELL_COMMAND_PROBE\" = set",
        "-c 'exit 1' 2>/dev/null",
    };
    for (const char* command : commands) {
        SCOPED_TRACE(command);
        int status = 12345;
        EXPECT_TRUE(runShellCommand(command, status));
        EXPECT_EQ(status, std::system(command));
    }
    ::unsetenv("QD_SHELL_COMMAND_PROBE");
    EXPECT_TRUE(noChildLeft());
}

TEST_F(ShellCommandTest, AStopEndsTheWaitAndTheCommandByCtrlC) {
    std::thread stopper = stopWhenTold();
    int status = 0;
    EXPECT_FALSE(runShellCommand(telling("echo started TELL; exec sleep 600").c_str(), status));
    stopper.join();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    EXPECT_TRUE(noChildLeft());
}

// A command that ignores Ctrl-C is killed after the grace, and reaped.
TEST_F(ShellCommandTest, ACommandThatIgnoresCtrlCIsKilled) {
    std::thread stopper = stopWhenTold();
    int status = 0;
    EXPECT_FALSE(
        runShellCommand(telling("trap '' INT; echo started TELL; exec sleep 600").c_str(), status));
    stopper.join();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_TRUE(noChildLeft());
}

// The shell waits for a command it started (no exec of the last one): the
// stop ends that too, whether or not it ignores Ctrl-C. Once both have
// ended, nobody holds the descriptor they inherited.
TEST_F(ShellCommandTest, AStopEndsTheProcessesTheShellStarted) {
    for (const char* command :
         {"echo started TELL; sleep 600; :", "trap '' INT; echo started TELL; sleep 600; :",
          "echo started TELL; (sleep 600; :) | cat; :"}) {
        SCOPED_TRACE(command);
        withdrawStop();
        closePipe();
        freshPipe();
        int status = 0;
        {
            std::thread stopper = stopWhenTold();
            EXPECT_FALSE(runShellCommand(telling(command).c_str(), status));
            stopper.join();
        }
        EXPECT_TRUE(noChildLeft());
        EXPECT_TRUE(nobodyHoldsTheWriteEnd());
    }
}

TEST_F(ShellCommandTest, AStopBeforeTheCallRunsNoCommand) {
    requestStop(true);
    int status = 0;
    EXPECT_FALSE(runShellCommand(telling("echo ran TELL").c_str(), status));
    EXPECT_EQ(told(), "");
    EXPECT_TRUE(noChildLeft());
}

TEST_F(ShellCommandTest, AStopBetweenTasksLetsTheCommandEnd) {
    requestStop(false);
    int status = 1;
    EXPECT_TRUE(runShellCommand(telling("echo ran TELL").c_str(), status));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(told(), "ran\n");
}

// The command gets Ctrl-C and Ctrl-\ at their defaults although the caller
// ignores them, and the caller ignores Ctrl-\ only while the command runs.
void reportSignalsOfCommands() {
    std::signal(SIGINT, SIG_IGN);
    std::signal(SIGQUIT, SIG_IGN);
    int interrupted = 0;
    int quit = 0;
    runShellCommand("kill -INT $$", interrupted);
    runShellCommand("kill -QUIT $$", quit);
    std::fprintf(stderr, "INT %d, QUIT %d\n", WIFSIGNALED(interrupted) ? WTERMSIG(interrupted) : -1,
                 WIFSIGNALED(quit) ? WTERMSIG(quit) : -1);
    std::signal(SIGQUIT, SIG_DFL);
    int status = -1;
    runShellCommand("kill -QUIT $PPID", status);
    struct sigaction after;
    ::sigaction(SIGQUIT, nullptr, &after);
    std::fprintf(stderr, "the caller lived on: %d, default again: %d\n", status,
                 after.sa_handler == SIG_DFL);
    std::_Exit(0);
}

TEST(ShellCommandDeathTest, SignalsReachTheCommandAsWithSystem) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(reportSignalsOfCommands(), testing::ExitedWithCode(0),
                "^INT 2, QUIT 3\nthe caller lived on: 0, default again: 1\n$");
}

// The signals a command ignores, as /proc shows them to the command itself,
// in hexadecimal. The C library starts every program it spawns with its two
// internal signals (32 and 33) ignored, which each C library takes over
// itself: they are left out. (The command's signal mask, which starts
// empty too, is not shown: the shell, dash, empties its own at its start.)
std::string signalsACommandIgnores() {
    char path[] = "/tmp/qd_signal_state_XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0) return "no file";
    ::close(fd);
    int status = 0;
    const std::string command =
        "sed -n 's/^SigIgn:[[:space:]]*//p' /proc/self/status > " + std::string(path);
    runShellCommand(command.c_str(), status);
    unsigned long long ignored = ~0ull;
    FILE* shown = std::fopen(path, "r");
    const bool read = shown && std::fscanf(shown, "%llx", &ignored) == 1;
    if (shown) std::fclose(shown);
    ::unlink(path);
    if (!read || status != 0) return "not shown";
    const unsigned long long internal = (1ull << 31) | (1ull << 32);
    char text[32];
    std::snprintf(text, sizeof text, "ignored %llx", ignored & ~internal);
    return text;
}

void ignoreNothingInParticular(int) {}

// A command starts as a shell starts one: nothing ignored (SIGPIPE, which
// the programs here ignore, above all), whatever the caller ignores or
// handles, and with nothing blocked; only a SIGHUP the caller ignores
// (nohup) stays ignored.
void reportSignalsCommandsIgnore() {
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGUSR1, SIG_IGN);
    std::signal(SIGRTMIN + 3, SIG_IGN);
    std::signal(SIGTERM, ignoreNothingInParticular);
    sigset_t blocked;
    sigemptyset(&blocked);
    for (int signal : {SIGUSR2, SIGINT, SIGCHLD}) sigaddset(&blocked, signal);
    pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
    std::fprintf(stderr, "%s\n", signalsACommandIgnores().c_str());
    std::signal(SIGHUP, SIG_IGN);
    std::fprintf(stderr, "%s\n", signalsACommandIgnores().c_str());
    std::_Exit(0);
}

TEST(ShellCommandDeathTest, CommandsStartWithEverySignalAtItsDefault) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(reportSignalsCommandsIgnore(), testing::ExitedWithCode(0),
                "^ignored 0\nignored 1\n$");
}

// A shell that cannot be started (no process left to the user) is reported
// as the C library's system() reports it: as a shell that ended with 127.
// Root is not held to the limit, so a test run as root drops to nobody.
void reportAShellThatCannotStart() {
    const rlimit none{0, 0};
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) std::_Exit(2);
    if (::setrlimit(RLIMIT_NPROC, &none) != 0) std::_Exit(3);
    int status = 12345;
    const bool ended = runShellCommand("exit 0", status);
    std::fprintf(stderr, "ended %d, status %d, system %d\n", ended, status, std::system("exit 0"));
    std::_Exit(0);
}

TEST(ShellCommandDeathTest, AShellThatCannotStartEndsWith127AsWithSystem) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(reportAShellThatCannotStart(), testing::ExitedWithCode(0),
                "^ended 1, status " + std::to_string(127 << 8) + ", system " +
                    std::to_string(127 << 8) + "\n$");
}

}  // namespace
