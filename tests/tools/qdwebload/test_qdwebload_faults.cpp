// The qdwebload program against the native test server on trees that go
// wrong the way they do for qdupload: files that cannot be read, names that
// clash on the server, links to files whose names need escapes, and ports
// that are no ports.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/nativelog.h"
#include "support/peerprocess.h"
#include "tools/qdwebload/webloadenv.h"
#include "tools/upload/linktree.h"
#include "tools/upload/uploadtest.h"

namespace {

const std::string kProgram = webloadenv::kProgram;

size_t countOf(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

class QdwebloadFaults : public UploadTempDir {
  protected:
    void SetUp() override {
        UploadTempDir::SetUp();
        webloadenv::fixEnvironment("/nonexistent");
    }
    // Runs qdwebload in the directory with the arguments (shell words) and
    // standard input empty; launcher goes in front of the program. The exit
    // status; both output streams in output_.
    int qdwebload(const std::string& arguments, const std::string& launcher = "") {
        int status = -1;
        output_ = run(launcher + " '" + kProgram + "' " + arguments + " < /dev/null 2>&1", &status);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string options(const TestServer& server) const {
        return "-qdhost 127.0.0.1 -qdport " + std::to_string(server.port()) +
               " -statistics -basedir www";
    }
    // The insert records and anchor parameters the server was given.
    static std::string inserts(const TestServer& server) {
        std::string all;
        for (const std::string& line : server.events("insert", 0)) all += line + "\n";
        return all;
    }

    // Runs over writeSpecialFileTree() from the disk and from GNU tar's
    // archives of it (which leave the socket out), with side files and
    // the content test, recursively and not: each special file the walk
    // reaches is named once by its path as a file that cannot be read and
    // counted as an error, nothing is stored for it, the regular files
    // around it go in, and no question is asked. "timeout" only catches a
    // hang.
    void expectSpecialFilesLeftOut(const std::vector<std::string>& specials) {
        int status = -1;
        run("tar --format=gnu -cf gnu.tar -C www . 2>/dev/null && "
            "tar --format=ustar -cf ustar.tar -C www . 2>/dev/null",
            &status);
        ASSERT_EQ(status, 0);
        const struct {
            const char* source;
            bool recursive;
            const char* inOutput;  // what names a file's folder in the output
        } runs[] = {{"-basedir www", true, "www/"},
                    {"-basedir www -nonrecursive", false, "www/"},
                    {"-tarfile gnu.tar", true, "/"},
                    {"-tarfile ustar.tar -nonrecursive", false, "/"}};
        for (const auto& r : runs) {
            SCOPED_TRACE(r.source);
            const bool archive = std::string(r.source).find("-tarfile") == 0;
            TestServer server({"native", "--shared-store", "--dcache"});
            ASSERT_TRUE(server.ok());
            const std::string words = "-qdhost 127.0.0.1 -qdport " + std::to_string(server.port()) +
                                      " -statistics -qdm -magic " + r.source;
            EXPECT_EQ(qdwebload(words, "timeout -s KILL 120"), 0) << output_;
            const std::string stored = inserts(server);
            int reached = 0;
            for (const std::string& special : specials) {
                const bool walked = (r.recursive || special.find('/') == std::string::npos) &&
                                    !(archive && special == "sock");
                reached += walked ? 1 : 0;
                const std::string folder = archive ? "/" : dir_ + "/www/";
                const std::string line = "Error: cannot read file " + folder + special +
                                         " (not a regular file); nothing is stored for it\n";
                EXPECT_EQ(occurrences(output_, line), walked ? 1u : 0u) << special << output_;
                EXPECT_EQ(stored.find("Name=" + special + "\\n"), std::string::npos) << special;
            }
            EXPECT_NE(output_.find("\nerrors=" + std::to_string(reached) + "\n"), std::string::npos)
                << output_;
            EXPECT_EQ(output_.find("gnore or"), std::string::npos) << output_;
            for (const char* name : {"index.html", "a.txt", "x.html"})
                EXPECT_NE(stored.find(std::string("Name=") + name + "\\n"), std::string::npos)
                    << name;
            EXPECT_EQ(stored.find("Name=sub/z.txt\\n") != std::string::npos, r.recursive);
        }
    }
    // The bytes that lower-case hex digits write.
    static std::string unhex(const std::string& digits) {
        std::string bytes;
        for (size_t i = 0; i + 1 < digits.size(); i += 2)
            bytes += char(std::stoi(digits.substr(i, 2), nullptr, 16));
        return bytes;
    }
    static size_t occurrences(const std::string& text, const std::string& part) {
        size_t n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++n;
        return n;
    }

    std::string output_;
};

// A file without read permission and a FIFO are errors: nothing is stored
// for them, the FIFO does not block the walk, the readable file goes in.
TEST_F(QdwebloadFaults, UnreadableFilesAreErrorsAndNothingIsStored) {
    std::string launcher;
    if (::geteuid() == 0) {
        if (run("command -v setpriv").empty()) GTEST_SKIP() << "running as root without setpriv";
        launcher = "setpriv --inh-caps=-all --bounding-set=-dac_override,-dac_read_search";
    }
    TestServer server({"native", "--shared-store", "--dcache"});
    ASSERT_TRUE(server.ok());
    makeDir("www");
    writeFile("www/good.txt", "readable\n");
    writeFile("www/locked.txt", "never read\n");
    writeFile("www/locked.html", "<html><title>Never</title><body>read</body></html>\n");
    ASSERT_EQ(::chmod(path("www/locked.txt").c_str(), 0), 0);
    ASSERT_EQ(::chmod(path("www/locked.html").c_str(), 0), 0);
    ASSERT_EQ(::mkfifo(path("www/pipe.txt").c_str(), 0644), 0);

    EXPECT_EQ(qdwebload(options(server), launcher), 0) << output_;
    EXPECT_NE(output_.find("errors=3\n"), std::string::npos) << output_;
    EXPECT_NE(output_.find("inserted=1\n"), std::string::npos) << output_;
    const std::string www = "Error: cannot read file " + dir_ + "/www/";
    EXPECT_NE(output_.find(www + "locked.txt (Permission denied); nothing is stored for it\n"),
              std::string::npos)
        << output_;
    EXPECT_NE(output_.find(www + "locked.html (Permission denied)"), std::string::npos) << output_;
    EXPECT_NE(output_.find(www + "pipe.txt (not a regular file)"), std::string::npos) << output_;
    const std::string stored = inserts(server);
    EXPECT_NE(stored.find("Name=good.txt"), std::string::npos);
    for (const char* name : {"locked.txt", "locked.html", "pipe.txt"})
        EXPECT_EQ(stored.find(name), std::string::npos) << name;
}

// FIFOs and a socket are never opened, whatever their names and wherever
// they lie, side files of a page and of a folder among them, on the disk
// and as members of an archive: each is an error of its own, like a file
// that cannot be read, and the walk goes on.
TEST_F(QdwebloadFaults, SpecialFilesAreNeverOpenedAndNothingIsStoredForThem) {
    expectSpecialFilesLeftOut(writeSpecialFileTree());
}

// Character and block devices, by any name, are left out like FIFOs, on
// the disk and in an archive.
TEST_F(QdwebloadFaults, DeviceNodesAreNeverOpenedAndNothingIsStoredForThem) {
    std::vector<std::string> specials = writeSpecialFileTree();
    if (!addDeviceNodes(specials)) GTEST_SKIP() << "only root may make device nodes";
    expectSpecialFilesLeftOut(specials);
}

// A folder whose name holds "&&", "||" or "&!" cannot be found by its name,
// so nothing can be placed in it: what it holds, files, pages and folders at
// every depth, is each an error of its own, named once, and the walk goes
// on to the rest of the tree, asking nothing, with status 0; from the disk
// and from an archive. No query holds such a name: it would ask for
// something else.
TEST_F(QdwebloadFaults, FoldersNamedWithQueryOperatorsEndNothing) {
    const std::vector<std::string> unplaced = writeOperatorFolderTree();
    int status = -1;
    run("tar --format=gnu -cf www.tar -C www .", &status);
    ASSERT_EQ(status, 0);
    for (const char* source : {"-basedir www", "-tarfile www.tar"}) {
        SCOPED_TRACE(source);
        TestServer server({"native", "--shared-store", "--dcache"});
        ASSERT_TRUE(server.ok());
        EXPECT_EQ(qdwebload("-qdhost 127.0.0.1 -qdport " + std::to_string(server.port()) +
                                " -statistics " + source,
                            "timeout -s KILL 120"),
                  0)
            << output_;
        EXPECT_EQ(output_.find("gnore or"), std::string::npos) << output_;
        EXPECT_EQ(output_.find("Fatal"), std::string::npos) << output_;
        EXPECT_EQ(failedNames(output_), lastComponents(unplaced)) << output_;
        EXPECT_NE(output_.find("\nerrors=" + std::to_string(unplaced.size()) + "\n"),
                  std::string::npos)
            << output_;
        EXPECT_EQ(occurrences(output_, "\nError: "), unplaced.size()) << output_;
        const std::string stored = inserts(server);
        for (const std::string& path : unplaced)
            EXPECT_EQ(stored.find("Name=" + path + "\\n"), std::string::npos) << path;
        for (const char* name : {"index.html", "a&&b", "c||d", "e&!f", "sub", "sub/z.txt"})
            EXPECT_NE(stored.find(std::string("Name=") + name + "\\n"), std::string::npos) << name;
        // Request 9 asks a key query ("Name=...").
        int queries = 0;
        for (const std::string& line : server.events("request", 0)) {
            if (TestServer::field(line, "type") != "9") continue;
            ++queries;
            const std::string query = unhex(TestServer::field(line, "arguments"));
            for (const char* operation : {"&&", "||", "&!"})
                EXPECT_EQ(query.find(operation), std::string::npos) << query;
        }
        EXPECT_GT(queries, 0);
    }
}

// "a b.txt" and "a%20b.txt" would both be "a%20b.txt" on the server: the
// second is an error that names both, and only the first is stored.
TEST_F(QdwebloadFaults, TwoFilesWithOneServerNameAreAnError) {
    TestServer server({"native", "--shared-store", "--dcache"});
    ASSERT_TRUE(server.ok());
    makeDir("www");
    writeFile("www/a b.txt", "with a blank\n");
    writeFile("www/a%20b.txt", "with an escape\n");

    EXPECT_EQ(qdwebload(options(server)), 0) << output_;
    // The file named second is the one left out.
    EXPECT_NE(output_.find("Error: " + dir_ + "/www/a b.txt and " + dir_ +
                           "/www/a%20b.txt get the same server name; the second is not stored\n"),
              std::string::npos)
        << output_;
    EXPECT_NE(output_.find("errors=1\n"), std::string::npos) << output_;
    EXPECT_EQ(output_.find("exists"), std::string::npos) << output_;
    const std::string stored = inserts(server);
    EXPECT_NE(stored.find("Title=en:a b.txt"), std::string::npos) << stored;
    EXPECT_EQ(stored.find("Title=en:a%20b.txt"), std::string::npos) << stored;
}

// The native protocol finds a name without its letter case: of
// "xt_CONNMARK.txt" and "xt_connmark.txt" (and the folders "Sub" and "sub")
// the first in name order is stored and the second is an error that names
// both and says why, never an object that exists, also in a rerun with
// -exist; from the disk and from an archive.
TEST_F(QdwebloadFaults, TwoNamesThatDifferInLetterCaseOnlyAreAnError) {
    makeDir("www");
    writeFile("www/xt_CONNMARK.txt", "upper\n");
    writeFile("www/xt_connmark.txt", "lower\n");
    makeDir("www/Sub");
    makeDir("www/sub");
    writeFile("www/Sub/in-upper.txt", "1\n");
    writeFile("www/sub/in-lower.txt", "2\n");
    int status = -1;
    run("tar -cf www.tar -C www .", &status);
    ASSERT_EQ(status, 0);
    const std::string why =
        " get the same server name (the server's names do not tell letter case apart); the "
        "second is not stored\n";
    for (const char* source : {"-basedir www", "-tarfile www.tar"}) {
        TestServer server({"native", "--shared-store", "--dcache"});
        ASSERT_TRUE(server.ok());
        const std::string base =
            "-qdhost 127.0.0.1 -qdport " + std::to_string(server.port()) + " -statistics ";
        for (const char* rerun : {"", " -exist"}) {
            SCOPED_TRACE(std::string(source) + rerun);
            EXPECT_EQ(qdwebload(base + source + rerun), 0) << output_;
            EXPECT_EQ(std::count(output_.begin(), output_.end(), '?'), 0) << output_;
            EXPECT_NE(output_.find("errors=2\n"), std::string::npos) << output_;
            EXPECT_NE(output_.find(*rerun ? "existing=3\n" : "existing=0\n"), std::string::npos)
                << output_;
            for (const char* first : {"/xt_CONNMARK.txt and ", "/Sub"}) {
                // An archive names a folder with its "/".
                const bool folder = std::string(first) == "/Sub";
                const std::string second = folder ? "sub" : "xt_connmark.txt";
                size_t at = output_.find(second + why);
                if (folder && at == std::string::npos) at = output_.find(second + "/" + why);
                ASSERT_NE(at, std::string::npos) << output_;
                const size_t line = output_.rfind("\nError: ", at);
                ASSERT_NE(line, std::string::npos) << output_;
                EXPECT_NE(output_.substr(line, at - line).find(first), std::string::npos)
                    << output_;
            }
        }
        const std::string stored = inserts(server);
        EXPECT_NE(stored.find("Title=en:xt_CONNMARK.txt"), std::string::npos) << stored;
        EXPECT_EQ(stored.find("Title=en:xt_connmark.txt"), std::string::npos) << stored;
        EXPECT_NE(stored.find("in-upper.txt"), std::string::npos) << stored;
        EXPECT_EQ(stored.find("in-lower.txt"), std::string::npos) << stored;
    }
}

// A link to a link, l1.txt -> l2.txt -> a.txt, gives the name pass its
// work after the walk. The server is gone (or silent) once the pass's first
// look-up is answered: the run ends there with the fatal error and 241,
// sends nothing more and adds no name; from the disk and from an archive.
TEST_F(QdwebloadFaults, AServerLostInTheNamePassEndsTheRun) {
    makeDir("www");
    writeFile("www/a.txt", "text\n");
    ASSERT_EQ(symlink("l2.txt", path("www/l1.txt").c_str()), 0);
    ASSERT_EQ(symlink("a.txt", path("www/l2.txt").c_str()), 0);
    int status = -1;
    run("tar -cf www.tar -C www .", &status);
    ASSERT_EQ(status, 0);
    const std::string firstLookUp = TestServer::hex("Name=l1.txt");
    auto isRequest = [](const std::string& line) {
        return line.find("\"event\": \"request\"") != std::string::npos;
    };
    for (const char* source : {"-basedir www", "-tarfile www.tar"}) {
        // The number of requests up to the name pass's first look-up.
        int answered = 0;
        {
            TestServer server({"native", "--shared-store", "--dcache"});
            ASSERT_TRUE(server.ok());
            ASSERT_EQ(qdwebload("-qdhost 127.0.0.1 -qdport " + std::to_string(server.port()) +
                                " -statistics " + source),
                      0)
                << output_;
            ASSERT_NE(output_.find("name added\n"), std::string::npos) << output_;
            for (const std::string& line : server.lines()) {
                if (!isRequest(line)) continue;
                ++answered;
                if (line.find(firstLookUp) != std::string::npos) break;
            }
        }
        for (const char* fault : {"gone-after=", "silent-after="}) {
            SCOPED_TRACE(std::string(source) + ", " + fault + std::to_string(answered));
            TestServer server({"native", "--shared-store", "--dcache", "--fault",
                               fault + std::to_string(answered)});
            ASSERT_TRUE(server.ok());
            EXPECT_EQ(qdwebload("-qdhost 127.0.0.1 -qdport " + std::to_string(server.port()) +
                                    " -statistics " + source,
                                "QD_IDLE_TIMEOUT=1 timeout -s KILL 60"),
                      241)
                << output_;
            // One line for the loss, naming the server and how it was lost.
            const std::string how = std::string(fault) == "gone-after="
                                        ? " ended the connection\n"
                                        : " sent nothing for 1 s (QD_IDLE_TIMEOUT)\n";
            EXPECT_EQ(countOf(output_,
                              "Fatal error: server not responding: the server at "
                              "127.0.0.1 port " +
                                  std::to_string(server.port()) + how),
                      1u)
                << output_;
            EXPECT_EQ(countOf(output_, "FatalError"), 0u) << output_;
            EXPECT_EQ(countOf("\n" + output_, "\nError: "), 0u) << output_;
            EXPECT_EQ(output_.find("name added"), std::string::npos) << output_;
            const std::vector<std::string> log = server.lines();
            size_t at = 0;
            while (at < log.size() && log[at].find("\"event\": \"fault\"") == std::string::npos)
                ++at;
            ASSERT_LT(at, log.size()) << "the fault never came";
            std::string later;
            for (size_t l = at + 1; l < log.size(); ++l)
                if (isRequest(log[l]) ||
                    log[l].find("\"event\": \"accepted\"") != std::string::npos)
                    later += log[l].substr(0, 160) + "\n";
            EXPECT_EQ(later, "");
        }
    }
}

// Links that name each other (l1.txt -> l2.txt -> l1.txt) lead to no
// object: each is a broken link, an error of the name pass that says no
// object has the name where the circle closes; the run ends, and a chain
// beside them (la.txt -> lb.txt -> a.txt) gets its names.
TEST_F(QdwebloadFaults, LinksThatNameEachOtherAreBrokenLinks) {
    TestServer server({"native", "--shared-store", "--dcache"});
    ASSERT_TRUE(server.ok());
    makeDir("www");
    writeFile("www/a.txt", "text\n");
    ASSERT_EQ(symlink("l2.txt", path("www/l1.txt").c_str()), 0);
    ASSERT_EQ(symlink("l1.txt", path("www/l2.txt").c_str()), 0);
    ASSERT_EQ(symlink("lb.txt", path("www/la.txt").c_str()), 0);
    ASSERT_EQ(symlink("a.txt", path("www/lb.txt").c_str()), 0);
    // A chain followed for ever would hang: the limit only catches that.
    EXPECT_EQ(qdwebload(options(server), "timeout -s KILL 60"), 0) << output_;
    EXPECT_EQ(countOf(output_, "ErrorsNames=l1.txt : no object is named l2.txt\n"), 1u) << output_;
    EXPECT_EQ(countOf(output_, "ErrorsNames=l2.txt : no object is named l1.txt\n"), 1u) << output_;
    EXPECT_EQ(countOf(output_, "ErrorsNames="), 2u) << output_;
    EXPECT_EQ(countOf(output_, "name added\n"), 2u) << output_;
    EXPECT_NE(output_.find("\nerrors=2\n"), std::string::npos) << output_;
}

// An existing collection whose replace the server refuses, and then the
// answer ignore: the statistics keep the server's refusal, not the words
// for a collection that was only left as it is.
TEST_F(QdwebloadFaults, ARefusedReplaceOfACollectionKeepsTheServersReason) {
    // Every lock is refused with "access denied"; a first run inserts
    // without one.
    TestServer server({"native", "--shared-store", "--dcache", "--type-error", "29=1"});
    ASSERT_TRUE(server.ok());
    makeDir("www");
    makeDir("www/sub");
    writeFile("www/sub/x.txt", "x\n");
    ASSERT_EQ(qdwebload(options(server)), 0) << output_;
    ASSERT_NE(output_.find("\nerrors=0\n"), std::string::npos) << output_;
    int status = -1;
    // Replace the collection; when that fails, ignore; ignore the document.
    output_ = run("printf 'r\\ni\\n' | '" + kProgram + "' " + options(server) + " 2>&1", &status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output_;
    EXPECT_NE(output_.find("replacing attributes\n"), std::string::npos) << output_;
    EXPECT_EQ(countOf(output_, "ErrorsCollections=sub : ErrorCode: 1 - Error: access denied\n"), 1u)
        << output_;
    EXPECT_EQ(countOf(output_, "ErrorsCollections="), 1u) << output_;
    EXPECT_EQ(output_.find("left as it is"), std::string::npos) << output_;
    EXPECT_NE(output_.find("\nerrors=1\n"), std::string::npos) << output_;
}

// A server that never answers the handshake's READY request is given up
// after the idle limit when that is shorter than the handshake's own: the
// client leaves before the server's ten seconds of patience run out.
TEST_F(QdwebloadFaults, ASilentHandshakeEndsAfterTheIdleLimit) {
    TestServer silent(
        {"native", "--shared-store", "--dcache", "--idle-timeout", "10", "--fault", "stall"});
    ASSERT_TRUE(silent.ok());
    makeDir("www");
    writeFile("www/a.txt", "text\n");
    EXPECT_EQ(qdwebload(options(silent), "QD_IDLE_TIMEOUT=1"), 16) << output_;
    EXPECT_NE(output_.find("Fatal error: connection timed out: the server at 127.0.0.1 port " +
                           std::to_string(silent.port()) +
                           " gave no whole answer to the native protocol's READY within 1 s\n"),
              std::string::npos)
        << output_;
    ASSERT_EQ(silent.events("ready").size(), 1u);
    ASSERT_EQ(silent.events("closed").size(), 1u);
    EXPECT_TRUE(silent.events("idle", 0).empty());
}

// The opening handshake ends with the answer to the identification that
// follows READY. A server silent anywhere in it, from the stream's
// negotiation to the identification's answer, has timed out: "connection
// timed out", 16. One that closes the connection there is not responding:
// 7. Each line names the server and the step it was lost in. Nothing is
// stored, and nothing is sent after the request that found it.
TEST_F(QdwebloadFaults, TheHandshakeEndsWithTheIdentification) {
    makeDir("www");
    writeFile("www/a.txt", "text\n");
    struct Case {
        const char* fault;
        const char* where;
        int status;
        const char* line;  // after "Fatal error: ", with P for the peer's host and port
    };
    const std::string silentPeer =
        "the peer at P gave no answer to the native protocol's opening within 1 s: it is silent, "
        "or it does not speak the native protocol and waits for a request of its own, as a web "
        "server does";
    const std::string readyCut =
        "connection timed out: the server at P gave no whole answer to the native protocol's "
        "READY within 1 s";
    const std::string closedInReady =
        "server not responding: the server at P ended the connection before its whole answer "
        "to the native protocol's READY";
    const std::string closedAtIdentify =
        "server not responding: the server at P answered READY and then ended the connection at "
        "the identification that follows it";
    const std::string silentAtIdentify =
        "connection timed out: the server at P answered READY but gave no answer to the "
        "identification that follows it";
    // READY is the connection's first request, the identification its second.
    const Case cases[] = {
        {"silent-negotiation", "silent in the stream's negotiation", 16, silentPeer.c_str()},
        {"stall@1", "silent before READY's answer", 16, readyCut.c_str()},
        {"split=5000@1", "silent in READY's answer", 16, readyCut.c_str()},
        {"stall@2", "silent before the identification's answer", 16, silentAtIdentify.c_str()},
        {"split=5000@2", "silent in the identification's answer", 16, silentAtIdentify.c_str()},
        {"truncate=4@1", "closed in READY's answer", 7, closedInReady.c_str()},
        {"close-after=1", "closed before the identification's answer", 7, closedAtIdentify.c_str()},
        {"truncate=4@2", "closed in the identification's answer", 7, closedAtIdentify.c_str()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fault) + ": " + c.where);
        TestServer server({"native", "--shared-store", "--dcache", "--fault", c.fault});
        ASSERT_TRUE(server.ok());
        EXPECT_EQ(qdwebload(options(server), "QD_IDLE_TIMEOUT=1 timeout -s KILL 60"), c.status)
            << output_;
        std::string line = c.line;
        if (line.find("at P ") != std::string::npos)
            line.replace(line.find("at P ") + 3, 1,
                         "127.0.0.1 port " + std::to_string(server.port()));
        EXPECT_EQ(countOf(output_, "Fatal error: " + line + "\n"), 1u) << output_;
        EXPECT_LE(server.events("request", 0).size(), 2u);
        EXPECT_TRUE(server.events("insert", 0).empty());
    }
}

// A server that closes the connection before the handshake is done is one
// that cannot be reached: the run ends as with a refused connection (status
// 7), from the disk and from an archive, and stores nothing; the line says
// which of the two it was.
TEST_F(QdwebloadFaults, AConnectionClosedBeforeTheHandshakeEndsAsARefusedOne) {
    makeDir("www");
    writeFile("www/a.txt", "text\n");
    int status = -1;
    run("tar -cf www.tar -C www .", &status);
    ASSERT_EQ(status, 0);
    TestServer closing({"native", "--shared-store", "--dcache", "--fault", "close-on-accept"});
    ASSERT_TRUE(closing.ok());
    int refusedPort = 0;
    {
        TestServer gone({"native"});
        ASSERT_TRUE(gone.ok());
        refusedPort = gone.port();
    }
    for (const char* source : {"-basedir www", "-tarfile www.tar"}) {
        for (int port : {closing.port(), refusedPort}) {
            SCOPED_TRACE(std::string(source) + (port == refusedPort ? ", refused" : ", closed"));
            EXPECT_EQ(qdwebload("-qdhost 127.0.0.1 -qdport " + std::to_string(port) + " " + source),
                      7)
                << output_;
            const std::string at = "127.0.0.1 port " + std::to_string(port);
            EXPECT_NE(output_.find(port == refusedPort
                                       ? "Fatal error: the connection to " + at +
                                             " was refused: nothing listens there\n"
                                       : "Fatal error: the peer at " + at +
                                             " ended the connection without a word of the "
                                             "native protocol: it does not speak it, or it "
                                             "turned this client away\n"),
                      std::string::npos)
                << output_;
        }
    }
    // Both runs reached the server, which answered neither.
    EXPECT_EQ(closing.events("accepted", 2).size(), 2u);
    EXPECT_TRUE(closing.events("ready", 0).empty());
    EXPECT_TRUE(closing.events("insert", 0).empty());
}

// Links written with escapes name the documents stored under the raw names,
// also from a page whose own name holds "%" or "?".
TEST_F(QdwebloadFaults, LinksToEscapedFileNamesFindTheirDocuments) {
    TestServer server({"native", "--shared-store", "--dcache"});
    ASSERT_TRUE(server.ok());
    writeEscapedNamePages();

    EXPECT_EQ(qdwebload(options(server)), 0) << output_;
    EXPECT_NE(output_.find("errors=0\n"), std::string::npos) << output_;
    std::vector<std::string> hints;
    for (const std::string& line : server.events("insert", 0)) {
        const size_t at = line.find("Hint=");
        if (at != std::string::npos)
            hints.push_back(line.substr(at + 5, line.find_first_of("\\\"", at + 5) - at - 5));
    }
    std::sort(hints.begin(), hints.end());
    EXPECT_EQ(hints, (std::vector<std::string>{"100%.html", "a#b.html", "sub/q?.html"}));
}

// A page whose links hold line ends and other control bytes, escaped and
// raw, and a file whose name holds a line end: every anchor has just its
// "Doc=" and Hint lines, the Hint keeps the escape, and the file is stored
// under its escaped name, which the link with that escape names.
TEST_F(QdwebloadFaults, LineEndsInLinksAndNamesAddNoLineToWhatIsStored) {
    TestServer server({"native", "--shared-store", "--dcache"});
    ASSERT_TRUE(server.ok());
    writeControlLinkPage();
    EXPECT_EQ(qdwebload(options(server)), 0) << output_;
    EXPECT_NE(output_.find("errors=0\n"), std::string::npos) << output_;
    EXPECT_NE(output_.find("inserted=2\n"), std::string::npos) << output_;
    expectControlLinksKeptOnTheirLines(loggedInserts(server));
}

// The tree of linktree.h, whose page and folder names hold what addresses
// read specially (a folder's name holds a line end, so its pages name their
// parent collection by its server name): every page is stored, and each
// link's Hint names the document of the file that Python's http.server
// serving the tree answers it with, as qdupload's do.
TEST_F(QdwebloadFaults, HintsNameWhatAWebServerAnswersWhateverThePagesAreCalled) {
    const std::vector<linktree::Answer> web = linktree::writtenAndAsked(path("www"), dir_);
    const int objects = linktree::fileCount() + linktree::folderCount();

    TestServer server({"native", "--shared-store", "--dcache"});
    ASSERT_TRUE(server.ok());
    EXPECT_EQ(qdwebload(options(server)), 0) << output_;
    EXPECT_NE(output_.find("errors=0\n"), std::string::npos) << output_;
    EXPECT_NE(output_.find("inserted=" + std::to_string(objects) + "\n"), std::string::npos)
        << output_;
    linktree::expectHintsOfTheWebServer(linktree::nativeAnchors(server), web, output_);
}

// An option that takes a value and stands last without it is refused as
// it is when another option follows it ("-tarfile" alone would upload the
// disk instead of an archive): the word as typed, "Try -help", status 1,
// and nothing connects to the server (a listening socket of the test's
// own, which a connection would reach; a run that went on would end after
// the idle limit of one second).
TEST_F(QdwebloadFaults, AnOptionLastWithoutItsValueIsRefusedBeforeAnyConnection) {
    makeDir("www");
    writeFile("www/a.txt", "text\n");
    int port = 0;
    const int listening = listenLoopback(port);
    ASSERT_GE(listening, 0);
    const std::string server = "-qdhost 127.0.0.1 -qdport " + std::to_string(port);
    const struct {
        std::string words;
        const char* word;
    } cases[] = {
        {server + " -tarfile", "-tarfile"},
        {server + " -tarfile -statistics", "-tarfile"},
        {server + " -basedir", "-basedir"},
        {server + " -basedir www -tar", "-tar"},
        {server + " -basedir www -parent", "-parent"},
        {"-basedir www -qdport", "-qdport"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qdwebload(c.words, "QD_IDLE_TIMEOUT=1"), 1) << c.words;
        EXPECT_EQ(output_, "Parser: no argument for " + std::string(c.word) + "\nTry -help\n")
            << c.words;
    }
    const int connection = acceptWithin(listening, 0);
    EXPECT_LT(connection, 0);
    if (connection >= 0) ::close(connection);
    ::close(listening);
}

// A -tarfile that holds no tar header at all (as GNU tar tells one: no
// block with a checksum that holds, no block of NULs, an empty file among
// them), or that is no regular file, ends the run with a fatal error that
// names it before anything connects, as a missing archive does. An archive
// of nothing (tar's own, one block of NULs, or one of an empty folder)
// keeps its warning and ends well.
TEST_F(QdwebloadFaults, AFileThatHoldsNoTarHeaderIsNoArchive) {
    makeDir("www");
    makeDir("folder");
    writeFile("text", "a text file, no archive\n");
    writeFile("empty", "");
    writeFile("short", std::string(511, '\0'));
    writeFile("garbage", std::string(512, 'x'));
    writeFile("nuls", std::string(512, '\0'));
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0644), 0);
    int status = -1;
    run("tar -cf nothing.tar -T /dev/null && tar --format=gnu -cf header.tar -C www .", &status);
    ASSERT_EQ(status, 0);
    const std::string noHeader = ": it begins with no tar header\n";
    const struct {
        const char* name;
        std::string fatal;  // empty: an archive
    } cases[] = {
        {"text", "the file text is not a tar archive" + noHeader},
        {"empty", "the file empty is not a tar archive" + noHeader},
        {"short", "the file short is not a tar archive" + noHeader},
        {"garbage", "the file garbage is not a tar archive" + noHeader},
        {"fifo", "cannot open the tar archive fifo (not a regular file)\n"},
        {"folder", "cannot open the tar archive folder (not a regular file)\n"},
        {"missing", "cannot open the tar archive missing (No such file or directory)\n"},
        {"nuls", ""},
        {"nothing.tar", ""},
        {"header.tar", ""},
    };
    int port = 0;
    const int listening = listenLoopback(port);
    ASSERT_GE(listening, 0);
    for (const auto& c : cases) {
        if (c.fatal.empty()) continue;
        SCOPED_TRACE(c.name);
        // A run that went on would meet the silent socket and end after the
        // idle limit of one second; "timeout" only catches a hang.
        EXPECT_EQ(
            qdwebload("-qdhost 127.0.0.1 -qdport " + std::to_string(port) + " -tarfile " + c.name,
                      "QD_IDLE_TIMEOUT=1 timeout -s KILL 120"),
            241)
            << output_;
        EXPECT_NE(output_.find(". Fatal error: " + c.fatal), std::string::npos) << output_;
        EXPECT_EQ(output_.find("warning"), std::string::npos) << output_;
    }
    const int connection = acceptWithin(listening, 0);
    EXPECT_LT(connection, 0);
    if (connection >= 0) ::close(connection);
    ::close(listening);

    for (const auto& c : cases) {
        if (!c.fatal.empty()) continue;
        SCOPED_TRACE(c.name);
        TestServer server({"native", "--shared-store", "--dcache"});
        ASSERT_TRUE(server.ok());
        EXPECT_EQ(qdwebload("-qdhost 127.0.0.1 -qdport " + std::to_string(server.port()) +
                                " -tarfile " + c.name,
                            "timeout -s KILL 120"),
                  0)
            << output_;
        EXPECT_NE(output_.find(std::string("warning: the archive ") + c.name +
                               " holds nothing to upload\n"),
                  std::string::npos)
            << output_;
        EXPECT_EQ(output_.find("Fatal"), std::string::npos) << output_;
        EXPECT_EQ(inserts(server), "");
    }
}

// A port outside 1 to 65535 is an option error before any connection.
TEST_F(QdwebloadFaults, PortsOutsideTheRangeAreOptionErrors) {
    makeDir("www");
    for (const char* port : {"99999", "65536", "0", "-5", "abc", "''"}) {
        EXPECT_EQ(qdwebload(std::string("-qdport ") + port + " -basedir www"), 1) << port;
        std::string shown = port;
        if (shown == "''") shown.clear();
        EXPECT_EQ(output_,
                  "Parser: -qdport is not a port (1 to 65535): \"" + shown + "\"\nTry -help\n")
            << port;
    }
}

}  // namespace
