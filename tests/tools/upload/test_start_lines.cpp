// What ends an upload before its walk, and the line that says why, through
// both real programs: a -language code the server does not have (a code at
// either end of the list goes, one outside it ends the run with the codes
// there are), a -startdir that cannot be entered (read from the working
// folder, the system's reason in the line) and a refused -identify (the
// line is whole, no colon left dangling).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "support/peerprocess.h"
#include "tools/upload/interruptedrun.h"
#include "tools/upload/storeclient.h"
#include "tools/upload/uploadmode.h"
#include "tools/upload/uploadtest.h"

namespace {

using interrupttest::GroupRun;
using uploadmode::kDiskModes;
using uploadmode::Mode;

// Every code the titles may have, in the order the line gives them.
const char kCodes[] =
    "af bg cs cy da el en eo eu fi fr ga gd ge hr hu it jp km kn kr mk nl no pl pt ro ru sh sk sl "
    "sp sq sr st sv th tr uk vi zh";

class StartLines : public UploadProgramDir {
  protected:
    void SetUp() override {
        UploadProgramDir::SetUp();
        makeDir("www");
        makeDir("www/tutorial");
        writeFile("www/tutorial/index.html", "<html><title>Start</title><body>s</body></html>\n");
    }

    // The mode's command line to the server at port, then more.
    static std::vector<std::string> command(const Mode& mode, int port,
                                            const std::vector<std::string>& more) {
        std::vector<std::string> args = uploadmode::connectionArguments(mode, port);
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }

    // The program's fatal error line with text.
    static std::string fatalLine(const Mode& mode, const std::string& text) {
        return std::string(mode.program()) + ". Fatal error: " + text + "\n";
    }
};

TEST_F(StartLines, OnlyTheServersLanguageCodesGoIntoTitles) {
    const struct {
        const char* code;
        bool supported;
    } cases[] = {
        {"af", true},  {"zh", true},   {"en", true}, {"ge", true}, {"de", false},
        {"EN", false}, {"zhx", false}, {"e", false}, {"", false},
    };
    for (const Mode& mode : kDiskModes) {
        TestServer server(uploadmode::serverArguments(mode));
        ASSERT_TRUE(server.ok());
        int number = 0;
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(mode.name) + ", -language '" + c.code + "'");
            // Each code's page under a name of its own, whatever its letter
            // case.
            const std::string prefix = "lang" + std::to_string(++number);
            GroupRun run(command(mode, server.port(),
                                 {"-language", c.code, "-basedir", "www", "-prefix", prefix}),
                         dir_);
            const int status = run.wait();
            const std::string page = prefix + "/tutorial/index.html";
            std::unique_ptr<QD_API> api = storeclient::connect(mode.qdtp, server.port());
            if (c.supported) {
                EXPECT_EQ(status, 0) << run.err();
                // The server gives the title over QDTP (the name), the page
                // over the native protocol: the code is the upload's.
                const std::string title = storeclient::valuesOf(*api, page, "Title");
                EXPECT_EQ(title.rfind(std::string(c.code) + ":", 0), 0u) << title;
                continue;
            }
            EXPECT_EQ(status, 254) << run.err();
            const std::string named = *c.code ? c.code : "an empty code";
            const std::string line = fatalLine(
                mode, "Language not supported: " + named + " (the language codes: " + kCodes + ")");
            EXPECT_NE(run.err().find(line), std::string::npos) << run.err();
            EXPECT_EQ(storeclient::valuesOf(*api, page, "Title"), storeclient::kNoObject);
        }
    }
}

