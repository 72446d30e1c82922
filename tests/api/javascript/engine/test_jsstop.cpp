// The stop of a running script: the natives that heed it, and the stop
// machine (requestStop, takeStop, endStops, endStopsAtExit, the stop
// thread). The machine serves a process once, so each of its cases runs in
// a process of its own (a death test that re-runs this program).

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "api/javascript/engine/jsstop.h"
#include "common/utils/stoprequest.h"
#include "support/engine_fixture.h"

namespace {

// A wait that gave up on a stop: it asks for the stop now and returns as a
// wait does that came back (`fails` makes it report an error as well).
template <bool fails>
bool stoppedWait(JSContext* cx, unsigned argc, JS::Value* vp) {
    requestStop(true);
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    if (fails) return jse::reportError(cx, "wait: the peer went away");
    args.rval().setInt32(1);
    return true;
}

// A wait that came back without a stop.
bool quietWait(JSContext*, unsigned argc, JS::Value* vp) {
    JS::CallArgsFromVp(argc, vp).rval().setInt32(1);
    return true;
}

class StopHeedingNatives : public qdtest::EngineFixture {
  protected:
    void SetUp() override {
        withdrawStop();
        EngineFixture::SetUp();
        ASSERT_TRUE(
            JS_DefineFunction(cx, *global, "wait", jse::stoppable<stoppedWait<false>>, 0, 0));
        ASSERT_TRUE(
            JS_DefineFunction(cx, *global, "failingWait", jse::stoppable<stoppedWait<true>>, 0, 0));
        ASSERT_TRUE(JS_DefineFunction(cx, *global, "quietWait", jse::stoppable<quietWait>, 0, 0));
    }
    void TearDown() override {
        EngineFixture::TearDown();
        withdrawStop();
    }
};

// Nothing after the call runs, neither the next statement nor a catch or a
// finally, and nothing is reported: the run fails as an engine stop does.
TEST_F(StopHeedingNatives, AWaitThatGaveUpEndsTheScriptAtTheCall) {
    const char* const cases[] = {
        "wait(); after = 1;",
        "try { wait(); after = 1; } catch (e) { after = 2; } finally { after = 3; }",
        "try { failingWait(); } catch (e) { after = 2; } finally { after = 3; }",
        "[1, 2].forEach(function () { wait(); after = 1; }); after = 2;",
        "Promise.resolve().then(function () { after = 1; }); wait();",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        reports.clear();
        ASSERT_TRUE(run("var after = 0;"));
        EXPECT_FALSE(run(text));
        EXPECT_FALSE(JS_IsExceptionPending(cx));
        EXPECT_EQ(reportTexts(), "");
        withdrawStop();
        EXPECT_EQ(evalBytes("after"), "0");
    }
}

TEST_F(StopHeedingNatives, WithoutAStopTheNativeAnswersAsItself) {
    EXPECT_EQ(evalBytes("quietWait() + quietWait()"), "2");
    EXPECT_EQ(
        evalBytes("var got; try { quietWait(); got = 'ran on'; } finally { got += '!'; } got"),
        "ran on!");
}

// The stop machine's cases, each in a process of its own.
class StopMachineDeathTest : public ::testing::Test {
  protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// The threads of this process.
int threadCount() {
    int count = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(tasks))
            if (entry->d_name[0] != '.') ++count;
        closedir(tasks);
    }
    return count;
}

template <int code>
void endWith() {
    std::fprintf(stderr, "ended by the stop thread's function\n");
    std::_Exit(code);
}

