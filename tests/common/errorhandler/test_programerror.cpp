#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/errorhandler/programerror.h"

namespace {

std::string captured(void (*write)(const char*), const char* text) {
    testing::internal::CaptureStderr();
    write(text);
    return testing::internal::GetCapturedStderr();
}

void cleanup() {
    std::fputs("cleaning up\n", stderr);
}

// Leaves `text` in a fully buffered stream of its own on standard error.
void heldInAStream(const char* text) {
    FILE* stream = fdopen(dup(STDERR_FILENO), "w");
    setvbuf(stream, nullptr, _IOFBF, BUFSIZ);
    std::fputs(text, stream);
}

// Makes standard error a pipe or a socket that is full and that nobody
// reads (the reading end stays open); a hang is ended by the alarm.
void onAFullOutput(bool socket) {
    int ends[2];
    if (socket ? ::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0 : ::pipe(ends) != 0)
        std::_Exit(2);
    ::fcntl(ends[1], F_SETFL, O_NONBLOCK);
    const std::string block(4096, 'x');
    while (::write(ends[1], block.data(), block.size()) > 0) {
    }
    ::write(ends[1], "x", 1);
    ::fcntl(ends[1], F_SETFL, 0);
    ::dup2(ends[1], STDERR_FILENO);
    ::alarm(120);
}

}  // namespace

TEST(ProgramError, PrefixIsEmptyUntilANameIsSet) {
    EXPECT_EQ(captured(printError, "x"), ". Error: x\n");
    setProgramName("qdupload", nullptr);
    EXPECT_EQ(captured(printMessage, "done"), "qdupload: done\n");
    EXPECT_EQ(captured(printError, "no such host"), "qdupload. Error: no such host\n");
}

TEST(ProgramErrorDeathTest, FatalErrorRunsTheCleanupBetweenItsTwoLinesAndExits) {
    // The name is set in the child only, so other tests see none.
    EXPECT_EXIT((setProgramName("qdjs", cleanup),
                 fatalError("* javascript initialization error (runtime)", 101)),
                testing::ExitedWithCode(101),
                "^qdjs\\. Fatal error: \\* javascript initialization error \\(runtime\\)\n"
                "cleaning up\n"
                "qdjs terminated with exit code 101\\.\n$");
    EXPECT_EXIT((setProgramName("tool", nullptr), fatalError("boom", 3)),
                testing::ExitedWithCode(3),
                "^tool\\. Fatal error: boom\ntool terminated with exit code 3\\.\n$");
    EXPECT_EXIT((setProgramName("tool", nullptr), fatalError("negative", -1)),
                testing::ExitedWithCode(255), "terminated with exit code -1\\.\n$");
}

namespace {
int cleanups = 0;
void countingCleanup() {
    ++cleanups;
    std::fprintf(stderr, "cleanup call %d\n", cleanups);
}
}  // namespace

TEST(ProgramErrorDeathTest, CleanupRunsExactlyOnce) {
    EXPECT_EXIT((setProgramName("qdjs", countingCleanup), fatalError("once", 7)),
                testing::ExitedWithCode(7), "cleanup call 1\nqdjs terminated");
}

// The lines a user's Ctrl-C ends with, written without waiting: exactly the
// lines of fatalError, without the clean-up function. fatalErrorNow ends
// at once; fatalErrorWithoutWaiting through exit, which flushes the
// streams (here one of its own on standard error, after the lines).
TEST(ProgramErrorDeathTest, TheLinesWithoutWaitingAreThoseOfFatalError) {
    EXPECT_EXIT((setProgramName("qdjs", cleanup), fatalErrorNow("* interrupted", 130)),
                testing::ExitedWithCode(130),
                "^qdjs\\. Fatal error: \\* interrupted\nqdjs terminated with exit code 130\\.\n$");
    EXPECT_EXIT((setProgramName("qdjs", cleanup), heldInAStream("held\n"),
                 fatalErrorWithoutWaiting("* interrupted", 130)),
                testing::ExitedWithCode(130),
                "^qdjs\\. Fatal error: \\* interrupted\nqdjs terminated with exit code 130\\.\n"
                "held\n$");
    EXPECT_EXIT((setProgramName("qdjs", cleanup), heldInAStream("dropped\n"),
                 fatalErrorNow("* interrupted", 130)),
                testing::ExitedWithCode(130), "exit code 130\\.\n$");
}

// Standard error a pipe or a socket that nobody reads, full: both end with
// their code at once, whatever of the lines did not fit dropped.
TEST(ProgramErrorDeathTest, AFullOutputDoesNotHoldTheEndUp) {
    for (bool socket : {false, true}) {
        SCOPED_TRACE(socket ? "socket" : "pipe");
        EXPECT_EXIT((onAFullOutput(socket), fatalErrorNow("* interrupted", 130)),
                    testing::ExitedWithCode(130), "");
        EXPECT_EXIT((onAFullOutput(socket), fatalErrorWithoutWaiting("* interrupted", 130)),
                    testing::ExitedWithCode(130), "");
    }
}
