// The frame every operation of the native client API runs: the option-bit
// check, the connection check and the recorder of reasons.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "api/cplusplus/odcsp/check_bits.h"
#include "api/cplusplus/odcsp/odcsp_frame.h"
#include "common/errorhandler/universalerrorhandler.h"
#include "common/utils/verbose.h"
#include "odcsp_fixture.h"

namespace {

TEST(CheckBits, UnknownBitsGiveOneReasonEachInAscendingOrder) {
    const struct {
        uint32_t bits;
        uint32_t highest;
        const char* reasons;
    } cases[] = {
        {0, 0, ""},
        {0, 1, ""},
        {0xffffffffu, 0x80000000u, ""},
        {1, 0, "50001:85"},  // bit 0 itself is unknown when nothing is known
        {3, 2, ""},          // lock, unlock, remove: bits 0 and 1
        {4, 2, "50001:85@2"},
        {7, 2, "50001:85@2"},
        {0x3f, 32, ""},  // replace: bits 0 to 5
        {0x40, 32, "50001:85@6"},
        {0xc0, 32, "50001:85@6 50001:85@7"},
        {0x0f, 8, ""},  // insert: bits 0 to 3
        {0x10, 8, "50001:85@4"},
        {0x1f, 16, ""},  // checkIn: bits 0 to 4
        {0x20, 16, "50001:85@5"},
        {1, 1, ""},
        {2, 1, "50001:85@1"},
        {0x80000000u, 1, "50001:85@31"},
        {0x80000001u, 1, "50001:85@31"},
        {0x80000000u, 0x40000000u, "50001:85@31"},
    };
    for (const auto& c : cases) {
        const ErrorPrivate error = check_bits(c.bits, c.highest);
        EXPECT_EQ(reasonList(error), c.reasons) << std::hex << c.bits << " " << c.highest;
        EXPECT_EQ(error.error(), *c.reasons != '\0');
    }
}

TEST(CheckBitsDeathTest, HighestThatIsNoPowerOfTwoEndsTheProcess) {
    EXPECT_DEATH(check_bits(0, 3), "could not determine start bit for highest==3");
    EXPECT_DEATH(check_bits(0, 0xffffffffu), "highest==4294967295");
}

TEST(ReasonCollector, RestoresTheRecorderAndKeepsEarlierReasons) {
    UniversalErrorHandler& recorder = UniversalErrorHandler::instance();
    recorder.clear();
    recorder.keepErrors = true;
    recorder.keepWarnings = false;
    recorder.keepMessages = true;
    UniversalErrorHandler::error(UniversalErrorEntry(7), 123, "earlier");
    ErrorPrivate collected;
    {
        OdcspReasonCollector collector;
        EXPECT_TRUE(UniversalErrorHandler::ok());  // starts afresh
        UniversalErrorHandler::warning(UniversalErrorEntry(4), 20000, "walk");
        UniversalErrorHandler::notice(UniversalErrorEntry(5), 20000, "walk");
        UniversalErrorHandler::error(UniversalErrorEntry(9), 20000, "walk");
        collected = collector.collected();
    }
    // Errors and warnings in report order, no message.
    EXPECT_EQ(reasonList(collected), "20000:4 20000:9");
    EXPECT_TRUE(collected.error());
    // The recorder as it was: the earlier error, its switches.
    EXPECT_FALSE(UniversalErrorHandler::ok());
    ASSERT_EQ(recorder.errors.count(), 1);
    EXPECT_EQ(recorder.errors[0].code(), 7);
    EXPECT_EQ(recorder.allReasons.count(), 1);
    EXPECT_TRUE(recorder.keepErrors);
    EXPECT_FALSE(recorder.keepWarnings);
    EXPECT_TRUE(recorder.keepMessages);
    recorder.clear();
    recorder.keepErrors = recorder.keepMessages = false;
}

class FrameTest : public OdcspTest {};

TEST_F(FrameTest, OperationWithoutServerReportsNoConnection) {
    QD_API_ODCSP api;
    const QD_API_object_Out out = api.object(QD_API_object_In());
    EXPECT_EQ(reasonList(out.error), "50001:1:no connection");
}

TEST_F(FrameTest, NotImplementedOperationSaysWhichAfterTheConnectionCheck) {
    QD_API_ODCSP& api = connect();
    const size_t before = mark();
    // Through the helper itself: the operation's own unit now serves it.
    const QD_API_qdStat_Out out = odcspNotImplemented<QD_API_qdStat_Out>(api.server(), "qdStat");
    EXPECT_EQ(reasonList(out.error), "50001:1:QD_API_ODCSP::qdStat()");
    EXPECT_TRUE(typesSince(before).empty());
}

}  // namespace

