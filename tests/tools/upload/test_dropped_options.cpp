// Options that a run took and then dropped without a word, through the real
// programs: -replace beside -exist (which wins, so -replace replaces
// nothing: a line says so) and -identify with something left to ask and no
// terminal to ask on (a session without one, standard input /dev/null: a
// line says how to give both; qdupload ends as for a refused
// identification, qdwebload goes on as the user it is).
#include <gtest/gtest.h>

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
    ": -identify asks for the user name and the password on a terminal, and standard input is "
    "none: -identify 'user password' gives both without one\n";

class DroppedOptions : public UploadProgramDir {
  protected:
    void SetUp() override {
        UploadProgramDir::SetUp();
        makeDir("www");
        writeFile("www/a.txt", "first\n");
    }
    // The mode's upload of www with more options, detached from any
    // terminal; its status.
    int upload(const Mode& mode, int port, const std::vector<std::string>& more, std::string& err) {
        std::vector<std::string> args = uploadmode::programArguments(mode, port);
        args.insert(args.end(), more.begin(), more.end());
        GroupRun run(args, dir_, Streams::detachedWithout({}));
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

// Without a terminal nothing is asked: no prompt waits on /dev/null and no
// half identification is sent. Both words given need no terminal.
TEST_F(DroppedOptions, IdentifyWithoutATerminalAsksNothing) {
    const std::vector<std::vector<std::string>> asking = {{"-identify"}, {"-identify", "alice"}};
    for (const Mode& mode : kDiskModes) {
        SCOPED_TRACE(mode.name);
        TestServer server(uploadmode::serverArguments(mode, {"--user", "alice:wonder"}));
        ASSERT_TRUE(server.ok());
        std::string err;
        for (const std::vector<std::string>& identify : asking) {
            SCOPED_TRACE(identify.back());
            const int status = upload(mode, server.port(), identify, err);
            EXPECT_EQ(occurrences(err, std::string(mode.program()) + kNoTerminal), 1) << err;
            EXPECT_EQ(occurrences(err, "Username:") + occurrences(err, "Password:"), 0) << err;
            EXPECT_EQ(occurrences(err, "not sucessful"), 0) << err;
            if (mode.webload) {
                // It goes on as the user it is, and stores the tree.
                EXPECT_EQ(status, 0) << err;
                EXPECT_EQ(occurrences(err, "You are identified as user "), 1) << err;
            } else {
                // A refused identification, before anything is connected.
                EXPECT_EQ(status, 255) << err;
                EXPECT_EQ(err, std::string(mode.program()) + kNoTerminal);
            }
        }
        if (!mode.webload) {
            EXPECT_TRUE(server.events("accepted", 0).empty());
        }
        EXPECT_EQ(upload(mode, server.port(), {"-identify", "alice wonder"}, err), 0) << err;
        EXPECT_EQ(occurrences(err, "-identify asks"), 0) << err;
    }
}

}  // namespace
