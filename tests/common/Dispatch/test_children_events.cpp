/*
 * Checks how the loop reports ended child processes and how it delivers queued events. For
 * children, real forked processes end, the SIGCHLD handler marks the loop, and a later pass reaps
 * them and calls the registered ChildHandler with the wait status. For events, sendEvent() only
 * queues, and passes of dispatch() hand the events to the handler registered for the object and
 * type. Both kinds of test use the fresh loop that the fixture installs.
 */
#include <sys/wait.h>

#include <cerrno>
#include <csignal>
#include <map>

#include "common/Dispatch/childqueue.h"
#include "common/Dispatch/eventhandler.h"
#include "loopfixture.h"

namespace {

struct ChildRecorder : ChildHandler {
    std::map<int, int> statuses;
    void childExited(int pid, int status) override { statuses[pid] = status; }
};

// The child leaves through _exit(), so it neither runs the test program's exit handlers nor
// flushes copies of its output buffers. A failed fork comes back as -1, which the callers' checks
// for a positive pid catch.
int spawnExiting(int code, int delayMs) {
    pid_t pid = fork();
    if (pid == 0) {
        usleep(useconds_t(delayMs) * 1000);
        _exit(code);
    }
    return pid;
}

using ChildTest = LoopTest;

// A signal handler receives nothing but the signal number, so it reaches the loop through this
// pointer, which must be set before the handler is installed.
Dispatcher* signalledLoop = nullptr;
void onChild(int) {
    signalledLoop->childSignalled();
}

TEST_F(ChildTest, ExitedChildrenAreReapedAndReported) {
    signalledLoop = &loop();
    struct sigaction action = {}, previous = {};
    action.sa_handler = onChild;
    sigaction(SIGCHLD, &action, &previous);

    ChildRecorder recorder, second;
    int a = spawnExiting(3, 50), b = spawnExiting(4, 100), stray = spawnExiting(5, 10);
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    ASSERT_GT(stray, 0);
    loop().registerChild(a, &recorder);
    loop().registerChild(b, &recorder);
    loop().registerChild(a, &second);  // the first handler stays

    // A reaped child is gone (kill fails); a zombie would still be there.
    EXPECT_TRUE(
        runUntil([&] { return recorder.statuses.size() == 2 && kill(stray, 0) == -1; }, 5.0));
    // Put back before the fixture deletes the loop, since a later SIGCHLD would otherwise reach
    // onChild with a dangling pointer.
    sigaction(SIGCHLD, &previous, nullptr);

    ASSERT_EQ(recorder.statuses.count(a), 1u);
    ASSERT_EQ(recorder.statuses.count(b), 1u);
    EXPECT_TRUE(WIFEXITED(recorder.statuses[a]));
    EXPECT_EQ(WEXITSTATUS(recorder.statuses[a]), 3);
    EXPECT_EQ(WEXITSTATUS(recorder.statuses[b]), 4);
    EXPECT_TRUE(second.statuses.empty());
    // The stray child was reaped too, silently.
    EXPECT_EQ(waitpid(stray, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    // Entries stay until unregistered.
    EXPECT_NE(loop().childQueue()->find(a), nullptr);
    loop().unregisterChild(a);
    loop().unregisterChild(b);
    EXPECT_EQ(loop().childQueue()->count(), 0);
}

TEST_F(ChildTest, ChildSignalledPassDoesNotWait) {
    loop().childSignalled();
    long sec = 2, usec = 0;
    loop().dispatch(sec, usec);
    // dispatch() takes the time it used off sec and usec. A pass that waited its full 2 s would
    // leave 0, while one that returns at once leaves just under 2 s, so sec is still 1.
    EXPECT_GT(sec, 0);
}

struct EventRecorder : QDEventHandler {
    std::vector<std::pair<int, void*>> events;
    void handleEvent(const QDEvent& event) override {
        events.emplace_back(event.type, event.object);
    }
};

using EventTest = LoopTest;

TEST_F(EventTest, EventsArriveInLaterPassesInOrder) {
    EventRecorder recorder, other;
    int objectA = 0, objectB = 0;
    EXPECT_EQ(loop().eventsSent(), 0);
    loop().registerEventHandler(&objectA, 0, &recorder);
    loop().registerEventHandler(&objectA, 3, &other);  // one handler per type
    loop().registerEventHandler(&objectB, 1, &recorder);

    loop().sendEvent(QDEvent{0, &objectA});
    loop().sendEvent(QDEvent{1, &objectB});
    loop().sendEvent(QDEvent{2, &objectB});  // nobody: discarded
    loop().sendEvent(QDEvent{3, &objectA});
    EXPECT_TRUE(recorder.events.empty());
    EXPECT_EQ(loop().eventsSent(), 4);

    long sec = 1, usec = 0;
    loop().dispatch(sec, usec);
    ASSERT_EQ(recorder.events.size(), 1u);  // one event a pass
    // The discarded event counts as received too: 4 events are sent and 4 received, though the two
    // recorders together hear 3.
    EXPECT_TRUE(runUntil([&] { return loop().eventsReceived() == 4; }, 2.0));
    ASSERT_EQ(recorder.events.size(), 2u);
    EXPECT_EQ(recorder.events[0], std::make_pair(0, static_cast<void*>(&objectA)));
    EXPECT_EQ(recorder.events[1], std::make_pair(1, static_cast<void*>(&objectB)));
    ASSERT_EQ(other.events.size(), 1u);
    EXPECT_EQ(other.events[0].first, 3);

    loop().unregisterEventHandler(&objectA, 0);
    loop().unregisterEventHandler(&objectA, 3);
    loop().unregisterEventHandler(&objectB, 1);
}

TEST_F(EventTest, MisuseIsFatal) {
    EventRecorder recorder;
    int object = 0;
    loop().registerEventHandler(&object, 2, &recorder);
    // EXPECT_DEATH runs its statement in a child process, so the registration above is still in
    // place here for the final unregister.
    EXPECT_DEATH(loop().registerEventHandler(&object, 2, &recorder),
                 "already have a handler for this object");
    EXPECT_DEATH(loop().unregisterEventHandler(&object, 1), "do not have a handler registered");
    EXPECT_DEATH(loop().sendEvent(QDEvent{4, &object}), "event type outside 0 to 3");
    loop().unregisterEventHandler(&object, 2);
}

}  // namespace