// A relative -startdir is read from the working folder, not from basedir:
// "tutorial" beside www is no folder, "www/tutorial" is the one in the
// tree; a -basedir that is missing or a file cannot be entered either. A
// step the system refuses says why, in the one line of the fatal error
// (once it came twice, a bare "FatalError: ..." before it).
TEST_F(StartLines, AFolderThatCannotBeEnteredSaysWhyOnce) {
    writeFile("afile", "text\n");
    const struct {
        std::vector<std::string> folders;
        const char* line;  // the fatal error's text; null: the run goes
    } cases[] = {
        {{"-basedir", "www", "-startdir", "tutorial"},
         "change directory failed: tutorial (No such file or directory)"},
        {{"-basedir", "www", "-startdir", "www/tutorial/index.html"},
         "change directory failed: www/tutorial/index.html (Not a directory)"},
        {{"-basedir", "nosuch"}, "change directory failed: nosuch (No such file or directory)"},
        {{"-basedir", "afile"}, "change directory failed: afile (Not a directory)"},
        {{"-basedir", "www", "-startdir", "www/tutorial"}, nullptr},
    };
    for (const Mode& mode : kDiskModes) {
        TestServer server(uploadmode::serverArguments(mode));
        ASSERT_TRUE(server.ok());
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(mode.name) + ", " + c.folders[1] +
                         (c.folders.size() > 2 ? " -startdir " + c.folders[3] : ""));
            GroupRun run(command(mode, server.port(), c.folders), dir_);
            const int status = run.wait();
            if (!c.line) {
                EXPECT_EQ(status, 0) << run.err();
                std::unique_ptr<QD_API> api = storeclient::connect(mode.qdtp, server.port());
                EXPECT_EQ(storeclient::valuesOf(*api, "tutorial/index.html", "Name"),
                          "tutorial/index.html\n");
                continue;
            }
            EXPECT_EQ(status, 241) << run.err();
            EXPECT_NE(run.err().find(fatalLine(mode, c.line)), std::string::npos) << run.err();
            EXPECT_EQ(interrupttest::occurrences(run.err() + run.out(), c.line), 1) << run.err();
        }
    }
}

// -hopo makes every page's address ("http://" HOPO "/..."), so one that is
// not HOST or HOST:PORT would fail every page: it is an option error of
// both programs, with the form it takes, before any connection; a host with
// its port goes.
TEST_F(StartLines, AHopoThatIsNoHostAndPortEndsTheRunBeforeItConnects) {
    const struct {
        const char* hopo;
        bool taken;
        const char* said = nullptr;  // the line, where it is not the usual one
    } cases[] = {
        {"www.example.org:abc", false},
        {"http://www.example.org/", false,
         "Parser: -hopo http://www.example.org/ is a web address: give the host alone (-hopo "
         "www.example.org)\n"},
        {"www.example.org:65536", false},
        {"www.example.org:8080", true},
    };
    for (const Mode& mode : kDiskModes) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(mode.name) + ", -hopo " + c.hopo);
            TestServer server(uploadmode::serverArguments(mode));
            ASSERT_TRUE(server.ok());
            GroupRun run(command(mode, server.port(), {"-basedir", "www", "-hopo", c.hopo}), dir_);
            const int status = run.wait();
            if (c.taken) {
                EXPECT_EQ(status, 0) << run.err();
                EXPECT_EQ(run.out().find("base of the HTML document"), std::string::npos)
                    << run.out();
                std::unique_ptr<QD_API> api = storeclient::connect(mode.qdtp, server.port());
                EXPECT_EQ(storeclient::valuesOf(*api, "tutorial/index.html", "Name"),
                          "tutorial/index.html\n");
                continue;
            }
            EXPECT_EQ(status, 1) << run.err();
            if (c.said) {
                EXPECT_EQ(run.err(), std::string(c.said) + "Try -help\n");
            } else {
                EXPECT_EQ(run.err(), std::string("Parser: -hopo is not HOST or HOST:PORT (a port 1 "
                                                 "to 65535): \"") +
                                         c.hopo + "\"\nTry -help\n");
            }
            EXPECT_TRUE(server.events("accepted", 0).empty());
        }
    }
}

// qdupload ends at a refused identification (status 255) with a line that
// is whole, over either protocol: its reason has no quote to end it.
TEST_F(StartLines, ARefusedIdentificationEndsWithAWholeLine) {
    const struct {
        Mode mode;
        const char* line;
    } cases[] = {
        {uploadmode::kQduploadNative,
         "QD_API_Error: The identification was refused: the connection does not act for the "
         "user asked for\n"},
        {uploadmode::kQduploadQdtp,
         "QD_API_Error: Identify refused: the server refused the credential, which is "
         "forgotten\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode.name);
        TestServer server(uploadmode::serverArguments(c.mode, {"--user", "alice:secret"}));
        ASSERT_TRUE(server.ok());
        GroupRun run(
            command(c.mode, server.port(), {"-identify", "alice wrong", "-basedir", "www"}), dir_);
        EXPECT_EQ(run.wait(), 255) << run.err();
        EXPECT_NE(run.err().find(c.line), std::string::npos) << run.err();
        std::unique_ptr<QD_API> api = storeclient::connect(c.mode.qdtp, server.port());
        EXPECT_EQ(storeclient::valuesOf(*api, "tutorial", "Name"), storeclient::kNoObject);
    }
}

}  // namespace
