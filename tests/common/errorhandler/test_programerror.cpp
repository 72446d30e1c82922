#include <gtest/gtest.h>

#include <cstdio>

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
