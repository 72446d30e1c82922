// The qdupload program run whole against the loopback test server on trees
// and servers that go wrong: files that cannot be read, names that clash,
// servers that are gone or stall, pages without a title, content typed by
// its bytes, and links to files whose names need escapes.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "api/cplusplus/odcsp/apiodcsp.h"
#include "api/qdtp/apiqdtp.h"
#include "support/nativelog.h"
#include "support/peerprocess.h"
#include "tools/qdupload/apiserverlinks.h"
#include "tools/qdupload/programfixture.h"
#include "tools/upload/linktree.h"
#include "tools/upload/storeclient.h"

namespace {

using qduploadtest::ProgramRun;
using qduploadtest::QdUploadProgram;

// The lines of the server's log that carry what the client stored: the
// inserts and changes of the native protocol, the requests of QDTP (whose
// objects the log writes as hex).
std::vector<std::string> storedLines(const TestServer& server, bool qdtp) {
    if (qdtp) return server.events("request", 0);
    std::vector<std::string> lines = server.events("insert", 0);
    for (const std::string& line : server.events("change", 0)) lines.push_back(line);
    return lines;
}

// Whether the text appears in what the client stored.
bool stored(const TestServer& server, bool qdtp, const std::string& text) {
    const std::string wanted = qdtp ? TestServer::hex(text) : text;
    for (const std::string& line : storedLines(server, qdtp))
        if (line.find(wanted) != std::string::npos) return true;
    return false;
}

size_t countOf(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Whether an object of that name was stored.
bool storedAs(const TestServer& server, bool qdtp, const std::string& name) {
    return stored(server, qdtp, "Name=" + name + (qdtp ? "\n" : "\\n"));
}

// A port on the loopback interface where nothing listens.
int closedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

struct Protocol {
    const char* name;
    bool qdtp;
};

void PrintTo(const Protocol& protocol, std::ostream* out) {
    *out << protocol.name;
}

class FaultsOverBothProtocols : public QdUploadProgram,
                                public testing::WithParamInterface<Protocol> {
  protected:
    std::vector<std::string> serverArguments(std::vector<std::string> extra = {}) const {
        std::vector<std::string> arguments = {GetParam().qdtp ? "qdtp" : "native",
                                              "--shared-store"};
        if (!GetParam().qdtp) arguments.push_back("--dcache");
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return arguments;
    }
    std::string options(int port) const {
        return std::string(GetParam().qdtp ? "-qdtp " : "") + "-qdport " + std::to_string(port) +
               " -statistics -basedir www";
    }

    // A run over writeSpecialFileTree() with the special files given: each
    // the walk reaches (with -nonrecursive those of the top level) is named
    // once by its path as a file that cannot be read and counted as an
    // error, nothing is stored for it, the regular files around it go in,
    // and no question is asked. "timeout" only catches a hang.
    void expectSpecialFilesLeftOut(const std::vector<std::string>& specials, bool recursive) {
        SCOPED_TRACE(recursive ? "recursive" : "-nonrecursive");
        TestServer server(serverArguments());
        ASSERT_TRUE(server.ok());
        const ProgramRun run = qdupload(
            options(server.port()) + (recursive ? "" : " -nonrecursive"), "timeout -s KILL 120");
        const bool qdtp = GetParam().qdtp;
        EXPECT_EQ(run.status, 0) << run.err;
        int reached = 0;
        for (const std::string& special : specials) {
            const bool walked = recursive || special.find('/') == std::string::npos;
            reached += walked ? 1 : 0;
            const std::string line =
                "Error: The file cannot be read; nothing is stored for it: " + dir_ + "/www/" +
                special + " (not a regular file)\n";
            EXPECT_EQ(countOf(run.err, line), walked ? 1u : 0u) << special << "\n" << run.err;
            EXPECT_FALSE(storedAs(server, qdtp, special)) << special;
        }
        EXPECT_EQ(count(run, "errors"), reached) << run.out;
        EXPECT_EQ(run.err.find("gnore or"), std::string::npos) << run.err;
        for (const char* name : {"index.html", "a.txt", "x.html"})
            EXPECT_TRUE(storedAs(server, qdtp, name)) << name;
        EXPECT_EQ(storedAs(server, qdtp, "sub/z.txt"), recursive);
    }
};

INSTANTIATE_TEST_SUITE_P(Protocols, FaultsOverBothProtocols,
                         testing::Values(Protocol{"native", false}, Protocol{"qdtp", true}),
                         [](const testing::TestParamInfo<Protocol>& info) {
                             return std::string(info.param.name);
                         });

// A file without read permission and a FIFO are errors of their own:
// counted, named, and nothing is stored for them, while the readable files
// around them go in. The FIFO never blocks the walk. As root the program
// runs without the capabilities that read past file modes.
TEST_P(FaultsOverBothProtocols, UnreadableFilesAreErrorsAndNothingIsStored) {
    std::string launcher;
    if (::geteuid() == 0) {
        if (run("command -v setpriv").empty()) GTEST_SKIP() << "running as root without setpriv";
        launcher = "setpriv --inh-caps=-all --bounding-set=-dac_override,-dac_read_search";
    }
    TestServer server(serverArguments());
    ASSERT_TRUE(server.ok());
    makeDir("www");
    writeFile("www/good.txt", "readable\n");
    writeFile("www/locked.txt", "never read\n");
    writeFile("www/locked.html", "<html><title>Never</title><body>read</body></html>\n");
    writeFile("www/index.html", "<html><title>Index</title><body>here</body></html>\n");
    ASSERT_EQ(::chmod(path("www/locked.txt").c_str(), 0), 0);
    ASSERT_EQ(::chmod(path("www/locked.html").c_str(), 0), 0);
    ASSERT_EQ(::mkfifo(path("www/pipe.txt").c_str(), 0644), 0);

    const ProgramRun run = qdupload(options(server.port()), launcher);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(count(run, "errors"), 3) << run.out << run.err;
    EXPECT_EQ(count(run, "inserted"), 2) << run.out;
    const std::string all = run.out + run.err;
    for (const char* name : {"locked.txt", "locked.html", "pipe.txt"}) {
        EXPECT_NE(all.find("The file cannot be read; nothing is stored for it: " + dir_ + "/www/" +
                           name + " ("),
                  std::string::npos)
            << name << "\n"
            << all;
        EXPECT_FALSE(stored(server, GetParam().qdtp, name)) << name;
    }
    EXPECT_NE(all.find("/www/locked.txt (Permission denied)"), std::string::npos) << all;
    EXPECT_NE(all.find("/www/pipe.txt (not a regular file)"), std::string::npos) << all;
    EXPECT_TRUE(stored(server, GetParam().qdtp, "good.txt"));
    EXPECT_TRUE(stored(server, GetParam().qdtp, "index.html"));
}

// FIFOs and a socket are never opened, whatever their names and wherever
// they lie, side files of a page and of a folder among them: opened for
// their type or as side files, a FIFO would stop the run for ever. Each is
// an error of its own, like a file that cannot be read, and the walk goes
// on, with -nonrecursive as without.
TEST_P(FaultsOverBothProtocols, SpecialFilesAreNeverOpenedAndNothingIsStoredForThem) {
    const std::vector<std::string> specials = writeSpecialFileTree();
    expectSpecialFilesLeftOut(specials, true);
    expectSpecialFilesLeftOut(specials, false);
}

// Character and block devices, by any name, are left out like FIFOs.
TEST_P(FaultsOverBothProtocols, DeviceNodesAreNeverOpenedAndNothingIsStoredForThem) {
    std::vector<std::string> specials = writeSpecialFileTree();
    if (!addDeviceNodes(specials)) GTEST_SKIP() << "only root may make device nodes";
    expectSpecialFilesLeftOut(specials, true);
}

// A folder whose name holds "&&", "||" or "&!" cannot be found by its name
// over the native protocol, so nothing can be placed in it: what it holds,
// files, pages and folders at every depth, is each an error of its own,
// named once, and the walk goes on to the rest of the tree, asking nothing,
// with status 0. Over QDTP the server finds such folders: everything is
// stored.
TEST_P(FaultsOverBothProtocols, FoldersNamedWithQueryOperatorsEndNothing) {
    const std::vector<std::string> unplaced = writeOperatorFolderTree();
    TestServer server(serverArguments());
    ASSERT_TRUE(server.ok());
    const ProgramRun run = qdupload(options(server.port()), "timeout -s KILL 120");
    const bool qdtp = GetParam().qdtp;
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find("gnore or"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("Fatal"), std::string::npos) << run.err;
    const std::vector<std::string> failed = failedNames(run.out);
    EXPECT_EQ(failed, qdtp ? std::vector<std::string>{} : lastComponents(unplaced)) << run.out;
    EXPECT_EQ(count(run, "errors"), qdtp ? 0 : int(unplaced.size())) << run.out;
    EXPECT_EQ(countOf(run.err, "\nError: "), qdtp ? 0u : unplaced.size()) << run.err;
    for (const std::string& path : unplaced) EXPECT_EQ(storedAs(server, qdtp, path), qdtp) << path;
    for (const char* name : {"index.html", "a&&b", "c||d", "e&!f", "sub", "sub/z.txt"})
        EXPECT_TRUE(storedAs(server, qdtp, name)) << name;
}

// "a b.txt" and "a%20b.txt" both become the server name "a%20b.txt" (as do
// the folders "d x" and "d%20x"): the first in name order is stored, the
// second is an error that names both, and nothing of it is stored.
TEST_P(FaultsOverBothProtocols, TwoFilesWithOneServerNameAreAnError) {
    TestServer server(serverArguments());
    ASSERT_TRUE(server.ok());
    makeDir("www");
    writeFile("www/a b.txt", "with a blank\n");
    writeFile("www/a%20b.txt", "with an escape\n");
    writeFile("www/other.txt", "alone\n");
    makeDir("www/d x");
    makeDir("www/d%20x");
    writeFile("www/d x/in-blank.txt", "1\n");
    writeFile("www/d%20x/in-escape.txt", "2\n");

    const ProgramRun run = qdupload(options(server.port()));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(count(run, "errors"), 2) << run.out;
    const std::string all = run.out + run.err;
    const std::string www = dir_ + "/www/";
    // The file named second is the one left out.
    EXPECT_NE(all.find("Two files of one folder get the same server name; the second is not "
                       "stored: " +
                       www + "a b.txt and " + www + "a%20b.txt are both a%20b.txt"),
              std::string::npos)
        << all;
    EXPECT_NE(all.find(www + "d x and " + www + "d%20x are both d%20x"), std::string::npos) << all;
    // Their titles are their local names.
    EXPECT_TRUE(stored(server, GetParam().qdtp, "en:a b.txt"));
    EXPECT_FALSE(stored(server, GetParam().qdtp, "en:a%20b.txt"));
    EXPECT_TRUE(stored(server, GetParam().qdtp, "in-blank.txt"));
    EXPECT_FALSE(stored(server, GetParam().qdtp, "in-escape.txt"));
    EXPECT_TRUE(stored(server, GetParam().qdtp, "other.txt"));
    // The collection, the two files and the one inside it.
    EXPECT_EQ(count(run, "inserted"), 4) << run.out;
}

// The native protocol finds a name without its letter case, so
// "xt_CONNMARK.txt" and "xt_connmark.txt" (and the folders "Sub" and "sub")
// would be one object there: the first in name order is stored, the second
// is an error that names both and says why, never an object that exists,
// also in a rerun with -exist. QDTP tells them apart and stores both, in
// both runs.
TEST_P(FaultsOverBothProtocols, TwoNamesThatDifferInLetterCaseOnly) {
    TestServer server(serverArguments());
    ASSERT_TRUE(server.ok());
    makeDir("www");
    writeFile("www/xt_CONNMARK.txt", "upper\n");
    writeFile("www/xt_connmark.txt", "lower\n");
    makeDir("www/Sub");
    makeDir("www/sub");
    writeFile("www/Sub/in-upper.txt", "1\n");
    writeFile("www/sub/in-lower.txt", "2\n");
    const bool qdtp = GetParam().qdtp;
    const std::string www = dir_ + "/www/";
    for (const char* rerun : {"", " -exist"}) {
        SCOPED_TRACE(*rerun ? "the rerun with -exist" : "the first run");
        const ProgramRun run = qdupload(options(server.port()) + rerun);
        EXPECT_EQ(run.status, 0) << run.err;
        const std::string all = run.out + run.err;
        EXPECT_EQ(all.find("gnore or"), std::string::npos) << all;
        EXPECT_EQ(count(run, "errors"), qdtp ? 0 : 2) << run.out;
        // What exists in the rerun is what the first run stored.
        EXPECT_EQ(count(run, "existing"), *rerun ? (qdtp ? 6 : 3) : 0) << run.out;
        for (const char* pair : {"xt_CONNMARK.txt and ", "Sub and "}) {
            const std::string second = std::string(pair) == "Sub and " ? "sub" : "xt_connmark.txt";
            EXPECT_EQ(countOf(run.err,
                              "Error: Two files of one folder get the same server "
                              "name; the second is not stored: " +
                                  www + pair + www + second +
                                  " differ only in letter case, which the server's names "
                                  "do not tell apart\n"),
                      qdtp ? 0u : 1u)
                << run.err;
        }
    }
    EXPECT_TRUE(stored(server, qdtp, "en:xt_CONNMARK.txt"));
    EXPECT_EQ(stored(server, qdtp, "en:xt_connmark.txt"), qdtp);
    EXPECT_TRUE(stored(server, qdtp, "in-upper.txt"));
    EXPECT_EQ(stored(server, qdtp, "in-lower.txt"), qdtp);
}

// Links that name each other (l1.txt -> l2.txt -> l1.txt) lead to no
// object: each is a broken link, an error of the name pass naming the name
// where the circle closes; the run ends, and a chain beside them
// (la.txt -> lb.txt -> a.txt) gets its names.
TEST_P(FaultsOverBothProtocols, LinksThatNameEachOtherAreBrokenLinks) {
    TestServer server(serverArguments());
    ASSERT_TRUE(server.ok());
    makeDir("www");
    writeFile("www/a.txt", "text\n");
    for (const auto& link :
         {std::make_pair("l2.txt", "www/l1.txt"), std::make_pair("l1.txt", "www/l2.txt"),
          std::make_pair("lb.txt", "www/la.txt"), std::make_pair("a.txt", "www/lb.txt")})
        ASSERT_EQ(symlink(link.first, path(link.second).c_str()), 0);
    // A chain followed for ever would hang: the limit only catches that.
    const ProgramRun run = qdupload(options(server.port()), "timeout -s KILL 60");
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string none =
        GetParam().qdtp ? "The server gives no object by this name: " : "No object: ";
    EXPECT_EQ(countOf(run.out, "ErrorsNames=l1.txt : " + none + "l2.txt\n"), 1u) << run.out;
    EXPECT_EQ(countOf(run.out, "ErrorsNames=l2.txt : " + none + "l1.txt\n"), 1u) << run.out;
    EXPECT_EQ(countOf(run.out, "ErrorsNames="), 2u) << run.out;
    EXPECT_EQ(countOf(run.out + run.err, "name added\n"), 2u) << run.err;
    EXPECT_EQ(count(run, "errors"), 2) << run.out;
    // a.txt and the chain's two names.
    EXPECT_EQ(count(run, "inserted"), 3) << run.out;
}

// What an earlier run stored as "xt_CONNMARK.h" (and the folder "Sub") the
// native protocol's look-up finds for a later tree's "xt_connmark.h" (and
// "sub"): without -replace that object is not the later entry's. Over the
// native protocol the later entry is an error that says what the server holds
// and what to do, never counted as existing, with or without -exist, no
// question, and the earlier object keeps its name and bytes; the later
// folder's files are not stored into the earlier folder. A rerun of the first
// tree still finds its own objects existing. QDTP tells the names apart and
// stores both. (-replace: test_program_lettercase.cpp.)
TEST_P(FaultsOverBothProtocols, ALaterRunsNameInAnotherLetterCaseIsNotTheStoredObject) {
    TestServer server(serverArguments());
    ASSERT_TRUE(server.ok());
    const bool qdtp = GetParam().qdtp;
    makeDir("www");
    writeFile("www/xt_CONNMARK.h", "upper\n");
    makeDir("www/Sub");
    writeFile("www/Sub/in.txt", "upper inner\n");
    makeDir("www2");
    writeFile("www2/xt_connmark.h", "lower\n");
    makeDir("www2/sub");
    writeFile("www2/sub/inner.txt", "lower inner\n");
    const std::string port = "-qdport " + std::to_string(server.port());
    const std::string protocol = qdtp ? "-qdtp " : "";
    {
        const ProgramRun first = qdupload(options(server.port()));
        ASSERT_EQ(first.status, 0) << first.err;
        ASSERT_EQ(count(first, "inserted"), 3) << first.out;
    }
    const std::string www2 = dir_ + "/www2/";
    for (const char* mode : {"", " -exist"}) {
        SCOPED_TRACE(*mode ? mode : "no option");
        const ProgramRun run = qdupload(protocol + port + " -statistics -basedir www2" + mode);
        EXPECT_EQ(run.status, 0) << run.err;
        const std::string all = run.out + run.err;
        EXPECT_EQ(all.find("gnore or"), std::string::npos) << all;
        EXPECT_EQ(all.find("exists"), std::string::npos) << all;
        EXPECT_EQ(count(run, "errors"), qdtp ? 0 : 2) << run.out;
        EXPECT_EQ(count(run, "existing"), qdtp && *mode ? 3 : 0) << run.out;
        EXPECT_EQ(count(run, "replaced"), 0) << run.out;
        for (const auto& pair :
             {std::make_pair("xt_CONNMARK.h", "xt_connmark.h"), std::make_pair("Sub", "sub")})
            EXPECT_EQ(countOf(run.err, "Error: the server holds " + std::string(pair.first) +
                                           " from an earlier upload; " + pair.second +
                                           " differs from it only in letter case and is not "
                                           "stored: -replace stores it in " +
                                           pair.first + "'s place\n"),
                      qdtp ? 0u : 1u)
                << run.err;
        EXPECT_EQ(run.err.find("Two files of one folder"), std::string::npos) << run.err;
    }
    {
        SCOPED_TRACE("the first tree again, with -exist");
        const ProgramRun rerun = qdupload(options(server.port()) + " -exist");
        EXPECT_EQ(rerun.status, 0) << rerun.err;
        EXPECT_EQ(count(rerun, "existing"), 3) << rerun.out;
        EXPECT_EQ(count(rerun, "errors"), 0) << rerun.out;
    }
    const std::unique_ptr<QD_API> api = storeclient::connect(qdtp, server.port());
    EXPECT_EQ(storeclient::contentOf(*api, "xt_CONNMARK.h"), "upper\n");
    EXPECT_EQ(storeclient::contentOf(*api, "Sub/in.txt"), "upper inner\n");
    if (qdtp) {
        EXPECT_EQ(storeclient::contentOf(*api, "xt_connmark.h"), "lower\n");
        EXPECT_EQ(storeclient::contentOf(*api, "sub/inner.txt"), "lower inner\n");
    } else {
        EXPECT_EQ(storeclient::valuesOf(*api, "xt_CONNMARK.h", "Name"), "xt_CONNMARK.h\n");
        EXPECT_EQ(storeclient::valuesOf(*api, "Sub", "Name"), "Sub\n");
        EXPECT_EQ(storeclient::valuesOf(*api, "sub/inner.txt", "Name"), storeclient::kNoObject);
    }
}

// A server that is not there, or that takes requests and does not answer
// within the idle limit, ends the run before its walk: one message and
// status 241, no question, not a wait per file.
TEST_P(FaultsOverBothProtocols, ALostServerEndsTheRunAtOnce) {
    makeDir("www");
    makeDir("www/sub");
    for (const char* name : {"a.html", "b.html", "c.html", "sub/d.html", "sub/e.html"})
        writeFile(std::string("www/") + name, "<html><title>T</title><body>x</body></html>\n");
    for (const char* name : {"a.txt", "b.txt", "sub/c.txt"})
        writeFile(std::string("www/") + name, "text\n");
    setenv("QD_IDLE_TIMEOUT", "1", 1);

    const int refusedPort = closedPort();
    const ProgramRun refused = qdupload(options(refusedPort));
    EXPECT_EQ(refused.status, 256 - 15) << refused.err;
    EXPECT_EQ(refused.err.find("[i]gnore or [r]eplace"), std::string::npos) << refused.err;
    EXPECT_EQ(refused.out.find("[i]gnore or [r]eplace"), std::string::npos) << refused.out;
    EXPECT_EQ(countOf(refused.out + refused.err, "- document:"), 0) << refused.out;
    EXPECT_EQ(countOf(refused.err, "Fatal error: "), 1) << refused.err;
    // The message says why, and where the connect went.
    EXPECT_EQ(countOf(refused.err, std::string("Fatal error: the connection to ") +
                                       (GetParam().qdtp ? "the server at " : "") +
                                       "localhost (127.0.0.1) port " + std::to_string(refusedPort) +
                                       " was refused: nothing listens there\n"),
              1)
        << refused.err;

    // The server takes the requests and answers none within the idle
    // limit (native: from the second request on, the identification that
    // ends the handshake, which times out before the walk; QDTP: from the
    // first, the version agreement, given the opening's limit, which the
    // shorter idle limit is).
    TestServer stalled(
        serverArguments({"--fault", GetParam().qdtp ? "delay=60000" : "delay=60000@2"}));
    ASSERT_TRUE(stalled.ok());
    const ProgramRun stall = qdupload(options(stalled.port()));
    unsetenv("QD_IDLE_TIMEOUT");
    EXPECT_EQ(stall.status, 256 - 15) << stall.err;
    EXPECT_EQ(countOf(stall.out + stall.err, "- document:"), 0) << stall.out;
    EXPECT_EQ(countOf(stall.err, "Fatal error: "), 1) << stall.err;
    EXPECT_EQ(
        countOf(stall.err, GetParam().qdtp ? "Fatal error: the server at localhost port " +
                                                 std::to_string(stalled.port()) +
                                                 " gave no answer to QDTP within 1 s: it is "
                                                 "silent, or it is no HTTP server\n"
                                           : "Fatal error: connection timed out: the server at "
                                             "localhost port " +
                                                 std::to_string(stalled.port()) +
                                                 " answered READY but gave no answer to the "
                                                 "identification that follows it\n"),
        1)
        << stall.err;
    EXPECT_LE(stalled.events("request", 0).size(), 3u);
}

// A folder of pages alone: the first page to fail on a server that is not
// there ends the run, as a document would, with one fatal error and status
// 241, not an error per page and status 0.
TEST_P(FaultsOverBothProtocols, ALostServerEndsAFolderOfPagesAtOnce) {
    makeDir("www");
    for (const char* name : {"a.html", "b.html", "c.html"})
        writeFile(std::string("www/") + name, "<html><title>T</title><body>x</body></html>\n");
    setenv("QD_IDLE_TIMEOUT", "1", 1);
    const ProgramRun run = qdupload(options(closedPort()));
    unsetenv("QD_IDLE_TIMEOUT");
    EXPECT_EQ(run.status, 256 - 15) << run.err;
    // The refused connection ends the run before the first page.
    EXPECT_EQ(countOf(run.out + run.err, "- HTML document:"), 0) << run.out;
    EXPECT_EQ(countOf(run.err, "Fatal error: "), 1) << run.err;
    EXPECT_EQ(countOf("\n" + run.err, "\nError: "), 0) << run.err;
}

// A native server that takes the connection and never answers its READY
// request is given up after the idle limit when that is set shorter than
// the handshake's own: the server's log shows the client leave before the
// server's ten seconds of patience ran out.
TEST_F(QdUploadProgram, ASilentHandshakeEndsAfterTheIdleLimit) {
    makeDir("www");
    writeFile("www/a.txt", "text\n");
    TestServer silent(
        {"native", "--shared-store", "--dcache", "--idle-timeout", "10", "--fault", "stall"});
    ASSERT_TRUE(silent.ok());
    setenv("QD_IDLE_TIMEOUT", "1", 1);
    const ProgramRun run =
        qdupload("-qdport " + std::to_string(silent.port()) + " -statistics -basedir www");
    unsetenv("QD_IDLE_TIMEOUT");
    EXPECT_EQ(run.status, 256 - 15) << run.err;
    EXPECT_EQ(countOf(run.err, "Fatal error: connection timed out: the server at localhost port " +
                                   std::to_string(silent.port()) +
                                   " gave no whole answer to the native protocol's READY within "
                                   "1 s\n"),
              1)
        << run.err;
    ASSERT_EQ(silent.events("ready").size(), 1u);
    ASSERT_EQ(silent.events("closed").size(), 1u);
    EXPECT_TRUE(silent.events("idle", 0).empty());
}

// Over QDTP the run agrees on the protocol version before its walk, with the
// request its first operation sends anyway: a server or proxy that is not
// there, or a peer that does not speak QDTP, ends the run with one line that
// says what and where, nothing walked and nothing sent on. The run once
// walked and failed at its first object with "Connect failed", a line that
// named the proxy as if it were the server.
TEST_F(QdUploadProgram, AQdtpPeerThatIsNotThereOrNotQdtpEndsTheRunBeforeItsWalk) {
    makeDir("www");
    writeFile("www/a.txt", "text\n");
    TestServer qdtp({"qdtp", "--shared-store"});
    TestServer native({"native", "--shared-store", "--dcache"});
    ASSERT_TRUE(qdtp.ok() && native.ok());
    PeerProcess web(PeerProcess::python(
        {"-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory", path("www")}));
    // "Serving HTTP on 127.0.0.1 port N (http://127.0.0.1:N/) ..."
    const std::string banner = web.readLine();
    const size_t portAt = banner.find(" port ");
    ASSERT_NE(portAt, std::string::npos) << banner;
    const std::string webPort = std::to_string(std::atoi(banner.c_str() + portAt + 6));
    const std::string freed = std::to_string(closedPort());
    const std::string refused = " port " + freed + " was refused: nothing listens there";
    const std::string nativeAt = "the server at localhost port " + std::to_string(native.port());
    const struct {
        std::string options;
        int status;
        std::string line;  // after "Fatal error: "
    } cases[] = {
        {"-qdport " + freed, 241,
         "the connection to the server at localhost (127.0.0.1)" + refused},
        {"-qdport " + freed + " -identify 'user secret'", 255,
         "the connection to the server at localhost (127.0.0.1)" + refused},
        {"-qdport " + std::to_string(qdtp.port()) + " -proxy 127.0.0.1 -proxyport " + freed, 241,
         "the connection to the proxy at 127.0.0.1" + refused},
        {"-qdhost no-such-host.invalid -qdport " + freed, 241,
         "no connection to the server at no-such-host.invalid port " + freed +
             ": the host name gives no address"},
        {"-qdport " + std::to_string(native.port()), 241,
         nativeAt + " speaks the native protocol, not QDTP; without -qdtp qdupload speaks it"},
        {"-qdport " + std::to_string(native.port()) + " -identify 'user secret'", 255,
         nativeAt + " speaks the native protocol, not QDTP; without -qdtp qdupload speaks it"},
        {"-qdport " + webPort, 241,
         "the server at localhost port " + webPort +
             " does not answer QDTP: The HTTP reply has an error status: 501 Unsupported "
             "method ('POST')"},
    };
    setenv("QD_IDLE_TIMEOUT", "2", 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        const ProgramRun run = qdupload("-qdtp " + c.options + " -statistics -basedir www");
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(countOf(run.err, "Fatal error: "), 1) << run.err;
        EXPECT_EQ(countOf(run.err, "Fatal error: " + c.line + "\n"), 1) << run.err;
        EXPECT_EQ(countOf(run.out + run.err, "document:"), 0) << run.out << run.err;
    }
    unsetenv("QD_IDLE_TIMEOUT");
    // Nothing got through the missing proxy to the server behind it.
    EXPECT_TRUE(qdtp.events("request", 0).empty());
}

}  // namespace

namespace {

// The names the native server was given for documents and the link hints
// of their anchors.
struct NativeLinks {
    std::vector<std::string> names, hints;
};

NativeLinks nativeLinks(const TestServer& server) {
    NativeLinks links;
    for (const std::string& line : server.events("insert", 0)) {
        for (const char* key : {"Name=", "Hint="}) {
            const size_t at = line.find(key);
            if (at == std::string::npos) continue;
            const size_t start = at + 5, end = line.find_first_of("\\\"", start);
            (key[0] == 'N' ? links.names : links.hints).push_back(line.substr(start, end - start));
        }
    }
    return links;
}

// Files whose names hold "#", "%", "?" or a blank are linked with escapes;
// the documents are stored under their raw names (a blank as "%20"), and
// each link names its document, from the top and from a folder, with a
// query or a fragment after it. A page whose own name holds "%" keeps its
// links too.
TEST_F(QdUploadProgram, LinksToEscapedFileNamesFindTheirDocuments) {
    TestServer server({"native", "--shared-store", "--dcache"});
    ASSERT_TRUE(server.ok());
    writeEscapedNamePages();
    writeFile("www/a b.txt", "blank\n");
    writeFile("www/index.html",
              "<html><title>Index</title><body><a href=\"a%23b.html\">1</a> "
              "<a href=\"100%25.html\">2</a> <a href=\"sub/q%3F.html?x=1\">3</a> "
              "<a href=\"a%20b.txt\">4</a> <a href=\"a%2Fb.html\">5</a></body></html>\n");

    const ProgramRun run =
        qdupload("-statistics -basedir www -qdport " + std::to_string(server.port()));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(count(run, "errors"), 0) << run.out;
    const NativeLinks links = nativeLinks(server);
    for (const char* name : {"a#b.html", "100%.html", "a%20b.txt", "sub/q?.html"})
        EXPECT_NE(std::find(links.names.begin(), links.names.end(), name), links.names.end())
            << name;
    std::vector<std::string> hints = links.hints;
    std::sort(hints.begin(), hints.end());
    EXPECT_EQ(hints, (std::vector<std::string>{"100%.html", "100%.html", "a#b.html", "a#b.html",
                                               "a%20b.txt", "sub/q?.html", "sub/q?.html"}));
    // An escaped "/" names no file: its anchor has no Hint, and says so.
    EXPECT_NE(run.err.find("page index.html, link a%2Fb.html"), std::string::npos) << run.err;
}

// The tree of linktree.h, whose page and folder names hold what addresses
// read specially: every page is stored, and each link's Hint names the
// document of the file that Python's http.server serving the tree answers
// it with. Over QDTP, where the server takes the links, each page goes with
// the base the native insertion resolved its links against.
TEST_F(QdUploadProgram, HintsNameWhatAWebServerAnswersWhateverThePagesAreCalled) {
    const std::vector<linktree::Answer> web = linktree::writtenAndAsked(path("www"), dir_);
    const int objects = linktree::fileCount() + linktree::folderCount();

    TestServer native({"native", "--shared-store", "--dcache"});
    ASSERT_TRUE(native.ok());
    const ProgramRun run =
        qdupload("-statistics -basedir www -qdport " + std::to_string(native.port()));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(count(run, "errors"), 0) << run.out;
    EXPECT_EQ(count(run, "inserted"), objects) << run.out;
    linktree::expectHintsOfTheWebServer(linktree::nativeAnchors(native), web, run.out + run.err);

    TestServer qdtp({"qdtp", "--shared-store"});
    ASSERT_TRUE(qdtp.ok());
    const ProgramRun overQdtp =
        qdupload("-qdtp -statistics -basedir www -qdport " + std::to_string(qdtp.port()));
    ASSERT_EQ(overQdtp.status, 0) << overQdtp.err;
    EXPECT_EQ(count(overQdtp, "errors"), 0) << overQdtp.out;
    EXPECT_EQ(count(overQdtp, "inserted"), objects) << overQdtp.out;
    std::string inserts;
    for (const std::string& line : qdtp.events("request", 0))
        if (TestServer::field(line, "action").find("INSERT") != std::string::npos)
            inserts += TestServer::field(line, "objects") + "\n";
    for (const linktree::Page& page : linktree::pages()) {
        const RString name = serverNameOf(page.path.c_str());
        const std::string base =
            "HTML_Base=http://localhost/" + std::string(urlPathOfServerName(name).c_str()) + "\n";
        EXPECT_NE(inserts.find(TestServer::hex(base)), std::string::npos) << base;
        // A server that joins the links by the address grammar alone cuts
        // a folder whose first escape is its ";": qdupload says so for each
        // link resolved in that folder.
        const bool cut = page.path == "s;t/p.html" || page.path == "n1/n2;x/p.html";
        EXPECT_EQ(serverCutsFolderOf(name), cut) << page.path;
        for (const linktree::Link& link : page.links) {
            const bool inFolder = link.href[0] != '/' && link.href.find(':') == std::string::npos;
            const std::string warning =
                "the Hint of another document (its address grammar reads "
                "the \";\" of the page's folder as params): page " +
                std::string(name.c_str()) + ", link " + link.href + "\n";
            EXPECT_EQ(overQdtp.err.find(warning) != std::string::npos, cut && inFolder) << warning;
        }
    }
}

// A page whose links hold line ends and other control bytes, escaped and
// raw, and a file whose name holds a line end: every anchor has just its
// "Doc=" and Hint lines, the Hint keeps the escape, and the file is stored
// under its escaped name, which the link with that escape names.
TEST_F(QdUploadProgram, LineEndsInLinksAndNamesAddNoLineToWhatIsStored) {
    TestServer server({"native", "--shared-store", "--dcache"});
    ASSERT_TRUE(server.ok());
    writeControlLinkPage();
    const ProgramRun run =
        qdupload("-statistics -basedir www -qdport " + std::to_string(server.port()));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(count(run, "errors"), 0) << run.out;
    EXPECT_EQ(count(run, "inserted"), 2) << run.out;
    expectControlLinksKeptOnTheirLines(loggedInserts(server));
}

}  // namespace

namespace {

// A page without <title> is inserted with its file name as its Title and
// is replaced, with -replace over the native protocol, with that same
// Title: its new text is stored, and no change asks for another Title.
TEST_F(QdUploadProgram, APageWithoutTitleIsReplacedWithTheTitleOfItsInsertion) {
    TestServer server({"native", "--shared-store", "--dcache"});
    ASSERT_TRUE(server.ok());
    makeDir("www");
    writeFile("www/plain.html", "<html><body><p>First text.</p></body></html>\n");
    const std::string common = "-statistics -basedir www -qdport " + std::to_string(server.port());
    const ProgramRun first = qdupload(common);
    ASSERT_EQ(first.status, 0) << first.err;
    ASSERT_EQ(count(first, "inserted"), 1) << first.out;
    bool insertedWithTitle = false;
    for (const std::string& line : server.events("insert", 0))
        insertedWithTitle |=
            line.find("Name=plain.html\\nTitle=en:plain.html\\n") != std::string::npos;
    EXPECT_TRUE(insertedWithTitle);

    writeFile("www/plain.html", "<html><body><p>Second text.</p></body></html>\n");
    const ProgramRun second = qdupload(common + " -replace");
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(count(second, "errors"), 0) << second.out;
    EXPECT_EQ(count(second, "replaced"), 1) << second.out;
    EXPECT_EQ(second.out.find("have no Title"), std::string::npos) << second.out;
    bool newText = false;
    for (const std::string& line : server.events("change", 0)) {
        newText |= line.find("Second text.") != std::string::npos;
        const size_t title = line.find("Title=");
        if (title != std::string::npos) {
            EXPECT_EQ(line.compare(title, 22, "Title=en:plain.html\\n"), 0) << line;
        }
    }
    EXPECT_TRUE(newText);
}

// A page's warnings (links that name no document, whose anchors are stored
// without a Hint) are told when the page is replaced (-replacedocs on a
// second run) exactly as when it is inserted: each once.
TEST_F(QdUploadProgram, ReplacingAPageTellsItsWarningsAsInsertingDoes) {
    TestServer server({"native", "--shared-store", "--dcache"});
    ASSERT_TRUE(server.ok());
    makeDir("www");
    writeFile("www/index.html",
              "<html><title>Index</title><body><a href=\"a%2Fb.html\">1</a> "
              "<a href=\"a;b.html\">2</a> <a href=\"index.html\">3</a></body></html>\n");
    const std::string common = "-statistics -basedir www -qdport " + std::to_string(server.port());
    const struct {
        const char* options;
        const char* counter;
    } runs[] = {{"", "inserted"}, {" -replacedocs", "replaced"}};
    for (const auto& r : runs) {
        SCOPED_TRACE(r.counter);
        const ProgramRun run = qdupload(common + r.options);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(count(run, r.counter), 1) << run.out;
        EXPECT_EQ(count(run, "errors"), 0) << run.out;
        for (const char* link : {"a%2Fb.html", "a;b.html"})
            EXPECT_EQ(countOf(run.err,
                              "The link names no document by its path; its anchor is stored "
                              "without a Hint: page index.html, link " +
                                  std::string(link) + "\n"),
                      1u)
                << link << "\n"
                << run.err;
        EXPECT_EQ(run.err.find("link index.html"), std::string::npos) << run.err;
    }
}

// Files typed by their content (their names have no extension the tables
// know) are stored with that type: JSON data whose strings hold HTML is no
// page, so no anchors are made of the links in its strings; XML, SVG and a
// page each get theirs; plain text is left to the default type.
TEST_F(QdUploadProgram, FilesTypedByContentAreStoredWithTheirTypes) {
    TestServer server({"native", "--shared-store", "--dcache"});
    ASSERT_TRUE(server.ok());
    makeDir("www");
    const struct {
        const char* fixture;
        const char* name;
        const char* stored;  // what the insert record holds
    } files[] = {
        {"glossary-json", "glossary.json", "DocumentType=Generic\\nMimeType=application/json\\n"},
        {"search-xml", "search.osd", "DocumentType=Generic\\nMimeType=text/xml\\n"},
        {"logo-svg", "logo", "DocumentType=Image\\nMimeType=image/svg+xml\\n"},
        // The page's <meta charset> is kept as the declaration it stands for.
        {"page-doctype", "page",
         "DocumentType=text\\nHTTPEquiv=Content-Type=text/html; charset=utf-8\\n"
         "MimeType=text/html\\n"},
        {"page-xhtml-declared", "declared", "DocumentType=text\\nMimeType=text/html\\n"},
        {"logo-svg-declared", "mark", "DocumentType=Image\\nMimeType=image/svg+xml\\n"},
        {"feed-xml", "feed", "DocumentType=Generic\\nMimeType=text/xml\\n"},
    };
    for (const auto& file : files)
        mustRun(std::string("cp '" QD_SOURCE_DIR "/tests/tools/qdupload/typedfiles/") +
                file.fixture + "' 'www/" + file.name + "'");
    mustRun("cp '" QD_SOURCE_DIR "/tests/tools/qdupload/typedfiles/notes-text' www/notes");
    const ProgramRun run =
        qdupload("-statistics -basedir www -qdport " + std::to_string(server.port()));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(count(run, "inserted"), 7) << run.out;
    EXPECT_EQ(count(run, "errors"), 0) << run.out;
    EXPECT_NE(run.out.find("FilesNotKnown=notes"), std::string::npos) << run.out;
    int anchors = 0;
    for (const std::string& line : server.events("insert", 0))
        if (line.find("Type=Anchor") != std::string::npos) ++anchors;
    EXPECT_EQ(anchors, 1);  // the page's one link
    for (const auto& file : files) {
        std::string record;
        for (const std::string& line : server.events("insert", 0))
            if (line.find(std::string("Name=") + file.name + "\\n") != std::string::npos)
                record = line;
        EXPECT_NE(record.find(file.stored), std::string::npos) << file.name << ": " << record;
    }
}

// An option that takes a value and stands last without it is refused as
// it is when another option follows it: the message names the word as
// typed, "Try -help", status 1, and nothing connects to the server (a
// listening socket of the test's own, which a connection would reach).
// Were the working directory uploaded instead, the silent socket would end
// the run after the idle limit of one second.
TEST_F(QdUploadProgram, AnOptionLastWithoutItsValueIsRefusedBeforeAnyConnection) {
    makeDir("www");
    writeFile("www/a.txt", "text\n");
    int port = 0;
    const int listening = listenLoopback(port);
    ASSERT_GE(listening, 0);
    const std::string server = "-qdport " + std::to_string(port);
    const struct {
        std::string words;
        const char* word;
    } cases[] = {
        {server + " -replace -basedir", "-basedir"},
        {server + " -replace -basedir -statistics", "-basedir"},
        {"-basedir www " + server + " -startdir", "-startdir"},
        {"-basedir www " + server + " -logf", "-logf"},
        {"-basedir www -qdtp " + server + " -proxy", "-proxy"},
        {"-basedir www -qdport", "-qdport"},
        {"-basedir www -qdport -qdhost 127.0.0.1", "-qdport"},
        {"-basedir www " + server + " -qdhost", "-qdhost"},
    };
    for (const auto& c : cases) {
        const ProgramRun run = qdupload(c.words, "QD_IDLE_TIMEOUT=1");
        EXPECT_EQ(run.status, 1) << c.words;
        EXPECT_EQ(run.err, "Parser: no argument for " + std::string(c.word) + "\nTry -help\n")
            << c.words;
        EXPECT_EQ(run.out, "") << c.words;
    }
    const int connection = acceptWithin(listening, 0);
    EXPECT_LT(connection, 0);
    if (connection >= 0) ::close(connection);
    ::close(listening);
}

// A port is a number from 1 to 65535: anything else is an option error
// before any connection, with the option and the value named.
TEST_F(QdUploadProgram, PortsOutsideTheRangeAreOptionErrors) {
    makeDir("www");
    writeFile("www/a.txt", "text\n");
    const struct {
        const char* words;
        const char* message;
    } cases[] = {
        {"-qdport 99999", "Parser: -qdport is not a port (1 to 65535): \"99999\"\n"},
        {"-qdport 65536", "Parser: -qdport is not a port (1 to 65535): \"65536\"\n"},
        {"-qdport 0", "Parser: -qdport is not a port (1 to 65535): \"0\"\n"},
        {"-qdport -5", "Parser: -qdport is not a port (1 to 65535): \"-5\"\n"},
        {"-qdport abc", "Parser: -qdport is not a port (1 to 65535): \"abc\"\n"},
        {"-qdport ''", "Parser: -qdport is not a port (1 to 65535): \"\"\n"},
        {"-qdtp -proxy p -proxyport 70000",
         "Parser: -proxyport is not a port (1 to 65535): "
         "\"70000\"\n"},
    };
    for (const auto& c : cases) {
        const ProgramRun run = qdupload(std::string(c.words) + " -basedir www");
        EXPECT_EQ(run.status, 1) << c.words;
        EXPECT_EQ(run.err, std::string(c.message) + "Try -help\n") << c.words;
        EXPECT_EQ(run.out, "") << c.words;
    }
    setenv("QDPORT", "99999", 1);
    const ProgramRun environment = qdupload("-basedir www");
    unsetenv("QDPORT");
    EXPECT_EQ(environment.status, 1);
    EXPECT_EQ(environment.err, "Parser: QDPORT is not a port (1 to 65535): \"99999\"\nTry -help\n");

    // Both ends of the range are ports: the run gets as far as connecting.
    for (const char* port : {"1", "65535"}) {
        const ProgramRun run = qdupload(std::string("-qdport ") + port + " -basedir www");
        EXPECT_EQ(run.status, 256 - 15) << port << run.err;
        EXPECT_EQ(run.err.find("Parser:"), std::string::npos) << run.err;
    }
}

}  // namespace
