// A user id without a password-database entry (a container's user, a uid
// given by a scheduler) uploads through both real programs over both
// protocols as any other user: the run said "Environ::getpw:getpwuid:
// Success" on every run, a system error that was none. The id is made in a
// user namespace by unshare (util-linux), which maps it to the test's own
// user, so the test needs no root.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/peerprocess.h"
#include "tools/upload/interruptedrun.h"
#include "tools/upload/uploadmode.h"
#include "tools/upload/uploadtest.h"

namespace {

using interrupttest::GroupRun;
using uploadmode::Mode;

// An id that no system's password database lists.
const char kUnlistedId[] = "54321";

class UnnamedUser : public UploadProgramDir {
  protected:
    // The mode's upload of a tree of its own, under unshare when asked; its
    // status, and its standard error in err.
    int upload(const Mode& mode, int port, bool unlisted, std::string& err) {
        const std::string folder =
            std::string(unlisted ? "unlisted" : "own") + std::to_string(++runs_);
        makeDir(folder);
        makeDir(folder + "/www");
        writeFile(folder + "/www/a.txt", "text\n");
        std::vector<std::string> argv;
        if (unlisted)
            argv = {"unshare", std::string("--map-user=") + kUnlistedId,
                    std::string("--map-group=") + kUnlistedId};
        std::vector<std::string> program = uploadmode::connectionArguments(mode, port);
        argv.insert(argv.end(), program.begin(), program.end());
        argv.insert(argv.end(), {"-basedir", "www", "-prefix", folder});
        GroupRun run(argv, path(folder));
        EXPECT_TRUE(run.started());
        const int status = run.wait();
        err = run.err();
        return status;
    }

    int runs_ = 0;
};

TEST_F(UnnamedUser, UploadsWithoutALineAboutTheMissingEntry) {
    GroupRun probe({"unshare", std::string("--map-user=") + kUnlistedId, "id", "-u"}, dir_);
    if (probe.wait() != 0 || probe.out() != std::string(kUnlistedId) + "\n")
        GTEST_SKIP() << "unshare cannot map a user here (no user namespaces): the run as a user "
                        "without a password-database entry is not tried: "
                     << probe.err();
    for (const Mode& mode : uploadmode::kDiskModes) {
        SCOPED_TRACE(mode.name);
        TestServer server(uploadmode::serverArguments(mode));
        ASSERT_TRUE(server.ok());
        std::string unlisted;
        const int status = upload(mode, server.port(), true, unlisted);
        EXPECT_EQ(unlisted.find("getpw"), std::string::npos) << unlisted;
        EXPECT_EQ(unlisted.find("Success"), std::string::npos) << unlisted;
        // As root the id's namespace sees every file of the system as the
        // user's own, so the run is the user's run line for line; another
        // user sees root's folders as nobody's there, which the record's
        // folder checks then say.
        if (::geteuid() != 0) continue;
        std::string own;
        EXPECT_EQ(upload(mode, server.port(), false, own), 0) << own;
        EXPECT_EQ(status, 0) << unlisted;
        EXPECT_EQ(unlisted, own);
    }
}

}  // namespace
