/*
 * Checks MessageHandler from three sides: expanding the % escapes of a message text, choosing the
 * language a text is read from, and finding a program's directory so that its message files can be
 * read from there. The handler reads its texts through the one shared ResourceFile instance, so
 * the tests that look messages up install a fresh instance first and put nullptr back afterwards.
 * The files are real ones in scratch directories. Several locate_binary tests also change the
 * working directory and PATH, which belong to the whole process and must be restored.
 */
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "common/errorhandler/messagehandler.h"
#include "common/errorhandler/resourcefile.h"
#include "common/utils/verbose.h"

namespace {

// Source 12 and code 5 form the lookup key, matching lines that begin "12 5" in a message file.
// The file name and the three positions stay unset, which the built-in text shows as empty and 0.
UniversalErrorEntry sample() {
    return UniversalErrorEntry(5, "a.html").setSource(12).setSourceName("Parser").setLine(3);
}

class TempDir {
  public:
    TempDir() {
        // mkdtemp replaces the Xs in place, so this has to be a writable array.
        char pattern[] = "/tmp/qd_msg_XXXXXX";
        path = mkdtemp(pattern);
    }
    ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
    // The temporary stream is closed at the end of its statement, so the text is written before
    // chmod runs. chmod gives the exact mode whatever the umask, which the executable cases depend
    // on.
    void write(const std::string& name, const std::string& text, mode_t mode = 0644) {
        std::ofstream(path + "/" + name) << text;
        chmod((path + "/" + name).c_str(), mode);
    }
    std::string path;
};

// Runs with a given working directory and PATH, restoring both.
class Environment {
  public:
    // A null path removes PATH altogether, which locate_binary treats differently from an empty
    // one.
    Environment(const std::string& cwd, const char* path) {
        char buffer[1024];
        oldCwd_ = getcwd(buffer, sizeof buffer);
        const char* old = std::getenv("PATH");
        hadPath_ = old != nullptr;
        // Copied, because the setenv below may invalidate the string getenv returned.
        if (old) oldPath_ = old;
        EXPECT_EQ(chdir(cwd.c_str()), 0);
        if (path)
            setenv("PATH", path, 1);
        else
            unsetenv("PATH");
    }
    // Also undoes setenv calls a test makes while the object lives. Declared after the TempDir, it
    // is destroyed first, so the process has left the directory before that is removed.
    ~Environment() {
        EXPECT_EQ(chdir(oldCwd_.c_str()), 0);
        if (hadPath_)
            setenv("PATH", oldPath_.c_str(), 1);
        else
            unsetenv("PATH");
    }

  private:
    std::string oldCwd_, oldPath_;
    bool hadPath_;
};

}  // namespace

TEST(MessageExpansion, EscapesTakeTheReasonsFields) {
    // The quote itself looks like an escape: %q must give "q%c" unchanged, so inserted fields are
    // not expanded again.
    UniversalErrorEntry e = UniversalErrorEntry(-4, "q%c")
                                .setSource(-1)
                                .setSourceName("Mod")
                                .setFile("f.txt")
                                .setLine(9)
                                .setXPos(1)
                                .setYPos(-2)
                                .setZPos(3);
    // A percent sign before an unknown character vanishes together with it, and "%%" is such a
    // pair: "a%%b" gives "ab". A literal percent sign needs a backslash, so 50\% gives 50%.
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"%c/%r/%n/%q/%f/%l/%x/%y/%z", "-1/-4/Mod/q%c/f.txt/9/1/-2/3"},
        {"line%.break", "line\nbreak"},
        {"50\\%", "50%"},
        {"\\%c", "%c"},
        {"a%%b", "ab"},
        {"a%wb", "ab"},
        {"trailing%", "trailing"},
        {"no escapes", "no escapes"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(MessageHandler::expand(c.text, e), c.expected) << c.text;
}

class MessageHandlerTest : public testing::Test {
  protected:
    void SetUp() override {
        // Installed before setDirectory, so that the directory applies to this test's instance and
        // no language loaded by an earlier test is still there.
        ResourceFile::setInstance(new ResourceFile);
        MessageHandler::setDirectory(dir.path.c_str());
    }
    void TearDown() override { ResourceFile::setInstance(nullptr); }
    // Created before SetUp and removed after TearDown, so the files exist for as long as the
    // instance reads them.
    TempDir dir;
};

