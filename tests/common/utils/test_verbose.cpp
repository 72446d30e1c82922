/*
 * Checks the trace switchboard: which statements a level lets through, where the lines go, and how
 * the trace macros use both. A level is split into words, which are raised to upper case and
 * compared with the alternatives of a statement; the -verbose switch adds DEB for a level that has
 * at least one word. The trace macros write through the one installed instance, which setInstance
 * owns and deletes when it is replaced, so the tests that install one leave a fresh quiet one
 * behind.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <ctime>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <string>

#include "common/utils/verbose.h"

namespace {

const char* const kStampPattern =
    "[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{6}: ";

TEST(VerboseTest, NewSwitchboardIsQuietAndWritesToStandardError) {
    Verbose verbose;
    EXPECT_TRUE(verbose.quiet());
    EXPECT_EQ(verbose.file(), stderr);
    EXPECT_EQ(verbose.prefix(), "");
    EXPECT_FALSE(verbose.isOn("DEB", true));
}

TEST(VerboseTest, LevelDecidesWhichStatementsPrint) {
    struct Case {
        const char* level;
        const char* statement;
        bool deb;  // the -verbose switch
        bool printed;
    };
    // Blanks, tabs and plus signs separate the words of a level, and | the alternatives of a
    // statement, of which one match is enough. Whole words are compared: QDTPPROT does not enable
    // QDTPPROT6. STAMP enables no statement of its own, but it ends the quiet state, so DEB prints
    // with the switch on.
    const Case cases[] = {
        {"all", "ANYTHING", false, true},
        {"ALL STAMP", "ANYTHING", false, true},
        {"deb_js+DEB_DISP", "DEB_JS", false, true},
        {"deb_js+DEB_DISP", "DEB_DISP", false, true},
        {"deb_js+DEB_DISP", "DEB_KORVAL", false, false},
        {"deb_js+DEB_DISP", "deb_js", false, false},  // statements are matched exactly
        {"QDTPOBJECT", "DEB|QDTPOBJECT", false, true},
        {"DEB_JS", "DEB|QDTPOBJECT", true, true},  // -verbose enables DEB ...
        {"DEB_JS", "DEB|QDTPOBJECT", false, false},
        {"", "DEB|QDTPOBJECT", true, false},  // ... but not on a quiet switchboard
        {"", "ANYTHING", false, false},
        {" \t+ ", "ANYTHING", true, false},  // separators alone leave it quiet
        {"stamp", "DEB", true, true},
        {"stamp", "ANYTHING", false, false},
        {"QDTPPROT6", "QDTPPROT|QDTPPROT6", false, true},
        {"QDTPPROT", "QDTPPROT|QDTPPROT6", false, true},
        {"QDTPPROT", "QDTPPROT6", false, false},
        {"d", "A B\tC|D", false, true},
        {"a+\tb  c", "C", false, true},
        {"deb", "DEB", false, true},  // DEB can also be named directly
        {"deb_js", "", true, false},
    };
    for (const Case& c : cases) {
        Verbose verbose;
        EXPECT_TRUE(verbose.setLevel(c.level));
        EXPECT_EQ(verbose.isOn(c.statement, c.deb), c.printed)
            << "level '" << c.level << "', statement '" << c.statement << "', deb " << c.deb;
    }
}

TEST(VerboseTest, QuietUntilATokenIsGiven) {
    Verbose verbose;
    verbose.setLevel("");
    EXPECT_TRUE(verbose.quiet());
    verbose.setLevel("+");
    EXPECT_TRUE(verbose.quiet());
    verbose.setLevel("x");
    EXPECT_FALSE(verbose.quiet());
    verbose.setLevel("");
    EXPECT_TRUE(verbose.quiet());
}

TEST(VerboseTest, SettingTheLevelAgainReplacesIt) {
    Verbose verbose;
    verbose.setLevel("ALL+STAMP+ONE");
    verbose.setLevel("two");
    // ONE and ALL must both be gone, ALL being checked through a word that no level named; the
    // empty prefix shows that STAMP went too.
    EXPECT_FALSE(verbose.isOn("ONE", false));
    EXPECT_FALSE(verbose.isOn("OTHER", false));
    EXPECT_TRUE(verbose.isOn("TWO", false));
    EXPECT_EQ(verbose.prefix(), "");
}

TEST(VerboseTest, StampIsTheCurrentUniversalTime) {
    Verbose verbose;
    verbose.setLevel("stamp");
    const time_t before = std::time(nullptr);
    const std::string prefix = verbose.prefix().c_str();
    const time_t after = std::time(nullptr);
    ASSERT_THAT(prefix, ::testing::MatchesRegex(kStampPattern));

    std::tm stamped = {};
    std::istringstream in(prefix);
    in >> std::get_time(&stamped, "%Y/%m/%d %H:%M:%S");
    ASSERT_FALSE(in.fail()) << prefix;
    // The stamp is in universal time, so timegm converts it; mktime would read it as local time.
    // The fraction behind the seconds stays unparsed.
    const time_t seconds = timegm(&stamped);
    EXPECT_GE(seconds, before - 1);  // time() may lag the finer clock
    EXPECT_LE(seconds, after + 1);
}

class VerboseOutputTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process number keeps test processes that run at the same time apart; a leftover file
        // is removed because output is appended to what is there.
        path_ = ::testing::TempDir() + "verbose_output_" + std::to_string(getpid()) + ".txt";
        std::remove(path_.c_str());
    }
    void TearDown() override { std::remove(path_.c_str()); }

    std::string contents() const {
        std::ifstream in(path_);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::string path_;
};

TEST_F(VerboseOutputTest, FileOutputAppends) {
    { std::ofstream(path_) << "earlier\n"; }
    Verbose verbose;
    ASSERT_TRUE(verbose.setOutput(path_.c_str()));
    EXPECT_NE(verbose.file(), stderr);
    verbose.writeLine("first");
    verbose.stream() << "second " << 2 << '\n';
    verbose.stream().flush();
    EXPECT_EQ(contents(), "earlier\nfirst\nsecond 2\n");

    EXPECT_TRUE(verbose.setOutput("-"));
    EXPECT_EQ(verbose.file(), stderr);
}

TEST_F(VerboseOutputTest, UnopenableFileKeepsStandardError) {
    Verbose verbose;
    ASSERT_TRUE(verbose.setOutput(path_.c_str()));
    // A good file was set first, so this shows that a failed open goes back to stderr and does not
    // stay with the earlier file.
    EXPECT_FALSE(verbose.setOutput("/nonexistent-directory/verbose.txt"));
    EXPECT_EQ(verbose.file(), stderr);
}

TEST_F(VerboseOutputTest, TraceStatementsWriteStampedLines) {
    auto* verbose = new Verbose;
    Verbose::setInstance(verbose);
    ASSERT_EQ(&Verbose::instance(), verbose);
    ASSERT_TRUE(verbose->setOutput(path_.c_str()));
    verbose->setLevel("deb_x+stamp");

    QD_TRACE("DEB_X", "Widget::turn(): angle = " << 42 << ", owner = " << tracePointer(nullptr));
    QD_TRACE("DEB_Y", "not enabled");
    QD_TRACEF("DEB_Y|DEB_X", "Widget::%s(): %d", "spin", 7);
    // The level names neither DEB nor DEB_Z, so this statement depends on the flag alone: printed
    // with it, dropped without. Three lines in all reach the file.
    verboseFlag = 1;
    QD_TRACE("DEB|DEB_Z", "debug through -verbose");
    verboseFlag = 0;
    QD_TRACE("DEB|DEB_Z", "debug without -verbose");

    const std::string stamp = kStampPattern;
    const std::string expected = stamp + "Widget::turn\\(\\): angle = 42, owner = nil\n" + stamp +
                                 "Widget::spin\\(\\): 7\n" + stamp + "debug through -verbose\n";
    // The file is read while the switchboard still has it open, so each trace line must reach it
    // without an explicit flush.
    EXPECT_THAT(contents(), ::testing::MatchesRegex(expected));

    Verbose::setInstance(new Verbose);  // deletes ours, which closes the file
    QD_TRACE("DEB_X", "quiet again");
    EXPECT_THAT(contents(), ::testing::MatchesRegex(expected));
}

TEST(VerboseTest, SetInstanceDeletesThePreviousOne) {
    static int destroyed = 0;
    struct Counted : Verbose {
        ~Counted() override { ++destroyed; }
    };
    Verbose::setInstance(new Counted);
    EXPECT_EQ(destroyed, 0);
    Verbose::setInstance(new Verbose);
    EXPECT_EQ(destroyed, 1);
    Verbose& instance = Verbose::instance();
    EXPECT_EQ(&Verbose::instance(), &instance);
}

TEST(VerboseTest, PlainDiagnosticLinesNeedTheVerboseSwitch) {
    ::testing::internal::CaptureStderr();
    verboseFlag = 0;
    // These lines depend on the flag and not on a level, so just the call made while it is 1 is
    // captured.
    QD_VERBOSE_LINE("Socket::close(): %d", 3);
    verboseFlag = 1;
    QD_VERBOSE_LINE("Socket::close(): %d", 4);
    verboseFlag = 0;
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Socket::close(): 4\n");
}

TEST(VerboseTest, PointersPrintAsPercentPOrNil) {
    int value = 0;
    char expected[32];
    // How %p looks depends on the C library, so the expected text is produced with snprintf; a
    // null pointer is the exception and has a fixed spelling.
    std::snprintf(expected, sizeof expected, "%p", static_cast<void*>(&value));
    EXPECT_EQ(tracePointer(&value), expected);
    EXPECT_EQ(tracePointer(nullptr), "nil");
}

}  // namespace
