// SIGQUIT (Ctrl-\) is none of qdupload's stop signals: sent to the program's
// process group while the server holds the page on its way, over either
// protocol, it ends the program by its default action, as it ends any
// program, instead of stopping the run after the page.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <memory>
#include <string>

#include "support/peerprocess.h"
#include "tools/qdupload/heldupload.h"
#include "tools/upload/interruptedrun.h"

namespace {

using heldupload::HeldUpload;
using heldupload::kProtocols;
using heldupload::Protocol;
using interrupttest::GroupRun;

class QuitSignalOverBothProtocols : public HeldUpload,
                                    public testing::WithParamInterface<Protocol> {
  protected:
    void SetUp() override {
        HeldUpload::SetUp();
        // The program the signal ends leaves no core file.
        const rlimit none{0, 0};
        ASSERT_EQ(::setrlimit(RLIMIT_CORE, &none), 0);
    }
    bool qdtp() const override { return GetParam().qdtp; }
};

INSTANTIATE_TEST_SUITE_P(Protocols, QuitSignalOverBothProtocols, testing::ValuesIn(kProtocols),
                         [](const testing::TestParamInfo<Protocol>& info) {
                             return std::string(info.param.name);
                         });

// The server goes on before the program is reaped: a program that took the
// signal as a stop would finish the page and end with a status of its own.
TEST_P(QuitSignalOverBothProtocols, EndsTheProgramByItsDefault) {
    std::unique_ptr<TestServer> server = heldServer();
    ASSERT_TRUE(server->ok());
    GroupRun run(argv(*server), dir_);
    signalWhenHeld(run, *server, SIGQUIT);
    ASSERT_TRUE(server->release());
    EXPECT_EQ(run.waitForItsSignal(), SIGQUIT) << run.err();
    EXPECT_EQ(run.err().find("interrupted"), std::string::npos) << run.err();
    EXPECT_EQ(run.out().find("Statistics:"), std::string::npos) << run.out();
}

}  // namespace