TEST_F(MessageHandlerTest, RequestedLanguageFirstWithoutTouchingEnglish) {
    dir.write("qdresource.de", "12 5 Kann %q nicht lesen (Zeile %l)\n");
    dir.write("qdresource.en", "12 5 Cannot read %q (line %l)\n12 6 only English\n");
    MessageHandler handler;
    // "ge" selects the file that ends in "de".
    handler.setLanguage(QDLanguage("ge"));
    EXPECT_EQ(handler.message(sample()), "Kann a.html nicht lesen (Zeile 3)");
    // Must stay ahead of the lookups below, which do load English.
    EXPECT_FALSE(ResourceFile::instance().entry("en").ok());

    // The German file has no 12 6, so the handler goes on to the English one.
    EXPECT_EQ(handler.message(UniversalErrorEntry(6).setSource(12)), "only English");
    // A language passed with the call takes precedence over the one set on the handler.
    EXPECT_EQ(handler.message(sample(), QDLanguage("en")), "Cannot read a.html (line 3)");
}

TEST_F(MessageHandlerTest, BuiltInTextListsTheFieldsWhenNoFileHasTheMessage) {
    dir.write("qdresource.en", "1 1 something else\n");
    MessageHandler handler;
    testing::internal::CaptureStderr();
    // There is no French file and the English one holds only 1 1, so both lookups miss. The
    // complaint about the missing file is captured just to keep it out of the test output.
    std::string text = handler.message(sample(), QDLanguage("fr")).c_str();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(text,
              "12.5: No resource available:\n"
              "sourceName(): Parser\n"
              "quote()     : a.html\n"
              "file()      : \n"
              "line()      : 3\n"
              "xPos()      : 0\n"
              "yPos()      : 0\n"
              "zPos()      : 0\n");
}

TEST_F(MessageHandlerTest, ConstructorsPointTheMessageFiles) {
    MessageHandler named(RString(dir.path.c_str()), RString("texts"));
    EXPECT_EQ(ResourceFile::instance().name(), "texts");
    // Written after the handler was constructed: the file is opened at the first lookup, not
    // before.
    dir.write("texts.en", "2 2 from texts\n");
    EXPECT_EQ(named.message(UniversalErrorEntry(2).setSource(2)), "from texts");
}

TEST(LocateBinary, FindsTheProgramsDirectoryThePartWays) {
    TempDir dir;
    mkdir((dir.path + "/bin").c_str(), 0755);
    dir.write("bin/qdjs", "#!/bin/sh\n", 0755);
    dir.write("bin/plain", "data\n", 0644);
    const std::string bin = dir.path + "/bin";

    // Absolute path.
    EXPECT_EQ(MessageHandler::locate_binary((bin + "/qdjs").c_str()), bin.c_str());
    {
        // Relative path with a slash, against the working directory.
        Environment env(dir.path, "/nonexistent");
        // The directory part is appended to the working directory as it stands, so "./" is kept
        // rather than normalised.
        EXPECT_EQ(MessageHandler::locate_binary("./bin/qdjs"), (dir.path + "/./bin").c_str());
        // PATH: empty components skipped, absolute ones get an extra slash,
        // relative ones the working directory.
        setenv("PATH", ("/nonexistent::" + bin).c_str(), 1);
        EXPECT_EQ(MessageHandler::locate_binary("qdjs"), ("/" + bin).c_str());
        setenv("PATH", ":bin", 1);
        EXPECT_EQ(MessageHandler::locate_binary("qdjs"), bin.c_str());
        // A file that may not be executed is not the program.
        setenv("PATH", bin.c_str(), 1);
        // A PATH search without a match gives an empty string, unlike the "." for a path that
        // fails or an unset PATH.
        EXPECT_EQ(MessageHandler::locate_binary("plain"), "");
        EXPECT_EQ(MessageHandler::locate_binary("absent"), "");
    }
}

