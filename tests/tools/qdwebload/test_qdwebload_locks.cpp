// The locks qdwebload takes on the server, through the real program. A run
// killed while it holds one (at each request of a folder page's head step;
// in the replacement of a page, a document or a collection; in a name added
// to its target) leaves it on the server; the README's rerun (-exist) gives
// back the lock its record names, stores the object whole and leaves no
// record. A lock someone else holds is never given back, whether a record
// names it (bob took it while the killed run's request was on its way, or
// once the run had given it back) or not: a line says who holds it, and the
// record of an object an earlier run left incomplete stays until a run can
// complete it. A rerun that loses the server at its unlock leaves the lock
// in the record for the run after it.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "support/peerprocess.h"
#include "tools/qdwebload/webloadenv.h"
#include "tools/upload/interruptedrun.h"
#include "tools/upload/lockholders.h"
#include "tools/upload/storeclient.h"
#include "tools/upload/uploadmode.h"

namespace {

using interrupttest::everyConnectionClosed;
using interrupttest::GroupRun;
using interrupttest::occurrences;
using interrupttest::statistic;

// The hold at the K-th request of a message type, counted from when it is
// armed (over the whole server).
std::string holdAtRequest(int type, int k = 1) {
    return "request:" + std::to_string(k) + ":\"type\": " + std::to_string(type) + "}";
}

constexpr int kGetAndLock = 29;
constexpr int kChangeVersioned = 59;
constexpr int kUnlock = 30;

class QdwebloadLocks : public testing::Test {
  protected:
    void SetUp() override {
        root_ = webloadenv::freshHome("qdw-locks-");
        ASSERT_FALSE(root_.empty());
        // A server that the test ends must not end the test with it.
        signal(SIGPIPE, SIG_IGN);
        ASSERT_EQ(::mkdir((root_ + "/www").c_str(), 0755), 0);
        ASSERT_EQ(::mkdir((root_ + "/www/sub").c_str(), 0755), 0);
        write("www/index.html",
              "<html><title>Index</title><body><a href=\"a.txt\">a</a></body></html>\n");
        write("www/a.txt", "text\n");
        write("www/sub/b.txt", "more text\n");
    }
    void TearDown() override { std::system(("rm -rf '" + root_ + "'").c_str()); }

    void write(const std::string& name, const std::string& text) const {
        std::ofstream(root_ + "/" + name, std::ios::binary) << text;
    }
    void forgetRecords() const { std::system(("rm -rf '" + root_ + "/.local'").c_str()); }

