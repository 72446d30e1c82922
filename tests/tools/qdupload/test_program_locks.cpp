// The locks qdupload takes: over the native protocol the replacement of an
// HTML page gets and locks the page, changes it and unlocks it. A run
// killed (SIGKILL) at each of those requests leaves the page half replaced
// and, at the lock, locked on the server; the record names the lock, and
// the rerun (-exist or -replace) gives it back when the server says the
// run's own user holds it, completes the page, and leaves the store as an
// uninterrupted run does. A lock someone else took stays theirs. Over QDTP
// the server replaces a page in one request: the client sends no lock.
#include <gtest/gtest.h>
#include <signal.h>

#include <memory>
#include <string>
#include <vector>

#include "support/peerprocess.h"
#include "tools/qdupload/programfixture.h"
#include "tools/upload/interruptedrun.h"
#include "tools/upload/lockholders.h"
#include "tools/upload/storeclient.h"
#include "tools/upload/uploadmode.h"

namespace {

using interrupttest::everyConnectionClosed;
using interrupttest::GroupRun;
using interrupttest::occurrences;
using interrupttest::statistic;
using qduploadtest::QdUploadProgram;

constexpr int kGetAndLock = 29;
constexpr int kUnlock = 30;

bool isRequest(const std::string& line) {
    return line.find("\"event\": \"request\"") != std::string::npos;
}
int typeOf(const std::string& line) {
    return std::atoi(TestServer::field(line, "type").c_str());
}

// A lock or unlock request of the replacing run: its number among the
// run's requests (as a hold counts them), its type and the page's id as
// the log shows it.
struct LockRequest {
    int number;
    int type;
    std::string argument;
};

const std::vector<const char*> kObjects = {"index.html", "other/q.html", "a.txt", "other"};

// The stored state that a replacement changes, object by object.
std::string storeOf(int port, const std::vector<const char*>& names = kObjects) {
    std::unique_ptr<QD_API> api = lockholders::as(port, "alice", "wonder");
    std::string text;
    for (const char* name : names)
        text += std::string(name) + ": " + storeclient::valuesOf(*api, name, "Title") + "[" +
                storeclient::contentOf(*api, name) + "]\n";
    return text;
}

class QduploadLocks : public QdUploadProgram {
  protected:
    void SetUp() override {
        QdUploadProgram::SetUp();
        // A server that the test ends must not end the test with it.
        signal(SIGPIPE, SIG_IGN);
        makeDir("www");
        makeDir("www/other");
        writeTree("");
    }
    // The tree, its pages' texts marked (the run that replaces marks them
    // anew).
    void writeTree(const std::string& mark) {
        writeFile("www/index.html", "<html><title>Index" + mark +
                                        "</title><body><a href=\"other/q.html\">q</a></body>"
                                        "</html>\n");
        writeFile("www/other/q.html", "<html><body><a href=\"../index.html\">back</a> text" + mark +
                                          "</body></html>\n");
        writeFile("www/a.txt", "text\n");
    }