// Everything up to the first "=" of PATH is dropped (a value pasted as
// "PATH=..."), so a directory in front of it is not searched.
TEST(LocateBinary, PathValueHoldingAnEqualsSign) {
    TempDir dir;
    mkdir((dir.path + "/bin").c_str(), 0755);
    dir.write("bin/qdjs", "#!/bin/sh\n", 0755);
    const std::string bin = dir.path + "/bin";
    struct Case {
        std::string path;
        std::string expected;
    };
    // The word before the sign does not matter: "/nonexistent=" is cut off just as "PATH=" is.
    const Case cases[] = {
        {"PATH=" + bin, "/" + bin},
        {"PATH=/nonexistent:" + bin, "/" + bin},
        {"/nonexistent=" + bin, "/" + bin},
        {"==" + bin, ""},               // "=/..." is a relative component
        {bin + ":x=/nonexistent", ""},  // bin is dropped with "x="
        {bin + "=:bin", bin},           // only "bin", relative to the cwd
        {"PATH=", ""},                  // nothing left to search
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Environment env(dir.path, c.path.c_str());
        testing::internal::CaptureStderr();
        EXPECT_EQ(MessageHandler::locate_binary("qdjs"), c.expected.c_str());
        // Even a search that finds nothing, or has nothing left to search, prints no message.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
}

// A program in the root directory has no directory to give. The root is a
// scratch directory here: a child process enters it with chroot.
TEST(LocateBinaryDeathTest, ProgramInTheRootDirectoryIsAFatalErrorWithNoDirectory) {
    TempDir root;
    root.write("qdjs", "#!/bin/sh\n", 0755);
    // The statement runs in a child process, so the changed root never reaches the other tests.
    // Its exit code carries the result: 0 for an empty directory, 1 for any other, 2 when the
    // scratch root could not be entered.
    EXPECT_EXIT(
        {
            // Unprivileged, a user and mount namespace of its own allows chroot.
            if (geteuid() != 0) unshare(CLONE_NEWUSER | CLONE_NEWNS);
            if (chroot(root.path.c_str()) != 0 || chdir("/") != 0) {
                std::perror("chroot");
                _exit(2);
            }
            const bool empty = MessageHandler::locate_binary("/qdjs").length() == 0;
            std::fflush(stderr);
            _exit(empty ? 0 : 1);  // no exit handlers: the sanitizers need /proc
        },
        testing::ExitedWithCode(0), "^MessageHandler: fatal error in locate_binary\\(\\)\n$");
    // Outside it, /qdjs is simply not there.
    testing::internal::CaptureStderr();
    EXPECT_EQ(MessageHandler::locate_binary("/qdjs"), ".");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "MessageHandler: cannot stat binary '/qdjs'\n");
}

TEST(LocateBinary, FailuresSayWhyAndGiveDot) {
    TempDir dir;
    dir.write("plain", "data\n", 0644);
    testing::internal::CaptureStderr();
    // The file exists, but without execute permission it gets the same message as a missing one.
    EXPECT_EQ(MessageHandler::locate_binary((dir.path + "/plain").c_str()), ".");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "MessageHandler: cannot stat binary '" + dir.path + "/plain'\n");
    Environment env(dir.path, nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(MessageHandler::locate_binary("qdjs"), ".");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "MessageHandler: environment variable PATH not set\n");
    testing::internal::CaptureStderr();
    // PATH is still unset here, yet the message concerns the file: a name with a slash is resolved
    // against the working directory without asking for PATH.
    EXPECT_EQ(MessageHandler::locate_binary("sub/qdjs"), ".");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "MessageHandler: cannot stat binary '" + dir.path + "/sub/qdjs'\n");
}

TEST(LocateBinary, TracesItsWayWhenVerbose) {
    TempDir dir;
    dir.write("qdjs", "#!/bin/sh\n", 0755);
    verboseFlag = 1;
    testing::internal::CaptureStderr();
    MessageHandler::locate_binary((dir.path + "/qdjs").c_str());
    std::string traced = testing::internal::GetCapturedStderr();
    // The flag is global, so it is reset before the comparison and later tests stay quiet.
    verboseFlag = 0;
    EXPECT_EQ(traced, "MessageHandler::locate_binary(" + dir.path +
                          "/qdjs)\n"
                          "MessageHandler::locate_binary: absolute path\n"
                          "MessageHandler::locate_binary: binary found\n"
                          "MessageHandler::locate_binary: path = " +
                          dir.path + "\n");
}

// A program that cannot be located still finds its message files beside
// itself, never in the working directory.
TEST(MessageHandlerBinary, FallsBackToTheRunningProgramsDirectory) {
    ResourceFile::setInstance(new ResourceFile);
    testing::internal::CaptureStderr();
    MessageHandler handler("/nonexistent/qdjs");
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(ResourceFile::instance().directory(), ResourceFile::defaultDirectory());
    // "." is what locate_binary returns on failure; taken as the directory, it would mean the
    // working directory.
    EXPECT_NE(ResourceFile::instance().directory(), ".");

    TempDir dir;
    dir.write("qdjs", "#!/bin/sh\n", 0755);
    // A program that can be located replaces the fallback directory with its own.
    MessageHandler::setBinary((dir.path + "/qdjs").c_str());
    EXPECT_EQ(ResourceFile::instance().directory(), dir.path.c_str());
    ResourceFile::setInstance(nullptr);
}