TEST_F(StopMachineDeathTest, AStopTheHostTakesIsLeftToTheHost) {
    EXPECT_EXIT(
        {
            const int before = threadCount();
            jse::watchStops(endWith<3>);
            const bool asked = jse::requestStop();
            // Waits give up: the stop is the process's stop now.
            const bool now = stopNow();
            const bool taken = jse::takeStop() && jse::takeStop() && jse::stopRequested();
            // Told the stop is taken, the thread ends without ending the process.
            while (threadCount() > before) std::this_thread::yield();
            std::fprintf(stderr, "asked %d, now %d, taken %d\n", asked, now, taken);
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "^asked 1, now 1, taken 1\n$");
}

// A thread started when needed: none before, and a stop that came before it
// is passed on to it (here nobody takes it, so it ends the process after the
// grace), once only however often it is asked for.
TEST_F(StopMachineDeathTest, AThreadStartedWhenNeededTakesOverAStopThatCameBefore) {
    EXPECT_EXIT(
        {
            const int before = threadCount();
            jse::watchStopsWhenNeeded(endWith<3>);
            const bool asked = jse::requestStop();
            std::fprintf(stderr, "asked %d, threads %d\n", asked, threadCount() - before);
            jse::needStopThread();
            jse::needStopThread();
            std::fprintf(stderr, "threads %d\n", threadCount() - before);
            for (;;) pause();
        },
        testing::ExitedWithCode(3),
        "^asked 1, threads 0\nthreads 1\nended by the stop thread's function\n$");
}

// Without a need, no thread: the stop is the host's to take, as with one.
TEST_F(StopMachineDeathTest, WithoutANeedNoThreadStartsAndTheHostTakesTheStop) {
    EXPECT_EXIT(
        {
            const int before = threadCount();
            jse::watchStopsWhenNeeded(endWith<3>);
            const bool asked = jse::requestStop();
            const bool taken = jse::takeStop() && stopNow();
            std::fprintf(stderr, "asked %d, taken %d, threads %d\n", asked, taken,
                         threadCount() - before);
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "^asked 1, taken 1, threads 0\n$");
}

long long msSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start)
        .count();
}

std::chrono::steady_clock::time_point requestedAt;

void endAfterTheGrace() {
    const long long waited = msSince(requestedAt);
    std::fprintf(stderr, "gave up after %s the grace\n",
                 waited >= jse::STOP_GRACE_MS ? "at least" : "less than");
    std::_Exit(0);
}

// A busy machine only makes the thread later; it never gives up sooner.
TEST_F(StopMachineDeathTest, AStopNobodyTakesIsEndedByTheThreadNoSoonerThanTheGrace) {
    EXPECT_EXIT(
        {
            jse::watchStops(endAfterTheGrace);
            requestedAt = std::chrono::steady_clock::now();
            (void)jse::requestStop();
            for (;;) pause();
        },
        testing::ExitedWithCode(0), "^gave up after at least the grace\n$");
}

