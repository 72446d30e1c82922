/*
 * Runs passes of a select()-based event loop over pipes and checks which handlers were called,
 * which links remain and how long a pass took. Most tests borrow the loop and the pipes from the
 * LoopTest fixture and count calls with a RecordingHandler whose result tells the loop whether to
 * go on, call again or detach. The limit of a pass goes in through sec and usec, which dispatch()
 * overwrites with the time left, so a test sets them again wherever it needs a known limit.
 * Handlers live on the stack or in the fixture, so links that outlast the passes are removed
 * before the handler is gone.
 */
#include <fcntl.h>

#include <chrono>

#include "common/Dispatch/dispatcher.h"
#include "common/Dispatch/expiryqueue.h"
#include "loopfixture.h"
#include "support/stopwhen.h"

namespace {

using Clock = std::chrono::steady_clock;

// Measured on the steady clock, so that a change of the system time during a test cannot upset the
// bounds.
double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

TEST(DispatcherInstance, IsSharedUntilReplaced) {
    Dispatcher* first = Dispatcher::instance();
    EXPECT_EQ(first, Dispatcher::instance());
    // Passing null makes the class forget the shared loop without deleting it: first is still used
    // and deleted below. Because it is still alive, the new loop cannot get the same address,
    // which makes the comparison meaningful.
    Dispatcher::instance(nullptr);
    Dispatcher* second = Dispatcher::instance();
    EXPECT_NE(first, second);
    // The old loop still works through a pointer kept by a caller.
    long sec = 0, usec = 0;
    // A wake-up is not an event: the pass returns false and both counters stay at 0.
    first->wakeUp();
    EXPECT_FALSE(first->dispatch(sec, usec));
    EXPECT_EQ(first->eventsSent(), 0);
    EXPECT_EQ(first->eventsReceived(), 0);
    // Forgotten before the deletes, so that a later instance() cannot hand out a deleted loop.
    Dispatcher::instance(nullptr);
    delete first;
    delete second;
}

using DispatcherTest = LoopTest;

TEST_F(DispatcherTest, InputIsDeliveredAndResultOneCallsAgainWithoutData) {
    int in, out;
    makePipe(in, out);
    RecordingHandler handler;
    // AGAIN leaves a ready mark behind, so the next pass calls the handler whether or not the
    // descriptor has input. The calls add up as one for the byte, one for the first mark, and one
    // for the mark left by the second call; that third call returns DONE and leaves no mark.
    handler.result = IOResult::AGAIN;
    loop().link(in, DISPATCH_READ, &handler);
    ASSERT_EQ(write(out, "x", 1), 1);
    long sec = 1, usec = 0;
    EXPECT_TRUE(loop().dispatch(sec, usec));
    char byte;
    ASSERT_EQ(read(in, &byte, 1), 1);  // the pipe is empty again
    // No input any more, yet the handler is called again at once: well
    // before the pass's own limit.
    auto start = Clock::now();
    sec = 30;
    usec = 0;
    EXPECT_TRUE(loop().dispatch(sec, usec));
    EXPECT_LT(secondsSince(start), 10.0);
    EXPECT_EQ(handler.count('r'), 2);
    handler.result = IOResult::DONE;
    sec = 0;
    usec = 100000;
    loop().dispatch(sec, usec);  // serves the last ready mark
    sec = 0;
    usec = 100000;
    EXPECT_FALSE(loop().dispatch(sec, usec));  // nothing left to do
    EXPECT_EQ(handler.count('r'), 3);
    loop().unlink(in);
}

struct TimerCount : IOHandler {
    int timers = 0;
    void timerExpired(long, long) override { ++timers; }
};

// The select() wait: two silent pipes, so that no handler waits itself.
class DispatcherStopTest : public LoopTest {
  protected:
    void SetUp() override {
        // Withdrawn before and after each test, because a stop request outlasts the pass it ended
        // and would end the passes of the next test too.
        withdrawStop();
        LoopTest::SetUp();
        makePipe(in_[0], out_[0]);
        makePipe(in_[1], out_[1]);
        for (int fd : in_) loop().link(fd, DISPATCH_READ, &handler_);
    }
    void TearDown() override {
        // The loop holds a plain pointer to handler_, so the links go before the fixture object
        // does.
        for (int fd : in_) loop().unlink(fd);
        LoopTest::TearDown();
        withdrawStop();
    }
    int in_[2], out_[2];
    RecordingHandler handler_;
};

TEST_F(DispatcherStopTest, AStopNowEndsAPassWithoutServingIt) {
    for (const StopMoment moment : {StopMoment::BEFORE, StopMoment::DURING}) {
        SCOPED_TRACE(momentName(moment));
        withdrawStop();
        // No limit is given and both pipes are silent, so just the stop can end this pass.
        EXPECT_FALSE(callStopped(moment, [&] { return loop().dispatch(); }));
        // A descriptor ready by then is left to a later pass.
        ASSERT_EQ(write(out_[0], "x", 1), 1);
        // The stop is still in force here. The byte would make a normal pass call the handler at
        // once; the result false and the empty call list show that the pass ended without serving
        // it.
        long sec = 30, usec = 0;
        EXPECT_FALSE(loop().dispatch(sec, usec));
        EXPECT_TRUE(handler_.calls.empty());
        char byte;
        // Drained so that the next round starts with silent pipes again.
        ASSERT_EQ(read(in_[0], &byte, 1), 1);
    }
    // A timer due is not served either.
    TimerCount timer;
    // A zero interval is due at once, and the stop of the last round has not been withdrawn, so
    // the pass must leave the timer alone.
    loop().startTimer(0, 0, &timer);
    long sec = 0, usec = 0;
    EXPECT_FALSE(loop().dispatch(sec, usec));
    EXPECT_EQ(timer.timers, 0);
    loop().stopTimer(&timer);
}

TEST_F(DispatcherStopTest, AStopBetweenTasksLetsThePassWaitForInput) {
    WhenAsleep peer([&] {
        // The stop is requested before the byte is written. A pass that gave up on this kind of
        // stop would return false with no call; this one has to go on waiting until the byte
        // arrives.
        requestStop(false);
        (void)!write(out_[1], "x", 1);
    });
    EXPECT_TRUE(loop().dispatch());
    peer.join();
    EXPECT_EQ(handler_.count('r'), 1);
}

// An object that only handles input, linked for writing too.
struct InputOnly : IOHandler {
    int inputs = 0;
    IOResult inputReady(int) override {
        ++inputs;
        return IOResult::DONE;
    }
};

TEST_F(DispatcherTest, DefaultCallbackDetachesFromEveryMask) {
    int in, out;
    makePipe(in, out);
    InputOnly handler;
    // The write end of an empty pipe is writable at once, so the first pass reaches the default
    // callback. Its result removes the read link as well, although that was made by a separate
    // call, and so nothing is left to unlink.
    loop().link(out, DISPATCH_WRITE, &handler);
    loop().link(out, DISPATCH_READ, &handler);
    long sec = 1, usec = 0;
    EXPECT_TRUE(loop().dispatch(sec, usec));  // writable: default outputReady detaches
    EXPECT_EQ(loop().handler(out, DISPATCH_WRITE), nullptr);
    EXPECT_EQ(loop().handler(out, DISPATCH_READ), nullptr);
}

TEST_F(DispatcherTest, NegativeResultDetachesReadHandlerToo) {
    int in, out;
    makePipe(in, out);
    RecordingHandler writer, reader;
    // Detaching works by descriptor, not by handler: the writer's result also removes the link of
    // reader, a different object on the same descriptor.
    writer.result = IOResult::DETACH;
    loop().link(out, DISPATCH_WRITE, &writer);
    loop().link(out, DISPATCH_READ, &reader);
    long sec = 1, usec = 0;
    loop().dispatch(sec, usec);
    EXPECT_EQ(writer.count('w'), 1);
    EXPECT_EQ(loop().handler(out, DISPATCH_READ), nullptr);
    EXPECT_EQ(loop().handler(out, DISPATCH_WRITE), nullptr);
}

TEST_F(DispatcherTest, DescriptorUnlinkedEarlierInThePassIsSkipped) {
    int in1, out1, in2, out2;
    makePipe(in1, out1);
    makePipe(in2, out2);
    RecordingHandler first, second;
    // The handler of the lower descriptor has to run first for the test to mean anything, so the
    // two are sorted instead of relying on the order in which the pipes were made. Both have a
    // byte, so the higher one is already found ready when its link is removed.
    int lower = std::min(in1, in2), higher = std::max(in1, in2);
    loop().link(lower, DISPATCH_READ, &first);
    loop().link(higher, DISPATCH_READ, &second);
    first.onInput = [&](int) { loop().unlink(higher); };
    ASSERT_EQ(write(out1, "x", 1), 1);
    ASSERT_EQ(write(out2, "x", 1), 1);
    long sec = 1, usec = 0;
    EXPECT_TRUE(loop().dispatch(sec, usec));
    EXPECT_EQ(first.count('r'), 1);
    EXPECT_EQ(second.count('r'), 0);
    loop().unlink(lower);
}

TEST_F(DispatcherTest, NfdsShrinksOverTrailingFreeDescriptors) {
    // A loop of its own that never runs a pass, so 9 and 5 need not be open descriptors. nfds() is
    // the highest linked number plus one: 10 with 9 linked, then 6 once the free numbers 9 to 6
    // are skipped, and 0 when nothing is linked.
    Dispatcher impl;
    RecordingHandler handler;
    impl.link(9, DISPATCH_READ, &handler);
    impl.link(5, DISPATCH_WRITE, &handler);
    EXPECT_EQ(impl.nfds(), 10);
    impl.unlink(9);
    EXPECT_EQ(impl.nfds(), 6);
    impl.unlink(5, DISPATCH_WRITE);
    EXPECT_EQ(impl.nfds(), 0);
}

TEST_F(DispatcherTest, SetReadyNeedsAHandler) {
    int in, out;
    makePipe(in, out);
    RecordingHandler handler;
    EXPECT_FALSE(loop().setReady(in, DISPATCH_READ));
    loop().link(in, DISPATCH_READ, &handler);
    // The pipe is empty, so this mark alone has to make the pass call the handler.
    EXPECT_TRUE(loop().setReady(in, DISPATCH_READ));
    long sec = 30, usec = 0;
    auto start = Clock::now();
    EXPECT_TRUE(loop().dispatch(sec, usec));
    EXPECT_LT(secondsSince(start), 10.0);  // the pass did not wait its limit
    EXPECT_EQ(handler.count('r'), 1);
    loop().unlink(in);
}

TEST_F(DispatcherTest, ReplaceMasksServesOnlyTheGivenDescriptors) {
    int in1, out1, in2, out2, in3, out3;
    makePipe(in1, out1);
    makePipe(in2, out2);
    makePipe(in3, out3);
    RecordingHandler h1, h2, h3;
    loop().link(in1, DISPATCH_READ, &h1);
    loop().link(in2, DISPATCH_READ, &h2);
    // All three pipes hold a byte, so a handler that is not called was kept out by the masks and
    // not by a lack of input.
    for (int fd : {out1, out2, out3}) ASSERT_EQ(write(fd, "x", 1), 1);

    fd_set read, none;
    FD_ZERO(&read);
    FD_ZERO(&none);
    FD_SET(in1, &read);
    loop().replaceMasks(read, none, none);
    // Links changed while the masks are replaced take effect on the set that restoreMasks() brings
    // back, not on the replacement.
    loop().link(in3, DISPATCH_READ, &h3);  // only after restoreMasks
    loop().unlink(in2);                    // does not come back
    for (int pass = 0; pass < 3; ++pass) {
        long sec = 0, usec = 50000;
        loop().dispatch(sec, usec);
    }
    // The byte in in1 is not read during the passes, so it may be reported several times; hence a
    // lower bound and no exact count.
    EXPECT_GE(h1.count('r'), 1);
    EXPECT_EQ(h2.count('r'), 0);
    EXPECT_EQ(h3.count('r'), 0);

    loop().restoreMasks();
    char byte;
    // The :: is needed because the local fd_set named read hides the function. With in1 drained,
    // in3 is the one linked descriptor that still has input.
    ASSERT_EQ(::read(in1, &byte, 1), 1);
    long sec = 1, usec = 0;
    EXPECT_TRUE(loop().dispatch(sec, usec));
    EXPECT_EQ(h2.count('r'), 0);
    EXPECT_EQ(h3.count('r'), 1);
    loop().unlink(in1);
    loop().unlink(in3);
}

TEST_F(DispatcherTest, TimedDispatchReportsTimeLeft) {
    long sec = 0, usec = 200000;
    auto start = Clock::now();
    EXPECT_FALSE(loop().dispatch(sec, usec));
    EXPECT_GE(secondsSince(start), 0.19);
    EXPECT_EQ(sec, 0);
    EXPECT_EQ(usec, 0);

    int in, out;
    makePipe(in, out);
    RecordingHandler handler;
    loop().link(in, DISPATCH_READ, &handler);
    RecordingHandler writerTimer;
    struct Writer : IOHandler {
        int fd;
        void timerExpired(long, long) override { (void)!write(fd, "x", 1); }
    } writer;
    writer.fd = out;
    // The byte is written 100 ms into the 2 s limit. sec and usec are not set again between the
    // two passes, so the second goes on with what the first left.
    loop().startTimer(0, 100000, &writer);
    sec = 2;
    usec = 0;
    // The first pass runs the timer (it has its own wait), the next sees input.
    loop().dispatch(sec, usec);
    EXPECT_TRUE(loop().dispatch(sec, usec));
    EXPECT_EQ(handler.count('r'), 1);
    EXPECT_GT(sec * 1000000 + usec, 1000000);  // about 1.9 seconds were left
    loop().unlink(in);
}

TEST_F(DispatcherTest, WakeUpEndsThePassAtOnce) {
    // Called before the pass begins, so the wake-up has to be remembered until the loop waits.
    loop().wakeUp();
    auto start = Clock::now();
    EXPECT_FALSE(loop().dispatch());  // without it, the pass would wait for ever
    EXPECT_LT(secondsSince(start), 10.0);
}

TEST_F(DispatcherTest, ClosedDescriptorLinkedForWritingDoesNotSpin) {
    int in, out;
    makePipe(in, out);
    RecordingHandler handler;
    // Write end of a full pipe: not writable, so only the close shows.
    ASSERT_EQ(fcntl(out, F_SETFL, O_NONBLOCK), 0);
    char block[4096] = {};
    while (write(out, block, sizeof block) > 0) {
    }
    loop().link(out, DISPATCH_WRITE, &handler);
    loop().link(out, DISPATCH_EXCEPT, &handler);
    // Closed while still linked in two masks. select() refuses a set that holds a closed
    // descriptor, so the loop has to drop both links and then still wait out its second.
    close(out);
    forget(out);
    long sec = 1, usec = 0;
    auto start = Clock::now();
    loop().dispatch(sec, usec);
    EXPECT_EQ(loop().handler(out, DISPATCH_WRITE), nullptr);
    EXPECT_EQ(loop().handler(out, DISPATCH_EXCEPT), nullptr);
    EXPECT_GE(secondsSince(start), 0.9);  // waited its limit instead of failing
    EXPECT_EQ(handler.calls.size(), 0u);
}

TEST_F(DispatcherTest, NegativeTimeLimitPolls) {
    long sec = -1, usec = 0;
    auto start = Clock::now();
    EXPECT_FALSE(loop().dispatch(sec, usec));
    EXPECT_FALSE(hung()) << "a pass whose limit had passed waited instead of polling";
    EXPECT_LT(secondsSince(start), 10.0);  // a wait would last for ever
}

TEST_F(DispatcherTest, LinkBeyondTheLimitIsFatal) {
    RecordingHandler handler;
    // The call dies in a child process, so the loop of this test is unchanged. The expected text
    // is a regular expression, hence the escaped parentheses.
    EXPECT_DEATH(loop().link(5000, DISPATCH_READ, &handler),
                 "Dispatcher_UNIX::link\\(\\): too big a file number: 5000; max was: ");
}

}  // namespace

#include "common/utils/verbose.h"

namespace {

TEST_F(DispatcherTest, TracesFollowTheDebugCategory) {
    RecordingHandler handler;
    struct Case {
        const char* level;
        bool printed;
    };
    for (const Case& c : {Case{"DEB_DISP", true}, Case{"DEB_JS", false}, Case{"", false}}) {
        Verbose::instance().setLevel(c.level);
        testing::internal::CaptureStderr();
        // No pass runs, so neither an open descriptor nor a real handler is needed; the null
        // handler is what the trace prints as nil.
        loop().link(5, DISPATCH_READ, nullptr);
        loop().unlink(5, DISPATCH_READ);
        const std::string output = testing::internal::GetCapturedStderr();
        // Searched for and not compared as a whole, so other output, such as a trace of unlink(),
        // does not matter.
        EXPECT_EQ(output.find("Dispatcher_UNIX::link(): fd: 5, mask: 0, handler: nil\n") !=
                      std::string::npos,
                  c.printed)
            << c.level << ": " << output;
    }
    // The level belongs to a shared object and would otherwise carry over into later tests.
    Verbose::instance().setLevel("");
}

}  // namespace
