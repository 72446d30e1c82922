// A file of the tree whose content cannot be read whole while it is sent
// (it shrinks, grows, or a read fails: contentfault_preload does it in the
// middle of the content, every time) is the local file's fault, not the
// server's: every disk mode names the file and what happened in an error
// of that file, stores nothing of it, goes on with the next object, never
// says the server was lost, and the same command with -exist then stores
// the file whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/peerprocess.h"
#include "tools/upload/interruptedrun.h"
#include "tools/upload/storeclient.h"
#include "tools/upload/uploadmode.h"
#include "tools/upload/uploadtest.h"

namespace {

using interrupttest::GroupRun;
using uploadmode::Mode;

// Larger than a piece of every sender, so that the fault comes in the
// middle of the content, after bytes of it went out.
constexpr int kFileBytes = 300000;

struct FaultCase {
    const char* kind;
    int size;  // the new size, or the bytes added
    // What the file's error says happened.
    const char* said;
};

constexpr FaultCase kFaults[] = {
    {"shrink", 100000, "shrank from 300000 to 100000 bytes while it was sent"},
    {"grow", 5000, "grew from 300000 to 305000 bytes while it was sent"},
    {"eio", 0, "Input/output error"},
};

class ContentFault : public UploadTempDir {
  protected:
    void SetUp() override {
        UploadTempDir::SetUp();
        signal(SIGPIPE, SIG_IGN);
        uploadmode::fixEnvironment(path("home"), "", path("tmp"));
    }
};

TEST_F(ContentFault, AFileThatCannotBeReadWholeAsItIsSentIsItsOwnErrorAndTheRunGoesOn) {
    for (const Mode& mode : uploadmode::kDiskModes) {
        for (const FaultCase& fault : kFaults) {
            SCOPED_TRACE(std::string(mode.name) + ", " + fault.kind);
            const std::string runName = std::string(mode.webload ? "w-" : "u-") +
                                        (mode.qdtp ? "qdtp-" : "native-") + fault.kind;
            const std::string runDir = path(runName);
            ASSERT_EQ(::mkdir(runDir.c_str(), 0755), 0);
            ASSERT_EQ(::mkdir((runDir + "/www").c_str(), 0755), 0);
            const std::string faulted = runDir + "/www/a-big.txt";
            const std::string content(size_t(kFileBytes), 'x');
            writeFile(runName + "/www/a-big.txt", content);
            writeFile(runName + "/www/b-after.txt", "stored after the fault\n");

            TestServer server(uploadmode::serverArguments(mode));
            ASSERT_TRUE(server.ok());
            std::vector<std::string> args = {
                "/usr/bin/env", std::string("LD_PRELOAD=") + QD_FAULT_PRELOAD,
                "QD_FAULT_FILE=" + faulted, std::string("QD_FAULT_KIND=") + fault.kind,
                "QD_FAULT_SIZE=" + std::to_string(fault.size)};
            const std::vector<std::string> program =
                uploadmode::programArguments(mode, server.port());
            args.insert(args.end(), program.begin(), program.end());
            GroupRun run(args, runDir);
            ASSERT_TRUE(run.started());
            const int status = run.wait();
            const std::string output = run.out() + run.err();
            EXPECT_EQ(status, 0) << output;
            EXPECT_EQ(output.find("contentfault_preload"), std::string::npos) << output;
            EXPECT_EQ(output.find("lost"), std::string::npos) << output;
            EXPECT_EQ(output.find("Fatal"), std::string::npos) << output;
            EXPECT_EQ(interrupttest::statistic(run.out(), "errors"), 1) << output;
            // Said as it happens, and again among the statistics' errors.
            const std::string line = std::string("a-big.txt (") + fault.said + ")";
            EXPECT_EQ(interrupttest::occurrences(output, line), 2) << output;
            EXPECT_EQ(
                interrupttest::occurrences(output, std::string("ErrorsDocuments=a-big.txt : ")), 1)
                << output;

            {
                const std::unique_ptr<QD_API> api = storeclient::connect(mode.qdtp, server.port());
                // Nothing of it: no document, or one that holds a part of it.
                EXPECT_TRUE(storeclient::contentOf(*api, "a-big.txt") == storeclient::kNoContent)
                    << output;
                EXPECT_EQ(storeclient::contentOf(*api, "b-after.txt"), "stored after the fault\n");
            }

            // The rerun, without the fault, stores the file as it now is.
            std::vector<std::string> rerunArgs = program;
            rerunArgs.push_back("-exist");
            GroupRun rerun(rerunArgs, runDir);
            ASSERT_TRUE(rerun.started());
            ASSERT_EQ(rerun.wait(), 0) << rerun.out() << rerun.err();
            struct stat now;
            ASSERT_EQ(::stat(faulted.c_str(), &now), 0);
            const std::unique_ptr<QD_API> api = storeclient::connect(mode.qdtp, server.port());
            EXPECT_EQ(storeclient::contentOf(*api, "a-big.txt").size(), size_t(now.st_size))
                << rerun.out() << rerun.err();
        }
    }
}

}  // namespace