    static std::unique_ptr<TestServer> server() {
        return std::unique_ptr<TestServer>(new TestServer(uploadmode::serverArguments(
            uploadmode::kQduploadNative, {"--user", "alice:wonder", "--user", "bob:builder"})));
    }
    std::vector<std::string> argv(const TestServer& server, const std::vector<std::string>& more,
                                  bool identified = true) const {
        std::vector<std::string> args =
            uploadmode::programArguments(uploadmode::kQduploadNative, server.port());
        if (identified) args.insert(args.end(), {"-identify", "alice wonder"});
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
    struct Ended {
        int status;
        std::string out, all;
    };
    Ended run(const TestServer& server, const std::vector<std::string>& more,
              bool identified = true) const {
        GroupRun upload(argv(server, more, identified), dir_);
        const int status = upload.wait();
        return {status, upload.out(), upload.out() + upload.err()};
    }
    // The tree uploaded, then marked anew for the run that replaces it.
    void uploaded(const TestServer& server) {
        mustRun("rm -rf '" + path("state") + "'");
        writeTree("");
        const Ended first = run(server, {});
        ASSERT_EQ(first.status, 0) << first.all;
        writeTree(" again");
    }
    std::vector<std::string> records() const {
        return uploadmode::recordFilesIn(path("state") + "/qd-uploads");
    }
    static std::string holderOf(const TestServer& server, const std::string& name) {
        return lockholders::holderOf(*lockholders::as(server.port(), "alice", "wonder"), name);
    }
    static std::string idOf(const TestServer& server, const std::string& name) {
        return lockholders::idOf(*lockholders::as(server.port(), "alice", "wonder"), name);
    }
    static std::string unlockingLine(const std::string& name, const std::string& id) {
        return "qdupload: unlocking " + name + " (" + id + "), left locked by an earlier run\n";
    }
    static std::string completingLine(const std::string& name) {
        return "qdupload: completing " + name + ", left incomplete by an earlier run\n";
    }

    // The first upload, killed while the server holds the request that hold
    // names, leaves one record; bob (or the user given) then locks the
    // object named over a connection of his own. held is the server, the
    // held request let go.
    void killedThenLockedByBob(const std::string& hold, const std::string& name,
                               std::unique_ptr<TestServer>& held, const char* user = "bob",
                               const char* password = "builder") {
        held.reset(new TestServer(uploadmode::serverArguments(
            uploadmode::kQduploadNative,
            {"--user", "alice:wonder", "--user", "bob:builder", "--hold", hold})));
        ASSERT_TRUE(held->ok());
        {
            GroupRun killed(argv(*held, {}), dir_);
            ASSERT_TRUE(killed.started());
            ASSERT_EQ(held->events("held").size(), 1u) << killed.out() << killed.err();
            EXPECT_EQ(::killpg(killed.pid(), SIGKILL), 0);
            EXPECT_EQ(killed.waitForItsSignal(), SIGKILL);
        }
        ASSERT_TRUE(held->release());
        ASSERT_TRUE(everyConnectionClosed(*held));
        ASSERT_EQ(records().size(), 1u);
        lockholders::setLock(held->port(), user, password, name, true);
        ASSERT_EQ(holderOf(*held, name), user);
    }

    // The -replace run, killed while the server holds its request of that
    // number; then the held request goes on for a client that is gone.
    // With bobFirst, bob locks the page while the request is held.
    void killedReplacing(TestServer& server, const LockRequest& request, bool identified,
                         const std::string& bobFirst = "") {
        ASSERT_TRUE(server.hold("request:" + std::to_string(request.number)));
        {
            GroupRun killed(argv(server, {"-replace"}, identified), dir_);
            ASSERT_TRUE(killed.started());
            ASSERT_EQ(server.events("held").size(), 1u) << killed.out() << killed.err();
            if (!bobFirst.empty())
                lockholders::setLock(server.port(), "bob", "builder", bobFirst, true);
            EXPECT_EQ(::killpg(killed.pid(), SIGKILL), 0);
            EXPECT_EQ(killed.waitForItsSignal(), SIGKILL);
        }
        ASSERT_TRUE(server.release());
        ASSERT_TRUE(everyConnectionClosed(server));
        EXPECT_EQ(records().size(), 1u);
    }

    // The lock and unlock requests of an uninterrupted -replace run, and
    // the store it leaves.
    void reference(std::vector<LockRequest>& requests, std::string& store,
                   const std::vector<const char*>& names = kObjects) {
        std::unique_ptr<TestServer> reference = server();
        ASSERT_TRUE(reference->ok());
        uploaded(*reference);
        const size_t before = reference->lines().size();
        const Ended replacing = run(*reference, {"-replace"});
        ASSERT_EQ(replacing.status, 0) << replacing.all;
        const std::vector<std::string> lines = reference->lines();
        int number = 0;
        for (size_t i = before; i < lines.size(); ++i) {
            if (!isRequest(lines[i])) continue;
            ++number;
            if (typeOf(lines[i]) == kGetAndLock || typeOf(lines[i]) == kUnlock)
                requests.push_back({number, typeOf(lines[i]),
                                    TestServer::field(lines[i], "arguments").substr(0, 8)});
        }
        store = storeOf(reference->port(), names);
    }
};

// Each page's lock and unlock, killed there; the rerun alternates between
// -exist and -replace, and a run of the other after it finds nothing left
// to do. An unidentified run's lock is held by "anonymous", as the server
// names every connection that is not identified: its unidentified rerun
// gives it back.
TEST_F(QduploadLocks, KilledAtEachLockRequestTheRerunGivesItBackAndCompletesThePage) {
    std::vector<LockRequest> requests;
    std::string whole;
    reference(requests, whole);
    ASSERT_EQ(requests.size(), 4u);
    for (size_t i = 0; i < requests.size(); ++i) {
        const LockRequest& request = requests[i];
        const bool identified = i != 0;
        const std::vector<std::string> rerunWith = {i % 2 ? "-exist" : "-replace"};
        const std::vector<std::string> thenWith = {i % 2 ? "-replace" : "-exist"};
        SCOPED_TRACE("held at request " + std::to_string(request.number) + " (type " +
                     std::to_string(request.type) + "), rerun with " + rerunWith[0]);
        std::unique_ptr<TestServer> held = server();
        ASSERT_TRUE(held->ok());
        uploaded(*held);
        const std::string page =
            lockholders::argumentOf(idOf(*held, "index.html")) == request.argument ? "index.html"
                                                                                   : "other/q.html";
        const std::string id = idOf(*held, page);
        ASSERT_EQ(lockholders::argumentOf(id), request.argument);
        killedReplacing(*held, request, identified);
        const bool locked = request.type == kGetAndLock;
        EXPECT_EQ(holderOf(*held, page), locked ? (identified ? "alice" : "anonymous") : "");

        const Ended rerun = run(*held, rerunWith, identified);
        ASSERT_EQ(rerun.status, 0) << rerun.all;
        EXPECT_EQ(occurrences(rerun.all, unlockingLine(page, id)), locked ? 1 : 0) << rerun.all;
        EXPECT_EQ(occurrences(rerun.all, "unlocking "), locked ? 1 : 0) << rerun.all;
        EXPECT_EQ(occurrences(rerun.all, completingLine(page)), 1) << rerun.all;
        EXPECT_EQ(statistic(rerun.out, "errors"), 0) << rerun.all;
        EXPECT_EQ(holderOf(*held, page), "");
        EXPECT_TRUE(records().empty());

        const Ended after = run(*held, thenWith, identified);
        ASSERT_EQ(after.status, 0) << after.all;
        EXPECT_EQ(occurrences(after.all, "unlocking "), 0) << after.all;
        EXPECT_EQ(occurrences(after.all, "completing "), 0) << after.all;
        EXPECT_EQ(statistic(after.out, "errors"), 0) << after.all;
        EXPECT_EQ(storeOf(held->port()), whole);
    }
}

// bob takes the page's lock while the killed run's lock request is on its
// way, so the server refuses that request, and the record names a lock that
// is bob's: the rerun leaves it to him, says so and keeps the record; once
// bob gives it back, the next rerun drops the lock from the record without
// an unlock and completes the page.
TEST_F(QduploadLocks, ALockSomeoneElseTookIsLeftToThemAndThePageCompletedLater) {
    // The rerun with -exist completes the page the killed run was in, and
    // goes no further.
    const std::vector<const char*> page = {"index.html"};
    std::vector<LockRequest> requests;
    std::string whole;
    reference(requests, whole, page);
    ASSERT_FALSE(requests.empty());
    std::unique_ptr<TestServer> held = server();
    ASSERT_TRUE(held->ok());
    uploaded(*held);
    ASSERT_EQ(lockholders::argumentOf(idOf(*held, "index.html")), requests[0].argument);
    killedReplacing(*held, requests[0], true, "index.html");
    ASSERT_EQ(holderOf(*held, "index.html"), "bob");

    const std::string id = idOf(*held, "index.html");
    const size_t beforeRefused = held->lines().size();
    const Ended refused = run(*held, {"-exist"});
    ASSERT_EQ(refused.status, 0) << refused.all;
    EXPECT_EQ(occurrences(refused.all,
                          "qdupload: index.html is locked on the server by bob: it is left as it "
                          "is; its record is kept, and the same command again with -exist "
                          "completes it once the lock is given back\n"),
              1)
        << refused.all;
    EXPECT_EQ(occurrences(refused.all, "unlocking "), 0) << refused.all;
    // Said to be left, the page is neither completed nor tried again: one
    // line, one error, and no lock asked for.
    EXPECT_EQ(occurrences(refused.all.substr(refused.out.size()), "is locked on the server"), 1)
        << refused.all;
    EXPECT_EQ(occurrences(refused.all, "completing "), 0) << refused.all;
    EXPECT_EQ(statistic(refused.out, "errors"), 1) << refused.all;
    EXPECT_EQ(occurrences(refused.out,
                          "\nErrorsDocuments=index.html : index.html is locked on the server by "
                          "bob: it is left as it is\n"),
              1)
        << refused.all;
    EXPECT_EQ(lockholders::locksAskedFor(*held, beforeRefused, id), 0);
    EXPECT_EQ(holderOf(*held, "index.html"), "bob");
    EXPECT_EQ(records().size(), 1u);

    lockholders::setLock(held->port(), "bob", "builder", "index.html", false);
    const size_t before = held->lines().size();
    const Ended completes = run(*held, {"-exist"});
    ASSERT_EQ(completes.status, 0) << completes.all;
    EXPECT_EQ(occurrences(completes.all, "unlocking "), 0) << completes.all;
    EXPECT_EQ(occurrences(completes.all, "is locked on the server"), 0) << completes.all;
    EXPECT_EQ(occurrences(completes.all, completingLine("index.html")), 1) << completes.all;
    EXPECT_EQ(statistic(completes.out, "errors"), 0) << completes.all;
    EXPECT_TRUE(records().empty());
    // Its only unlock is the one that follows its own lock of the page.
    int locks = 0, unlocks = 0;
    const std::vector<std::string> lines = held->lines();
    for (size_t i = before; i < lines.size(); ++i) {
        if (!isRequest(lines[i])) continue;
        locks += typeOf(lines[i]) == kGetAndLock;
        unlocks += typeOf(lines[i]) == kUnlock;
    }
    EXPECT_EQ(unlocks, locks);
    EXPECT_EQ(storeOf(held->port(), page), whole);
}

// The killed run's record names only bob's lock on the page, its object
// done with: the -replace rerun says once that bob holds it, and where its
// walk comes to the page leaves it as it is, one error and no lock asked
// for; the record keeps the lock for a run after bob gives it back.
TEST_F(QduploadLocks, APageWhoseLockARecordNamesAloneIsLeftToItsHolderByReplace) {
    std::vector<LockRequest> requests;
    std::string whole;
    reference(requests, whole, {"index.html"});
    ASSERT_FALSE(requests.empty());
    std::unique_ptr<TestServer> held = server();
    ASSERT_TRUE(held->ok());
    uploaded(*held);
    killedReplacing(*held, requests[0], true, "index.html");
    ASSERT_EQ(holderOf(*held, "index.html"), "bob");
    const std::vector<std::string> left = records();
    ASSERT_EQ(left.size(), 1u);
    ASSERT_TRUE(lockholders::recordOfLocksAlone(path("state") + "/qd-uploads/" + left[0]));

    const std::string id = idOf(*held, "index.html");
    const size_t before = held->lines().size();
    const Ended refused = run(*held, {"-replace"});
    ASSERT_EQ(refused.status, 0) << refused.all;
    EXPECT_EQ(occurrences(refused.all,
                          "qdupload: index.html is locked on the server by bob: it is left as it "
                          "is\n"),
              1)
        << refused.all;
    EXPECT_EQ(occurrences(refused.all, "completing "), 0) << refused.all;
    EXPECT_EQ(statistic(refused.out, "errors"), 1) << refused.all;
    EXPECT_EQ(occurrences(refused.out,
                          "\nErrorsDocuments=index.html : index.html is locked on the server by "
                          "bob: it is left as it is\n"),
              1)
        << refused.all;
    EXPECT_EQ(lockholders::locksAskedFor(*held, before, id), 0);
    EXPECT_EQ(holderOf(*held, "index.html"), "bob");
    EXPECT_EQ(records().size(), 1u);
}

// The page an earlier run left among its anchors, no lock named, is locked
// by bob: the rerun says so in one line, and neither that it completes the
// page nor the server's refusal apart; one error, no lock asked for, the
// record kept; once bob gives it back, the next rerun completes the page.
TEST_F(QduploadLocks, APageLeftIncompleteThatSomeoneElseLockedIsNamedInOneLine) {
    std::unique_ptr<TestServer> held;
    ASSERT_NO_FATAL_FAILURE(
        killedThenLockedByBob("insert:1:\"parameters\": \"Doc=", "index.html", held));

    const size_t before = held->lines().size();
    const Ended refused = run(*held, {"-exist"});
    ASSERT_EQ(refused.status, 0) << refused.all;
    const std::string lines = refused.all.substr(refused.out.size());
    EXPECT_EQ(occurrences(lines,
                          "qdupload: index.html is locked on the server by bob: it is left as it "
                          "is; its record is kept, and the same command again with -exist "
                          "completes it once the lock is given back\n"),
              1)
        << refused.all;
    EXPECT_EQ(occurrences(lines, "is locked on the server"), 1) << refused.all;
    EXPECT_EQ(occurrences(refused.all, "completing "), 0) << refused.all;
    EXPECT_EQ(occurrences(refused.all, "Object locked"), 0) << refused.all;
    EXPECT_EQ(statistic(refused.out, "errors"), 1) << refused.all;
    EXPECT_EQ(lockholders::locksAskedFor(*held, before, idOf(*held, "index.html")), 0);
    EXPECT_EQ(records().size(), 1u);

    lockholders::setLock(held->port(), "bob", "builder", "index.html", false);
    const Ended completes = run(*held, {"-exist"});
    ASSERT_EQ(completes.status, 0) << completes.all;
    EXPECT_EQ(occurrences(completes.all, completingLine("index.html")), 1) << completes.all;
    EXPECT_EQ(statistic(completes.out, "errors"), 0) << completes.all;
    EXPECT_TRUE(records().empty());
}

// The page an earlier run left among its anchors is locked by the run's own
// user, alice, over another connection of hers: a lock of the user's is
// not someone else's, so the rerun says that it completes the page and
// asks for the lock itself; the server refuses it, as the other connection
// holds it, and the line names alice. Once that connection gives it back,
// the next rerun completes the page.
TEST_F(QduploadLocks, APageLockedByTheUsersOtherConnectionIsTriedAsTheUsersOwn) {
    std::unique_ptr<TestServer> held;
    ASSERT_NO_FATAL_FAILURE(killedThenLockedByBob("insert:1:\"parameters\": \"Doc=", "index.html",
                                                  held, "alice", "wonder"));

    const size_t before = held->lines().size();
    const Ended refused = run(*held, {"-exist"});
    ASSERT_EQ(refused.status, 0) << refused.all;
    const std::string lines = refused.all.substr(refused.out.size());
    EXPECT_EQ(occurrences(refused.all, completingLine("index.html")), 1) << refused.all;
    EXPECT_EQ(lockholders::locksAskedFor(*held, before, idOf(*held, "index.html")), 1);
    EXPECT_EQ(occurrences(lines,
                          "qdupload: index.html is locked on the server by alice: it is left as "
                          "it is; its record is kept, and the same command again with -exist "
                          "completes it once the lock is given back\n"),
              1)
        << refused.all;
    EXPECT_EQ(statistic(refused.out, "errors"), 1) << refused.all;
    EXPECT_EQ(records().size(), 1u);
    EXPECT_EQ(holderOf(*held, "index.html"), "alice");

    lockholders::setLock(held->port(), "alice", "wonder", "index.html", false);
    const Ended completes = run(*held, {"-exist"});
    ASSERT_EQ(completes.status, 0) << completes.all;
    EXPECT_EQ(occurrences(completes.all, completingLine("index.html")), 1) << completes.all;
    EXPECT_EQ(statistic(completes.out, "errors"), 0) << completes.all;
    EXPECT_TRUE(records().empty());
}

// The same for a collection: the run killed while the server holds its
// insertion leaves it recorded; bob then locks it, and the rerun says so in
// one line, without "completing" it or asking for a lock, and keeps the
// record until bob gives the lock back.
TEST_F(QduploadLocks, ACollectionLeftIncompleteThatSomeoneElseLockedIsNamedInOneLine) {
    std::unique_ptr<TestServer> held;
    ASSERT_NO_FATAL_FAILURE(killedThenLockedByBob("insert:1:Name=other\\n", "other", held));

    const size_t before = held->lines().size();
    const Ended refused = run(*held, {"-exist"});
    ASSERT_EQ(refused.status, 0) << refused.all;
    EXPECT_EQ(occurrences(refused.all.substr(refused.out.size()),
                          "qdupload: other is locked on the server by bob: it is left as it "
                          "is; its record is kept, and the same command again with -exist "
                          "completes it once the lock is given back\n"),
              1)
        << refused.all;
    EXPECT_EQ(occurrences(refused.all, "completing "), 0) << refused.all;
    EXPECT_EQ(statistic(refused.out, "errors"), 1) << refused.all;
    EXPECT_EQ(lockholders::locksAskedFor(*held, before, idOf(*held, "other")), 0);
    EXPECT_EQ(holderOf(*held, "other"), "bob");
    EXPECT_EQ(records().size(), 1u);

    lockholders::setLock(held->port(), "bob", "builder", "other", false);
    const Ended completes = run(*held, {"-exist"});
    ASSERT_EQ(completes.status, 0) << completes.all;
    EXPECT_EQ(occurrences(completes.all, completingLine("other")), 1) << completes.all;
    EXPECT_EQ(statistic(completes.out, "errors"), 0) << completes.all;
    EXPECT_TRUE(records().empty());
}

// bob holds a page's lock that no record names: -replace leaves the page
// and the lock as they are, says who holds it and counts the error.
TEST_F(QduploadLocks, APageSomeoneElseHoldsIsLeftWithALineThatNamesThem) {
    std::unique_ptr<TestServer> locked = server();
    ASSERT_TRUE(locked->ok());
    uploaded(*locked);
    lockholders::setLock(locked->port(), "bob", "builder", "index.html", true);
    const Ended refused = run(*locked, {"-replace"});
    ASSERT_EQ(refused.status, 0) << refused.all;
    EXPECT_EQ(occurrences(refused.all,
                          "qdupload: index.html is locked on the server by bob: it is left as it "
                          "is\n"),
              1)
        << refused.all;
    EXPECT_EQ(statistic(refused.out, "errors"), 1) << refused.all;
    EXPECT_NE(refused.out.find("\nErrorsDocuments=index.html : "), std::string::npos)
        << refused.all;
    EXPECT_EQ(holderOf(*locked, "index.html"), "bob");
    EXPECT_TRUE(records().empty());
}

// The server is lost at the rerun's unlock of the lock the killed run
// left: the rerun ends there with the fatal error, and the record keeps the
// lock for the run after it, which gives it back and completes the page.
TEST_F(QduploadLocks, ARerunLostAtItsUnlockLeavesTheLockToTheNextRun) {
    std::vector<LockRequest> requests;
    std::string whole;
    reference(requests, whole, {"index.html"});
    ASSERT_FALSE(requests.empty());
    std::unique_ptr<TestServer> held = server();
    ASSERT_TRUE(held->ok());
    uploaded(*held);
    const std::string id = idOf(*held, "index.html");
    ASSERT_EQ(lockholders::argumentOf(id), requests[0].argument);
    killedReplacing(*held, requests[0], true);
    ASSERT_EQ(holderOf(*held, "index.html"), "alice");
    ASSERT_TRUE(held->hold("request:1:\"type\": " + std::to_string(kUnlock) + "}"));
    {
        GroupRun lost(argv(*held, {"-exist"}), dir_);
        ASSERT_TRUE(lost.started());
        ASSERT_EQ(held->events("held", 2).size(), 2u) << lost.out() << lost.err();
        ASSERT_TRUE(held->lose());
        ASSERT_TRUE(held->release());
        EXPECT_EQ(lost.wait(), 241);
        const std::string all = lost.out() + lost.err();
        EXPECT_EQ(occurrences(all, unlockingLine("index.html", id)), 1) << all;
        EXPECT_EQ(occurrences(all, "Fatal error: Server not responding"), 1) << all;
    }
    ASSERT_TRUE(held->heal());
    EXPECT_EQ(holderOf(*held, "index.html"), "alice");
    EXPECT_EQ(records().size(), 1u);

    const Ended rerun = run(*held, {"-exist"});
    ASSERT_EQ(rerun.status, 0) << rerun.all;
    EXPECT_EQ(occurrences(rerun.all, unlockingLine("index.html", id)), 1) << rerun.all;
    EXPECT_EQ(occurrences(rerun.all, completingLine("index.html")), 1) << rerun.all;
    EXPECT_EQ(statistic(rerun.out, "errors"), 0) << rerun.all;
    EXPECT_TRUE(records().empty());
    EXPECT_EQ(storeOf(held->port(), {"index.html"}), whole);
}

// Over QDTP the -replace of the pages asks for no lock: the server replaces
// each page in one request.
TEST_F(QduploadLocks, OverQdtpTheReplacementSendsNoLock) {
    TestServer qdtp(uploadmode::serverArguments(uploadmode::kQduploadQdtp));
    ASSERT_TRUE(qdtp.ok());
    std::vector<std::string> args =
        uploadmode::programArguments(uploadmode::kQduploadQdtp, qdtp.port());
    {
        GroupRun first(args, dir_);
        ASSERT_EQ(first.wait(), 0) << first.out() << first.err();
    }
    writeTree(" again");
    args.push_back("-replace");
    GroupRun replacing(args, dir_);
    ASSERT_EQ(replacing.wait(), 0) << replacing.out() << replacing.err();
    int replaces = 0, locks = 0;
    for (const std::string& line : qdtp.lines()) {
        const std::string action = TestServer::field(line, "action");
        replaces += action == "QD_API_QDTP_REPLACE";
        locks += action == "QD_API_QDTP_LOCK" || action == "QD_API_QDTP_UNLOCK";
    }
    EXPECT_GE(replaces, 2);
    EXPECT_EQ(locks, 0);
}

}  // namespace