namespace {

// Every operation but clone, called with its default input.
#define ODCSP_CALL_(name, kind) \
    {#name, [](QD_API& api) { return api.name(QD_API_##name##_In()).error; }},
const struct {
    const char* name;
    QD_API_Error (*call)(QD_API&);
} kEveryOperation[] = {
#define ODCSP_ENTRY_(name, kind) ODCSP_ENTRY_##kind(name)
#define ODCSP_ENTRY_REQUIRED(name) ODCSP_CALL_(name, REQUIRED)
#define ODCSP_ENTRY_DERIVED(name) ODCSP_CALL_(name, DERIVED)
#define ODCSP_ENTRY_OPTIONAL(name)
    QD_API_OPERATIONS(ODCSP_ENTRY_)};

TEST_F(FrameTest, FailedConnectIsWhatEveryOperationReturnsAndNothingIsSent) {
    QD_API_ODCSP& api = connectFailing(5);
    EXPECT_EQ(sizeof(kEveryOperation) / sizeof(kEveryOperation[0]), QD_API_OPERATION_COUNT - 1);
    for (const auto& operation : kEveryOperation) {
        const QD_API_Error error = operation.call(api);
        EXPECT_EQ(reasonList(error), "1:5") << operation.name;
        EXPECT_TRUE(error.isSuchError(1, 5)) << operation.name;
    }
    // The connect error itself, not a copy.
    const QD_API_Error error = api.object(QD_API_object_In()).error;
    EXPECT_EQ(&error.impl_().impl(), &api.server()->error_.impl());
    closeAndWait();
    std::vector<int> types;
    for (const OdcspRequest& request : logged()) types.push_back(request.type);
    EXPECT_EQ(types, std::vector<int>{25}) << "only the handshake's READY";
}

}  // namespace

namespace {

// The trace lines go to a file for the test; the switchboard is put back
// to a quiet one afterwards.
class TraceTest : public OdcspTest {
  protected:
    TraceTest() {
        char name[] = "/tmp/qdodcsp-trace-XXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0) close(fd);
        path_ = name;
        Verbose::setInstance(new Verbose());
        Verbose::instance().setOutput(path_.c_str());
    }
    ~TraceTest() override {
        Verbose::setInstance(new Verbose());
        verboseFlag = 0;
        std::remove(path_.c_str());
    }
    std::string traced() const {
        std::ifstream in(path_);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string path_;
};

TEST_F(TraceTest, EnterAndLeaveLinesOnlyUnderTheirCategory) {
    QD_API_ODCSP& api = connectFailing(5);
    verboseFlag = 1;  // -verbose alone
    api.object(QD_API_object_In());
    EXPECT_EQ(traced(), "");
    for (const char* level : {"QD_API_ODCSP", "ALL", "deb_api+qd_api_odcsp"}) {
        Verbose::instance().setLevel(level);
        api.object(QD_API_object_In());
        // The connect failed: the leave line comes before the early return.
        EXPECT_EQ(traced(), "QD_API_ODCSP::object() enter\nQD_API_ODCSP::object() leave\n")
            << level;
        Verbose::setInstance(new Verbose());
        Verbose::instance().setOutput(path_.c_str());
        std::ofstream(path_, std::ios::trunc);
    }
    Verbose::instance().setLevel("DEB_API");
    api.object(QD_API_object_In());
    EXPECT_EQ(traced(), "");
}

TEST_F(TraceTest, WritesGiveTheirCallLineAlsoWhenTheConnectFailed) {
    QD_API_ODCSP& api = connectFailing(5);
    // Trace lines and verbose lines both on standard error, in the order
    // they were written.
    Verbose::setInstance(new Verbose());
    Verbose::instance().setLevel("ALL");
    verboseFlag = 1;
    const struct {
        std::string (*call)(QD_API_ODCSP&);
        const char* lines;
    } cases[] = {
        {[](QD_API_ODCSP& a) { return reasonList(a.replace(QD_API_replace_In()).error); },
         "QD_API_ODCSP::replace()\nQD_API_ODCSP::replace() enter\nQD_API_ODCSP::replace() leave\n"},
        {[](QD_API_ODCSP& a) { return reasonList(a.insert(QD_API_insert_In()).error); },
         "QD_API_ODCSP::insert()\nQD_API_ODCSP::insert() enter\nQD_API_ODCSP::insert() leave\n"},
        {[](QD_API_ODCSP& a) {
             return reasonList(a.insertVersion(QD_API_insertVersion_In()).error);
         },
         "QD_API_ODCSP::insertVersion() enter\nQD_API_ODCSP::insertVersion()\n"
         "QD_API_ODCSP::insertVersion() leave\n"},
        {[](QD_API_ODCSP& a) {
             return reasonList(a.replaceVersion(QD_API_replaceVersion_In()).error);
         },
         "QD_API_ODCSP::replaceVersion() enter\nQD_API_ODCSP::replaceVersion() leave\n"},
    };
    for (const auto& c : cases) {
        ::testing::internal::CaptureStderr();
        const std::string reasons = c.call(api);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.lines);
        EXPECT_EQ(reasons, "1:5") << c.lines;
    }
}

}  // namespace

namespace {

TEST_F(FrameTest, OverAnExistingConnectionSharesItsStub) {
    connect();
    {
        auto* shared = new QD_Server();
        shared->stub_ = api_->server()->stub_;
        QD_API_ODCSP over(shared);
        QD_API_object_In in;
        in.objectIdentifier = "a";
        EXPECT_EQ(reasonList(over.object(in).error), "");

        QD_API_ODCSP later;
        auto* another = new QD_Server();
        another->stub_ = api_->server()->stub_;
        later.setServer(another);
        EXPECT_EQ(later.server(), another);
        EXPECT_EQ(reasonList(later.object(in).error), "");
    }
    // Both are gone; the connection lives on with its other holder, and
    // it stayed the one connection.
    const size_t before = mark();
    QD_API_object_In in;
    in.objectIdentifier = "c";
    EXPECT_EQ(reasonList(api_->object(in).error), "");
    EXPECT_FALSE(typesSince(before).empty());
    EXPECT_EQ(peer_->events("accepted", 0).size(), 1u);
}

}  // namespace
