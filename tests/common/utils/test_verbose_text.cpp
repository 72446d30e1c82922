/*
 * Checks QD_VERBOSE_TEXT by capturing stderr: with verboseFlag at 0 the macro must neither write
 * nor evaluate its argument, and with 1 it writes the text and a line end.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/utils/verbose.h"

namespace {

int built = 0;

RString expensive(const char* text) {
    ++built;
    return RString(text);
}

// Sets verboseFlag for one scope.
struct VerboseScope {
    // Saves the flag before changing it, so the destructor restores it even when a test returns
    // early.
    explicit VerboseScope(int flag) : saved(verboseFlag) { verboseFlag = flag; }
    ~VerboseScope() { verboseFlag = saved; }
    int saved;
};

TEST(VerboseText, TextIsBuiltAndWrittenOnlyWhileVerbose) {
    struct Case {
        int flag;
        int builds;
        const char* output;
    };
    for (const Case& c : {Case{0, 0, ""}, Case{1, 1, "piece: 7 bytes\n"}}) {
        VerboseScope scope(c.flag);
        // The counter outlives a round, so each case starts again from zero.
        built = 0;
        testing::internal::CaptureStderr();
        QD_VERBOSE_TEXT(expensive("piece: ") + "7 bytes");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.output) << c.flag;
        EXPECT_EQ(built, c.builds) << c.flag;
    }
}

TEST(VerboseText, TakesEveryStringType) {
    VerboseScope scope(1);
    testing::internal::CaptureStderr();
    QD_VERBOSE_TEXT("plain");
    QD_VERBOSE_TEXT(std::string("std ") + "string");
    QD_VERBOSE_TEXT(RString("r") + "string");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "plain\nstd string\nrstring\n");
}

}  // namespace
