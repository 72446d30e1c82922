// qdupload started without one or more of its standard descriptors (`<&-`,
// `>&-`, `2>&-`, a careless parent): a closed input reads as its end, as
// </dev/null does, and a closed output takes and drops, so that neither a
// question's answer nor the program's output goes into the connection to the
// server or into the stop descriptor.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "api/cplusplus/odcsp/apiodcsp.h"
#include "support/peerprocess.h"
#include "tools/qdupload/programfixture.h"
#include "tools/upload/interruptedrun.h"

namespace {

using interrupttest::GroupRun;
using interrupttest::occurrences;
using interrupttest::pagesMissingAnchors;
using interrupttest::readBack;
using interrupttest::statistic;
using interrupttest::StoredObject;
using interrupttest::Streams;
using interrupttest::treeObjects;
using qduploadtest::kProgram;
using qduploadtest::QdUploadProgram;

class QdUploadClosedDescriptors : public QdUploadProgram {
  protected:
    void SetUp() override {
        QdUploadProgram::SetUp();
        signal(SIGPIPE, SIG_IGN);
        interrupttest::writeTree(path("www"));
    }

    // The anchors of a page get their kind as a server gives it, which the
    // read-back asks for.
    static std::unique_ptr<TestServer> server() {
        return std::unique_ptr<TestServer>(
            new TestServer({"native", "--shared-store", "--dcache", "--anchor-records"}));
    }
    // The server by its address, so that nothing reads the hosts file
    // first: the connection is the first descriptor the program makes.
    static std::vector<std::string> argv(const TestServer& server,
                                         const std::vector<std::string>& more = {}) {
        std::vector<std::string> args = {
            kProgram,   "-qdhost", "127.0.0.1",  "-qdport", std::to_string(server.port()),
            "-basedir", "www",     "-statistics"};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
    // A run without the descriptors, in a session of its own (no terminal
    // to ask for a password instead); its exit status.
    int runWithout(const std::vector<int>& closed, const std::vector<std::string>& args) {
        run_.reset(new GroupRun(args, dir_, Streams::detachedWithout(closed)));
        return run_->wait();
    }
    // Every object of the tree is stored, every page with all its anchors:
    // the server understood every request.
    static void treeStoredWhole(const TestServer& server) {
        QD_API_ODCSP api("127.0.0.1", server.port());
        const std::map<std::string, StoredObject> objects = readBack(api);
        for (const auto& object : treeObjects())
            EXPECT_TRUE(objects.at(object.name).found) << object.name;
        EXPECT_EQ(pagesMissingAnchors(objects), "");
    }

    std::unique_ptr<GroupRun> run_;
};

// A rerun over a stored tree asks about every object: with the input closed
// each answer is the end of the input, and the object is left as it is.
TEST_F(QdUploadClosedDescriptors, AClosedInputAnswersEveryQuestionWithItsEnd) {
    std::unique_ptr<TestServer> stored = server();
    ASSERT_TRUE(stored->ok());
    {
        GroupRun first(argv(*stored), dir_);
        ASSERT_EQ(first.wait(), 0) << first.err();
    }
    const size_t inserted = stored->events("insert", 0).size();
    ASSERT_EQ(runWithout({STDIN_FILENO}, argv(*stored)), 0) << run_->err();
    const std::string out = run_->out();
    EXPECT_EQ(occurrences(out, "[[i]]gnore or [r]eplace ? "), int(treeObjects().size())) << out;
    EXPECT_EQ(statistic(out, "existing"), int(treeObjects().size())) << out;
    EXPECT_EQ(statistic(out, "replaced"), 0) << out;
    EXPECT_EQ(stored->events("insert", 0).size(), inserted);
}

// -identify without a name would ask for it ("Username:"): with the input
// closed, as with </dev/null, there is no terminal to ask on, and the run
// ends alike, as for a refused identification, before it connects.
TEST_F(QdUploadClosedDescriptors, AClosedInputGivesTheNameThatDevNullGives) {
    // Each run on a store of its own, so that both begin alike.
    std::unique_ptr<TestServer> devNull = server(), closed = server();
    ASSERT_TRUE(devNull->ok() && closed->ok());
    const int asWithDevNull = runWithout({}, argv(*devNull, {"-identify"}));
    EXPECT_EQ(asWithDevNull, 255);
    const std::string out = run_->out(), err = run_->err();
    EXPECT_EQ(occurrences(err, "-identify asks for the user name and the password on a terminal"),
              1)
        << err;
    EXPECT_EQ(occurrences(err, "Username:"), 0) << err;
    EXPECT_EQ(runWithout({STDIN_FILENO}, argv(*closed, {"-identify"})), asWithDevNull);
    EXPECT_EQ(run_->out(), out);
    EXPECT_EQ(run_->err(), err);
    for (const TestServer* one : {devNull.get(), closed.get()})
        EXPECT_TRUE(one->events("accepted", 0).empty());
}

// Without its outputs a run stores the tree as with them, and a rerun over
// the stored tree (whose questions read the end of the input) stores
// nothing more: what the runs would have printed went nowhere, neither
// into the connection nor into the stop descriptor (which would end every
// wait as if stopped), and no answer was read from the connection.
TEST_F(QdUploadClosedDescriptors, ClosedOutputsTakeAndDropWhatIsPrinted) {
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
        EXPECT_EQ(runWithout(closed, argv(*fresh)), 0) << run_->err();
        treeStoredWhole(*fresh);
        const size_t inserted = fresh->events("insert", 0).size();
        EXPECT_EQ(runWithout(closed, argv(*fresh)), 0) << run_->err();
        EXPECT_EQ(fresh->events("insert", 0).size(), inserted);
        EXPECT_EQ(fresh->events("error", 0).size(), 0u);
    }
}

}  // namespace
