// The job queue of the engine layer: what a drain runs and reports, how a
// nested piece of work keeps its jobs and rejections apart from the outer
// one's, and how a call's promise settles.

#include <gtest/gtest.h>

#include <string>

#include "api/javascript/engine/jsengine.h"
#include "api/javascript/engine/jsjobs.h"
#include "support/engine_fixture.h"

namespace {

class JobQueueTest : public qdtest::EngineFixture {
  protected:
    void SetUp() override {
        EngineFixture::SetUp();
        ASSERT_TRUE(
            run("var log = [];\nfunction later(name) {\n"
                "  Promise.resolve().then(function () { log.push(name); });\n}\n"));
    }

    std::string log() { return evalBytes("log.join()"); }
};

TEST_F(JobQueueTest, ADrainRunsJobsInOrderWithThoseTheyQueue) {
    ASSERT_TRUE(
        run("Promise.resolve().then(function () { log.push(1); later('queued by 1'); });\n"
            "later(2);\nlog.push('sync');\n"));
    EXPECT_EQ(log(), "sync");
    EXPECT_TRUE(jse::runJobs(cx)) << reportTexts();
    EXPECT_EQ(log(), "sync,1,2,queued by 1");
    EXPECT_TRUE(reports.empty()) << reportTexts();
}

TEST_F(JobQueueTest, TheFirstUnhandledRejectionIsReportedWithItsPlace) {
    ASSERT_TRUE(
        run("var handledLate = Promise.reject(new Error('handled late'));\n"
            "Promise.resolve().then(function () { handledLate.catch(function () {}); });\n"
            "Promise.reject(new RangeError('first'));\nPromise.reject('second');\n",
            "rejecting.js"));
    EXPECT_FALSE(jse::runJobs(cx));
    ASSERT_EQ(reports.size(), 1u) << reportTexts();
    EXPECT_EQ(reports[0].message, "RangeError: first");
    EXPECT_EQ(reports[0].report.filename, "rejecting.js");
    EXPECT_EQ(reports[0].report.lineno, 3u);
    EXPECT_FALSE(JS_IsExceptionPending(cx));
    // Reported once: the next drain has nothing left to report.
    reports.clear();
    EXPECT_TRUE(jse::runJobs(cx));
    EXPECT_TRUE(reports.empty()) << reportTexts();
}

// Of many rejections, handled in another order than they came (some
// moved by the collector in between), the earliest left unhandled is the
// one reported; with all handled, none is.
TEST_F(JobQueueTest, TheEarliestOfManyUnhandledRejectionsIsReported) {
    struct Case {
        const char* handled;  // indices of the 1000 promises that get a handler
        const char* reported;
    } cases[] = {
        {"[]", "uncaught exception: 0"},
        {"[0]", "uncaught exception: 1"},
        {"[999, 0, 2, 1]", "uncaught exception: 3"},
        {"all.map(function (p, i) { return i; }).filter(function (i) { return i != 998; })",
         "uncaught exception: 998"},
        {"all.map(function (p, i) { return 999 - i; })", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handled);
        reports.clear();
        ASSERT_TRUE(
            run("var all = [];\nfor (var i = 0; i < 1000; i++) all.push(Promise.reject(i));"));
        // Moved out of the nursery before they are handled.
        jse::collectGarbage(cx);
        ASSERT_TRUE(run(std::string("(") + c.handled +
                        ").forEach(function (i) { all[i].catch(function () {}); });"));
        EXPECT_EQ(jse::runJobs(cx), *c.reported == '\0');
        if (*c.reported) {
            ASSERT_EQ(reports.size(), 1u) << reportTexts();
            EXPECT_EQ(reports[0].message, c.reported);
        } else {
            EXPECT_TRUE(reports.empty()) << reportTexts();
        }
    }
}

TEST_F(JobQueueTest, AScopeKeepsTheOuterWorkApartAndDropsWhatItLeaves) {
    ASSERT_TRUE(run("later('outer'); var outerRejection = Promise.reject(new Error('outer'));"));
    {
        jse::JobQueueScope scope(cx);
        ASSERT_TRUE(run("later('inner');"));
        EXPECT_TRUE(jse::runJobs(cx)) << reportTexts();
        EXPECT_EQ(log(), "inner");
        // Left behind by the inner work: never run, never reported.
        ASSERT_TRUE(run("later('dropped'); Promise.reject(new Error('dropped'));"));
    }
    EXPECT_FALSE(jse::runJobs(cx));
    EXPECT_EQ(log(), "inner,outer");
    ASSERT_EQ(reports.size(), 1u) << reportTexts();
    EXPECT_EQ(reports[0].message, "Error: outer");
}

TEST_F(JobQueueTest, AnOuterRejectionHandledInsideAScopeIsHandled) {
    ASSERT_TRUE(run("var outerRejection = Promise.reject(new Error('outer'));"));
    {
        jse::JobQueueScope scope(cx);
        ASSERT_TRUE(
            run("outerRejection.catch(function (e) { log.push('caught ' + e.message); });"));
        EXPECT_TRUE(jse::runJobs(cx)) << reportTexts();
    }
    EXPECT_TRUE(jse::runJobs(cx)) << reportTexts();
    EXPECT_EQ(log(), "caught outer");
}

TEST_F(JobQueueTest, AScopeNestsInAScope) {
    ASSERT_TRUE(run("later('outer');"));
    {
        jse::JobQueueScope middle(cx);
        ASSERT_TRUE(run("later('middle');"));
        {
            jse::JobQueueScope inner(cx);
            ASSERT_TRUE(run("later('inner');"));
            EXPECT_TRUE(jse::runJobs(cx));
        }
        EXPECT_TRUE(jse::runJobs(cx));
    }
    EXPECT_TRUE(jse::runJobs(cx));
    EXPECT_EQ(log(), "inner,middle,outer");
}

// What a call returned, after runJobsToSettle, and what it reported.
TEST_F(JobQueueTest, ACallsPromiseSettlesToItsValueOrFailure) {
    struct Case {
        const char* returned;
        bool settled;
        const char* value;     // when settled
        const char* reported;  // when not: the pending exception, as reported
    } cases[] = {
        {"42", true, "42", ""},
        {"(async function () { await null; return 'awaited'; })()", true, "awaited", ""},
        {"Promise.resolve({toString: function () { return 'an object'; }})", true, "an object", ""},
        {"(async function () { await null; throw new TypeError('bad'); })()", false, "",
         "TypeError: bad"},
        {"Promise.reject(new Error('at once'))", false, "", "Error: at once"},
        {"new Promise(function () {})", false, "",
         "promise never settled: no job is left that could settle it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.returned);
        reports.clear();
        ASSERT_TRUE(run(std::string("var returned = ") + c.returned + ";\nreturned"));
        JS::RootedValue value(cx, *result);
        EXPECT_EQ(jse::runJobsToSettle(cx, &value), c.settled);
        if (c.settled) {
            std::string bytes;
            ASSERT_TRUE(jse::valueToBytes(cx, value, bytes));
            EXPECT_EQ(bytes, c.value);
            EXPECT_TRUE(reports.empty()) << reportTexts();
        } else {
            EXPECT_TRUE(reports.empty()) << "left to the caller: " << reportTexts();
            jse::reportPendingException(cx);
            ASSERT_EQ(reports.size(), 1u) << reportTexts();
            EXPECT_EQ(reports[0].message, c.reported);
        }
        // The promise the caller took is not reported as unhandled later.
        reports.clear();
        EXPECT_TRUE(jse::runJobs(cx));
        EXPECT_TRUE(reports.empty()) << reportTexts();
    }
}

// The jobs a context still holds when it goes are dropped with it.
TEST_F(JobQueueTest, AContextGoesWithJobsQueued) {
    ASSERT_TRUE(run("later('never'); Promise.reject(new Error('never reported'));"));
    stopEngine();
    startEngine(DEFAULT_HEAP_BYTES);
    EXPECT_TRUE(jse::runJobs(cx));
    EXPECT_TRUE(reports.empty()) << reportTexts();
}

}  // namespace
