// SIGQUIT (Ctrl-\) is none of qdwebload's stop signals: sent to the
// program's process group while the server holds the third anchor of the
// first page, from the disk and from a tar archive, it ends the program by
// its default action, as it ends any program, instead of stopping the run
// after the page.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <memory>
#include <string>

#include "support/peerprocess.h"
#include "tools/qdwebload/heldwebload.h"
#include "tools/upload/interruptedrun.h"

namespace {

using heldwebload::HeldWebload;
using heldwebload::kSources;
using heldwebload::Source;
using interrupttest::GroupRun;

class QdwebloadQuitSignal : public HeldWebload, public testing::WithParamInterface<Source> {
  protected:
    void SetUp() override {
        HeldWebload::SetUp();
        // The program the signal ends leaves no core file.
        const rlimit none{0, 0};
        ASSERT_EQ(::setrlimit(RLIMIT_CORE, &none), 0);
    }
    bool fromTar() const override { return GetParam().tar; }
};

INSTANTIATE_TEST_SUITE_P(Sources, QdwebloadQuitSignal, testing::ValuesIn(kSources),
                         [](const testing::TestParamInfo<Source>& info) {
                             return std::string(info.param.name);
                         });

// The server goes on before the program is reaped: a program that took the
// signal as a stop would finish the page and end with a status of its own.
TEST_P(QdwebloadQuitSignal, EndsTheProgramByItsDefault) {
    std::unique_ptr<TestServer> server = heldServer();
    ASSERT_TRUE(server->ok());
    GroupRun run(argv(*server), root_);
    signalWhenHeld(run, *server, SIGQUIT);
    ASSERT_TRUE(server->release());
    EXPECT_EQ(run.waitForItsSignal(), SIGQUIT) << run.out() << run.err();
    EXPECT_EQ((run.out() + run.err()).find("interrupted"), std::string::npos)
        << run.out() << run.err();
    EXPECT_EQ(run.out().find("Statistics:"), std::string::npos) << run.out();
}

}  // namespace