    // The shared store, with alice (who uploads) and bob (someone else).
    static std::unique_ptr<TestServer> server(const std::vector<std::string>& more = {}) {
        std::vector<std::string> args = {"native", "--shared-store", "--dcache", "--anchor-records",
                                         "--user", "alice:wonder",   "--user",   "bob:builder"};
        args.insert(args.end(), more.begin(), more.end());
        return std::unique_ptr<TestServer>(new TestServer(args));
    }
    std::vector<std::string> argv(const TestServer& server,
                                  const std::vector<std::string>& more = {}) const {
        std::vector<std::string> args = {webloadenv::kProgram,
                                         "-qdhost",
                                         "127.0.0.1",
                                         "-qdport",
                                         std::to_string(server.port()),
                                         "-identify",
                                         "alice wonder",
                                         "-basedir",
                                         "www",
                                         "-statistics"};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
    // A run to its end: its status, its output, and both outputs.
    struct Ended {
        int status;
        std::string out;
        std::string all;
    };
    Ended run(const TestServer& server, const std::vector<std::string>& more = {}) const {
        GroupRun upload(argv(server, more), root_);
        const int status = upload.wait();
        return {status, upload.out(), upload.out() + upload.err()};
    }
    // A run that the server holds at its hold, killed there with SIGKILL;
    // then the held request goes on, as the server takes it from a client
    // that is gone. The held request's log line.
    // With bobFirst, bob locks that object while the request is held.
    std::string killedWhenHeld(TestServer& server, const std::vector<std::string>& more = {},
                               const std::string& bobFirst = "") {
        std::string held;
        {
            GroupRun upload(argv(server, more), root_);
            EXPECT_TRUE(upload.started());
            if (server.events("held").size() != 1u) {
                ADD_FAILURE() << "not held: " << upload.out() << upload.err();
                return held;
            }
            held = heldRequest(server);
            if (!bobFirst.empty()) bobLocks(server, bobFirst, true);
            EXPECT_EQ(::killpg(upload.pid(), SIGKILL), 0);
            EXPECT_EQ(upload.waitForItsSignal(), SIGKILL);
        }
        EXPECT_TRUE(server.release());
        EXPECT_TRUE(everyConnectionClosed(server));
        return held;
    }
    // The request the server holds: the entry the `held` entry follows.
    static std::string heldRequest(const TestServer& server) {
        const std::vector<std::string> lines = server.lines();
        for (size_t i = 1; i < lines.size(); ++i)
            if (lines[i].find("\"event\": \"held\"") != std::string::npos) return lines[i - 1];
        return "";
    }
    // The record files in the state folder.
    std::vector<std::string> records() const {
        return uploadmode::recordFilesIn(root_ + "/.local/state/qd-uploads");
    }

    static std::unique_ptr<QD_API> as(const TestServer& server, const char* user,
                                      const char* password) {
        return lockholders::as(server.port(), user, password);
    }
    static std::string valuesOf(const TestServer& server, const std::string& name,
                                const char* key) {
        return storeclient::valuesOf(*as(server, "alice", "wonder"), name, key);
    }
    static std::string idOf(const TestServer& server, const std::string& name) {
        return lockholders::idOf(*as(server, "alice", "wonder"), name);
    }
    static std::string argumentOf(const std::string& id) { return lockholders::argumentOf(id); }
    static std::string holderOf(const TestServer& server, const std::string& name) {
        return lockholders::holderOf(*as(server, "alice", "wonder"), name);
    }
    static void bobLocks(const TestServer& server, const std::string& name, bool lock) {
        lockholders::setLock(server.port(), "bob", "builder", name, lock);
    }

    static std::string unlockingLine(const std::string& name, const std::string& id) {
        return "qdwebload: unlocking " + name + " (" + id + "), left locked by an earlier run\n";
    }

    // The rerun the README gives: 0, no error, the line that gives back the
    // lock the killed run's record names (once; none when the server has
    // the lock no more), the object unlocked, no record left; and nothing
    // is given back again by the run after it.
    void rerunGivesBackAndCompletes(const TestServer& server, const std::string& name,
                                    const std::string& id, bool stillLocked = true) {
        const Ended rerun = run(server, {"-exist"});
        ASSERT_EQ(rerun.status, 0) << rerun.all;
        EXPECT_EQ(occurrences(rerun.all, unlockingLine(name, id)), stillLocked ? 1 : 0)
            << rerun.all;
        EXPECT_EQ(occurrences(rerun.all, "unlocking "), stillLocked ? 1 : 0) << rerun.all;
        EXPECT_EQ(statistic(rerun.out, "errors"), 0) << rerun.all;
        EXPECT_EQ(holderOf(server, name), "");
        EXPECT_TRUE(records().empty());
        const Ended after = run(server, {"-exist"});
        EXPECT_EQ(after.status, 0) << after.all;
        EXPECT_EQ(occurrences(after.all, "unlocking "), 0) << after.all;
    }

    // The killed run's record names a lock that bob holds: the rerun leaves
    // it to him with a line, gives nothing back, and keeps that record;
    // once bob gives the lock back, the next rerun drops it from the record
    // without a line and stores the object whole.
    // Said to be left, the object is neither completed nor tried again in
    // that run: one line, one error, and no lock asked for.
    void rerunLeavesBobsLockThenCompletes(const TestServer& server, const std::string& name) {
        ASSERT_EQ(holderOf(server, name), "bob");
        const std::string id = idOf(server, name);
        const size_t before = server.lines().size();
        const Ended refused = run(server, {"-exist"});
        ASSERT_EQ(refused.status, 0) << refused.all;
        EXPECT_EQ(occurrences(refused.all, "qdwebload: " + name +
                                               " is locked on the server by bob: it is left as "
                                               "it is"),
                  1)
            << refused.all;
        EXPECT_EQ(occurrences(refused.all.substr(refused.out.size()), "is locked on the server"), 1)
            << refused.all;
        EXPECT_EQ(occurrences(refused.all, "unlocking "), 0) << refused.all;
        EXPECT_EQ(occurrences(refused.all, "completing "), 0) << refused.all;
        EXPECT_EQ(statistic(refused.out, "errors"), 1) << refused.all;
        EXPECT_EQ(occurrences(refused.out, " : " + name +
                                               " is locked on the server by bob: it is left as "
                                               "it is\n"),
                  1)
            << refused.all;
        EXPECT_EQ(lockholders::locksAskedFor(server, before, id), 0);
        EXPECT_EQ(holderOf(server, name), "bob");
        EXPECT_EQ(records().size(), 1u);

        bobLocks(server, name, false);
        const Ended completes = run(server, {"-exist"});
        ASSERT_EQ(completes.status, 0) << completes.all;
        EXPECT_EQ(occurrences(completes.all, "unlocking "), 0) << completes.all;
        EXPECT_EQ(occurrences(completes.all, "is locked on the server"), 0) << completes.all;
        EXPECT_EQ(statistic(completes.out, "errors"), 0) << completes.all;
        EXPECT_EQ(holderOf(server, name), "");
        EXPECT_TRUE(records().empty());
    }

    // What every upload of the tree stores, whatever ended it before.
    static void storedWhole(const TestServer& server) {
        EXPECT_EQ(valuesOf(server, "index.html", "PresentationHints"), "FullCollectionHead\n");
        EXPECT_EQ(valuesOf(server, "index.html", "Name"), "index.html\nlink.html\n");
        EXPECT_EQ(storeclient::contentOf(*as(server, "alice", "wonder"), "a.txt"), "text\n");
        EXPECT_EQ(valuesOf(server, "sub", "DocumentType"), "collection\n");
    }

    std::string root_;
};

// The head step makes a new page its folder's head in three requests: get
// and lock the page, change it, unlock it. Killed at each, the run leaves
// the page locked (the first two) or its unlock unanswered: the rerun gives
// the lock back, completes the page and makes it its folder's head.
TEST_F(QdwebloadLocks, KilledInTheHeadStepTheRerunGivesBackTheLockAndMakesTheHead) {
    const struct {
        const char* request;
        int type;
    } steps[] = {{"get and lock the page", kGetAndLock},
                 {"change the page", kChangeVersioned},
                 {"unlock the page", kUnlock}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.request);
        std::unique_ptr<TestServer> held = server({"--hold", holdAtRequest(step.type)});
        ASSERT_TRUE(held->ok());
        const std::string request = killedWhenHeld(*held);
        const std::string id = idOf(*held, "index.html");
        ASSERT_FALSE(id.empty());
        // The request held is the head step's, on the page.
        EXPECT_EQ(TestServer::field(request, "arguments").substr(0, 8), argumentOf(id));
        EXPECT_EQ(records().size(), 1u);
        EXPECT_EQ(holderOf(*held, "index.html"), step.type == kUnlock ? "" : "alice");

        // Killed at the unlock, the run had given the lock back: the server
        // says nobody holds it, and nothing is sent for it.
        rerunGivesBackAndCompletes(*held, "index.html", id, step.type != kUnlock);
        EXPECT_EQ(valuesOf(*held, "index.html", "PresentationHints"), "FullCollectionHead\n");
        forgetRecords();
    }
}

// The record names a lock the killed run asked for, but bob holds it: he
// took it while the head step's lock request was on its way (the server
// refused the request, and the run never read the answer), or right after
// the run gave it back (killed at its unlock). The rerun leaves bob's lock
// and the page as they are until bob gives it back.
TEST_F(QdwebloadLocks, ALockBobHoldsThatTheRecordNamesStaysHis) {
    for (const int type : {kGetAndLock, kUnlock}) {
        SCOPED_TRACE(type == kGetAndLock ? "bob locks while the lock request is held"
                                         : "bob locks once the unlock is served");
        std::unique_ptr<TestServer> held = server({"--hold", holdAtRequest(type)});
        ASSERT_TRUE(held->ok());
        killedWhenHeld(*held, {}, type == kGetAndLock ? "index.html" : "");
        if (type == kUnlock) bobLocks(*held, "index.html", true);
        ASSERT_EQ(records().size(), 1u);
        rerunLeavesBobsLockThenCompletes(*held, "index.html");
        EXPECT_EQ(valuesOf(*held, "index.html", "PresentationHints"), "FullCollectionHead\n");
        forgetRecords();
    }
}

// The killed run's record names only bob's lock on the page, its object
// done with: the -replace rerun says once that bob holds it, and where its
// walk comes to the page leaves it as it is, one error and no lock asked
// for; the record keeps the lock.
TEST_F(QdwebloadLocks, APageWhoseLockARecordNamesAloneIsLeftToItsHolderByReplace) {
    std::unique_ptr<TestServer> held = server({"--hold", holdAtRequest(kGetAndLock)});
    ASSERT_TRUE(held->ok());
    killedWhenHeld(*held, {}, "index.html");
    const std::vector<std::string> left = records();
    ASSERT_EQ(left.size(), 1u);
    ASSERT_TRUE(lockholders::recordOfLocksAlone(root_ + "/.local/state/qd-uploads/" + left[0]));
    const std::string id = idOf(*held, "index.html");
    const size_t before = held->lines().size();
    const Ended refused = run(*held, {"-replace"});
    ASSERT_EQ(refused.status, 0) << refused.all;
    EXPECT_EQ(occurrences(refused.all,
                          "qdwebload: index.html is locked on the server by bob: it "
                          "is left as it is\n"),
              1)
        << refused.all;
    EXPECT_EQ(statistic(refused.out, "errors"), 1) << refused.all;
    EXPECT_EQ(lockholders::locksAskedFor(*held, before, id), 0);
    EXPECT_EQ(holderOf(*held, "index.html"), "bob");
    EXPECT_EQ(records().size(), 1u);
}

// The server is lost at the rerun's unlock of the lock the killed run left:
// the rerun ends there and the record keeps the lock, so that the run after
// it gives the lock back.
TEST_F(QdwebloadLocks, ARerunLostAtItsUnlockLeavesTheLockToTheNextRun) {
    std::unique_ptr<TestServer> held = server({"--hold", holdAtRequest(kGetAndLock)});
    ASSERT_TRUE(held->ok());
    killedWhenHeld(*held);
    const std::string id = idOf(*held, "index.html");
    ASSERT_EQ(holderOf(*held, "index.html"), "alice");
    ASSERT_TRUE(held->hold(holdAtRequest(kUnlock)));
    {
        GroupRun lost(argv(*held, {"-exist"}), root_);
        ASSERT_TRUE(lost.started());
        ASSERT_EQ(held->events("held", 2).size(), 2u) << lost.out() << lost.err();
        ASSERT_TRUE(held->lose());
        ASSERT_TRUE(held->release());
        EXPECT_NE(lost.wait(), 0);
        const std::string all = lost.out() + lost.err();
        EXPECT_EQ(occurrences(all, unlockingLine("index.html", id)), 1) << all;
        EXPECT_NE(all.find("Fatal error: server not responding"), std::string::npos) << all;
    }
    ASSERT_TRUE(held->heal());
    EXPECT_EQ(holderOf(*held, "index.html"), "alice");
    rerunGivesBackAndCompletes(*held, "index.html", id);
    EXPECT_EQ(valuesOf(*held, "index.html", "PresentationHints"), "FullCollectionHead\n");
}

// A rerun that does not reach the page (its walk starts in another folder)
// gives the lock back all the same, and once: the page's record stays for
// the run that reaches it, without the lock.
TEST_F(QdwebloadLocks, ARerunThatDoesNotReachThePageGivesItsLockBackOnce) {
    std::unique_ptr<TestServer> held = server({"--hold", holdAtRequest(kGetAndLock)});
    ASSERT_TRUE(held->ok());
    killedWhenHeld(*held);
    const std::string id = idOf(*held, "index.html");
    ASSERT_EQ(holderOf(*held, "index.html"), "alice");

    const Ended elsewhere = run(*held, {"-exist", "-startdir", "www/sub"});
    ASSERT_EQ(elsewhere.status, 0) << elsewhere.all;
    EXPECT_EQ(occurrences(elsewhere.all, unlockingLine("index.html", id)), 1) << elsewhere.all;
    EXPECT_EQ(occurrences(elsewhere.all, "completing "), 0) << elsewhere.all;
    EXPECT_EQ(holderOf(*held, "index.html"), "");
    EXPECT_EQ(records().size(), 1u);

    const Ended reaches = run(*held, {"-exist"});
    ASSERT_EQ(reaches.status, 0) << reaches.all;
    EXPECT_EQ(occurrences(reaches.all, "unlocking "), 0) << reaches.all;
    EXPECT_EQ(occurrences(reaches.all, "completing index.html, left incomplete by an earlier run"),
              1)
        << reaches.all;
    EXPECT_EQ(statistic(reaches.out, "errors"), 0) << reaches.all;
    EXPECT_EQ(valuesOf(*held, "index.html", "PresentationHints"), "FullCollectionHead\n");
    EXPECT_TRUE(records().empty());
}

// Every other lock the run takes, killed while it holds it: the
// replacement of a page, of a document and of a collection (-replace over
// an upload of the tree), and a name added to its target (a run that
// follows the link after one that did not). The rerun gives it back and
// stores the object whole.
TEST_F(QdwebloadLocks, KilledHoldingAnyOtherLockTheRerunGivesItBack) {
    const struct {
        const char* what;
        const char* object;  // the object locked
        std::vector<std::string> first, held;
    } locks[] = {
        {"a page replaced", "index.html", {}, {"-replace"}},
        {"a document replaced", "a.txt", {}, {"-replace"}},
        {"a collection replaced", "sub", {}, {"-replace"}},
        {"a name added to its target", "index.html", {"-nolinks"}, {"-exist"}},
    };
    // A second name of the page, which the pass after the walk adds.
    ASSERT_EQ(::symlink("index.html", (root_ + "/www/link.html").c_str()), 0);
    for (const auto& lock : locks) {
        SCOPED_TRACE(lock.what);
        // Which of the run's locks is the object's, from a run that ends.
        int k = 0;
        {
            std::unique_ptr<TestServer> reference = server();
            ASSERT_TRUE(reference->ok());
            ASSERT_EQ(run(*reference, lock.first).status, 0);
            const std::string argument = argumentOf(idOf(*reference, lock.object));
            const size_t before = reference->lines().size();
            ASSERT_EQ(run(*reference, lock.held).status, 0);
            const std::vector<std::string> lines = reference->lines();
            for (size_t i = before, n = 0; i < lines.size() && k == 0; ++i) {
                if (lines[i].find("\"event\": \"request\"") == std::string::npos ||
                    TestServer::field(lines[i], "type") != std::to_string(kGetAndLock))
                    continue;
                ++n;
                if (TestServer::field(lines[i], "arguments").substr(0, 8) == argument) k = int(n);
            }
            ASSERT_GT(k, 0);
            forgetRecords();
        }
        std::unique_ptr<TestServer> held = server();
        ASSERT_TRUE(held->ok());
        ASSERT_EQ(run(*held, lock.first).status, 0);
        const std::string id = idOf(*held, lock.object);
        ASSERT_TRUE(held->hold(holdAtRequest(kGetAndLock, k)));
        const std::string request = killedWhenHeld(*held, lock.held);
        EXPECT_EQ(TestServer::field(request, "arguments").substr(0, 8), argumentOf(id));
        EXPECT_EQ(holderOf(*held, lock.object), "alice");

        rerunGivesBackAndCompletes(*held, lock.object, id);
        storedWhole(*held);
        forgetRecords();

        // bob takes the lock while the request is on its way: it stays his.
        SCOPED_TRACE("bob locks while the lock request is held");
        std::unique_ptr<TestServer> taken = server();
        ASSERT_TRUE(taken->ok());
        ASSERT_EQ(run(*taken, lock.first).status, 0);
        ASSERT_TRUE(taken->hold(holdAtRequest(kGetAndLock, k)));
        killedWhenHeld(*taken, lock.held, lock.object);
        rerunLeavesBobsLockThenCompletes(*taken, lock.object);
        storedWhole(*taken);
        forgetRecords();
    }
}

// The page an earlier run left incomplete is locked by someone else, and no
// record names that lock: the rerun says who holds it in one line, and
// neither that it completes the page nor the server's refusal apart, counts
// the error, asks for no lock, gives nothing back and keeps the record; once
// bob gives it back, the next rerun completes the page.
TEST_F(QdwebloadLocks, APageLockedBySomeoneElseKeepsItsRecordUntilALaterRun) {
    // Killed among the page's anchors: the record names the page, no lock.
    std::unique_ptr<TestServer> held = server({"--hold", "insert:1:\"parameters\": \"Doc="});
    ASSERT_TRUE(held->ok());
    killedWhenHeld(*held);
    ASSERT_EQ(records().size(), 1u);
    bobLocks(*held, "index.html", true);
    ASSERT_EQ(holderOf(*held, "index.html"), "bob");

    const size_t before = held->lines().size();
    const Ended refused = run(*held, {"-exist"});
    ASSERT_EQ(refused.status, 0) << refused.all;
    const std::string lines = refused.all.substr(refused.out.size());
    EXPECT_EQ(occurrences(refused.all, "completing "), 0) << refused.all;
    EXPECT_EQ(occurrences(lines, "index.html"), 1) << refused.all;
    EXPECT_EQ(occurrences(lines, "Object locked"), 0) << refused.all;
    EXPECT_EQ(lockholders::locksAskedFor(*held, before, idOf(*held, "index.html")), 0);
    EXPECT_EQ(occurrences(refused.all,
                          "qdwebload: index.html is locked on the server by bob: it is left as it "
                          "is; its record is kept, and the same command again with -exist "
                          "completes it once the lock is given back\n"),
              1)
        << refused.all;
    EXPECT_EQ(occurrences(refused.all, "unlocking "), 0) << refused.all;
    EXPECT_EQ(statistic(refused.out, "errors"), 1) << refused.all;
    EXPECT_NE(refused.out.find("\nErrorsDocuments=index.html : "), std::string::npos)
        << refused.all;
    EXPECT_EQ(holderOf(*held, "index.html"), "bob");
    EXPECT_EQ(records().size(), 1u);

    bobLocks(*held, "index.html", false);
    const Ended completes = run(*held, {"-exist"});
    ASSERT_EQ(completes.status, 0) << completes.all;
    EXPECT_EQ(
        occurrences(completes.all, "completing index.html, left incomplete by an earlier run"), 1)
        << completes.all;
    EXPECT_EQ(statistic(completes.out, "errors"), 0) << completes.all;
    EXPECT_EQ(valuesOf(*held, "index.html", "PresentationHints"), "FullCollectionHead\n");
    EXPECT_TRUE(records().empty());
}

// bob locks the new page between its insertion and its head step: the run
// says so, counts the error, and leaves bob's lock and the page as they are.
TEST_F(QdwebloadLocks, AHeadStepRefusedBySomeoneElsesLockIsAnError) {
    std::unique_ptr<TestServer> held = server({"--hold", holdAtRequest(kGetAndLock)});
    ASSERT_TRUE(held->ok());
    GroupRun upload(argv(*held), root_);
    ASSERT_TRUE(upload.started());
    ASSERT_EQ(held->events("held").size(), 1u);
    bobLocks(*held, "index.html", true);
    ASSERT_TRUE(held->release());
    ASSERT_EQ(upload.wait(), 0) << upload.out() << upload.err();
    const std::string all = upload.out() + upload.err();
    EXPECT_EQ(occurrences(all,
                          "qdwebload: index.html is locked on the server by bob: it is left as it "
                          "is\n"),
              1)
        << all;
    EXPECT_EQ(statistic(upload.out(), "errors"), 1) << all;
    EXPECT_NE(upload.out().find("\nErrorsDocuments=index.html : "), std::string::npos) << all;
    EXPECT_EQ(valuesOf(*held, "index.html", "PresentationHints"), "");
    EXPECT_EQ(holderOf(*held, "index.html"), "bob");
    EXPECT_TRUE(records().empty());
}

}  // namespace
