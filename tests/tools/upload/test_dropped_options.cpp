// Options that a run took and then dropped without a word, through the real
// programs: -replace beside -exist (which wins, so -replace replaces
// nothing: a line says so) and -identify with something left to ask and no
// terminal to ask on (a session without one, standard input /dev/null, a
// file, a pipe or closed: a line names what is missing and says how to give
// both; qdupload ends as for a refused identification, qdwebload goes on as
// the user it is).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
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
using interrupttest::occurrences;
using interrupttest::Streams;
using uploadmode::kDiskModes;
using uploadmode::Mode;

const char kOverruled[] =
    ": warning: -exist wins over -replace: what exists is kept as it is, and -replace replaces "
    "nothing\n";
const char kNoTerminal[] =
    " on a terminal, and standard input is not a terminal: -identify '%s password' gives both "
    "without one\n";

// The line of a program for an -identify that asks for what `asks` names,
// the hint giving both with `user`.
std::string noTerminalLine(const Mode& mode, const std::string& asks, const std::string& user) {
    char tail[256];
    std::snprintf(tail, sizeof tail, kNoTerminal, user.c_str());
    return std::string(mode.program()) + ": " + asks + tail;
}

class DroppedOptions : public UploadProgramDir {
  protected:
    void SetUp() override {
        UploadProgramDir::SetUp();
        makeDir("www");
        writeFile("www/a.txt", "first\n");
    }
    // The mode's upload of www with more options, detached from any
    // terminal (standard input as streams has it); its status.
    int upload(const Mode& mode, int port, const std::vector<std::string>& more, std::string& err,
               const Streams& streams = Streams::detachedWithout({})) {
        std::vector<std::string> args = uploadmode::programArguments(mode, port);
        args.insert(args.end(), more.begin(), more.end());
        GroupRun run(args, dir_, streams);
        const int status = run.wait();
        err = run.err();
        return status;
    }
};

// In either order -exist keeps the stored content and -replace alone
// replaces it; only the pair gives the line.
TEST_F(DroppedOptions, ExistBesideReplaceIsTold) {
    for (const Mode& mode : kDiskModes) {
        SCOPED_TRACE(mode.name);
        TestServer server(uploadmode::serverArguments(mode));
        ASSERT_TRUE(server.ok());
        std::string err;
        ASSERT_EQ(upload(mode, server.port(), {}, err), 0) << err;
        writeFile("www/a.txt", "second\n");
        const std::string line = std::string(mode.program()) + kOverruled;
        for (const std::vector<std::string>& pair :
             {std::vector<std::string>{"-replace", "-exist"}, {"-exist", "-replace"}}) {
            SCOPED_TRACE(pair[0] + " " + pair[1]);
            EXPECT_EQ(upload(mode, server.port(), pair, err), 0) << err;
            EXPECT_EQ(occurrences(err, line), 1) << err;
            const std::unique_ptr<QD_API> api = storeclient::connect(mode.qdtp, server.port());
            EXPECT_EQ(storeclient::contentOf(*api, "a.txt"), "first\n");
        }
        EXPECT_EQ(upload(mode, server.port(), {"-replace"}, err), 0) << err;
        EXPECT_EQ(occurrences(err, "-exist wins"), 0) << err;
        const std::unique_ptr<QD_API> api = storeclient::connect(mode.qdtp, server.port());
        EXPECT_EQ(storeclient::contentOf(*api, "a.txt"), "second\n");
        writeFile("www/a.txt", "first\n");
    }
}

// Without a terminal nothing is asked, whatever standard input is: no
// prompt waits on it, nothing is read from it and no half identification is
// sent. The line names only what is missing. Both words given need no
// terminal.
TEST_F(DroppedOptions, IdentifyWithoutATerminalAsksNothing) {
    const struct {
        std::vector<std::string> identify;
        const char* asks;
        const char* hintUser;
    } asking[] = {
        {{"-identify"}, "-identify asks for the user name and the password", "user"},
        {{"-identify", "alice"}, "-identify alice asks for the password", "alice"},
    };
    // Answers that a program reading its standard input would take.
    const std::string answers = "alice\nwonder\n";
    writeFile("answers.txt", answers);
    ASSERT_EQ(::mkfifo(path("answers.fifo").c_str(), 0600), 0);
    // Held open at both ends, so that the program's open does not wait for
    // a writer and its reads would find the answers.
    const int fifo = ::open(path("answers.fifo").c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(fifo, 0);
    ASSERT_EQ(::write(fifo, answers.data(), answers.size()), ssize_t(answers.size()));
    Streams file = Streams::detachedWithout({});
    file.input = path("answers.txt");
    Streams pipe = Streams::detachedWithout({});
    pipe.input = path("answers.fifo");
    const struct {
        const char* name;
        Streams streams;
    } inputs[] = {
        {"/dev/null", Streams::detachedWithout({})},
        {"a file", file},
        {"a pipe", pipe},
        {"closed", Streams::detachedWithout({0})},
    };
    for (const Mode& mode : kDiskModes) {
        SCOPED_TRACE(mode.name);
        TestServer server(uploadmode::serverArguments(mode, {"--user", "alice:wonder"}));
        ASSERT_TRUE(server.ok());
        std::string err;
        for (const auto& ask : asking) {
            for (const auto& input : inputs) {
                SCOPED_TRACE(ask.identify.back() + std::string(", standard input ") + input.name);
                // -exist: a rerun of qdwebload over what it stored asks no
                // question either, which would read standard input.
                std::vector<std::string> options = ask.identify;
                options.push_back("-exist");
                const int status = upload(mode, server.port(), options, err, input.streams);
                const std::string line = noTerminalLine(mode, ask.asks, ask.hintUser);
                EXPECT_EQ(occurrences(err, line), 1) << err;
                EXPECT_EQ(occurrences(err, "Username:") + occurrences(err, "Password:"), 0) << err;
                EXPECT_EQ(occurrences(err, "not sucessful"), 0) << err;
                if (mode.webload) {
                    // It goes on as the user it is, and stores the tree.
                    EXPECT_EQ(status, 0) << err;
                    EXPECT_EQ(occurrences(err, "You are identified as user "), 1) << err;
                    EXPECT_EQ(occurrences(err, "identified as user alice"), 0) << err;
                } else {
                    // A refused identification, before anything is connected.
                    EXPECT_EQ(status, 255) << err;
                    EXPECT_EQ(err, line);
                }
            }
        }
        if (!mode.webload) {
            EXPECT_TRUE(server.events("accepted", 0).empty());
        }
        EXPECT_EQ(upload(mode, server.port(), {"-identify", "alice wonder"}, err), 0) << err;
        EXPECT_EQ(occurrences(err, "-identify"), 0) << err;
    }
    // Nothing took the answers from the pipe.
    char left[32];
    EXPECT_EQ(::read(fifo, left, sizeof left), ssize_t(answers.size()));
    ::close(fifo);
}

}  // namespace
