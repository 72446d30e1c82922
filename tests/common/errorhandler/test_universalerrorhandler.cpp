/*
 * Checks how reported errors, warnings, messages and traces are stored and passed on to listeners.
 * Reports go through static calls that act on the installed handler, and the fixture installs a
 * new one for each of its tests so that no flags, lists or listeners carry over. Keep flags decide
 * what is stored, and the source number selects the listeners. Recorders write their calls into
 * one shared log, which makes the order between listeners visible.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/errorhandler/universalerrorhandler.h"

namespace {

// Records every call as "<name>:<kind>:<source>.<code>".
struct Recorder : ReasonListener {
    // In the initialisers the outer name is the member and the inner one the parameter, so equal
    // names are no conflict.
    Recorder(std::vector<std::string>& log, const char* name) : log(log), name(name) {}
    void error(const UniversalErrorEntry& e) override { note("error", e); }
    void trace(const UniversalErrorEntry& e) override { note("trace", e); }
    void warning(const UniversalErrorEntry& e) override { note("warning", e); }
    void message(const UniversalErrorEntry& e) override { note("message", e); }
    void note(const char* kind, const UniversalErrorEntry& e) {
        log.push_back(std::string(name) + ":" + kind + ":" + std::to_string(e.source()) + "." +
                      std::to_string(e.code()));
        // This runs inside the callback, so the handler's state changes while it is still going
        // through its listeners.
        if (clearsErrors) UniversalErrorHandler::instance().clearErrors();
    }
    // Held by reference so that several recorders append to the same vector, which must therefore
    // outlive them.
    std::vector<std::string>& log;
    const char* name;
    bool clearsErrors = false;
};

// Every test works on a fresh recorder.
class RecorderTest : public testing::Test {
  protected:
    // The static calls must reach the same handler whose flags and lists the tests set and inspect
    // directly.
    void SetUp() override { UniversalErrorHandler::setInstance(&handler); }
    // The handler is a member and dies with the fixture, so it has to be uninstalled first or the
    // global pointer would dangle.
    void TearDown() override { UniversalErrorHandler::setInstance(nullptr); }
    UniversalErrorHandler handler;
    std::vector<std::string> log;
};

UniversalErrorEntry reason(int32_t source, int32_t code) {
    return UniversalErrorEntry(code).setSource(source);
}

}  // namespace

TEST_F(RecorderTest, FreshRecorderIsOkAndKeepsNothingByDefault) {
    // The 99 is a marker: lookups that find nothing must return false and leave the output record
    // as it was, which the last check confirms.
    UniversalErrorEntry out(99);
    EXPECT_TRUE(UniversalErrorHandler::ok());
    EXPECT_FALSE(UniversalErrorHandler::firstError(out));
    // Reporting returns false and ends the ok state even though nothing is stored, so ok() can't
    // be judged by the size of the error list.
    EXPECT_FALSE(UniversalErrorHandler::error(reason(1, 2), 0, ""));
    EXPECT_FALSE(UniversalErrorHandler::ok());
    EXPECT_EQ(handler.errors.count(), 0);
    EXPECT_EQ(handler.allReasons.count(), 0);
    EXPECT_FALSE(UniversalErrorHandler::lastError(out));
    EXPECT_EQ(out.code(), 99);
}

TEST_F(RecorderTest, KeptErrorsAreTypedZeroInOrder) {
    handler.keepErrors = true;
    // The types 2 and 1 set here are overwritten with 0 on filing, in the error list as well as in
    // the combined one.
    UniversalErrorHandler::error(reason(1, 1).setType(2), 0, "");
    UniversalErrorHandler::error(reason(1, 2).setType(1), 0, "");
    ASSERT_EQ(handler.errors.count(), 2);
    ASSERT_EQ(handler.allReasons.count(), 2);
    EXPECT_EQ(handler.errors[0].code(), 1);
    EXPECT_EQ(handler.errors[1].code(), 2);
    EXPECT_EQ(handler.errors[0].type(), 0);
    EXPECT_EQ(handler.allReasons[1].type(), 0);
    UniversalErrorEntry first, last;
    EXPECT_TRUE(UniversalErrorHandler::firstError(first));
    EXPECT_TRUE(UniversalErrorHandler::lastError(last));
    EXPECT_EQ(first.code(), 1);
    EXPECT_EQ(last.code(), 2);
}

TEST_F(RecorderTest, CallerSourceFillsOnlyAnUnassignedSource) {
    handler.keepErrors = true;
    // Source 7 is already set, so both its number and its name "A" survive the caller's 9 and "B".
    // In the next call source 0 counts as unassigned and takes both.
    UniversalErrorHandler::error(reason(7, 1).setSourceName("A"), 9, "B");
    UniversalErrorHandler::error(reason(0, 2), 9, "B");
    EXPECT_EQ(handler.errors[0].source(), 7);
    EXPECT_EQ(handler.errors[0].sourceName(), "A");
    EXPECT_EQ(handler.errors[1].source(), 9);
    EXPECT_EQ(handler.errors[1].sourceName(), "B");
}

TEST_F(RecorderTest, TraceEntriesAreDroppedUnlessKept) {
    Recorder listener(log, "L");
    handler.addHandler(&listener, 4);
    // Without keepTrace the call still returns false, but it neither ends the ok state nor reaches
    // the listener.
    EXPECT_FALSE(UniversalErrorHandler::trace(4, "M"));
    EXPECT_TRUE(UniversalErrorHandler::ok());
    EXPECT_TRUE(log.empty());

    handler.keepTrace = true;
    handler.keepErrors = true;
    // A kept trace counts as an error: it ends the ok state and lands in the error list marked as
    // unrolled. The listener hears it through trace(), not error(), with code 0, hence "4.0".
    UniversalErrorHandler::trace(4, "M");
    EXPECT_FALSE(UniversalErrorHandler::ok());
    ASSERT_EQ(handler.errors.count(), 1);
    EXPECT_TRUE(handler.errors[0].unrolled());
    EXPECT_EQ(handler.errors[0].sourceName(), "M");
    EXPECT_EQ(log, std::vector<std::string>{"L:trace:4.0"});
    handler.removeHandler(&listener, 4);
}

TEST_F(RecorderTest, CheckAddsATraceOnlyWhenFailed) {
    handler.keepTrace = true;
    handler.keepErrors = true;
    // While all is ok, check() returns true and adds nothing, even with keepTrace set.
    EXPECT_TRUE(UniversalErrorHandler::check(3, "C"));
    EXPECT_EQ(handler.errors.count(), 0);
    UniversalErrorHandler::error(reason(1, 1), 0, "");
    // After a failure the trace is added behind the original error, so index 0 still holds the
    // cause and index 1 the place that noticed it.
    EXPECT_FALSE(UniversalErrorHandler::check(3, "C"));
    ASSERT_EQ(handler.errors.count(), 2);
    EXPECT_EQ(handler.errors[1].source(), 3);
}

TEST_F(RecorderTest, WarningsAndMessagesAreKeptWithTheirTypesAndLeaveOkAlone) {
    handler.keepWarnings = true;
    handler.keepMessages = true;
    UniversalErrorHandler::warning(reason(1, 1), 0, "");
    UniversalErrorHandler::notice(reason(1, 2), 0, "");
    EXPECT_TRUE(UniversalErrorHandler::ok());
    ASSERT_EQ(handler.warnings.count(), 1);
    ASSERT_EQ(handler.messages.count(), 1);
    // The type tells the kinds apart in the combined list: 0 for errors, 1 for warnings, 2 for
    // messages.
    EXPECT_EQ(handler.warnings[0].type(), 1);
    EXPECT_EQ(handler.messages[0].type(), 2);
    ASSERT_EQ(handler.allReasons.count(), 2);
    EXPECT_TRUE(UniversalErrorHandler::hasWarnings());
    EXPECT_TRUE(UniversalErrorHandler::hasMessages());
    handler.clearWarnings();
    handler.clearMessages();
    EXPECT_FALSE(UniversalErrorHandler::hasWarnings());
    EXPECT_FALSE(UniversalErrorHandler::hasMessages());
}

// Unkept warnings leave the list empty, which ends the filing after the
// first listener.
TEST_F(RecorderTest, UnkeptWarningReachesOnlyTheFirstListener) {
    Recorder first(log, "1"), second(log, "2");
    handler.addWarningListener(&first, 5);
    handler.addWarningListener(&second, 5);
    UniversalErrorHandler::warning(reason(5, 1), 0, "");
    EXPECT_EQ(log, std::vector<std::string>{"1:warning:5.1"});

    log.clear();
    handler.keepWarnings = true;
    UniversalErrorHandler::warning(reason(5, 2), 0, "");
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(log, (std::vector<std::string>{"1:warning:5.2", "2:warning:5.2"}));
}

TEST_F(RecorderTest, ErrorsGoToTheModulesListenersThenToModuleZero) {
    Recorder own(log, "own"), own2(log, "own2"), all(log, "all"), other(log, "other");
    handler.addErrorListener(&own, 8);
    handler.addErrorListener(&own2, 8);
    handler.addErrorListener(&all, 0);
    handler.addErrorListener(&other, 9);
    // Listeners of source 8 are called in the order they were added, then those of 0; the one for
    // 9 stays silent. keepErrors is off, yet all three are reached, so unlike warnings, errors
    // need not be stored to travel on.
    UniversalErrorHandler::error(reason(8, 1), 0, "");
    EXPECT_EQ(log, (std::vector<std::string>{"own:error:8.1", "own2:error:8.1", "all:error:8.1"}));

    // A listener that clears the errors ends the filing.
    log.clear();
    // The error list is empty in both halves of this test, so it is the cleared failure state that
    // stops own2 and all from being called.
    own.clearsErrors = true;
    UniversalErrorHandler::error(reason(8, 2), 0, "");
    EXPECT_EQ(log, std::vector<std::string>{"own:error:8.2"});
    EXPECT_TRUE(UniversalErrorHandler::ok());
}

TEST_F(RecorderTest, ListenersOfModuleZeroHearModuleZeroTwice) {
    Recorder all(log, "all");
    handler.addErrorListener(&all, 0);
    // The record's own source is 0, so the pass for its module and the closing pass for module 0
    // both find the same listener.
    UniversalErrorHandler::error(reason(0, 3), 0, "");
    EXPECT_EQ(log, (std::vector<std::string>{"all:error:0.3", "all:error:0.3"}));
}

TEST_F(RecorderTest, RegistrationAndRemoval) {
    Recorder listener(log, "L");
    handler.addHandler(&listener, 6);
    // addHandler has already registered the listener for errors, and adding it again is not
    // filtered out as a duplicate.
    handler.addErrorListener(&listener, 6);  // registered twice: called twice
    UniversalErrorHandler::error(reason(6, 1), 0, "");
    EXPECT_EQ(log.size(), 2u);

    log.clear();
    handler.removeErrorListener(&listener, 6);
    handler.removeHandler(&listener, 6);
    handler.removeHandler(&listener, 6);  // nothing left: no effect
    handler.keepWarnings = true;
    handler.keepMessages = true;
    // One report of each kind is sent, because removeHandler has to detach the listener from
    // errors, warnings and messages alike.
    UniversalErrorHandler::error(reason(6, 2), 0, "");
    UniversalErrorHandler::warning(reason(6, 3), 0, "");
    UniversalErrorHandler::notice(reason(6, 4), 0, "");
    EXPECT_TRUE(log.empty());
}

TEST_F(RecorderTest, ClearEmptiesAllListsAndMakesOk) {
    // With all three flags set, each list holds a record before clear(), so the zero sum below
    // can't come from lists that were never filled.
    handler.keepErrors = handler.keepWarnings = handler.keepMessages = true;
    UniversalErrorHandler::error(reason(1, 1), 0, "");
    UniversalErrorHandler::warning(reason(1, 2), 0, "");
    UniversalErrorHandler::notice(reason(1, 3), 0, "");
    handler.clear();
    EXPECT_TRUE(UniversalErrorHandler::ok());
    EXPECT_EQ(handler.errors.count() + handler.warnings.count() + handler.messages.count() +
                  handler.allReasons.count(),
              0);
}

// Uses no fixture, so no handler is installed here and instance() has to supply one itself; equal
// addresses show that the second call reuses it.
TEST(RecorderInstance, IsCreatedOnFirstUseAndStaysTheSame) {
    UniversalErrorHandler& a = UniversalErrorHandler::instance();
    EXPECT_EQ(&a, &UniversalErrorHandler::instance());
}
