// qdwebload started without one or more of its standard descriptors (`<&-`,
// `>&-`, `2>&-`, a careless parent), from the disk and from a tar archive: a
// closed input reads as its end, as </dev/null does, and a closed output
// takes and drops, so that neither the name it asks for nor its output goes
// into the connection to the server or into the stop descriptor.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "api/cplusplus/odcsp/apiodcsp.h"
#include "support/peerprocess.h"
#include "tools/qdwebload/webloadenv.h"
#include "tools/upload/interruptedrun.h"

namespace {

using interrupttest::GroupRun;
using interrupttest::occurrences;
using interrupttest::pagesMissingAnchors;
using interrupttest::readBack;
using interrupttest::StoredObject;
using interrupttest::Streams;
using interrupttest::treeObjects;

using webloadenv::kProgram;
using webloadenv::kSources;
using webloadenv::Source;

class QdwebloadClosedDescriptors : public testing::TestWithParam<Source> {
  protected:
    void SetUp() override {
        root_ = webloadenv::freshHome("qdw-closedfds-");
        ASSERT_FALSE(root_.empty());
        signal(SIGPIPE, SIG_IGN);
        interrupttest::writeTree(root_ + "/www");
        if (GetParam().tar) {
            ASSERT_EQ(std::system(("cd '" + root_ + "/www' && tar -cf ../www.tar .").c_str()), 0);
        }
    }
    void TearDown() override {
        run_.reset();
        std::system(("rm -rf '" + root_ + "'").c_str());
    }

    // The anchors of a page get their kind as a server gives it, which the
    // read-back asks for.
    static std::unique_ptr<TestServer> server() {
        return std::unique_ptr<TestServer>(
            new TestServer({"native", "--shared-store", "--dcache", "--anchor-records", "--user",
                            "alice:wonder"}));
    }
    // The server by its address, so that nothing reads the hosts file
    // first: the connection is the first descriptor the program makes.
    std::vector<std::string> argv(const TestServer& server,
                                  const std::vector<std::string>& identify) const {
        std::vector<std::string> args = {
            kProgram,     "-qdhost", "127.0.0.1", "-qdport", std::to_string(server.port()),
            "-statistics"};
        if (GetParam().tar)
            args.insert(args.end(), {"-tarfile", "www.tar"});
        else
            args.insert(args.end(), {"-basedir", "www"});
        args.push_back("-identify");
        args.insert(args.end(), identify.begin(), identify.end());
        return args;
    }
    // A run without the descriptors, in a session of its own; its exit
    // status.
    int runWithout(const std::vector<int>& closed, const std::vector<std::string>& args) {
        run_.reset(new GroupRun(args, root_, Streams::detachedWithout(closed)));
        return run_->wait();
    }
    // Every object of the tree is stored, every page with all its anchors:
    // the server understood every request.
    static void treeStoredWhole(const TestServer& server) {
        QD_API_ODCSP api("127.0.0.1", server.port());
        QD_API_identify_In in;
        in.userName = "alice";
        in.password = "wonder";
        EXPECT_FALSE(api.identify(in).error.error());
        const std::map<std::string, StoredObject> objects = readBack(api);
        for (const auto& object : treeObjects())
            EXPECT_TRUE(objects.at(object.name).found) << object.name;
        EXPECT_EQ(pagesMissingAnchors(objects), "");
    }

    std::string root_;
    std::unique_ptr<GroupRun> run_;
};

INSTANTIATE_TEST_SUITE_P(Sources, QdwebloadClosedDescriptors, testing::ValuesIn(kSources),
                         [](const testing::TestParamInfo<Source>& info) {
                             return std::string(info.param.name);
                         });

// -identify without a name would ask for it ("Username:"): with the input
// closed, as with </dev/null, there is no terminal to ask on, nothing is
// asked, and the tree is stored as the anonymous user.
TEST_P(QdwebloadClosedDescriptors, AClosedInputGivesTheNameThatDevNullGives) {
    // Each run on a store of its own, so that both begin alike.
    std::unique_ptr<TestServer> devNull = server(), closed = server();
    ASSERT_TRUE(devNull->ok() && closed->ok());
    ASSERT_EQ(runWithout({}, argv(*devNull, {})), 0) << run_->err();
    const std::string out = run_->out(), err = run_->err();
    EXPECT_EQ(occurrences(err, "-identify asks for the user name and the password on a terminal"),
              1)
        << err;
    EXPECT_EQ(occurrences(err, "Username:"), 0) << err;
    EXPECT_EQ(runWithout({STDIN_FILENO}, argv(*closed, {})), 0) << run_->err();
    EXPECT_EQ(run_->out(), out);
    EXPECT_EQ(run_->err(), err);
    treeStoredWhole(*closed);
}

// Without its outputs the run stores the tree as with them: what it would
// have printed went nowhere, neither into the connection nor into the stop
// descriptor (which would end every wait as if stopped).
TEST_P(QdwebloadClosedDescriptors, ClosedOutputsTakeAndDropWhatIsPrinted) {
    const std::vector<std::vector<int>> cases = {
        {STDOUT_FILENO},
        {STDERR_FILENO},
        {STDOUT_FILENO, STDERR_FILENO},
        {STDIN_FILENO, STDOUT_FILENO},
        {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO},
    };
    for (const std::vector<int>& closed : cases) {
        std::string name;
        for (int fd : closed) name += std::to_string(fd) + " ";
        SCOPED_TRACE("closed: " + name);
        std::unique_ptr<TestServer> fresh = server();
        ASSERT_TRUE(fresh->ok());
        EXPECT_EQ(runWithout(closed, argv(*fresh, {"alice wonder"})), 0) << run_->err();
        EXPECT_EQ(fresh->events("error", 0).size(), 0u);
        treeStoredWhole(*fresh);
    }
}

}  // namespace
