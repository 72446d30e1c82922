// Once a Ctrl-C has asked for a stop no question is put, also when the
// signal comes before the question of the object on its way: the server
// holds the look-up of a stored document, the first Ctrl-C comes, and the
// look-up then finds the document there.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "support/peerprocess.h"
#include "tools/qdupload/programfixture.h"
#include "tools/upload/interruptedrun.h"

namespace {

using interrupttest::GroupRun;
using interrupttest::occurrences;
using interrupttest::statistic;
using qduploadtest::kProgram;
using qduploadtest::QdUploadProgram;

class QdUploadNoQuestion : public QdUploadProgram {
  protected:
    void SetUp() override {
        QdUploadProgram::SetUp();
        signal(SIGPIPE, SIG_IGN);
        interrupttest::writeTree(path("www"));
    }
    std::vector<std::string> argv(const TestServer& server) const {
        return {kProgram,   "-qdtp", "-qdport",    std::to_string(server.port()),
                "-basedir", "www",   "-statistics"};
    }
};

TEST_F(QdUploadNoQuestion, AStopBeforeTheQuestionOfTheObjectOnItsWayAnswersIgnore) {
    // The look-up of a.txt by its name: the first run's, then the second's.
    TestServer server(
        {"qdtp", "--shared-store", "--hold", "request:2:" + TestServer::hex("=String\na.txt\n\n")});
    ASSERT_TRUE(server.ok());
    {
        GroupRun first(argv(server), dir_);
        ASSERT_EQ(first.wait(), 0) << first.err();
    }
    GroupRun second(argv(server), dir_);
    ASSERT_TRUE(second.started());
    ASSERT_EQ(server.events("held").size(), 1u);
    ASSERT_TRUE(second.interrupt());
    ASSERT_TRUE(server.release());
    ASSERT_EQ(second.wait(), 130) << second.err();

    const std::string out = second.out(), err = second.err();
    EXPECT_EQ(occurrences(out + err, "gnore or"), 0) << out << err;
    EXPECT_EQ(occurrences(out + err, "a.txt exists"), 0) << out << err;
    EXPECT_EQ(occurrences(err, "qdupload: interrupted; no object was stored\n"), 1) << err;
    EXPECT_EQ(statistic(out, "replaced"), 0) << out;
    EXPECT_EQ(statistic(out, "existing"), 1) << out;
}

}  // namespace
