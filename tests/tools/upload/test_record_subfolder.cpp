// A document in a subfolder that a run killed at its insertion left on the
// server without its content, then found unreadable by the rerun (a FIFO in
// its place): the rerun asks the record by the document's server name,
// which holds its folder and the -prefix, so it tells that the document is
// incomplete on the server and keeps the record, from the disk and from an
// archive, with -prefix and without.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "support/peerprocess.h"
#include "tools/upload/interruptedrun.h"
#include "tools/upload/recordruns.h"
#include "tools/upload/uploadmode.h"
#include "tools/upload/uploadtest.h"

namespace {

using interrupttest::everyConnectionClosed;
using interrupttest::GroupRun;
using interrupttest::occurrences;
using interrupttest::statistic;
using uploadmode::Mode;

class RecordSubfolder : public RecordRunDir {};

TEST_F(RecordSubfolder, AnUnreadableDocumentInASubfolderIsToldIncompleteOnTheServer) {
    for (const Mode& mode :
         {uploadmode::kQduploadNative, uploadmode::kQdwebloadDisk, uploadmode::kQdwebloadTar}) {
        for (const std::string prefix : {"", "pre"}) {
            SCOPED_TRACE(std::string(mode.name) + (prefix.empty() ? "" : " -prefix " + prefix));
            mustRun("rm -rf '" + path("state") + "'");
            const std::string folder =
                treeFolder(std::string(mode.name) + (prefix.empty() ? "" : "-prefix"));
            const std::string name = (prefix.empty() ? "" : prefix + "/") + "sub/d.txt";
            std::vector<std::string> command = uploadmode::programArguments(mode, 0);
            if (!prefix.empty()) command.insert(command.end(), {"-prefix", prefix});
            TestServer server(
                uploadmode::serverArguments(mode, {"--hold", "insert:1:Name=" + name + "\\n"}));
            ASSERT_TRUE(server.ok());
            command[2] = std::to_string(server.port());
            {
                GroupRun run(command, folder);
                ASSERT_TRUE(run.started());
                ASSERT_EQ(server.events("held").size(), 1u) << run.out() << run.err();
                ASSERT_TRUE(run.signal(SIGKILL));
                EXPECT_EQ(run.waitForItsSignal(), SIGKILL);
            }
            ASSERT_TRUE(server.release());
            ASSERT_TRUE(everyConnectionClosed(server));
            ASSERT_EQ(records().size(), 1u);

            mustRun("cd '" + folder + "/www' && rm sub/d.txt && mkfifo sub/d.txt");
            archive(folder);
            command.push_back("-exist");
            for (const char* which : {"the rerun", "the run after it"}) {
                SCOPED_TRACE(which);
                GroupRun rerun(command, folder);
                ASSERT_EQ(rerun.wait(), 0) << rerun.out() << rerun.err();
                const std::string all = rerun.out() + rerun.err();
                EXPECT_EQ(
                    occurrences(rerun.err(), name + " is incomplete on the server, as an "
                                                    "earlier run left it, and its file cannot "
                                                    "be read: its record is kept, and "),
                    1)
                    << all;
                EXPECT_EQ(occurrences(all, "nothing is stored"), 0) << all;
                EXPECT_EQ(statistic(rerun.out(), "errors"), 1) << all;
                EXPECT_EQ(records().size(), 1u);
            }
        }
    }
}

}  // namespace