// A Ctrl-C after the host's last look at the stop, before its end: taken,
// never lost; a further one during the end is taken too (not refused, which
// would end the process by the signal).
TEST_F(StopMachineDeathTest, EndStopsTakesAStopThatCameAfterTheLastCheck) {
    EXPECT_EXIT(
        {
            const bool before = jse::takeStop();
            const bool asked = jse::requestStop();
            const bool taken = jse::endStops();
            const bool again = jse::requestStop();
            std::fprintf(stderr, "before %d, asked %d, taken %d, again %d\n", before, asked, taken,
                         again);
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "^before 0, asked 1, taken 1, again 1\n$");
}

TEST_F(StopMachineDeathTest, AfterEndStopsEveryStopIsRefused) {
    EXPECT_EXIT(
        {
            const bool taken = jse::endStops();
            const bool asked = jse::requestStop();
            std::fprintf(stderr, "taken %d, asked %d, requested %d, now %d\n", taken, asked,
                         jse::stopRequested(), stopNow());
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "^taken 0, asked 0, requested 0, now 0\n$");
}

// The end of the process answers a stop that nothing took (a script's
// exit() right after a Ctrl-C): the streams are flushed first, so what a
// file's stream holds is kept (here a stream of its own on standard error).
TEST_F(StopMachineDeathTest, AStopNobodyTookIsAnsweredAtTheEnd) {
    EXPECT_EXIT(
        {
            FILE* file = fdopen(dup(STDERR_FILENO), "w");
            setvbuf(file, nullptr, _IOFBF, BUFSIZ);
            std::fputs("held in the stream\n", file);
            jse::watchStops(endWith<5>);
            (void)jse::requestStop();
            jse::endStopsAtExit();
            std::_Exit(1);
        },
        testing::ExitedWithCode(5), "^held in the stream\nended by the stop thread's function\n$");
}

TEST_F(StopMachineDeathTest, AtTheEndWithoutAStopLaterStopsAreRefused) {
    EXPECT_EXIT(
        {
            jse::watchStops(endWith<5>);
            jse::endStopsAtExit();
            std::fprintf(stderr, "asked %d\n", jse::requestStop());
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "^asked 0\n$");
}

// A native that runs its argument and goes on whatever became of it, as a
// host's call of a stored method does.
bool callAndGoOn(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    JS::RootedValue ignored(cx);
    (void)JS_CallFunctionValue(cx, nullptr, args.get(0), JS::HandleValueArray::empty(), &ignored);
    JS_ClearPendingException(cx);
    args.rval().setUndefined();
    return true;
}

bool askForAStop(JSContext*, unsigned argc, JS::Value* vp) {
    (void)jse::requestStop();
    JS::CallArgsFromVp(argc, vp).rval().setUndefined();
    return true;
}

bool loopEnded = false;

bool markLoopEnded(JSContext*, unsigned argc, JS::Value* vp) {
    loopEnded = true;
    JS::CallArgsFromVp(argc, vp).rval().setUndefined();
    return true;
}

// A WebAssembly module that imports m.done and exports spin(n): a loop
// that counts n down to 0 (2^32 steps for 0), then calls done.
#define SPINNING_MODULE                                                                           \
    "0x00, 0x61, 0x73, 0x6d, 1, 0, 0, 0, "                            /* header */                \
    "1, 8, 2, 0x60, 1, 0x7f, 0, 0x60, 0, 0, "                         /* (i32) -> (), () -> () */ \
    "2, 10, 1, 1, 0x6d, 4, 0x64, 0x6f, 0x6e, 0x65, 0, 1, "            /* import m.done */         \
    "3, 2, 1, 0, "                                                    /* one function */          \
    "7, 8, 1, 4, 0x73, 0x70, 0x69, 0x6e, 0, 1, "                      /* export spin */           \
    "10, 18, 1, 16, 0, 0x03, 0x40, 0x20, 0, 0x41, 1, 0x6b, 0x22, 0, " /* loop: n -= 1 */          \
    "0x0d, 0, 0x0b, 0x10, 0, 0x0b"                                    /* while n; done() */

class StopEngineDeathTest : public qdtest::EngineFixture {
  protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        EngineFixture::SetUp();
        ASSERT_TRUE(JS_DefineFunction(cx, *global, "callAndGoOn", callAndGoOn, 1, 0));
        ASSERT_TRUE(JS_DefineFunction(cx, *global, "askForAStop", askForAStop, 0, 0));
        ASSERT_TRUE(JS_DefineFunction(cx, *global, "loopEnded", markLoopEnded, 0, 0));
    }

    // Runs the text; says on standard error whether it ran to its end, or
    // its loop did, and ends the process.
    [[noreturn]] void runAndTell(const std::string& text) {
        const bool ran = run(text);
        std::fprintf(stderr, "%s\n", ran || loopEnded ? "ran to its end" : "stopped");
        std::_Exit(0);
    }
};

// The stop ends the inner run (the function callAndGoOn runs); the outer
// run, which callAndGoOn lets go on, then loops in WebAssembly, which heeds
// only the urgent form of the request: the request that the engine's
// interrupt callback repeats must be that form. Here no stop thread asks
// for it. Unstopped, the loop counts 2^32 steps down and calls loopEnded.
TEST_F(StopEngineDeathTest, TheRepeatedRequestEndsTheOuterRunInWebAssembly) {
    EXPECT_EXIT(runAndTell("var spin = new WebAssembly.Instance(new WebAssembly.Module(\n"
                           "  new Uint8Array([" SPINNING_MODULE "])),\n"
                           "  {m: {done: loopEnded}}).exports.spin;\n"
                           "callAndGoOn(function () { askForAStop(); for (;;) {} });\n"
                           "spin(0);\n"),
                testing::ExitedWithCode(0), "^stopped\n$");
}

// The process ends (exit() of a script, say) while a stop is on its way to
// the stop thread, which breaks in on the live context: the engine's
// shut-down leaves the context to nobody first, and the stop is answered.
TEST_F(StopEngineDeathTest, AnEndDuringAStopNeitherCrashesNorLosesIt) {
    EXPECT_EXIT(
        {
            jse::watchStops(endWith<7>);
            (void)jse::requestStop();
            std::exit(0);
        },
        testing::ExitedWithCode(7), "ended by the stop thread's function\n$");
}

}  // namespace
